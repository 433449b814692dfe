/*
 * Turns typed text into dates and explains refusals, derives ages, and decides where and when the
 * picker opens. The functions that compare with today take it as an argument; todayDate() supplies
 * it from the clock or from an override held in one unlocked static, the only state here.
 */
#include "ui/fields/DateRules.h"

#include <QRegularExpression>

namespace tolvane::ui {

namespace {
std::optional<QDate>& todayOverride() {
  static std::optional<QDate> value;
  return value;
}
}  // namespace

QDate todayDate() { return todayOverride().value_or(QDate::currentDate()); }
void setTodayOverride(std::optional<QDate> today) { todayOverride() = today; }

// An invalid date gives an empty string.
QString formatDate(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

// "5.3.2020" fails the padded form and is taken by the second; "31.02.2020" fails both.
std::optional<QDate> parseGermanDate(const QString& text) {
  const QString t = text.trimmed();
  for (const char* format : {"dd.MM.yyyy", "d.M.yyyy"}) {
    const QDate d = QDate::fromString(t, QString::fromLatin1(format));
    if (d.isValid()) return d;
  }
  return std::nullopt;
}

std::optional<QString> dateEntryError(const QString& text, const QDate& first, const QDate& last) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QStringLiteral("Bitte ein Datum eingeben.");
  // Both bounds are inclusive, and an invalid bound means no limit on that side.
  if (const std::optional<QDate> d = parseGermanDate(t)) {
    if (first.isValid() && *d < first)
      return QStringLiteral("Das Datum darf nicht vor dem %1 liegen.").arg(formatDate(first));
    if (last.isValid() && *d > last)
      return QStringLiteral("Das Datum darf nicht nach dem %1 liegen.").arg(formatDate(last));
    return std::nullopt;
  }
  // Reached only when parsing failed, so a text of the right shape, such as "31.02.2020", must
  // name a day that does not exist.
  static const QRegularExpression shape(QStringLiteral(R"(^\d{1,2}\.\d{1,2}\.\d{4}$)"));
  if (shape.match(t).hasMatch()) return QStringLiteral("Diesen Tag gibt es nicht.");
  return QStringLiteral("Bitte das Datum als TT.MM.JJJJ eingeben.");
}

int ageInYears(const QDate& date, const QDate& today) {
  int years = today.year() - date.year();
  // One less before this year's birthday: 15.06.2000 gives 19 on 14.06.2020 and 20 a day later. A
  // date still ahead this year gives −1, which ageLabel() turns into no label.
  if (today.month() < date.month() || (today.month() == date.month() && today.day() < date.day())) --years;
  return years;
}

QString ageLabel(const QDate& date, const QDate& today) {
  const int age = ageInYears(date, today);
  if (age < 0) return {};
  if (age == 1) return QStringLiteral(" (1 Jahr)");
  return QStringLiteral(" (%1 Jahre)").arg(age);
}

QString dateFieldText(const std::optional<QDate>& value, bool displayMode, bool birthDateMode, const QDate& today) {
  if (!value) return QStringLiteral("-");
  QString out = formatDate(*value);
  if (displayMode && birthDateMode) out += ageLabel(*value, today);
  return out;
}

// The year is ignored, so 29 February matches only in leap years.
bool isBirthdayToday(const std::optional<QDate>& value, const QDate& today) {
  return value && value->month() == today.month() && value->day() == today.day();
}

QDate pickerInitialDate(const std::optional<QDate>& value, const std::optional<QDate>& lastDate, bool birthDateMode,
                        const QDate& today) {
  const QDate last = lastDate.value_or(today);
  QDate initial = value ? *value : (birthDateMode ? today.addDays(-12775) : today);
  // The upper bound is applied last and wins should it lie before 1900.
  if (initial < firstPickerDate()) initial = firstPickerDate();
  if (initial > last) initial = last;
  return initial;
}

bool focusOpensPicker(Qt::FocusReason reason, bool editMode, bool pickedSinceFocus, bool picking) {
  if (!editMode || pickedSinceFocus || picking) return false;
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
      return false;
    // Mouse, shortcut and code-given focus all end here.
    default:
      return true;
  }
}

}  // namespace tolvane::ui
