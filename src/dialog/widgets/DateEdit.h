// A date edit that takes dates the way users type them: "2020/10/31", "2020-10-31",
// "2020.10.31" or "20201031", whichever section was selected when the typing began.
//
// Qt's own section editing moves to the next section when a section is full and again on
// the separator that follows, so "2020/10/31" typed from the year became 2020/10/10, and a
// date typed with the day selected went into the day. Here the keys of one typing run are
// collected and read as a whole: digits fill the sections in the display order, a full
// section moves on by itself and a separator right after it is absorbed, a separator after
// a shorter section ends it. When the typed text cannot belong to the section it started in
// (more digits than the sections that follow can hold, a month above 12, a day above 31), it
// is read again from the first section. The run ends when the edit loses the focus, on
// Enter, a navigation key or a click; a text that is not a calendar date then brings the
// old date back with a beep and emits typedDateRefused with the reason. A typed day that does
// not exist (2020/02/30) shows as typed, in red, never as another day.
#pragma once

#include <QDateEdit>
#include <QString>
#include <vector>

#include "run/RunDate.h"

namespace dialog {

class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    DateEdit(const QDate& date, QWidget* parent);

    // Ends a typing run: a valid typed date becomes the edit's date, any other text is
    // refused. Then interprets the shown text as QAbstractSpinBox::interpretText does.
    void commitTyping();
    bool typing() const { return typing_; }

    // Reads a whole date text in the display order of `format` ("yyyy/MM/dd" and the like), in
    // the forms of run::RunDate::fromText (full-width digits and separators too); invalid QDate
    // when it is no date, with the reason in `why`.
    static QDate parseTyped(const QString& text, const QString& format, QString* why = nullptr);
    static run::DateOrder orderOf(const QString& format);

signals:
    // `reason`: why the text is no date, in Chinese, as run::InvalidDate::reason gives it.
    void typedDateRefused(const QString& text, const QString& reason);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    struct Section {
        QChar letter;  // 'y', 'M' or 'd'
        int width = 0;
        int position = 0;  // of its first character in the shown text
    };
    struct Reading {
        std::vector<QString> digits;  // per section; empty: not typed
        int next = 0;                 // section the next digit goes to
        bool fits = true;
    };

    static std::vector<Section> sectionsOf(const QString& format);
    static Reading read(const std::vector<Section>& sections, const QString& keys, int start);
    static bool isSeparator(QChar c);
    Reading currentReading() const;
    // The date of a reading, the sections not typed taken from the date before; invalid QDate
    // when there is none, with the reason in `why`.
    QDate dateOf(const Reading& r, QString* why = nullptr) const;
    QString outOfRange(const QDate& date) const;  // why a date outside the edit's range is refused
    void type(QChar c);
    void showTyped();
    // Shows a text that the spin box must not correct (its validator would turn 2020/02/30 into
    // 2020/02/29), in red when it is no date.
    void showText(const QString& text, bool noDate, int cursor);
    void refuse(const QString& text, const QString& reason);
    void showDate(const QDate& date);

    bool typing_ = false;
    int start_ = 0;
    QString keys_;
    QDate before_;
};

}  // namespace dialog
