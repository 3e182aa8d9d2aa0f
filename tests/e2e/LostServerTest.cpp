// The database server is killed and started again while a run works: the run ends with an
// error naming the server, the day in progress is not kept, the run's scratch tables are gone,
// and the next run on the same connection module connects again and completes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "connection/DataModPub.h"
#include "report/FormStart.h"
#include "report/RunDriver.h"
#include "run/RunSettings.h"
#include "support/ReportHost.h"

namespace {

using testsupport::runCommand;
using testsupport::shellQuoted;

// A port nobody listens on now.
int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// A private server of the test's own, which the test may kill.
class OwnServer {
public:
    OwnServer() : port_(freePort()) { start(); }
    ~OwnServer() { runCommand(script() + " stop " + shellQuoted(dir_.path()) + " >/dev/null 2>&1"); }
    void start() {
        const auto r = runCommand(script() + " start " + shellQuoted(dir_.path()) + " " + std::to_string(port_) + " 2>&1");
        if (r.status != 0) throw std::runtime_error("the test's server did not start: " + r.output);
    }
    void killAndRestart() {
        const std::string pid = testsupport::readFile(dir_.path() + "server.pid");
        ::kill(std::stoi(pid), SIGKILL);
        for (int i = 0; i < 100 && ::kill(std::stoi(pid), 0) == 0; ++i) usleep(20000);
        start();
    }
    std::string address() const { return "127.0.0.1/" + std::to_string(port_); }
    std::string password() const { return testsupport::readFile(dir_.path() + "sysdba.password"); }

private:
    static std::string script() { return "bash " + shellQuoted(std::string(VURIDO_SOURCE_DIR) + "/scripts/fbserver.sh"); }
    testsupport::TempDir dir_;
    int port_;
};

// The run's progress, with a hook on one memo line.
class HookedContext : public testsupport::FakeRunContext {
public:
    std::function<void(const std::string&)> onMemo;
    void appendMemo(const std::string& l) override {
        FakeRunContext::appendMemo(l);
        if (onMemo) onMemo(l);
    }
};

TEST(LostServer, RunEndsNamingTheServerKeepsNothingHalfDoneAndTheNextRunReconnects) {
    OwnServer server;
    testsupport::ReportHost host(testsupport::SampleSeed{1});
    host.closeConn();
    const std::string database = server.address() + ":" + host.path();
    testsupport::writeFile(host.file("connections.ini"), "[Orvane]\nDatabase=" + database +
                                                             "\nUser_Name=SYSDBA\nPassword=" + server.password() + "\n");

    connection::TDataModPub module(host.dir());
    run::RunSettings settings;
    HookedContext ctx;
    ctx.host = host.dir();
    ctx.from = "2020/10/13";
    ctx.to = "2020/10/20";
    run::Session s{module.SQLConnection1(), settings, ctx};
    report::runFormStart(s, module, [](const std::vector<std::string>&) {});
    auto scalar = [&](const std::string& select) {
        return sql::open(module.SQLConnection1(), {select}).text(0);
    };
    const std::string costsOfTheDay = scalar("SELECT SUM(STD_COST) FROM POS_SUB WHERE SAL_DATE = DATE '2020-10-15'");

    // In the middle of the third day's stages (2020/10/15, after its first writes).
    int stage3 = 0;
    ctx.onMemo = [&](const std::string& line) {
        if (line == "成本重置中...3" && ++stage3 == 3) server.killAndRestart();
    };
    const auto noOutput = [](run::Session&, const run::ReportRequest&, run::RunScratch&) {
        return run::RunOutcome::Produced;
    };
    try {
        report::runReport(s, ctx.request(), noOutput);
        FAIL() << "the run went on past the lost server";
    } catch (const sql::ConnectionLost& e) {
        EXPECT_NE(std::string(e.what()).find("the database server " + server.address()), std::string::npos) << e.what();
    }
    ctx.onMemo = nullptr;

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP WHERE SAL_DATE BETWEEN DATE '2020-10-13' AND DATE '2020-10-14'"),
              "2");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP WHERE SAL_DATE >= DATE '2020-10-15'"), "0");
    EXPECT_EQ(scalar("SELECT SUM(STD_COST) FROM POS_SUB WHERE SAL_DATE = DATE '2020-10-15'"), costsOfTheDay);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'TMP_'"), "0");

    EXPECT_EQ(report::runReport(s, ctx.request(), noOutput), run::RunOutcome::Produced);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP WHERE SAL_DATE >= DATE '2020-10-15'"), "6");
}

}  // namespace
