// Writing an export file through a temporary file in the target folder, renamed into place
// only when it is complete: a failure leaves neither a partial file nor a damaged old one.
// The file follows fileio::OutputFile: the mode of the file it replaces, else the umask's, and
// temporary files that a killed run left beside the target are removed at the next write.
#pragma once

#include <memory>
#include <string>

namespace fileio { class OutputFile; }

namespace preview {

class OutFile {
public:
    // Creates the temporary file; throws ReportError naming the folder when it cannot be written.
    explicit OutFile(const std::string& target);
    ~OutFile();  // removes the temporary file unless committed
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    const std::string& tempPath() const;
    // Renames the temporary file to the target; throws ReportError on failure.
    void commit();

private:
    std::string target_;
    std::unique_ptr<fileio::OutputFile> file_;
};

}  // namespace preview
