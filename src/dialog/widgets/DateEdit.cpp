#include "dialog/widgets/DateEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

namespace dialog {

namespace {

// Full-width digits and separators come from Chinese input methods; they count as typed
// in half width.
QChar halfWidth(QChar c) {
    if (c.isDigit()) return QChar('0' + c.digitValue());
    if (c == QChar(0xFF0F)) return '/';
    if (c == QChar(0xFF0D)) return '-';
    if (c == QChar(0xFF0E)) return '.';
    return c;
}

}  // namespace

DateEdit::DateEdit(const QDate& date, QWidget* parent) : QDateEdit(date, parent) {}

bool DateEdit::isSeparator(QChar c) { return c == '/' || c == '-' || c == '.'; }

std::vector<DateEdit::Section> DateEdit::sectionsOf(const QString& format) {
    std::vector<Section> sections;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        int run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        if (c == 'y' || c == 'M' || c == 'd') sections.push_back({c, run, i});
        i += run;
    }
    return sections;
}

DateEdit::Reading DateEdit::read(const std::vector<Section>& sections, const QString& keys, int start) {
    Reading r;
    const int n = static_cast<int>(sections.size());
    r.digits.assign(sections.size(), QString());
    int current = start;
    bool justFilled = false;  // a separator right after a full section is absorbed
    for (QChar c : keys) {
        if (c.isDigit()) {
            if (current >= n) {
                r.fits = false;
                break;
            }
            r.digits[current] += c;
            justFilled = r.digits[current].size() == sections[current].width;
            if (justFilled) ++current;
        } else if (isSeparator(c)) {
            if (!justFilled && current < n) ++current;
            justFilled = false;
        } else {  // a letter is no part of a date
            r.fits = false;
            break;
        }
    }
    r.next = current;
    for (int i = 0; i < n && r.fits; ++i) {
        const QString& d = r.digits[i];
        const bool closed = d.size() == sections[i].width || (!d.isEmpty() && i < current);
        if (!closed) continue;
        const int v = d.toInt();
        if (sections[i].letter == 'M' && (v < 1 || v > 12)) r.fits = false;
        if (sections[i].letter == 'd' && (v < 1 || v > 31)) r.fits = false;
    }
    return r;
}

DateEdit::Reading DateEdit::currentReading() const {
    const auto sections = sectionsOf(displayFormat());
    Reading r = read(sections, keys_, start_);
    if (!r.fits && start_ > 0) r = read(sections, keys_, 0);
    return r;
}

QDate DateEdit::dateOf(const Reading& r) const {
    if (!r.fits) return {};
    const auto sections = sectionsOf(displayFormat());
    int year = before_.year(), month = before_.month(), day = before_.day();
    for (size_t i = 0; i < sections.size(); ++i) {
        const QString& d = r.digits[i];
        if (d.isEmpty()) continue;
        if (sections[i].letter == 'y') {
            if (d.size() != 4) return {};
            year = d.toInt();
        } else if (sections[i].letter == 'M') {
            month = d.toInt();
        } else {
            day = d.toInt();
        }
    }
    const QDate date(year, month, day);
    if (!date.isValid() || date < minimumDate() || date > maximumDate()) return {};
    return date;
}

QDate DateEdit::parseTyped(const QString& text, const QString& format) {
    QString keys;
    for (QChar c : text.trimmed()) {
        c = halfWidth(c);
        if (!c.isDigit() && !isSeparator(c)) return {};
        keys += c;
    }
    const auto sections = sectionsOf(format);
    const Reading r = read(sections, keys, 0);
    if (!r.fits) return {};
    int year = 0, month = 0, day = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        const QString& d = r.digits[i];
        if (d.isEmpty() || (sections[i].letter == 'y' && d.size() != 4)) return {};
        (sections[i].letter == 'y' ? year : sections[i].letter == 'M' ? month : day) = d.toInt();
    }
    return QDate(year, month, day);
}

void DateEdit::type(QChar c) {
    if (!typing_) {
        typing_ = true;
        start_ = std::max(0, currentSectionIndex());
        keys_.clear();
        before_ = date();
    }
    keys_ += c;
    showTyped();
}

// The typed digits in place of the sections they fill, a section being typed padded with
// '_'; a text that cannot be a date is shown as typed, in red, until the run ends.
void DateEdit::showTyped() {
    const Reading r = currentReading();
    QLineEdit* edit = lineEdit();
    const QSignalBlocker quiet(edit);  // the spin box must not interpret a half-typed text
    if (!r.fits) {
        QPalette red;
        red.setColor(QPalette::Text, Qt::red);
        edit->setPalette(red);
        edit->setText(keys_);
        edit->setCursorPosition(static_cast<int>(keys_.size()));
        return;
    }
    edit->setPalette(QPalette());
    const auto sections = sectionsOf(displayFormat());
    QString text = locale().toString(before_, displayFormat());
    int cursor = static_cast<int>(text.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        QString d = r.digits[i];
        if (static_cast<int>(i) < r.next) d = d.isEmpty() ? text.mid(s.position, s.width) : d.rightJustified(s.width, '0');
        else if (static_cast<int>(i) == r.next) cursor = s.position + static_cast<int>(d.size());
        if (!d.isEmpty() || static_cast<int>(i) == r.next) text.replace(s.position, s.width, d.leftJustified(s.width, '_'));
    }
    edit->setText(text);
    edit->setCursorPosition(cursor);
}

void DateEdit::showDate(const QDate& date) {
    setDate(date);
    // setDate leaves the text alone when the date is unchanged; a typed text must go.
    QLineEdit* edit = lineEdit();
    const QString shown = locale().toString(date, displayFormat());
    const QSignalBlocker quiet(edit);
    edit->setPalette(QPalette());
    if (edit->text() != shown) edit->setText(shown);
}

void DateEdit::refuse(const QString& text) {
    showDate(before_);
    QApplication::beep();
    emit typedDateRefused(text);
}

void DateEdit::commitTyping() {
    if (typing_) {
        const QDate typedDate = dateOf(currentReading());
        const QString typed = keys_;
        typing_ = false;
        keys_.clear();
        if (typedDate.isValid()) showDate(typedDate);
        else refuse(typed);
    }
    interpretText();
}

void DateEdit::keyPressEvent(QKeyEvent* e) {
    const QString text = e->text();
    const bool plain = !(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    // Every printable key goes into the typing run; one that is neither a digit nor a
    // separator makes the run a text that is refused when it ends.
    if (plain && text.size() == 1 && text[0].isPrint()) {
        type(halfWidth(text[0]));
        return;
    }
    if (typing_ && plain && e->key() == Qt::Key_Backspace) {
        keys_.chop(1);
        if (!keys_.isEmpty()) {
            showTyped();
        } else {
            typing_ = false;
            showDate(before_);
        }
        return;
    }
    if (typing_ && e->key() == Qt::Key_Escape) {  // gives the typing up
        typing_ = false;
        keys_.clear();
        showDate(before_);
    }
    if (e->matches(QKeySequence::Paste)) {
        commitTyping();
        const QString pasted = QApplication::clipboard()->text();
        const QDate d = parseTyped(pasted, displayFormat());
        if (d.isValid() && d >= minimumDate() && d <= maximumDate()) {
            showDate(d);
        } else {
            before_ = date();
            refuse(pasted);
        }
        return;
    }
    commitTyping();
    QDateEdit::keyPressEvent(e);
}

void DateEdit::focusOutEvent(QFocusEvent* e) {
    commitTyping();
    QDateEdit::focusOutEvent(e);
}

void DateEdit::mousePressEvent(QMouseEvent* e) {
    commitTyping();
    QDateEdit::mousePressEvent(e);
}

void DateEdit::wheelEvent(QWheelEvent* e) {
    commitTyping();
    QDateEdit::wheelEvent(e);
}

}  // namespace dialog
