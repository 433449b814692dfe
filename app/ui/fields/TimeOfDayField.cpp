/*
 * Reads a typed time of day, offers it to the handler and rewrites the field in the fixed
 * two-digit form. Enter and focus loss both go through commit, which parses the text, compares it
 * with current_ and asks the handler. current_ holds the last accepted time and is what the field
 * falls back to; setTime replaces it directly.
 */
#include "ui/fields/TimeOfDayField.h"

#include "ui/theme/Theme.h"

#include <QFocusEvent>
#include <QRegularExpression>

namespace tolvane::ui {

std::optional<TimeOfDay> parseTimeOfDayInput(const QString& text) {
  // For "730" the first group tries "73", finds only one digit left and backs off to "7", giving
  // 7:30. In the same way "123" is 1:23, while "1230" is 12:30.
  static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})(?::?(\\d{2}))?$"));
  QString normalised = text.trimmed();
  normalised.replace(u'.', u':');
  const QRegularExpressionMatch m = pattern.match(normalised);
  if (!m.hasMatch()) return std::nullopt;
  const int hour = m.captured(1).toInt();
  const int minute = m.hasCaptured(2) ? m.captured(2).toInt() : 0;
  if (hour > 23 || minute >= 60) return std::nullopt;
  return TimeOfDay{hour, minute};
}

QString timeOfDayText(TimeOfDay time) {
  return QStringLiteral("%1:%2").arg(time.hour, 2, 10, QLatin1Char('0')).arg(time.minute, 2, 10, QLatin1Char('0'));
}

TimeOfDayField::TimeOfDayField(TimeOfDay current, std::function<bool(TimeOfDay)> onChanged, const QString& label,
                               QWidget* parent)
    : QLineEdit(parent), current_(current), onChanged_(std::move(onChanged)) {
  setAccessibleName(label);
  setToolTip(label);
  setFixedWidth(52);
  setAlignment(Qt::AlignCenter);
  setMaxLength(5);
  QFont f = font();
  f.setWeight(QFont::DemiBold);
  setFont(f);
  setText(timeOfDayText(current_));
  restyle(false);
  connect(this, &QLineEdit::returnPressed, this, [this] { commit(); });
}

void TimeOfDayField::setTime(TimeOfDay time) {
  current_ = time;
  setText(timeOfDayText(current_));
}

bool TimeOfDayField::commit() {
  const std::optional<TimeOfDay> parsed = parseTimeOfDayInput(text());
  bool changed = false;
  // The handler is asked last, and only about a different time. Focus loss after an accepted Enter
  // therefore finds the time unchanged and does not call it again.
  if (parsed && *parsed != current_ && onChanged_ && onChanged_(*parsed)) {
    current_ = *parsed;
    changed = true;
  }
  // Runs on every outcome: it turns an accepted "7" into "07:00" and undoes a refused or
  // unreadable entry.
  setText(timeOfDayText(current_));
  return changed;
}

void TimeOfDayField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  restyle(true);
}

void TimeOfDayField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  commit();
  restyle(false);
}

void TimeOfDayField::restyle(bool focused) {
  const ColorScheme& colors = themeOf(this).colors;
  QColor fill = colors.primary;
  fill.setAlpha(focused ? 24 : 0);
  // The fill needs the HexArgb form, because the plain name() drops the alpha that sets the focus
  // tint apart.
  setStyleSheet(QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid %1; border-radius: 4px; "
                               "background: %2; padding: 4px 2px; }")
                    .arg(colors.outline.name(), fill.name(QColor::HexArgb)));
}

}  // namespace tolvane::ui
