// The hand-off to the preview module: the template choice, "rpttemp.ini", the two data-set
// files, and one call of the module's "ShowForm".
#pragma once

#include <stdexcept>
#include <string>

#include "platform/dataset/DataSet.h"
#include "run/ReportRequest.h"
#include "run/Scratch.h"
#include "run/Session.h"

namespace output {

// The preview module could not be loaded.
class EDLLLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An error raised inside the preview module's ShowForm, carried out of the module before
// it is released (the original exception object lives in the module's code).
class PreviewError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The template's name relative to the folder that holds rtm/ (layout::templateFolder), by line
// and category level.
std::string templateName(int line, int level);
// Why the preview module cannot have that template ("" when it can: a regular file that can be
// read, in rtm/ of the folder that layout::templateFolder chooses), naming the file as the
// module opens it.
std::string templateProblem(const std::string& hostDir, int line, int level);

// A run whose template the host folder lacks: found before the run writes anything.
class TemplateMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Throws TemplateMissing when templateProblem says anything.
void requireTemplate(const std::string& hostDir, int line, int level);

// Writes the four keys of section "rpttemp" of "rpttemp.ini" in the host folder.
void writeHandoffIni(const std::string& hostDir, const std::string& templatePath);

// Loads the preview module (the host folder's, else the one installed with this code; see
// layout::previewModule), calls ShowForm when the module has it,
// releases the module and drops the run's scratch objects, whatever happened; then raises
// EDLLLoadError or PreviewError when the module was missing or ShowForm failed.
void showPreview(const std::string& hostDir, run::RunScratch& scratch);

// The whole hand-off of a run whose two data sets are ready.
void handOff(run::Session& s, const run::ReportRequest& r, run::RunScratch& scratch, const dataset::DataSet& detail,
             const dataset::DataSet& summary);

}  // namespace output
