// Icons of the preview window's actions: the desktop's icon theme when it has the icon, else
// the pictures that Qt's print support carries for its own print preview, else the style's
// standard icons; the search glass is drawn here when no theme has one.
#pragma once

#include <QIcon>

namespace preview {

enum class IconId {
    FirstPage, PreviousPage, NextPage, LastPage, ZoomIn, ZoomOut, FitWidth, FitPage,
    Thumbnails, PageSetup, Print, SaveAs, Find, Close,
};

QIcon actionIcon(IconId id);

}  // namespace preview
