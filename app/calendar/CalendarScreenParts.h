#pragma once
// Small pieces the calendar screen's widgets share: labels in a text style
// and the instant of a day's start. UI thread only.

#include "core/DateTime.h"

#include <QDate>
#include <QString>

class QLabel;
class QWidget;

namespace tolvane::ui {
struct TextStyle;
}  // namespace tolvane::ui

namespace tolvane {

// The label in the style's font and colour.
QLabel* styledCalendarLabel(QLabel* label, const ui::TextStyle& style);
QLabel* makeCalendarLabel(const QString& text, const ui::TextStyle& style, QWidget* parent);

// Midnight of the day, local time.
DateTime calendarDayStart(const QDate& date);

}  // namespace tolvane
