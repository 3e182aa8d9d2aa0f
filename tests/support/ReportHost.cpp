/*
 * Builds host folders, runs the build's programs on them through the shell and reads back what
 * they wrote. Command lines are put together from pinnedProgram() and shellQuoted(), so a run
 * depends neither on the caller's locale nor on the characters in a path. The readers for data
 * sets, PDFs and workbooks hand the file to an outside program and parse its standard output.
 * dataSetCsvDifference() works on such CSV texts line by line, then field by field, and lets tiny
 * differences between numbers pass.
 */
#include "support/ReportHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace testsupport {

std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    // A single quote cannot stand inside a single-quoted shell word, so the word is closed, an
    // escaped quote added and the word opened again: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string pinnedProgram(const std::string& program) {
    // VURIDO_HOST_DIR and VURIDO_PREVIEW_REQUEST may be set by an earlier test of this process:
    // the programs take their host folder from --host-dir or their own folder and make their
    // own requests, never from the test's leftovers.
    return std::string("env -u VURIDO_HOST_DIR -u VURIDO_PREVIEW_REQUEST LC_ALL=") + kPinnedLocale + " LANG=" + kPinnedLocale + " " +
           shellQuoted(std::string(VURIDO_BIN_DIR) + "/" + program);
}

namespace {

// The build's preview module, as a host folder has it beside the plug-in (a TestDb has the
// templates already).
void furnishModule(const std::string& dir) {
    fs::create_symlink(fs::path(VURIDO_BIN_DIR) / "libZivAzazadu.so", fs::path(dir) / "libZivAzazadu.so");
}

// The templates and the preview module.
void furnish(const std::string& dir) {
    // For a folder without a TestDb behind it; in a TestDb's folder this would throw, as the link
    // rtm is already there.
    fs::create_directory_symlink(fs::path(VURIDO_BIN_DIR) / "rtm", fs::path(dir) / "rtm");
    furnishModule(dir);
}

}  // namespace

ReportHost::ReportHost() : TestDb(true) { furnishModule(dir()); }

ReportHost::ReportHost(SampleSeed seed) : TestDb(seed) { furnishModule(dir()); }

void ReportHost::writeLogin(const std::string& sign1, const std::string& sign2, const std::string& sign3) {
    writeFile(file("login.ini"), "[login]\nSING1=" + sign1 + "\nSING2=" + sign2 + "\nSING3=" + sign3 + "\n");
}

std::string reportCommand(const std::string& hostDir, const std::string& args) {
    return pinnedProgram("vurido-report") + " --host-dir " + shellQuoted(hostDir) + " " + args;
}

CommandResult ReportHost::runReport(const std::string& args) {
    closeConn();
    // The order of the redirections matters: standard error is first sent to the pipe that
    // runCommand() reads, then standard output alone is dropped. The other way round both would be
    // lost.
    return runCommand(reportCommand(dir(), args) + " 2>&1 >/dev/null");
}

Workstation::Workstation(const TestDb& shop) {
    furnish(dir());
    // Copied as it stands now: a later useServer() or setServerCharSet() on the shop does not
    // reach this folder.
    writeFile(file("connections.ini"), readFile(shop.dir() + "connections.ini"));
}

dataset::DataSet ReportHost::dataSet(const std::string& name) const { return dataset::DataSet::load(file(name)); }

std::string dataSetCsvOf(const std::string& file) {
    // Standard error goes to a file beside the data set, so that the answer holds nothing but CSV
    // and the message is still at hand for the exception.
    const std::string errors = file + ".err";
    const auto r = runCommand(pinnedProgram("vurido-cds") + " --csv " + shellQuoted(file) + " 2>" + shellQuoted(errors));
    if (r.status != 0) throw std::runtime_error("vurido-cds --csv " + file + " failed: " + readFile(errors));
    return r.output;
}

namespace {

// Splits at commas outside quotes and keeps the quotes: 1,"a,b" gives 1 and "a,b". A doubled quote
// inside a text flips the state twice and so changes nothing. Because the quotes stay, a quoted
// "5" is no number to number() and never equals a bare 5.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (char ch : line) {
        if (ch == '"') quoted = !quoted;
        if (ch == ',' && !quoted) out.emplace_back();
        else out.back() += ch;
    }
    return out;
}

std::optional<double> number(const std::string& field) {
    // strtod would read nothing here and leave end at the end of the field, which the test below
    // would take for a valid 0.
    if (field.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    // The whole field must be used up: 12abc is a text, not 12.
    if (end != field.c_str() + field.size()) return std::nullopt;
    return v;
}

bool sameField(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const auto x = number(a), y = number(b);
    if (!x || !y) return false;
    const double scale = std::max(std::fabs(*x), std::fabs(*y));
    // The fixed 1e-8 holds up to a magnitude of 10,000; above that the relative part takes over,
    // so 1,000,000 allows a difference of 1e-6.
    return std::fabs(*x - *y) <= std::max(1e-8, scale * 1e-12);
}

bool sameLine(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const auto fa = fields(a), fb = fields(b);
    if (fa.size() != fb.size()) return false;
    for (size_t i = 0; i < fa.size(); ++i)
        if (!sameField(fa[i], fb[i])) return false;
    return true;
}

}  // namespace

std::string dataSetCsvDifference(const std::string& expected, const std::string& actual) {
    const auto want = linesOf(expected), got = linesOf(actual);
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "(no line)";
        const std::string g = i < got.size() ? got[i] : "(no line)";
        // A line missing on one side is a difference by itself, whatever the placeholder text
        // compares to.
        if (i >= want.size() || i >= got.size() || !sameLine(w, g))
            return "line " + std::to_string(i + 1) + ":\n- " + w + "\n+ " + g;
    }
    return "";
}

std::string ReportHost::dataSetCsv(const std::string& name) const { return dataSetCsvOf(file(name)); }

std::vector<std::string> ReportHost::handOffSection(const std::string& section) const {
    std::istringstream in(readFile(file("rpttemp.ini")));
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // Removed before the header is compared, since with a carriage return at its end no
        // section name would match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Each header switches the state on or off, so a section that occurs twice gives the
            // lines of both places.
            inside = line == "[" + section + "]";
            continue;
        }
        if (inside && !line.empty()) lines.push_back(line);
    }
    return lines;
}

std::string pdfText(const std::string& pdf, bool layout) {
    return runCommand(std::string("pdftotext ") + (layout ? "-layout " : "") + shellQuoted(pdf) + " - 2>/dev/null")
        .output;
}

int pdfPages(const std::string& pdf) {
    const std::string info = runCommand("pdfinfo " + shellQuoted(pdf) + " 2>/dev/null").output;
    const auto at = info.find("Pages:");
    // The 6 is the length of "Pages:"; stoi skips the blanks that follow it.
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

const XlsxCell& XlsxSheet::at(const std::string& ref) const {
    // Static, so that the reference handed out for an absent cell stays valid after the call.
    static const XlsxCell empty;
    const auto it = cells.find(ref);
    return it == cells.end() ? empty : it->second;
}

namespace {

std::vector<std::string> tabFields(const std::string& line) {
    std::vector<std::string> parts(1);
    for (char c : line) {
        if (c == '\t') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

}  // namespace

// Takes the script's output by position: the first line holds the sheet names, the second the
// frozen rows and the autofilter, and each further line a cell as reference, kind, value, formula
// and format, parted by tabs. With no output the sheet comes back empty.
XlsxSheet readXlsxSheet(const std::string& xlsx, int sheetNumber) {
    const std::string script = std::string(VURIDO_SOURCE_DIR) + "/tests/support/xlsx_cells.py";
    std::istringstream out(
        runCommand("python3 " + shellQuoted(script) + " " + shellQuoted(xlsx) + " " + std::to_string(sheetNumber))
            .output);
    XlsxSheet sheet;
    std::string line;
    if (std::getline(out, line)) sheet.sheetNames = tabFields(line);
    if (std::getline(out, line)) {
        const auto f = tabFields(line);
        sheet.frozenRows = f[0];
        if (f.size() > 1) sheet.autofilter = f[1];
    }
    while (std::getline(out, line)) {
        auto f = tabFields(line);
        // Fills up fields absent at the end of the line with empty texts, so that the indexes
        // below exist.
        f.resize(5);
        sheet.cells[f[0]] = {f[1], f[2], f[3], f[4]};
    }
    return sheet;
}

}  // namespace testsupport
