#include "Renderer.h"

#include "OutFile.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <deque>
#include <cmath>

namespace preview {

namespace {

const char* const kFontFamily = "WenQuanYi Zen Hei";

QPageSize::PageSizeId pageSizeId(const std::string& name) {
    if (name == "A3") return QPageSize::A3;
    if (name == "A5") return QPageSize::A5;
    if (name == "B4") return QPageSize::B4;
    if (name == "B5") return QPageSize::B5;
    if (name == "Letter") return QPageSize::Letter;
    if (name == "Legal") return QPageSize::Legal;
    return QPageSize::A4;
}

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QFont font(double points, bool bold = false) {
    QFont f(kFontFamily);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

constexpr double kCellPad = 0.8;  // mm left and right of a cell's text

// Widths of texts in millimetres, measured at a fine resolution so that the screen's hinting
// plays no part. A text's width is first estimated from the advances of its characters, which
// are looked up once each; only the texts that may be the widest are shaped.
class TextWidths {
public:
    explicit TextWidths(const QFont& f) : reference_(makeReference()), fm_(f, &reference_) {}

    double estimate(const QString& t) {
        double w = 0;
        for (QChar c : t) {
            auto it = chars_.find(c.unicode());
            if (it == chars_.end()) it = chars_.insert(c.unicode(), fm_.horizontalAdvance(c));
            w += *it;
        }
        return w / kPxPerMm;
    }
    double exact(const QString& t) const { return fm_.horizontalAdvance(t) / kPxPerMm; }

    // The width of the widest of the texts.
    double widest(const std::vector<QString>& texts) {
        std::vector<double> guess;
        guess.reserve(texts.size());
        double most = 0;
        for (const QString& t : texts) most = std::max(most, guess.emplace_back(estimate(t)));
        double widest = 0;
        for (size_t i = 0; i < texts.size(); ++i)
            if (guess[i] >= most * 0.9) widest = std::max(widest, exact(texts[i]));
        return widest;
    }

private:
    static constexpr double kPxPerMm = 1200 / 25.4;
    static QImage makeReference() {
        QImage image(1, 1, QImage::Format_Mono);
        image.setDotsPerMeterX(static_cast<int>(kPxPerMm * 1000));
        image.setDotsPerMeterY(static_cast<int>(kPxPerMm * 1000));
        return image;
    }
    QImage reference_;
    QFontMetricsF fm_;
    QHash<char16_t, double> chars_;
};

// The texts of each table column: the heading and the sum rows' figures in bold, the
// categories' cells in the row font.
struct ColumnTexts {
    std::vector<QString> plain, bold;
};

std::vector<ColumnTexts> columnTexts(const ReportModel& m, size_t firstSummed) {
    std::vector<ColumnTexts> texts(m.tpl.columns.size());
    for (size_t c = 0; c < m.tpl.columns.size(); ++c) texts[c].bold.push_back(qs(m.tpl.columns[c].heading));
    for (const BodyRow& r : m.rows) {
        const bool sum = r.kind != RowKind::Detail;
        for (size_t c = sum ? std::max<size_t>(firstSummed, 1) : 0; c < r.cells.size(); ++c)
            if (!r.cells[c].text.empty()) (sum ? texts[c].bold : texts[c].plain).push_back(qs(r.cells[c].text));
    }
    return texts;
}

// First column with a summed figure: the label of a sum row spans the columns before it.
size_t firstSummedColumn(const Template& t) {
    for (size_t c = 0; c < t.columns.size(); ++c)
        if (std::find(t.sumFields.begin(), t.sumFields.end(), t.columns[c].field) != t.sumFields.end()) return c;
    return t.columns.size();
}

// What goes where on one page, in millimetres from the top of the printable area.
struct Item {
    enum Kind { Row, TotalsLine, Signatures, Chart } kind;
    size_t index = 0;
    double y = 0, h = 0;
    double pitch = 0;  // the chart: the height of each of its lines
};

struct Page {
    bool tableHeading = false;
    std::vector<Item> items;
};

// The page grid, in millimetres; painting converts to device units.
struct Metrics {
    double width = 0, height = 0;  // printable area
    double rowH = 0, headingH = 0, footerH = 6;
    double headerH = 0;
    double totalsH = 0, signatureH = 10, gap = 4;
    double chartTitleH = 10, chartPadH = 4;
    double chartBarH = 5.5, chartMinBarH = 4.0;  // a line of the chart: as designed, and at the closest
};

// Rows may be set this much closer, so that a last row and its sum rows need not stand alone
// on a page of their own.
constexpr double kClosestRows = 0.85;

class PageLayout {
public:
    PageLayout(const ReportModel& m, const QPageLayout& page) : m_(m) {
        const QRectF area = page.paintRect(QPageLayout::Millimeter);
        g_.width = area.width();
        g_.height = area.height();
        const double pt = m.tpl.fontSize;
        g_.rowH = pt * 0.3528 * 1.45;
        g_.headingH = g_.rowH * 1.5;
        g_.totalsH = pt * 0.3528 * 1.9;
        g_.headerH = 9 + (m.caption.empty() ? 0 : 7) + 5.0 * static_cast<double>(m.headerLines.size()) + 2;
        layout();
    }

    const Metrics& metrics() const { return g_; }
    const std::vector<Page>& pages() const { return pages_; }
    // A row's height before any closing up: sum rows stand a little taller.
    double rowHeight(size_t row) const { return m_.rows[row].kind != RowKind::Detail ? g_.rowH * 1.2 : g_.rowH; }

private:
    void newPage(bool heading) {
        pages_.push_back({heading, {}});
        y_ = g_.headerH + (heading ? g_.headingH : 0);
    }

    double bottom() const { return g_.height - g_.footerH; }
    double top(const Page& page) const { return g_.headerH + (page.tableHeading ? g_.headingH : 0); }

    void place(Item::Kind kind, size_t index, double h, bool heading) {
        if (pages_.empty() || (y_ + h > bottom() && !pages_.back().items.empty())) newPage(heading);
        pages_.back().items.push_back({kind, index, y_, h});
        y_ += h;
    }

    bool isSumRow(const Item& it) const { return it.kind == Item::Row && m_.rows[it.index].kind != RowKind::Detail; }

    // A subtotal or total row never starts a page: when it does not fit, the last category row
    // of the page, with the sum rows after it, goes to the next page with it.
    void carryLastCategoryRow() {
        std::vector<Item>& items = pages_.back().items;
        size_t from = items.size();
        while (from > 0 && isSumRow(items[from - 1])) --from;
        if (from <= 1 || items[from - 1].kind != Item::Row) return;  // nothing to carry, or the page would be empty
        --from;
        const std::vector<Item> moved(items.begin() + static_cast<std::ptrdiff_t>(from), items.end());
        items.resize(from);
        newPage(true);
        for (const Item& it : moved) {
            pages_.back().items.push_back({it.kind, it.index, y_, it.h});
            y_ += it.h;
        }
    }

    void layoutTable() {
        for (size_t i = 0; i < m_.rows.size(); ++i) {
            const bool sum = m_.rows[i].kind != RowKind::Detail;
            const double h = rowHeight(i);
            if (sum && !pages_.empty() && !pages_.back().items.empty() && y_ + h > bottom()) carryLastCategoryRow();
            place(Item::Row, i, h, true);
        }
        if (pages_.empty()) newPage(true);  // a report without rows still shows its heading
    }

    // A last page that would hold one category row and its sum rows alone: the rows of the
    // page before close up to take them, when they can without coming closer than kClosestRows.
    void closeUpLastRow() {
        if (pages_.size() < 2) return;
        const std::vector<Item>& last = pages_.back().items;
        if (std::count_if(last.begin(), last.end(), [this](const Item& it) { return !isSumRow(it); }) != 1) return;
        Page& before = pages_[pages_.size() - 2];
        double used = 0;
        for (const Page* p : {&before, &pages_.back()})
            for (const Item& it : p->items) used += it.h;
        const double room = bottom() - top(before);
        const double scale = std::min(1.0, room / used);
        if (scale < kClosestRows) return;
        std::vector<Item> items = before.items;
        items.insert(items.end(), last.begin(), last.end());
        double y = top(before);
        for (Item& it : items) {
            it.y = y;
            it.h *= scale;
            y += it.h;
        }
        before.items = std::move(items);
        pages_.pop_back();
        y_ = y;
    }

    // The totals lines and the signature lines stay together: the block moves whole to the next
    // page when it does not fit (a block taller than a page is spread over pages).
    void placeTotalsBlock() {
        const double signatures = m_.signatureLines.empty()
                                      ? 0
                                      : g_.gap * 2 + g_.signatureH * static_cast<double>(m_.signatureLines.size());
        const double block = g_.gap + g_.totalsH * static_cast<double>(m_.totalsLines.size()) + signatures;
        if (block <= g_.gap) return;
        const bool fitsAPage = block <= bottom() - g_.headerH;
        if (fitsAPage && y_ + block > bottom()) newPage(false);
        y_ += g_.gap;
        auto put = [&](Item::Kind kind, size_t index, double h) {
            if (fitsAPage) {
                pages_.back().items.push_back({kind, index, y_, h});
                y_ += h;
            } else {
                place(kind, index, h, false);
            }
        };
        for (size_t i = 0; i < m_.totalsLines.size(); ++i) put(Item::TotalsLine, i, g_.totalsH);
        if (signatures > 0) y_ += g_.gap * 2;
        for (size_t i = 0; i < m_.signatureLines.size(); ++i) put(Item::Signatures, i, g_.signatureH);
    }

    // The chart shares the last page when its lines fit there at no less than their closest
    // pitch, else it takes a page of its own at the designed pitch (or what that page allows).
    void placeChart() {
        if (m_.chart.empty()) return;
        const double lines = static_cast<double>(m_.chart.size() + (m_.chartRest ? 1 : 0));
        auto pitchIn = [&](double room) { return std::min(g_.chartBarH, (room - g_.chartTitleH - g_.chartPadH) / lines); };
        y_ += g_.gap * 2;
        double pitch = pitchIn(bottom() - y_);
        if (pitch < g_.chartMinBarH) {
            newPage(false);
            y_ += g_.gap;
            pitch = std::max(pitchIn(bottom() - y_), g_.chartMinBarH);
        }
        pages_.back().items.push_back({Item::Chart, 0, y_, g_.chartTitleH + pitch * lines + g_.chartPadH, pitch});
        y_ += pages_.back().items.back().h;
    }

    void layout() {
        layoutTable();
        closeUpLastRow();
        placeTotalsBlock();
        placeChart();
    }

    const ReportModel& m_;
    Metrics g_;
    std::vector<Page> pages_;
    double y_ = 0;
};

// Paints the laid-out pages; coordinates are millimetres turned into device units. Texts that
// contain the highlight get a marker behind each occurrence. With a text list, the painter
// paints no text and lists every text of the page instead (the search reads a page that way,
// so it finds exactly what is printed).
class PagePainter {
public:
    PagePainter(const ReportModel& m, const PageLayout& l, const ColumnFit& fit, QPainter& p, double unitsPerMm,
                const Highlight& highlight = {}, std::vector<QString>* texts = nullptr)
        : m_(m), l_(l), g_(l.metrics()), p_(p), u_(unitsPerMm), highlight_(highlight.text),
          current_(highlight), texts_(texts),
          boldFont_(font(m.tpl.fontSize, true)), edges_(fit.edges), firstSummed_(firstSummedColumn(m.tpl)) {
        for (double scale : fit.scale) {
            Fonts f{font(m.tpl.fontSize * scale), font(m.tpl.fontSize * scale, true), nullptr, nullptr};
            f.plainMetrics = &metrics(f.plain);
            f.boldMetrics = &metrics(f.bold);
            columnFonts_.push_back(f);
        }
    }

    // Where the current hit was painted, in millimetres (empty when not on the painted page).
    const QRectF& currentHitRect() const { return currentRect_; }

    void paintPage(size_t index) {
        const Page& page = l_.pages()[index];
        page_ = static_cast<int>(index);
        hitsOnPage_ = 0;
        header();
        if (page.tableHeading) headings();
        for (const Item& it : page.items) {
            switch (it.kind) {
            case Item::Row: row(m_.rows[it.index], it.y, it.h); break;
            case Item::TotalsLine: line(m_.totalsLines[it.index], it.y, it.h, font(m_.tpl.fontSize + 1)); break;
            case Item::Signatures: line(m_.signatureLines[it.index], it.y, it.h, font(m_.tpl.fontSize + 1)); break;
            case Item::Chart: chart(it.y, it.pitch); break;
            }
        }
        footer(static_cast<int>(index) + 1, static_cast<int>(l_.pages().size()));
    }

private:
    QRectF mm(double x, double y, double w, double h) const { return QRectF(x * u_, y * u_, w * u_, h * u_); }

    // No text is ever cut: one wider than its place (a long name, a sum row's label) is drawn
    // in a font just small enough. The table's columns are fitted beforehand (ColumnFit), so
    // that their figures keep one size down the column.
    void text(const QRectF& r, const std::string& s, Qt::Alignment a, const QFont& f) {
        text(r, s, a, f, texts_ ? nullptr : &metrics(f));
    }

    void text(const QRectF& r, const std::string& s, Qt::Alignment a, const QFont& f, const QFontMetricsF* fm) {
        const QString t = qs(s);
        if (texts_) {
            texts_->push_back(t);
            return;
        }
        QFont smaller;
        // Measuring shapes the text a second time: only texts that might not fit are measured.
        const bool surelyFits = fm->maxWidth() * t.size() <= r.width();
        const double width = surelyFits ? 0 : fm->horizontalAdvance(t);
        if (width > r.width()) {
            smaller = f;
            smaller.setPointSizeF(f.pointSizeF() * r.width() / width * 0.97);
            fm = &metrics(smaller);
        }
        p_.setFont(width > r.width() ? smaller : f);
        if (!highlight_.isEmpty()) mark(r, t, a, *fm);
        p_.drawText(r, static_cast<int>(a | Qt::AlignVCenter), t);
    }

    // A marker behind each occurrence of the highlight, where drawText will put it; where the
    // current hit goes is noted (the window marks it apart over the page).
    void mark(const QRectF& r, const QString& t, Qt::Alignment a, const QFontMetricsF& fm) {
        qsizetype at = t.indexOf(highlight_, 0, Qt::CaseInsensitive);
        if (at < 0) return;
        const double width = fm.horizontalAdvance(t);
        const double left = a & Qt::AlignRight ? r.right() - width
                            : a & Qt::AlignHCenter ? r.center().x() - width / 2 : r.left();
        const double top = r.center().y() - fm.height() / 2;
        for (; at >= 0; at = t.indexOf(highlight_, at + highlight_.size(), Qt::CaseInsensitive)) {
            const double x = left + fm.horizontalAdvance(t.left(at));
            const QRectF marker(x, top, fm.horizontalAdvance(t.mid(at, highlight_.size())), fm.height());
            if (page_ == current_.page && hitsOnPage_++ == current_.hit)
                currentRect_ = QRectF(marker.topLeft() / u_, marker.size() / u_);
            p_.fillRect(marker, QColor(255, 221, 0));
        }
    }

    // Metrics are looked up once per font: building them per cell is most of a page's time.
    const QFontMetricsF& metrics(const QFont& f) {
        for (const auto& [font, fm] : metrics_)
            if (font == f) return fm;
        metrics_.emplace_back(f, QFontMetricsF(f, p_.device()));
        return metrics_.back().second;
    }

    static Qt::Alignment align(Align a) {
        return a == Align::Right ? Qt::AlignRight : a == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft;
    }

    void header() {
        double y = 0;
        text(mm(0, y, g_.width, 9), m_.title, Qt::AlignHCenter, font(16, true));
        y += 9;
        if (!m_.caption.empty()) {
            text(mm(0, y, g_.width, 7), m_.caption, Qt::AlignHCenter, font(12, true));
            y += 7;
        }
        for (const auto& l : m_.headerLines) {
            line(l, y, 5, font(m_.tpl.fontSize + 0.5));
            y += 5;
        }
    }

    void headings() {
        const double y = g_.headerH;
        p_.setPen(QPen(Qt::black, 0.35 * u_));
        p_.drawLine(QPointF(0, y * u_), QPointF(g_.width * u_, y * u_));
        p_.drawLine(QPointF(0, (y + g_.headingH) * u_), QPointF(g_.width * u_, (y + g_.headingH) * u_));
        for (size_t c = 0; c < m_.tpl.columns.size(); ++c) {
            const auto& col = m_.tpl.columns[c];
            text(cellRect(c, y, g_.headingH), col.heading, align(col.align), columnFonts_[c].bold,
                 columnFonts_[c].boldMetrics);
        }
    }

    QRectF cellRect(size_t c, double y, double h) const {
        return mm(edges_[c] + kCellPad, y, edges_[c + 1] - edges_[c] - 2 * kCellPad, h);
    }

    void row(const BodyRow& r, double y, double h) {
        const bool sum = r.kind != RowKind::Detail;
        size_t firstCell = 0;
        if (sum) {
            if (r.kind == RowKind::Subtotal) p_.fillRect(mm(0, y, g_.width, h), QColor(235, 235, 235));
            p_.setPen(QPen(Qt::black, (r.kind == RowKind::Total ? 0.4 : 0.15) * u_));
            p_.drawLine(QPointF(0, y * u_), QPointF(g_.width * u_, y * u_));
            const size_t span = std::max<size_t>(firstSummed_, 1);
            text(mm(edges_[0] + kCellPad, y, edges_[span] - edges_[0] - 2 * kCellPad, h), r.label, Qt::AlignLeft, boldFont_);
            firstCell = span;
        }
        for (size_t c = firstCell; c < r.cells.size(); ++c) {
            if (r.cells[c].text.empty()) continue;
            const Fonts& f = columnFonts_[c];
            text(cellRect(c, y, h), r.cells[c].text, align(m_.tpl.columns[c].align), sum ? f.bold : f.plain,
                 sum ? f.boldMetrics : f.plainMetrics);
        }
    }

    // The parts of a line share the width evenly; when one does not fit its share, each part
    // gets its own width and the rest is shared (a long total beside short ones).
    void line(const TextLine& parts, double y, double h, const QFont& f) {
        const size_t n = std::max<size_t>(parts.size(), 1);
        const double even = g_.width / static_cast<double>(n);
        std::vector<double> widths(parts.size(), even);
        if (!texts_) {
            const QFontMetricsF& fm = metrics(f);
            double needed = 0;
            bool allFit = true;
            for (size_t i = 0; i < parts.size(); ++i) {
                widths[i] = fm.horizontalAdvance(qs(parts[i])) / u_ + 1;
                needed += widths[i];
                allFit = allFit && widths[i] <= even;
            }
            const double spare = (g_.width - needed) / static_cast<double>(n);
            for (double& w : widths) w = allFit ? even : spare >= 0 ? w + spare : w * g_.width / needed;
        }
        double x = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            text(mm(x, y, widths[i], h), parts[i], Qt::AlignLeft, f);
            x += widths[i];
        }
    }

    // Horizontal bars of the largest shares, scaled to the largest shown, each with its value;
    // the rest of the categories on a line of their own below.
    void chart(double y, double pitch) {
        const QFont f = font(std::max(7.0, m_.tpl.fontSize - 1));
        text(mm(0, y, g_.width, 8), m_.tpl.chartTitle, Qt::AlignHCenter, font(m_.tpl.fontSize + 2, true));
        y += g_.chartTitleH;
        const ChartGeometry geometry = chartGeometry(m_, g_.width, pitch);
        const NumberFormat pct = parseNumberFormat("0.00");
        for (size_t i = 0; i < m_.chart.size(); ++i) {
            const auto& b = m_.chart[i];
            const QRectF& bar = geometry.bars[i];
            const double by = y + pitch * static_cast<double>(i);
            text(mm(0, by, geometry.labelWidth - 2, pitch), b.label, Qt::AlignRight, f);
            p_.fillRect(mm(bar.x(), y + bar.y(), bar.width(), bar.height()),
                        b.value < 0 ? QColor(200, 90, 80) : QColor(70, 120, 180));
            const double tx = b.value < 0 ? geometry.zeroX + 1 : bar.right() + 1;
            text(mm(tx, by, geometry.valueWidth, pitch), formatNumber(b.value, pct) + "%", Qt::AlignLeft, f);
        }
        p_.setPen(QPen(Qt::black, 0.2 * u_));
        p_.drawLine(QPointF(geometry.zeroX * u_, y * u_),
                    QPointF(geometry.zeroX * u_, (y + pitch * static_cast<double>(m_.chart.size())) * u_));
        if (const auto& rest = m_.chartRest) {
            const double ry = y + pitch * static_cast<double>(m_.chart.size());
            text(mm(0, ry, geometry.labelWidth - 2, pitch), rest->label, Qt::AlignRight, f);
            p_.setPen(QColor(90, 90, 90));
            text(mm(geometry.zeroX + 1, ry, g_.width - geometry.zeroX - 1, pitch),
                 formatNumber(rest->value, pct) + "%（其餘 " + groupedCount(rest->count) + " 類合計）",
                 Qt::AlignLeft, f);
            p_.setPen(Qt::black);
        }
    }

    static std::string groupedCount(size_t n) {
        NumberFormat grouped = parseNumberFormat("#,##0");
        return formatNumber(static_cast<double>(n), grouped);
    }

    void footer(int page, int pages) {
        const double y = g_.height - g_.footerH + 1;
        p_.setPen(QPen(Qt::black, 0.2 * u_));
        p_.drawLine(QPointF(0, y * u_), QPointF(g_.width * u_, y * u_));
        const QFont f = font(8);
        text(mm(0, y, g_.width / 2, g_.footerH - 1), m_.footerText(m_.tpl.footerLeft, page, pages), Qt::AlignLeft, f);
        text(mm(g_.width / 2, y, g_.width / 2, g_.footerH - 1), m_.footerText(m_.tpl.footerRight, page, pages),
             Qt::AlignRight, f);
    }

    const ReportModel& m_;
    const PageLayout& l_;
    const Metrics& g_;
    QPainter& p_;
    double u_;
    QString highlight_;
    Highlight current_;
    int page_ = -1, hitsOnPage_ = 0;
    QRectF currentRect_;
    std::vector<QString>* texts_;
    QFont boldFont_;
    std::deque<std::pair<QFont, QFontMetricsF>> metrics_;  // a deque keeps references valid
    std::vector<double> edges_;
    struct Fonts {
        QFont plain, bold;
        const QFontMetricsF *plainMetrics, *boldMetrics;
    };
    std::vector<Fonts> columnFonts_;
    size_t firstSummed_ = 0;
};

}  // namespace

int occurrences(const QString& text, const QString& needle) {
    int n = 0;
    if (needle.isEmpty()) return 0;
    for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
        ++n;
    return n;
}

ChartGeometry chartGeometry(const ReportModel& m, double width, double pitch) {
    ChartGeometry g;
    g.labelWidth = std::min(55.0, width * 0.3);
    g.valueWidth = 22;
    double maxPos = 0, minNeg = 0;
    for (const auto& b : m.chart) {
        maxPos = std::max(maxPos, b.value);
        minNeg = std::min(minNeg, b.value);
    }
    const double range = maxPos - minNeg > 0 ? maxPos - minNeg : 1;
    const double scale = (width - g.labelWidth - g.valueWidth) / range;
    g.zeroX = g.labelWidth - minNeg * scale;
    for (size_t i = 0; i < m.chart.size(); ++i) {
        const double v = m.chart[i].value, w = std::abs(v) * scale;
        g.bars.emplace_back(v < 0 ? g.zeroX - w : g.zeroX, pitch * static_cast<double>(i) + 0.8, w, pitch - 1.6);
    }
    return g;
}

ColumnFit fitColumns(const ReportModel& m, double pageWidth) {
    const auto& columns = m.tpl.columns;
    const size_t n = columns.size();
    ColumnFit fit;
    fit.pageWidth = pageWidth;
    fit.scale.assign(n, 1.0);
    double total = 0;
    for (const auto& c : columns) total += c.width;
    std::vector<double> width(n), need(n);
    TextWidths plain(font(m.tpl.fontSize)), bold(font(m.tpl.fontSize, true));
    const std::vector<ColumnTexts> texts = columnTexts(m, firstSummedColumn(m.tpl));
    double deficit = 0, slack = 0;
    for (size_t c = 0; c < n; ++c) {
        width[c] = columns[c].width / total * pageWidth;
        need[c] = std::max(plain.widest(texts[c].plain), bold.widest(texts[c].bold)) + 2 * kCellPad + 0.2;
        if (need[c] > width[c]) deficit += need[c] - width[c];
        else slack += width[c] - need[c];
    }
    if (deficit > 0 && slack >= deficit) {
        // Widen: every short column gets what it needs, the others give up a share of their room.
        for (size_t c = 0; c < n; ++c)
            width[c] = need[c] > width[c] ? need[c] : width[c] - (width[c] - need[c]) * deficit / slack;
    } else if (deficit > 0) {
        // The page is too narrow: the other columns keep just what they need, the short ones
        // share the rest in proportion and their font shrinks to fit it.
        double wanting = 0, left = pageWidth;
        for (size_t c = 0; c < n; ++c) {
            if (need[c] > width[c]) wanting += need[c];
            else left -= need[c];
        }
        for (size_t c = 0; c < n; ++c) {
            if (need[c] <= width[c]) {
                width[c] = need[c];
                continue;
            }
            width[c] = need[c] * left / wanting;
            fit.scale[c] = std::clamp((width[c] - 2 * kCellPad) / (need[c] - 2 * kCellPad), 0.1, 1.0);
        }
    }
    double x = 0;
    for (size_t c = 0; c < n; ++c) {
        fit.edges.push_back(x);
        x += width[c];
    }
    fit.edges.push_back(pageWidth);
    return fit;
}

const ColumnFit& Renderer::fitFor(double pageWidth) const {
    if (!fit_ || std::abs(fit_->pageWidth - pageWidth) > 1e-6)
        fit_ = std::make_shared<const ColumnFit>(fitColumns(m_, pageWidth));
    return *fit_;
}

QPageLayout Renderer::pageLayout() const {
    const auto& t = m_.tpl;
    return QPageLayout(QPageSize(pageSizeId(t.pageSize)), t.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(t.marginLeft, t.marginTop, t.marginRight, t.marginBottom), QPageLayout::Millimeter);
}

void Renderer::applyPageLayout(QPagedPaintDevice& dev) const { dev.setPageLayout(pageLayout()); }

int Renderer::pageCount(QPagedPaintDevice& dev) const { return pageCount(dev.pageLayout()); }

int Renderer::pageCount(const QPageLayout& page) const { return static_cast<int>(PageLayout(m_, page).pages().size()); }

std::vector<PagePlan> Renderer::plan(const QPageLayout& page) const {
    const PageLayout layout(m_, page);
    std::vector<PagePlan> plans;
    for (const Page& p : layout.pages()) {
        PagePlan& plan = plans.emplace_back();
        for (const Item& it : p.items) {
            switch (it.kind) {
            case Item::Row:
                plan.rows.push_back(it.index);
                plan.rowScale = std::min(plan.rowScale, it.h / layout.rowHeight(it.index));
                break;
            case Item::TotalsLine: ++plan.totalsLines; break;
            case Item::Signatures: ++plan.signatureLines; break;
            case Item::Chart: plan.chartPitch = it.pitch; break;
            }
        }
    }
    return plans;
}

int Renderer::paint(QPagedPaintDevice& dev, const Highlight& highlight, const std::vector<int>& pages) const {
    PageLayout layout(m_, dev.pageLayout());
    std::vector<int> chosen = pages;
    if (chosen.empty())
        for (size_t i = 0; i < layout.pages().size(); ++i) chosen.push_back(static_cast<int>(i));
    std::erase_if(chosen, [&](int i) { return i < 0 || static_cast<size_t>(i) >= layout.pages().size(); });
    QPainter painter;
    if (!painter.begin(&dev)) throw ReportError("無法開始繪製報表 (cannot paint on the output device)");
    painter.setRenderHint(QPainter::Antialiasing, false);
    PagePainter painterOfPages(m_, layout, fitFor(layout.metrics().width), painter, dev.logicalDpiX() / 25.4, highlight);
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (i > 0) dev.newPage();
        painterOfPages.paintPage(static_cast<size_t>(chosen[i]));
    }
    painter.end();
    return static_cast<int>(chosen.size());
}

namespace {

// A picture of the whole sheet at `pxPerMm`, the page painted on it; answers where the current
// hit went (millimetres from the printable area's top left).
QRectF paintSheet(QImage& image, const ReportModel& m, const PageLayout& layout, const ColumnFit& fit,
                  const QPageLayout& page, int index, double pxPerMm, const Highlight& highlight) {
    image.setDotsPerMeterX(static_cast<int>(std::lround(pxPerMm * 1000)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(pxPerMm * 1000)));
    image.fill(Qt::white);
    if (index < 0 || static_cast<size_t>(index) >= layout.pages().size()) return {};
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF area = page.paintRect(QPageLayout::Millimeter);
    painter.translate(area.left() * pxPerMm, area.top() * pxPerMm);
    PagePainter sheet(m, layout, fit, painter, pxPerMm, highlight);
    sheet.paintPage(static_cast<size_t>(index));
    return sheet.currentHitRect();
}

}  // namespace

QImage Renderer::pageImage(const QPageLayout& page, int index, int widthPx, const Highlight& highlight) const {
    const PageLayout layout(m_, page);
    const QRectF paper = page.fullRect(QPageLayout::Millimeter);
    const double pxPerMm = widthPx / paper.width();
    // Point sizes of the fonts follow the image's resolution, so the page keeps its proportions.
    QImage image(widthPx, static_cast<int>(std::lround(paper.height() * pxPerMm)), QImage::Format_RGB32);
    paintSheet(image, m_, layout, fitFor(layout.metrics().width), page, index, pxPerMm, highlight);
    return image;
}

QRectF Renderer::hitRect(const QPageLayout& page, const Highlight& highlight) const {
    if (highlight.text.isEmpty() || highlight.page < 0) return {};
    const PageLayout layout(m_, page);
    const QRectF paper = page.fullRect(QPageLayout::Millimeter);
    constexpr double kPxPerMm = 4;  // enough to place the marker; nobody looks at this picture
    QImage scratch(static_cast<int>(paper.width() * kPxPerMm), static_cast<int>(paper.height() * kPxPerMm),
                   QImage::Format_RGB32);
    const QRectF hit = paintSheet(scratch, m_, layout, fitFor(layout.metrics().width), page, highlight.page, kPxPerMm,
                                  highlight);
    return hit.isEmpty() ? hit : hit.translated(page.paintRect(QPageLayout::Millimeter).topLeft());
}

std::vector<int> Renderer::hitsPerPage(const QPageLayout& page, const QString& needle) const {
    const PageLayout layout(m_, page);
    std::vector<int> hits(layout.pages().size(), 0);
    if (needle.isEmpty()) return hits;
    QImage scratch(1, 1, QImage::Format_RGB32);  // lines and fills of the page land here, unseen
    QPainter painter(&scratch);
    std::vector<QString> texts;
    // One painter for every page: its column fonts and their metrics are made once.
    PagePainter pages(m_, layout, fitFor(layout.metrics().width), painter, 1, {}, &texts);
    for (size_t i = 0; i < hits.size(); ++i) {
        texts.clear();
        pages.paintPage(i);
        for (const QString& t : texts) hits[i] += occurrences(t, needle);
    }
    return hits;
}

int renderPdf(const ReportModel& model, const std::string& path) {
    OutFile out(path);
    int pages = 0;
    {
        QPdfWriter writer(qs(out.tempPath()));
        writer.setResolution(600);
        writer.setTitle(qs(model.title.empty() ? model.caption : model.title + " " + model.caption));
        writer.setCreator("ZivAzazadu");
        Renderer r(model);
        r.applyPageLayout(writer);
        pages = r.paint(writer);
    }
    out.commit();
    return pages;
}

}  // namespace preview
