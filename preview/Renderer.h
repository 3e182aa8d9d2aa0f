// Paints a report onto pages: a printer, the print preview or a PDF writer, never a window of
// its own, so the preview window, the batch export and the tests share one painting code.
#pragma once

#include "ReportModel.h"

#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QPagedPaintDevice;

namespace preview {

// How the table's columns share the printable width. The template's proportions hold unless
// a column's widest text (heading, figures, subtotals and totals) does not fit: such a column
// is widened, taking room from columns that have more than they need, and only when the page
// has not room enough do the columns that still do not fit get a smaller font. No figure is
// ever cut.
struct ColumnFit {
    double pageWidth = 0;        // mm
    std::vector<double> edges;   // mm: each column's left edge, then the last one's right edge
    std::vector<double> scale;   // each column's font size as a share of the template's (<= 1)
};
ColumnFit fitColumns(const ReportModel& model, double pageWidth);

// The share chart's bars in millimetres, x from the left of the printable width, y from the
// top of the first bar; `pitch` is the height of each line. Bars are scaled to the largest
// shown (the rest of the categories has a line of its own, not a bar).
struct ChartGeometry {
    double labelWidth = 0, valueWidth = 0;
    double zeroX = 0;           // where the bars start (negative shares go left of it)
    std::vector<QRectF> bars;   // one per bar of the model, in its order
};
ChartGeometry chartGeometry(const ReportModel& model, double width, double pitch);

// What the search marks: every occurrence of `text` (any case, counted as hitsPerPage counts
// them); and the current hit, occurrence `hit` (from 0) of page `page` (from 0), whose place
// hitRect gives.
struct Highlight {
    Highlight(QString text = {}, int page = -1, int hit = -1) : text(std::move(text)), page(page), hit(hit) {}
    QString text;
    int page, hit;
};

// Occurrences of `needle` (any case, not overlapping) in `text`.
int occurrences(const QString& text, const QString& needle);

// What lands on one page.
struct PagePlan {
    std::vector<size_t> rows;  // indices into the model's rows
    double rowScale = 1;       // < 1: the rows closed up, to this share of their height
    int totalsLines = 0, signatureLines = 0;
    double chartPitch = 0;     // the chart's line height; 0: no chart on the page
};

class Renderer {
public:
    explicit Renderer(const ReportModel& model) : m_(model) {}

    // The template's paper size, orientation and margins; applyPageLayout gives them to a device.
    QPageLayout pageLayout() const;
    void applyPageLayout(QPagedPaintDevice& dev) const;
    // Paints the pages (indices from 0; none: every page) in the device's current page layout
    // (which a page setup may have changed), with the highlight's hits marked in yellow; answers
    // the number of pages painted.
    int paint(QPagedPaintDevice& dev, const Highlight& highlight = {}, const std::vector<int>& pages = {}) const;
    // Page `index` (from 0) of the given layout as a picture of the whole sheet, `widthPx` wide.
    QImage pageImage(const QPageLayout& page, int index, int widthPx, const Highlight& highlight = {}) const;
    // Where the highlight's current hit lies on its page: millimetres from the sheet's top left;
    // an empty rectangle when there is no such hit.
    QRectF hitRect(const QPageLayout& page, const Highlight& highlight) const;
    // How often `needle` (any case) occurs in the printed texts of each page.
    std::vector<int> hitsPerPage(const QPageLayout& page, const QString& needle) const;
    // Pages the report takes on the device's current layout, without painting.
    int pageCount(QPagedPaintDevice& dev) const;
    int pageCount(const QPageLayout& page) const;
    std::vector<PagePlan> plan(const QPageLayout& page) const;

private:
    // The fit is worked out once per page width: the preview paints page by page.
    const ColumnFit& fitFor(double pageWidth) const;

    const ReportModel& m_;
    mutable std::shared_ptr<const ColumnFit> fit_;
};

// Writes the report as a PDF file through a temporary file beside it, so a failure leaves no
// partial file; throws ReportError naming the file. Answers the page count. Needs a
// QGuiApplication (see ensureGuiApplication in PreviewModule.h).
int renderPdf(const ReportModel& model, const std::string& path);

}  // namespace preview
