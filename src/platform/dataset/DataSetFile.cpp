// The native file format of data sets (described in docs/cds-format.md).
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/dataset/DataSet.h"
#include "platform/file/FileIo.h"
#include "platform/host/HostDir.h"
#include "platform/dataset/ValueForms.h"

namespace dataset {
namespace {

// Turns a data set into one checksummed block of bytes and back. Saving serializes the field
// definitions and rows into a payload, then wraps it in a header and a CRC-32 trailer before the
// file is replaced. Loading checks the header, reads the rest, checks length and checksum, and
// only then builds fields and rows. Writer and Reader must mirror each other byte for byte, with
// numbers stored low byte first.
constexpr char kMagic[4] = {'V', 'C', 'D', 'S'};
const char* const kKind = "data-set file";
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 4 + 2 + 2 + 8;  // magic, version, flags, payload length
constexpr size_t kTrailerSize = 4;             // CRC-32 of header and payload

// Table-driven CRC-32 in the reflected form that zip and PNG also use; the table is built once, on
// the first call. save() and load() must run it over the same range, header and payload without
// the trailer.
uint32_t crc32(const unsigned char* data, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

class Writer {
public:
    void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) { little(v, 2); }
    void u32(uint32_t v) { little(v, 4); }
    void u64(uint64_t v) { little(v, 8); }
    void bytes(const std::string& s) { out_ += s; }
    // maxLen sets the width of the length prefix as well as the limit: 0xFFFF gives two bytes,
    // anything larger four. The reading side must use the same width.
    void text(const std::string& s, size_t maxLen) {
        if (s.size() > maxLen) throw DataSetError("A text is too long to be saved");
        maxLen <= 0xFFFF ? u16(static_cast<uint16_t>(s.size())) : u32(static_cast<uint32_t>(s.size()));
        out_ += s;
    }
    std::string& data() { return out_; }
private:
    // Low byte first whatever the machine's own byte order: 300 as a u16 is stored as 0x2C, 0x01.
    void little(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    std::string out_;
};

// Reads the payload; every read checks the bytes left, so a bad length never reads past it.
class Reader {
public:
    // Keeps references to data and path, so both must outlive the reader. begin must not pass end,
    // nor end the size of data, since left() subtracts without a check.
    Reader(const std::string& data, size_t begin, size_t end, const std::string& path)
        : d_(data), pos_(begin), end_(end), path_(path) {}
    uint8_t u8() { need(1); return static_cast<uint8_t>(d_[pos_++]); }
    uint16_t u16() { return static_cast<uint16_t>(little(2)); }
    uint32_t u32() { return static_cast<uint32_t>(little(4)); }
    uint64_t u64() { return little(8); }
    std::string bytes(size_t n) {
        need(n);
        std::string s = d_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    size_t left() const { return end_ - pos_; }
    [[noreturn]] void damaged(const std::string& why) const {
        throw DataSetError("The data-set file \"" + path_ + "\" is damaged: " + why);
    }
private:
    // Compares with the bytes left instead of adding n to pos_, so a huge length from the file
    // cannot wrap round and pass.
    void need(size_t n) const {
        if (n > left()) damaged("it ends too early");
    }
    uint64_t little(int n) {
        need(static_cast<size_t>(n));
        uint64_t v = 0;
        // Without the cast to unsigned char, bytes from 0x80 up could be sign-extended into the
        // higher bits.
        for (int i = 0; i < n; ++i) v |= uint64_t(static_cast<unsigned char>(d_[pos_++])) << (8 * i);
        return v;
    }
    const std::string& d_;
    size_t pos_, end_;
    const std::string& path_;
};

// A null writes nothing; the row's bitmap alone records it. The bytes follow the type the value
// holds, while readValue() goes by the field's type, so the two must agree or later values are
// read out of step.
void writeValue(Writer& w, const FieldValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) w.text(*s, 0xFFFFFFFFu);
    else if (const auto* d = std::get_if<double>(&v)) {
        uint64_t bits;
        std::memcpy(&bits, d, sizeof bits);
        w.u64(bits);
    } else if (const auto* i = std::get_if<int64_t>(&v)) w.u64(static_cast<uint64_t>(*i));
    else if (const auto* b = std::get_if<bool>(&v)) w.u8(*b ? 1 : 0);
}

FieldValue readValue(Reader& r, const FieldDef& f) {
    switch (f.type) {
        case FieldType::Text: return r.bytes(r.u32());
        case FieldType::Date:
        case FieldType::Timestamp: {
            const std::string s = r.bytes(r.u32());
            const auto n = f.type == FieldType::Date ? forms::normalDate(s) : forms::normalTimestamp(s, false);
            // A valid date that is not in normal form is refused too: 2024/3/5 normalizes to
            // 2024/03/05, which differs from the text read.
            if (!n || *n != s) r.damaged("field " + f.name + " holds an invalid date");
            return s;
        }
        case FieldType::Float: {
            const uint64_t bits = r.u64();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case FieldType::Integer: return static_cast<int64_t>(r.u64());
        case FieldType::Boolean: {
            const uint8_t b = r.u8();
            if (b > 1) r.damaged("field " + f.name + " holds an invalid boolean");
            return b == 1;
        }
    }
    r.damaged("unknown field type");
}

// One bit per field, rounded up: 8 fields take 1 byte, 9 take (9 + 7) / 8 = 2. With no fields a
// row still takes one byte, which keeps load() from dividing by zero.
size_t bitmapBytes(size_t fieldCount) { return fieldCount == 0 ? 1 : (fieldCount + 7) / 8; }

}  // namespace

void DataSet::save(const std::string& path) const {
    Writer payload;
    payload.u32(static_cast<uint32_t>(fields_.size()));
    for (const FieldDef& f : fields_) {
        payload.text(f.name, 0xFFFF);
        payload.u8(static_cast<uint8_t>(f.type));
        payload.u32(static_cast<uint32_t>(f.size));
    }
    payload.u64(rows_.size());
    const size_t mapBytes = bitmapBytes(fields_.size());
    for (const auto& row : rows_) {
        // A set bit means null. Field f is bit f % 8 of byte f / 8, so field 10 is bit 2 (mask
        // 0x04) of the second byte.
        std::string nulls(mapBytes, '\0');
        for (size_t f = 0; f < fields_.size(); ++f)
            if (std::holds_alternative<std::monostate>(row[f])) nulls[f / 8] |= static_cast<char>(1 << (f % 8));
        payload.bytes(nulls);
        for (size_t f = 0; f < fields_.size(); ++f) writeValue(payload, row[f]);
    }

    Writer file;
    file.bytes(std::string(kMagic, 4));
    file.u16(kVersion);
    file.u16(0);
    file.u64(payload.data().size());
    file.bytes(payload.data());
    file.u32(crc32(reinterpret_cast<const unsigned char*>(file.data().data()), file.data().size()));
    try {
        hostdir::replaceFile(path, file.data(), kKind);
    } catch (const std::runtime_error& e) {
        throw DataSetError(e.what());
    }
}

// A setting that is empty, zero, above 1048576 (1 TiB) or followed by other characters silently
// gives the default: 512 means 512 MiB, 512M is ignored.
uint64_t maxFileBytes() {
    if (const char* given = std::getenv("VURIDO_MAX_DATASET_MB"); given && *given) {
        char* end = nullptr;
        const unsigned long long mb = std::strtoull(given, &end, 10);
        if (*end == '\0' && mb > 0 && mb <= (1ull << 20)) return mb * fileio::kMiB;
    }
    return kDefaultMaxFileBytes;
}

DataSet DataSet::load(const std::string& path) { return load(path, maxFileBytes()); }

// The first check opens an existing file to test its kind and size; the second makes a temporary
// file that goes away again because it is not committed.
void DataSet::checkReplaceable(const std::string& path) {
    try {
        fileio::checkReadableIfPresent(path, maxFileBytes(), kKind);
        fileio::checkWritable(path, kKind);
    } catch (const fileio::FileError& e) {
        throw DataSetError(e.what());
    }
}

bool DataSet::remove(const std::string& path) {
    try {
        return fileio::removeRegularFile(path, kKind);
    } catch (const fileio::FileError& e) {
        throw DataSetError(e.what());
    }
}

DataSet DataSet::load(const std::string& path, uint64_t maxBytes) {
    std::string data;
    try {
        // The header says how long the file must be before the rest of it is read.
        fileio::InputFile in(path, maxBytes, kKind);
        in.readInto(data, kHeaderSize);
        // The test of in.size() keeps the subtraction below from wrapping. The bytes read are
        // tested as well, since the file can shrink after its size was taken.
        if (in.size() < kHeaderSize + kTrailerSize || data.size() < kHeaderSize || data.compare(0, 4, kMagic, 4) != 0)
            Reader(data, 0, data.size(), path).damaged("not a data-set file, or cut short");
        Reader head(data, 4, data.size(), path);
        const uint16_t version = head.u16();
        if (version != kVersion)
            throw DataSetError("The data-set file \"" + path + "\" has format version " +
                               std::to_string(version) + ", which this program does not read");
        if (head.u16() != 0) head.damaged("unknown flags");
        if (head.u64() != in.size() - kHeaderSize - kTrailerSize)
            head.damaged("its length does not match (cut short or extended)");
        in.readRestInto(data);
    } catch (const fileio::FileError& e) {
        throw DataSetError(e.what());
    }

    // Offset 8 skips magic, version and flags. The length is compared again with the bytes really
    // read, as the file may have changed since the first comparison.
    Reader head(data, 8, data.size(), path);
    const uint64_t payloadSize = head.u64();
    if (payloadSize != data.size() - kHeaderSize - kTrailerSize)
        head.damaged("its length does not match (cut short or extended)");
    Reader tail(data, kHeaderSize + payloadSize, data.size(), path);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (tail.u32() != crc32(bytes, kHeaderSize + payloadSize)) head.damaged("its checksum does not match");

    Reader r(data, kHeaderSize, kHeaderSize + payloadSize, path);
    DataSet ds;
    const uint32_t fieldCount = r.u32();
    // A field takes at least 7 bytes: 2 for the name's length, 1 for the type, 4 for the size.
    // With 70 bytes left, a count above 10 is impossible.
    if (fieldCount > r.left() / 7) r.damaged("impossible field count");
    if (fieldCount > kMaxFields)
        throw DataSetError("The data-set file \"" + path + "\" declares " + std::to_string(fieldCount) +
                           " fields, more than " + std::to_string(kMaxFields) + ", the most this program reads");
    for (uint32_t i = 0; i < fieldCount; ++i) {
        const std::string name = r.bytes(r.u16());
        const uint8_t type = r.u8();
        const uint32_t size = r.u32();
        if (type < 1 || type > 6) r.damaged("unknown type of field " + name);
        if (size > 0x7FFFFFFF) r.damaged("impossible size of field " + name);
        try {
            ds.addField(name, static_cast<FieldType>(type), static_cast<int>(size));
        } catch (const DataSetError& e) {
            r.damaged(e.what());
        }
    }
    const uint64_t rowCount = r.u64();
    const size_t mapBytes = bitmapBytes(fieldCount);
    // Each row takes at least its bitmap. Dividing instead of multiplying keeps a huge count from
    // overflowing, and the test comes before memory is reserved.
    if (rowCount > r.left() / mapBytes) r.damaged("impossible row count");
    // A row of nulls takes a byte of the file and a value per field in memory.
    const uint64_t rowBytes = sizeof(std::vector<FieldValue>) + uint64_t(fieldCount) * sizeof(FieldValue);
    // With 1024 fields a row of nulls is 128 bytes in the file but 1024 values in memory, so the
    // file's size alone is no sufficient bound.
    if (rowCount > maxBytes / rowBytes)
        throw DataSetError("The data-set file \"" + path + "\" holds " + std::to_string(rowCount) + " rows of " +
                           std::to_string(fieldCount) + " fields, more than this program holds in memory");
    ds.rows_.reserve(rowCount);
    for (uint64_t i = 0; i < rowCount; ++i) {
        const std::string nulls = r.bytes(mapBytes);
        // Starts as all nulls, so a field whose bit is set needs no action and consumes no bytes.
        std::vector<FieldValue> row(fieldCount);
        for (uint32_t f = 0; f < fieldCount; ++f)
            if (!(static_cast<unsigned char>(nulls[f / 8]) & (1u << (f % 8))))
                row[f] = readValue(r, ds.fields_[f]);
        ds.rows_.push_back(std::move(row));
    }
    if (r.left() != 0) r.damaged("bytes after the last row");
    return ds;
}

}  // namespace dataset
