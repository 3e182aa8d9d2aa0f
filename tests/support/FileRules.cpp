#include "support/FileRules.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace

std::vector<std::string> partFiles(const std::string& folder) {
    std::vector<std::string> parts;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().find(".part-") != std::string::npos) parts.push_back(e.path().filename());
    return parts;
}

void expectOutputFileRules(const std::string& folder, const std::string& name,
                           const std::function<void(const std::string&)>& write) {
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
}

}  // namespace testsupport
