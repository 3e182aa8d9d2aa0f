#include "platform/ui/Language.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QSpacerItem>
#include <QTranslator>
#include <QWidget>

namespace ui {

namespace {

const char* const kOurs = "vuridoWindow";
const char* const kTitleFitted = "vuridoTitleFitted";

bool openedOverOurs(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property(kOurs).toBool()) return true;
    return false;
}

// Texts of Qt 6 that Debian's zh_TW catalog does not hold yet: the type column of the file
// dialog. Installed before the catalog, so the catalog's own translations come first.
class Supplement : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
        static const std::pair<const char*, const char*> texts[] = {
            {"Folder", "資料夾"}, {"File", "檔案"}, {"%1 File", "%1 檔案"}, {"Drive", "磁碟機"}, {"Unknown", "未知"}};
        for (const auto& [english, chinese] : texts)
            if (qstrcmp(source, english) == 0) return QString::fromUtf8(chinese);
        return {};
    }
    bool isEmpty() const override { return false; }
};

}  // namespace

QLocale traditionalChinese() { return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan); }

// Windows are polished once, before they are first shown: the moment to give a message box,
// a file dialog or a print dialog opened over one of ours the locale and a title that fits.
class ChineseScope::WindowWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Polish || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !openedOverOurs(w)) return false;
        if (!w->testAttribute(Qt::WA_SetLocale)) w->setLocale(traditionalChinese());
        if (auto* box = qobject_cast<QMessageBox*>(w)) fitTitle(*box);
        return false;
    }
};

ChineseScope::ChineseScope()
    : supplement_(std::make_unique<Supplement>()), translator_(std::make_unique<QTranslator>()),
      watcher_(std::make_unique<WindowWatcher>()) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    translated_ = translator_->load("qtbase_zh_TW", folder);
    if (translated_) {
        QCoreApplication::installTranslator(supplement_.get());
        QCoreApplication::installTranslator(translator_.get());
    }
    else qWarning("Qt's zh_TW translations (qtbase_zh_TW.qm) are not in %s: Qt's own texts stay in English",
                  qPrintable(folder));
    app->installEventFilter(watcher_.get());
}

ChineseScope::~ChineseScope() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::instance()->removeEventFilter(watcher_.get());
    if (translated_) {
        QCoreApplication::removeTranslator(translator_.get());
        QCoreApplication::removeTranslator(supplement_.get());
    }
}

void adopt(QWidget* window) {
    window->setProperty(kOurs, true);
    window->setLocale(traditionalChinese());
}

void fitTitle(QMessageBox& box) {
    if (box.property(kTitleFitted).toBool()) return;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    box.setProperty(kTitleFitted, true);
    // The window manager draws the title in a font of its own, often larger and bold, beside
    // an icon and three buttons: room for both, measured in the box's font.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) * 3 / 2 + 160;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

QMessageBox::StandardButton showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setLocale(traditionalChinese());
    fitTitle(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace ui
