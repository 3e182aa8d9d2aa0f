// Sales fixture of the report runs: categories, store lines, receipts, wholesale bills and
// returns on a real embedded database, and a run context of fields.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "aggregation/Aggregation.h"
#include "report/RunDriver.h"
#include "run/Scratch.h"
#include "platform/host/HostDir.h"
#include "support/TestDb.h"

namespace runfixture {

using run::Materials;
using run::Supermarket;
using testsupport::FakeRunContext;
using testsupport::TestDb;

// Categories: P5 stands under two middle categories (two skeleton rows); P9's middle category
// has no top category and P8 has no middle category, so neither gets a detail row.
inline const char* const kCategories = R"(
INSERT INTO PROD_TOPITEM VALUES ('T1','Top1');
INSERT INTO PROD_TOPITEM VALUES ('T2','Top2');
INSERT INTO PROD_HIITEM VALUES ('T1','M1','Mid1');
INSERT INTO PROD_HIITEM VALUES ('T1','M2','Mid2');
INSERT INTO PROD_HIITEM VALUES ('T2','M3','Mid3');
INSERT INTO PROD_HIITEM VALUES ('TX','M9','Orphan');
INSERT INTO PROD_ITEM VALUES ('M1','P1','Item1',NULL);
INSERT INTO PROD_ITEM VALUES ('M1','P2','Item2',25);
INSERT INTO PROD_ITEM VALUES ('M2','P3','Item3',0);
INSERT INTO PROD_ITEM VALUES ('M3','P4','Item4',100);
INSERT INTO PROD_ITEM VALUES ('M3','P5','Item5',NULL);
INSERT INTO PROD_ITEM VALUES ('M2','P5','Item5b',NULL);
INSERT INTO PROD_ITEM VALUES ('M9','P9','Orphan',NULL);
INSERT INTO PROD_ITEM VALUES ('MX','P8','NoMid',NULL)
)";

// Store lines: (SAL_DATE, SAL_NO, PROD_ID, PD_ITEMID, STOCK_ID, TAX_KIND, SAL_QTY, AMT, DIS_SHARE,
// TTT_SHARE, FREE_TAX, STD_COST, AVG_COST).
inline const char* const kStoreLines = R"(
INSERT INTO POS_SUB VALUES ('2020-10-05','R1','A','P1','S1','應稅',2,100,10,5,3,30,31);
INSERT INTO POS_SUB VALUES ('2020-10-06','R2','A','P1','S2','免稅',1,50,0,0,0,20,20);
INSERT INTO POS_SUB VALUES ('2020-10-07','R3','A','P1','S3','會員免稅',3,30,0,0,1,5,5);
INSERT INTO POS_SUB VALUES ('2020-10-08','R4','A','P1','S1','其他',1,40,0,0,0,10,10);
INSERT INTO POS_SUB VALUES ('2020-10-09','R5','A','P1','S1','應稅',4,60,NULL,0,2,10,10);
INSERT INTO POS_SUB VALUES ('2020-11-01','R7','A','P1','S1','應稅',100,1000,0,0,0,1,1);
INSERT INTO POS_SUB VALUES ('2020-09-30','R8','A','P1','S1','應稅',100,1000,0,0,0,1,1);
INSERT INTO POS_SUB VALUES ('2020-10-10','R6','B','P2','S1','應稅',1,200,0,0,0,100,100);
INSERT INTO POS_SUB VALUES ('2020-10-11','R9','C','P5','S2','免稅',2,20,0,0,0,4,4);
INSERT INTO POS_SUB VALUES ('2020-10-12','R9','D','P9','S1','應稅',5,500,0,0,0,1,1);
INSERT INTO POS_SUB VALUES ('2020-10-13','R10','E','P3','S1','應稅',1,10,0,NULL,0,3,3)
)";

// Receipts: R3 is neither 'N' nor 'Y'; R4 has no receipt; R7 lies outside the range.
inline const char* const kReceipts = R"(
INSERT INTO POS_MASTER VALUES ('2020-10-05','R1','S1','N',0,0,'N',0,0);
INSERT INTO POS_MASTER VALUES ('2020-10-06','R2','S2','Y',0,0,'N',0,0);
INSERT INTO POS_MASTER VALUES ('2020-10-07','R3','S3','X',0,0,'N',0,0);
INSERT INTO POS_MASTER VALUES ('2020-10-09','R5','S1','N',0,0,'N',0,0);
INSERT INTO POS_MASTER VALUES ('2020-10-10','R6','S1','N',0,0,'N',0,0);
INSERT INTO POS_MASTER VALUES ('2020-10-11','R9','S2','Y',0,0,'N',0,0);
INSERT INTO POS_MASTER VALUES ('2020-11-01','R7','S1','N',0,0,'N',0,0)
)";

// Wholesale bills and returns: (MASTERBILLID, PROD_ID, PD_ITEMID, STOCK_ID, BILL_DATE, AMT, QTY,
// GIVE_QTY, STD_COST, AVG_COST). P2 has only a line without a given quantity; P3 only a return.
inline const char* const kWholesale = R"(
INSERT INTO SAL_SUB VALUES ('B1','A','P1','S1','2020-10-05',300,3,1,10,10);
INSERT INTO SAL_SUB VALUES ('B2','A','P1','S2','2020-10-06',100,2,NULL,10,10);
INSERT INTO SAL_SUB VALUES ('B3','A','P1','S1','2020-11-05',999,9,9,10,10);
INSERT INTO SAL_SUB VALUES ('B4','B','P2','S1','2020-10-10',80,2,NULL,10,10);
INSERT INTO SALBK_SUB VALUES ('K1','A','P1','S1','2020-10-07',50,1,0,10,10);
INSERT INTO SALBK_SUB VALUES ('K2','E','P3','S1','2020-10-08',20,2,NULL,5,5)
)";

inline const char* const kClosedDayInRange = "INSERT INTO X_DAYPOS_MASTER VALUES ('2020-10-20', 0)";

using Row = std::map<std::string, std::string>;

// A database with the fixture, a session on it and a run context of fields.
class RunFixture : public ::testing::Test {
protected:
    TestDb db;
    FakeRunContext ctx;
    run::RunSettings settings;
    std::unique_ptr<run::Session> session;

    void SetUp() override {
        db.script(kCategories);
        db.script(kStoreLines);
        db.script(kReceipts);
        db.script(kWholesale);
        ctx.host = db.dir();
        settings.CostYN = "N";
        settings.CostColumn = "STD_COST";
        session = std::make_unique<run::Session>(run::Session{db.conn(), settings, ctx});
    }

    // A whole run that stops before the output and keeps its scratch tables.
    run::RunOutcome runLine(int line, int level) {
        ctx.level = level;
        ctx.line = line;
        return report::runReport(*session, ctx.request(), [](run::Session&, const run::ReportRequest&, run::RunScratch& scratch) {
            scratch.keep();
            return run::RunOutcome::Produced;
        });
    }

    std::vector<Row> rowsOf(const std::string& table, const std::string& columns, const std::string& orderBy) {
        auto rows = db.rows("SELECT " + columns + " FROM " + table + " ORDER BY " + orderBy);
        std::vector<std::string> names;
        std::string rest = columns;
        for (size_t p; (p = rest.find(',')) != std::string::npos; rest = rest.substr(p + 1)) names.push_back(rest.substr(0, p));
        names.push_back(rest);
        std::vector<Row> out;
        for (auto& r : rows) {
            Row m;
            for (size_t i = 0; i < names.size(); ++i) m[names[i]] = r[i];
            out.push_back(m);
        }
        return out;
    }
    // The detail row of a minor category under a middle category.
    Row detail(const std::string& item, const std::string& mid, const std::string& columns) {
        auto rows = rowsOf(settings.DetailTableName + " WHERE PD_ITEMID = '" + item + "' AND MID_ITEMID = '" + mid + "'",
                           columns, "1");
        EXPECT_EQ(rows.size(), 1u) << item;
        return rows.empty() ? Row{} : rows[0];
    }
    bool exists(const std::string& relation) { return db.relationExists(relation); }
};

inline const std::string kStoreColumns = "SAL_QTY,AMT_TAX,AMT_FREE,SAL_AMT,SAL_COST,FREE_TAX";
inline const std::string kMaterialColumns = "SAL_QTY,AMT_TAX,AMT_FREE,SAL_AMT,SAL_COST,CASH_AMT,REC_AMT,REC_SAL,REC_SALBK,Man_AMT";

}  // namespace runfixture
