#pragma once
// A stored §302 interchange read back into its invoices and cases, for the
// shipment papers and the deductions: lenient, so any text gives a result
// (missing parts read empty, bad amounts 0, bad dates none). Depends on
// core and model only (and the sender block); pure.

#include "billing/gkv/GkvSenderData.h"
#include "core/DateTime.h"
#include "model/Invoice.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {

struct Gkv302StoredPosition {
  QString positionNumber;
  qint64 quantityHundredths = 0;  // summed over the case's service lines
  bool operator==(const Gkv302StoredPosition&) const = default;
};

struct Gkv302StoredCase {
  QString receiptNumber;
  QString lastName;
  QString firstName;
  std::optional<DateTime> birthDate;
  std::optional<DateTime> prescriptionDate;
  qint64 grossCents = 0;
  qint64 coPaymentCents = 0;
  QList<Gkv302StoredPosition> positions;  // in order of first occurrence
  bool operator==(const Gkv302StoredCase&) const = default;
};

struct Gkv302StoredInvoice {
  QString groupIk;
  QString groupName;
  QString costCarrierIk;
  GkvSenderData sender;
  QString invoiceNumber;
  DateTime invoiceDate;
  QList<Gkv302StoredCase> cases;
  bool operator==(const Gkv302StoredInvoice&) const = default;
};

// One invoice per SLLA message of the run's `edifact_text`. `nameOf` names
// a group IK (none: the run's insurer name).
QList<Gkv302StoredInvoice> readGkv302Invoices(const GkvSenderData& sender, const GkvBillingRun& run,
                                              const std::function<std::optional<QString>(const QString&)>& nameOf);

}  // namespace tolvane
