#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/host/HostDir.h"
#include "platform/host/Layout.h"
#include "support/TestDb.h"

TEST(HostDir, FolderFromTheProgramTheEnvironmentOrTheOverride) {
    unsetenv("VURIDO_HOST_DIR");
    hostdir::setHostFolder("");
    EXPECT_EQ(hostdir::hostExecutableName(), "test_platform");
    const std::string own = hostdir::hostFolder();
    EXPECT_EQ(own.back(), '/');
    EXPECT_TRUE(hostdir::fileExists(own + "test_platform"));

    setenv("VURIDO_HOST_DIR", "/tmp/hostA", 1);
    EXPECT_EQ(hostdir::hostFolder(), "/tmp/hostA/");
    hostdir::setHostFolder("/tmp/hostB/");
    EXPECT_EQ(hostdir::hostFolder(), "/tmp/hostB/");
    hostdir::setHostFolder("");
    unsetenv("VURIDO_HOST_DIR");
    EXPECT_EQ(hostdir::hostFolder(), own);
}

TEST(HostDir, FilesExistAndAreDeleted) {
    testsupport::TempDir dir;
    const std::string f = dir.path() + "temp.cds";
    EXPECT_FALSE(hostdir::fileExists(f));
    EXPECT_FALSE(hostdir::deleteFile(f));
    testsupport::writeFile(f, "x");
    EXPECT_TRUE(hostdir::fileExists(f));
    EXPECT_FALSE(hostdir::fileExists(dir.path()));  // a folder is not a file
    EXPECT_TRUE(hostdir::deleteFile(f));
    EXPECT_FALSE(hostdir::fileExists(f));
}

TEST(DynLib, LoadsLooksUpAndReleases) {
    dynlib::Library missing("/no/such/libZivAzazadu.so");
    EXPECT_FALSE(missing.loaded());
    EXPECT_NE(missing.error().find("libZivAzazadu.so"), std::string::npos) << missing.error();
    EXPECT_EQ(missing.symbol("ShowForm"), nullptr);

    dynlib::Library m("libm.so.6");
    ASSERT_TRUE(m.loaded()) << m.error();
    auto cosine = reinterpret_cast<double (*)(double)>(m.symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(m.symbol("NoSuchProcedure"), nullptr);
    dynlib::Library moved = std::move(m);
    EXPECT_FALSE(m.loaded());
    EXPECT_TRUE(moved.loaded());
    moved.release();
    EXPECT_FALSE(moved.loaded());
    moved.release();  // twice is harmless
}

// A program of the build (this test program, in build/tests) is not an installed one: it takes
// a host folder's preview module and templates, else its own folder's, and never the installed
// copies, even on a machine that has the package.
TEST(Layout, ABuildTakesTheHostFolderElseItsOwnFolder) {
    EXPECT_FALSE(layout::runsInstalled());
    const std::string own = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(layout::moduleFolder(), own);
    EXPECT_EQ(layout::dataFolder(), own);

    testsupport::TempDir host;
    EXPECT_EQ(layout::previewModule(host.path()), "libZivAzazadu.so");  // no module beside this program
    EXPECT_EQ(layout::templateFolder(host.path()), host.path());        // nor rtm/: the host's path all the same
    testsupport::writeFile(host.path() + "libZivAzazadu.so", "");
    std::filesystem::create_directory(host.path() + "rtm");
    EXPECT_EQ(layout::previewModule(host.path()), host.path() + "libZivAzazadu.so");
    EXPECT_EQ(layout::templateFolder(host.path()), host.path());
}
