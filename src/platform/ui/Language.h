// The language of Qt's own texts in our windows. The users of these reports read Traditional
// Chinese, whatever the system's locale: Qt's texts (the calendar, the file, print and page
// set-up dialogs, the buttons of message boxes) come from Qt's zh_TW translations, and our
// windows and the windows opened over them use the zh_TW locale.
//
// The plug-in runs inside a host's QApplication, so nothing here is changed for good: the
// translator is installed for the length of a scope and removed after, and the default
// locale of the application is never touched; only our own windows get the locale.
#pragma once

#include <QLocale>
#include <QMessageBox>
#include <QString>
#include <memory>

class QTranslator;
class QWidget;

namespace ui {

QLocale traditionalChinese();  // zh_TW

// For the length of a call (ShowDlg, ShowForm): installs Qt's zh_TW translations and gives
// every window opened over an adopted window the zh_TW locale; undone on destruction.
class ChineseScope {
public:
    ChineseScope();
    ~ChineseScope();
    ChineseScope(const ChineseScope&) = delete;
    ChineseScope& operator=(const ChineseScope&) = delete;
    // False when Qt's translations are not installed (Qt then speaks English).
    bool translated() const { return translated_; }

private:
    class WindowWatcher;
    std::unique_ptr<QTranslator> supplement_, translator_;
    std::unique_ptr<WindowWatcher> watcher_;
    bool translated_ = false;
};

// Makes `window` one of ours: it takes the zh_TW locale now, and so do the windows opened
// over it (message boxes, file and print dialogs) while a scope is active.
void adopt(QWidget* window);

// Widens a message box so that the window manager has room for its whole title; a box
// sized for a short text showed "銷…表".
void fitTitle(QMessageBox& box);

// A modal message box in the zh_TW locale with its whole title; answers the button pressed.
QMessageBox::StandardButton showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text);

}  // namespace ui
