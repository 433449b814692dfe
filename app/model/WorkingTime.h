#pragma once
// Recorded working time of therapists and other users, the close of a
// person's month, a therapist's first device unlock of a day, and rooms.
// The working-time readers are tolerant: ids may come as numbers or texts,
// unreadable timestamps become the current time, unreadable times of day null.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QString>
#include <optional>

namespace tolvane {

struct WorkingTimeEntry {
  static constexpr const char* kTable = "working_time_entry";

  std::optional<qint64> id;
  qint64 officeId = 0;
  DateTime createdAt;
  DateTime updatedAt;
  bool deleted = false;
  std::optional<qint64> therapistId;
  std::optional<qint64> userProfileId;
  DateTime workDate;  // local midnight
  QString kind = QStringLiteral("work");  // stored form of WorkingTimeKind, kept untrimmed
  std::optional<TimeOfDay> startTime;
  std::optional<TimeOfDay> endTime;
  qint64 breakMinutes = 0;
  std::optional<QString> note;
  // The recorded values from before the entry was edited.
  std::optional<TimeOfDay> originalStartTime;
  std::optional<TimeOfDay> originalEndTime;
  std::optional<qint64> originalBreakMinutes;
  std::optional<QString> editedByName;

  static WorkingTimeEntry fromJson(const Json& row);
  Json toJson() const;
};

struct WorkingTimeMonthClose {
  static constexpr const char* kTable = "working_time_month_close";
  // A close that waits for an administrator's approval, and a closed month.
  static constexpr const char* kSubmitted = "submitted";
  static constexpr const char* kApproved = "approved";

  std::optional<qint64> id;
  qint64 officeId = 0;
  DateTime createdAt;
  DateTime updatedAt;
  bool deleted = false;
  DateTime month;  // local midnight of a day of the closed month
  std::optional<QString> closedByName;
  std::optional<qint64> therapistId;
  std::optional<qint64> userProfileId;
  std::optional<QString> status;
  std::optional<QString> submittedByName;

  static WorkingTimeMonthClose fromJson(const Json& row);
  // `status` goes out as "approved" only for a held "approved"; every
  // other held state is written as "submitted".
  Json toJson() const;
};

struct TherapistFirstUnlock {
  static constexpr const char* kTable = "therapist_first_unlock";

  std::optional<qint64> id;
  qint64 officeId = 0;
  DateTime createdAt;
  DateTime updatedAt;
  bool deleted = false;
  qint64 therapistId = 0;
  DateTime workDate;  // local midnight
  DateTime firstUnlockAt;

  static TherapistFirstUnlock fromJson(const Json& row);
  Json toJson() const;
};

struct Room {
  static constexpr const char* kTable = "room";

  std::optional<qint64> id;
  QString name;
  qint64 officeId = 0;
  bool deleted = false;

  static Room fromJson(const Json& row);
  Json toJson() const;
  // Field by field: the read models tell changed rows from unchanged ones.
  bool operator==(const Room&) const = default;
};

}  // namespace tolvane
