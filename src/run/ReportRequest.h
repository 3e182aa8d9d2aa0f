// What a report run is asked to do, captured once when the run starts: by the dialog from its
// controls, by the batch command from its flags, by tests from fields. The engine takes the
// options from it and from nowhere else; it never changes during the run.
#pragma once

#include <string>

#include "platform/sql/Sql.h"

#include "run/Report.h"
#include "run/RunDate.h"
#include "run/SortOrder.h"

namespace run {

struct ReportRequest {
    Line BusinessLine = Supermarket;
    int CategoryLevel = kTopLevel;  // 0 top, 1 middle, 2 minor category
    int SortOrder = kCodeOrder;     // an index of kSortOrders (run/SortOrder.h); supermarket line only
    bool ShowZeroQty = false;       // list categories whose figures are all zero
    bool NoCostReset = false;       // the do-not-reset-cost switch as the run started
    RunDate FromDate, ToDate;       // a date edit without a date is refused when the run takes its dates
    // The warehouse list texts as shown ("STOCK_ID,STOCK_NAME", or "" when none is chosen); the
    // report's header prints them.
    std::string FromStockText, ToStockText;

    // The ids: each list text up to its first ","; "" when it has none.
    std::string FromStockId() const;
    std::string ToStockId() const;
    // The warehouse filter applies when both ids are non-empty after trimming; the ids are
    // used untrimmed.
    bool warehouseFilter() const;
    const char* lineCaption() const { return kLineCaptions[BusinessLine == Materials ? 1 : 0]; }
};

// The part of a warehouse list text before its first ","; "" when there is none.
std::string stockIdOf(const std::string& listText);

// What a run is not started for, said before anything is touched: the batch command's usage
// errors (exit status 2), the dialog's messages before any statement runs.

// A range of more days than this is long: the cost reset works day by day, and over years it
// takes hours. The batch command asks for --long-range, the dialog for a confirmation.
inline constexpr int kLongRangeDays = 366;
int rangeDays(const ReportRequest& r);  // days of the range, both ends counted; 0 without two dates
bool isLongRange(const ReportRequest& r);

// The first reason the request cannot run, "" when it can: the start date after the end date,
// a warehouse id longer than the sales tables' STOCK_ID (warehouseIdChars; 0: not known).
// A date edit without a date is left to the run, which refuses it itself.
std::string refusalOf(const ReportRequest& r, int warehouseIdChars);
// The same for one warehouse id as typed (the batch command's --from-stock): also one that is
// not UTF-8 text, or holds the list separator ",", which the lists could never show as one id.
std::string warehouseIdRefusal(const std::string& id, int warehouseIdChars);

// The characters of the narrowest STOCK_ID among the sales tables that the warehouse filter
// reads (a longer id would end a run with "string right truncation"); 0 when none has one.
int warehouseIdChars(sql::Connection& c);

}  // namespace run
