// The private configuration root of the programs gives the engine what the system's root gives,
// and mends a root made the old way (intl/ a link to the system's folder, which leaves every
// set outside the built-in ones "not installed").
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/ReportHost.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSystemRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

testsupport::CommandResult makeSample(const std::string& root, const std::string& file, const std::string& sets) {
    return testsupport::runCommand("env -u FIREBIRD -u FIREBIRD_LOCK VURIDO_FIREBIRD_ROOT=" +
                                   testsupport::shellQuoted(root) + " " + testsupport::pinnedProgram("vurido-sampledb") +
                                   " " + sets + " " + testsupport::shellQuoted(file) + " 2>&1");
}

TEST(PrivateRoot, MendsAnOldRootAndGivesWhatTheSystemRootGives) {
    testsupport::TempDir dir;
    const fs::path root = fs::path(dir.path()) / "root";
    fs::create_directory(root);
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink(kSystemRoot / "intl", root / "intl");

    // A BIG_5 database filled through a UTF8 connection needs the character-set module.
    const auto made = makeSample(root.string(), dir.path() + "big5.fdb", "--charset BIG_5");
    ASSERT_EQ(made.status, 0) << made.output;

    EXPECT_FALSE(fs::is_symlink(root / "intl"));
    for (const auto& e : fs::directory_iterator(kSystemRoot / "intl")) {
        const fs::path mine = root / "intl" / e.path().filename();
        ASSERT_TRUE(fs::exists(mine)) << mine;
        if (e.path().extension() == ".so") {
            EXPECT_FALSE(fs::is_symlink(mine)) << mine << " must be a copy";
            EXPECT_EQ(fs::file_size(mine), fs::file_size(e.path()));
        }
    }
    for (const auto& e : fs::directory_iterator(kSystemRoot)) {
        const std::string name = e.path().filename().string();
        if (name == "include") continue;  // headers: nothing the engine reads
        EXPECT_TRUE(fs::exists(root / name)) << "the private root lacks " << name;
    }
}

}  // namespace
