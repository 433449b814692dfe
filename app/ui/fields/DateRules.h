#pragma once
// Dates of the date field: German text forms, age, the picker's bounds and
// initial date, and when gaining focus opens the picker. Dates are QDate;
// nothing here reads the machine's locale. "Today" comes from one function
// that tests replace.
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane::ui {

// The local date now, or the test override.
QDate todayDate();
void setTodayOverride(std::optional<QDate> today);

inline QDate firstPickerDate() { return QDate(1900, 1, 1); }

// "dd.MM.yyyy"
QString formatDate(const QDate& date);
// "dd.MM.yyyy" (also with one-digit day or month); none when not a date.
std::optional<QDate> parseGermanDate(const QString& text);
// Why a typed date cannot be taken, shown under the picker's entry: empty,
// not in the form TT.MM.JJJJ, a day the calendar does not have
// ("31.02.2020"), or outside first … last. None: the text is a date to take.
std::optional<QString> dateEntryError(const QString& text, const QDate& first, const QDate& last);

// Whole years from the date to today.
int ageInYears(const QDate& date, const QDate& today);
// " (1 Jahr)", " (n Jahre)", and "" for a date in the future.
QString ageLabel(const QDate& date, const QDate& today);
// The formatted value, in display mode with birth-date mode followed by the
// age; "-" without a value.
QString dateFieldText(const std::optional<QDate>& value, bool displayMode, bool birthDateMode, const QDate& today);
bool isBirthdayToday(const std::optional<QDate>& value, const QDate& today);

// The value, else today, or in birth-date mode today − 12775 days; clamped
// into 1 January 1900 … the last date (today when none).
QDate pickerInitialDate(const std::optional<QDate>& value, const std::optional<QDate>& lastDate, bool birthDateMode,
                        const QDate& today);

// Reaching the field by Tab does not open the picker; focus given by code
// or a click does. Focus that returns with the window or after a pop-up
// is no request to pick either.
bool focusOpensPicker(Qt::FocusReason reason, bool editMode, bool pickedSinceFocus, bool picking);

}  // namespace tolvane::ui
