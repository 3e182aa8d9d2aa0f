// The host folder's lock: one holder at a time across processes, freed by the kernel when
// the holder dies, and let go early by a module of the holding process.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/FolderLock.h"
#include "support/TestDb.h"

using hostdir::FolderLock;

TEST(FolderLock, OneHolderAtATimeAndTheKernelFreesADeadOne) {
    testsupport::TempDir dir;
    FolderLock first = FolderLock::tryTake(dir.path());
    ASSERT_TRUE(first.held());
    EXPECT_FALSE(FolderLock::tryTake(dir.path()).held());  // also within one process
    EXPECT_EQ(hostdir::folderLockHolder(dir.path()).rfind("pid " + std::to_string(::getpid()) + " (test_platform) since ", 0), 0u)
        << hostdir::folderLockHolder(dir.path());
    first.release();

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FolderLock held = FolderLock::tryTake(dir.path());
        const char c = held.held() ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_FALSE(FolderLock::tryTake(dir.path()).held());
    EXPECT_NE(hostdir::folderLockHolder(dir.path()).find("pid " + std::to_string(child) + " "), std::string::npos);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(FolderLock::tryTake(dir.path()).held());
    ::close(ready[0]);
    ::close(ready[1]);
}

// The preview lets the run's lock go once it has read the files; the run's own release at its
// end must then leave alone the lock that the next run took meanwhile.
TEST(FolderLock, EarlyReleaseByTheHoldingProcess) {
    testsupport::TempDir dir, other;
    FolderLock run = FolderLock::tryTake(dir.path());
    FolderLock elsewhere = FolderLock::tryTake(other.path());
    ASSERT_TRUE(run.held() && elsewhere.held());
    EXPECT_TRUE(hostdir::releaseFolderLockOfThisProcess(dir.path()));
    FolderLock next = FolderLock::tryTake(dir.path());
    EXPECT_TRUE(next.held());
    run.release();
    EXPECT_FALSE(FolderLock::tryTake(dir.path()).held()) << "the run's release freed the next run's lock";
    EXPECT_FALSE(FolderLock::tryTake(other.path()).held()) << "another folder's lock was let go";
    EXPECT_FALSE(hostdir::releaseFolderLockOfThisProcess(dir.path() + "missing/"));
}
