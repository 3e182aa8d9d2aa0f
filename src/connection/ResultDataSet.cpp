#include "connection/ResultDataSet.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace connection {
namespace {

using dataset::DataSet;
using dataset::DataSetError;
using dataset::FieldDef;
using dataset::FieldType;
using dataset::FieldValue;

std::string dateText(const sql::Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", d.year, d.month, d.day);
    return buf;
}

// Timestamps keep their fraction of a second in the old values (so that the row can be found
// again); the data set shows and saves them to the second.
std::string timestampText(const sql::Timestamp& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d", dateText(t.date).c_str(), t.hour, t.minute, t.second);
    std::string s = buf;
    if (t.fraction != 0) {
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

// The value bound as a statement parameter; date and timestamp texts become the server's types.
sql::Value toSql(const FieldDef& f, const FieldValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return std::monostate{};
    if (const auto* s = std::get_if<std::string>(&v)) {
        if (f.type == FieldType::Date || f.type == FieldType::Timestamp) {
            if (const auto p = dataset::dateTimeParts(*s)) {
                const sql::Date date{p->year, p->month, p->day};
                if (f.type == FieldType::Date) return date;
                return sql::Timestamp{date, p->hour, p->minute, p->second, p->fraction};
            }
        }
        return *s;
    }
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    return std::get<bool>(v);
}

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

// One statement that writes a changed row; empty text when the row has nothing to write.
struct RowWrite {
    std::string text;
    std::vector<sql::Value> params;
};

RowWrite insertOf(const DataSet& ds, size_t row, const std::string& table) {
    RowWrite w;
    std::string names, marks;
    const auto& fields = ds.fields();
    for (size_t f = 0; f < fields.size(); ++f) {
        const FieldValue& now = ds.get(row, static_cast<int>(f));
        if (std::holds_alternative<std::monostate>(now)) continue;
        names += (names.empty() ? "" : ",") + quoted(fields[f].name);
        marks += marks.empty() ? "?" : ",?";
        w.params.push_back(toSql(fields[f], now));
    }
    if (!names.empty()) w.text = "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
    return w;
}

RowWrite updateOf(const DataSet& ds, size_t row, const std::string& table) {
    RowWrite w;
    std::string sets, where;
    const auto& fields = ds.fields();
    const std::vector<FieldValue>& old = ds.oldValues(row);
    for (size_t f = 0; f < fields.size(); ++f) {
        if (!ds.fieldChanged(row, static_cast<int>(f))) continue;
        sets += (sets.empty() ? "" : ", ") + quoted(fields[f].name) + " = ?";
        w.params.push_back(toSql(fields[f], ds.get(row, static_cast<int>(f))));
    }
    if (sets.empty()) return w;
    for (size_t f = 0; f < fields.size(); ++f) {
        if (!identifies(fields[f])) continue;
        where += where.empty() ? " WHERE " : " AND ";
        if (std::holds_alternative<std::monostate>(old[f])) {
            where += quoted(fields[f].name) + " IS NULL";
        } else {
            where += quoted(fields[f].name) + " = ?";
            w.params.push_back(toSql(fields[f], old[f]));
        }
    }
    w.text = "UPDATE " + table + " SET " + sets + where;
    return w;
}

// Exactly one row written, or the row was not found (changed meanwhile) or not unique.
bool written(sql::Connection& c, const RowWrite& w) {
    try {
        sql::Query q(c);
        q.setText(w.text);
        for (size_t p = 0; p < w.params.size(); ++p) q.setParam(static_cast<int>(p), w.params[p]);
        const int64_t affected = q.execute();
        return affected == 1 || affected < 0;
    } catch (const sql::Error&) {
        return false;
    }
}

}  // namespace

DataSet fromQuery(const sql::Query& q, const std::string& sourceTable) {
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
    ds.setSourceTable(sourceTable);
    return ds;
}

int applyUpdates(DataSet& ds, sql::Connection& c, int maxErrors) {
    const std::string table = tableName(ds.sourceTable());
    const bool ownTransaction = !c.inTransaction();
    if (ownTransaction) c.begin();
    int errors = 0;
    std::vector<size_t> done;
    try {
        for (size_t r = 0; r < ds.rowCount(); ++r) {
            if (!ds.rowChanged(r)) continue;
            const RowWrite w = ds.oldValues(r).empty() ? insertOf(ds, r, table) : updateOf(ds, r, table);
            if (w.text.empty() || written(c, w)) done.push_back(r);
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
    for (size_t r : done) ds.acceptRow(r);
    return errors;
}

}  // namespace connection
