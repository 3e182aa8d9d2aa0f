// The batch command's request to the preview module, private to its process: a file in a
// temporary folder of its own (mode 0700), named to the module by the environment variable
// VURIDO_PREVIEW_REQUEST. Nothing of it lies in the host folder, so a batch run that is killed
// half way cannot change what a later run, from the dialog or another batch run, shows; the
// folder of a run killed with -9 goes at the start of the next (fileio::PrivateFolder).
#pragma once

#include <string>

#include "Options.h"
#include "platform/file/FileIo.h"

namespace batch {

class PreviewRequest {
public:
    // Asks for the files of the options, or, without any, for no preview at all (mode=none).
    // Throws std::runtime_error when the temporary folder or the file cannot be made.
    explicit PreviewRequest(const Options& o);
    // The folder goes with the object. The variable stays set: the command runs one report, and
    // the environment is not changed while the database client's threads may read it.
    PreviewRequest(const PreviewRequest&) = delete;
    PreviewRequest& operator=(const PreviewRequest&) = delete;

    const std::string& file() const { return file_; }
    // The module's answer: "result" ("ok", "error: <message>", "" when it gave none) and "pages".
    std::string answer(const std::string& key) const;

private:
    fileio::PrivateFolder folder_;
    std::string file_;
};

}  // namespace batch
