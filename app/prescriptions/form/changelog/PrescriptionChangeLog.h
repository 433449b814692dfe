#pragma once
// The correction log of a stored prescription (its `correction_log` column)
// as the page reads and rewrites it.
//
// Another device or an older build may have written elements this one
// cannot read; they are kept as they stand and written back unchanged, so
// flagging or removing one entry never drops anything else. An entry is
// addressed by what it is (its field and moment), never by its position,
// so a log that changed meanwhile never has the wrong entry flagged. A
// text that is not a JSON array at all is shown as no entries and is never
// overwritten. Pure.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// One correction of a stored prescription's value.
struct PrescriptionCorrection {
  std::optional<QString> field;
  std::optional<QString> oldValue;
  std::optional<QString> newValue;
  DateTime at;
  QString by;
  bool consulted = false;
  bool operator==(const PrescriptionCorrection&) const = default;

  // "field", "old" and "new" only when set, "at" (UTC, ISO 8601), "by" only
  // when not empty, "consulted".
  Json toJson() const;
};

// What names one entry of a log: its field and the moment it was saved
// (one save writes each field once).
struct PrescriptionCorrectionKey {
  QString field;
  DateTime at;
  bool operator==(const PrescriptionCorrectionKey&) const = default;
};

PrescriptionCorrectionKey correctionKeyOf(const PrescriptionCorrection& entry);

// One element of the stored array: decoded when it could be read, and
// always its stored JSON (which a flag change edits in place).
struct ChangeLogElement {
  std::optional<PrescriptionCorrection> entry;
  Json stored;
};

class PrescriptionChangeLog {
 public:
  // The log of a column's text. Absent or blank: an empty, writable log.
  static PrescriptionChangeLog read(const std::optional<QString>& text);
  // A log of exactly these entries (what a first write stores).
  static PrescriptionChangeLog of(const QList<PrescriptionCorrection>& entries);

  // False when the stored text is no JSON array: nothing may be written.
  bool writable() const { return writable_; }
  // The readable entries in stored order (none for an unwritable log).
  QList<PrescriptionCorrection> entries() const;
  // How many elements could not be read (kept as they stand).
  int unreadableCount() const;

  void append(const PrescriptionCorrection& entry);
  // Remove / flag the first entry with this key; false when the log holds
  // none (or is not writable).
  bool remove(const PrescriptionCorrectionKey& key);
  bool setConsulted(const PrescriptionCorrectionKey& key, bool consulted);

  // None for a log without elements, else the JSON array text.
  std::optional<QString> encode() const;

 private:
  int indexOf(const PrescriptionCorrectionKey& key) const;
  bool writable_ = true;
  QList<ChangeLogElement> elements_;
};

// The readable entries of a stored log, in stored order.
QList<PrescriptionCorrection> parsePrescriptionCorrections(const std::optional<QString>& text);

// None for no entries, else the JSON array text in list order.
std::optional<QString> encodePrescriptionChangeLog(const QList<PrescriptionCorrection>& entries);

}  // namespace tolvane
