#pragma once
// One reminder or dunning stage an invoice went through, with the fee booked
// with it (`invoice_dunning_step`). Only the backend's dunning run writes
// these rows; the client mirrors them to add the live fees to the open
// amount without changing the issued invoice. Not encrypted.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QList>

#include <optional>

namespace tolvane {

struct InvoiceDunningStep {
  static constexpr const char* kTable = "invoice_dunning_step";

  std::optional<qint64> id;
  qint64 officeId = 0;
  qint64 invoiceId = 0;
  // 1 the payment reminder, 2 the dunning notice.
  qint64 level = 0;
  qint64 feeCents = 0;
  std::optional<qint64> sentEmailId;
  DateTime createdAt = DateTime::now();
  bool deleted = false;

  static InvoiceDunningStep fromJson(const Json& row);
  Json toJson() const;
  bool operator==(const InvoiceDunningStep&) const = default;
};

// The fees of the live steps of one invoice (deleted steps book nothing).
qint64 dunningFeeCentsOf(const QList<InvoiceDunningStep>& steps, qint64 invoiceId);

}  // namespace tolvane
