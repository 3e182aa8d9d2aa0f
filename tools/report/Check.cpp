#include "Check.h"

#include "BatchContext.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "connection/DataModPub.h"
#include "platform/host/HostDir.h"
#include "platform/ini/Ini.h"
#include "report/FormStart.h"
#include "report/RunDriver.h"
#include "run/HostTables.h"
#include "run/RunSettings.h"
#include "run/Scratch.h"
#include "run/Session.h"

namespace batch {

namespace {

// A run context for the settings read alone: no progress, no messages.
class SilentContext : public run::RunContext {
public:
    explicit SilentContext(std::string host) : host_(std::move(host)) {}
    void setNoCostReset(bool) override {}
    void clearMemo() override {}
    void appendMemo(const std::string&) override {}
    void setGaugeMax(int) override {}
    void setGauge(int) override {}
    void showMessage(const std::string&) override {}
    std::string hostDir() override { return host_; }

private:
    std::string host_;
};

// What a run takes from the host folder: the template of each line and level, which the preview
// module needs after the cost reset has written its days, and login.ini's signature lines.
std::vector<run::HostFinding> hostFolderFindings(const std::string& hostDir) {
    std::vector<run::HostFinding> findings;
    for (const std::string& missing : report::missingTemplates(hostDir)) findings.push_back({missing});
    const std::string login = hostDir + "login.ini";
    if (!hostdir::fileExists(login))
        findings.push_back({"warning: " + login + ": missing: the report's signature lines (section [login], keys "
                            "SING1, SING2, SING3) stay empty", true});
    else if (ini::readString(login, "login", "SING1", "").empty() && ini::readString(login, "login", "SING2", "").empty() &&
             ini::readString(login, "login", "SING3", "").empty())
        findings.push_back({"warning: " + login + ": no signature lines in section [login] (keys SING1, SING2, "
                            "SING3): the report's signature lines stay empty", true});
    return findings;
}

}  // namespace

int runCheck(const Options& o) {
    hostdir::setHostFolder(o.hostDir);
    connection::TDataModPub module(o.hostDir);
    endAttachWaitsAtAStop(module.SQLConnection1());
    module.connect();
    sql::Connection& c = module.SQLConnection1();

    // The settings say whether the cost reset can run and which cost column the runs read;
    // without them every run is assumed.
    run::RunSettings settings;
    SilentContext ctx(o.hostDir);
    run::Session s{c, settings, ctx};
    std::optional<run::RunSettings> known;
    try {
        report::loadRunSettings(s);
        known = settings;
    } catch (const std::exception&) {
    }

    int missing = 0, warnings = 0;
    std::vector<run::HostFinding> findings =
        run::checkHostTables(c, run::everyRunOf(known ? &*known : nullptr), true).findings;
    for (auto& f : hostFolderFindings(o.hostDir)) findings.push_back(std::move(f));
    for (const auto& f : findings) {
        std::printf("%s\n", f.line.c_str());
        ++(f.warning ? warnings : missing);
    }
    // What runs that ended without their cleanup left: dropped here as at a run's start.
    const run::StaleScratch sweep = run::dropStaleScratch(c);
    for (const std::string& name : sweep.dropped)
        std::printf("dropped %s, a scratch relation left by a run that ended\n", name.c_str());
    for (const std::string& failure : sweep.failed) {
        std::printf("warning: cannot drop a scratch relation left by a run that ended: %s\n", failure.c_str());
        ++warnings;
    }
    const auto count = [](int n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    std::string last = missing == 0 ? std::string("nothing is missing") : std::to_string(missing) + " missing";
    if (warnings) last += (missing == 0 ? " (" : ", ") + count(warnings, "warning") + (missing == 0 ? ")" : "");
    std::printf("%s\n", last.c_str());
    std::fflush(stdout);
    return missing == 0 ? kProduced : kFailed;
}

}  // namespace batch
