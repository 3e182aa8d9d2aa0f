// The dialog's start (FormShow) without its window: registration, signature lines, run
// settings, the warehouse list entries and the upgrade of the cost-reset journal, in that
// order. Each part throws on failure; the caller stops there and shows the error.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "connection/DataModPub.h"
#include "run/Session.h"

namespace report {

// The catalog row of the report (form name, caption, class id); its answer does not stop the start.
bool registerForm(connection::TDataModPub& module);
// Sign1..Sign3 from section "login" of "login.ini" in hostFolder ("" when missing).
void loadSignatures(run::RunSettings& settings, const std::string& hostFolder);
// TaxDivisor, ReportTitle, CostYN, PromoCostMode, CostKind, CostColumn from the first
// row of PUB_PARAM. Throws when TAX_SAL is not a number (also when PUB_PARAM has no row), or a
// column is missing; the fields after the failing one keep their values.
void loadRunSettings(run::Session& s);
// "STOCK_ID,STOCK_NAME" of every warehouse, ordered by STOCK_ID.
std::vector<std::string> warehouseEntries(run::Session& s);
// The journal upgrade: adds CHG_DATE when missing; copies the former CHG_DTAE into the rows whose
// CHG_DATE is still empty and drops CHG_DTAE.
void upgradeJournal(run::Session& s);

// The whole start in order; fillLists receives the warehouse entries.
void runFormStart(run::Session& s, connection::TDataModPub& module,
                  const std::function<void(const std::vector<std::string>&)>& fillLists);

// TAX_SAL + 1 as text: general form, always with '.' as decimal point.
std::string taxDivisorText(const std::string& taxSal);
// A whole number read from a parameter text; 0 when empty or not a whole number.
int wholeNumberOr0(const std::string& text);

}  // namespace report
