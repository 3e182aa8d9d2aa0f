// Client data sets: a table of fields and rows held in memory.
//
// A data set is defined field by field and filled by the program, loaded from its file, or
// filled from a statement's result by the bridge in connection/ResultDataSet.h. This layer
// knows nothing of SQL.
//
// Text fields have a size in bytes of the Traditional Chinese ANSI code page (CP950); a
// longer text is cut to that size when it is stored, never inside a character.
//
// save()/load() use the native file format of our own (docs/cds-format.md). Loading a
// damaged, truncated, oversized or special file throws DataSetError naming the file.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace dataset {

class DataSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class FieldType : uint8_t { Text = 1, Float = 2, Integer = 3, Date = 4, Timestamp = 5, Boolean = 6 };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Text;
    int size = 0;  // bytes (CP950) for Text; 0 otherwise
};

// A field value. monostate is null. Text is UTF-8. Date is "yyyy/mm/dd", Timestamp
// "yyyy/mm/dd hh:mm:ss" (kept as text). Integer is int64, Float double, Boolean bool.
using FieldValue = std::variant<std::monostate, std::string, double, int64_t, bool>;

class DataSet {
public:
    DataSet() = default;

    // Definition. Field names are matched without regard to case.
    void clearFields();
    void addField(const std::string& name, FieldType type, int size = 0);
    const std::vector<FieldDef>& fields() const { return fields_; }
    int fieldIndex(const std::string& name) const;  // -1 when absent

    // Rows.
    void clearRows();
    size_t rowCount() const { return rows_.size(); }
    size_t appendRow();  // a row of nulls; answers its index
    const FieldValue& get(size_t row, int field) const;
    const FieldValue& get(size_t row, const std::string& field) const;  // throws DataSetError when absent
    // Stores a value, converted to the field's type; texts are cut to the field size.
    void set(size_t row, int field, FieldValue v);
    void set(size_t row, const std::string& field, FieldValue v);

    // A row read from a source: the values as read, one per field, in the field's type; they
    // are stored cut to the field sizes and timestamps to the second.
    size_t appendReadRow(std::vector<FieldValue> asRead);

    // Native file format. load() reads at most maxBytes (by default maxFileBytes()), refuses
    // what is not a regular file and checks the header before it reads the rest.
    void save(const std::string& path) const;
    static DataSet load(const std::string& path);
    static DataSet load(const std::string& path, uint64_t maxBytes);
    // Throws DataSetError naming the file unless a file that is removed, saved and loaded again
    // can be at path: missing or a regular file within the bound, a temporary file possible
    // beside the file it names. Writes nothing that stays.
    static void checkReplaceable(const std::string& path);
    // Removes the file at path (the file a symbolic link names; the link stays); false when
    // there is none. Throws DataSetError when it is no regular file or cannot be removed.
    static bool remove(const std::string& path);

private:
    std::vector<FieldDef> fields_;
    std::unordered_map<std::string, int> fieldIndex_;  // by the name in upper case
    std::vector<std::vector<FieldValue>> rows_;
};

// The most fields a data set may have: more than any report has, few enough that a file
// declaring them cannot keep a reader busy.
inline constexpr uint32_t kMaxFields = 1024;

// The most a data-set file may hold: VURIDO_MAX_DATASET_MB in the environment (whole MiB),
// else 1 GiB. The same bound holds for the rows in memory.
inline constexpr uint64_t kDefaultMaxFileBytes = uint64_t(1) << 30;
uint64_t maxFileBytes();

// The name of a field type: "text", "float", "integer", "date", "timestamp", "boolean".
const char* fieldTypeName(FieldType t);

// The parts of a date ("yyyy/mm/dd") or timestamp ("yyyy/mm/dd hh:mm:ss[.ffff]") value, also
// written with '-' or without leading zeros; nullopt when it is not one. fraction in 1/10000 s.
struct DateTimeParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
};
std::optional<DateTimeParts> dateTimeParts(const std::string& text);

// Text of a value as printed: null "", floats in general text.
std::string toText(const FieldValue& v);
std::optional<double> toDouble(const FieldValue& v);

}  // namespace dataset
