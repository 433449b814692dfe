#pragma once
// A patient waiting for appointments: urgency, how long the entry stands,
// the wished appointment length and therapist, and when the patient is
// available (in words and as structured slots).

#include "core/DateTime.h"
#include "core/Json.h"

#include <QString>
#include <optional>

namespace tolvane {

struct WaitlistEntry {
  static constexpr const char* kTable = "waitlist_entries";

  std::optional<qint64> id;
  // Held in the zone it was read in and written back as held: UTC for rows
  // of the backend, local time (to the millisecond) for a new entry.
  DateTime createdAt = nowToTheMillisecond();
  qint64 officeId = 0;
  qint64 patientId = 0;
  std::optional<qint64> preferredTherapistId;
  QString urgency = QStringLiteral("normal");  // "normal" or "high"
  qint64 durationDays = 14;
  std::optional<qint64> appointmentMinutes;
  QString note;
  QString availabilityText;
  // JSON text of the list of availability slots; its elements belong to the
  // waitlist and appointment finder screens.
  QString availabilitySlots = QStringLiteral("[]");
  bool deleted = false;

  static WaitlistEntry fromJson(const Json& row);
  // The 12 keys in field order, encrypted. availability_slots goes out as
  // the structure parsed from availabilitySlots; a text that is no JSON is
  // sent as that text, so that nothing of it is lost.
  Json toJson() const;

  static DateTime nowToTheMillisecond();
};

}  // namespace tolvane
