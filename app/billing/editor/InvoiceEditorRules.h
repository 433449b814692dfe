#pragma once
// The invoice editor's rules that need no services: which way the editor
// was opened, which appointments it bills, which stored invoice it
// continues, and how its positions are built and edited. The view model
// (with its loading) stands on these.
//
// Two texts describe this model; where they differ the later one is
// followed (no-show lines, billable appointments), and where both bill
// what has not happened yet or rewrite an issued invoice, the sound
// behaviour is built instead (noted at each rule).

#include "core/DateTime.h"
#include "core/Result.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Invoice.h"
#include "model/InvoiceNotes.h"
#include "shell/routing/RouteArgs.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {

// ---- the way in

enum class InvoiceEditorMode { noShow, coPayment, patient, none, prescription };
// No-show before co-payment before a patient without prescription; without
// a prescription nothing can be loaded.
InvoiceEditorMode invoiceEditorModeOf(const shell::InvoiceEditorRouteArgs& args);

// ---- appointments

// Not deleted, not cancelled by the office or the patient, not marked as
// billed, and begun by `now`: an appointment that has not started yet is
// never billed, whatever its status (a planned or requested one in the
// past stays billable).
bool isBillableAppointment(const Appointment& appointment, const DateTime& now);
// Treated: none of the cancelled statuses and no no-show; with
// `noShowsBilledAsAppointments` a no-show and a late cancellation count too.
bool countsAsTreated(const Appointment& appointment, bool noShowsBilledAsAppointments);

// ---- stored invoices

// Not deleted, no cancellation invoice, not cancelled and not named as
// cancelled by a cancellation invoice.
bool isActiveEditorInvoice(const Invoice& invoice, const QSet<qint64>& cancelledIds);

// What the editor of a prescription works on: the draft it continues, or
// the issued (or paid) invoice it shows read-only. Only a draft is
// continued: an issued invoice never changes (the backend refuses it); a
// changed invoice is made by cancelling and billing anew.
struct PrescriptionInvoiceChoice {
  std::optional<Invoice> draft;
  std::optional<Invoice> issued;
};
PrescriptionInvoiceChoice findPrescriptionInvoice(const QList<Invoice>& invoices, qint64 prescriptionId);
// The text of the read-only editor of an issued invoice.
inline constexpr const char* kIssuedInvoiceReadOnlyText = "Diese Rechnung ist gestellt und lässt sich nicht mehr ändern.";

// The no-show invoice of an appointment: an active invoice of type
// "no_show" whose links name exactly that one appointment; open ones
// first, then the newest.
std::optional<Invoice> findNoShowInvoice(const QList<Invoice>& invoices, qint64 appointmentId);

// ---- positions

struct InvoiceEditorLine {
  std::optional<qint64> id;  // the stored item it came from
  QString description;
  qint64 quantity = 1;
  qint64 unitPriceCents = 0;
  std::optional<qint64> appointmentId;
  bool operator==(const InvoiceEditorLine&) const = default;
  QString toString() const;
};
InvoiceEditorLine lineOfItem(const InvoiceItem& item);
// quantity × unit price, as typed (a negative price stays negative).
qint64 lineTotalCents(const InvoiceEditorLine& line);
qint64 editorTotalCents(const QList<InvoiceEditorLine>& lines);
// A dunning fee booked by the dunning run: shown, never edited or removed.
bool isDunningFeeLine(const InvoiceEditorLine& line);

inline constexpr const char* kDunningFeeNotChanged =
    "Die Mahngebühr wurde beim Mahnversand gebucht und kann hier nicht geändert werden.";
inline constexpr const char* kDunningFeeNotRemoved =
    "Die Mahngebühr wurde beim Mahnversand gebucht und kann hier nicht gelöscht werden — der Patient hat eine "
    "Mahnung über diesen Betrag erhalten.";

// The lines with a line added (no index) or replaced (keeping its id and
// appointment). An empty description changes nothing; a quantity below 1
// is refused ("Die Menge muss mindestens 1 sein."); a dunning fee line is
// refused with kDunningFeeNotChanged.
Result<QList<InvoiceEditorLine>> setLine(const QList<InvoiceEditorLine>& lines, const QString& description,
                                         qint64 quantity, qint64 unitPriceCents, std::optional<int> index);
// The lines without the one at `index` (unchanged outside the list); a
// dunning fee line is refused with kDunningFeeNotRemoved.
Result<QList<InvoiceEditorLine>> removeLine(const QList<InvoiceEditorLine>& lines, int index);

// "Ausfallhonorar für den Termin am dd.MM.yyyy".
QString noShowLineText(const DateTime& start);
// "Gesetzliche Zuzahlung zur Verordnung vom dd.MM.yyyy", or
// "Gesetzliche Zuzahlung" without a date.
QString coPaymentLineText(const std::optional<DateTime>& prescriptionDate);
// One fee line per no-show or late cancellation whose fee (`feeOf`, the
// appointment rules' amount) is at least a cent, in the order of the
// appointments' days; none when no-shows are billed as appointments.
QList<InvoiceEditorLine> buildNoShowFeeLines(const QList<Appointment>& appointments,
                                             const std::function<std::optional<qint64>(const Appointment&)>& feeOf,
                                             bool noShowsBilledAsAppointments);
// "analog " (analogue positions only) + type + " " + code + " – " + name.
QString heilpraktikerLineLabel(const AppointmentHeilpraktikerItem& item);
// The items of the treated appointments grouped by label and price, in the
// order of first appearance; deleted items left out.
QList<InvoiceEditorLine> buildHeilpraktikerLines(const QList<AppointmentHeilpraktikerItem>& items);
// The treatment's text on the invoice: its trimmed name; in a professional
// association's case its BG number + " – " + name, unless the name holds
// that number as a whole word already (case-sensitive, Unicode letters and
// digits).
QString invoiceLineText(const Treatment& treatment, bool professionalAssociationCase);

// The unit price of a treatment: the BG price in a professional
// association's case, the self-pay price for a self-payer, when set; else
// its price.
qint64 treatmentPriceCents(const Treatment& treatment, bool professionalAssociationCase, bool selfPayer);

// What the treatment lines are built from.
struct TreatmentLineInputs {
  QList<AppointmentWithDetails> treated;  // the treated appointments, start ascending
  QHash<qint64, qint64> prescribedCounts;  // treatment id → prescribed count
  QList<Treatment> prescribedTreatments;   // in the prescription's order
  bool professionalAssociationCase = false;
  bool heilpraktikerLinesEmpty = true;
  std::function<qint64(const Treatment&)> priceOf;
};
// Per appointment and named treatment its billed units (capped by what the
// prescription leaves), grouped by text and price and sorted by text; else
// the prescribed treatments with their units; else, without Heilpraktiker
// lines, one "Physiotherapeutische Behandlung" of all counted units (1, 2
// and 6 units give 7) at 0 cents.
QList<InvoiceEditorLine> buildTreatmentLines(const TreatmentLineInputs& inputs);
// "Hausbesuch-Pauschale" × the treated home visits at the office's fee; none
// without a fee or a home visit.
std::optional<InvoiceEditorLine> buildHomeVisitLine(const QList<Appointment>& treated, std::optional<qint64> feeCents);

// ---- the sheet's header values

// The day added to the dates (or the defaults when none are set), sorted.
QList<DateTime> withDateAdded(const std::optional<QList<DateTime>>& dates, const QList<DateTime>& defaults,
                              const DateTime& day);
// The entry at `index` replaced (an index outside the list changes nothing), not sorted.
QList<DateTime> withDateReplaced(const std::optional<QList<DateTime>>& dates, const QList<DateTime>& defaults,
                                 int index, const DateTime& day);

// The treatment count set (a count below 1 removes it) and the lines that
// followed the old count: those without appointment, not a dunning fee,
// whose quantity equals the previous count (the set one, else the
// default) take the new count (the default when it is removed and at least 1).
struct ServiceCountChange {
  std::optional<qint64> serviceCount;
  QList<InvoiceEditorLine> lines;
  bool operator==(const ServiceCountChange&) const = default;
};
ServiceCountChange withServiceCount(const QList<InvoiceEditorLine>& lines, std::optional<qint64> current,
                                    qint64 defaultCount, qint64 count);

// The one-off billing address as given: none clears it; an address without
// name, street or city is refused ("Name, Straße sowie PLZ und Ort müssen
// ausgefüllt sein."); one equal to the default recipient clears it; else
// the trimmed address.
Result<std::optional<RecipientOverride>> recipientOverrideOf(const std::optional<RecipientOverride>& given,
                                                             const std::optional<RecipientOverride>& defaultRecipient);

// ---- unsaved changes

// The lines as compared for unsaved changes: description|quantity|price, joined by ";".
QString linesSnapshotText(const QList<InvoiceEditorLine>& lines);

}  // namespace tolvane
