#include "connection/ResultDataSet.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace connection {
namespace {

using dataset::DataSet;
using dataset::FieldDef;
using dataset::FieldType;
using dataset::FieldValue;

std::string dateText(const sql::Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", d.year, d.month, d.day);
    return buf;
}

// Timestamps are shown and saved to the second.
std::string timestampText(const sql::Timestamp& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d", dateText(t.date).c_str(), t.hour, t.minute, t.second);
    return buf;
}

// What a text column can hold, in the CP950 bytes that a text field's size counts: two bytes a
// character where a character may take several (a UTF8 or BIG_5 column: CP950 has none longer),
// one where the column counts bytes (NONE, single-byte sets). A text that fills its column is
// never cut.
int cp950Capacity(const sql::Column& c) { return c.multiByte ? 2 * c.size : c.size; }

FieldDef fieldFor(const sql::Column& c) {
    FieldDef f;
    f.name = c.name;
    switch (c.type) {
        case sql::ColumnType::Text: f.type = FieldType::Text; f.size = cp950Capacity(c); break;
        case sql::ColumnType::Integer: f.type = FieldType::Integer; break;
        case sql::ColumnType::Scaled: f.type = c.scale > 0 ? FieldType::Float : FieldType::Integer; break;
        case sql::ColumnType::Float: f.type = FieldType::Float; break;
        case sql::ColumnType::Date: f.type = FieldType::Date; break;
        case sql::ColumnType::Time: f.type = FieldType::Text; f.size = 13; break;
        case sql::ColumnType::Timestamp: f.type = FieldType::Timestamp; break;
        case sql::ColumnType::Boolean: f.type = FieldType::Boolean; break;
        default: f.type = FieldType::Text; f.size = 0; break;  // blobs and others: unlimited text
    }
    return f;
}

// A value as read, in the field's type; the data set cuts it to the field's size.
FieldValue readValue(const sql::Value& v, FieldType type) {
    if (sql::isNull(v)) return {};
    if (const auto* d = std::get_if<sql::Date>(&v)) return dateText(*d);
    if (const auto* t = std::get_if<sql::Timestamp>(&v)) return timestampText(*t);
    if (const auto* s = std::get_if<sql::Scaled>(&v)) {
        if (type == FieldType::Integer && s->scale == 0) return s->value;
        return s->toDouble();
    }
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    if (const auto* f = std::get_if<double>(&v)) return *f;
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    return std::get<std::string>(v);
}

// Field names must be unique without regard to case: a repeated column name gets "_1", "_2", ...
std::string uniqueName(const DataSet& ds, const std::string& name) {
    if (ds.fieldIndex(name) < 0) return name;
    for (int k = 1;; ++k) {
        const std::string candidate = name + "_" + std::to_string(k);
        if (ds.fieldIndex(candidate) < 0) return candidate;
    }
}

}  // namespace

DataSet fromQuery(const sql::Query& q) {
    DataSet ds;
    for (const sql::Column& c : q.columns()) {
        const FieldDef f = fieldFor(c);
        ds.addField(uniqueName(ds, f.name), f.type, f.size);
    }
    const auto& fields = ds.fields();
    for (const auto& r : q.rows()) {
        std::vector<FieldValue> asRead(fields.size());
        for (size_t i = 0; i < fields.size() && i < r.size(); ++i) asRead[i] = readValue(r[i], fields[i].type);
        ds.appendReadRow(std::move(asRead));
    }
    return ds;
}

}  // namespace connection
