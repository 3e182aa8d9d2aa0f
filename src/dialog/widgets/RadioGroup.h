// A group of exclusive radio buttons read and set by item index, like the form designer's
// radio group: an optional caption, a number of columns, the items in rows of that many.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

namespace dialog {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& objectName, const QString& caption, const QStringList& items,
               int columns, QWidget* parent);

    // Items are a little lower than Qt's default, so that the top band holds two rows of
    // them and the level group's caption.
    static constexpr int kItemHeight = 18;
    // A group without caption may go without frame as well.
    void setFrameless();

    int itemIndex() const { return buttons_.checkedId(); }  // -1 when none is chosen
    void setItemIndex(int index);
    QString itemCaption(int index) const;
    int count() const { return static_cast<int>(buttons_.buttons().size()); }
    QRadioButton* item(int index) const;

private:
    // A group is one tab stop: only the chosen item takes the focus by tabbing.
    void makeChosenTheTabStop();

    QButtonGroup buttons_;
};

}  // namespace dialog
