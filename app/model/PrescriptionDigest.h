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

#include "core/CommonText.h"
#include "core/CompactOptional.h"
#include "core/DateTime.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tolvane {

// The two lists of labels in one block beside the digest, none while both
// are empty (most prescriptions): two lists in each of the data window's
// 40,000 digests took 48 of its 200 bytes.
class MissingFieldLabels {
 public:
  MissingFieldLabels() = default;
  MissingFieldLabels(QStringList withGkv, QStringList withoutGkv) {
    if (!withGkv.isEmpty() || !withoutGkv.isEmpty())
      lists_ = std::make_shared<const Lists>(Lists{std::move(withGkv), std::move(withoutGkv)});
  }
  const QStringList& withGkv() const { return lists_ ? lists_->withGkv : none(); }
  const QStringList& withoutGkv() const { return lists_ ? lists_->withoutGkv : none(); }
  bool operator==(const MissingFieldLabels& other) const {
    return withGkv() == other.withGkv() && withoutGkv() == other.withoutGkv();
  }

 private:
  struct Lists {
    QStringList withGkv;
    QStringList withoutGkv;
  };
  static const QStringList& none() {
    static const QStringList empty;
    return empty;
  }
  std::shared_ptr<const Lists> lists_;
};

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
  // A few names each, held once for the program as the row holds them: 8
  // bytes a text instead of 24 in each of the window's digests.
  CommonOptionalText formType;
  CommonOptionalText insuredType;
  CommonOptionalText coPaymentStatus;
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
  MissingFieldLabels missingFields;

  bool operator==(const PrescriptionDigest&) const = default;
};

}  // namespace tolvane
