#include "PreviewRequest.h"

#include <cstdlib>

#include "platform/handoff/HandOff.h"
#include "platform/ini/Ini.h"

namespace batch {

namespace {
const char* const kSection = handoff::kModuleSection;
}  // namespace

PreviewRequest::PreviewRequest(const Options& o)
    : folder_("vurido-report-", "temporary folder of the preview request"), file_(folder_.path() + "/request.ini") {
    for (const OutputFile& out : o.outputs) ini::writeString(file_, kSection, out.format, out.path);
    ini::writeString(file_, kSection, handoff::kMode, o.outputs.empty() ? "none" : "");
    // Set before the run attaches to the database: no thread of the client library reads the
    // environment while it changes.
    ::setenv(handoff::kRequestVariable, file_.c_str(), 1);
}

std::string PreviewRequest::answer(const std::string& key) const { return ini::readString(file_, kSection, key); }

}  // namespace batch
