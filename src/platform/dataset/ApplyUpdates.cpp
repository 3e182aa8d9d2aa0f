// Writing the changes of a data set back to the table it was read from.
#include <cctype>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/ValueForms.h"
#include "platform/sql/Sql.h"

namespace dataset {
namespace {

// Column names are quoted as the server reported them, so names of any case stay exact.
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The table name comes from the program; only a plain identifier is accepted, in upper case.
std::string tableName(const std::string& name) {
    if (name.empty()) throw DataSetError("The data set has no table to apply its changes to");
    std::string upper;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool ok = std::isalpha(c) || c == '_' || (i > 0 && (std::isdigit(c) || c == '$'));
        if (!ok) throw DataSetError("Not a table name: " + name);
        upper += static_cast<char>(std::toupper(c));
    }
    return quoted(upper);
}

// Fields that cannot be compared with '=' (blobs, texts without a size) do not identify a row.
bool identifies(const FieldDef& f) { return !(f.type == FieldType::Text && f.size == 0); }

}  // namespace

int DataSet::applyUpdates(sql::Connection& c, int maxErrors) {
    const std::string table = tableName(sourceTable_);
    const bool ownTransaction = !c.inTransaction();
    if (ownTransaction) c.begin();
    int errors = 0;
    std::vector<size_t> written;
    try {
        for (size_t r = 0; r < rows_.size(); ++r) {
            if (!changed_[r]) continue;
            const std::vector<FieldValue>& now = rows_[r];
            const std::vector<FieldValue>& old = original_[r];
            std::string text;
            std::vector<sql::Value> params;
            if (old.empty()) {  // a new row
                std::string names, marks;
                for (size_t f = 0; f < fields_.size(); ++f) {
                    if (std::holds_alternative<std::monostate>(now[f])) continue;
                    names += (names.empty() ? "" : ",") + quoted(fields_[f].name);
                    marks += marks.empty() ? "?" : ",?";
                    params.push_back(forms::toSql(fields_[f], now[f]));
                }
                if (names.empty()) { written.push_back(r); continue; }
                text = "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
            } else {
                std::string sets, where;
                for (size_t f = 0; f < fields_.size(); ++f) {
                    if (now[f] == forms::shown(fields_[f], old[f])) continue;
                    sets += (sets.empty() ? "" : ", ") + quoted(fields_[f].name) + " = ?";
                    params.push_back(forms::toSql(fields_[f], now[f]));
                }
                if (sets.empty()) { written.push_back(r); continue; }
                for (size_t f = 0; f < fields_.size(); ++f) {
                    if (!identifies(fields_[f])) continue;
                    where += where.empty() ? " WHERE " : " AND ";
                    if (std::holds_alternative<std::monostate>(old[f])) {
                        where += quoted(fields_[f].name) + " IS NULL";
                    } else {
                        where += quoted(fields_[f].name) + " = ?";
                        params.push_back(forms::toSql(fields_[f], old[f]));
                    }
                }
                text = "UPDATE " + table + " SET " + sets + where;
            }
            bool ok = false;
            try {
                sql::Query q(c);
                q.setText(text);
                for (size_t p = 0; p < params.size(); ++p) q.setParam(static_cast<int>(p), params[p]);
                const int64_t affected = q.execute();
                // Exactly one row, or the row was not found (changed meanwhile) or not unique.
                ok = affected == 1 || affected < 0;
            } catch (const sql::Error&) {
                ok = false;
            }
            if (ok) written.push_back(r);
            else if (++errors > maxErrors && maxErrors >= 0) break;
        }
    } catch (...) {
        if (ownTransaction) { try { c.rollback(); } catch (...) {} }
        throw;
    }
    if (maxErrors >= 0 && errors > maxErrors) {
        // Too many failures: nothing of this apply stays, every change is kept for a retry.
        if (ownTransaction) c.rollback();
        return errors;
    }
    if (ownTransaction) c.commit();
    for (size_t r : written) {
        std::vector<FieldValue>& old = original_[r];
        if (old.empty()) old = rows_[r];
        else
            for (size_t f = 0; f < fields_.size(); ++f)
                if (rows_[r][f] != forms::shown(fields_[f], old[f])) old[f] = rows_[r][f];
        changed_[r] = false;
    }
    return errors;
}

}  // namespace dataset
