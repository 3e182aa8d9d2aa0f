/*
 * Holds a table in memory as a list of typed fields and rows of values in the same order. An index
 * of upper-case names maps each name to its position, and access by name goes through it to access
 * by position. Values are converted to their field's type when set, and rows read from a source
 * are put in their shown form. The free functions at the end turn a value into text or a number.
 */
#include "platform/dataset/DataSet.h"

#include <cctype>

#include "platform/dataset/ValueForms.h"
#include "platform/text/CodePage.h"
#include "platform/text/NumText.h"

namespace dataset {
namespace {

// Field names are matched without regard to case: the index holds them in upper case.
std::string nameKey(const std::string& name) {
    std::string key = name;
    // The cast matters for bytes above 127: toupper is undefined for negative values, which a
    // plain char can hold.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace

void DataSet::clearFields() {
    fields_.clear();
    fieldIndex_.clear();
    // Rows are laid out by field position, so they mean nothing once the fields are gone.
    clearRows();
}

void DataSet::addField(const std::string& name, FieldType type, int size) {
    if (name.empty()) throw DataSetError("A field needs a name");
    // The lookup ignores case, so "field1" is refused when "Field1" exists.
    if (fieldIndex(name) >= 0) throw DataSetError("Duplicate field name: " + name);
    if (static_cast<uint8_t>(type) < 1 || static_cast<uint8_t>(type) > 6)
        throw DataSetError("Unknown field type for field " + name);
    // A size is kept for text fields only, and a negative one becomes 0; other types store 0
    // whatever was passed.
    fields_.push_back({name, type, type == FieldType::Text ? std::max(size, 0) : 0});
    fieldIndex_.emplace(nameKey(name), static_cast<int>(fields_.size() - 1));
    // Existing rows grow by one default value, which keeps every row as long as the field list.
    for (auto& r : rows_) r.emplace_back();
}

int DataSet::fieldIndex(const std::string& name) const {
    const auto found = fieldIndex_.find(nameKey(name));
    return found == fieldIndex_.end() ? -1 : found->second;
}

void DataSet::clearRows() { rows_.clear(); }

size_t DataSet::appendRow() {
    rows_.emplace_back(fields_.size());
    return rows_.size() - 1;
}

const FieldValue& DataSet::get(size_t row, int field) const {
    if (row >= rows_.size()) throw DataSetError("Row " + std::to_string(row) + " does not exist");
    // The negative test comes first because the cast would turn -1 into a huge index.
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
    // The value is converted by the field's definition before it is stored, so a cell may hold
    // something other than what was passed in.
    rows_[row][static_cast<size_t>(field)] = forms::convert(fields_[static_cast<size_t>(field)], std::move(v));
}

void DataSet::set(size_t row, const std::string& field, FieldValue v) {
    const int i = fieldIndex(field);
    if (i < 0) throw DataSetError("Field not found: " + field);
    set(row, i, std::move(v));
}

size_t DataSet::appendReadRow(std::vector<FieldValue> asRead) {
    // A row that is too short is padded with default values and one that is too long is cut, so
    // the loop below can index by field.
    asRead.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) asRead[i] = forms::shown(fields_[i], asRead[i]);
    rows_.push_back(std::move(asRead));
    return rows_.size() - 1;
}

std::string toText(const FieldValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return "";
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* d = std::get_if<double>(&v)) return numtext::general(*d);
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    // Only a boolean is left at this point, as the other kinds have returned above.
    return std::get<bool>(v) ? "True" : "False";
}

std::optional<double> toDouble(const FieldValue& v) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    // Text counts as a number only if it parses as one; otherwise the result is empty, as it is
    // for a null value.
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
