/*
 * Copies the practice's master data into a flat sender block of trimmed texts, where a missing
 * value becomes an empty one.
 */
#include "billing/gkv/GkvSenderData.h"

#include <QStringList>

namespace tolvane {

namespace {

// Empty parts are dropped before joining, so no stray blank remains: a street "Hauptstr. " without
// a house number gives "Hauptstr.", and with "5" it gives "Hauptstr. 5".
QString joinTrimmedParts(std::initializer_list<std::optional<QString>> parts) {
  QStringList kept;
  for (const auto& part : parts) {
    const QString t = part.value_or(QString()).trimmed();
    if (!t.isEmpty()) kept << t;
  }
  return kept.join(QLatin1Char(' '));
}

}  // namespace

GkvSenderData GkvSenderData::fromOffice(const Office& office) {
  const auto t = [](const std::optional<QString>& v) { return v.value_or(QString()).trimmed(); };
  GkvSenderData s;
  s.ik = t(office.ik);
  s.name = t(office.name);
  s.streetLine = joinTrimmedParts({office.street, office.houseNumber});
  s.placeLine = joinTrimmedParts({office.zip, office.city});
  s.taxNumber = t(office.invoiceTaxNumber);
  s.vatId = t(office.invoiceVatId);
  s.bankName = t(office.invoiceBankName);
  s.iban = t(office.invoiceIban);
  s.bic = t(office.invoiceBic);
  return s;
}

}  // namespace tolvane
