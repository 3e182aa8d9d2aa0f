// Memory of the data-set reader on files it must refuse: /dev/zero, a file of noise, and a file
// whose header says a payload of its whole length (the reader must read it to find the checksum
// wrong). Each load runs in a child process of its own; its peak resident memory is printed
// beside that of a child that loads nothing (the baseline) and beside the file's size.
//
//   bench_readers [MB]    (the size of the made files, 200 MB unless told)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "BenchHost.h"
#include "platform/dataset/DataSet.h"


namespace {

// Peak resident memory of a child that runs body, in MB.
double childPeakMb(const std::function<void()>& body) {
    std::fflush(stdout);  // the child would print the parent's unwritten lines again
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss / 1024.0;
}

void load(const std::string& path) {
    try {
        dataset::DataSet::load(path);
        std::printf("  %s: loaded\n", path.c_str());
    } catch (const std::exception& e) {
        std::printf("  %s\n", e.what());
    }
    std::fflush(stdout);
}

void writeNoise(const std::string& path, uint64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 noise(1);
    std::string block(1 << 20, '\0');
    for (uint64_t done = 0; done < bytes; done += block.size()) {
        for (size_t i = 0; i < block.size(); i += 8) {
            const uint64_t v = noise();
            std::memcpy(&block[i], &v, 8);
        }
        out.write(block.data(), static_cast<std::streamsize>(std::min<uint64_t>(block.size(), bytes - done)));
    }
}

// "VCDS", version 1, no flags, a payload length that matches the file, then noise.
void writeForgedHeader(const std::string& path, uint64_t bytes) {
    writeNoise(path, bytes);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    const uint64_t payload = bytes - 20;
    const char head[8] = {'V', 'C', 'D', 'S', 1, 0, 0, 0};
    f.write(head, 8);
    for (int i = 0; i < 8; ++i) f.put(static_cast<char>((payload >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t mb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    const uint64_t bytes = mb * 1024 * 1024;
    const bench::TempFolder work("readers");
    const std::string noise = (work.path() / "noise.cds").string(), forged = (work.path() / "forged.cds").string();
    writeNoise(noise, bytes);
    writeForgedHeader(forged, bytes);

    const double floor = childPeakMb([] { load("/nonexistent.cds"); });
    std::printf("baseline (a child that loads a missing file): %.1f MB\n", floor);
    struct Case { const char* what; std::string path; double size; };
    const Case cases[] = {{"/dev/zero", "/dev/zero", 0},
                          {"noise", noise, static_cast<double>(mb)},
                          {"forged header", forged, static_cast<double>(mb)}};
    for (const Case& c : cases) {
        const double peak = childPeakMb([&] { load(c.path); });
        std::printf("%-14s peak %.1f MB: %.2f of the baseline", c.what, peak, peak / floor);
        if (c.size > 0) std::printf(", its growth %.2f of the file's %.0f MB", (peak - floor) / c.size, c.size);
        std::printf("\n");
    }
    return 0;
}
