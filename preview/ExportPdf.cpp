// The report as a PDF file, painted by the page renderer as on paper.
#include "Export.h"

#include "Renderer.h"

namespace preview {

namespace {

class PdfExporter final : public Exporter {
public:
    PdfExporter() : Exporter({"pdf", "匯出 PDF...", "PDF (*.pdf)", 10}) {}
    void write(const ReportModel& model, const std::string& path) const override { renderPdf(model, path); }
};

const RegisterExporter<PdfExporter> registered;

}  // namespace

}  // namespace preview
