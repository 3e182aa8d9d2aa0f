// A host folder with a database whose summary table the test fills directly, and the session
// and the scratch objects that the output works with.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "run/RunSettings.h"
#include "platform/dataset/DataSet.h"
#include "platform/sql/Sql.h"
#include "output/Output.h"
#include "run/Scratch.h"
#include "run/Session.h"
#include "support/TestDb.h"

namespace outputtest {

struct Row {
    std::string top, mid, pd;
    double qty = 0, amtTax = 0, salAmt = 0, cost = 0;
};

// Summary table layout of a line and level, as the aggregation creates it.
inline std::string summaryTableDdl(const std::string& name, int line, int level) {
    std::string ddl = "CREATE TABLE " + name + "( TOP_ITEMID VARCHAR(10), TOP_ITEMNAME VARCHAR(50),";
    if (level >= 1) ddl += " MID_ITEMID VARCHAR(10), MID_ITEMNAME VARCHAR(50),";
    if (level >= 2) ddl += " PD_ITEMID VARCHAR(10), PD_ITEMNAME VARCHAR(50),";
    ddl += " SAL_QTY DOUBLE PRECISION, AMT_TAX DOUBLE PRECISION, AMT_FREE DOUBLE PRECISION,"
           " SAL_AMT DOUBLE PRECISION, SAL_COST DOUBLE PRECISION, PROFIT_AMT DOUBLE PRECISION,"
           " T_PERS DOUBLE PRECISION, PROFIT DOUBLE PRECISION,";
    if (line == 1)
        ddl += " CASH_AMT DOUBLE PRECISION, REC_AMT DOUBLE PRECISION, REC_SAL DOUBLE PRECISION,"
               " REC_SALBK DOUBLE PRECISION, Man_AMT DOUBLE PRECISION,";
    return ddl + " DEF_PROFITPERS DOUBLE PRECISION)";
}

class OutputRun {
public:
    testsupport::TestDb db;
    run::RunSettings settings;
    testsupport::FakeRunContext ctx;
    run::Session session{db.conn(), settings, ctx};
    const run::ScratchNames names{"TMP_20201031120000", "TMP_202010311200002", "VIEW_20201031120000"};
    run::RunScratch scratch{db.conn(), names};

    explicit OutputRun(int line = 0, int level = 0) {
        ctx.host = db.dir();
        ctx.line = line;
        ctx.level = level;
        settings.TaxDivisor = "1.05";
        settings.ReportTitle = "測試商店";
        settings.Sign1 = "經理";
        settings.Sign2 = "會計";
        settings.Sign3 = "製表";
        run::rememberScratchNames(settings, names);
        createTables();
    }

    // The output of a run with the request of the context's fields.
    run::RunOutcome run() { return output::produceReport(session, ctx.request(), scratch); }

    // Recreates the run's scratch tables (a run's end drops them).
    void createTables() {
        db.exec("CREATE TABLE " + settings.DetailTableName + " (TOP_ITEMID VARCHAR(10))");
        db.exec(summaryTableDdl(settings.SummaryTableName, ctx.line, ctx.level));
    }

    void insert(const Row& r) {
        const double profit = r.salAmt - r.cost;
        std::string cols = "TOP_ITEMID,TOP_ITEMNAME,";
        std::string vals = "'" + r.top + "','大類" + r.top + "',";
        if (ctx.level >= 1) { cols += "MID_ITEMID,MID_ITEMNAME,"; vals += "'" + r.mid + "','中類" + r.mid + "',"; }
        if (ctx.level >= 2) { cols += "PD_ITEMID,PD_ITEMNAME,"; vals += "'" + r.pd + "','小類" + r.pd + "',"; }
        cols += "SAL_QTY,AMT_TAX,AMT_FREE,SAL_AMT,SAL_COST,PROFIT_AMT,PROFIT";
        vals += num(r.qty) + "," + num(r.amtTax) + "," + num(r.salAmt - r.amtTax) + "," + num(r.salAmt) + "," +
                num(r.cost) + "," + num(profit) + "," + (r.salAmt != 0 ? num(100 * profit / r.salAmt) : "0");
        db.exec("INSERT INTO " + settings.SummaryTableName + " (" + cols + ") VALUES (" + vals + ")");
    }
    void insert(const std::vector<Row>& rows) { for (const auto& r : rows) insert(r); }

    void receipt(const std::string& date, double give, double levy) {
        db.exec("INSERT INTO POS_MASTER (SAL_DATE,SAL_NO,STOCK_ID,GIVE,THEA_AMT) VALUES ('" + date + "','R" +
                std::to_string(++receipts_) + "','A01'," + num(give) + "," + num(levy) + ")");
    }

    bool relationExists(const std::string& name) { return db.relationExists(name); }
    bool scratchDropped() {
        return !relationExists(settings.SummaryTableName) && !relationExists(settings.DetailTableName);
    }
    bool hostFile(const std::string& name) const { return std::filesystem::exists(db.dir() + name); }
    dataset::DataSet loadSet(const std::string& name) const { return dataset::DataSet::load(db.dir() + name); }

    // Puts a copy of a library into the host folder under the preview module's name.
    void installModule(const std::string& library) const {
        std::filesystem::copy_file(library, db.dir() + "libZivAzazadu.so",
                                   std::filesystem::copy_options::overwrite_existing);
    }

private:
    static std::string num(double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return buf;
    }
    int receipts_ = 0;
};

// A text field of a data set row ("" for null, "<not text>" for other kinds).
inline std::string textOf(const dataset::DataSet& ds, size_t row, const std::string& field) {
    const auto& v = ds.get(row, field);
    if (std::holds_alternative<std::monostate>(v)) return "";
    if (auto s = std::get_if<std::string>(&v)) return *s;
    return "<not text>";
}
inline bool isNullField(const dataset::DataSet& ds, size_t row, const std::string& field) {
    return std::holds_alternative<std::monostate>(ds.get(row, field));
}

// One column of every row of a data set, as texts.
inline std::vector<std::string> column(const dataset::DataSet& ds, const std::string& field) {
    std::vector<std::string> out;
    for (size_t r = 0; r < ds.rowCount(); ++r) out.push_back(dataset::toText(ds.get(r, field)));
    return out;
}

}  // namespace outputtest
