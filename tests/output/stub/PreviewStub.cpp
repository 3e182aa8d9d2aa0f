// A stand-in for the preview module: ShowForm records each call in "showform.log" beside the
// library (the host folder it was copied into), noting whether the hand-off files exist at
// that moment; with "showform.throw" in that folder it raises an error of its own type.
#include <dlfcn.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace {

class StubPreviewError : public std::runtime_error {
public:
    explicit StubPreviewError(const std::string& m);
    ~StubPreviewError() override;
};
StubPreviewError::StubPreviewError(const std::string& m) : std::runtime_error(m) {}
StubPreviewError::~StubPreviewError() = default;

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string folderOfThisLibrary() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&folderOfThisLibrary), &info) == 0 || !info.dli_fname) return "./";
    std::string path = info.dli_fname;
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void ShowForm() {
    const std::string dir = folderOfThisLibrary();
    if (FILE* log = std::fopen((dir + "showform.log").c_str(), "a")) {
        std::fprintf(log, "ini=%d temp=%d temp2=%d\n", exists(dir + "rpttemp.ini"), exists(dir + "temp.cds"),
                     exists(dir + "temp2.cds"));
        std::fclose(log);
    }
    if (exists(dir + "showform.throw")) throw StubPreviewError("preview exploded");
}
