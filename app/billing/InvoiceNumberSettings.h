#pragma once
// The rules of the invoice number card ("Rechnungsnummer"): the counter it
// shows, what a typed counter saves, and the notice of the outcome. The
// card itself comes with the invoice settings page.

#include "core/Result.h"
#include "model/Office.h"

#include <QString>

#include <optional>

namespace tolvane {

// The practice's `invoice_number_next`, 1 when the row or the value is missing.
qint64 nextInvoiceNumberOf(const std::optional<Office>& office);

// The counter to save from the field's text: a whole number above 0 that
// differs from the current one; none otherwise (the card then shows the
// stored value again, without a message). A smaller value is passed on:
// the server refuses it.
std::optional<qint64> counterToSave(const QString& typed, qint64 current);

enum class CounterNoticeKind { info, denied, error };
struct CounterNotice {
  CounterNoticeKind kind = CounterNoticeKind::info;
  QString text;
  bool operator==(const CounterNotice&) const = default;
};
// "Nächste Rechnungsnummer gespeichert."; a refusal in its own words (the
// server's "Die Rechnungsnummer darf nicht kleiner werden.", "Die
// Rechnungsnummer muss mindestens 1 sein."); any other failure "Rechnungsnummer
// konnte nicht gespeichert werden.".
CounterNotice counterSaveNotice(const Result<void>& outcome);

}  // namespace tolvane
