// Small hand-off folders for the preview tests: data sets as a run saves them, the shipped
// templates and "rpttemp.ini". The readers for what the module writes (PDF text and pages,
// workbook cells) are the test support's.
#pragma once

#include "platform/dataset/DataSet.h"
#include "support/ReportHost.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace previewtest {

using testsupport::pdfPages;
using testsupport::pdfText;
using testsupport::readFile;
using testsupport::readXlsxSheet;
using testsupport::XlsxCell;
using testsupport::XlsxSheet;

struct Category {
    std::string top, topName, mid, midName;
    double qty, amt, cost;
};

// A supermarket detail set at the middle level (or top level when mid is empty in every row),
// with shares of the given grand total.
dataset::DataSet marketDetail(const std::vector<Category>& rows, bool middle, double grandTotal);
// The supermarket summary set of the worked example (sales 210, quantity 3, margin 20).
dataset::DataSet marketSummary(bool withWarehouses = false);

// A temporary host folder, made this process's host folder; batch requests go into a request
// file of a folder of their own, named by the environment as the batch command names it.
class HandOffFolder {
public:
    HandOffFolder();
    ~HandOffFolder();  // the request goes with the folder
    const std::filesystem::path& dir() const { return dir_; }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Saves the sets and writes the plug-in's four keys naming the template with a backslash.
    void write(const dataset::DataSet& detail, const dataset::DataSet& summary, const std::string& rtm);
    void requestBatch(const std::string& key, const std::string& file);
    std::string result() const;
    std::string requestFile() const { return request_.path() + "request.ini"; }
private:
    testsupport::TempDir temp_, request_;
    std::filesystem::path dir_;  // temp_ without the trailing '/'
};

std::string shippedTemplate(const std::string& name);  // full path under rtm/

// The sheets of an XLSX file by name, as LibreOffice (the program `office`) shows them: converted headless to CSV with
// every formula recalculated on loading and the cells written as displayed (number formats
// applied). Uses a LibreOffice profile of its own under workDir; throws with LibreOffice's output
// when it wrote no sheet.
using CsvSheet = std::vector<std::vector<std::string>>;
std::map<std::string, CsvSheet> libreOfficeSheets(const std::string& office, const std::string& xlsx,
                                                  const std::string& workDir);
// A CSV file as LibreOffice shows it when it is opened with quoted fields taken as text (the
// import option the user guide names), its cells written back as displayed.
CsvSheet libreOfficeCsv(const std::string& office, const std::string& csv, const std::string& workDir);

}  // namespace previewtest
