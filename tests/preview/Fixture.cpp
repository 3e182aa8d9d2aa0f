/*
 * Prepares the input of a preview run and reads spreadsheets back through LibreOffice. The data
 * sets are built in memory, then HandOffFolder saves them with the ini file and the templates into
 * a temporary folder that its constructor has made the host folder. A batch request goes into a
 * separate file named by an environment variable, and the result is looked for in that same file.
 * Host folder and variable belong to the whole process, so tests should use one HandOffFolder at a
 * time. The LibreOffice readers convert into a work folder by a shell command and parse the CSV
 * files found there.
 */
#include "Fixture.h"

#include "ReportModel.h"
#include "platform/host/HostDir.h"
#include "platform/ini/Ini.h"
#include "support/TestDb.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace previewtest {

namespace fs = std::filesystem;
using dataset::FieldType;

namespace {

// Keeps the command's output alone; the callers below tell a failed conversion by the CSV file
// that is not there.
std::string run(const std::string& command) { return testsupport::runCommand(command).output; }

std::string quoted(const std::string& s) { return testsupport::shellQuoted(s); }

}  // namespace

// The flag middle decides both whether the MID_ fields exist and whether they are filled, so the
// two blocks must change together. grandTotal is a divisor and must not be zero.
dataset::DataSet marketDetail(const std::vector<Category>& rows, bool middle, double grandTotal) {
    dataset::DataSet d;
    d.addField("TOP_ITEMID", FieldType::Text, 10);
    d.addField("TOP_ITEMNAME", FieldType::Text, 50);
    if (middle) {
        d.addField("MID_ITEMID", FieldType::Text, 10);
        d.addField("MID_ITEMNAME", FieldType::Text, 50);
    }
    // DEF_PROFITPERS is declared but not filled below, so it stays as appendRow leaves it.
    for (const char* f : {"SAL_QTY", "AMT_TAX", "AMT_FREE", "SAL_AMT", "SAL_COST", "PROFIT_AMT", "T_PERS", "PROFIT",
                          "DEF_PROFITPERS"})
        d.addField(f, FieldType::Float);
    for (const auto& c : rows) {
        const size_t r = d.appendRow();
        d.set(r, "TOP_ITEMID", c.top);
        d.set(r, "TOP_ITEMNAME", c.topName);
        if (middle) {
            d.set(r, "MID_ITEMID", c.mid);
            d.set(r, "MID_ITEMNAME", c.midName);
        }
        d.set(r, "SAL_QTY", c.qty);
        // The whole amount goes to AMT_TAX and zero to AMT_FREE, so the two still add up to
        // SAL_AMT.
        d.set(r, "AMT_TAX", c.amt);
        d.set(r, "AMT_FREE", 0.0);
        d.set(r, "SAL_AMT", c.amt);
        d.set(r, "SAL_COST", c.cost);
        d.set(r, "PROFIT_AMT", c.amt - c.cost);
        // Stored unrounded: 150 of a grand total of 210 gives 71.428...
        d.set(r, "T_PERS", 100.0 * c.amt / grandTotal);
        // An amount of 150 with a cost of 120 gives 20. A zero amount would divide by zero, so the
        // field is then left unset.
        if (c.amt != 0) d.set(r, "PROFIT", 100.0 * (c.amt - c.cost) / c.amt);
    }
    return d;
}

// The texts agree with one another: 200 before tax and 10 of tax make the 210 of sales. Change one
// and the others must follow. Field9 is filled on request, while Field11, Field16 to Field19 and
// Field22 to Field30 are declared but not set.
dataset::DataSet marketSummary(bool withWarehouses) {
    dataset::DataSet s;
    for (int i = 0; i <= 19; ++i) s.addField("Field" + std::to_string(i), FieldType::Text, 50);
    for (int i = 20; i <= 30; ++i) s.addField("Field" + std::to_string(i), FieldType::Float);
    for (int i = 91; i <= 93; ++i) s.addField("Field" + std::to_string(i), FieldType::Text, 200);
    const size_t r = s.appendRow();
    s.set(r, "Field0", std::string("銷售日報表"));
    s.set(r, "Field1", std::string("日期區間: 2024/03/01 ~ 2024/03/31"));
    s.set(r, "Field2", std::string("2024/03/31"));
    s.set(r, "Field3", std::string("銷售金額: 210"));
    s.set(r, "Field4", std::string("銷售稅額: 10"));
    s.set(r, "Field5", std::string("銷售數量: 3"));
    s.set(r, "Field6", std::string("20"));
    s.set(r, "Field7", std::string("報表種類: 超市"));
    s.set(r, "Field8", std::string("禮券金額: 1,234,567"));
    if (withWarehouses) s.set(r, "Field9", std::string("分倉區間: 01,總倉 ~ 02,二倉"));
    s.set(r, "Field10", std::string("健 康 捐: 35"));
    s.set(r, "Field12", std::string("測試商行"));
    s.set(r, "Field13", std::string("稅前金額: 200"));
    s.set(r, "Field14", std::string("銷售稅額: 10"));
    s.set(r, "Field15", std::string("應稅金額: 210"));
    // The quantity 3 over the amount 210, about 0.0143, kept as an unrounded number.
    s.set(r, "Field20", 3.0 / 210);
    s.set(r, "Field21", 3.0 / 210);
    s.set(r, "Field91", std::string("製表: 王小明"));
    s.set(r, "Field92", std::string("審核: 李大同"));
    s.set(r, "Field93", std::string("主管: 陳美麗"));
    return s;
}

// parent_path() of a path ending in "/" drops just that slash. temp_ is declared before dir_ and
// so is ready when dir_ is computed from it.
HandOffFolder::HandOffFolder() : dir_(fs::path(temp_.path()).parent_path()) { hostdir::setHostFolder(temp_.path()); }

// The body runs before the members are destroyed, so the variable is gone before request_, whose
// file it names.
HandOffFolder::~HandOffFolder() { ::unsetenv(preview::kRequestVariable); }

// The sets are saved under the very names that the ini file then gives, and rtm/ is made before
// the copying because copy_file creates no folders. It can be called again on the same folder: the
// template copies overwrite what is there.
void HandOffFolder::write(const dataset::DataSet& detail, const dataset::DataSet& summary, const std::string& rtm) {
    const std::string host = dir_.string() + "/";
    detail.save(host + "temp.cds");
    summary.save(host + "temp2.cds");
    const std::string ini = host + "rpttemp.ini";
    ini::writeString(ini, "rpttemp", "rpt_name", "FormRaduvo02");
    // The value reads like "/tmp/x/rtm\Vurido_02.rtm" while the copy below lies at
    // "/tmp/x/rtm/Vurido_02.rtm", so a reader has to take the backslash as a separator to find it.
    ini::writeString(ini, "rpttemp", "path", host + "rtm\\" + rtm);
    ini::writeString(ini, "rpttemp", "tempfile", host + "temp.cds");
    ini::writeString(ini, "rpttemp", "tempfile2", host + "temp2.cds");
    fs::create_directories(dir_ / "rtm");
    // With a name that is not shipped, the ini file still names the template but nothing is
    // copied, not even the .rtmi parts.
    if (!fs::exists(shippedTemplate(rtm))) return;
    fs::copy_file(shippedTemplate(rtm), dir_ / "rtm" / rtm, fs::copy_options::overwrite_existing);
    for (const auto& part : fs::directory_iterator(fs::path(shippedTemplate(""))))  // what templates include
        if (part.path().extension() == ".rtmi")
            fs::copy_file(part.path(), dir_ / "rtm" / part.path().filename(), fs::copy_options::overwrite_existing);
}

// Calls with different keys gather in one section of the same file; repeating a key replaces its
// value.
void HandOffFolder::requestBatch(const std::string& key, const std::string& file) {
    ini::writeString(requestFile(), preview::kOwnSection, key, file);
    ::setenv(preview::kRequestVariable, requestFile().c_str(), 1);
}

std::string HandOffFolder::result() const { return ini::readString(requestFile(), preview::kOwnSection, "result"); }

// Does not check that the file exists; write() does that itself, and passes an empty name to get
// the rtm folder.
std::string shippedTemplate(const std::string& name) { return std::string(VURIDO_SOURCE_DIR) + "/rtm/" + name; }

namespace {

// Recalculate the formulas of OOXML files on loading, so that the values read are LibreOffice's
// own and not the ones cached in the file.
constexpr const char* kRecalcProfile = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)";

// Splits one line, with the quote state starting afresh on each call. An empty line gives one
// empty field. For example, "a ""b""",c gives the two fields a "b" and c.
std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // This test has to come before the one for a single quote, which would otherwise close the
        // field at the first of the two. The extra ++i steps over the second.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            // A comma inside quotes fails this test and is added as text by the last branch.
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace

namespace {

// Converts `input` to CSV in workDir with a LibreOffice profile of its own; answers its output.
std::string convertToCsv(const std::string& office, const std::string& input, const std::string& workDir,
                         const std::string& inFilter) {
    const fs::path work(workDir), profile = work / "profile";
    fs::create_directories(profile / "user");
    // The unnamed stream is closed at the end of this statement, so the profile is completely
    // written before LibreOffice starts.
    std::ofstream(profile / "user" / "registrymodifications.xcu") << kRecalcProfile;
    // Filter options: comma, double quotes, UTF-8, from line 1, cells as shown, every sheet.
    const std::string filter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1";
    // The sheets' names become file names: under a locale that is not UTF-8 LibreOffice writes
    // none of them, without an error.
    return run("LC_ALL=C.UTF-8 " + quoted(office) + " -env:UserInstallation=file://" + profile.string() +
               " --headless " + (inFilter.empty() ? "" : "--infilter=" + quoted(inFilter) + " ") + "--convert-to " +
               quoted(filter) + " --outdir " + quoted(work.string()) + " " + quoted(input) + " 2>&1");
}

// A file that cannot be opened gives an empty sheet, not an error.
CsvSheet readCsv(const fs::path& file) {
    CsvSheet sheet;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) sheet.push_back(csvFields(line));
    return sheet;
}

}  // namespace

std::map<std::string, CsvSheet> libreOfficeSheets(const std::string& office, const std::string& xlsx,
                                                  const std::string& workDir) {
    const std::string output = convertToCsv(office, xlsx, workDir, "");
    // One file a sheet: "<name>-<sheet>.csv".
    const std::string prefix = fs::path(xlsx).stem().string() + "-";
    std::map<std::string, CsvSheet> sheets;
    // Whatever matches in workDir is taken, so CSV files left by an earlier conversion of the same
    // workbook name would be read as sheets too.
    for (const auto& e : fs::directory_iterator(workDir)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".csv" || name.rfind(prefix, 0) != 0) continue;
        // The 4 is the length of ".csv": "pages-Data.csv" has 14 characters, less 6 for "pages-"
        // and 4 for the ending leaves "Data".
        sheets[name.substr(prefix.size(), name.size() - prefix.size() - 4)] = readCsv(e.path());
    }
    if (sheets.empty()) throw std::runtime_error("LibreOffice wrote no sheet of " + xlsx + ":\n" + output);
    return sheets;
}

CsvSheet libreOfficeCsv(const std::string& office, const std::string& csv, const std::string& workDir) {
    // Comma, double quotes, UTF-8, from line 1, no column formats, default language, quoted
    // fields as text, no detection of special numbers.
    const std::string output = convertToCsv(office, csv, workDir, "CSV:44,34,76,1,,0,true,false");
    const std::string prefix = fs::path(csv).stem().string();
    // Matches the bare stem, with or without a sheet name behind it, and answers the first hit.
    // The input itself would match as well, so it must lie outside workDir.
    for (const auto& e : fs::directory_iterator(workDir))
        if (e.path().extension() == ".csv" && e.path().filename().string().rfind(prefix, 0) == 0) return readCsv(e.path());
    throw std::runtime_error("LibreOffice wrote nothing of " + csv + ":\n" + output);
}

}  // namespace previewtest
