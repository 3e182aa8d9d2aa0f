// The bridge between statements and client data sets: a data set filled from a statement's
// result. The data sets themselves (platform/dataset) know nothing of SQL; this is the one
// place that knows both.
#pragma once

#include "platform/dataset/DataSet.h"
#include "platform/sql/Sql.h"

namespace connection {

// A data set of the rows of an opened query: one field per column (a VARCHAR(n) column becomes
// a text field of what n characters take in CP950: 2n bytes in a multi-byte set such as UTF8 or
// BIG_5, n in NONE or a single-byte set; DOUBLE PRECISION a float field, NUMERIC with decimals a float field,
// integers an integer field, blobs unlimited text); a repeated column name gets "_1", "_2", ...
dataset::DataSet fromQuery(const sql::Query& q);

}  // namespace connection
