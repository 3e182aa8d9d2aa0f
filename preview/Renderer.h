// Paints a report onto pages: a printer, the print preview or a PDF writer, never a window of
// its own, so the preview window, the batch export and the tests share one painting code.
#pragma once

#include "ReportModel.h"

#include <string>

class QPagedPaintDevice;

namespace preview {

class Renderer {
public:
    explicit Renderer(const ReportModel& model) : m_(model) {}

    // Gives the device the template's paper size, orientation and margins.
    void applyPageLayout(QPagedPaintDevice& dev) const;
    // Paints every page in the device's current page layout (which a page setup may have
    // changed); answers the number of pages.
    int paint(QPagedPaintDevice& dev) const;
    // Pages the report takes on the device's current layout, without painting.
    int pageCount(QPagedPaintDevice& dev) const;

private:
    const ReportModel& m_;
};

// Writes the report as a PDF file through a temporary file beside it, so a failure leaves no
// partial file; throws ReportError naming the file. Answers the page count. Needs a
// QGuiApplication (see ensureGuiApplication in PreviewModule.h).
int renderPdf(const ReportModel& model, const std::string& path);

// One call for the benchmark and tools: loads the template and the two data-set files and
// writes the PDF. Answers the page count; throws ReportError/TemplateError.
int renderFilesToPdf(const std::string& templatePath, const std::string& detailPath,
                     const std::string& summaryPath, const std::string& pdfPath);

}  // namespace preview
