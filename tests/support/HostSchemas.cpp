/*
 * Reshapes the tables of a test database through its system catalogue and dumps their contents for
 * comparison. One part turns DATE columns into text or timestamps, another cuts the schema down to
 * a given list of tables and columns; both look up indexes and columns first and drop the indexes
 * in the way before they touch a column. The dump casts day columns back to DATE, so that tables
 * holding their days in different forms can give the same text.
 */
#include "support/HostSchemas.h"

#include <algorithm>

namespace testsupport {

namespace {

// What is needed to create an index again after its drop: the columns stand in key order.
struct IndexDef {
    std::string name;
    bool unique = false;
    std::vector<std::string> columns;
};

std::vector<IndexDef> indexesOf(TestDb& db, const std::string& table) {
    std::vector<IndexDef> out;
    for (const auto& r : db.rows("SELECT TRIM(I.RDB$INDEX_NAME), COALESCE(I.RDB$UNIQUE_FLAG, 0), TRIM(S.RDB$FIELD_NAME) "
                                 "FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                 "WHERE I.RDB$RELATION_NAME = '" + table + "' ORDER BY 1, S.RDB$FIELD_POSITION")) {
        // The query sorts by index name, then by segment position, so the rows of one index are
        // adjacent: a new name opens an entry and the rows after it only add columns.
        if (out.empty() || out.back().name != r[0]) out.push_back({r[0], r[1] == "1", {}});
        out.back().columns.push_back(r[2]);
    }
    return out;
}

// The columns of the table in their order, with whether each is a DATE.
std::vector<std::pair<std::string, bool>> columnsOf(TestDb& db, const std::string& table) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& r : db.rows("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS RF "
                                 "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                 "WHERE RF.RDB$RELATION_NAME = '" + table + "' ORDER BY RF.RDB$FIELD_POSITION"))
        out.push_back({r[0], r[1] == "12"});
    return out;
}

}  // namespace

// Works by copy and swap: a new column is filled from the old one, takes its name and then its
// place. A table without DATE columns is left alone, so a second call on a converted table does
// nothing.
void convertDateColumns(TestDb& db, const std::vector<std::string>& tables, StoredDay form) {
    for (const std::string& table : tables) {
        const auto columns = columnsOf(db, table);
        std::vector<std::string> dates;
        for (const auto& c : columns)
            if (c.second) dates.push_back(c.first);
        if (dates.empty()) continue;
        std::vector<IndexDef> rebuilt;
        // Firebird refuses to drop a column that an index uses, so each index with a date among
        // its columns goes first and is remembered whole.
        for (const IndexDef& ix : indexesOf(db, table))
            if (std::any_of(ix.columns.begin(), ix.columns.end(),
                            [&](const std::string& c) { return std::count(dates.begin(), dates.end(), c) > 0; })) {
                db.exec("DROP INDEX " + ix.name);
                rebuilt.push_back(ix);
            }
        for (const std::string& c : dates) {
            const std::string temp = c + "_NEW";
            // Positions in ALTER count from 1: the second column, at offset 1, gets 2. The list
            // read at the start stays right because each column is back in its place before the
            // next is converted.
            const std::string position =
                std::to_string(std::find_if(columns.begin(), columns.end(), [&](const auto& p) { return p.first == c; }) -
                               columns.begin() + 1);
            if (form == StoredDay::Text) {
                db.exec("ALTER TABLE " + table + " ADD " + temp + " VARCHAR(10)");
                // 2020-10-11 becomes the text 2020/10/11.
                db.exec("UPDATE " + table + " SET " + temp + " = REPLACE(CAST(" + c + " AS VARCHAR(10)), '-', '/')");
            } else {
                db.exec("ALTER TABLE " + table + " ADD " + temp + " TIMESTAMP");
                // 86399 seconds is one less than a day: 2020-10-11 becomes 2020-10-11 23:59:59,
                // still the same day when cast to DATE.
                db.exec("UPDATE " + table + " SET " + temp + " = DATEADD(86399 SECOND TO CAST(" + c + " AS TIMESTAMP))");
            }
            db.exec("ALTER TABLE " + table + " DROP " + c);
            db.exec("ALTER TABLE " + table + " ALTER " + temp + " TO " + c);
            db.exec("ALTER TABLE " + table + " ALTER " + c + " POSITION " + position);
        }
        // Only after the last column is converted, since one index may span several dates.
        for (const IndexDef& ix : rebuilt) {
            std::string list;
            for (const auto& c : ix.columns) list += (list.empty() ? "" : ", ") + c;
            db.exec(std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX " + ix.name + " ON " + table + " (" +
                    list + ")");
        }
    }
}

void keepOnly(TestDb& db, const std::vector<std::pair<std::string, std::string>>& keep) {
    // An empty column asks whether the table has any entry at all. Names are compared exactly, so
    // they must be spelled as the catalogue stores them.
    const auto kept = [&](const std::string& table, const std::string& column) {
        return std::any_of(keep.begin(), keep.end(), [&](const auto& k) {
            return k.first == table && (column.empty() || k.second == column);
        });
    };
    for (const auto& r : db.rows("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                 "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL")) {
        const std::string& table = r[0];
        if (!kept(table, "")) {
            db.exec("DROP TABLE " + table);
            continue;
        }
        // One column outside the list is enough to drop an index, even if its others stay; the
        // column drops below would fail otherwise.
        for (const IndexDef& ix : indexesOf(db, table))
            if (std::any_of(ix.columns.begin(), ix.columns.end(), [&](const std::string& c) { return !kept(table, c); }))
                db.exec("DROP INDEX " + ix.name);
        for (const auto& c : columnsOf(db, table))
            if (!kept(table, c.first)) db.exec("ALTER TABLE " + table + " DROP " + c.first);
    }
}

const std::vector<std::string>& historyTables() {
    static const std::vector<std::string> t{"CHGPRICE_SUB", "ASMPROD_TARSUB", "PSALE_SUB", "PTSALE_SUB", "PGPROMOTION_SUB"};
    return t;
}

const std::vector<std::string>& salesTables() {
    static const std::vector<std::string> t{"POS_MASTER", "POS_SUB",         "SAL_MASTER",       "SAL_SUB",       "SALBK_MASTER",
                                            "SALBK_SUB",  "X_DAYPOS_MASTER", "X_DAYSPOS_MASTER", "X_DAYPOS_TEMP"};
    return t;
}

// With shape given, the column list and its order come from that database and only the rows from
// db, so columns that db has in addition do not show.
std::string tableDump(TestDb& db, const std::string& table, TestDb* shape) {
    std::string select, order;
    int n = 0;
    for (const auto& c : columnsOf(shape ? *shape : db, table)) {
        // Chosen by the name's ending, not by type, because a converted day is no longer a DATE.
        const bool day = c.first.size() > 5 && c.first.compare(c.first.size() - 5, 5, "_DATE") == 0;
        select += (select.empty() ? "" : ", ") + (day ? "CAST(" + c.first + " AS DATE)" : c.first);
        // Sorting by each column's number, as in 1, 2, 3, makes the dump independent of the order
        // in which rows are stored.
        order += (order.empty() ? "" : ", ") + std::to_string(++n);
    }
    std::string dump;
    for (const auto& r : db.rows("SELECT " + select + " FROM " + table + " ORDER BY " + order)) {
        for (const auto& v : r) dump += v + "\t";
        dump += "\n";
    }
    return dump;
}

}  // namespace testsupport
