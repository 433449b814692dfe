/*
 * Builds and styles the text labels of the calendar screen's widgets and turns a date into the
 * instant its day begins.
 */
#include "calendar/CalendarScreenParts.h"

#include "ui/theme/Theme.h"

#include <QLabel>
#include <QPalette>

namespace tolvane {

// Changes only the text colour of the label's palette and returns the same label, so calls can be
// nested.
QLabel* styledCalendarLabel(QLabel* label, const ui::TextStyle& style) {
  label->setFont(style.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.color);
  label->setPalette(palette);
  return label;
}

QLabel* makeCalendarLabel(const QString& text, const ui::TextStyle& style, QWidget* parent) {
  return styledCalendarLabel(new QLabel(text, parent), style);
}

DateTime calendarDayStart(const QDate& date) { return DateTime::local(date.year(), date.month(), date.day()); }

}  // namespace tolvane
