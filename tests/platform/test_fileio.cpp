// Input files are read within a bound and only when they are regular files; output files are
// written whole, with the mode the user expects, and leave no temporary file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/dataset/DataSet.h"
#include "platform/file/FileIo.h"
#include "platform/ini/Ini.h"
#include "support/FileRules.h"
#include "support/TestDb.h"

using testsupport::TempDir;

namespace {

// Each reader throws an error that names the file; a pipe must not make it wait for a writer.
void expectRefused(const std::string& path, const std::function<void()>& read) {
    SCOPED_TRACE(path);
    try {
        read();
        ADD_FAILURE() << "read " << path;
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
    }
}

void sparseFile(const std::string& path, uint64_t bytes) {
    testsupport::writeFile(path, "VCDS");
    std::filesystem::resize_file(path, bytes);
}

}  // namespace

TEST(BoundedReaders, RefuseSpecialAndOversizedFilesNamingThem) {
    TempDir dir;
    const std::string fifo = dir.path() + "pipe", folder = dir.path() + "folder", link = dir.path() + "zero";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink("/dev/zero", link);
    const std::string bigSettings = dir.path() + "big.ini", bigDataSet = dir.path() + "big.cds";
    sparseFile(bigSettings, fileio::kTextFileLimit + 1);
    sparseFile(bigDataSet, fileio::kMiB + 1);

    for (const std::string& special : {std::string("/dev/zero"), fifo, folder, link}) {
        expectRefused(special, [&] { dataset::DataSet::load(special); });
        expectRefused(special, [&] { ini::readString(special, "rpttemp", "path", "d"); });
        expectRefused(special, [&] { ini::writeString(special, "rpttemp", "path", "x"); });
    }
    expectRefused(bigSettings, [&] { ini::readString(bigSettings, "rpttemp", "path", "d"); });
    expectRefused(bigDataSet, [&] { dataset::DataSet::load(bigDataSet, fileio::kMiB); });
    setenv("VURIDO_MAX_DATASET_MB", "1", 1);
    expectRefused(bigDataSet, [&] { dataset::DataSet::load(bigDataSet); });
    unsetenv("VURIDO_MAX_DATASET_MB");
    // A missing settings file still reads as the default.
    EXPECT_EQ(ini::readString(dir.path() + "missing.ini", "login", "SING1", "d"), "d");
}

// A small file may declare rows that take far more memory than the file: 1,000 fields of null
// take 125 bytes a row in the file and 40 kB in memory.
TEST(BoundedReaders, RowsThatWouldOutgrowTheBoundAreRefusedBeforeTheyAreBuilt) {
    TempDir dir;
    const std::string path = dir.path() + "wide.cds";
    dataset::DataSet wide;
    for (int f = 0; f < 1000; ++f) wide.addField("F" + std::to_string(f), dataset::FieldType::Float);
    for (int r = 0; r < 100; ++r) wide.appendRow();
    wide.save(path);
    ASSERT_LT(std::filesystem::file_size(path), fileio::kMiB);
    expectRefused(path, [&] { dataset::DataSet::load(path, fileio::kMiB); });
    EXPECT_EQ(dataset::DataSet::load(path).rowCount(), 100u);
}

// A data set of more fields than any report has is refused from its header, naming the file
// and the limit; as many as the limit load.
TEST(BoundedReaders, DataSetsOfMoreFieldsThanTheLimitAreRefused) {
    TempDir dir;
    for (const uint32_t fields : {dataset::kMaxFields, dataset::kMaxFields + 1}) {
        dataset::DataSet wide;
        for (uint32_t f = 0; f < fields; ++f) wide.addField("F" + std::to_string(f), dataset::FieldType::Text, 10);
        const std::string path = dir.path() + std::to_string(fields) + ".cds";
        wide.save(path);
        if (fields == dataset::kMaxFields) {
            EXPECT_EQ(dataset::DataSet::load(path).fields().size(), fields);
            continue;
        }
        try {
            dataset::DataSet::load(path);
            ADD_FAILURE() << "loaded " << fields << " fields";
        } catch (const dataset::DataSetError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\" declares 1025 fields, more than 1024"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(BoundedReaders, TheDataSetToolEndsOnDevZero) {
    const auto r = testsupport::runCommand("timeout 10 " + std::string(VURIDO_BIN_DIR) +
                                           "/vurido-cds --json /dev/zero 2>&1");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("\"/dev/zero\""), std::string::npos) << r.output;
}

TEST(OutputFiles, DataSetsAndSettingsFollowTheRules) {
    TempDir dir;
    dataset::DataSet ds;
    ds.addField("Field0", dataset::FieldType::Text, 50);
    ds.set(ds.appendRow(), 0, std::string("x"));
    testsupport::expectOutputFileRules(dir.path(), "temp.cds", [&](const std::string& t) { ds.save(t); });
    int n = 0;
    testsupport::expectOutputFileRules(
        dir.path(), "rpttemp.ini", [&](const std::string& t) { ini::writeString(t, "rpttemp", "n", std::to_string(++n)); },
        true);
}

TEST(OutputFiles, AnUncommittedFileLeavesNothing) {
    TempDir dir;
    const std::string target = dir.path() + "out.pdf";
    {
        fileio::OutputFile out(target, "file");
        out.write("half a report");
        EXPECT_EQ(testsupport::partFiles(dir.path()).size(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(testsupport::partFiles(dir.path()).empty());
}
