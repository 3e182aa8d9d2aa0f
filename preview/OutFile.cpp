#include "OutFile.h"

#include "ReportModel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <sys/stat.h>

namespace preview {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

OutFile::OutFile(const std::string& target) : target_(target) {
    if (target.empty()) throw ReportError("未指定輸出檔名 (no output file name)");
    std::string pattern = target + ".part-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw ReportError("無法寫入資料夾 (cannot write to the folder) " + folderOf(target) + ": " +
                          std::strerror(errno));
    }
    ::fchmod(fd, 0644);
    ::close(fd);
    temp_ = pattern;
}

OutFile::~OutFile() {
    if (!committed_ && !temp_.empty()) std::remove(temp_.c_str());
}

void OutFile::commit() {
    struct stat st{};
    if (::stat(temp_.c_str(), &st) != 0 || st.st_size == 0)
        throw ReportError("輸出檔未寫成 (the output file was not written): " + target_);
    if (std::rename(temp_.c_str(), target_.c_str()) != 0)
        throw ReportError("無法寫入檔案 (cannot write the file) " + target_ + ": " + std::strerror(errno));
    committed_ = true;
}

}  // namespace preview
