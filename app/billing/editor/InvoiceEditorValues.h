#pragma once
// What the editor's sheet shows, read from its state: the number and date
// texts, the recipient and the practice's texts (with sample values where
// the practice has not entered its data, so the sheet always shows a whole
// layout), the date lists with their defaults, the treatment count, the
// basis and intro texts, and the suggestions for new positions. Pure.

#include "billing/editor/InvoiceEditorState.h"
#include "core/DateTime.h"
#include "documents/invoice/InvoiceDocument.h"

#include <QByteArray>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// ---- number and dates of the invoice

// "Wird beim Erstellen vergeben" without a stored invoice; its trimmed
// public number; "Entwurf" for one without id; else its display number.
QString editorNumberText(const InvoiceEditorState& state);
// The stored invoice's creation time, else `now`.
DateTime editorInvoiceDate(const InvoiceEditorState& state, const DateTime& now);
QString editorDueText(const InvoiceEditorState& state, const DateTime& now);

// ---- the patient and the recipient

QString editorPatientName(const InvoiceEditorState& state);
QString editorPatientStreetLine(const InvoiceEditorState& state);
QString editorPatientCityLine(const InvoiceEditorState& state);
QString editorSalutation(const InvoiceEditorState& state);
// The recipient without an override: the accident insurer's address in a
// professional association's case, else the patient's.
RecipientOverride editorDefaultRecipient(const InvoiceEditorState& state);
// The override when one is set, else the default.
RecipientOverride editorRecipient(const InvoiceEditorState& state);
// Not while loading, not without patient, not with an override: true when
// street, or postal code and town together, are missing from both the
// patient and the prescription.
bool editorAddressMissing(const InvoiceEditorState& state);
// No stored invoice, or a draft or open one.
bool editorRecipientEditable(const InvoiceEditorState& state);

// ---- the practice

struct PracticeSheetTexts {
  QString name;
  QString streetLine;
  QString cityLine;
  QString ownerName;
  QString taxNumber;
  QString bankName;
  QString iban;
  QString bic;
  // The IBAN is the sample: the sheet shows no payable code then.
  bool sampleIban = false;
};
inline constexpr const char* kSampleIban = "DE12 3456 7890 1234 5678 90";
PracticeSheetTexts practiceSheetTexts(const Office* office);
// The payment code's text: none while the IBAN is the sample, or the total is not above 0.
std::optional<QString> editorPaymentQrPayload(const InvoiceEditorState& state);
// The practice's row with the sample values in place of the name, address,
// owner, tax number and bank it has not entered.
Office editorSheetOffice(const InvoiceEditorState& state);
// What the printed invoice's layouts draw the sheet's letterhead, title,
// totals, payment code and footer from: the same palette (from the brand
// colour), logo, faces and texts as the issued PDF, over the editor's
// number, positions, total and form of address.
documents::InvoiceLayoutInput editorLayoutInput(const InvoiceEditorState& state, const QByteArray& logoBytes);

// ---- dates and count

// The start days of the billable appointments that count as treated.
QList<DateTime> editorDefaultServiceDates(const InvoiceEditorState& state, bool noShowsBilledAsAppointments);
QList<DateTime> editorServiceDates(const InvoiceEditorState& state, bool noShowsBilledAsAppointments);
// The prescription's day alone, or none.
QList<DateTime> editorDefaultPrescriptionDates(const InvoiceEditorState& state);
QList<DateTime> editorPrescriptionDates(const InvoiceEditorState& state);
// Chosen dates whose number differs from the treated appointments'; else
// the units of those appointments (each 1 to 4).
qint64 editorDerivedTreatmentCount(const InvoiceEditorState& state, bool noShowsBilledAsAppointments);
qint64 editorTreatmentCount(const InvoiceEditorState& state, bool noShowsBilledAsAppointments);
// "MO  03.02.2025" for each service date.
QStringList editorServiceDateChipTexts(const InvoiceEditorState& state, bool noShowsBilledAsAppointments);
// The service-date line as the header prints it: the count's text with a
// count set, else the dates "dd.MM.yyyy" joined by ", ".
QString editorServiceDateLine(const InvoiceEditorState& state, bool noShowsBilledAsAppointments);
QStringList editorPrescriptionDateTexts(const InvoiceEditorState& state);
// The header prints an extra line: a prescribing doctor or prescription dates.
bool editorHeaderHasExtraLine(const InvoiceEditorState& state);
QString editorBasisText(const InvoiceEditorState& state);
QString editorIntroText(const InvoiceEditorState& state);
QStringList editorAccidentLines(const InvoiceEditorState& state);

// ---- suggestions for new positions

struct InvoiceItemSuggestion {
  QString label;
  qint64 unitPriceCents = 0;
  std::optional<qint64> serviceBlockId;  // a whole block of Heilpraktiker positions
  bool operator==(const InvoiceItemSuggestion&) const = default;
};
// Service blocks, then the treatments (BG or self-pay price where it
// applies), then, when a billable appointment is with a Heilpraktiker, the
// fee catalogue; nothing whose label is already a position's text.
QList<InvoiceItemSuggestion> editorItemSuggestions(const InvoiceEditorState& state);
// The suggestions whose trimmed label holds the query (any case); every
// one with a label for an empty query; in order, at most `limit`.
inline constexpr int kSuggestionLimit = 8;
QList<InvoiceItemSuggestion> matchingItemSuggestions(const QList<InvoiceItemSuggestion>& suggestions,
                                                     const QString& query, int limit = kSuggestionLimit);
// The quantity shown most often (a tie: the larger); 1 for none.
qint64 mostFrequentQuantity(const QList<InvoiceEditorLine>& lines);

// The amount as the editor shows it: "12,50" (no euro sign).
QString editorMoneyText(qint64 cents);

}  // namespace tolvane
