/*
 * Picks the report template, checks that it can be read, and passes a finished run to the preview
 * module through files. templateName feeds both the check and handOff; the check also looks for
 * the parts the template includes. handOff writes the ini file and saves both data sets before
 * showPreview loads the module, because ShowForm is called without arguments. Errors from ShowForm
 * are turned into text first and thrown again only after the module is released and the scratch
 * objects are dropped.
 */
#include "output/Handoff.h"

#include <sstream>

#include <algorithm>
#include <optional>

#include "platform/file/FileIo.h"
#include "platform/handoff/HandOff.h"
#include "platform/host/HostDir.h"
#include "platform/host/Layout.h"
#include "platform/ini/Ini.h"
#include "run/Report.h"

namespace output {

namespace {

// Calls ShowForm; answers the message of an error it raised.
std::optional<std::string> callShowForm(void* procedure) {
    // Nothing may escape from here, since the caller still has to release the module and drop the
    // scratch objects. The message is copied into a string that outlives the module.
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
    // Both indexes are checked before the table is read. templateProblem catches only FileError,
    // so this invalid_argument passes through it to the caller.
    if (line < 0 || line > 1 || level < 0 || level > 2)
        throw std::invalid_argument("no report template for line " + std::to_string(line) + ", level " +
                                    std::to_string(level));
    return names[line][level];
}

namespace {

// The parts a template's "include = NAME.rtmi" lines name, which the module reads from the
// template's folder.
std::vector<std::string> includedParts(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto key = line.find_first_not_of(" \t"), eq = line.find('=');
        if (key == std::string::npos || eq == std::string::npos || line.compare(key, 7, "include") != 0) continue;
        // Only blanks may stand between the keyword and the equals sign. In "include = A.rtmi" the
        // search from position 7 lands on the sign at 8 and the line counts; in "included =
        // A.rtmi" it stops at the "d" and the line is skipped.
        if (line.find_first_not_of(" \t", key + 7) != eq) continue;
        const auto from = line.find_first_not_of(" \t", eq + 1), to = line.find_last_not_of(" \t\r");
        // The end of the name is searched without "\r" too, because getline leaves that character
        // on lines ending in CR LF. A line with nothing after the equals sign adds no part.
        if (from != std::string::npos && to >= from) parts.push_back(line.substr(from, to - from + 1));
    }
    return parts;
}

}  // namespace

std::string templateProblem(const std::string& hostDir, int line, int level) {
    std::string path = layout::templateFolder(hostDir) + templateName(line, level);
    std::replace(path.begin(), path.end(), '\\', '/');  // the module opens it so
    // Keeps the trailing slash, so a part's name can be appended directly. A slash is certain to
    // be found, as the template names contain a separator that was just converted.
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    try {
        const std::optional<std::string> text = fileio::readIfPresent(path, fileio::kTextFileLimit, "report template");
        if (!text) return "找不到報表範本 (report template not found): " + path;
        for (const std::string& part : includedParts(*text))
            if (!fileio::readIfPresent(folder + part, fileio::kTextFileLimit, "report template part"))
                return "找不到報表範本 " + path + " 引入的 " + folder + part + " (the part the template includes is missing)";
    } catch (const fileio::FileError& e) {
        return "無法讀取報表範本 (cannot read the report template): " + std::string(e.what());
    }
    return {};
}

void requireTemplate(const std::string& hostDir, int line, int level) {
    if (const std::string problem = templateProblem(hostDir, line, level); !problem.empty())
        throw TemplateMissing(problem + "; the report templates lie in rtm/ of the host folder, else of the "
                              "programs' own folder (" + templateName(line, level) + " for this line and level)");
}

void writeHandoffIni(const std::string& hostDir, const std::string& templatePath) {
    const std::string file = hostDir + handoff::kFile;
    ini::writeString(file, handoff::kRunSection, handoff::kReportName, run::kFormName);
    ini::writeString(file, handoff::kRunSection, handoff::kTemplatePath, templatePath);
    ini::writeString(file, handoff::kRunSection, handoff::kDetailFile, hostDir + handoff::kDetailDataSet);
    ini::writeString(file, handoff::kRunSection, handoff::kSummaryFile, hostDir + handoff::kSummaryDataSet);
}

void showPreview(const std::string& hostDir, run::RunScratch& scratch) {
    bool missing = false;
    std::optional<std::string> failure;
    {
        dynlib::Library module(layout::previewModule(hostDir));
        if (!module.loaded())
            missing = true;
        else if (void* showForm = module.symbol(handoff::kShowForm))
            failure = callShowForm(showForm);
        // The module goes before the scratch objects are dropped and before anything is thrown; by
        // now a failure is held as plain text.
        module.release();
    }
    try {
        scratch.drop();
    } catch (...) {
        // The preview's own error says more; the scratch objects go when the dialog closes.
        if (!missing && !failure) throw;
    }
    if (missing) throw EDLLLoadError("Unable to Load DLL");
    if (failure) throw PreviewError(*failure);
}

void handOff(run::Session& s, const run::ReportRequest& r, run::RunScratch& scratch, const dataset::DataSet& detail,
             const dataset::DataSet& summary) {
    s.ctx.appendMemo("報表模組載入中...");
    const std::string host = s.ctx.hostDir();
    // The path is also kept in the settings, with the backslash that templateName gives, and the
    // same text goes into the ini file.
    s.settings.TemplatePath = layout::templateFolder(host) + templateName(r.BusinessLine, r.CategoryLevel);
    writeHandoffIni(host, s.settings.TemplatePath);
    detail.save(host + handoff::kDetailDataSet);
    summary.save(host + handoff::kSummaryDataSet);
    s.ctx.setGauge(5);
    showPreview(host, scratch);
}

}  // namespace output
