// Memory of the data-set reader on files it must refuse: /dev/zero, a file of noise, and a file
// whose header says a payload of its whole length (the reader must read it to find the checksum
// wrong). Each load runs in a child process of its own; its peak resident memory is printed
// beside that of a child that loads nothing (the baseline) and beside the file's size.
//
// Then files that declare more than any report needs: a data set of 120,000 text fields and no
// rows and a template of 100,000 columns (a few MB each), each refused from its declaration;
// their time and peak memory are printed beside those of a data set and a template of a
// report's size. Last, the time to define a data set's fields, 12,000 and then 120,000 of them:
// ten times the fields should take about ten times as long.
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

#include <chrono>

#include "BenchHost.h"
#include "Template.h"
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

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& body) {
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void loadTemplate(const std::string& path) {
    try {
        preview::loadTemplate(path);
        std::printf("  %s: loaded\n", path.c_str());
    } catch (const std::exception& e) {
        std::printf("  %s\n", e.what());
    }
    std::fflush(stdout);
}

dataset::DataSet textFields(int count) {
    dataset::DataSet d;
    for (int f = 0; f < count; ++f) d.addField("FIELD" + std::to_string(f), dataset::FieldType::Text, 50);
    return d;
}

void writeTemplate(const std::string& path, int columns) {
    std::ofstream out(path, std::ios::binary);
    out << "VURIDO-RTM 1\n[columns]\n";
    for (int c = 0; c < columns; ++c) out << "column = SAL_AMT" << c << " | 銷售金額 " << c << " | 10 | right | #,##0\n";
}

// Peak memory and time of a child that refuses (or reads) one file, against the report-sized one.
void compareWide(const char* what, const std::function<void()>& small, const std::function<void()>& wide) {
    double smallPeak = 0, widePeak = 0;
    const double smallSeconds = secondsOf([&] { smallPeak = childPeakMb(small); });
    const double wideSeconds = secondsOf([&] { widePeak = childPeakMb(wide); });
    std::printf("%-22s %.3f s, peak %.1f MB (a report's size: %.3f s, %.1f MB): %.2f of its memory\n", what,
                wideSeconds, widePeak, smallSeconds, smallPeak, widePeak / smallPeak);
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

    const std::string wideSet = (work.path() / "wide.cds").string(), narrowSet = (work.path() / "narrow.cds").string();
    const std::string wideRtm = (work.path() / "wide.rtm").string(), narrowRtm = (work.path() / "narrow.rtm").string();
    textFields(120000).save(wideSet);
    textFields(30).save(narrowSet);
    writeTemplate(wideRtm, 100000);
    writeTemplate(narrowRtm, 15);
    std::printf("wide files: data set %.1f MB, template %.1f MB\n", std::filesystem::file_size(wideSet) / 1048576.0,
                std::filesystem::file_size(wideRtm) / 1048576.0);
    compareWide("120,000 fields", [&] { load(narrowSet); }, [&] { load(wideSet); });
    compareWide("100,000 columns", [&] { loadTemplate(narrowRtm); }, [&] { loadTemplate(wideRtm); });
    const double tenth = secondsOf([] { textFields(12000); }), whole = secondsOf([] { textFields(120000); });
    std::printf("defining fields: 12,000 in %.3f s, 120,000 in %.3f s: %.1f times as long\n", tenth, whole,
                whole / tenth);
    return 0;
}
