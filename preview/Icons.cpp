/*
 * Finds a picture for an action by going through a table of candidates, from the desktop's theme
 * down to the widget style. Each source is asked whether it has the picture before it is used, so
 * a missing one leads on to the next rather than to a blank button.
 */
#include "Icons.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace preview {

namespace {

struct IconSource {
    IconId id;
    const char* theme;      // freedesktop icon name
    const char* printIcon;  // picture of Qt's print preview, "" when it has none
    // SP_CustomBase stands for "no standard picture" and makes actionIcon draw the glass.
    QStyle::StandardPixmap standard;
};

const IconSource kSources[] = {
    {IconId::FirstPage, "go-first", "go-first", QStyle::SP_MediaSkipBackward},
    {IconId::PreviousPage, "go-previous", "go-previous", QStyle::SP_ArrowBack},
    {IconId::NextPage, "go-next", "go-next", QStyle::SP_ArrowForward},
    {IconId::LastPage, "go-last", "go-last", QStyle::SP_MediaSkipForward},
    {IconId::ZoomIn, "zoom-in", "zoom-in", QStyle::SP_ArrowUp},
    {IconId::ZoomOut, "zoom-out", "zoom-out", QStyle::SP_ArrowDown},
    {IconId::FitWidth, "zoom-fit-width", "zoom-fit-width", QStyle::SP_TitleBarMaxButton},
    {IconId::FitPage, "zoom-fit-best", "zoom-fit-page", QStyle::SP_TitleBarNormalButton},
    {IconId::Thumbnails, "view-preview", "view-pages-overview", QStyle::SP_FileDialogListView},
    {IconId::PageSetup, "document-page-setup", "page-setup", QStyle::SP_FileDialogDetailedView},
    {IconId::Print, "document-print", "printer", QStyle::SP_ComputerIcon},
    {IconId::SaveAs, "document-save-as", "", QStyle::SP_DialogSaveButton},
    {IconId::Find, "edit-find", "", QStyle::SP_CustomBase},
    {IconId::Close, "window-close", "", QStyle::SP_DialogCloseButton},
};

// Collects the sizes that are present among Qt's resources; the icon stays null when there are
// none, and actionIcon then goes on to the style's icon.
QIcon printPreviewPicture(const char* name) {
    QIcon icon;
    for (const char* size : {"24", "32"}) {
        const QString file = QString(":/qt-project.org/dialogs/qprintpreviewdialog/images/%1-%2.png").arg(name, size);
        if (QFile::exists(file)) icon.addFile(file);
    }
    return icon;
}

// A magnifying glass, drawn at the sizes a tool bar asks for.
QIcon searchGlass() {
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The shapes are laid out on a grid of 24 units: at 32 pixels s is 1.33, and the centre at
        // 10 units falls on pixel 13.3.
        const double s = size / 24.0;
        p.setPen(QPen(QColor(60, 60, 60), 2.2 * s, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(QColor(220, 235, 250));
        p.drawEllipse(QPointF(10 * s, 10 * s), 6.5 * s, 6.5 * s);
        p.setPen(QPen(QColor(60, 60, 60), 3.2 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15 * s, 15 * s), QPointF(21 * s, 21 * s));
        // Painting must be finished before the icon takes the pixmap.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon actionIcon(IconId id) {
    for (const IconSource& s : kSources) {
        if (s.id != id) continue;
        if (QIcon::hasThemeIcon(s.theme)) return QIcon::fromTheme(s.theme);
        // An empty name means that the print preview has no such picture.
        if (*s.printIcon) {
            QIcon icon = printPreviewPicture(s.printIcon);
            if (!icon.isNull()) return icon;
        }
        if (s.standard == QStyle::SP_CustomBase) return searchGlass();
        return QApplication::style()->standardIcon(s.standard);
    }
    // An id without a table row gets a null icon, and its button then shows no picture.
    return {};
}

}  // namespace preview
