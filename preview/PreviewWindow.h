// The preview window: print preview of the rendered report with page navigation, zoom, page
// setup, printing, and every registered export (PDF, CSV, XLSX).
#pragma once

#include "ReportModel.h"
#include "Renderer.h"

#include <QDialog>
#include <QPrinter>

class QPrintPreviewWidget;
class QLabel;

namespace preview {

class Exporter;

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWindow(const ReportModel& model, QWidget* parent = nullptr);
    int pageCount() const;

private:
    void buildToolBar();
    void updatePageLabel();
    void pageSetup();
    void print();
    void exportTo(const Exporter& exporter);
    QString suggestedName(const QString& suffix) const;

    const ReportModel& model_;
    Renderer renderer_;
    QPrinter printer_;
    QPrintPreviewWidget* preview_ = nullptr;
    QLabel* pageLabel_ = nullptr;
};

}  // namespace preview
