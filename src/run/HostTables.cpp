/*
 * Checks that a host database has what a run needs before the run starts: tables, columns, types
 * able to hold or compare the values used, privileges and indexes. Two constant lists drive it,
 * each row tagged with the uses that need it; a HostNeeds picks the rows. checkHostTables reads
 * the catalogue and the user's privileges once, then hands both to the steps that gather findings,
 * some of them only warnings. The same pass learns how each day column holds its days, and
 * requireHostTables returns those forms or throws with the findings that are not warnings.
 */
#include "run/HostTables.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "platform/host/HostDir.h"
#include "platform/text/NumText.h"
#include "platform/text/Utf8.h"
#include "run/Report.h"

namespace run {

namespace {

// What the statements do with a column's values, for the check that its type allows it:
// compare them with days (a DATE, a TIMESTAMP or a text yyyy/mm/dd, DayColumns.h), add them up,
// compare or order them as numbers, or anything that every type allows (read, group, pass on).
enum class Is { Any, Day, Number };

// What a run writes into a column, for the check that its type can hold it. Text, ProgramName,
// Date and DateText are written by an INSERT, Cost by an UPDATE.
enum class Writes { Nothing, Cost, Date, DateText, Text, ProgramName };

// The rows of kColumns fill these fields by position, so a new field belongs at the end with a
// default, or the existing rows shift their values into the wrong members. One column may have
// several rows with different uses: POS_SUB.STD_COST is read as a figure by the report lines and
// written by the cost reset, and each row is checked for its own demands.
struct HostColumn {
    const char* table;
    const char* column;
    // Bits of the uses that need the column; needed() asks for one bit in common with the run, not
    // for all of them.
    unsigned uses;
    // Goes into the findings as it stands, alone after the column's name and inside sentences such
    // as "cannot hold ... (dates)", so it must read as a noun phrase.
    const char* purpose;
    Is is = Is::Any;
    Writes writes = Writes::Nothing;
    // Must be set in a row with Writes::Text, since cannotHold builds a string from it without
    // asking for null. ProgramName rows leave it null because their text is known only when the
    // program runs.
    const char* text = nullptr;  // Writes::Text: the text written
    int keeps = 0;               // the characters a run keeps of it in its scratch tables; 0: all
    bool costColumn = false;     // needed only when it is the runs' cost column
    // Turns the finding for a missing column into a warning, so that requireHostTables does not
    // stop on it. A column that is there is still checked for its type.
    bool addedByStart = false;   // the dialog's start adds it when it is missing
};

constexpr unsigned kLines = kEitherLine;
constexpr unsigned kLinesAndReset = kEitherLine | kCostReset;

// Every table and column a run reads or writes, in the order the check reports them.
const HostColumn kColumns[] = {
    {"SYS_RPTDATA", "FORM_NAME", kDialogStart, "the report catalog row", Is::Any, Writes::Text, kFormName},
    {"SYS_RPTDATA", "FORM_CAPTION", kDialogStart, "the report catalog row", Is::Any, Writes::Text, kFormCaption},
    {"SYS_RPTDATA", "DLL_NAME", kDialogStart, "the report catalog row", Is::Any, Writes::ProgramName},
    {"SYS_RPTDATA", "CLASS_ID", kDialogStart, "the report catalog row", Is::Any, Writes::Text, kClassId},
    {"PUB_PARAM", "TAX_SAL", kDialogStart, "the tax rate", Is::Any},
    {"PUB_PARAM", "REP_TITLE", kDialogStart, "the report's title", Is::Any},
    {"PUB_PARAM", "COST_YN", kDialogStart, "whether the cost reset may run", Is::Any},
    {"PUB_PARAM", "PSALE_COST", kDialogStart, "the promotion cost stage", Is::Any},
    {"PUB_PARAM", "COST_KIND", kDialogStart, "the cost column of the report", Is::Any},
    {"STOCK_ITEM", "STOCK_ID", kDialogStart, "the warehouse lists", Is::Any},
    {"STOCK_ITEM", "STOCK_NAME", kDialogStart, "the warehouse lists", Is::Any},
    {"X_DAYPOS_TEMP", "SAL_DATE", kDialogStart | kCostReset, "the cost reset's journal", Is::Day, Writes::Date},
    {"X_DAYPOS_TEMP", "CHG_DATE", kCostReset, "the cost reset's journal", Is::Any, Writes::DateText, nullptr, 0, false, true},
    {"PROD_TOPITEM", "TOP_ITEMID", kLines, "the report's categories", Is::Any, Writes::Nothing, nullptr, 10},
    {"PROD_TOPITEM", "TOP_ITEMNAME", kLines, "the report's categories", Is::Any, Writes::Nothing, nullptr, 50},
    {"PROD_HIITEM", "TOP_ITEMID", kLines, "the report's categories", Is::Any},
    {"PROD_HIITEM", "PD_GRPID", kLines, "the report's categories", Is::Any, Writes::Nothing, nullptr, 10},
    {"PROD_HIITEM", "PD_GRPNAME", kLines, "the report's categories", Is::Any, Writes::Nothing, nullptr, 50},
    {"PROD_ITEM", "PD_GRPID", kLines, "the report's categories", Is::Any},
    {"PROD_ITEM", "PD_ITEMID", kLines, "the report's categories", Is::Any, Writes::Nothing, nullptr, 10},
    {"PROD_ITEM", "PD_ITEMNAME", kLines, "the report's categories", Is::Any, Writes::Nothing, nullptr, 50},
    {"PROD_ITEM", "DEF_PROFIT", kLines, "the default margin of a category", Is::Any},
    {"X_DAYPOS_MASTER", "SAL_DATE", kLinesAndReset, "the closed days", Is::Day},
    {"X_DAYSPOS_MASTER", "SAL_DATE", kCostReset, "the closed days", Is::Day},
    {"POS_MASTER", "SAL_DATE", kLinesAndReset, "the store receipts", Is::Day},
    {"POS_MASTER", "SAL_NO", kMaterialsLine | kCostReset, "the store receipts", Is::Any},
    {"POS_MASTER", "GIVE", kLines, "the gift vouchers", Is::Number},
    {"POS_MASTER", "THEA_AMT", kStoreLine, "the health levy", Is::Number},
    {"POS_MASTER", "MAN_SALE", kMaterialsLine, "cash and charge store sales", Is::Any},
    {"POS_MASTER", "C_AMT", kMaterialsLine, "cash and charge store sales", Is::Any},
    {"POS_MASTER", "C_POINT", kMaterialsLine, "cash and charge store sales", Is::Any},
    {"POS_MASTER", "CR_FLAG", kMaterialsLine, "cash and charge store sales", Is::Any},
    {"POS_SUB", "SAL_DATE", kLinesAndReset, "store sales figures", Is::Day},
    {"POS_SUB", "PD_ITEMID", kLines, "store sales figures", Is::Any},
    {"POS_SUB", "STOCK_ID", kLines, "store sales figures", Is::Any},
    {"POS_SUB", "TAX_KIND", kLines, "store sales figures", Is::Any},
    {"POS_SUB", "SAL_QTY", kLines, "store sales figures", Is::Number},
    {"POS_SUB", "AMT", kLines, "store sales figures", Is::Number},
    {"POS_SUB", "DIS_SHARE", kLines, "store sales figures", Is::Number},
    {"POS_SUB", "TTT_SHARE", kLines, "store sales figures", Is::Number},
    {"POS_SUB", "FREE_TAX", kStoreLine, "store sales figures", Is::Number},
    {"POS_SUB", "SAL_NO", kMaterialsLine, "store sales figures", Is::Any},
    {"POS_SUB", "STD_COST", kLines, "store sales figures", Is::Number, Writes::Nothing, nullptr, 0, true},
    {"POS_SUB", "AVG_COST", kLines, "store sales figures", Is::Number, Writes::Nothing, nullptr, 0, true},
    {"POS_SUB", "PROD_ID", kCostReset, "the costs the cost reset writes", Is::Any},
    {"POS_SUB", "STD_COST", kCostReset, "the costs the cost reset writes", Is::Any, Writes::Cost},
    {"SAL_SUB", "PD_ITEMID", kMaterialsLine, "wholesale figures", Is::Any},
    {"SAL_SUB", "STOCK_ID", kMaterialsLine, "wholesale figures", Is::Any},
    {"SAL_SUB", "BILL_DATE", kMaterialsLine | kCostReset, "wholesale figures", Is::Day},
    {"SAL_SUB", "AMT", kMaterialsLine, "wholesale figures", Is::Number},
    {"SAL_SUB", "QTY", kMaterialsLine, "wholesale figures", Is::Number},
    {"SAL_SUB", "GIVE_QTY", kMaterialsLine, "wholesale figures", Is::Number},
    {"SAL_SUB", "STD_COST", kMaterialsLine, "wholesale figures", Is::Number, Writes::Nothing, nullptr, 0, true},
    {"SAL_SUB", "AVG_COST", kMaterialsLine, "wholesale figures", Is::Number, Writes::Nothing, nullptr, 0, true},
    {"SAL_SUB", "PROD_ID", kCostReset, "the costs the cost reset writes", Is::Any},
    {"SAL_SUB", "STD_COST", kCostReset, "the costs the cost reset writes", Is::Any, Writes::Cost},
    {"SALBK_SUB", "PD_ITEMID", kMaterialsLine, "wholesale return figures", Is::Any},
    {"SALBK_SUB", "STOCK_ID", kMaterialsLine, "wholesale return figures", Is::Any},
    {"SALBK_SUB", "BILL_DATE", kMaterialsLine | kCostReset, "wholesale return figures", Is::Day},
    {"SALBK_SUB", "AMT", kMaterialsLine, "wholesale return figures", Is::Number},
    {"SALBK_SUB", "QTY", kMaterialsLine, "wholesale return figures", Is::Number},
    {"SALBK_SUB", "GIVE_QTY", kMaterialsLine, "wholesale return figures", Is::Number},
    {"SALBK_SUB", "STD_COST", kMaterialsLine, "wholesale return figures", Is::Number, Writes::Nothing, nullptr, 0, true},
    {"SALBK_SUB", "AVG_COST", kMaterialsLine, "wholesale return figures", Is::Number, Writes::Nothing, nullptr, 0, true},
    {"SALBK_SUB", "PROD_ID", kCostReset, "the costs the cost reset writes", Is::Any},
    {"SALBK_SUB", "STD_COST", kCostReset, "the costs the cost reset writes", Is::Any, Writes::Cost},
    {"SAL_MASTER", "MASTERBILLID", kCostReset, "the days with wholesale bills", Is::Any},
    {"SAL_MASTER", "BILL_DATE", kCostReset, "the days with wholesale bills", Is::Day},
    {"SALBK_MASTER", "MASTERBILLID", kCostReset, "the days with wholesale returns", Is::Any},
    {"SALBK_MASTER", "BILL_DATE", kCostReset, "the days with wholesale returns", Is::Day},
    {"PRODUCT", "PROD_ID", kCostReset, "the products with price changes", Is::Any},
    {"CHGPRICE_SUB", "PROD_ID", kCostReset, "the price changes", Is::Any},
    {"CHGPRICE_SUB", "CHGPRICE_DATE", kCostReset, "the price changes", Is::Day},
    {"CHGPRICE_SUB", "O_STD_COST", kCostReset, "the price changes", Is::Any},
    {"CHGPRICE_SUB", "N_STD_COST", kCostReset, "the price changes", Is::Any},
    {"ASMPROD_TARSUB", "PROD_ID", kCostReset, "the assembly costs", Is::Any},
    {"ASMPROD_TARSUB", "BILL_DATE", kCostReset, "the assembly costs", Is::Day},
    {"ASMPROD_TARSUB", "STD_COST", kCostReset, "the assembly costs", Is::Number},
    {"PSALE_SUB", "PROD_ID", kCostReset, "the promotion costs", Is::Any},
    {"PSALE_SUB", "NEW_COST", kCostReset, "the promotion costs", Is::Number},
    {"PSALE_SUB", "PINI_DATE", kCostReset, "the promotion costs", Is::Day},
    {"PSALE_SUB", "PEND_DATE", kCostReset, "the promotion costs", Is::Day},
    {"PSALE_SUB", "BUY_Q", kBuyGetStage, "the buy-and-get promotion costs", Is::Number},
    {"PSALE_SUB", "BUY_G", kBuyGetStage, "the buy-and-get promotion costs", Is::Number},
    {"PTSALE_SUB", "PROD_ID", kCostReset, "the promotion costs", Is::Any},
    {"PTSALE_SUB", "NEW_COST", kCostReset, "the promotion costs", Is::Number},
    {"PTSALE_SUB", "INI_DATE", kCostReset, "the promotion costs", Is::Day},
    {"PTSALE_SUB", "END_DATE", kCostReset, "the promotion costs", Is::Day},
    {"PTSALE_SUB", "PINI_DATE", kBuyGetStage, "the buy-and-get promotion costs", Is::Day},
    {"PTSALE_SUB", "PEND_DATE", kBuyGetStage, "the buy-and-get promotion costs", Is::Day},
    {"PTSALE_SUB", "BUY_Q", kBuyGetStage, "the buy-and-get promotion costs", Is::Number},
    {"PTSALE_SUB", "BUY_G", kBuyGetStage, "the buy-and-get promotion costs", Is::Number},
    {"PGPROMOTION_SUB", "PROD_ID", kCostReset, "the promotion costs", Is::Any},
    {"PGPROMOTION_SUB", "STD_COST", kCostReset, "the promotion costs", Is::Number},
    {"PGPROMOTION_SUB", "PINI_DATE", kCostReset, "the promotion costs", Is::Day},
    {"PGPROMOTION_SUB", "PEND_DATE", kCostReset, "the promotion costs", Is::Day},
};

// The indexes the statements look rows up by: an index whose first columns are these.
struct HostIndex {
    // A table may have several rows when its statements search in different ways. CHGPRICE_SUB has
    // two, because an index on (PROD_ID, CHGPRICE_DATE) does not begin with CHGPRICE_DATE and so
    // cannot stand in for the second row.
    const char* table;
    // The order counts: hasIndexLeadingWith compares position by position.
    std::vector<const char*> columns;
    unsigned uses;
    // Completes the warning's sentence after "slows", so it names the work that suffers.
    const char* slows;
};

// A lacking index is never more than a warning, and it is looked for only in a full check: the
// statements give the same rows without it, only more slowly.
const HostIndex kIndexes[] = {
    {"POS_SUB", {"PROD_ID", "SAL_DATE"}, kCostReset, "the cost reset's writes of the store sales lines"},
    {"SAL_SUB", {"PROD_ID", "BILL_DATE"}, kCostReset, "the cost reset's writes of the wholesale lines"},
    {"SALBK_SUB", {"PROD_ID", "BILL_DATE"}, kCostReset, "the cost reset's writes of the wholesale return lines"},
    {"POS_MASTER", {"SAL_DATE"}, kLinesAndReset, "the voucher figures and the cost reset's look at each day"},
    {"SAL_MASTER", {"BILL_DATE"}, kCostReset, "the cost reset's look at each day"},
    {"SALBK_MASTER", {"BILL_DATE"}, kCostReset, "the cost reset's look at each day"},
    {"X_DAYPOS_TEMP", {"SAL_DATE"}, kCostReset, "the cost reset's journal look-ups"},
    {"X_DAYPOS_MASTER", {"SAL_DATE"}, kLinesAndReset, "the closed-day checks"},
    {"X_DAYSPOS_MASTER", {"SAL_DATE"}, kCostReset, "the closed-day checks"},
    {"PRODUCT", {"PROD_ID"}, kCostReset, "the price-change stages of the cost reset"},
    {"CHGPRICE_SUB", {"PROD_ID", "CHGPRICE_DATE"}, kCostReset, "the price-change stages of the cost reset"},
    {"CHGPRICE_SUB", {"CHGPRICE_DATE"}, kCostReset, "the price-change stages of the cost reset"},
    {"ASMPROD_TARSUB", {"BILL_DATE"}, kCostReset, "the assembly stage of the cost reset"},
    {"PSALE_SUB", {"PINI_DATE"}, kCostReset, "the promotion stages of the cost reset"},
    {"PTSALE_SUB", {"INI_DATE"}, kCostReset, "the promotion stages of the cost reset"},
    {"PGPROMOTION_SUB", {"PINI_DATE"}, kCostReset, "the promotion stages of the cost reset"},
};

// One shared bit is enough. POS_MASTER.SAL_NO, tagged for the materials line and the cost reset,
// is needed by a materials run without a reset, but not by a store run without one. A cost-column
// row must also match the column the runs take their costs from, so with STD_COST chosen a
// database without AVG_COST passes.
bool needed(const HostColumn& c, const HostNeeds& n) {
    if (!(c.uses & n.uses)) return false;
    return !c.costColumn || n.costColumn == c.column;
}

// A column as the database declares it.
struct Declared {
    // The numbers are the catalogue's own, with 0 where it holds NULL. Scale is negative for
    // decimals: NUMERIC(12,2) has scale -2. Length counts characters for a text column, since the
    // query prefers the character length to the length in bytes.
    int type = 0, subType = 0, scale = 0, precision = 0, length = 0, charset = 0;
};

// Firebird's field types (RDB$FIELD_TYPE).
constexpr int kSmallint = 7, kInteger = 8, kFloat = 10, kDate = 12, kTime = 13, kChar = 14, kBigint = 16,
              kBoolean = 23, kDouble = 27, kTimestamp = 35, kVarchar = 37, kBlob = 261;

bool isText(const Declared& d) { return d.type == kChar || d.type == kVarchar; }
// NUMERIC and DECIMAL columns are stored as scaled integers, so they come under these types too
// and only their scale tells them from a plain integer.
bool isExact(const Declared& d) { return d.type == kSmallint || d.type == kInteger || d.type == kBigint; }
bool isNumber(const Declared& d) { return isExact(d) || d.type == kFloat || d.type == kDouble; }
// TIME is left out, as it holds no day.
bool isDate(const Declared& d) { return d.type == kDate || d.type == kTimestamp; }

// Used in the findings only, to show a maintainer of the host database the type in the words of a
// declaration.
std::string typeText(const Declared& d) {
    const std::string n = std::to_string(d.length);
    switch (d.type) {
        case kChar: return "CHAR(" + n + ")";
        case kVarchar: return "VARCHAR(" + n + ")";
        case kDate: return "DATE";
        case kTime: return "TIME";
        case kTimestamp: return "TIMESTAMP";
        case kFloat: return "FLOAT";
        case kDouble: return "DOUBLE PRECISION";
        case kBoolean: return "BOOLEAN";
        case kBlob: return "BLOB";
        default: break;
    }
    // Must come before the plain integer names: a NUMERIC(12,2) is stored as a BIGINT with scale
    // -2 and would otherwise be reported as BIGINT. The sign is turned, so scale -2 reads as 2.
    if (isExact(d) && d.scale < 0)
        return "NUMERIC(" + std::to_string(d.precision) + "," + std::to_string(-d.scale) + ")";
    if (d.type == kSmallint) return "SMALLINT";
    if (d.type == kInteger) return "INTEGER";
    if (d.type == kBigint) return "BIGINT";
    return "a column of type " + std::to_string(d.type);
}

// The length a text takes in a column: characters, or bytes in a NONE or OCTETS column.
size_t lengthIn(sql::Connection& c, const Declared& d, const std::string& text) {
    // In Firebird, character set 0 is NONE and 1 is OCTETS. A Chinese caption takes more bytes
    // than characters there, so counting code points would pass a text that the column then
    // refuses.
    if (d.charset == 0 || d.charset == 1) return c.textBytes(text);
    return utf8::codePoints(text);
}

// Why the declared type cannot hold what a run writes; "" when it can.
std::string cannotHold(sql::Connection& c, const HostColumn& col, const Declared& d) {
    // Judges by the declared type alone and reads no rows, so it also works on tables that the
    // user may not read. The answer is the rest of a sentence; checkColumns puts the table and
    // column name before it.
    switch (col.writes) {
        case Writes::Nothing: return {};
        case Writes::Cost:
            // Scale -2 or lower means at least two decimals: NUMERIC(10,2) passes, while
            // NUMERIC(10,1) and INTEGER are refused because they would round the cents of a
            // written cost.
            if (d.type == kFloat || d.type == kDouble || (isExact(d) && d.scale <= -2)) return {};
            return typeText(d) + " cannot hold " + col.purpose + " (numbers with two decimals)";
        case Writes::Date:
            // Ten is the length of a day as text, as in 2021/03/01.
            if (isDate(d) || (isText(d) && d.length >= 10)) return {};
            return typeText(d) + " cannot hold " + col.purpose + " (dates)";
        case Writes::DateText:
            if (isDate(d) || (isText(d) && d.length >= 10)) return {};
            return typeText(d) + " cannot hold " + col.purpose + " (dates as yyyy/mm/dd)";
        case Writes::Text:
        case Writes::ProgramName: {
            // The program's name depends on the host that is running, so it is asked for here and
            // measured like the fixed texts.
            const std::string text = col.writes == Writes::Text ? col.text : hostdir::hostExecutableName();
            // The type is tested first because the length of a column that is not a text says
            // nothing about characters. The cast is needed since the catalogue's length is an int
            // and the text's a size_t.
            if (isText(d) && lengthIn(c, d, text) <= static_cast<size_t>(d.length)) return {};
            return typeText(d) + " cannot hold \"" + text + "\", which " + col.purpose + " holds";
        }
    }
    return {};
}

// The names are the list's own: composed as they stand. An empty list matches nothing.
std::string quotedList(const std::set<std::string>& names) {
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "'" : ",'") + n + "'";
    return list.empty() ? "''" : list;
}

using DeclaredTables = std::map<std::string, std::map<std::string, Declared>>;

// The declared columns of the tables, by table and column name.
DeclaredTables declaredColumns(sql::Connection& c, const std::set<std::string>& tables) {
    // A column's type is not in its own catalogue row: RDB$FIELD_SOURCE names the domain in
    // RDB$FIELDS that carries it. All columns of the tables are fetched, not just those in
    // kColumns, and privilegeFindings relies on that to see a former CHG_DTAE in the journal. A
    // table that does not exist yields no rows, so its absence from the map is how the callers
    // know it is missing.
    const sql::Query q = sql::open(
        c, {"SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE,",
            " F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH),",
            " F.RDB$CHARACTER_SET_ID",
            " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE",
            " WHERE RF.RDB$RELATION_NAME IN (" + quotedList(tables) + ")"});
    DeclaredTables out;
    // A NULL becomes 0, which the catalogue gives for attributes a type does not have, such as the
    // precision of a text column.
    const auto number = [](const sql::Value& v) { return static_cast<int>(sql::toDouble(v).value_or(0)); };
    for (const auto& r : q.rows())
        out[sql::toText(r[0])][sql::toText(r[1])] =
            Declared{number(r[2]), number(r[3]), number(r[4]), number(r[5]), number(r[6]), number(r[7])};
    return out;
}

// The active indexes of the tables: their columns in order, by table.
std::map<std::string, std::vector<std::vector<std::string>>> declaredIndexes(sql::Connection& c,
                                                                             const std::set<std::string>& tables) {
    std::map<std::string, std::vector<std::vector<std::string>>> out;
    // Without tables there is nothing to ask, so the query is spared.
    if (tables.empty()) return out;
    // One row comes back per column of an index. The order by table, index and position keeps each
    // index's rows together and its columns in their declared order, and the grouping below
    // depends on both. Inactive indexes are left out because the server does not use them.
    const sql::Query q = sql::open(
        c, {"SELECT TRIM(I.RDB$RELATION_NAME), TRIM(I.RDB$INDEX_NAME), TRIM(S.RDB$FIELD_NAME)",
            " FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME",
            " WHERE I.RDB$RELATION_NAME IN (" + quotedList(tables) + ") AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0",
            " ORDER BY 1, 2, S.RDB$FIELD_POSITION"});
    std::string lastIndex;
    for (const auto& r : q.rows()) {
        const std::string table = sql::toText(r[0]), index = sql::toText(r[1]);
        auto& list = out[table];
        // A change of index name starts a new column list. Index names are unique in a Firebird
        // database, so comparing the name alone is enough even where the table changes too. The
        // first row starts a list as well, so back() has one to add to.
        if (index != lastIndex) list.emplace_back();
        list.back().push_back(sql::toText(r[2]));
        lastIndex = index;
    }
    return out;
}

// An index may have more columns than asked for, but must begin with these in this order. For
// (PROD_ID, SAL_DATE), an index on (PROD_ID, SAL_DATE, SAL_NO) will do; one on (SAL_DATE, PROD_ID)
// or on PROD_ID alone will not.
bool hasIndexLeadingWith(const std::vector<std::vector<std::string>>& indexes, const std::vector<const char*>& cols) {
    return std::any_of(indexes.begin(), indexes.end(), [&](const std::vector<std::string>& index) {
        if (index.size() < cols.size()) return false;
        for (size_t i = 0; i < cols.size(); ++i)
            if (index[i] != cols[i]) return false;
        return true;
    });
}

std::string columnList(const std::vector<const char*>& cols) {
    std::string s;
    for (const char* c : cols) s += (s.empty() ? "" : ", ") + std::string(c);
    return s;
}

// ---- what the values of a column are compared as ------------------------------------------

// A text that the SQL layer reads back for a line: quoted, and short.
std::string shownValue(const std::string& text) {
    std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    return "'" + shown + "'";
}

// A text column that holds days: each of its texts must be a day written yyyy/mm/dd (blanks
// after it count for nothing), or the texts would compare wrongly with the runs' days. The
// first text that is not; none when all are.
std::optional<std::string> textNotADay(sql::Connection& c, const std::string& table, const std::string& column) {
    // SIMILAR TO must match the whole value, so the closing " *" is what lets the blank padding of
    // a CHAR column through: "2021/03/01  " in a CHAR(12) passes, while "2021-03-01" or "2021/3/1"
    // is returned. NULLs are passed over. The search ends at the first misfit, but a column
    // without one is read to its end, which can take long on a large table.
    const sql::Query q =
        sql::open(c, {"SELECT FIRST 1 " + column + " FROM " + table + " WHERE " + column + " IS NOT NULL AND NOT (" +
                      column + " SIMILAR TO '[0-9]{4}/(0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01]) *')"});
    if (q.eof()) return std::nullopt;
    return q.text(0);
}

// How a column compared with days holds them; a refusal naming what it holds when its days
// cannot be compared soundly.
std::string dayFormOf(sql::Connection& c, const HostColumn& col, const Declared& d, DayColumns& days) {
    // The form is entered in `days` only when the column is accepted; a refused column keeps the
    // default, and its finding stops requireHostTables before the forms are used. The cheap tests
    // of the type come before the one that reads the table.
    if (d.type == kDate) return {};  // the form a column has unless told otherwise
    if (d.type == kTimestamp) {
        days.setForm(col.table, col.column, DayForm::Timestamp);
        return {};
    }
    if (isText(d)) {
        // A shorter column cannot hold one, and a day bound against it would not fit its type.
        if (d.length < 10)
            return typeText(d) + " cannot hold a day written yyyy/mm/dd, which the runs compare it with (" +
                   col.purpose + ")";
        if (const auto text = textNotADay(c, col.table, col.column))
            return typeText(d) + " holds " + shownValue(*text) +
                   ", not a day written yyyy/mm/dd: the runs compare its texts with days written so (" + col.purpose +
                   "), and would compare such a text wrongly";
        // Reached only after the texts have been looked at, because comparing days as texts is
        // right only while every text has the same yyyy/mm/dd layout: "2021/3/1" would sort after
        // "2021/12/31".
        days.setForm(col.table, col.column, DayForm::Text);
        return {};
    }
    return typeText(d) + " cannot be compared with a day (" + col.purpose +
           "): the runs need a DATE, a TIMESTAMP or a text yyyy/mm/dd";
}

// A text column is refused even if it holds digits only, since texts order differently: "10" sorts
// before "9".
std::string notANumber(const HostColumn& col, const Declared& d) {
    if (isNumber(d)) return {};
    return typeText(d) + " is not a number type: the runs add up, compare and order " + col.purpose +
           " as numbers (SMALLINT, INTEGER, BIGINT, NUMERIC, DECIMAL, FLOAT or DOUBLE PRECISION)";
}

// ---- the connecting user's privileges ---------------------------------------------------------

// A privilege a run needs: RDB$PRIVILEGE's letter on a table (or column), or on the server's
// object of all tables or all views (SQL$TABLES, SQL$VIEWS) for the statements that create them.
struct Needed {
    char privilege;  // S select, I insert, D delete, U update, C create
    // The column stays empty except for UPDATE, the one privilege here that is asked for and
    // granted column by column.
    std::string table, column;
    std::string purpose;
    // Set for the catalog row's INSERT only; any other lacking privilege stops requireHostTables.
    bool warning = false;  // the run goes on without it
};

constexpr const char* kAllTables = "SQL$TABLES";
constexpr const char* kAllViews = "SQL$VIEWS";

// The privileges that the runs of `needs` use, in the order of the list.
std::vector<Needed> neededPrivileges(const HostNeeds& needs) {
    // Derived from kColumns, so a new row there brings its SELECT and, by what it writes, its
    // INSERT or UPDATE along. Only what no column row can express is added by hand at the end: the
    // journal's DELETE and the rights to create tables and views.
    std::vector<Needed> out;
    // Keeps one entry per privilege, table and column, and joins the purposes of the repeats. A
    // purpose already contained in the text is not added again, so the many POS_SUB rows for
    // "store sales figures" name it once. The first entry's warning flag stands for the merged
    // one.
    auto add = [&](Needed n) {
        for (Needed& o : out)
            if (o.privilege == n.privilege && o.table == n.table && o.column == n.column) {
                if (o.purpose.find(n.purpose) == std::string::npos) o.purpose += "; " + n.purpose;
                return;
            }
        out.push_back(std::move(n));
    };
    // SELECT is asked for on every needed table, including those written to, so a table without it
    // always gives a finding that is not a warning.
    for (const auto& col : kColumns)
        if (needed(col, needs)) add({'S', col.table, "", col.purpose});
    for (const auto& col : kColumns) {
        if (!needed(col, needs)) continue;
        switch (col.writes) {
            case Writes::Nothing: break;
            case Writes::Cost: add({'U', col.table, col.column, col.purpose}); break;
            case Writes::Text:
            case Writes::ProgramName:
                // The dialog's start goes on without its catalog row.
                add({'I', col.table, "", col.purpose, true});
                break;
            case Writes::Date:
            case Writes::DateText:
                // The journal's SAL_DATE is needed by the dialog's start as well, but only the
                // cost reset inserts rows. When the settings rule the reset out, the column still
                // counts as needed and SELECT is asked for, yet no INSERT.
                if (col.uses & needs.uses & kCostReset) add({'I', col.table, "", col.purpose});
                break;
        }
    }
    if (needs.uses & kCostReset)  // a range of one day removes its journal row first
        add({'D', "X_DAYPOS_TEMP", "", "the cost reset's journal"});
    if (needs.uses & kEitherLine) add({'C', kAllTables, "", "the report's scratch tables"});
    if (needs.uses & kMaterialsLine) add({'C', kAllViews, "", "the materials line's scratch view"});
    return out;
}

// The result is a complete statement that can be run as it stands. UPDATE names the column, so the
// user gets no right to change the rest of the table.
std::string grantText(const Needed& n, const std::string& user) {
    const std::string to = " TO USER " + user;
    switch (n.privilege) {
        case 'S': return "GRANT SELECT ON " + n.table + to;
        case 'I': return "GRANT INSERT ON " + n.table + to;
        case 'D': return "GRANT DELETE ON " + n.table + to;
        case 'U': return "GRANT UPDATE (" + n.column + ") ON " + n.table + to;
        case 'C': return std::string("GRANT CREATE ") + (n.table == kAllViews ? "VIEW" : "TABLE") + to;
    }
    return {};
}

// Handles the same letters as grantText; a new letter needs a case in both, or the finding shows
// an empty name and no statement.
std::string privilegeName(const Needed& n) {
    switch (n.privilege) {
        case 'S': return "SELECT";
        case 'I': return "INSERT";
        case 'D': return "DELETE";
        case 'U': return "UPDATE (" + n.column + ")";
        case 'C': return n.table == kAllViews ? "CREATE VIEW" : "CREATE TABLE";
    }
    return {};
}

// What the connecting user holds: everything as SYSDBA, the database's owner or in the role
// RDB$ADMIN; else the grants to the user, to PUBLIC and to the role of the attachment, and
// everything on the tables the user owns.
struct Held {
    // Also the name that the findings and their GRANT statements use.
    std::string user;
    // When set, the two sets below stay empty, so it must be tested before them.
    bool everything = false;
    std::set<std::string> owned;
    std::set<std::string> granted;  // "S TABLE", "U TABLE" (every column), "U TABLE.COLUMN"

    // A grant on the whole table covers each of its columns: UPDATE on POS_SUB.STD_COST is met by
    // "U POS_SUB" as well as by "U POS_SUB.STD_COST". Owners need no grant row, hence the look at
    // the owned tables first.
    bool has(const Needed& n) const {
        if (everything || owned.count(n.table)) return true;
        const std::string on = std::string(1, n.privilege) + " " + n.table;
        return granted.count(on) || (!n.column.empty() && granted.count(on + "." + n.column));
    }
    // ALTER TABLE of a table: its owner, or a user with ALTER ANY TABLE.
    bool mayAlter(const std::string& table) const {
        // The letter L is the catalogue's mark for ALTER ANY, here on the object that stands for
        // all tables.
        return everything || owned.count(table) || granted.count(std::string("L ") + kAllTables);
    }
};

// Asks the server who is connected instead of taking a name from the settings, so the answer fits
// the attachment that the statements will use.
Held heldPrivileges(sql::Connection& c) {
    Held h;
    const sql::Query who = sql::open(c, {"SELECT TRIM(CURRENT_USER), TRIM(CURRENT_ROLE), TRIM(D.MON$OWNER)"
                                         " FROM RDB$DATABASE CROSS JOIN MON$DATABASE D"});
    h.user = who.text(0);
    h.everything = h.user == "SYSDBA" || h.user == who.text(2) || who.text(1) == "RDB$ADMIN";
    // The grants of such a user do not limit it, so reading them would change nothing.
    if (h.everything) return h;
    // User type 8 is a user and 13 a role. Both must be matched with the name, as a role and a
    // user may be called alike.
    const sql::Query grants = sql::open(
        c, {"SELECT TRIM(RDB$PRIVILEGE), TRIM(RDB$RELATION_NAME), TRIM(RDB$FIELD_NAME) FROM RDB$USER_PRIVILEGES",
            " WHERE (RDB$USER_TYPE = 8 AND RDB$USER IN (CURRENT_USER, 'PUBLIC'))",
            "    OR (RDB$USER_TYPE = 13 AND RDB$USER = CURRENT_ROLE)"});
    for (const auto& r : grants.rows()) {
        const std::string column = sql::toText(r[2]);
        // Builds the same key that has() looks up: letter, blank, table, and a dot with the column
        // only where the grant is limited to one.
        h.granted.insert(sql::toText(r[0]) + " " + sql::toText(r[1]) + (column.empty() ? "" : "." + column));
    }
    const sql::Query owned =
        sql::open(c, {"SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$OWNER_NAME = CURRENT_USER"});
    for (const auto& r : owned.rows()) h.owned.insert(sql::toText(r[0]));
    return h;
}

// Keeps the checks that read rows away from tables where the SELECT would fail and end the whole
// check with an error instead of a finding.
bool mayRead(const Held& held, const std::string& table) { return held.has({'S', table, "", ""}); }

void privilegeFindings(const Held& held, const HostNeeds& needs, const DeclaredTables& declared,
                       std::vector<HostFinding>& findings) {
    if (held.everything) return;
    for (const Needed& n : neededPrivileges(needs)) {
        const bool onTable = n.table != kAllTables && n.table != kAllViews;
        if ((onTable && !declared.count(n.table)) || held.has(n)) continue;  // a missing table is named already
        const std::string what = onTable ? n.table + (n.column.empty() ? "" : "." + n.column) : privilegeName(n);
        findings.push_back({std::string(n.warning ? "warning: " : "") + what + ": the user " + held.user + " has no " +
                                privilegeName(n) + " privilege" + (onTable ? " on it" : "") + " (" + n.purpose +
                                "; " + grantText(n, held.user) + ")",
                            n.warning});
    }
    // The dialog's start brings the journal to its layout: a missing CHG_DATE is added, a former
    // CHG_DTAE copied into it and dropped. That takes the table's owner or ALTER ANY TABLE.
    const auto journal = declared.find("X_DAYPOS_TEMP");
    // The journal is in `declared` only when the needs include it and it exists. An owner's start
    // can alter it unaided, so there is nothing to report.
    if (journal == declared.end() || held.mayAlter("X_DAYPOS_TEMP")) return;
    // checkColumns gives a missing CHG_DATE as a warning, trusting the dialog's start to add it.
    // This finding is the other half: for a user who may not alter the table that start cannot
    // succeed, so the line is not a warning.
    const bool lacksDate = !journal->second.count("CHG_DATE"), hasFormer = journal->second.count("CHG_DTAE") > 0;
    if (!lacksDate && !hasFormer) return;
    std::string statements;
    if (lacksDate) statements = "ALTER TABLE X_DAYPOS_TEMP ADD CHG_DATE VARCHAR(20); ";
    // The copy stands before the DROP, which would take the old values with it, and fills only
    // rows whose CHG_DATE is still empty.
    if (hasFormer)
        statements += "UPDATE X_DAYPOS_TEMP SET CHG_DATE = CHG_DTAE WHERE CHG_DATE IS NULL; "
                      "ALTER TABLE X_DAYPOS_TEMP DROP CHG_DTAE; ";
    findings.push_back({"X_DAYPOS_TEMP: the dialog's start brings the cost reset's journal to its layout (" +
                        std::string(lacksDate ? "adds CHG_DATE" : "") + (lacksDate && hasFormer ? ", " : "") +
                        (hasFormer ? "moves the former CHG_DTAE into it" : "") + "), which the user " + held.user +
                        " may not (the table's owner or a user with ALTER ANY TABLE may): have the owner run " +
                        statements + "COMMIT"});
}

// ---- values that are surely wrong ----------------------------------------------------------

// Only in tables the user may read: the privilege lines say what the others lack.
void valueFindings(sql::Connection& c, const DeclaredTables& declared, const Held& held,
                   std::vector<HostFinding>& findings) {
    // True only for a column that is declared in a needed table and readable, so the queries below
    // cannot fail on a missing name or a lacking privilege.
    const auto has = [&](const char* table, const char* column) {
        const auto t = declared.find(table);
        return t != declared.end() && t->second.count(column) && mayRead(held, table);
    };
    if (has("PUB_PARAM", "TAX_SAL")) {
        const sql::Query q = sql::open(c, {"SELECT TAX_SAL FROM PUB_PARAM"});
        if (q.eof()) {
            findings.push_back({"PUB_PARAM: no row: the dialog's start reads the tax rate, the report's title and "
                                "whether the cost reset may run from its first row"});
        } else if (const auto rate = numtext::parseNumber(q.text(0)); !rate) {
            // A value that cannot be parsed is an error, as the start stops on it, while a number
            // out of range is a warning, as the run goes through with wrong figures.
            findings.push_back({"PUB_PARAM.TAX_SAL: " + shownValue(q.text(0)) +
                                " is not a number: the dialog's start stops on it (the tax rate, a fraction such as "
                                "0.05 for 5%)"});
        } else if (*rate >= 1 || *rate < 0) {
            // The rate is a fraction from 0 up to, not including, 1. With 0.05 the report divides
            // by 1.05; a 5 entered for five percent would make it divide by 6, and the message
            // shows that divisor so the effect is plain.
            findings.push_back({"warning: PUB_PARAM.TAX_SAL: " + q.text(0) +
                                    " is not a tax rate as a fraction (0.05 for 5%): the report divides the taxable "
                                    "amounts by " + numtext::general(*rate + 1, '.'),
                                true});
        }
    }
    if (has("POS_SUB", "TAX_KIND")) {
        // NULL needs its own test, because NOT IN is neither true nor false for it and the rows
        // would be missed. Grouping gives one line per odd kind with its count, the most frequent
        // first, and at most ten, so a badly filled column does not flood the list.
        const sql::Query q = sql::open(c, {"SELECT FIRST 10 TAX_KIND, COUNT(*) FROM POS_SUB",
                                           " WHERE TAX_KIND IS NULL OR TAX_KIND NOT IN ('應稅', '免稅', '會員免稅')",
                                           " GROUP BY TAX_KIND ORDER BY 2 DESC"});
        for (const auto& r : q.rows())
            findings.push_back({"warning: POS_SUB.TAX_KIND: " + sql::toText(r[1]) + " store sales lines hold " +
                                    (sql::isNull(r[0]) ? std::string("no tax kind") : shownValue(sql::toText(r[0]))) +
                                    ", which no tax figure counts (應稅 taxable, 免稅 and 會員免稅 tax-free): their "
                                    "amounts count in the sales amount, in neither the taxable nor the tax-free amount",
                                true});
    }
}

// The findings about the tables and columns, and the forms of the date columns (the values of a
// text date column looked at where the user may read them).
HostCheck checkColumns(sql::Connection& c, const HostNeeds& needs, const DeclaredTables& declared,
                       const std::vector<std::string>& tableOrder, const Held& held) {
    HostCheck out;
    std::vector<HostFinding>& findings = out.findings;
    std::set<std::string> reported;  // table or table.column already named
    // Going table by table puts all the columns of one table together in the report, even where
    // kColumns lists them apart.
    for (const std::string& table : tableOrder) {
        const auto t = declared.find(table);
        if (t == declared.end()) {
            std::string purposes;
            // A missing table gets one line with its different purposes instead of one line per
            // column. For a materials run without a reset, a missing POS_MASTER reads "the store
            // receipts; the gift vouchers; cash and charge store sales".
            for (const auto& col : kColumns)
                if (needed(col, needs) && col.table == table && purposes.find(col.purpose) == std::string::npos)
                    purposes += (purposes.empty() ? "" : "; ") + std::string(col.purpose);
            findings.push_back({table + ": " + purposes});
            continue;
        }
        for (const auto& col : kColumns) {
            if (!needed(col, needs) || col.table != table) continue;
            const std::string name = table + "." + col.column;
            const auto d = t->second.find(col.column);
            if (d == t->second.end()) {
                // A column with two rows, such as POS_SUB.STD_COST, is named as missing once, with
                // the purpose of the first row that is needed.
                if (!reported.insert(name).second) continue;
                if (col.addedByStart)
                    findings.push_back({"warning: " + name + ": " + col.purpose + " (the dialog's start adds it)", true});
                else
                    findings.push_back({name + ": " + col.purpose});
                continue;
            }
            // The first reason found ends the chain, so a row gives at most one error about its
            // type, and the rows of a table are not read once the declaration alone has ruled the
            // column out.
            std::string why = cannotHold(c, col, d->second);
            if (why.empty() && col.is == Is::Number) why = notANumber(col, d->second);
            // The key differs from the plain name, so it does not collide with the entries for
            // missing columns, and it keeps a table from being searched twice for one column.
            // Where the user may not read the table, the form stays the default DATE; the lacking
            // SELECT is then an error of its own, so requireHostTables never hands such a form on.
            if (why.empty() && col.is == Is::Day && mayRead(held, table) && reported.insert(name + " as a day").second)
                why = dayFormOf(c, col, d->second, out.days);
            if (!why.empty()) findings.push_back({name + ": " + why});
            // Compares declared lengths, not values: a VARCHAR(60) name against 50 kept characters
            // warns even if every name is short, because a longer one may be entered at any time.
            if (col.keeps && isText(d->second) && d->second.length > col.keeps)
                findings.push_back({"warning: " + name + ": " + typeText(d->second) + " is longer than the " +
                                        std::to_string(col.keeps) + " characters of the report's scratch tables (" +
                                        col.purpose + "): a longer value stops the run",
                                    true});
        }
    }
    return out;
}

// A warning for each index the statements of `needs` look rows up by that a table lacks.
void indexFindings(sql::Connection& c, const HostNeeds& needs, const DeclaredTables& declared,
                   std::vector<HostFinding>& findings) {
    std::set<std::string> indexTables;
    for (const auto& ix : kIndexes)
        if ((ix.uses & needs.uses) && declared.count(ix.table)) indexTables.insert(ix.table);
    const auto declaredIx = declaredIndexes(c, indexTables);
    for (const auto& ix : kIndexes) {
        if (!indexTables.count(ix.table)) continue;
        const auto it = declaredIx.find(ix.table);
        // A table without an active index has no entry in the map at all, which counts as lacking
        // the index.
        if (it != declaredIx.end() && hasIndexLeadingWith(it->second, ix.columns)) continue;
        findings.push_back({"warning: no index on " + std::string(ix.table) + " (" + columnList(ix.columns) +
                                "): slows " + ix.slows,
                            true});
    }
}

}  // namespace

// Covers the dialog's start and both report lines, since the user may choose either. A null
// pointer means that the settings are not known yet; the cost reset and its buy-and-get stage are
// then included, so the check asks for too much sooner than too little.
HostNeeds everyRunOf(const RunSettings* settings) {
    HostNeeds n;
    n.uses = kDialogStart | kEitherLine;
    if (!settings) {
        n.uses |= kCostReset | kBuyGetStage;
        return n;
    }
    n.costColumn = settings->CostColumn.empty() ? "STD_COST" : settings->CostColumn;
    // The reset runs only when the settings allow it and the cost column is the standard cost.
    if (settings->CostYN == "Y" && settings->CostKind == 0) {
        n.uses |= kCostReset;
        if (settings->PromoCostMode == 1) n.uses |= kBuyGetStage;
    }
    return n;
}

// For a single run whose line and reset are already decided: the caller's `costReset` is taken as
// it is, without another look at CostYN or CostKind, and the needs of the dialog's start are not
// included.
HostNeeds oneRunOf(const RunSettings& settings, int line, bool costReset) {
    HostNeeds n;
    n.uses = line == Materials ? kMaterialsLine : kStoreLine;
    n.costColumn = settings.CostColumn.empty() ? "STD_COST" : settings.CostColumn;
    if (costReset) {
        n.uses |= kCostReset;
        if (settings.PromoCostMode == 1) n.uses |= kBuyGetStage;
    }
    return n;
}

HostNeeds costResetOf(const RunSettings& settings) {
    HostNeeds n = oneRunOf(settings, Supermarket, true);
    // The line passed above serves only to reuse oneRunOf; taking its bit out again leaves the
    // reset and, in promotion mode 1, the buy-and-get stage.
    n.uses &= ~kStoreLine;
    return n;
}

// Each column comes once, in the order of the list, although kColumns may hold it twice for
// different uses.
std::vector<std::pair<std::string, std::string>> hostColumns(const HostNeeds& needs) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& col : kColumns) {
        if (!needed(col, needs)) continue;
        std::pair<std::string, std::string> name{col.table, col.column};
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
    }
    return out;
}

// Lists every grant the runs use, whatever the user already holds, and needs no connection. The
// catalog row's INSERT is included although a run goes on without it.
std::vector<std::string> grantsFor(const HostNeeds& needs, const std::string& user) {
    std::vector<std::string> out;
    for (const Needed& n : neededPrivileges(needs)) out.push_back(grantText(n, user));
    return out;
}

// Without `full` the checks that a run depends on are made, including the look at text day
// columns, because the forms come from there; the value and index checks are left for a full
// report.
HostCheck checkHostTables(sql::Connection& c, const HostNeeds& needs, bool full) {
    std::vector<std::string> tableOrder;
    std::set<std::string> tables;
    // The set serves the catalogue query and recognises repeats, but it sorts the names; the
    // vector keeps the order in which the list first mentions each table.
    for (const auto& col : kColumns)
        if (needed(col, needs) && tables.insert(col.table).second) tableOrder.push_back(col.table);
    const DeclaredTables declared = declaredColumns(c, tables);

    // Read before the columns are checked, because that step must know which tables it may read
    // from.
    const Held held = heldPrivileges(c);
    HostCheck out = checkColumns(c, needs, declared, tableOrder, held);
    privilegeFindings(held, needs, declared, out.findings);
    if (!full) return out;
    valueFindings(c, declared, held, out.findings);
    indexFindings(c, needs, declared, out.findings);
    return out;
}

// Call it before a run composes its conditions on days: the forms it returns decide whether a day
// is bound as a DATE, a text or a pair of timestamps. All errors are collected into one exception,
// so the host's database can be put right in one go; warnings are dropped here.
DayColumns requireHostTables(sql::Connection& c, const HostNeeds& needs) {
    HostCheck check = checkHostTables(c, needs, false);
    std::string lines;
    for (const auto& f : check.findings)
        if (!f.warning) lines += "\n" + f.line;
    if (!lines.empty()) throw HostTablesMissing("The host database lacks what this run needs:" + lines);
    // The move must be written out, since a member of a local object is otherwise copied on
    // return.
    return std::move(check.days);
}

}  // namespace run
