// The host folder (the folder of the host executable), and dynamic loading of libraries.
#pragma once

#include <string>

namespace hostdir {

// Folder of the main program of this process, with a trailing '/'. VURIDO_HOST_DIR in the
// environment overrides it (the batch command and tests point it at a host folder of theirs).
std::string hostFolder();
// File name of the main program, without folder (e.g. "report-host").
std::string hostExecutableName();
// Sets VURIDO_HOST_DIR for this process and what it loads; an empty folder removes it.
void setHostFolder(const std::string& folder);

bool fileExists(const std::string& path);
// The current local date and time in a strftime format ("%Y/%m/%d", "%Y%m%d%H%M%S").
std::string localNow(const char* format);
bool deleteFile(const std::string& path);  // false when it did not exist or could not be removed
// Writes content to a temporary file beside path and renames it over path, so that readers see
// the old file or the new one and a failure leaves the old one untouched (fileio::OutputFile:
// the mode of the file replaced, else the umask's). Throws std::runtime_error
// "Cannot write the <kind> "<path>": <reason>".
void replaceFile(const std::string& path, const std::string& content, const std::string& kind = "file");

}  // namespace hostdir

namespace dynlib {

// A loaded library, released when the object goes.
class Library {
public:
    Library() = default;
    explicit Library(const std::string& path);  // loads; check loaded()
    ~Library();
    Library(Library&& o) noexcept;
    Library& operator=(Library&& o) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    void* symbol(const char* name) const;  // nullptr when absent
    void release();
private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace dynlib
