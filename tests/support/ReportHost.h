// A host folder for whole runs of the programs, and readers for what the runs leave there.
//
// ReportHost is the folder that the host program would have: a fresh database named by
// connections.ini (the host schema to be filled by the test, or the sample database of a seed),
// the build's rtm/ templates and preview module beside it, and login.ini when the test writes
// one. runReport() runs the real batch command on it as a process with the locale pinned, and
// the readers take back the data-set files, the hand-off file, PDFs and workbooks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dataset/DataSet.h"
#include "support/TestDb.h"

namespace testsupport {

// The locale every program of the tests runs under, whatever the caller's environment says,
// so that their output does not depend on the machine.
inline constexpr const char* kPinnedLocale = "C.UTF-8";

std::string shellQuoted(const std::string& s);
// "env -u VURIDO_HOST_DIR -u VURIDO_PREVIEW_REQUEST LC_ALL=... LANG=... " + the program of the
// build's bin folder.
std::string pinnedProgram(const std::string& program);
// The command line of vurido-report --host-dir DIR ARGS, without redirections.
std::string reportCommand(const std::string& hostDir, const std::string& args);
// A data-set file printed by vurido-cds --csv; throws when the program fails.
std::string dataSetCsvOf(const std::string& file);

// Where two data sets printed as CSV differ beyond the last bits of their numbers: "" when every
// field is the same text, or both fields are numbers within a millionth of a cent of each other
// (a relative 1e-12 for large ones); else the first line of each that differs. Runs of other workstations
// at the same moment may leave the rows of a scratch table in another physical order, and a sum
// of doubles taken in another order can differ in its last bit.
std::string dataSetCsvDifference(const std::string& expected, const std::string& actual);

class ReportHost : public TestDb {
public:
    ReportHost();                          // the host schema, no rows
    explicit ReportHost(SampleSeed seed);  // the sample database of that seed
    std::string file(const std::string& name) const { return dir() + name; }
    void writeLogin(const std::string& sign1, const std::string& sign2, const std::string& sign3);

    // vurido-report --host-dir DIR ARGS. The test's own connection is closed first, so that the
    // program can attach. Answers the exit status and the standard error (memo lines, gauge
    // values, messages); the standard output is dropped.
    CommandResult runReport(const std::string& args);

    dataset::DataSet dataSet(const std::string& name) const;  // "temp.cds", "temp2.cds"
    // The data-set file printed by vurido-cds --csv; throws when the program fails.
    std::string dataSetCsv(const std::string& name) const;
    // The lines of one section of rpttemp.ini as they stand in the file, in their order.
    std::vector<std::string> handOffSection(const std::string& section) const;
};

// A further host folder on the database of another (a second workstation of one shop): the
// templates and the preview module beside it, connections.ini naming the same database.
class Workstation {
public:
    explicit Workstation(const TestDb& shop);
    const std::string& dir() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir() + name; }
private:
    TempDir dir_;
};

// The text of a PDF (pdftotext, with -layout unless told otherwise); "" when it cannot be read.
std::string pdfText(const std::string& pdf, bool layout = true);
int pdfPages(const std::string& pdf);  // -1 when it cannot be read

// One sheet of an XLSX file as read by xlsx_cells.py (Python's zipfile and XML parser).
struct XlsxCell {
    std::string kind, value, formula, format;
};
struct XlsxSheet {
    std::vector<std::string> sheetNames;
    std::string frozenRows, autofilter;
    std::map<std::string, XlsxCell> cells;             // by reference, "B7"
    const XlsxCell& at(const std::string& ref) const;  // an empty cell when absent
};
XlsxSheet readXlsxSheet(const std::string& xlsx, int sheetNumber);  // sheetNumber from 1

}  // namespace testsupport
