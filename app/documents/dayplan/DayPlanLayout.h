#pragma once
// The day plan ("Tagesplan"): one calendar day on A4 sheets, one column per
// therapist with the day's appointments and blocked times as boxes on a
// time grid, the working time, absences and the weekday's meetings. Fed
// plain records (the calendar builds them); one page per sheet of at most
// six columns. Which text a box or header shows is decided by estimated
// widths (characters × size × a factor), so the choice does not depend on
// the fonts the machine has. Pure apart from Qt's text layout.

#include "documents/PdfEngine.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>

#include <utility>

namespace tolvane::documents {

// DayPlanEntryKind (appointment, blocker): model/FeatureEnums.h.

// Minutes since midnight, 0 … 1440; end ≤ start is empty.
struct DayPlanSpan {
  int start = 0;
  int end = 0;
  bool isEmpty() const { return end <= start; }
  bool operator==(const DayPlanSpan&) const = default;
};

struct DayPlanLabelledSpan {
  DayPlanSpan span;
  QString label;
  bool operator==(const DayPlanLabelledSpan&) const = default;
};

struct DayPlanEntry {
  DayPlanEntryKind kind = DayPlanEntryKind::appointment;
  DayPlanSpan span;
  QString timeText;    // "09:00 – 09:30"
  QString title;       // the patient's full name, or "Freier Termin · <note>"
  QString shortTitle;  // "A. Muster", or the blocker's note ("Frei")
  QString treatments;  // short names joined by ", "
  QString room;
  QString statusText;
  bool past = false;
  bool homeVisit = false;
  int lane = 0;
  int laneCount = 1;
  bool operator==(const DayPlanEntry&) const = default;
};

struct DayPlanColumn {
  QString name;
  QString shortName;
  QColor lightColor;
  QColor darkColor;
  QList<DayPlanSpan> freeWindows;           // working windows minus absences, by start
  QList<DayPlanLabelledSpan> absences;      // cut to the working windows
  QList<DayPlanEntry> entries;              // by start, lanes assigned
};

struct DayPlanData {
  Office office;
  QByteArray logo;  // empty: none
  QDate date;
  QDateTime createdAt;  // shown as "Stand"
  QList<DayPlanColumn> columns;
  QList<DayPlanLabelledSpan> meetings;  // by start
  int firstMinute = 480;
  int lastMinute = 1080;
};

// The shown range in whole hours, at least four: 08:00–18:00 when there is
// nothing to show; a shorter range opened earlier by half the missing hours
// and later by the rest, kept within the day.
std::pair<int, int> dayPlanTimeRange(const QList<DayPlanColumn>& columns, const QList<DayPlanLabelledSpan>& meetings);

// Columns of at least 74 pt beside the 12 mm time axis; when they do not
// fit on one sheet, as few sheets as needed, filled evenly in order.
QList<QList<DayPlanColumn>> splitIntoSheets(const QList<DayPlanColumn>& columns, double contentWidth);

// The width of the day plan page between its margins.
double dayPlanContentWidth();

// "3 Termine", "ab 12:00 · Urlaub", "2 Termine · 2 Abwesenheiten", …
QString dayPlanColumnSubtitle(const DayPlanColumn& column);
// A column narrower than 120 pt has its header on two lines.
bool dayPlanHeaderHasTwoLines(double columnWidth);
double dayPlanHeaderHeight(double columnWidth);
// The full name, or the short name where the full one would not fit.
QString dayPlanHeaderName(const DayPlanColumn& column, double columnWidth);
// The hour label of minute `m`: "08:00"; the end of the day reads "24:00".
QString dayPlanHourLabel(int minute);
// The title a box shows in `room` points at `titleSize`.
QString dayPlanBoxTitle(const DayPlanEntry& entry, double laneWidth, double room, double titleSize);
// "Tagesplan_14-12-2026.pdf".
QString dayPlanFileName(const QDate& date);

// Where sheet `sheet` (from 0) draws its time grid on its page, in points
// from the page's top-left corner; empty for a sheet that does not exist.
QRectF dayPlanBodyRect(const DayPlanData& data, int sheet);

// One page per sheet.
PdfDocumentPlan buildDayPlanDocument(const DayPlanData& data);
QByteArray writeDayPlanPdf(const DayPlanData& data);

}  // namespace tolvane::documents
