#include "output/Handoff.h"

#include <optional>

#include "run/Scratch.h"
#include "platform/host/HostDir.h"
#include "platform/ini/Ini.h"

namespace output {

namespace {

dynlib::Library loadPreviewModule(const std::string& hostDir) {
    dynlib::Library lib(hostDir + kPreviewModule);
    if (!lib.loaded()) lib = dynlib::Library(kPreviewModule);  // the system's library search
    return lib;
}

// Calls ShowForm; answers the message of an error it raised.
std::optional<std::string> callShowForm(void* procedure) {
    try {
        reinterpret_cast<void (*)()>(procedure)();
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("The report module failed.");
    }
    return std::nullopt;
}

}  // namespace

std::string templateName(int line, int level) {
    static const char* const names[2][3] = {
        {"rtm\\Raduvo_03.rtm", "rtm\\Vurido_02.rtm", "rtm\\Raduvo_04.rtm"},
        {"rtm\\Raduvo_13.rtm", "rtm\\Raduvo_12.rtm", "rtm\\Raduvo_14.rtm"},
    };
    if (line < 0 || line > 1 || level < 0 || level > 2)
        throw std::invalid_argument("no report template for line " + std::to_string(line) + ", level " +
                                    std::to_string(level));
    return names[line][level];
}

void writeHandoffIni(const std::string& hostDir, const std::string& templatePath) {
    const std::string file = hostDir + "rpttemp.ini";
    ini::writeString(file, "rpttemp", "rpt_name", kReportFormName);
    ini::writeString(file, "rpttemp", "path", templatePath);
    ini::writeString(file, "rpttemp", "tempfile", hostDir + "temp.cds");
    ini::writeString(file, "rpttemp", "tempfile2", hostDir + "temp2.cds");
}

void showPreview(run::Session& s) {
    bool missing = false;
    std::optional<std::string> failure;
    {
        dynlib::Library module = loadPreviewModule(s.ctx.hostDir());
        if (!module.loaded())
            missing = true;
        else if (void* showForm = module.symbol("ShowForm"))
            failure = callShowForm(showForm);
        module.release();
    }
    try {
        run::SpeedButtonTMPClick(s);
    } catch (...) {
        // The preview's own error says more; the scratch objects go when the dialog closes.
        if (!missing && !failure) throw;
    }
    if (missing) throw EDLLLoadError("Unable to Load DLL");
    if (failure) throw PreviewError(*failure);
}

void handOff(run::Session& s, const run::RunValues& v, const dataset::DataSet& detail,
             const dataset::DataSet& summary) {
    s.ctx.appendMemo("報表模組載入中...");
    const std::string host = s.ctx.hostDir();
    s.settings.TemplatePath = host + templateName(v.line, s.ctx.categoryLevel());
    writeHandoffIni(host, s.settings.TemplatePath);
    detail.save(host + "temp.cds");
    summary.save(host + "temp2.cds");
    s.ctx.setGauge(5);
    showPreview(s);
}

}  // namespace output
