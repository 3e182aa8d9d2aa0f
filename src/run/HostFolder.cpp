#include "run/HostFolder.h"

#include "run/Stop.h"

#include "platform/dataset/DataSet.h"
#include "platform/handoff/HandOff.h"
#include "platform/ini/Ini.h"

#include <chrono>
#include <thread>

namespace run {

namespace {

std::string holderNote(const std::string& folder) {
    const std::string holder = hostdir::folderLockHolder(folder);
    return holder.empty() ? "" : ": " + holder;
}

}  // namespace

hostdir::FolderLock takeHostFolder(RunContext& ctx) {
    const std::string folder = ctx.hostDir();
    hostdir::FolderLock lock = hostdir::FolderLock::tryTake(folder);
    if (lock.held()) return lock;
    const std::string holder = holderNote(folder);
    if (!ctx.waitForHostFolder("等待同一資料夾的另一個報表結束... (waiting for another report run in this host folder" +
                               holder + ")"))
        throw HostFolderBusy("另一個報表正在使用此資料夾，本次未執行 (another report run is using the host folder " +
                             folder + holder + "; this run did not start)");
    // Polled every tenth of a second: the holder's end is seen within that, and the run stays
    // on its own thread between attempts. A stop signal ends the wait as it ends a statement.
    while (!(lock = hostdir::FolderLock::tryTake(folder)).held()) {
        if (ctx.stopRequested()) throw Interrupted();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ctx.stillWaiting();
    }
    return lock;
}

void checkHandOffFiles(const std::string& hostDir) {
    ini::checkWritable(hostDir + handoff::kFile);
    for (const char* dataSet : {handoff::kDetailDataSet, handoff::kSummaryDataSet})
        dataset::DataSet::checkReplaceable(hostDir + dataSet);
}

}  // namespace run
