#include "Check.h"

#include "BatchContext.h"

#include <cstdio>
#include <optional>

#include "connection/DataModPub.h"
#include "platform/host/HostDir.h"
#include "report/FormStart.h"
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
    for (const auto& f : run::checkHostTables(c, run::everyRunOf(known ? &*known : nullptr), true)) {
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
