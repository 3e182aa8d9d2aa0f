// The texts of the save dialog's file list in Traditional Chinese. Qt's translations give the
// dialog's own words, but its list writes a file's type as the system's English description
// ("Microsoft Excel Worksheet") and its date in the system's locale, whatever the window's
// locale: QFileSystemModel asks QLocale::system() and the default locale, which a module loaded
// into a host must not change.
#pragma once

#include <QString>

class QFileDialog;
class QFileInfo;

namespace preview {

// Makes `dialog` Qt's own (the desktop's native dialog speaks the system's language) and shows
// its list's types and dates in Traditional Chinese.
void speakChineseInFileList(QFileDialog& dialog);

// The Traditional Chinese description of a file's type from the system's MIME database
// ("PDF 文件"); the English one when the database has none; "" for a folder.
QString chineseTypeOf(const QFileInfo& file);

// A file list's modification time: "yyyy/MM/dd HH:mm", as the report prints its dates.
QString listDateOf(const QFileInfo& file);

}  // namespace preview
