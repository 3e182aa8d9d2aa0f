/*
 * Collects typed keys in keys_ and reads them again from the start after each key, so the shown
 * text follows from keys_, start_ and before_ alone. keyPressEvent feeds type, which redraws
 * through showTyped; commitTyping turns the same reading into a date and passes it to showDate or
 * refuse. Until then the edit's own date stays what it was when the run began. The event handlers
 * call commitTyping before they hand an event to QDateEdit, so that the base class acts on a whole
 * date.
 */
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
    // isDigit accepts the decimal digits of other scripts too; digitValue maps them to 0 to 9, so
    // a full-width 3 becomes '3'.
    if (c.isDigit()) return QChar('0' + c.digitValue());
    if (c == QChar(0xFF0F)) return '/';
    if (c == QChar(0xFF0D)) return '-';
    if (c == QChar(0xFF0E)) return '.';
    return c;
}

}  // namespace

DateEdit::DateEdit(const QDate& date, QWidget* parent) : QDateEdit(date, parent) {}

bool DateEdit::isSeparator(QChar c) { return c == '/' || c == '-' || c == '.'; }

// "yyyy/MM/dd" gives y (width 4, position 0), M (2, 5) and d (2, 8). Positions in the format serve
// as positions in the shown text, which needs each section to show as many characters as it has
// letters.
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

// From section 0, "2020/10/31" and "20201031" both fill all three sections and end with next = 3.
// "2020/1/5" leaves the day open with one digit, so next stays 2.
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
            // A separator on an empty section skips it: in "2020//15" the first slash is absorbed,
            // the second passes the month, and 15 goes to the day.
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
        // A section is judged only when it is full or left behind: a lone 0 or 1 in the month may
        // still become 09 or 12.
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
    // With the day selected, "20" is read as a day; the third key of "2020" finds no section left,
    // and the second reading puts 202 into the year. If that fails too, its result stands.
    if (!r.fits && start_ > 0) r = read(sections, keys_, 0);
    return r;
}

namespace {

QDate qdateOf(const run::RunDate& d) {
    const sql::Date s = d.sqlDate();
    return QDate(s.year, s.month, s.day);
}

QString reasonOf(const run::InvalidDate& e) { return QString::fromStdString(e.reason()); }

}  // namespace

// For "dd/MM/yyyy" the first letters stand at d = 0, M = 3 and y = 6, which gives DayMonthYear.
run::DateOrder DateEdit::orderOf(const QString& format) {
    const auto y = format.indexOf('y'), M = format.indexOf('M'), d = format.indexOf('d');
    if (y < M) return run::DateOrder::YearMonthDay;
    return d < M ? run::DateOrder::DayMonthYear : run::DateOrder::MonthDayYear;
}

// With 2020/10/31 before, a typed day 5 gives 2020/10/05, while a typed month 2 gives 2020/02/31
// and is refused: the old day is not adjusted to the new month.
QDate DateEdit::dateOf(const Reading& r, QString* why) const {
    const auto refused = [why](const QString& reason) {
        if (why) *why = reason;
        return QDate();
    };
    const auto noSuchForm = [&] {
        return refused(reasonOf(run::RunDate::noSuchForm(keys_.toStdString(), orderOf(displayFormat()))));
    };
    if (!r.fits) {
        // Judged as a whole text, which names what is wrong (a month 13, a day 00).
        QString reason;
        parseTyped(keys_, displayFormat(), &reason);
        // The keys can fail to fit the sections and still raise no complaint as a text; a refusal
        // needs a reason even then.
        return reason.isEmpty() ? noSuchForm() : refused(reason);
    }
    const auto sections = sectionsOf(displayFormat());
    int year = before_.year(), month = before_.month(), day = before_.day();
    for (size_t i = 0; i < sections.size(); ++i) {
        const QString& d = r.digits[i];
        if (d.isEmpty()) continue;
        if (sections[i].letter == 'y') {
            // A short year such as 20 is refused, not taken as the year 20 or completed to a
            // century.
            if (d.size() != 4) return noSuchForm();
            year = d.toInt();
        } else if (sections[i].letter == 'M') {
            month = d.toInt();
        } else {
            day = d.toInt();
        }
    }
    QDate date;
    try {
        date = qdateOf(run::RunDate::of(year, month, day));
    } catch (const run::InvalidDate& e) {
        return refused(reasonOf(e));
    }
    if (date < minimumDate() || date > maximumDate()) return refused(outOfRange(date));
    return date;
}

QString DateEdit::outOfRange(const QDate& date) const {
    const QString f = displayFormat();
    return QString::fromUtf8("%1 不在可選的日期 %2 到 %3 之間")
        .arg(locale().toString(date, f), locale().toString(minimumDate(), f), locale().toString(maximumDate(), f));
}

// `why` is written only on failure, so a caller may take an empty string as "no complaint".
QDate DateEdit::parseTyped(const QString& text, const QString& format, QString* why) {
    QString keys;
    for (QChar c : text.trimmed()) keys += halfWidth(c);
    try {
        return qdateOf(run::RunDate::fromText(keys.toStdString(), orderOf(format)));
    } catch (const run::InvalidDate& e) {
        if (why) *why = reasonOf(e);
        return {};
    }
}

void DateEdit::type(QChar c) {
    if (!typing_) {
        typing_ = true;
        // The first key fixes where the run starts and which date it falls back to. The maximum
        // keeps start_ usable as an index when no section is current.
        start_ = std::max(0, currentSectionIndex());
        keys_.clear();
        before_ = date();
    }
    keys_ += c;
    showTyped();
}

// The typed digits in place of the sections they fill, a section being typed padded with
// '_'; a text that cannot be a date is shown as typed, in red, until the run ends, and so is a
// whole date that does not exist.
void DateEdit::showTyped() {
    const Reading r = currentReading();
    if (!r.fits) return showText(keys_, true, static_cast<int>(keys_.size()));
    const auto sections = sectionsOf(displayFormat());
    QString text = locale().toString(before_, displayFormat());
    int cursor = static_cast<int>(text.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        QString d = r.digits[i];
        // With 2020/10/31 before, "2021/1" shows 2021/1_/31 with the cursor at 6. A further slash
        // closes the month as 01 and opens the day: 2021/01/__ with the cursor at 8. Later
        // sections keep the old digits.
        if (static_cast<int>(i) < r.next) d = d.isEmpty() ? text.mid(s.position, s.width) : d.rightJustified(s.width, '0');
        else if (static_cast<int>(i) == r.next) cursor = s.position + static_cast<int>(d.size());
        if (!d.isEmpty() || static_cast<int>(i) == r.next) text.replace(s.position, s.width, d.leftJustified(s.width, '_'));
    }
    // Judged only once the last section is closed; until then a missing day may still come.
    const bool whole = r.next >= static_cast<int>(sections.size());
    showText(text, whole && !dateOf(r).isValid(), cursor);
}

void DateEdit::showText(const QString& text, bool noDate, int cursor) {
    QLineEdit* edit = lineEdit();
    const QSignalBlocker quiet(edit);  // the spin box must not interpret a half-typed text
    QPalette colours;
    if (noDate) colours.setColor(QPalette::Text, Qt::red);
    edit->setPalette(colours);
    const QValidator* corrects = edit->validator();
    edit->setValidator(nullptr);
    edit->setText(text);
    edit->setValidator(corrects);
    // Comes last, because setText moves the cursor to the end.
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

// The old date is back before the signal goes out, so a receiver that reads the edit's text finds
// the date that stays in force. before_ must be set by the caller's path.
void DateEdit::refuse(const QString& text, const QString& reason) {
    showDate(before_);
    QApplication::beep();
    emit typedDateRefused(text, reason);
}

void DateEdit::commitTyping() {
    if (typing_) {
        QString why;
        // Read before keys_ is cleared, since both the reading and its reason come from keys_. The
        // run is marked as ended before showDate or refuse emit signals, so a call that comes back
        // here finds nothing to commit twice.
        const QDate typedDate = dateOf(currentReading(), &why);
        const QString typed = keys_;
        typing_ = false;
        keys_.clear();
        if (typedDate.isValid()) showDate(typedDate);
        else refuse(typed, why);
    }
    interpretText();
}

void DateEdit::keyPressEvent(QKeyEvent* e) {
    const QString text = e->text();
    // Shift and the keypad still count as typing; Ctrl or Alt combinations go on to the shortcuts
    // and the base class.
    const bool plain = !(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    // Every printable key goes into the typing run; one that is neither a digit nor a
    // separator makes the run a text that is refused when it ends.
    if (plain && text.size() == 1 && text[0].isPrint()) {
        type(halfWidth(text[0]));
        return;
    }
    if (typing_ && plain && e->key() == Qt::Key_Backspace) {
        // Takes back one key, not one shown character: removing an absorbed separator changes
        // nothing on screen.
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
        // A run in progress is settled first, so its date is the one kept if the pasted text is
        // refused.
        commitTyping();
        const QString pasted = QApplication::clipboard()->text();
        QString why;
        const QDate d = parseTyped(pasted, displayFormat(), &why);
        if (d.isValid() && d >= minimumDate() && d <= maximumDate()) {
            showDate(d);
        } else {
            // No typing run need have set before_, and refuse goes back to it.
            before_ = date();
            refuse(pasted, d.isValid() ? outOfRange(d) : why);
        }
        return;
    }
    // An arrow key thus steps from the typed date, not from the old one.
    commitTyping();
    QDateEdit::keyPressEvent(e);
}

void DateEdit::focusOutEvent(QFocusEvent* e) {
    commitTyping();
    QDateEdit::focusOutEvent(e);
}

// The step arrows and the calendar start from the edit's date, so the typed one has to be in place
// first.
void DateEdit::mousePressEvent(QMouseEvent* e) {
    commitTyping();
    QDateEdit::mousePressEvent(e);
}

void DateEdit::wheelEvent(QWheelEvent* e) {
    commitTyping();
    QDateEdit::wheelEvent(e);
}

}  // namespace dialog
