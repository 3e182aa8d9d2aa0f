// Reading input files within a bound, and writing output files whole or not at all.
//
// Readers open only regular files (a device, a pipe or a folder is refused before a byte is
// read) and never read more than the limit they are given, so that a file linked to /dev/zero
// or grown by mistake ends with an error instead of eating the memory. Every error names the
// file and what kind of file it is ("the settings file "/x/rpttemp.ini" ...").
//
// Writers write to "<target>.part-XXXXXX" beside the target and rename it into place when it
// is complete. The new file takes the mode of the file it replaces, else the mode the umask
// leaves of 0666. A temporary file is removed on every path the process survives; one left by
// a process that was killed is removed at the next write of the same target (a live writer
// holds a lock on its temporary file, so only abandoned ones go).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace fileio {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr uint64_t kMiB = 1024 * 1024;
// Settings files, connection entries, report templates.
inline constexpr uint64_t kTextFileLimit = 16 * kMiB;

// The whole content of a regular file of at most limit bytes; nullopt when the file does not
// exist. Throws FileError "Cannot read the <kind> "<path>": <reason>" otherwise.
std::optional<std::string> readIfPresent(const std::string& path, uint64_t limit, const std::string& kind);
// The same, a missing file being an error too.
std::string read(const std::string& path, uint64_t limit, const std::string& kind);

// A regular file opened for reading, for readers that look at a header before they read the
// rest. Throws FileError naming the file when it is missing, no regular file, or larger than limit.
class InputFile {
public:
    InputFile(const std::string& path, uint64_t limit, const std::string& kind);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    uint64_t size() const { return size_; }  // as the file said when it was opened
    // Appends up to n further bytes to out (fewer at the end); never reads past the limit.
    size_t readInto(std::string& out, size_t n);
    // The rest of the file; throws FileError when it grew past the limit.
    std::string readRest();
    void readRestInto(std::string& out);  // appends it
    [[noreturn]] void fail(const std::string& why) const;

private:
    std::string path_, kind_;
    uint64_t limit_ = 0, size_ = 0, done_ = 0;
    int fd_ = -1;
};

// The mode a new file gets: 0666 less the process's umask.
mode_t newFileMode();

// A file written under a temporary name and renamed into place by commit(). The destructor
// removes the temporary file unless it was committed.
class OutputFile {
public:
    // Removes abandoned temporary files of the target, then creates the temporary file with
    // the mode the target will have. Throws FileError naming the target.
    OutputFile(const std::string& target, const std::string& kind);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& tempPath() const { return temp_; }
    const std::string& target() const { return target_; }
    int fd() const { return fd_; }  // open for writing; others may write the path instead
    // Writes content through fd() (the whole of it, retrying short writes).
    void write(const std::string& content);
    // Flushes the file to disk and renames it over the target. Throws FileError.
    void commit();

private:
    [[noreturn]] void fail(const std::string& why) const;
    std::string target_, kind_, temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// Writes content to path through an OutputFile.
void replaceFile(const std::string& path, const std::string& content, const std::string& kind);

// Removes the temporary files that writers of target abandoned; answers how many went.
int removeAbandonedParts(const std::string& target);

}  // namespace fileio
