/*
 * Wraps the file library's replace-on-commit file, turning its errors into ReportError with a
 * message for the user. A writer fills tempPath() and closes it, then calls commit().
 */
#include "OutFile.h"

#include "ReportModel.h"
#include "platform/file/FileIo.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace preview {

namespace {

// "/a/b.csv" gives "/a", "/b.csv" gives "/", and a bare name gives the current folder.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

OutFile::OutFile(const std::string& target) : target_(target) {
    if (target.empty()) throw ReportError("未指定輸出檔名 (no output file name)");
    try {
        file_ = std::make_unique<fileio::OutputFile>(target, "file");
    } catch (const fileio::FileError& e) {
        throw ReportError("無法寫入資料夾 (cannot write to the folder) " + folderOf(target) + ": " + e.what());
    }
}

OutFile::~OutFile() = default;

const std::string& OutFile::tempPath() const { return file_->tempPath(); }

void OutFile::commit() {
    // Catches a writer that reported no error but left nothing: an empty file must not replace the
    // target.
    struct stat st{};
    if (::stat(tempPath().c_str(), &st) != 0 || st.st_size == 0)
        throw ReportError("輸出檔未寫成 (the output file was not written): " + target_);
    try {
        file_->commit();
    } catch (const fileio::FileError& e) {
        throw ReportError("無法寫入檔案 (cannot write the file) " + target_ + ": " + e.what());
    }
}

}  // namespace preview
