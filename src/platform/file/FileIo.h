// Reading input files within a bound, and writing output files whole or not at all.
//
// Readers open only regular files (a device, a pipe or a folder is refused before a byte is
// read) and never read more than the limit they are given, so that a file linked to /dev/zero
// or grown by mistake ends with an error instead of eating the memory. Every error names the
// file and what kind of file it is ("the settings file "/x/rpttemp.ini" ...").
//
// What a writer does depends on what the target names when the writer starts:
// - a regular file, or nothing: "<file>.part-XXXXXX" is written beside it and renamed into place
//   when it is complete. A symbolic link is followed: the file it names is replaced (or made),
//   the link stays, as cp and sort -o do. The new file takes the mode of the file it replaces,
//   else the mode the umask leaves of 0666. A temporary file is removed on every path the
//   process survives; one left by a process that was killed is removed at the next write of the
//   same file (a live writer holds a lock on its temporary file, so only abandoned ones go).
// - a character device or a pipe (/dev/null, a terminal, a FIFO), or an open descriptor of the
//   process named as /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N: the content is
//   gathered in an unnamed temporary file and written into the target, which stays what it is,
//   when it is complete. Renaming a file over /dev/null would replace the device for everyone.
// - anything else (a folder, a block device, a socket) is refused before anything is written.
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

// Throws FileError "Cannot read the <kind> "<path>": ..." unless path is missing or a regular
// file of at most limit bytes; reads nothing. For a file that a run reads before it writes it.
void checkReadableIfPresent(const std::string& path, uint64_t limit, const std::string& kind);

// The mode a new file gets: 0666 less the process's umask.
mode_t newFileMode();

// How a write of a path goes, by what the path names now (see the top of this file).
struct WriteTarget {
    bool inPlace = false;  // a device, a pipe or an open descriptor, written into
    // The file made or replaced (the one a symbolic link names); for inPlace the path given.
    std::string path;
    int descriptor = -1;  // inPlace through this descriptor of the process; -1: by path
};
// Throws FileError "Cannot write the <kind> "<path>": it is a folder" (or another kind of file
// that cannot be written).
WriteTarget writeTargetOf(const std::string& path, const std::string& kind);

// A file written under a temporary name and put into place by commit(). The destructor
// removes the temporary file unless it was committed.
class OutputFile {
public:
    // Decides the target's way (writeTargetOf); for a file to replace, removes its abandoned
    // temporary files and creates the temporary file beside it; for one written in place,
    // checks that it can be written and creates the unnamed temporary file in $TMPDIR (else
    // /tmp). Throws FileError naming the target.
    OutputFile(const std::string& target, const std::string& kind);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The temporary file by a name others may open and write (a "/proc/self/fd/N" for one
    // without a name of its own).
    const std::string& tempPath() const { return temp_; }
    const std::string& target() const { return target_; }
    bool inPlace() const { return to_.inPlace; }
    int fd() const { return fd_; }  // open for writing; others may write the path instead
    // Writes content through fd() (the whole of it, retrying short writes).
    void write(const std::string& content);
    // Flushes the file to disk and renames it over the file replaced, or writes its content into
    // the target written in place. Throws FileError.
    void commit();

private:
    [[noreturn]] void fail(const std::string& why) const;
    void createBeside();
    void createUnnamed();
    void writeInPlace();
    std::string target_, kind_, temp_;
    WriteTarget to_;
    int fd_ = -1;
    bool committed_ = false;
};

// Throws FileError naming path unless a write of it can start now: what the OutputFile
// constructor checks, with a temporary file made and removed again where the file will go.
void checkWritable(const std::string& path, const std::string& kind);

// Removes the file that path names, following symbolic links as a write does (the link stays);
// false when there was none. Throws FileError when it cannot be removed, or when path names
// anything but a regular file (a device is never removed).
bool removeRegularFile(const std::string& path, const std::string& kind);

// Writes content to path through an OutputFile.
void replaceFile(const std::string& path, const std::string& content, const std::string& kind);

// A folder of this process alone, "<$TMPDIR, else /tmp>/<prefix>XXXXXX" of mode 0700, locked
// while the object lives and removed with it. The folders of the same prefix that processes now
// gone left behind (killed with -9, which no cleanup survives) are removed when one is made.
class PrivateFolder {
public:
    // Throws FileError naming the folder (kind says what it is for).
    PrivateFolder(const std::string& prefix, const std::string& kind);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// Removes the temporary files that writers of target abandoned; answers how many went. target
// is the file replaced (a symbolic link's file, not the link).
int removeAbandonedParts(const std::string& target);

}  // namespace fileio
