// Writing an export file through a temporary file in the target folder, renamed into place
// only when it is complete: a failure leaves neither a partial file nor a damaged old one.
#pragma once

#include <string>

namespace preview {

class OutFile {
public:
    // Creates the temporary file; throws ReportError naming the folder when it cannot be written.
    explicit OutFile(const std::string& target);
    ~OutFile();  // removes the temporary file unless committed
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    const std::string& tempPath() const { return temp_; }
    // Renames the temporary file to the target; throws ReportError on failure.
    void commit();

private:
    std::string target_, temp_;
    bool committed_ = false;
};

}  // namespace preview
