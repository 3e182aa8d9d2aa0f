// The reader of data-set files: any bytes load or throw DataSetError. A file that loads saves
// to a file that loads again, and saving that gives the same bytes (nothing read is lost or
// changed on the way through).
//
// Each input is tried twice: as a whole file, and as the payload of a file whose header and
// checksum are made right here, so that the mutations reach the fields and rows behind the
// checksum (a changed byte of a whole file almost always fails the checksum first).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ScratchFile.h"
#include "platform/dataset/DataSet.h"

namespace {

// CRC-32 (IEEE 802.3, as zlib's crc32), the file's checksum.
uint32_t crc32(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

void appendLittle(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Magic, version 1, no flags, the payload's length, the payload, the checksum.
std::string framed(const std::string& payload) {
    std::string file = "VCDS";
    appendLittle(file, 1, 2);
    appendLittle(file, 0, 2);
    appendLittle(file, payload.size(), 8);
    file += payload;
    appendLittle(file, crc32(file), 4);
    return file;
}

void loadSaveLoad(const std::string& bytes) {
    static const fuzz::ScratchFile input("input.cds"), saved("saved.cds");
    input.write(bytes);
    dataset::DataSet loaded;
    try {
        loaded = dataset::DataSet::load(input.path());
    } catch (const dataset::DataSetError&) {
        return;
    }
    loaded.save(saved.path());
    const std::string first = saved.read();
    const dataset::DataSet again = dataset::DataSet::load(saved.path());
    if (again.rowCount() != loaded.rowCount() || again.fields().size() != loaded.fields().size()) abort();
    again.save(saved.path());
    if (saved.read() != first) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    loadSaveLoad(bytes);
    loadSaveLoad(framed(bytes));
    return 0;
}
