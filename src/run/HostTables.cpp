#include "run/HostTables.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/host/HostDir.h"
#include "run/Report.h"

namespace run {

namespace {

// What a run writes into a column, for the check that its type can hold it.
enum class Writes { Nothing, Cost, Date, DateText, Text, ProgramName };

struct HostColumn {
    const char* table;
    const char* column;
    unsigned uses;
    const char* purpose;
    Writes writes = Writes::Nothing;
    const char* text = nullptr;  // Writes::Text: the text written
    int keeps = 0;               // the characters a run keeps of it in its scratch tables; 0: all
    bool costColumn = false;     // needed only when it is the runs' cost column
    bool addedByStart = false;   // the dialog's start adds it when it is missing
};

constexpr unsigned kLines = kEitherLine;
constexpr unsigned kLinesAndReset = kEitherLine | kCostReset;

// Every table and column a run reads or writes, in the order the check reports them.
const HostColumn kColumns[] = {
    {"SYS_RPTDATA", "FORM_NAME", kDialogStart, "the report catalog row", Writes::Text, kFormName},
    {"SYS_RPTDATA", "FORM_CAPTION", kDialogStart, "the report catalog row", Writes::Text, kFormCaption},
    {"SYS_RPTDATA", "DLL_NAME", kDialogStart, "the report catalog row", Writes::ProgramName},
    {"SYS_RPTDATA", "CLASS_ID", kDialogStart, "the report catalog row", Writes::Text, kClassId},
    {"PUB_PARAM", "TAX_SAL", kDialogStart, "the tax rate"},
    {"PUB_PARAM", "REP_TITLE", kDialogStart, "the report's title"},
    {"PUB_PARAM", "COST_YN", kDialogStart, "whether the cost reset may run"},
    {"PUB_PARAM", "PSALE_COST", kDialogStart, "the promotion cost stage"},
    {"PUB_PARAM", "COST_KIND", kDialogStart, "the cost column of the report"},
    {"STOCK_ITEM", "STOCK_ID", kDialogStart, "the warehouse lists"},
    {"STOCK_ITEM", "STOCK_NAME", kDialogStart, "the warehouse lists"},
    {"X_DAYPOS_TEMP", "SAL_DATE", kDialogStart | kCostReset, "the cost reset's journal", Writes::Date},
    {"X_DAYPOS_TEMP", "CHG_DATE", kCostReset, "the cost reset's journal", Writes::DateText, nullptr, 0, false, true},
    {"PROD_TOPITEM", "TOP_ITEMID", kLines, "the report's categories", Writes::Nothing, nullptr, 10},
    {"PROD_TOPITEM", "TOP_ITEMNAME", kLines, "the report's categories", Writes::Nothing, nullptr, 50},
    {"PROD_HIITEM", "TOP_ITEMID", kLines, "the report's categories"},
    {"PROD_HIITEM", "PD_GRPID", kLines, "the report's categories", Writes::Nothing, nullptr, 10},
    {"PROD_HIITEM", "PD_GRPNAME", kLines, "the report's categories", Writes::Nothing, nullptr, 50},
    {"PROD_ITEM", "PD_GRPID", kLines, "the report's categories"},
    {"PROD_ITEM", "PD_ITEMID", kLines, "the report's categories", Writes::Nothing, nullptr, 10},
    {"PROD_ITEM", "PD_ITEMNAME", kLines, "the report's categories", Writes::Nothing, nullptr, 50},
    {"PROD_ITEM", "DEF_PROFIT", kLines, "the default margin of a category"},
    {"X_DAYPOS_MASTER", "SAL_DATE", kLinesAndReset, "the closed days"},
    {"X_DAYSPOS_MASTER", "SAL_DATE", kCostReset, "the closed days"},
    {"POS_MASTER", "SAL_DATE", kLinesAndReset, "the store receipts"},
    {"POS_MASTER", "SAL_NO", kMaterialsLine | kCostReset, "the store receipts"},
    {"POS_MASTER", "GIVE", kLines, "the gift vouchers"},
    {"POS_MASTER", "THEA_AMT", kStoreLine, "the health levy"},
    {"POS_MASTER", "MAN_SALE", kMaterialsLine, "cash and charge store sales"},
    {"POS_MASTER", "C_AMT", kMaterialsLine, "cash and charge store sales"},
    {"POS_MASTER", "C_POINT", kMaterialsLine, "cash and charge store sales"},
    {"POS_MASTER", "CR_FLAG", kMaterialsLine, "cash and charge store sales"},
    {"POS_SUB", "SAL_DATE", kLinesAndReset, "store sales figures"},
    {"POS_SUB", "PD_ITEMID", kLines, "store sales figures"},
    {"POS_SUB", "STOCK_ID", kLines, "store sales figures"},
    {"POS_SUB", "TAX_KIND", kLines, "store sales figures"},
    {"POS_SUB", "SAL_QTY", kLines, "store sales figures"},
    {"POS_SUB", "AMT", kLines, "store sales figures"},
    {"POS_SUB", "DIS_SHARE", kLines, "store sales figures"},
    {"POS_SUB", "TTT_SHARE", kLines, "store sales figures"},
    {"POS_SUB", "FREE_TAX", kStoreLine, "store sales figures"},
    {"POS_SUB", "SAL_NO", kMaterialsLine, "store sales figures"},
    {"POS_SUB", "STD_COST", kLines, "store sales figures", Writes::Nothing, nullptr, 0, true},
    {"POS_SUB", "AVG_COST", kLines, "store sales figures", Writes::Nothing, nullptr, 0, true},
    {"POS_SUB", "PROD_ID", kCostReset, "the costs the cost reset writes"},
    {"POS_SUB", "STD_COST", kCostReset, "the costs the cost reset writes", Writes::Cost},
    {"SAL_SUB", "PD_ITEMID", kMaterialsLine, "wholesale figures"},
    {"SAL_SUB", "STOCK_ID", kMaterialsLine, "wholesale figures"},
    {"SAL_SUB", "BILL_DATE", kMaterialsLine | kCostReset, "wholesale figures"},
    {"SAL_SUB", "AMT", kMaterialsLine, "wholesale figures"},
    {"SAL_SUB", "QTY", kMaterialsLine, "wholesale figures"},
    {"SAL_SUB", "GIVE_QTY", kMaterialsLine, "wholesale figures"},
    {"SAL_SUB", "STD_COST", kMaterialsLine, "wholesale figures", Writes::Nothing, nullptr, 0, true},
    {"SAL_SUB", "AVG_COST", kMaterialsLine, "wholesale figures", Writes::Nothing, nullptr, 0, true},
    {"SAL_SUB", "PROD_ID", kCostReset, "the costs the cost reset writes"},
    {"SAL_SUB", "STD_COST", kCostReset, "the costs the cost reset writes", Writes::Cost},
    {"SALBK_SUB", "PD_ITEMID", kMaterialsLine, "wholesale return figures"},
    {"SALBK_SUB", "STOCK_ID", kMaterialsLine, "wholesale return figures"},
    {"SALBK_SUB", "BILL_DATE", kMaterialsLine | kCostReset, "wholesale return figures"},
    {"SALBK_SUB", "AMT", kMaterialsLine, "wholesale return figures"},
    {"SALBK_SUB", "QTY", kMaterialsLine, "wholesale return figures"},
    {"SALBK_SUB", "GIVE_QTY", kMaterialsLine, "wholesale return figures"},
    {"SALBK_SUB", "STD_COST", kMaterialsLine, "wholesale return figures", Writes::Nothing, nullptr, 0, true},
    {"SALBK_SUB", "AVG_COST", kMaterialsLine, "wholesale return figures", Writes::Nothing, nullptr, 0, true},
    {"SALBK_SUB", "PROD_ID", kCostReset, "the costs the cost reset writes"},
    {"SALBK_SUB", "STD_COST", kCostReset, "the costs the cost reset writes", Writes::Cost},
    {"SAL_MASTER", "MASTERBILLID", kCostReset, "the days with wholesale bills"},
    {"SAL_MASTER", "BILL_DATE", kCostReset, "the days with wholesale bills"},
    {"SALBK_MASTER", "MASTERBILLID", kCostReset, "the days with wholesale returns"},
    {"SALBK_MASTER", "BILL_DATE", kCostReset, "the days with wholesale returns"},
    {"PRODUCT", "PROD_ID", kCostReset, "the products with price changes"},
    {"CHGPRICE_SUB", "PROD_ID", kCostReset, "the price changes"},
    {"CHGPRICE_SUB", "CHGPRICE_DATE", kCostReset, "the price changes"},
    {"CHGPRICE_SUB", "O_STD_COST", kCostReset, "the price changes"},
    {"CHGPRICE_SUB", "N_STD_COST", kCostReset, "the price changes"},
    {"ASMPROD_TARSUB", "PROD_ID", kCostReset, "the assembly costs"},
    {"ASMPROD_TARSUB", "BILL_DATE", kCostReset, "the assembly costs"},
    {"ASMPROD_TARSUB", "STD_COST", kCostReset, "the assembly costs"},
    {"PSALE_SUB", "PROD_ID", kCostReset, "the promotion costs"},
    {"PSALE_SUB", "NEW_COST", kCostReset, "the promotion costs"},
    {"PSALE_SUB", "PINI_DATE", kCostReset, "the promotion costs"},
    {"PSALE_SUB", "PEND_DATE", kCostReset, "the promotion costs"},
    {"PSALE_SUB", "BUY_Q", kBuyGetStage, "the buy-and-get promotion costs"},
    {"PSALE_SUB", "BUY_G", kBuyGetStage, "the buy-and-get promotion costs"},
    {"PTSALE_SUB", "PROD_ID", kCostReset, "the promotion costs"},
    {"PTSALE_SUB", "NEW_COST", kCostReset, "the promotion costs"},
    {"PTSALE_SUB", "INI_DATE", kCostReset, "the promotion costs"},
    {"PTSALE_SUB", "END_DATE", kCostReset, "the promotion costs"},
    {"PTSALE_SUB", "PINI_DATE", kBuyGetStage, "the buy-and-get promotion costs"},
    {"PTSALE_SUB", "PEND_DATE", kBuyGetStage, "the buy-and-get promotion costs"},
    {"PTSALE_SUB", "BUY_Q", kBuyGetStage, "the buy-and-get promotion costs"},
    {"PTSALE_SUB", "BUY_G", kBuyGetStage, "the buy-and-get promotion costs"},
    {"PGPROMOTION_SUB", "PROD_ID", kCostReset, "the promotion costs"},
    {"PGPROMOTION_SUB", "STD_COST", kCostReset, "the promotion costs"},
    {"PGPROMOTION_SUB", "PINI_DATE", kCostReset, "the promotion costs"},
    {"PGPROMOTION_SUB", "PEND_DATE", kCostReset, "the promotion costs"},
};

// The indexes the statements look rows up by: an index whose first columns are these.
struct HostIndex {
    const char* table;
    std::vector<const char*> columns;
    unsigned uses;
    const char* slows;
};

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

bool needed(const HostColumn& c, const HostNeeds& n) {
    if (!(c.uses & n.uses)) return false;
    return !c.costColumn || n.costColumn == c.column;
}

// A column as the database declares it.
struct Declared {
    int type = 0, subType = 0, scale = 0, precision = 0, length = 0, charset = 0;
};

// Firebird's field types (RDB$FIELD_TYPE).
constexpr int kSmallint = 7, kInteger = 8, kFloat = 10, kDate = 12, kTime = 13, kChar = 14, kBigint = 16,
              kBoolean = 23, kDouble = 27, kTimestamp = 35, kVarchar = 37, kBlob = 261;

bool isText(const Declared& d) { return d.type == kChar || d.type == kVarchar; }
bool isExact(const Declared& d) { return d.type == kSmallint || d.type == kInteger || d.type == kBigint; }
bool isDate(const Declared& d) { return d.type == kDate || d.type == kTimestamp; }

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
    if (isExact(d) && d.scale < 0)
        return "NUMERIC(" + std::to_string(d.precision) + "," + std::to_string(-d.scale) + ")";
    if (d.type == kSmallint) return "SMALLINT";
    if (d.type == kInteger) return "INTEGER";
    if (d.type == kBigint) return "BIGINT";
    return "a column of type " + std::to_string(d.type);
}

// The length a text takes in a column: characters, or bytes in a NONE or OCTETS column.
size_t lengthIn(sql::Connection& c, const Declared& d, const std::string& text) {
    if (d.charset == 0 || d.charset == 1) return c.textBytes(text);
    size_t chars = 0;
    for (unsigned char b : text) chars += (b & 0xC0) != 0x80;
    return chars;
}

// Why the declared type cannot hold what a run writes; "" when it can.
std::string cannotHold(sql::Connection& c, const HostColumn& col, const Declared& d) {
    switch (col.writes) {
        case Writes::Nothing: return {};
        case Writes::Cost:
            if (d.type == kFloat || d.type == kDouble || (isExact(d) && d.scale <= -2)) return {};
            return typeText(d) + " cannot hold " + col.purpose + " (numbers with two decimals)";
        case Writes::Date:
            if (isDate(d)) return {};
            return typeText(d) + " cannot hold " + col.purpose + " (dates)";
        case Writes::DateText:
            if (isDate(d) || (isText(d) && d.length >= 10)) return {};
            return typeText(d) + " cannot hold " + col.purpose + " (dates as yyyy/mm/dd)";
        case Writes::Text:
        case Writes::ProgramName: {
            const std::string text = col.writes == Writes::Text ? col.text : hostdir::hostExecutableName();
            if (isText(d) && lengthIn(c, d, text) <= static_cast<size_t>(d.length)) return {};
            return typeText(d) + " cannot hold \"" + text + "\", which " + col.purpose + " holds";
        }
    }
    return {};
}

std::string quotedList(const std::set<std::string>& names) {
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "'" : ",'") + n + "'";
    return list;
}

// The declared columns of the tables, by table and column name.
std::map<std::string, std::map<std::string, Declared>> declaredColumns(sql::Connection& c,
                                                                       const std::set<std::string>& tables) {
    const sql::Query q = sql::open(
        c, {"SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE,",
            " F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH),",
            " F.RDB$CHARACTER_SET_ID",
            " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE",
            " WHERE RF.RDB$RELATION_NAME IN (" + quotedList(tables) + ")"});
    std::map<std::string, std::map<std::string, Declared>> out;
    const auto number = [](const sql::Value& v) { return static_cast<int>(sql::toDouble(v).value_or(0)); };
    for (const auto& r : q.rows())
        out[sql::toText(r[0])][sql::toText(r[1])] =
            Declared{number(r[2]), number(r[3]), number(r[4]), number(r[5]), number(r[6]), number(r[7])};
    return out;
}

// The active indexes of the tables: their columns in order, by table.
std::map<std::string, std::vector<std::vector<std::string>>> declaredIndexes(sql::Connection& c,
                                                                             const std::set<std::string>& tables) {
    const sql::Query q = sql::open(
        c, {"SELECT TRIM(I.RDB$RELATION_NAME), TRIM(I.RDB$INDEX_NAME), TRIM(S.RDB$FIELD_NAME)",
            " FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME",
            " WHERE I.RDB$RELATION_NAME IN (" + quotedList(tables) + ") AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0",
            " ORDER BY 1, 2, S.RDB$FIELD_POSITION"});
    std::map<std::string, std::vector<std::vector<std::string>>> out;
    std::string lastIndex;
    for (const auto& r : q.rows()) {
        const std::string table = sql::toText(r[0]), index = sql::toText(r[1]);
        auto& list = out[table];
        if (index != lastIndex) list.emplace_back();
        list.back().push_back(sql::toText(r[2]));
        lastIndex = index;
    }
    return out;
}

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

}  // namespace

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

std::vector<HostFinding> checkHostTables(sql::Connection& c, const HostNeeds& needs, bool indexes) {
    std::vector<std::string> tableOrder;
    std::set<std::string> tables;
    for (const auto& col : kColumns)
        if (needed(col, needs) && tables.insert(col.table).second) tableOrder.push_back(col.table);
    const auto declared = declaredColumns(c, tables);

    std::vector<HostFinding> findings;
    std::set<std::string> reported;  // table or table.column already named
    for (const std::string& table : tableOrder) {
        const auto t = declared.find(table);
        if (t == declared.end()) {
            std::string purposes;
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
                if (!reported.insert(name).second) continue;
                if (col.addedByStart)
                    findings.push_back({"warning: " + name + ": " + col.purpose + " (the dialog's start adds it)", true});
                else
                    findings.push_back({name + ": " + col.purpose});
                continue;
            }
            if (const std::string why = cannotHold(c, col, d->second); !why.empty())
                findings.push_back({name + ": " + why});
            if (col.keeps && isText(d->second) && d->second.length > col.keeps)
                findings.push_back({"warning: " + name + ": " + typeText(d->second) + " is longer than the " +
                                        std::to_string(col.keeps) + " characters of the report's scratch tables (" +
                                        col.purpose + "): a longer value stops the run",
                                    true});
        }
    }
    if (!indexes) return findings;

    std::set<std::string> indexTables;
    for (const auto& ix : kIndexes)
        if ((ix.uses & needs.uses) && declared.count(ix.table)) indexTables.insert(ix.table);
    const auto declaredIx = declaredIndexes(c, indexTables);
    for (const auto& ix : kIndexes) {
        if (!indexTables.count(ix.table)) continue;
        const auto it = declaredIx.find(ix.table);
        if (it != declaredIx.end() && hasIndexLeadingWith(it->second, ix.columns)) continue;
        findings.push_back({"warning: no index on " + std::string(ix.table) + " (" + columnList(ix.columns) +
                                "): slows " + ix.slows,
                            true});
    }
    return findings;
}

void requireHostTables(sql::Connection& c, const HostNeeds& needs) {
    std::string lines;
    for (const auto& f : checkHostTables(c, needs, false))
        if (!f.warning) lines += "\n" + f.line;
    if (!lines.empty()) throw HostTablesMissing("The host database lacks what this run needs:" + lines);
}

}  // namespace run
