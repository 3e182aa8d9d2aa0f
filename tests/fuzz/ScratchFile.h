// A file of the fuzz target's own that each input is written to, for the readers that take a
// path. It lies in a private folder on /dev/shm where there is one (the settings and data-set
// writers sync every file they replace), removed when the target ends normally.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fuzz {

inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
        std::string pattern = std::string(base) + "/vurido-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        static struct Remove {
            std::string path;
            ~Remove() { std::error_code ec; std::filesystem::remove_all(path, ec); }
        } remove{pattern};
        return pattern + "/";
    }();
    return folder;
}

class ScratchFile {
public:
    explicit ScratchFile(const std::string& name) : path_(scratchFolder() + name) {}
    const std::string& path() const { return path_; }
    void write(const std::string& bytes) const {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
    }
    void write(const uint8_t* data, size_t size) const {
        write(std::string(reinterpret_cast<const char*>(data), size));
    }
    std::string read() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::string path_;
};

}  // namespace fuzz
