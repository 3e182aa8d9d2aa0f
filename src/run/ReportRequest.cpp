/*
 * Answers what a request means before a run starts: which warehouse ids it names, whether they
 * filter, how many days it spans and why it must be refused. Refusals come back as text, with ""
 * for none, so a caller can show them without catching anything. The id length limit is read from
 * the database by warehouseIdChars and handed in by the caller, which keeps the refusal checks
 * themselves free of SQL.
 */
#include "run/ReportRequest.h"

#include <cstdio>

#include "platform/text/Utf8.h"

namespace run {

namespace {
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
}  // namespace

std::string stockIdOf(const std::string& listText) {
    auto comma = listText.find(',');
    // "A01,Main" gives "A01"; a text without a comma gives "", even when it is not empty itself.
    return comma == std::string::npos ? std::string() : listText.substr(0, comma);
}

std::string ReportRequest::FromStockId() const { return stockIdOf(FromStockText); }
std::string ReportRequest::ToStockId() const { return stockIdOf(ToStockText); }
// One blank id switches the whole filter off, so a single bound never narrows a run.
bool ReportRequest::warehouseFilter() const { return !blank(FromStockId()) && !blank(ToStockId()); }

namespace {

// The text with each byte that is not printable ASCII as \xHH, fit for a terminal.
std::string escapedBytes(const std::string& text) {
    std::string out;
    // Unsigned, byte 0xE5 stays 229 and prints as \xE5; a negative char would widen to eight hex
    // digits.
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Trailing blanks do not count: the server drops them from a value that is too long.
std::string withoutTrailingBlanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

int rangeDays(const ReportRequest& r) {
    if (!r.FromDate.valid() || !r.ToDate.valid()) return 0;
    // The difference leaves out one end: 1 to 3 March is 2 days apart but covers 3.
    return r.FromDate.daysTo(r.ToDate) + 1;
}

bool isLongRange(const ReportRequest& r) { return rangeDays(r) > kLongRangeDays; }

std::string warehouseIdRefusal(const std::string& id, int warehouseIdChars) {
    // This check goes first because the later messages quote the id raw and the length is counted
    // in code points.
    if (!utf8::isUtf8(id))
        return "倉別代號不是有效的 UTF-8 文字 (a warehouse id is not valid UTF-8 text): '" + escapedBytes(id) + "'";
    if (id.find(',') != std::string::npos)
        return "倉別代號不可含逗號 (a warehouse id holds no \",\"): '" + id + "'";
    // Characters count, not bytes: three Chinese characters take 9 bytes yet pass a limit of 3. A
    // limit of 0 skips the test.
    if (warehouseIdChars > 0 && utf8::codePoints(withoutTrailingBlanks(id)) > static_cast<size_t>(warehouseIdChars))
        return "倉別代號過長 (a warehouse id has at most " + std::to_string(warehouseIdChars) + " characters): '" + id +
               "'";
    return "";
}

std::string refusalOf(const ReportRequest& r, int warehouseIdChars) {
    if (r.FromDate.valid() && r.ToDate.valid() && r.ToDate < r.FromDate)
        return "起始日期在結束日期之後 (the start date " + r.FromDate.text() + " is after the end date " + r.ToDate.text() +
               ")";
    // The id of a list text ends at its first ",": only its length can be wrong.
    for (const std::string& id : {r.FromStockId(), r.ToStockId()})
        if (std::string why = warehouseIdRefusal(id, warehouseIdChars); !why.empty()) return why;
    return "";
}

int warehouseIdChars(sql::Connection& c) {
    const sql::Query q = sql::open(
        c, {"SELECT MIN(COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH)) FROM RDB$RELATION_FIELDS R ",
            "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE ",
            "WHERE R.RDB$FIELD_NAME = 'STOCK_ID' AND R.RDB$RELATION_NAME IN ('POS_SUB', 'SAL_SUB', 'SALBK_SUB')"});
    // MIN without GROUP BY yields one row even when no column matches; its NULL then becomes 0,
    // not known.
    const std::optional<double> chars = sql::toDouble(q.value(0));
    return chars ? static_cast<int>(*chars) : 0;
}

}  // namespace run
