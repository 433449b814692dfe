#pragma once
// Therapists and the rows that hang on a therapist: weekly working hours,
// roster shifts, absences, weekly meetings and the treatments offered.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

struct Therapist {
  static constexpr const char* kTable = "therapist";

  std::optional<qint64> id;
  QString firstName;
  QString lastName;
  qint64 color = 0;  // index into the palette of therapist colours
  std::optional<QString> imageUrl;
  std::optional<QString> phoneNumber;
  std::optional<QString> email;
  std::optional<qint64> vacationDays;
  std::optional<QString> unlockPinHash;
  std::optional<QString> unlockPinSalt;
  std::optional<DateTime> unlockPinUpdatedAt;
  qint64 officeId = 0;
  std::optional<DateTime> createdAt;
  // Comma-separated stored forms of TherapistRole; split by the staff features.
  std::optional<QString> roles;
  // Ascending service block ids joined with ","; null when there are none.
  std::optional<QString> serviceBlockIds;
  std::optional<QString> schedulingMode;  // "fixed" or "roster"
  std::optional<QString> gender;
  std::optional<QString> calendarFeedToken;
  std::optional<qint64> rotationWeeks;  // 1 or null: the same hours every week
  std::optional<DateTime> rotationAnchorDate;
  std::optional<qint64> defaultRoomId;
  bool active = true;
  bool deleted = false;

  static Therapist fromJson(const Json& row);
  // The PIN columns and created_at are never sent from here; the device
  // lock writes the PIN columns on their own.
  Json toJson() const;

  // firstName/lastName: a value replaces, nothing keeps. The other fields
  // are doubly optional: outer empty keeps, an inner empty clears.
  struct Changes {
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<std::optional<QString>> phoneNumber;
    std::optional<std::optional<QString>> email;
    std::optional<std::optional<qint64>> vacationDays;
    std::optional<std::optional<QString>> unlockPinHash;
    std::optional<std::optional<QString>> unlockPinSalt;
    std::optional<std::optional<DateTime>> unlockPinUpdatedAt;
    std::optional<std::optional<QString>> roles;
    std::optional<std::optional<QString>> serviceBlockIds;
    std::optional<std::optional<QString>> gender;
  };
  Therapist copyWith(const Changes& changes) const;
  // Field by field: the read models tell changed rows from unchanged ones.
  bool operator==(const Therapist&) const = default;
};

// One working period on a weekday, in week `weekIndex` of the rotation.
struct TherapistWorkingHours {
  static constexpr const char* kTable = "therapist_working_hours";

  std::optional<qint64> id;
  DateTime createdAt;  // held as parsed, written back without conversion
  qint64 therapistId = 0;
  qint64 weekday = 0;
  TimeOfDay startTime;
  TimeOfDay endTime;
  qint64 officeId = 0;
  qint64 weekIndex = 0;

  static TherapistWorkingHours fromJson(const Json& row);
  Json toJson() const;
};

// A dated shift of the roster.
struct TherapistShift {
  static constexpr const char* kTable = "therapist_shifts";

  std::optional<qint64> id;
  DateTime createdAt;  // held as parsed, written back without conversion
  qint64 therapistId = 0;
  DateTime date;  // held as parsed; written as the day of its own calendar fields
  TimeOfDay startTime;
  TimeOfDay endTime;
  qint64 officeId = 0;

  static TherapistShift fromJson(const Json& row);
  Json toJson() const;
};

struct TherapistAbsence {
  static constexpr const char* kTable = "therapist_absence";

  std::optional<qint64> id;
  qint64 therapistId = 0;
  qint64 officeId = 0;
  DateTime createdAt;
  DateTime startDate;
  DateTime endDate;
  QString reason;  // free text, mapped to AbsenceReason by the absence features
  std::optional<QString> status;  // "requested": asked for, not yet blocking
  bool deleted = false;

  static TherapistAbsence fromJson(const Json& row);
  Json toJson() const;
};

// A meeting that recurs every week on `weekday`.
struct TherapistMeeting {
  static constexpr const char* kTable = "therapist_meetings";

  std::optional<qint64> id;
  DateTime createdAt;
  std::optional<qint64> therapistId;
  qint64 officeId = 0;
  QString title;
  qint64 weekday = 0;
  TimeOfDay startTime;
  TimeOfDay endTime;
  bool deleted = false;

  static TherapistMeeting fromJson(const Json& row);
  Json toJson() const;
};

// Links a therapist to a treatment of the practice's catalogue.
struct TherapistTreatment {
  static constexpr const char* kTable = "therapist_treatment";

  std::optional<qint64> id;
  qint64 therapistId = 0;
  qint64 treatmentId = 0;
  qint64 officeId = 0;

  static TherapistTreatment fromJson(const Json& row);
  Json toJson() const;
};

// The single therapist of a practice that is not deleted; nothing when
// there is none or more than one.
std::optional<Therapist> onlyTherapistOrNull(const QList<Therapist>& therapists);

}  // namespace tolvane
