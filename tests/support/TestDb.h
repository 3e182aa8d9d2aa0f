// Test fixtures: fresh embedded databases in temporary folders, and a run context of fields.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sql/Sql.h"
#include "run/RunContext.h"
#include "run/ReportRequest.h"

namespace testsupport {

// A temporary folder that is removed with the object, also when a test took rights away from
// something inside it. VURIDO_KEEP_TEST_DIRS keeps it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }  // with a trailing '/'
private:
    std::string path_;
};

// The sample database that vurido-sampledb makes from a seed (tiny size unless told): by
// default a UTF8 database filled through a UTF8 connection; charset and clientCharset choose others.
struct SampleSeed {
    uint64_t value = 1;
    std::string charset = "UTF8";
    std::string clientCharset = "UTF8";
    std::string size = "tiny";  // or "large": 1,000,000 store lines, some twenty seconds to make
};

// A fresh database file in a temporary folder that is also a host folder: it holds the build's
// report templates (rtm/, linked) and connections.ini with the entry [Orvane] naming the file.
// Made here with forced writes off, with the host schema and its indexes unless told otherwise;
// or made by the sample program.
class TestDb {
public:
    explicit TestDb(bool withSchema = true);
    explicit TestDb(SampleSeed seed);
    ~TestDb();
    const std::string& dir() const { return dir_.path(); }
    const std::string& path() const { return path_; }
    // The database as connections.ini names it: the file, or server + ":" + the file.
    const std::string& database() const { return database_; }
    sql::ConnectParams params() const;
    // From now on the database is reached through the server at address ("127.0.0.1/3051"),
    // by connections.ini and by the test's own connection alike.
    void useServer(const std::string& address);
    sql::Connection& conn();                     // opened on first use
    // Rewrites connections.ini with this ServerCharSet ("" leaves the key empty).
    void setServerCharSet(const std::string& charset);
    void exec(const std::string& statement);     // one statement, committed
    void script(const std::string& statements);  // ';'-separated statements
    // First column of the first row as text ("" when no row).
    std::string scalar(const std::string& select);
    // All rows as texts.
    std::vector<std::vector<std::string>> rows(const std::string& select);
    // Whether a table or view of that name is in the catalogue.
    bool relationExists(const std::string& name);
    void closeConn();
private:
    TempDir dir_;
    std::string path_, database_;
    std::string serverCharSet_ = "UTF8";
    sql::Connection conn_;
};

std::string readFile(const std::string& path);
// The lines of a text, without their line ends; a last line without one counts too.
std::vector<std::string> linesOf(const std::string& text);

// Runs a shell command; answers its exit status (-1 when it did not exit) and its standard
// output. Callers add their own redirections ("2>&1", ">/dev/null 2>&1").
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult runCommand(const std::string& command);
void writeFile(const std::string& path, const std::string& content);

// A run context that records the progress, with the options of a run as plain fields that
// request() turns into the run's request; the cost-reset gate ticks noReset.
class FakeRunContext : public run::RunContext {
public:
    std::string from = "2020/10/01", to = "2020/10/31";  // "yyyy/mm/dd"; anything else is no date
    std::string fromStock, toStock;                      // the warehouse list texts
    int level = 0, line = 0, sort = 0;
    bool showZero = false, noReset = false;
    std::string host;
    std::vector<std::string> memo;
    std::vector<int> gauge;   // every value set, in order
    int gaugeMax = 100;
    std::vector<run::CostResetProgress> resetDays;  // after each day of a cost reset
    std::vector<std::string> messages;
    std::vector<std::string> warnings;
    std::function<bool()> stopWhen;  // asked before every statement of a run; empty: never

    run::ReportRequest request() const;

    void setNoCostReset(bool t) override { noReset = t; }
    void clearMemo() override { memo.clear(); }
    void appendMemo(const std::string& l) override { memo.push_back(l); }
    void setGaugeMax(int m) override { gaugeMax = m; }
    void setGauge(int v) override { gauge.push_back(v); }
    void costResetProgress(const run::CostResetProgress& p) override { resetDays.push_back(p); }
    void showMessage(const std::string& t) override { messages.push_back(t); }
    void warn(const std::string& t) override { warnings.push_back(t); }
    std::string hostDir() override { return host; }
    bool stopRequested() override { return stopWhen && stopWhen(); }
};

}  // namespace testsupport
