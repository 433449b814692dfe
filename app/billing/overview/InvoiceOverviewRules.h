#pragma once
// The rules of the invoices overview, free of widgets and services: which
// tabs are shown, which prescriptions can be billed now and why, where each
// open invoice stands in payment collection (due, reminded, dunned,
// overdue), which messages count as sent, the shared search, the sorts and
// the chip explanations. Every function takes the current time it needs;
// the state holder (InvoiceViewModel) calls them and the page draws the result.

#include "core/DateTime.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Communication.h"
#include "model/Invoice.h"
#include "model/InvoiceTexts.h"
#include "model/Office.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::billing {

// ---- tabs ----

enum class InvoiceTabKind { abrechenbar, gkv, buendelung, warten, abgeschlossen, kontoeingaenge, einstellungen };
QString tabKindName(InvoiceTabKind kind);
// Header label, and the short one of narrow screens.
QString tabLabel(InvoiceTabKind kind, bool narrow);

// What decides which tabs a person sees.
struct TabConditions {
  std::optional<bool> gkvEnabled;  // the office's; none counts as on
  bool gkvBundlePreview = false;
  bool officeSettings = false;
  bool hideBankConnection = false;
  bool portrait = false;
};
TabConditions tabConditionsOf(const std::optional<Office>& office);

// The tabs in their order. The statutory runs tab ("GKV-Abrechnung") is
// listed too, for everyone with the back-office tabs while statutory billing
// is on: without it the statutory runs screen would have no way in. The
// server guards the run writes with the same right.
QList<InvoiceTabKind> shownInvoiceTabs(const TabConditions& c);
// The kind at a position; any position outside the list counts as the
// billable tab.
InvoiceTabKind tabKindAt(const QList<InvoiceTabKind>& tabs, int index);

// ---- billable prescriptions ----

enum class BillableReason { manual, manualOrphan, complete, stale, patientRequest, staleOrphan };
QString billableReasonName(BillableReason reason);
QString billableReasonLabel(BillableReason reason);
QString billableReasonExplanation(BillableReason reason);
QColor billableReasonColor(BillableReason reason);

// The three colours of the overview's chips.
QColor overviewGreen();
QColor overviewTeal();
QColor overviewRed();

struct BillableResult {
  QList<Shared<PrescriptionWithDetails>> listed;  // unsorted, in the input order
  QSet<qint64> completeIds;
  QSet<qint64> staleIds;
  QSet<qint64> patientConfirmedIds;
  bool operator==(const BillableResult&) const = default;
};

// Which prescriptions can be billed now: complete (every prescribed unit
// booked and every appointment over, or marked by hand), or left lying for
// three months while the patient confirmed no further appointments or was
// reminded 14 days ago. Never statutory ones while statutory billing is on,
// never ones already invoiced or closed, never ones idle for 12 months.
BillableResult classifyBillable(const PrescriptionItems& prescriptions, const QSet<qint64>& invoicedPrescriptionIds,
                                const QHash<qint64, DateTime>& lastOpenAppointmentsReminderAt,
                                const std::optional<Office>& office, const DateTime& now);

BillableReason billableReasonOf(const PrescriptionWithDetails& p, const QSet<qint64>& staleIds,
                                const QSet<qint64>& patientConfirmedIds);

// The latest start among the counted appointments, else the later of the
// prescription's date and its creation.
DateTime billableLatestDate(const PrescriptionWithDetails& p);
// "6 von 10" with the over-prescribed flag; "-" without a prescribed number.
struct CountText {
  bool overPrescribed = false;
  QString text;
  bool operator==(const CountText&) const = default;
};
CountText appointmentCountText(std::optional<qint64> prescribed, int booked);

// ---- waiting and completed ----

// An unpaid issued invoice is waiting for payment whatever its age: it never
// counts as completed (and so never as an export candidate) only because it
// is old. The age only moves it behind the waiting list's filter
// "Älter als 12 Monate".
bool isWaitingForPayment(const Invoice& invoice);
// Waiting and issued more than 12 months before `now`.
bool isOldWaitingInvoice(const Invoice& invoice, const DateTime& now);
// Paid, cancelled, or a cancellation invoice.
bool isCompletedInvoice(const Invoice& invoice);
inline const QString& olderThanTwelveMonthsFilter() {
  static const QString text = QStringLiteral("Älter als 12 Monate");
  return text;
}

// ---- messages ----

struct MessageDigest {
  QHash<qint64, DateTime> lastOpenAppointmentsReminderAt;  // by prescription
  QHash<qint64, DateTime> lastPaymentReminderAt;           // by invoice
  QHash<qint64, DateTime> lastDunningAt;                   // by invoice
  QHash<qint64, qint64> heldMessageByInvoice;              // invoice → message
  bool operator==(const MessageDigest&) const = default;
};
// A held (pending) reminder or dunning e-mail does not count as sent; a
// letter counts in any status. The newest time per key wins.
MessageDigest digestMessages(const QList<SentEmail>& messages);

// ---- payment stages ----

// The bank link's last fetch (`bank_sync_state`).
struct BankSyncStatus {
  std::optional<DateTime> lastFetchedAt;
  std::optional<DateTime> lastAttemptAt;
  std::optional<QString> lastError;
  bool hasLastError = false;
  bool operator==(const BankSyncStatus&) const = default;
};

struct PaymentStageContext {
  std::optional<Office> office;
  QHash<qint64, qint64> receivedCentsByInvoice;
  MessageDigest messages;
  BankSyncStatus bank;
};

DateTime plainDueDate(const PaymentStageContext& c, const Invoice& invoice);
std::optional<DateTime> nextAction(const PaymentStageContext& c, const Invoice& invoice);
// Whether the bank data cannot be trusted for a dunning: not connected, a
// failed last fetch, none at all, or one more than 24 hours old.
bool isBankDataUnreliable(const std::optional<Office>& office, const BankSyncStatus& bank, const DateTime& now);
bool isDunningSuspended(const PaymentStageContext& c, const Invoice& invoice, const DateTime& now);
std::optional<InvoiceStatusChip> statusChipOf(const PaymentStageContext& c, const Invoice& invoice,
                                              const DateTime& now);
QString statusLabelOf(const PaymentStageContext& c, const Invoice& invoice, const DateTime& now);
// Whether the invoice a cancellation invoice cancels had money paid in (it may
// have to go back to the patient); false for every other invoice.
bool cancelledOriginalHasReceipts(const PaymentStageContext& c, const Invoice& invoice);
QColor chipColor(InvoiceChipTone tone);

// The status of a completed row: "Storniert", "Stornorechnung", "Exportiert"
// or "Abgeschlossen".
InvoiceStatusChip completedStatusChip(const Invoice& invoice, bool cancelledOriginalHasReceipts);

// The tooltip of a chip label; none for a label not in the table.
std::optional<QString> invoiceStatusExplanation(const QString& label);

// ---- search ----

// The search text as compared: trimmed, lower case.
QString normalizedQuery(const QString& text);
// Whether any field contains the query (fields compared in lower case); an
// empty query matches everything. Amount texts match also without their
// thousands dots.
bool matchesSearch(const QStringList& fields, const QString& normalizedQuery);
// An amount's two search forms: "1.234,56 €" and "1234,56 €".
QStringList amountSearchTexts(qint64 cents);

// ---- sorting ----

// Ascending order of two optional keys with missing ones last; -1, 0, 1.
template <class T>
int compareNullsLast(const std::optional<T>& a, const std::optional<T>& b) {
  if (!a && !b) return 0;
  if (!a) return 1;
  if (!b) return -1;
  if (*a < *b) return -1;
  if (*b < *a) return 1;
  return 0;
}
inline int compareDates(const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
  std::optional<qint64> x, y;
  if (a) x = a->microsecondsSinceEpoch();
  if (b) y = b->microsecondsSinceEpoch();
  return compareNullsLast(x, y);
}

// ---- seen marks ----

// Distinct ids in ascending order.
QList<qint64> normalizeIdSet(const QList<std::optional<qint64>>& ids);
QSet<qint64> invoiceIdsOf(const QList<Invoice>& invoices);

}  // namespace tolvane::billing
