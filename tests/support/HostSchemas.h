// Host databases of other schemas with the same rows: the DATE columns of chosen tables turned
// into texts "yyyy/mm/dd" or into timestamps, as legacy back-office schemas often have them (each
// column keeps its name, its place among the columns and the indexes it was part of); or only the
// tables and columns of a list kept.
#pragma once

#include <string>
#include <vector>

#include "support/TestDb.h"

namespace testsupport {

enum class StoredDay {
    Text,       // VARCHAR(10) 'yyyy/mm/dd'
    Timestamp,  // TIMESTAMP at 23:59:59 of the day: the latest moment that is still the day
};

// Turns every DATE column of the tables into the form, the values kept day for day.
void convertDateColumns(TestDb& db, const std::vector<std::string>& tables, StoredDay form);

// Drops every table and column of the database's own that `keep` does not name ("TABLE",
// "COLUMN" pairs), with the indexes on the columns dropped.
void keepOnly(TestDb& db, const std::vector<std::pair<std::string, std::string>>& keep);

// The tables whose days the cost stages compare: the price changes, assembly records and
// promotions.
const std::vector<std::string>& historyTables();
// The tables of the sales documents, their closings and the cost reset's journal.
const std::vector<std::string>& salesTables();

// The rows of a table with its days (columns named *_DATE) read as DATEs, its columns in table
// order (those that `shape`'s table has, by default all), sorted: the same text whatever form
// the table keeps its days in.
std::string tableDump(TestDb& db, const std::string& table, TestDb* shape = nullptr);

}  // namespace testsupport
