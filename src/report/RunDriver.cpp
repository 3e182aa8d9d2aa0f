#include "report/RunDriver.h"

#include <cctype>

#include "aggregation/Aggregation.h"
#include "costing/CostReset.h"
#include "run/Scratch.h"
#include "output/Output.h"
#include "platform/host/HostDir.h"

namespace report {

namespace {

// The run dates are composed into statement text: anything but "yyyy/mm/dd" is refused.
std::string checkedDate(const std::string& date) {
    bool ok = date.size() == 10 && date[4] == '/' && date[7] == '/';
    for (size_t i = 0; ok && i < date.size(); ++i)
        if (i != 4 && i != 7) ok = std::isdigit(static_cast<unsigned char>(date[i])) != 0;
    if (!ok) throw run::InvalidDate("'" + date + "' is not a valid date");
    return date;
}

void generateNames(run::Session& s, int line) {
    run::RunSettings& st = s.settings;
    st.DetailTableName = "TMP_" + run::scratchTimestamp();
    st.SummaryTableName = "TMP_" + run::scratchTimestamp() + "2";
    if (line == aggregation::Materials) st.StoreViewName = "VIEW_" + run::scratchTimestamp();
}

run::RunValues readWorkingValues(run::Session& s, int line) {
    run::RunValues v;
    v.fromDate = checkedDate(s.ctx.fromDate());
    v.toDate = checkedDate(s.ctx.toDate());
    v.fromStockId = run::stockIdOf(s.ctx.fromStockText());
    v.toStockId = run::stockIdOf(s.ctx.toStockText());
    v.line = line;
    return v;
}

}  // namespace

bool costResetGate(run::Session& s) {
    if (s.settings.CostYN != "Y") s.ctx.setNoCostReset(true);
    return !s.ctx.noCostReset() && s.settings.CostKind == 0;
}

run::RunOutcome runReport(run::Session& s, int line, const OutputStep& output) {
    generateNames(s, line);                       // 1
    run::SpeedButtonTMPClick(s);               // 2
    s.ctx.clearMemo();                            // 3
    s.ctx.setGaugeMax(5);
    s.ctx.setGauge(0);
    const std::string host = s.ctx.hostDir();     // 4
    hostdir::deleteFile(host + "temp.cds");
    hostdir::deleteFile(host + "temp2.cds");
    const run::RunValues v = readWorkingValues(s, line);  // 5
    s.ctx.appendMemo("資料建置中....");           // 6
    if (costResetGate(s)) costing::bsSkinButton3Click(s);      // 7, 8
    s.ctx.setGauge(1);                            // 9
    s.ctx.appendMemo("Reset....");
    aggregation::buildAndAggregate(s, v);                      // 10 to 13
    return output(s, v);                          // 14
}

run::RunOutcome SpeedButton1Click(run::Session& s) { return runReport(s, aggregation::Supermarket, output::runOutput); }
run::RunOutcome SpeedButton2Click(run::Session& s) { return runReport(s, aggregation::Materials, output::runOutput); }

}  // namespace report
