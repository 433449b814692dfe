#pragma once
// One availability text in its parsed form, as a waitlist entry holds it:
// the windows on named dates and the weekly pattern of the rest. Also the
// "Verfügbar" blocks the availability preview shows for such a text.

#include "appointments/availability/AvailabilityTextParser.h"
#include "data/readmodels/WaitlistMatching.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tolvane {

struct ParsedAvailability {
  WeeklyPattern weekly;
  DatedWindows dated;

  // Dated entries first, then the weekly pattern of the rest, both read
  // relative to `reference`. A parser of its own when none is given.
  static ParsedAvailability parse(const QString& text, const DateTime& reference,
                                  const AvailabilityTextParser* parser = nullptr);
  // The weekday's windows, then the date's, neither merged nor sorted.
  QList<TimeWindow> windowsOn(const QDate& date) const;
  bool isEmpty() const { return weekly.isEmpty() && dated.isEmpty(); }
  // The form the waitlist matching reads.
  PatientAvailability toPatientAvailability() const;
};

// Whether the weekly pattern names any weekday (even with no window), or a
// dated day lies on or after `date`.
bool hasAvailabilityFrom(const ParsedAvailability& availability, const QDate& date);

// ---- the availability preview

struct AvailabilityPreviewEvent {
  QDate date;
  DateTime start;
  DateTime end;
  QString title;        // "Verfügbar"
  QString description;  // ""
  bool operator==(const AvailabilityPreviewEvent&) const = default;
};

struct AvailabilityPreviewInput {
  QString text;
  int days = 7;
  int firstHour = 8;
  int lastHour = 20;
  DateTime reference;  // the moment the text is read relative to
  QDate today;         // the first shown day
};

struct AvailabilityPreviewEvents {
  int firstHour = 8;  // clamped to 0 … 22
  int lastHour = 20;  // clamped to firstHour + 2 … 24
  QList<AvailabilityPreviewEvent> events;
};

// The preview's blocks: a readable text's windows cut to the visible
// hours, day by day over 1 … 14 days; an empty or unreadable text (nothing
// parsed at all) shows the whole visible range.
AvailabilityPreviewEvents availabilityPreviewEvents(const AvailabilityPreviewInput& input);

}  // namespace tolvane
