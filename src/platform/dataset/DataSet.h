// Client data sets: a table of fields and rows held in memory.
//
// A data set is either filled from a statement's result (fromQuery: a VARCHAR(n) column
// becomes a text field of size n, DOUBLE PRECISION a float field, others as fits), or defined
// field by field and filled by the program. Rows are editable; changes can be applied back to
// the table that was read (applyUpdates), each changed row found by its old values.
//
// Text fields have a size in bytes of the Traditional Chinese ANSI code page (CP950); a
// longer text is cut to that size when it is stored, never inside a character.
//
// save()/load() use the native file format of our own (docs/cds-format.md). Loading a
// damaged or truncated file throws DataSetError naming the file.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace sql { class Query; class Connection; }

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

    // Filled from the rows of an open (or about to be opened) query; replaces fields and rows.
    // sourceTable names the table that applyUpdates writes to.
    void fromQuery(const sql::Query& q, const std::string& sourceTable = "");
    const std::string& sourceTable() const { return sourceTable_; }

    // Writes changed rows back to sourceTable: UPDATE ... SET <changed fields> WHERE <every
    // field equals its old value, null matched as IS NULL>. Answers the number of rows whose
    // update failed or matched no row; stops after more than maxErrors failures
    // (maxErrors 0: stops at the first). Accepts the changes on success.
    int applyUpdates(sql::Connection& c, int maxErrors = 0);
    bool hasChanges() const;

    // Native file format.
    void save(const std::string& path) const;
    static DataSet load(const std::string& path);

private:
    std::vector<FieldDef> fields_;
    std::vector<std::vector<FieldValue>> rows_;
    std::vector<std::vector<FieldValue>> original_;  // old values of rows read from a query
    std::vector<bool> changed_;
    std::string sourceTable_;
};

// The name of a field type: "text", "float", "integer", "date", "timestamp", "boolean".
const char* fieldTypeName(FieldType t);

// Text of a value as printed: null "", floats in general text.
std::string toText(const FieldValue& v);
std::optional<double> toDouble(const FieldValue& v);

}  // namespace dataset
