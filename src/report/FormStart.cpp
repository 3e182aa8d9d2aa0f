#include "report/FormStart.h"

#include <charconv>
#include <stdexcept>

#include "platform/ini/Ini.h"
#include "platform/text/NumText.h"
#include "run/Report.h"

namespace report {

namespace {

std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n";
    auto b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace

std::string taxDivisorText(const std::string& taxSal) {
    std::optional<double> rate = numtext::parseNumber(taxSal);
    if (!rate) throw std::runtime_error("PUB_PARAM.TAX_SAL: '" + taxSal + "' is not a valid number");
    // The divisor's text does not depend on the locale: the decimal point is always '.'.
    return numtext::general(*rate + 1, '.');
}

int wholeNumberOr0(const std::string& text) {
    std::string t = trimmed(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    int value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return 0;
    return value;
}

bool registerForm(connection::TDataModPub& module) {
    return module.RegisterReport(run::kFormName, run::kFormCaption, run::kClassId);
}

void loadSignatures(run::RunSettings& settings, const std::string& hostFolder) {
    const std::string file = hostFolder + "login.ini";
    settings.Sign1 = ini::readString(file, "login", "SING1", "");
    settings.Sign2 = ini::readString(file, "login", "SING2", "");
    settings.Sign3 = ini::readString(file, "login", "SING3", "");
}

void loadRunSettings(run::Session& s) {
    run::RunSettings& st = s.settings;
    const sql::Query q = sql::open(s.conn, {"SELECT * FROM PUB_PARAM"});
    if (q.eof()) throw std::runtime_error("PUB_PARAM has no row: the tax rate TAX_SAL is missing");
    st.TaxDivisor = taxDivisorText(q.text("TAX_SAL"));
    st.ReportTitle = q.text("REP_TITLE");
    st.CostYN = q.text("COST_YN");
    st.PromoCostMode = wholeNumberOr0(q.text("PSALE_COST"));
    st.CostKind = wholeNumberOr0(q.text("COST_KIND"));
    st.CostColumn = st.CostKind == 1 ? "AVG_COST" : "STD_COST";
}

std::vector<std::string> warehouseEntries(run::Session& s) {
    const sql::Query stock = sql::open(s.conn, {"SELECT STOCK_ID,STOCK_NAME FROM STOCK_ITEM ORDER BY STOCK_ID"});
    std::vector<std::string> entries;
    entries.reserve(stock.rowCount());
    for (const auto& row : stock.rows()) entries.push_back(sql::toText(row.at(0)) + "," + sql::toText(row.at(1)));
    return entries;
}

namespace {

bool journalHasColumn(run::Session& s, const char* column) {
    return sql::open(s.conn, {"SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'X_DAYPOS_TEMP' "
                              "AND RDB$FIELD_NAME = ?"},
                     {std::string(column)})
               .rowCount() > 0;
}

// One step of the upgrade. Two workstations that open the dialog at once may both find the
// journal not upgraded: the step of the one that comes second fails (a duplicate column, a
// column already gone, an update conflict), and is then found done by the other.
void upgradeStep(run::Session& s, const std::vector<std::string>& lines, const std::function<bool()>& done) {
    try {
        sql::execute(s.conn, lines);
    } catch (const sql::Error&) {
        if (!done()) throw;
    }
}

}  // namespace

void upgradeJournal(run::Session& s) {
    const sql::Query field = sql::open(s.conn, {"SELECT * FROM RDB$RELATION_FIELDS      ",
                                                "WHERE RDB$RELATION_NAME = 'X_DAYPOS_TEMP' ",
                                                "AND RDB$FIELD_NAME = 'CHG_DATE'     "});
    if (field.text(1).empty())
        upgradeStep(s, {"ALTER TABLE X_DAYPOS_TEMP ", "  ADD CHG_DATE VARCHAR(20) "},
                    [&] { return journalHasColumn(s, "CHG_DATE"); });

    // While the second column is the former CHG_DTAE, a first row without CHG_DATE that holds a
    // former value starts the copy and the drop.
    const sql::Query undated = sql::open(s.conn, {"SELECT * FROM X_DAYPOS_TEMP      ", "WHERE CHG_DATE IS NULL "});
    if (undated.text(1).empty()) return;

    // Only rows whose CHG_DATE is still empty take the former value: a journal date written
    // after an earlier, half-done upgrade is kept.
    const std::vector<std::string> copy = {"update X_DAYPOS_TEMP ", "  Set CHG_DATE  =  CHG_DTAE WHERE CHG_DATE IS NULL "};
    const auto formerGone = [&] { return !journalHasColumn(s, "CHG_DTAE"); };
    // The other one's copy, committed, left nothing or only newer rows to copy: once more.
    upgradeStep(s, copy, [&] { return formerGone() || (sql::execute(s.conn, copy), true); });
    upgradeStep(s, {"ALTER TABLE X_DAYPOS_TEMP ", " drop CHG_DTAE "}, formerGone);
}

void runFormStart(run::Session& s, connection::TDataModPub& module,
                  const std::function<void(const std::vector<std::string>&)>& fillLists) {
    registerForm(module);
    loadSignatures(s.settings, s.ctx.hostDir());
    loadRunSettings(s);
    fillLists(warehouseEntries(s));
    upgradeJournal(s);
}

}  // namespace report
