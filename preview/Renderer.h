// Paints a report onto pages: a printer, the print preview or a PDF writer, never a window of
// its own, so the preview window, the batch export and the tests share one painting code.
#pragma once

#include "ReportModel.h"

#include <QImage>
#include <QPageLayout>
#include <QString>

#include <string>
#include <vector>

class QPagedPaintDevice;

namespace preview {

class Renderer {
public:
    explicit Renderer(const ReportModel& model) : m_(model) {}

    // The template's paper size, orientation and margins; applyPageLayout gives them to a device.
    QPageLayout pageLayout() const;
    void applyPageLayout(QPagedPaintDevice& dev) const;
    // Paints every page in the device's current page layout (which a page setup may have
    // changed); answers the number of pages. Occurrences of `highlight` (any case) are marked.
    int paint(QPagedPaintDevice& dev, const QString& highlight = {}) const;
    // Page `index` (from 0) of the given layout as a picture of the whole sheet, `widthPx` wide.
    QImage pageImage(const QPageLayout& page, int index, int widthPx, const QString& highlight = {}) const;
    // How often `needle` (any case) occurs in the printed texts of each page.
    std::vector<int> hitsPerPage(const QPageLayout& page, const QString& needle) const;
    // Pages the report takes on the device's current layout, without painting.
    int pageCount(QPagedPaintDevice& dev) const;
    int pageCount(const QPageLayout& page) const;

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
