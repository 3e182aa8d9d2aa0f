#include "PreviewRequest.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/handoff/HandOff.h"
#include "platform/ini/Ini.h"

namespace batch {

namespace {

const char* const kSection = handoff::kModuleSection;

std::string temporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vurido-report-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("Cannot make a temporary folder for the preview request (" + pattern +
                                 "): " + std::strerror(errno));
    return pattern;
}

}  // namespace

PreviewRequest::PreviewRequest(const Options& o) : folder_(temporaryFolder()), file_(folder_ + "/request.ini") {
    try {
        for (const OutputFile& out : o.outputs) ini::writeString(file_, kSection, out.format, out.path);
        ini::writeString(file_, kSection, handoff::kMode, o.outputs.empty() ? "none" : "");
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        throw;
    }
    // Set before the run attaches to the database: no thread of the client library reads the
    // environment while it changes.
    ::setenv(handoff::kRequestVariable, file_.c_str(), 1);
}

PreviewRequest::~PreviewRequest() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string PreviewRequest::answer(const std::string& key) const { return ini::readString(file_, kSection, key); }

}  // namespace batch
