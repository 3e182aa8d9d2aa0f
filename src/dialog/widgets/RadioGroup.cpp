/*
 * Lays out the items in a grid and keeps them in a button group whose ids are the item indexes, so
 * that reading, setting and looking up an item all go through the id. Each toggle renews the focus
 * policies.
 */
#include "dialog/widgets/RadioGroup.h"

#include <QGridLayout>

namespace dialog {

RadioGroup::RadioGroup(const QString& objectName, const QString& caption, const QStringList& items,
                       int columns, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(this) {
    setObjectName(objectName);
    auto* grid = new QGridLayout(this);
    // Tight margins: the three groups share a band of 69 pixels.
    grid->setContentsMargins(4, caption.isEmpty() ? 1 : 0, 4, 1);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(objectName + "_item" + QString::number(i));
        button->setFixedHeight(kItemHeight);
        buttons_.addButton(button, i);
        // Fills row by row: with 3 columns, item 4 goes to row 1, column 1. `columns` must not be
        // 0.
        grid->addWidget(button, i / columns, i % columns);
    }
    connect(&buttons_, &QButtonGroup::buttonToggled, this, [this] { makeChosenTheTabStop(); });
}

void RadioGroup::setFrameless() {
    setStyleSheet("QGroupBox { border: none; margin: 0px; padding: 0px; }");
}

// An index without a button, -1 included, changes nothing, so a choice cannot be cleared this way.
void RadioGroup::setItemIndex(int index) {
    if (QAbstractButton* b = buttons_.button(index)) b->setChecked(true);
}

QString RadioGroup::itemCaption(int index) const {
    QAbstractButton* b = buttons_.button(index);
    return b ? b->text() : QString();
}

void RadioGroup::makeChosenTheTabStop() {
    // Qt would enter an exclusive group at whichever item comes first in the focus chain.
    for (QAbstractButton* b : buttons_.buttons())
        b->setFocusPolicy(b->isChecked() || !buttons_.checkedButton() ? Qt::StrongFocus : Qt::ClickFocus);
}

QRadioButton* RadioGroup::item(int index) const {
    return qobject_cast<QRadioButton*>(buttons_.button(index));
}

}  // namespace dialog
