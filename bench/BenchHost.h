// Host folders of the benchmarks. Each benchmark works in a folder of its own under the
// temporary folder, never in the build's program folder or in /tmp itself: a run takes the
// lock of its host folder and deletes the previous data-set files there. Only the standard
// library, so that the dialog benchmark, which links none of the engine, can use it too.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace bench {

// /tmp/vurido-bench-NAME-PID, made anew; removed with everything in it when it goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / ("vurido-bench-" + name + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // With the trailing '/' of a host folder.
    std::string dir() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

// The folder of this program, the build's bin folder: the plug-in, the preview module, the
// programs, rtm/ and login.ini.
inline std::filesystem::path programFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

// Makes `dir` a host folder on a copy of the database `sample`, as vurido-report and the plug-in
// find one: host.fdb, a connections.ini naming it, the build's login.ini, and its templates and
// preview module linked. Answers the copy's path.
inline std::string fillHostFolder(const std::filesystem::path& dir, const std::string& sample) {
    namespace fs = std::filesystem;
    const fs::path bin = programFolder();
    const fs::path db = dir / "host.fdb";
    fs::remove(db);
    fs::copy_file(sample, db);
    std::ofstream ini(dir / "connections.ini");
    ini << "[Orvane]\nDatabase=" << db.string() << "\nUser_Name=SYSDBA\nServerCharSet=UTF8\n";
    if (!ini.flush()) throw std::runtime_error("cannot write " + (dir / "connections.ini").string());
    if (fs::exists(bin / "login.ini")) fs::copy_file(bin / "login.ini", dir / "login.ini");
    fs::create_directory_symlink(bin / "rtm", dir / "rtm");
    fs::create_symlink(bin / "libZivAzazadu.so", dir / "libZivAzazadu.so");
    return db.string();
}

}  // namespace bench
