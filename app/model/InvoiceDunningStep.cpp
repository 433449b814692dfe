/*
 * Converts a dunning row between its JSON form and the struct, and adds up the fees that are in
 * force for one invoice. Reading and writing name the same keys, so a column added to one has to
 * be added to the other to survive a round trip.
 */
#include "model/InvoiceDunningStep.h"

#include "core/JsonRead.h"

namespace tolvane {

namespace {
const QString kDunningStep = QString::fromLatin1(InvoiceDunningStep::kTable);
}

InvoiceDunningStep InvoiceDunningStep::fromJson(const Json& row) {
  const RowReader r(row, kDunningStep);
  InvoiceDunningStep s;
  // The id gets no default, unlike the numbers below, so that a missing one can go back out as
  // null instead of 0.
  s.id = r.int2("id");
  s.officeId = r.int2("office_id", 0);
  s.invoiceId = r.int2("invoice_id", 0);
  s.level = r.int2("level", 0);
  s.feeCents = r.int3("fee_cents", 0);
  s.sentEmailId = r.int2("sent_email_id");
  s.createdAt = r.timestampOrNow("created_at");
  s.deleted = r.boolOr("deleted", false);
  return s;
}

Json InvoiceDunningStep::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["invoice_id"] = invoiceId;
  m["level"] = level;
  m["fee_cents"] = feeCents;
  m["sent_email_id"] = jsonOrNull(sentEmailId);
  m["created_at"] = writeTimestamp(createdAt);
  m["deleted"] = deleted;
  return m;
}

qint64 dunningFeeCentsOf(const QList<InvoiceDunningStep>& steps, qint64 invoiceId) {
  qint64 sum = 0;
  for (const InvoiceDunningStep& s : steps)
    if (!s.deleted && s.invoiceId == invoiceId) sum += s.feeCents;
  return sum;
}

}  // namespace tolvane
