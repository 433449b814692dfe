/*
 * Turns the stored counter, a typed counter and the outcome of saving into what is shown or saved,
 * without keeping any state.
 */
#include "billing/InvoiceNumberSettings.h"

namespace tolvane {

qint64 nextInvoiceNumberOf(const std::optional<Office>& office) {
  const std::optional<qint64> next = office ? office->invoiceNumberNext : std::nullopt;
  return next && *next >= 1 ? *next : 1;
}

std::optional<qint64> counterToSave(const QString& typed, qint64 current) {
  bool ok = false;
  const qint64 value = typed.trimmed().toLongLong(&ok);
  // With 120 as the current counter, " 121 " gives 121, while "", "12a", "0" and "120" give none.
  if (!ok || value < 1 || value == current) return std::nullopt;
  return value;
}

CounterNotice counterSaveNotice(const Result<void>& outcome) {
  if (outcome.hasValue()) return {CounterNoticeKind::info, QStringLiteral("Nächste Rechnungsnummer gespeichert.")};
  // A refusal without a text falls through to the general failure text.
  if (outcome.error().kind == ErrorKind::refused && !outcome.error().text.isEmpty())
    return {CounterNoticeKind::denied, outcome.error().text};
  return {CounterNoticeKind::error, QStringLiteral("Rechnungsnummer konnte nicht gespeichert werden.")};
}

}  // namespace tolvane
