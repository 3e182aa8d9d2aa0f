// The bridge between statements and client data sets: a data set filled from a statement's
// result, and its changed rows written back to the table that was read. The data sets
// themselves (platform/dataset) know nothing of SQL; this is the one place that knows both.
#pragma once

#include <string>

#include "platform/dataset/DataSet.h"
#include "platform/sql/Sql.h"

namespace connection {

// A data set of the rows of an opened query: one field per column (a VARCHAR(n) column becomes
// a text field of size n, DOUBLE PRECISION a float field, NUMERIC with decimals a float field,
// integers an integer field, blobs unlimited text); a repeated column name gets "_1", "_2", ...
// sourceTable names the table that applyUpdates writes to.
dataset::DataSet fromQuery(const sql::Query& q, const std::string& sourceTable = "");

// Writes the changed rows of ds back to its source table: UPDATE ... SET <changed fields>
// WHERE <every field equals its old value, null matched as IS NULL>, and an INSERT for a row
// the program appended. Answers the number of rows whose write failed or matched no row;
// stops after more than maxErrors failures (maxErrors 0: at the first), and then nothing of
// this apply stays and every change is kept. On success the changes are accepted.
int applyUpdates(dataset::DataSet& ds, sql::Connection& c, int maxErrors = 0);

}  // namespace connection
