// The messages of a statement: the input message built from the bound values, with its layout
// kept for a cached statement, and the reader that decodes the rows of the output message, blobs
// and texts in the connection's set included.
#include "platform/sql/Messages.h"

#include <algorithm>
#include <cstring>

namespace sql {

using namespace fb;

namespace {

// What of a value decides its place in the message: the kind of value, and a text's length or
// a scaled number's scale.
uint64_t shapeOf(const Value& v, size_t textBytes) {
    uint64_t extra = 0;
    if (std::holds_alternative<std::string>(v)) extra = textBytes;
    else if (auto sc = std::get_if<Scaled>(&v)) extra = static_cast<uint32_t>(sc->scale);
    // The kind sits in the low eight bits and the length or scale above them, so a text of 5 bytes
    // adds 5 * 256 = 1280 to its index. Two texts of equal length share a shape whatever they say.
    return v.index() | (extra << 8);
}

// Starts a builder from the statement's own description, overrides each parameter's type by the
// value bound to it, then reads back where the finished message puts each value and its null
// indicator. Values beyond the number of texts are not looked at.
void describeInput(InputLayout& layout, const std::vector<Value>& values, const std::vector<std::string>& texts,
                   unsigned charsetId) {
    Status st;
    const unsigned count = static_cast<unsigned>(texts.size());
    auto b = hold(layout.described->getBuilder(&st));
    for (unsigned i = 0; i < count; ++i) {
        const Value& v = values[i];
        if (std::holds_alternative<std::string>(v)) {
            // The low bit of a type code marks it nullable, hence the + 1 on each type here.
            b->setType(&st, i, SQL_VARYING + 1);
            // An empty text still gets a slot of one byte; its real length of 0 travels in the
            // prefix that buildInput writes.
            b->setLength(&st, i, static_cast<unsigned>(std::max<size_t>(1, texts[i].size())));
            b->setCharSet(&st, i, charsetId);
        } else if (std::holds_alternative<int64_t>(v)) {
            b->setType(&st, i, SQL_INT64 + 1);
            b->setLength(&st, i, 8);
            b->setScale(&st, i, 0);
        } else if (auto sc = std::get_if<Scaled>(&v)) {
            b->setType(&st, i, SQL_INT64 + 1);
            b->setLength(&st, i, 8);
            // Scaled counts decimals upwards while the client takes a power of ten: 1234 with
            // scale 2 is declared with scale -2 and means 12.34.
            b->setScale(&st, i, -sc->scale);
        } else if (std::holds_alternative<double>(v)) {
            b->setType(&st, i, SQL_DOUBLE + 1);
            b->setLength(&st, i, 8);
            b->setScale(&st, i, 0);
        } else if (std::holds_alternative<Date>(v)) {
            b->setType(&st, i, SQL_TYPE_DATE + 1);
            b->setLength(&st, i, 4);
        } else if (std::holds_alternative<Timestamp>(v)) {
            b->setType(&st, i, SQL_TIMESTAMP + 1);
            b->setLength(&st, i, 8);
        } else if (std::holds_alternative<bool>(v)) {
            b->setType(&st, i, SQL_BOOLEAN + 1);
            b->setLength(&st, i, 1);
        } else {
            // Null: keep the described type, nullable.
            b->setType(&st, i, layout.described->getType(&st, i) | 1);
        }
    }
    // If getMetadata throws, meta stays null, and buildInput describes the values afresh on the
    // next run.
    layout.meta.reset();
    layout.meta = hold(b->getMetadata(&st));
    layout.length = layout.meta->getMessageLength(&st);
    layout.offsets.resize(count);
    layout.nullOffsets.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        layout.offsets[i] = layout.meta->getOffset(&st, i);
        layout.nullOffsets[i] = layout.meta->getNullOffset(&st, i);
    }
}

}  // namespace

// Converts the texts, settles the layout, then fills a zeroed buffer at the layout's offsets. The
// meta of the result is a borrowed pointer into kept or into the message's own layout: with kept,
// it is valid only until that layout is described again or destroyed.
InputMessage buildInput(IStatement* stmt, const std::vector<Value>& values, const Connection::Impl& C,
                        InputLayout* kept) {
    InputMessage msg;
    InputLayout& layout = kept ? *kept : msg.fresh;
    Status st;
    // Asked of the statement once and then reused, so a kept layout must stay with the statement
    // it was first used for.
    if (!layout.described) layout.described = hold(stmt->getInputMetadata(&st));
    const unsigned count = layout.described->getCount(&st);
    // Too few values are an error, while surplus ones are ignored, since the loops below stop at
    // count.
    if (values.size() < count)
        throw Error("the statement has " + std::to_string(count) + " parameters, " + std::to_string(values.size()) +
                    " bound");
    // Without parameters the statement's own description serves and the buffer stays empty, so
    // data() answers null.
    if (count == 0) {
        msg.meta = layout.described.get();
        return msg;
    }
    std::vector<std::string> texts(count);
    std::vector<uint64_t> shape(count);
    for (unsigned i = 0; i < count; ++i) {
        // Conversion comes before the shape because the slot is measured in bytes of the
        // connection's set, which may differ in number from the bytes of the caller's text.
        if (auto s = std::get_if<std::string>(&values[i])) texts[i] = C.codec.toServer(*s);
        shape[i] = shapeOf(values[i], texts[i].size());
    }
    // Running again with 7 in place of 5 keeps the layout; a text of 7 bytes after one of 5, or a
    // null after a number, builds a new one.
    if (!layout.meta || shape != layout.shape) {
        // Should describeInput throw halfway, after meta is already set, the empty shape differs
        // from that of any later call with parameters, so the half-built layout is never used.
        layout.shape.clear();  // no layout stands while a new one is built
        describeInput(layout, values, texts, C.charsetId);
        layout.shape = std::move(shape);
    }
    msg.meta = layout.meta.get();
    msg.buffer.assign(layout.length, 0);
    IUtil* util = master()->getUtilInterface();
    for (unsigned i = 0; i < count; ++i) {
        unsigned char* data = msg.buffer.data() + layout.offsets[i];
        // The indicator is a short of its own, apart from the data: 0 says a value is present, -1
        // says null, and the data bytes of a null stay zero.
        auto* null = reinterpret_cast<short*>(msg.buffer.data() + layout.nullOffsets[i]);
        const Value& v = values[i];
        *null = 0;
        if (std::holds_alternative<std::string>(v)) {
            // A varying text is a two-byte length followed by the bytes, without a terminator.
            auto len = static_cast<unsigned short>(texts[i].size());
            std::memcpy(data, &len, 2);
            std::memcpy(data + 2, texts[i].data(), texts[i].size());
        } else if (auto n = std::get_if<int64_t>(&v)) {
            std::memcpy(data, n, 8);
        } else if (auto sc = std::get_if<Scaled>(&v)) {
            // Only the unscaled integer goes into the buffer; its scale is part of the layout,
            // which is why a changed scale changes the shape.
            std::memcpy(data, &sc->value, 8);
        } else if (auto d = std::get_if<double>(&v)) {
            std::memcpy(data, d, 8);
        } else if (auto dt = std::get_if<Date>(&v)) {
            ISC_DATE enc = util->encodeDate(dt->year, dt->month, dt->day);
            std::memcpy(data, &enc, 4);
        } else if (auto ts = std::get_if<Timestamp>(&v)) {
            ISC_TIMESTAMP enc;
            enc.timestamp_date = util->encodeDate(ts->date.year, ts->date.month, ts->date.day);
            enc.timestamp_time = util->encodeTime(ts->hour, ts->minute, ts->second, ts->fraction);
            std::memcpy(data, &enc, 8);
        } else if (auto bo = std::get_if<bool>(&v)) {
            *data = *bo ? 1 : 0;
        } else {
            *null = -1;
        }
    }
    return msg;
}

// Keeps the connection, metadata and transaction without owning them, so all three must outlive
// the reader. Clearing the low bit of each type drops the nullable flag, which lets the switches
// below compare with the plain type codes.
Reader::Reader(const Connection::Impl& C, IMessageMetadata* meta, ITransaction* t) : C_(C), meta_(meta), t_(t) {
    Status st;
    const unsigned n = meta_->getCount(&st);
    fields_.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        fields_.push_back({meta_->getType(&st, i) & ~1u, meta_->getScale(&st, i), meta_->getLength(&st, i),
                           meta_->getCharSet(&st, i), meta_->getSubType(&st, i), meta_->getOffset(&st, i),
                           meta_->getNullOffset(&st, i)});
}

// Names are fetched from the metadata at each call, while types and sizes come from the fields
// stored by the constructor.
std::vector<Column> Reader::describe() const {
    Status st;
    std::vector<Column> cols;
    for (unsigned i = 0; i < fields_.size(); ++i) {
        const Field& f = fields_[i];
        Column c;
        c.name = C_.codec.fromServerLenient(meta_->getAlias(&st, i));
        c.relation = C_.codec.fromServerLenient(meta_->getRelation(&st, i));
        c.field = C_.codec.fromServerLenient(meta_->getField(&st, i));
        c.nullable = meta_->isNullable(&st, i);
        switch (f.type) {
            case SQL_TEXT:
            case SQL_VARYING:
                c.type = ColumnType::Text;
                // The metadata gives bytes and the column reports characters: 40 bytes in a set of
                // 4 bytes per character are a size of 10.
                c.size = static_cast<int>(f.length) / C_.bytesPerChar(f.charset);
                c.multiByte = C_.bytesPerChar(f.charset) > 1;
                break;
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
                // Decimals are stored as integers with a negative scale, so a scale of -2 makes a
                // Scaled column with 2 decimals, in step with what decode returns.
                c.type = f.scale < 0 ? ColumnType::Scaled : ColumnType::Integer;
                c.scale = -f.scale;
                break;
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT: c.type = ColumnType::Float; break;
            case SQL_TYPE_DATE: c.type = ColumnType::Date; break;
            case SQL_TYPE_TIME: c.type = ColumnType::Time; break;
            case SQL_TIMESTAMP: c.type = ColumnType::Timestamp; break;
            case SQL_BOOLEAN: c.type = ColumnType::Boolean; break;
            case SQL_BLOB: c.type = ColumnType::Blob; break;
            default: c.type = ColumnType::Other;
        }
        cols.push_back(std::move(c));
    }
    return cols;
}

// The buffer must be laid out by the same metadata the reader was made with. A row with blob
// columns also calls the server for each blob that is not null.
std::vector<Value> Reader::row(const unsigned char* buf) const {
    std::vector<Value> values;
    values.reserve(fields_.size());
    for (const Field& f : fields_) values.push_back(decode(f, buf));
    return values;
}

Value Reader::decode(const Field& f, const unsigned char* buf) const {
    // Tested before the data is touched, since the data bytes of a null column mean nothing.
    if (*reinterpret_cast<const short*>(buf + f.nullOffset)) return std::monostate{};
    const unsigned char* data = buf + f.offset;
    IUtil* util = master()->getUtilInterface();
    // With scale -2 a stored 1999 becomes Scaled{1999, 2}, that is 19.99; with scale 0 it stays a
    // plain integer.
    auto integer = [&](int64_t v) -> Value {
        if (f.scale < 0) return Scaled{v, -f.scale};
        return v;
    };
    switch (f.type) {
        case SQL_TEXT: {
            // A fixed-length text arrives padded with blanks to its full length, so "ab" in a
            // column of five reads "ab" again. Blanks stored on purpose at the end are lost as
            // well; a varying text keeps them.
            std::string s = C_.readText(std::string(reinterpret_cast<const char*>(data), f.length), f.charset);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        }
        case SQL_VARYING: {
            unsigned short len;
            std::memcpy(&len, data, 2);
            // Only the first len bytes belong to the value; the rest of the slot is left out.
            return C_.readText(std::string(reinterpret_cast<const char*>(data + 2), len), f.charset);
        }
        case SQL_SHORT: { int16_t v; std::memcpy(&v, data, 2); return integer(v); }
        case SQL_LONG: { int32_t v; std::memcpy(&v, data, 4); return integer(v); }
        case SQL_INT64: { int64_t v; std::memcpy(&v, data, 8); return integer(v); }
        case SQL_FLOAT: { float v; std::memcpy(&v, data, 4); return static_cast<double>(v); }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: { double v; std::memcpy(&v, data, 8); return v; }
        case SQL_TYPE_DATE: {
            ISC_DATE d; std::memcpy(&d, data, 4);
            unsigned y, m, dd;
            util->decodeDate(d, &y, &m, &dd);
            return Date{static_cast<int>(y), static_cast<int>(m), static_cast<int>(dd)};
        }
        case SQL_TYPE_TIME: {
            ISC_TIME tm; std::memcpy(&tm, data, 4);
            unsigned h, mi, s, fr;
            util->decodeTime(tm, &h, &mi, &s, &fr);
            // A time of day becomes text to the second, and its fraction is dropped; a timestamp
            // keeps its own.
            return clockText(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s));
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts; std::memcpy(&ts, data, 8);
            unsigned y, m, d, h, mi, s, fr;
            util->decodeDate(ts.timestamp_date, &y, &m, &d);
            util->decodeTime(ts.timestamp_time, &h, &mi, &s, &fr);
            return Timestamp{{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)},
                             static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s), static_cast<int>(fr)};
        }
        case SQL_BOOLEAN: return *data != 0;
        case SQL_BLOB: {
            // The row carries only the blob's id. The content is fetched here through the reader's
            // transaction, which must still be open.
            ISC_QUAD id; std::memcpy(&id, data, sizeof id);
            std::string bytes = readBlob(id);
            // A text blob comes in the connection's set; other blobs are bytes.
            return f.subType == 1 ? C_.readText(std::move(bytes), f.charset) : bytes;
        }
        // Types without a case here read as null even when the column holds a value; describe
        // reports such columns as Other.
        default: return std::monostate{};
    }
}

std::string Reader::readBlob(ISC_QUAD id) const {
    Status st;
    auto blob = hold(C_.att->openBlob(&st, t_, &id, 0, nullptr));
    std::string out;
    char buf[8192];
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(&st, sizeof buf, buf, &got);
        // RESULT_SEGMENT means the buffer filled before the segment ended, so reading goes on: a
        // segment of 20000 bytes arrives as 8192, 8192 and 3616. Segments are joined with nothing
        // between them. Errors leave the loop as exceptions from the status, so the break marks
        // the end of the blob.
        if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
        out.append(buf, got);
    }
    finish(blob, [](IBlob* b) { Status s; b->close(&s); });
    return out;
}

}  // namespace sql
