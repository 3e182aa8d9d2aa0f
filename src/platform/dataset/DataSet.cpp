#include "platform/dataset/DataSet.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/dataset/ValueForms.h"
#include "platform/sql/Sql.h"
#include "platform/text/CodePage.h"
#include "platform/text/NumText.h"

namespace dataset {
namespace {

bool sameNameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string twoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string dateText(const sql::Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", d.year, d.month, d.day);
    return buf;
}

// Timestamps keep their fraction of a second in the old values only (so that the row can be
// found again); the value shown and saved is to the second.
std::string timestampText(const sql::Timestamp& t, bool withFraction) {
    std::string s = dateText(t.date) + " " + twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" +
                    twoDigits(t.second);
    if (withFraction && t.fraction != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%04d", t.fraction);
        s += buf;
    }
    return s;
}

FieldDef fieldFor(const sql::Column& c) {
    FieldDef f;
    f.name = c.name;
    switch (c.type) {
        case sql::ColumnType::Text: f.type = FieldType::Text; f.size = c.size; break;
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

// A value as read, in the field's type but not yet cut (the old value of the row).
FieldValue readValue(const sql::Value& v, FieldType type) {
    if (sql::isNull(v)) return {};
    if (const auto* d = std::get_if<sql::Date>(&v)) return dateText(*d);
    if (const auto* t = std::get_if<sql::Timestamp>(&v)) return timestampText(*t, true);
    if (const auto* s = std::get_if<sql::Scaled>(&v)) {
        if (type == FieldType::Integer && s->scale == 0) return s->value;
        return s->toDouble();
    }
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    if (const auto* f = std::get_if<double>(&v)) return *f;
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (type == FieldType::Text) return std::get<std::string>(v);
    return std::get<std::string>(v);
}

// Field names must be unique: a repeated column name gets "_1", "_2", ...
std::string uniqueName(const std::vector<FieldDef>& fields, const std::string& name) {
    auto taken = [&](const std::string& n) {
        for (const FieldDef& f : fields)
            if (sameNameNoCase(f.name, n)) return true;
        return false;
    };
    if (!taken(name)) return name;
    for (int k = 1;; ++k) {
        const std::string candidate = name + "_" + std::to_string(k);
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace

void DataSet::clearFields() {
    fields_.clear();
    clearRows();
}

void DataSet::addField(const std::string& name, FieldType type, int size) {
    if (name.empty()) throw DataSetError("A field needs a name");
    if (fieldIndex(name) >= 0) throw DataSetError("Duplicate field name: " + name);
    if (static_cast<uint8_t>(type) < 1 || static_cast<uint8_t>(type) > 6)
        throw DataSetError("Unknown field type for field " + name);
    fields_.push_back({name, type, type == FieldType::Text ? std::max(size, 0) : 0});
    for (auto& r : rows_) r.emplace_back();
    for (auto& r : original_)
        if (!r.empty()) r.emplace_back();
}

int DataSet::fieldIndex(const std::string& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (sameNameNoCase(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

void DataSet::clearRows() {
    rows_.clear();
    original_.clear();
    changed_.clear();
}

size_t DataSet::appendRow() {
    rows_.emplace_back(fields_.size());
    original_.emplace_back();  // no old values: a new row
    changed_.push_back(true);
    return rows_.size() - 1;
}

const FieldValue& DataSet::get(size_t row, int field) const {
    if (row >= rows_.size()) throw DataSetError("Row " + std::to_string(row) + " does not exist");
    if (field < 0 || static_cast<size_t>(field) >= fields_.size())
        throw DataSetError("Field " + std::to_string(field) + " does not exist");
    return rows_[row][static_cast<size_t>(field)];
}

const FieldValue& DataSet::get(size_t row, const std::string& field) const {
    const int i = fieldIndex(field);
    if (i < 0) throw DataSetError("Field not found: " + field);
    return get(row, i);
}

void DataSet::set(size_t row, int field, FieldValue v) {
    if (row >= rows_.size()) throw DataSetError("Row " + std::to_string(row) + " does not exist");
    if (field < 0 || static_cast<size_t>(field) >= fields_.size())
        throw DataSetError("Field " + std::to_string(field) + " does not exist");
    FieldValue stored = forms::convert(fields_[static_cast<size_t>(field)], std::move(v));
    FieldValue& slot = rows_[row][static_cast<size_t>(field)];
    if (slot != stored) {
        slot = std::move(stored);
        changed_[row] = true;
    }
}

void DataSet::set(size_t row, const std::string& field, FieldValue v) {
    const int i = fieldIndex(field);
    if (i < 0) throw DataSetError("Field not found: " + field);
    set(row, i, std::move(v));
}

void DataSet::fromQuery(const sql::Query& q, const std::string& sourceTable) {
    clearFields();
    for (const sql::Column& c : q.columns()) {
        FieldDef f = fieldFor(c);
        f.name = uniqueName(fields_, f.name);
        fields_.push_back(std::move(f));
    }
    const auto& rows = q.rows();
    rows_.reserve(rows.size());
    original_.reserve(rows.size());
    for (const auto& r : rows) {
        std::vector<FieldValue> old(fields_.size()), shown(fields_.size());
        for (size_t i = 0; i < fields_.size() && i < r.size(); ++i) {
            old[i] = readValue(r[i], fields_[i].type);
            shown[i] = forms::shown(fields_[i], old[i]);
        }
        original_.push_back(std::move(old));
        rows_.push_back(std::move(shown));
        changed_.push_back(false);
    }
    sourceTable_ = sourceTable;
}

bool DataSet::hasChanges() const {
    for (bool c : changed_)
        if (c) return true;
    return false;
}

std::string toText(const FieldValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return "";
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* d = std::get_if<double>(&v)) return numtext::general(*d);
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    return std::get<bool>(v) ? "True" : "False";
}

std::optional<double> toDouble(const FieldValue& v) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    if (const auto* s = std::get_if<std::string>(&v)) return numtext::parseNumber(*s);
    return std::nullopt;
}


const char* fieldTypeName(FieldType t) {
    switch (t) {
        case FieldType::Text: return "text";
        case FieldType::Float: return "float";
        case FieldType::Integer: return "integer";
        case FieldType::Date: return "date";
        case FieldType::Timestamp: return "timestamp";
        case FieldType::Boolean: return "boolean";
    }
    return "unknown";
}

}  // namespace dataset
