#include "support/FileRules.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/TestDb.h"

namespace testsupport {

namespace {

unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

bool isCharDevice(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool isFifo(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Runs write(target) and answers the error it threw, "" when it threw none.
std::string errorOf(const std::function<void(const std::string&)>& write, const std::string& target) {
    try {
        write(target);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

void expectRefusalNaming(const std::string& error, const std::string& target) {
    EXPECT_NE(error.find("\"" + target + "\""), std::string::npos) << "an error naming " << target << ": " << error;
}

// What write gives a FIFO, read by a thread of its own from an end the test opened first. The
// test holds a writing end meanwhile, so that the writer's open does not wait and the reader
// sees the end only once the writer is done, or never came (a writer that refuses the FIFO, or
// one that wrongly replaced it).
std::string throughFifo(const std::string& fifo, const std::function<void(const std::string&)>& write,
                        std::string& error) {
    const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writeEnd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_TRUE(readEnd >= 0 && writeEnd >= 0) << fifo;
    ::fcntl(readEnd, F_SETFL, 0);
    std::string got;
    std::thread reader([&] {
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(readEnd, chunk, sizeof chunk)) > 0) got.append(chunk, static_cast<size_t>(n));
    });
    error = errorOf(write, fifo);
    ::close(writeEnd);
    reader.join();
    ::close(readEnd);
    return got;
}

void expectTargetKindRules(const std::string& folder, const std::string& name,
                           const std::function<void(const std::string&)>& write, bool readsTarget) {
    // A link, relative as ln -s makes it, to a file in another folder: that file is replaced.
    const std::string elsewhere = folder + "elsewhere/", link = folder + "link-" + name;
    std::filesystem::create_directory(elsewhere);
    std::ofstream(elsewhere + name) << "old";
    std::filesystem::create_symlink("elsewhere/" + name, link);
    write(link);
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays";
    EXPECT_NE(readFile(elsewhere + name), "old") << "the file the link names is written";
    EXPECT_EQ(partFiles(elsewhere), std::vector<std::string>{});
    // A link to no file yet: the file is made where it points.
    std::filesystem::remove(elsewhere + name);
    write(link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_regular_file(elsewhere + name)) << "made where the link points";

    const std::string device = nullDevice(folder);
    const std::string deviceError = errorOf(write, device);
    EXPECT_TRUE(isCharDevice(device)) << device << " stays a character device";
    if (readsTarget) expectRefusalNaming(deviceError, device);
    else EXPECT_EQ(deviceError, "") << "written into " << device;

    const std::string fifo = folder + "fifo-" + name;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string fifoError;
    const std::string throughPipe = throughFifo(fifo, write, fifoError);
    EXPECT_TRUE(isFifo(fifo)) << "the FIFO stays";
    if (readsTarget) {
        expectRefusalNaming(fifoError, fifo);
    } else {
        EXPECT_EQ(fifoError, "");
        write(folder + name);
        EXPECT_EQ(throughPipe.substr(0, 4), readFile(folder + name).substr(0, 4)) << "the FIFO gets what a file gets";
    }

    const std::string dir = folder + "dir-" + name;
    std::filesystem::create_directory(dir);
    expectRefusalNaming(errorOf(write, dir), dir);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_EQ(partFiles(folder), std::vector<std::string>{});
}

}  // namespace

std::string nullDevice(const std::string& folder) {
    // Only a process that may not make devices gets the real one: it cannot replace it either.
    if (::geteuid() != 0) return "/dev/null";
    const std::string made = folder + "null";
    if (!isCharDevice(made)) {
        ::unlink(made.c_str());  // what a writer that replaced the device left
        if (::mknod(made.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
            ADD_FAILURE() << "cannot make a device in " << folder << ": " << std::strerror(errno);
    }
    const int opened = ::open(made.c_str(), O_WRONLY | O_CLOEXEC);
    if (opened < 0) ADD_FAILURE() << "the device " << made << " cannot be opened (a nodev mount?)";
    else ::close(opened);
    return made;
}

std::vector<std::string> partFiles(const std::string& folder) {
    std::vector<std::string> parts;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().find(".part-") != std::string::npos) parts.push_back(e.path().filename());
    return parts;
}

void expectOutputFileRules(const std::string& folder, const std::string& name,
                           const std::function<void(const std::string&)>& write, bool readsTarget) {
    SCOPED_TRACE(name);
    const std::string target = folder + name;
    std::filesystem::remove(target);

    const mode_t before = ::umask(027);
    write(target);
    ::umask(before);
    EXPECT_EQ(modeOf(target), 0640u) << "a new file follows the umask";

    ::chmod(target.c_str(), 0600);
    write(target);
    EXPECT_EQ(modeOf(target), 0600u) << "a replaced file keeps its mode";

    // What a killed writer leaves, and what a writer at work holds.
    const std::string abandoned = target + ".part-Ab12Cd", live = target + ".part-Live00";
    std::ofstream(abandoned) << "half";
    std::ofstream(live) << "being written";
    const int held = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    write(target);
    EXPECT_FALSE(std::filesystem::exists(abandoned)) << "the abandoned temporary file is removed";
    EXPECT_TRUE(std::filesystem::exists(live)) << "a live writer's file stays";
    ::close(held);
    std::filesystem::remove(live);
    EXPECT_EQ(partFiles(folder), std::vector<std::string>{});

    expectTargetKindRules(folder, name, write, readsTarget);
}

}  // namespace testsupport
