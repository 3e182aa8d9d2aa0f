// Exports of a report beside the printed form, each format one exporter in a file of its own
// (ExportPdf.cpp, ExportCsv.cpp, ExportXlsx.cpp) that registers itself at load time. The
// preview window offers every registered format on its toolbar, and the batch command's
// request file asks for a file by the format's key ([ZivAzazadu] pdf=FILE, csv=FILE, ...),
// so a new format needs nothing but its file.
//
// Every exporter writes through a temporary file (OutFile) and throws ReportError with a
// message that names the file or folder; a failure leaves no partial file.
#pragma once

#include "ReportModel.h"

#include <memory>
#include <string>
#include <vector>

namespace preview {

struct ExportFormat {
    std::string key;         // "pdf": the file suffix and the key of a batch request
    std::string caption;     // the toolbar's "匯出 PDF..."
    std::string fileFilter;  // the save dialog's "PDF (*.pdf)"
    int rank = 0;            // place among the formats: toolbar order, order of batch writes
};

class Exporter {
public:
    explicit Exporter(ExportFormat format) : format_(std::move(format)) {}
    virtual ~Exporter() = default;
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    const ExportFormat& format() const { return format_; }
    virtual void write(const ReportModel& model, const std::string& path) const = 0;

private:
    ExportFormat format_;
};

// The registered exporters by rank, and the one of a format key (nullptr when none).
std::vector<const Exporter*> exporters();
const Exporter* findExporter(const std::string& key);

// Adds an exporter to the registry; an exporter's file does it through RegisterExporter.
void registerExporter(std::unique_ptr<Exporter> exporter);

template <class E>
struct RegisterExporter {
    RegisterExporter() { registerExporter(std::make_unique<E>()); }
};

// The workbook's sheets.
inline constexpr const char* kReportSheet = "報表";
inline constexpr const char* kDataSheet = "資料";

}  // namespace preview
