// A ServerCharSet that cannot be used ends the run before anything is written, with an error
// that names the connection entry, its file and the set.
#include <gtest/gtest.h>

#include <string>

#include "support/ReportHost.h"

namespace {

struct Unusable {
    const char* name;
    const char* set;
    const char* why;  // what the message says beside the names
};

void PrintTo(const Unusable& u, std::ostream* os) { *os << u.set; }

class UnusableSet : public ::testing::TestWithParam<Unusable> {};

TEST_P(UnusableSet, EndsTheRunBeforeAnyWrite) {
    testsupport::ReportHost host;
    host.setServerCharSet(GetParam().set);
    const auto run = host.runReport("--from 2020/10/01 --to 2020/10/31 --no-cost-reset");
    EXPECT_EQ(run.status, 1) << run.output;
    for (const std::string& part : {std::string("'Orvane'"), host.file("connections.ini"), std::string(GetParam().set),
                                    std::string(GetParam().why)})
        EXPECT_NE(run.output.find(part), std::string::npos) << "no \"" << part << "\" in:\n" << run.output;
    EXPECT_EQ(host.scalar("SELECT COUNT(*) FROM SYS_RPTDATA"), "0");  // the registration is the first write
}

INSTANTIATE_TEST_SUITE_P(Sets, UnusableSet,
                         ::testing::Values(Unusable{"UnknownToTheServer", "NO_SUCH_SET", "is not defined"},
                                           Unusable{"UnknownToIconv", "CYRL", "no converter"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
