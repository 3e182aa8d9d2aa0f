#include "output/Output.h"

#include "run/Scratch.h"
#include "output/Figures.h"
#include "output/Handoff.h"
#include "output/ReportDataSets.h"

namespace output {

run::RunOutcome runOutput(run::Session& s, const run::RunValues& v) {
    SummaryFigures figures;
    composeInputLines(s, v, figures);
    voucherFigures(s, v, figures);
    grandTotal(s, figures);
    if (figures.GrandSalesTotal == 0) {
        s.ctx.showMessage("查無資料.....");
        run::SpeedButtonTMPClick(s);
        return run::RunOutcome::NoData;
    }

    dataset::DataSet detail;  // CDS_QUERY
    writeShares(s, detail, figures.GrandSalesTotal);
    readReportRows(s, v, detail);
    s.ctx.setGauge(3);

    if (v.line == Materials) s.ctx.appendMemo(s.settings.SummaryTableName);
    s.ctx.appendMemo("暫存資料建置中...");

    dataset::DataSet summary;  // cds
    fillSummaryRow(s, v, figures, summary);
    s.ctx.setGauge(4);

    handOff(s, v, detail, summary);
    return run::RunOutcome::Produced;
}

}  // namespace output
