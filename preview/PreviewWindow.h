// The preview window: print preview of the rendered report with page thumbnails, paging,
// zoom (also Ctrl+wheel), search stepping from hit to hit with the current hit marked apart,
// page setup, printing a range of pages and saving as PDF, XLSX or CSV, said in the status
// bar. Its size, zoom, panel and last export folder are kept per user (QSettings).
#pragma once

#include "Icons.h"
#include "ReportModel.h"
#include "Renderer.h"

#include <QDialog>
#include <QPointer>
#include <QPrinter>

#include <vector>

class QAction;
class QComboBox;
class QGraphicsView;
class QStatusBar;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrintPreviewWidget;
class QSpinBox;
class QSplitter;

namespace preview {

class CurrentHitMark;

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWindow(const ReportModel& model, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    int pageCount() const;
    int currentPage() const;  // from 1
    void goToPage(int page);

    // The name the save dialog offers: the last export folder (else the home folder), the
    // report's name, level, line and date range, and the suffix.
    QString suggestedPath(const QString& suffix) const;
    // Writes the report to `path` in the format of its extension; a name without a known
    // extension gets `fallbackSuffix`. A finished file is said in the status bar with its
    // path, an error in a message box; answers success.
    bool saveTo(QString path, const QString& fallbackSuffix = "pdf");
    // Paints the pages the printer's range chooses (all, from-to within the report, the page in
    // view) onto it; answers the pages printed.
    int printPages(QPrinter& printer);
    // Searches the printed texts for `needle`. A new text goes to its first hit from the page in
    // view on; the same text again steps to the next hit (the previous one backwards), on the
    // same page first, wrapping at the ends. The current hit is marked apart and scrolled into
    // view. Answers the number of hits in the whole report.
    int find(const QString& needle, bool backwards = false);
    QString findStatus() const;
    QString statusText() const;  // the status bar's message
    QString zoomText() const;
    bool thumbnailsReady() const;  // every page of the side panel has its picture

    // Settings of the window, under this organisation and application name.
    static constexpr const char* kSettingsOrganization = "Vurido";
    static constexpr const char* kSettingsApplication = "ZivAzazadu";

protected:
    void done(int result) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;  // Ctrl+wheel zooms the pages

private:
    QAction* makeAction(const QString& name, const QString& text, IconId icon, const QList<QKeySequence>& keys,
                       void (PreviewWindow::*slot)());
    void buildToolBar();
    void buildFindBar();
    void buildThumbnails();
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void zoomIn();
    void zoomOut();
    void fitWidth();
    void fitPage();
    void applyZoomText();
    void showZoom();
    void toggleThumbnails();
    void pageSetup();
    void print();
    void saveAs();
    void saveAsFormat(const QString& suffix);
    void openFind();
    void findNext();
    void findPrevious();
    void closeFind();
    // The next hit (the previous one backwards) after the current one, or from the page in view
    // when there is none there; false when the report has no hit.
    bool stepHit(bool backwards);
    void showCurrentHit();
    Highlight currentHighlight() const { return Highlight(highlight_, hitPage_, hitIndex_); }
    QGraphicsView* pageView() const;
    void pageChanged();
    void refreshPages();
    void restartThumbnails();
    void renderThumbnails(int generation);
    void restoreSettings();
    void saveSettings() const;
    void takeScreenshotWhenAsked();

    const ReportModel& model_;
    Renderer renderer_;
    QPrinter printer_;
    QPrintPreviewWidget* preview_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QListWidget* thumbs_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* pageTotal_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QWidget* findBar_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    QLabel* findStatus_ = nullptr;
    QStatusBar* status_ = nullptr;
    QAction *first_ = nullptr, *previous_ = nullptr, *next_ = nullptr, *last_ = nullptr;
    QAction* thumbsAction_ = nullptr;

    QString highlight_;      // the text searched for, marked on the pages
    std::vector<int> hits_;  // hits of highlight_ per page
    int hitPage_ = -1, hitIndex_ = -1;  // the current hit: its page and place on it, from 0
    QPointer<CurrentHitMark> currentMark_;
    QString saveSuffix_ = "pdf";
    QString exportFolder_;
    int thumbGeneration_ = 0;
    int thumbsDone_ = 0;
};

}  // namespace preview
