// Conversions of field values inside the data-set layer (not part of its interface).
#pragma once

#include <optional>
#include <string>

#include "platform/dataset/DataSet.h"

namespace dataset::forms {

// A value converted to the field's type, texts cut to the field size. Throws DataSetError
// when the value cannot take that type (a text that is not a number, a malformed date).
FieldValue convert(const FieldDef& f, FieldValue v);
// The value stored for a value read from the database: texts cut, timestamps to the second.
FieldValue shown(const FieldDef& f, const FieldValue& old);

// "yyyy/mm/dd" from "yyyy/mm/dd", "yyyy-mm-dd" or unpadded forms; nullopt when not a date.
std::optional<std::string> normalDate(const std::string& s);
// "yyyy/mm/dd hh:mm:ss[.ffff]"; a date alone gets 00:00:00. nullopt when malformed.
std::optional<std::string> normalTimestamp(const std::string& s, bool keepFraction);

}  // namespace dataset::forms
