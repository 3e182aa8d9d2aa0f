// A sample shop database reached through the private server (VURIDO_FB_SERVER), for the tests
// of several workstations at once; they fail without a server.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "support/ReportHost.h"
#include "support/Required.h"

namespace concurrencytest {

using namespace testsupport;

// gfix -v -full of a database through the server, with no attachment of the tests left; "" when
// clean.
inline std::string validationOf(TestDb& db) {
    db.closeConn();
    const auto r = runCommand("gfix -v -full -user SYSDBA " + shellQuoted(db.database()) + " 2>&1");
    return r.status == 0 ? r.output : "gfix exit " + std::to_string(r.status) + ": " + r.output;
}

class OverServer : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string server = privateServer();
        ASSERT_FALSE(server.empty()) << kNoPrivateServer;
        shop.useServer(server);
        shop.closeConn();
    }

    // The scratch relations in the database now.
    std::set<std::string> scratchRelations() {
        std::set<std::string> names;
        for (const auto& row : shop.rows("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                                         "RDB$RELATION_NAME STARTING 'TMP_' OR RDB$RELATION_NAME STARTING 'VIEW_'"))
            names.insert(row[0]);
        shop.closeConn();
        return names;
    }

    // The attachments of programs other than this test (the server's own ones aside).
    int attachments() {
        const std::string n = shop.scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                          "AND MON$SYSTEM_FLAG = 0");
        shop.closeConn();
        return std::stoi(n);
    }

    // gfix -v -full of the shop's database; "" when clean.
    std::string validation() { return validationOf(shop); }

    ReportHost shop{SampleSeed{}};
};

}  // namespace concurrencytest
