#include "FileDialogTexts.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QIdentityProxyModel>
#include <QMimeDatabase>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTreeView>
#include <QXmlStreamReader>

namespace preview {

namespace {

// The MIME database's description of a type in the first of the languages that it has, read
// from the type's file of the system's database (QMimeType::comment follows the default locale).
QString describedIn(const QMimeType& type, const QStringList& languages) {
    const QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, "mime/" + type.name() + ".xml");
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    QHash<QString, QString> byLanguage;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("comment")) continue;
        // Taken before the text is read: reading moves the reader on, and the attribute with it.
        const QString language = xml.attributes()
                                     .value(QLatin1String("http://www.w3.org/XML/1998/namespace"), QLatin1String("lang"))
                                     .toString();
        byLanguage.insert(language, xml.readElementText());
    }
    for (const QString& language : languages)
        if (byLanguage.contains(language)) return byLanguage.value(language);
    return {};
}

// The list's type and date columns in Traditional Chinese; every other text as the file system
// model has it.
class ChineseFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        enum { Type = 2, Modified = 3 };
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != Type && index.column() != Modified))
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        if (index.column() == Modified) return listDateOf(info);
        const QString type = chineseTypeOf(info);
        return type.isEmpty() ? QIdentityProxyModel::data(index, role) : type;
    }
};

}  // namespace

QString chineseTypeOf(const QFileInfo& file) {
    if (file.isDir()) return {};
    static QHash<QString, QString> known;  // the dialog's thread only
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    auto it = known.find(type.name());
    if (it == known.end()) {
        const QString chinese = describedIn(type, {"zh_TW", "zh_HK", "zh_CN"});
        it = known.insert(type.name(), chinese.isEmpty() ? type.comment() : chinese);
    }
    return *it;
}

QString listDateOf(const QFileInfo& file) { return file.lastModified().toString("yyyy/MM/dd HH:mm"); }

void speakChineseInFileList(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new ChineseFileList(&dialog));
    // The type and date columns as wide as their Chinese texts, measured once (sizing them to
    // their contents would measure every file of a large folder).
    if (auto* list = dialog.findChild<QTreeView*>("treeView")) {
        const QFontMetrics fm(list->font());
        const int pad = fm.horizontalAdvance("MM");
        list->header()->resizeSection(2, fm.horizontalAdvance(QString::fromUtf8("Excel 2007 試算表")) + pad);
        list->header()->resizeSection(3, fm.horizontalAdvance("2020/10/31 17:05") + pad);
    }
}

}  // namespace preview
