#pragma once
// The link record that an invoice's `notes` JSON text holds: the
// appointments it bills, the invoice it cancels or that cancels it, and the
// prescription of a co-payment.

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

struct InvoiceLinks {
  QList<qint64> appointmentIds;
  std::optional<qint64> cancelsInvoiceId;
  std::optional<qint64> cancelledByInvoiceId;
  std::optional<qint64> coPaymentPrescriptionId;
  bool operator==(const InvoiceLinks&) const = default;

  // An id is read from a number by truncation or from another value's text
  // as a whole decimal number; elements of `appointment_ids` that give none
  // are dropped. Blank, undecodable or non-object notes give the empty record.
  static InvoiceLinks parse(const std::optional<QString>& notes);
  // The `notes` text with these links: `appointment_ids` (distinct,
  // ascending) first, then the cancelled, cancelling and co-payment ids
  // that are given; the other keys of `notes` (the manual payment's) stay
  // after them, so that rewriting the links never drops them.
  QString encode(const std::optional<QString>& notes = std::nullopt) const;
};

}  // namespace tolvane
