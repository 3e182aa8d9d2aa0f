// The lock that gives one run at a time the hand-off files of a host folder ("rpttemp.ini",
// "temp.cds", "temp2.cds"): an exclusive flock on the file "rpttemp.lock" in that folder. The
// kernel drops it when the holder's process ends, however it ends, so a killed run never
// blocks the next one; the file itself stays (removing a lock file races with its next user).
#pragma once

#include <string>

namespace hostdir {

inline constexpr const char* kFolderLockFile = "rpttemp.lock";

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(FolderLock&& o) noexcept;
    FolderLock& operator=(FolderLock&& o) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // One attempt, without waiting: held() tells whether this process has the folder now. On
    // success the holder's description ("pid 123 (vurido-report) since 2020/10/23 14:15:30") is
    // written into the file for those who wait. A folder in which no lock file can be made
    // because the folder cannot be written at all is held without a lock: no run can write its
    // hand-off files there. Throws std::runtime_error naming the file on any other failure.
    static FolderLock tryTake(const std::string& folder);

    bool held() const { return held_; }
    void release();

private:
    int fd_ = -1;
    bool held_ = false;
};

// The holder's description as it wrote it; "" when there is none.
std::string folderLockHolder(const std::string& folder);

// Lets go of this process's lock on the folder while its holder is still busy: a module that a
// run loads (the preview) calls it once it has read the hand-off files, so that the next run in
// the folder need not wait for a preview window to close. Answers whether a lock was let go.
bool releaseFolderLockOfThisProcess(const std::string& folder);

}  // namespace hostdir
