#pragma once
// The headless rules of a billing run's row in the runs panel: its status
// chip, the status changes it offers with their questions, its money (the
// insurer share less the recorded deductions), the names its files are
// offered under, and the strict ISO-8859-1 form of its billing file.

#include "billing/gkv/GkvDeductions.h"
#include "model/Invoice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

// "Eingereicht", "Bezahlt", "Abgesetzt", else "Erstellt".
QString gkvRunStatusLabel(const QString& status);
// "Testdatei", "Echtbetrieb", "Erprobung", else "Exportdatei (CSV)".
QString gkvRunTestIndicatorLabel(const std::optional<QString>& testIndicator);

struct GkvRunStatusAction {
  QString label;
  QString question;
  QString to;
  bool destructive = false;
  bool operator==(const GkvRunStatusAction&) const = default;
};
// The changes the run's status allows; "paid" and "rejected" are final.
QList<GkvRunStatusAction> gkvRunStatusActions(const GkvBillingRun& run);
// "Abrechnungslauf GKV-7 ("AOK", 123,45 €)."
QString gkvRunStatusQuestionText(const GkvBillingRun& run);
// Whether deductions may be recorded (submitted or paid).
bool gkvRunTakesDeductions(const GkvBillingRun& run);

struct GkvRunMoneySummary {
  qint64 shareCents = 0;     // total − co-payment
  qint64 deductedCents = 0;  // the run's deductions that are not removed
  qint64 expectedCents = 0;  // share − deducted, never below 0
  bool operator==(const GkvRunMoneySummary&) const = default;
  QString toString() const;
};
GkvRunMoneySummary gkvRunMoneySummary(const GkvBillingRun& run, const QList<GkvDeduction>& deductions);
// "12,50 € abgesetzt", none without deductions.
std::optional<QString> gkvRunDeductionBadge(const GkvRunMoneySummary& money);
// One line per deduction, then "Erwartete Zahlung: … von …".
QString gkvRunDeductionTooltip(const GkvRunMoneySummary& money, const QList<GkvDeduction>& deductions);

// The plain file's suggested name ("ESOL0000" without a stored one), and the
// encrypted file's: the same with ".p7m", so the one never overwrites the other.
QString gkvRunFileName(const GkvBillingRun& run);
QString gkvRunEncryptedFileName(const GkvBillingRun& run);

// The billing file's bytes; a character outside ISO-8859-1 is an error
// (std::invalid_argument naming its position), never a silent "?".
QByteArray gkvFileBytesLatin1(const QString& text);

}  // namespace tolvane
