#pragma once
// What the appointment marks read of a prescription, and nothing else.
//
// The calendar's list joins every appointment of the data window with its
// prescription, so it holds every prescription of the window (tens of
// thousands). A whole prescription row is about 2 KB, most of it fields the
// marks never read (the doctor's stamp, the co-payment's steps, the
// correction log); a digest is about 300 bytes. The field check, which
// reads many more of the row's fields, has judged the row once when the
// digest was made: its labels for either setting of the practice's
// statutory switch stand in the digest. The rules of
// data/readmodels/AppointmentFlags.h give the same answers for a digest as
// for the row it was made of.

#include "core/CompactOptional.h"
#include "core/DateTime.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane {

struct PrescriptionDigest {
  // The row's own values, under the row's names.
  CompactOptional<qint64> id;
  DateTime createdAt;
  CompactOptional<DateTime> date;
  CompactOptional<DateTime> issueDate;
  CompactOptional<DateTime> birthDate;
  CompactOptional<DateTime> anamnesisCompletedAt;
  CompactOptional<DateTime> coPaymentCollectedAt;
  CompactOptional<qint64> numberOfAppointments;
  CompactOptional<QString> formType;
  CompactOptional<QString> insuredType;
  CompactOptional<QString> coPaymentStatus;
  bool deleted = false;
  bool isFollowUp = false;
  bool imported = false;
  // Worked out from the row: the orphan placeholder, and a scan by URL or
  // path that is not blank.
  bool orphan = false;
  bool hasScan = false;
  // The missing required fields' labels (missingRequiredFieldLabels of the
  // field check's answer) with the statutory switch on and off; empty
  // without a field check.
  QStringList missingFieldsWithGkv;
  QStringList missingFieldsWithoutGkv;

  bool operator==(const PrescriptionDigest&) const = default;
};

}  // namespace tolvane
