// A report user with only the grants of tools/sampledb/report-user.sql: the script grants what
// the check's list says the runs use, and through a private server such a user runs both lines
// with the cost reset. Without one of them the check and the run name it before anything is
// written; the journal's upgrade, which takes the table's owner, is named with the statements
// that do it.
//
// The server of scripts/test.sh is a boot build, which takes every attachment for SYSDBA: this
// test starts one of its own that checks users and privileges (FBSERVER_CHECK_USERS).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "run/HostTables.h"
#include "support/ReportHost.h"

namespace {

using testsupport::ReportHost;
using testsupport::SampleSeed;

const char* const kUser = "VURIDO_REPORT";

std::vector<std::string> scriptGrants() {
    std::vector<std::string> grants;
    for (std::string line : testsupport::linesOf(testsupport::readFile(VURIDO_SOURCE_DIR "/tools/sampledb/report-user.sql"))) {
        if (line.rfind("GRANT ", 0) != 0) continue;
        if (!line.empty() && line.back() == ';') line.pop_back();
        grants.push_back(line);
    }
    return grants;
}

TEST(ReportUser, TheScriptGrantsWhatTheRunsUseAndNothingMore) {
    EXPECT_EQ(scriptGrants(), run::grantsFor(run::everyRunOf(nullptr), kUser));
}

std::string randomPassword() {
    std::random_device seed;
    std::mt19937_64 gen(seed());
    return "t" + std::to_string(gen());
}

// A port of the loopback address that nothing listens on now.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0;
    ::close(fd);
    return ok ? ntohs(a.sin_port) : 0;
}

// A private server that checks users and privileges, in a folder of its own.
class CheckingServer {
public:
    CheckingServer() {
        for (int attempt = 0; attempt < 3 && address_.empty(); ++attempt) {
            const std::string port = std::to_string(freePort());
            const auto r = testsupport::runCommand("FBSERVER_CHECK_USERS=1 bash " + script() + " start " +
                                                   testsupport::shellQuoted(dir_.path()) + " " + port + " 2>&1");
            if (r.status == 0) address_ = "127.0.0.1/" + port;
            else failure_ = r.output;
        }
    }
    ~CheckingServer() { testsupport::runCommand("bash " + script() + " stop " + testsupport::shellQuoted(dir_.path())); }
    const std::string& address() const { return address_; }
    const std::string& failure() const { return failure_; }
    std::string sysdbaPassword() const { return testsupport::readFile(dir_.path() + "sysdba.password"); }

private:
    static std::string script() { return testsupport::shellQuoted(VURIDO_SOURCE_DIR "/scripts/fbserver.sh"); }
    testsupport::TempDir dir_;
    std::string address_, failure_;
};

class AsReportUser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server.address().empty()) << "the checking server did not start: " << server.failure();
        // The test's own statements are SYSDBA's on that server.
        const char* before = std::getenv("ISC_PASSWORD");
        if (before) savedPassword = before;
        ::setenv("ISC_PASSWORD", server.sysdbaPassword().c_str(), 1);
        host.closeConn();
        host.useServer(server.address());
        host.exec("CREATE OR ALTER USER " + std::string(kUser) + " PASSWORD '" + password + "'");
        created = true;
        host.closeConn();
        testsupport::writeFile(host.file("connections.ini"), "[Orvane]\nDatabase=" + host.database() +
                                                                 "\nUser_Name=" + kUser + "\nPassword=" + password +
                                                                 "\nServerCharSet=UTF8\n");
    }
    void TearDown() override {
        if (created) {
            host.closeConn();
            try {
                host.exec("DROP USER " + std::string(kUser));
            } catch (const std::exception&) {
            }
            host.closeConn();
        }
        if (savedPassword) ::setenv("ISC_PASSWORD", savedPassword->c_str(), 1);
        else ::unsetenv("ISC_PASSWORD");
    }
    testsupport::CommandResult check() {
        host.closeConn();
        return testsupport::runCommand(testsupport::reportCommand(host.dir(), "--check") + " 2>&1");
    }
    std::string journalRows() {
        const std::string n = host.scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP");
        host.closeConn();
        return n;
    }

    CheckingServer server;
    ReportHost host{SampleSeed{1}};
    std::string password = randomPassword();
    std::optional<std::string> savedPassword;
    bool created = false;
};

TEST_F(AsReportUser, RunsBothLinesWithTheCostReset) {
    // Without a grant the check names each privilege, and what gives it.
    auto r = check();
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("PUB_PARAM: the user VURIDO_REPORT has no SELECT privilege on it (the tax rate; the report's "
                            "title; whether the cost reset may run; the promotion cost stage; the cost column of the "
                            "report; GRANT SELECT ON PUB_PARAM TO USER VURIDO_REPORT)"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("CREATE TABLE: the user VURIDO_REPORT has no CREATE TABLE privilege"), std::string::npos)
        << r.output;

    sql::runScript(host.conn(), testsupport::readFile(VURIDO_SOURCE_DIR "/tools/sampledb/report-user.sql"));
    // The sample's journal is in its former layout: the user may not upgrade it.
    r = check();
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("X_DAYPOS_TEMP: the dialog's start brings the cost reset's journal to its layout (adds "
                            "CHG_DATE, moves the former CHG_DTAE into it), which the user VURIDO_REPORT may not"),
              std::string::npos)
        << r.output;
    host.script("ALTER TABLE X_DAYPOS_TEMP ADD CHG_DATE VARCHAR(20);"
                "UPDATE X_DAYPOS_TEMP SET CHG_DATE = CHG_DTAE WHERE CHG_DATE IS NULL;"
                "ALTER TABLE X_DAYPOS_TEMP DROP CHG_DTAE");
    r = check();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("privilege"), std::string::npos) << r.output;

    const std::string journal = journalRows();
    for (const char* args : {"--from 2020/10/01 --to 2020/10/31 --level minor",
                             "--from 2020/10/09 --to 2020/10/09 --level middle --line materials --from-stock 01 "
                             "--to-stock 02"}) {
        const auto run = host.runReport(args);
        EXPECT_EQ(run.status, 0) << args << "\n" << run.output;
    }
    EXPECT_NE(journalRows(), journal) << "the cost reset journaled no day";
    EXPECT_EQ(host.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING 'TMP_' "
                          "OR RDB$RELATION_NAME STARTING 'VIEW_'"),
              "0");

    // Without its update of the wholesale costs the run stops before the cost reset writes a day.
    host.exec("REVOKE UPDATE (STD_COST) ON SAL_SUB FROM USER " + std::string(kUser));
    const std::string before = journalRows();
    const auto run = host.runReport("--from 2020/10/01 --to 2020/10/31 --level top");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("SAL_SUB.STD_COST: the user VURIDO_REPORT has no UPDATE (STD_COST) privilege on it (the "
                              "costs the cost reset writes; GRANT UPDATE (STD_COST) ON SAL_SUB TO USER VURIDO_REPORT)"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(journalRows(), before);
}

}  // namespace
