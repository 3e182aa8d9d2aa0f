// The dialog start (FormShow) without its window: registration, signature lines, run
// settings, the warehouse list entries and the upgrade of the cost-reset journal.
// Each step throws on failure; the caller stops at the failing step and shows the error.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "connection/DataModPub.h"
#include "run/Session.h"

namespace report {

// The dialog's instance name, caption and class id as registered in SYS_RPTDATA.
inline constexpr const char* kFormName = "FormRaduvo02";
inline constexpr const char* kFormCaption = "銷售日報表";
inline constexpr const char* kClassId = "05A0301";

// Step 1: the catalog row; its answer does not stop the start.
bool registerForm(connection::TDataModPub& module);
// Step 2: Sign1..Sign3 from section "login" of "login.ini" in hostFolder ("" when missing).
void loadSignatures(run::RunSettings& settings, const std::string& hostFolder);
// Step 3: TaxDivisor, ReportTitle, CostYN, PromoCostMode, CostKind, CostColumn from the first
// row of PUB_PARAM. Throws when TAX_SAL is not a number (also when PUB_PARAM has no row), or a
// column is missing; the fields after the failing one keep their values.
void loadRunSettings(run::Session& s);
// Step 4: "STOCK_ID,STOCK_NAME" of every warehouse, ordered by STOCK_ID.
std::vector<std::string> warehouseEntries(run::Session& s);
// Steps 5 and 6: adds CHG_DATE when missing; copies the former CHG_DTAE into the rows whose
// CHG_DATE is still empty and drops CHG_DTAE.
void upgradeJournal(run::Session& s);

// The whole start in order; fillLists receives the warehouse entries.
void runFormStart(run::Session& s, connection::TDataModPub& module,
                  const std::function<void(const std::vector<std::string>&)>& fillLists);

// TAX_SAL + 1 as statement text: general form, always with '.' as decimal point.
std::string taxDivisorText(const std::string& taxSal);
// A whole number read from a parameter text; 0 when empty or not a whole number.
int wholeNumberOr0(const std::string& text);

}  // namespace report
