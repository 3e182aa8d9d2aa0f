#include "PreviewWindow.h"

#include "Export.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace preview {

PreviewWindow::PreviewWindow(const ReportModel& model, QWidget* parent)
    : QDialog(parent), model_(model), renderer_(model), printer_(QPrinter::HighResolution) {
    setWindowTitle(QString::fromStdString(model.caption.empty() ? "報表預覽" : model.caption + " - 預覽") +
                   (model.title.empty() ? QString() : " (" + QString::fromStdString(model.title) + ")"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    renderer_.applyPageLayout(printer_);
    preview_ = new QPrintPreviewWidget(&printer_, this);
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) { renderer_.paint(*p); });
    connect(preview_, &QPrintPreviewWidget::previewChanged, this, [this] { updatePageLabel(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildToolBar();
    layout->addWidget(preview_, 1);
    resize(1000, 760);
    preview_->fitToWidth();
    preview_->updatePreview();
}

int PreviewWindow::pageCount() const { return preview_->pageCount(); }

void PreviewWindow::buildToolBar() {
    auto* bar = new QToolBar(this);
    layout()->addWidget(bar);
    bar->addAction("第一頁", this, [this] { preview_->setCurrentPage(1); updatePageLabel(); });
    bar->addAction("上一頁", this, [this] { preview_->setCurrentPage(preview_->currentPage() - 1); updatePageLabel(); })
        ->setShortcut(QKeySequence::MoveToPreviousPage);
    pageLabel_ = new QLabel(this);
    pageLabel_->setMinimumWidth(90);
    pageLabel_->setAlignment(Qt::AlignCenter);
    bar->addWidget(pageLabel_);
    bar->addAction("下一頁", this, [this] { preview_->setCurrentPage(preview_->currentPage() + 1); updatePageLabel(); })
        ->setShortcut(QKeySequence::MoveToNextPage);
    bar->addAction("最後頁", this, [this] { preview_->setCurrentPage(preview_->pageCount()); updatePageLabel(); });
    bar->addSeparator();
    bar->addAction("放大", this, [this] { preview_->zoomIn(); })->setShortcut(QKeySequence::ZoomIn);
    bar->addAction("縮小", this, [this] { preview_->zoomOut(); })->setShortcut(QKeySequence::ZoomOut);
    bar->addAction("符合寬度", this, [this] { preview_->fitToWidth(); });
    bar->addAction("整頁", this, [this] { preview_->fitInView(); });
    bar->addSeparator();
    bar->addAction("版面設定...", this, [this] { pageSetup(); });
    bar->addAction("列印...", this, [this] { print(); })->setShortcut(QKeySequence::Print);
    bar->addSeparator();
    for (const Exporter* e : exporters())
        bar->addAction(QString::fromStdString(e->format().caption), this, [this, e] { exportTo(*e); });
    bar->addSeparator();
    bar->addAction("關閉", this, [this] { accept(); });
}

void PreviewWindow::updatePageLabel() {
    pageLabel_->setText(QString("%1 / %2").arg(preview_->currentPage()).arg(preview_->pageCount()));
}

void PreviewWindow::pageSetup() {
    QPageSetupDialog dlg(&printer_, this);
    if (dlg.exec() == QDialog::Accepted) preview_->updatePreview();
}

void PreviewWindow::print() {
    QPrintDialog dlg(&printer_, this);
    dlg.setWindowTitle("列印報表");
    if (dlg.exec() != QDialog::Accepted) return;
    try {
        renderer_.paint(printer_);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "列印", QString::fromUtf8(e.what()));
    }
}

QString PreviewWindow::suggestedName(const QString& suffix) const {
    QString base = QString::fromStdString(model_.caption.empty() ? "report" : model_.caption);
    base += "_" + QString::fromStdString(model_.printDate.substr(0, 10)).remove('/');
    return QDir::home().filePath(base + "." + suffix);
}

void PreviewWindow::exportTo(const Exporter& exporter) {
    const QString suffix = QString::fromStdString(exporter.format().key);
    const QString filter = QString::fromStdString(exporter.format().fileFilter);
    QString path = QFileDialog::getSaveFileName(this, "匯出報表", suggestedName(suffix), filter);
    if (path.isEmpty()) return;
    if (!path.endsWith("." + suffix, Qt::CaseInsensitive)) path += "." + suffix;
    try {
        exporter.write(model_, path.toStdString());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "匯出報表", QString::fromUtf8(e.what()));
    }
}

}  // namespace preview
