/*
 * Turns the aggregated summary table into a report. One SummaryFigures object collects the texts
 * and totals step by step, and later steps read what earlier ones left there.
 */
#include "output/Output.h"

#include "output/Figures.h"
#include "output/Handoff.h"
#include "output/ReportDataSets.h"

namespace output {

run::RunOutcome produceReport(run::Session& s, const run::ReportRequest& r, run::RunScratch& scratch) {
    const std::string& summaryTable = scratch.names().summary;
    SummaryFigures figures;
    composeInputLines(r, figures);
    voucherFigures(s.conn, s.days, r, figures);
    grandTotal(s.conn, summaryTable, figures);
    // Stopping here also keeps a zero divisor out of writeShares. This path drops the scratch
    // objects itself, since handOff is not reached.
    if (figures.GrandSalesTotal == 0) {
        s.ctx.showMessage("查無資料.....");
        scratch.drop();
        return run::RunOutcome::NoData;
    }

    dataset::DataSet detail;  // CDS_QUERY
    writeShares(s.conn, summaryTable, figures.GrandSalesTotal);
    readReportRows(s.conn, r, summaryTable, detail);
    s.ctx.setGauge(3);

    if (r.BusinessLine == run::Materials) s.ctx.appendMemo(summaryTable);
    s.ctx.appendMemo("暫存資料建置中...");

    dataset::DataSet summary;  // cds
    fillSummaryRow(s, r, summaryTable, figures, summary);
    s.ctx.setGauge(4);

    handOff(s, r, scratch, detail, summary);
    return run::RunOutcome::Produced;
}

}  // namespace output
