// What several benchmarks share: where a database is reached (embedded or through the private
// server of scripts/bench.sh), copies of a database, the floor reads of the two business lines,
// and the peak resident memory.
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/sql/Sql.h"

namespace bench {

// The server that scripts/bench.sh started ("127.0.0.1/PORT"), or "" when there is none.
inline std::string serverAddress() {
    const char* s = std::getenv("VURIDO_FB_SERVER");
    return s ? s : "";
}

// The file itself (embedded), or the file through the server when one is named.
inline sql::ConnectParams paramsFor(const std::string& file, const std::string& server = {}) {
    sql::ConnectParams p;
    const std::string path = std::filesystem::absolute(file).lexically_normal().string();
    p.database = server.empty() ? path : server + ":" + path;
    p.user = "SYSDBA";
    return p;
}

inline void copyDatabase(const std::string& from, const std::string& to) {
    std::filesystem::remove(to);
    std::filesystem::copy_file(from, to);
}

// Peak resident memory of this process so far, in MB.
inline double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// "yyyy/mm/dd" as a date literal: a bound or literal DATE scans faster than a text.
inline std::string isoDate(const std::string& yyyymmdd) {
    std::string d = yyyymmdd;
    for (char& c : d)
        if (c == '/') c = '-';
    return "DATE '" + d + "'";
}

// The floor of a supermarket run: one grouped read of the seven figures over the same lines.
inline std::string storeFloor(const std::string& cost, const std::string& from, const std::string& to) {
    const std::string net = "AMT-DIS_SHARE-TTT_SHARE";
    return "SELECT PD_ITEMID || '', SUM(SAL_QTY),"
           " SUM(CASE WHEN TAX_KIND = '應稅' THEN " + net + " END),"
           " SUM(CASE WHEN TAX_KIND = '免稅' THEN " + net + " END),"
           " SUM(CASE WHEN TAX_KIND = '會員免稅' THEN " + net + " END),"
           " SUM(" + net + "), SUM(" + cost + "*SAL_QTY),"
           " SUM(CASE WHEN TAX_KIND = '應稅' THEN FREE_TAX*SAL_QTY END)"
           " FROM POS_SUB WHERE SAL_DATE BETWEEN " + isoDate(from) + " AND " + isoDate(to) +
           " GROUP BY PD_ITEMID || ''";
}

// The floor of a materials run: every figure in one grouped read over its four sources.
inline std::string materialsFloor(const std::string& cost, const std::string& from, const std::string& to) {
    const std::string range = " BETWEEN " + isoDate(from) + " AND " + isoDate(to);
    const std::string net = "AMT-DIS_SHARE-TTT_SHARE";
    const std::string wq = "(QTY+COALESCE(GIVE_QTY,0))";
    return "SELECT ITEM, SUM(REC_SAL), SUM(REC_SALBK), SUM(COST), SUM(QTY), SUM(CASH), SUM(MAN),"
           " SUM(TAXED), SUM(FREE), SUM(AMOUNT) FROM ("
           " SELECT PD_ITEMID || '' ITEM, AMT REC_SAL, NULL REC_SALBK, " + cost + "*" + wq + " COST, " + wq +
           " QTY, NULL CASH, NULL MAN, NULL TAXED, NULL FREE, NULL AMOUNT FROM SAL_SUB WHERE BILL_DATE" + range +
           " UNION ALL SELECT PD_ITEMID || '', NULL, -AMT, -" + cost + "*" + wq + ", -" + wq +
           ", NULL, NULL, NULL, NULL, NULL FROM SALBK_SUB WHERE BILL_DATE" + range +
           " UNION ALL SELECT B.PD_ITEMID || '', NULL, NULL, NULL, B.SAL_QTY,"
           " CASE WHEN A.MAN_SALE = 'N' THEN B.AMT-B.DIS_SHARE-B.TTT_SHARE END,"
           " CASE WHEN A.MAN_SALE = 'Y' THEN B.AMT-B.DIS_SHARE-B.TTT_SHARE END, NULL, NULL, NULL"
           " FROM POS_MASTER A INNER JOIN POS_SUB B ON A.SAL_DATE = B.SAL_DATE AND A.SAL_NO = B.SAL_NO"
           " WHERE A.SAL_DATE" + range +
           " UNION ALL SELECT PD_ITEMID || '', NULL, NULL, " + cost + "*SAL_QTY, NULL, NULL, NULL,"
           " CASE WHEN TAX_KIND = '應稅' THEN " + net + " END,"
           " CASE WHEN TAX_KIND IN ('免稅','會員免稅') THEN " + net + " END, " + net +
           " FROM POS_SUB WHERE SAL_DATE" + range + ") GROUP BY ITEM";
}

// The first row's value of a read, as text.
inline std::string firstValue(sql::Connection& c, const std::string& text, int column = 0) {
    sql::Query q(c);
    q.setText(text);
    q.open();
    return q.text(column);
}

// The last 30 days of the store sales, first and last.
inline std::pair<std::string, std::string> lastThirtyDays(sql::Connection& c) {
    return {firstValue(c, "SELECT DATEADD(-29 DAY TO MAX(SAL_DATE)) FROM POS_SUB"),
            firstValue(c, "SELECT MAX(SAL_DATE) FROM POS_SUB")};
}

// Every day of the range open for the cost reset: its journal rows and its closings deleted
// (the benchmarks work on copies).
inline void openDaysForReset(sql::Connection& c, const std::string& from, const std::string& to) {
    for (const char* table : {"X_DAYPOS_TEMP", "X_DAYPOS_MASTER", "X_DAYSPOS_MASTER"})
        c.execute(std::string("DELETE FROM ") + table + " WHERE SAL_DATE BETWEEN '" + from + "' AND '" + to + "'");
}

// Runs a read and fetches its rows; answers their number.
inline size_t readAll(sql::Connection& c, const std::string& text) {
    sql::Query q(c);
    q.setText(text);
    q.open();
    return q.rowCount();
}

}  // namespace bench
