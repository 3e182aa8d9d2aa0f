// The hand-off: template choice, "rpttemp.ini", the files, and the preview module missing,
// without ShowForm, present, failing, and loaded twice in a row.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "OutputFixture.h"
#include "output/Handoff.h"
#include "output/Output.h"
#include "platform/ini/Ini.h"

using namespace outputtest;

namespace {

bool moduleStillLoaded(const OutputRun& r) {
    void* h = ::dlopen((r.db.dir() + "libZivAzazadu.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

}  // namespace

TEST(Handoff, TemplateByLineAndLevel) {
    EXPECT_EQ(output::templateName(0, 0), "rtm\\Raduvo_03.rtm");
    EXPECT_EQ(output::templateName(0, 1), "rtm\\Vurido_02.rtm");
    EXPECT_EQ(output::templateName(0, 2), "rtm\\Raduvo_04.rtm");
    EXPECT_EQ(output::templateName(1, 0), "rtm\\Raduvo_13.rtm");
    EXPECT_EQ(output::templateName(1, 1), "rtm\\Raduvo_12.rtm");
    EXPECT_EQ(output::templateName(1, 2), "rtm\\Raduvo_14.rtm");
}

TEST(Handoff, ModuleMissingWritesEverythingAndDropsScratch) {
    OutputRun r(0, 1);
    testsupport::writeFile(r.db.dir() + "rpttemp.ini",
                           "[other]\nkey=value\n[rpttemp]\nrpt_name=old\nextra=keep\n");
    r.insert({{"01", "11", "", 1, 0, 10, 0}});
    try {
        r.run();
        FAIL() << "no error for a missing module";
    } catch (const output::EDLLLoadError& e) {
        EXPECT_STREQ(e.what(), "Unable to Load DLL");
    }
    EXPECT_TRUE(r.scratchDropped());
    EXPECT_TRUE(r.hostFile("temp.cds"));
    EXPECT_TRUE(r.hostFile("temp2.cds"));

    const std::string ini = r.db.dir() + "rpttemp.ini";
    const std::string host = r.db.dir();
    EXPECT_EQ(ini::readString(ini, "rpttemp", "rpt_name"), "FormRaduvo02");
    EXPECT_EQ(ini::readString(ini, "rpttemp", "path"), host + "rtm\\Vurido_02.rtm");
    EXPECT_EQ(ini::readString(ini, "rpttemp", "tempfile"), host + "temp.cds");
    EXPECT_EQ(ini::readString(ini, "rpttemp", "tempfile2"), host + "temp2.cds");
    EXPECT_EQ(ini::readString(ini, "rpttemp", "extra"), "keep");
    EXPECT_EQ(ini::readString(ini, "other", "key"), "value");
    EXPECT_EQ(r.settings.TemplatePath, host + "rtm\\Vurido_02.rtm");
    EXPECT_EQ(r.ctx.memo.back(), "報表模組載入中...");
    EXPECT_EQ(r.ctx.gauge.back(), 5);
}

TEST(Handoff, ModuleWithoutShowFormShowsNothingAndSaysNothing) {
    OutputRun r(1, 2);
    r.installModule(OUTPUT_NOSHOW_MODULE);
    r.insert({{"01", "11", "111", 1, 0, 10, 0}});
    EXPECT_EQ(r.run(), run::RunOutcome::Produced);
    EXPECT_TRUE(r.ctx.messages.empty());
    EXPECT_TRUE(r.scratchDropped());
    EXPECT_FALSE(moduleStillLoaded(r));
    EXPECT_EQ(ini::readString(r.db.dir() + "rpttemp.ini", "rpttemp", "path"), r.db.dir() + "rtm\\Raduvo_14.rtm");

    // A fresh hand-off file holds the four keys of its one section in their fixed order.
    const std::string host = r.db.dir();
    EXPECT_EQ(lines(testsupport::readFile(host + "rpttemp.ini")),
              (std::vector<std::string>{"[rpttemp]", "rpt_name=FormRaduvo02", "path=" + host + "rtm\\Raduvo_14.rtm",
                                        "tempfile=" + host + "temp.cds", "tempfile2=" + host + "temp2.cds"}));
}

// A hand-off file that cannot be written stops the run before the data-set files; a data-set
// file that cannot be saved stops it before the module. Either way the scratch tables stay.
TEST(Handoff, WriteFailuresStopBeforeTheNextStep) {
    struct Case { const char* blocked; std::vector<const char*> absent; };
    const Case cases[] = {
        {"rpttemp.ini", {"temp.cds", "temp2.cds", "showform.log"}},
        {"temp.cds", {"temp2.cds", "showform.log"}},
    };
    for (const auto& c : cases) {
        OutputRun r;
        r.installModule(OUTPUT_STUB_MODULE);
        std::filesystem::create_directory(r.db.dir() + c.blocked);  // a folder where the file goes
        r.insert({{"01", "", "", 1, 0, 10, 0}});
        EXPECT_THROW(r.run(), std::exception) << c.blocked;
        for (const char* f : c.absent) EXPECT_FALSE(r.hostFile(f)) << f << " with " << c.blocked << " blocked";
        EXPECT_TRUE(r.relationExists(r.settings.SummaryTableName)) << c.blocked;
        EXPECT_NE(r.ctx.gauge.back(), 5) << c.blocked;
    }
}

TEST(Handoff, TwoRunsInARowEachLoadCallAndRelease) {
    OutputRun r;
    r.installModule(OUTPUT_STUB_MODULE);
    for (int run = 0; run < 2; ++run) {
        if (run > 0) r.createTables();
        r.insert({{"01", "", "", 1, 0, 10.0 * (run + 1), 0}});
        EXPECT_EQ(r.run(), run::RunOutcome::Produced);
        EXPECT_FALSE(moduleStillLoaded(r)) << "after run " << run;
        EXPECT_TRUE(r.scratchDropped());
    }
    // At each call the hand-off file and both data-set files were already there.
    EXPECT_EQ(lines(testsupport::readFile(r.db.dir() + "showform.log")),
              (std::vector<std::string>{"ini=1 temp=1 temp2=1", "ini=1 temp=1 temp2=1"}));
    // The second run rewrote the files.
    EXPECT_EQ(textOf(r.loadSet("temp2.cds"), 0, "Field3"), "銷售金額: 20");
}

TEST(Handoff, ErrorInsideShowFormStillReleasesAndCleansUp) {
    OutputRun r;
    r.installModule(OUTPUT_STUB_MODULE);
    testsupport::writeFile(r.db.dir() + "showform.throw", "");
    r.insert({{"01", "", "", 1, 0, 10, 0}});
    try {
        r.run();
        FAIL() << "the module's error was lost";
    } catch (const output::PreviewError& e) {
        EXPECT_STREQ(e.what(), "preview exploded");  // read after the module is gone
    }
    EXPECT_FALSE(moduleStillLoaded(r));
    EXPECT_TRUE(r.scratchDropped());
    EXPECT_TRUE(r.hostFile("showform.log"));
}

#ifdef OUTPUT_REAL_MODULE
// The real preview module, asked for a PDF by a request file of this process: two runs in one
// process each load it, render, and release it, leaving nothing of it loaded and nothing of the
// request in the host folder.
TEST(Handoff, RealPreviewModuleTwiceInOneProcess) {
    OutputRun r;
    r.installModule(OUTPUT_REAL_MODULE);
    const std::string host = r.db.dir();  // with the build's rtm/
    ::setenv("VURIDO_HOST_DIR", host.c_str(), 1);  // the module finds "rpttemp.ini" through it
    testsupport::TempDir requestDir;
    const std::string request = requestDir.path() + "request.ini";
    ::setenv("VURIDO_PREVIEW_REQUEST", request.c_str(), 1);
    for (int run = 0; run < 2; ++run) {
        const std::string pdf = host + "run" + std::to_string(run) + ".pdf";
        ini::writeString(request, "ZivAzazadu", "pdf", pdf);
        ini::writeString(request, "ZivAzazadu", "result", "");
        if (run > 0) r.createTables();
        r.insert({{"01", "", "", 1, 0, 10.0 * (run + 1), 0}});
        EXPECT_EQ(r.run(), run::RunOutcome::Produced);
        EXPECT_FALSE(moduleStillLoaded(r)) << "after run " << run;
        EXPECT_TRUE(r.scratchDropped());
        EXPECT_TRUE(std::filesystem::exists(pdf)) << "run " << run;
        EXPECT_EQ(ini::readString(request, "ZivAzazadu", "result"), "ok") << "run " << run;
    }
    EXPECT_EQ(testsupport::readFile(host + "rpttemp.ini").find("ZivAzazadu"), std::string::npos);
    ::unsetenv("VURIDO_PREVIEW_REQUEST");
    ::unsetenv("VURIDO_HOST_DIR");
}
#endif
