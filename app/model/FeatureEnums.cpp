/*
 * Turns feature enumerations into the German labels, codes and sizes declared in the header, and
 * derives some of their values from other data. The text and size lookups index constant tables by
 * the enumerator's number, so table rows must stay in declaration order. Bank import keys and pen
 * codes come from the value names in EnumInfo instead and are read back by exact name. The
 * remaining functions classify an input by switch or pattern and settle on a fixed result when
 * nothing matches. Apart from the constant tables and one compiled pattern there is no shared
 * state, and no call depends on an earlier one.
 */
#include "model/FeatureEnums.h"

#include <QRegularExpression>

namespace tolvane {

namespace {

// The length comes from the enumeration's name list, so a surplus text fails to compile. A short
// list does compile and leaves null pointers at its end.
template <typename E>
using Texts = std::array<const char*, EnumInfo<E>::names.size()>;

// E is deduced from `value` alone. A table of another length is rejected, but one of equal length
// for a different enumeration is the same type and would be accepted.
template <typename E>
QString textOf(const Texts<E>& texts, E value) {
  return textFromTable(texts.data(), static_cast<std::size_t>(value));
}

constexpr Texts<PatientDetailTab> kPatientDetailTabLabels = {"Stammdaten", "Rezepte / Termine", "Anamnese",
                                                             "Bilder / Videos / Dokumente", "Nachrichten"};

// Rows pair with enumerators by position only: gkvBsnr is number 14 and so reads the fifteenth
// text, "BSNR".
constexpr Texts<PrescriptionRequiredField> kPrescriptionRequiredFieldLabels = {
    "Rezept-Scan",    "Datum",        "Anzahl Termine", "Versichert", "Versicherung", "Befund",
    "Name",           "Geburtsdatum", "Adresse",        "Hauptarzt",  "Arzt-Telefon", "Praxisadresse",
    "Verordnungsart", "Zuzahlung",    "BSNR",           "LANR",       "ICD-10",       "Diagnosegruppe"};

constexpr Texts<BankImportField> kBankImportFieldLabels = {"Buchungstag",
                                                           "Betrag",
                                                           "Betrag Gutschrift",
                                                           "Betrag Lastschrift",
                                                           "Soll/Haben",
                                                           "Name",
                                                           "Name Empfänger (bei Ausgängen)",
                                                           "Verwendungszweck",
                                                           "IBAN",
                                                           "Wertstellung",
                                                           "Buchungstext",
                                                           "Währung"};

constexpr Texts<Gkv302TestIndicator> kGkv302UnbCodes = {"0", "1", "2"};
// test and trial share "T", so the prefix cannot be turned back into an indicator; the UNB code
// does tell them apart.
constexpr Texts<Gkv302TestIndicator> kGkv302FileNamePrefixes = {"T", "T", "E"};

constexpr Texts<EmailAttachmentKind> kEmailAttachmentKindLabels = {"Rechnung", "Zahlungserinnerung",
                                                                   "Mahnung", "Restzahlung"};

constexpr Texts<FeeAgreementKind> kFeeAgreementKindTitles = {"Honorarvereinbarung", "Zuzahlungsvereinbarung"};

// The closing empty text is the row for none and keeps a valid pointer there.
constexpr Texts<WorkingTimeSource> kWorkingTimeSourceLabels = {
    "Aus Terminen", "Urlaub", "Krankheit", "Fortbildung", "Feiertag", "Bearbeitet", ""};

constexpr std::array<DividerMetrics, 2> kDividerMetrics = {{{16, 16}, {9, 32}}};  // regular, light

constexpr std::array<IconTileMetrics, 4> kIconTileMetrics = {{
    {28, 16, 8, 11},   // xs
    {36, 20, 11, 12},  // s
    {44, 24, 13, 13},  // m
    {60, 30, 18, 18},  // l
}};

}  // namespace

QString label(PatientDetailTab value) { return textOf(kPatientDetailTabLabels, value); }

QString label(PrescriptionRequiredField value) { return textOf(kPrescriptionRequiredFieldLabels, value); }

bool isListedByLabel(PrescriptionRequiredField value) {
  using F = PrescriptionRequiredField;
  switch (value) {
    case F::date:
    case F::insuranceCompany:
    case F::patientName:
    case F::birthDate:
    case F::doctor:
    case F::gkvIcd10:
      return true;
    // A newly added field lands here and stays out of the missing-field list until it gets a case
    // above.
    default:
      return false;
  }
}

// Keeps input order and repeats: {scan, doctor, date} gives "Hauptarzt", "Datum", because scan is
// not flagged.
QStringList missingFieldLabels(const QList<PrescriptionRequiredField>& missing) {
  QStringList out;
  for (const PrescriptionRequiredField f : missing) {
    if (isListedByLabel(f)) out.append(label(f));
  }
  return out;
}

// Renaming an enumerator's entry in EnumInfo changes this key, and text holding the old key is
// then no longer recognised.
QString bankImportKey(BankImportField value) { return enumName(value); }
QString label(BankImportField value) { return textOf(kBankImportFieldLabels, value); }
std::optional<BankImportField> bankImportFieldFromKey(const QString& key) {
  return enumFromName<BankImportField>(key);
}

QString unbCode(Gkv302TestIndicator value) { return textOf(kGkv302UnbCodes, value); }
QString fileNamePrefix(Gkv302TestIndicator value) { return textOf(kGkv302FileNamePrefixes, value); }

Gkv302TestIndicator gkv302TestIndicatorOf(GkvBillingPhase phase) {
  switch (phase) {
    case GkvBillingPhase::test:
      return Gkv302TestIndicator::test;
    case GkvBillingPhase::trial:
      return Gkv302TestIndicator::trial;
    case GkvBillingPhase::live:
      return Gkv302TestIndicator::live;
  }
  // Reached only by a phase outside the cases above, which is thus never reported as live.
  return Gkv302TestIndicator::trial;
}

EmailBodyFormat emailBodyFormatOf(const QString& body) {
  // A letter must directly follow "<", and a ">" may come much later, even across line breaks: "a
  // < b > c" is plain text, while "x <y and z> w" counts as html.
  static const QRegularExpression kTag(QStringLiteral("<[a-zA-Z][\\s\\S]*>"));
  return kTag.match(body.trimmed()).hasMatch() ? EmailBodyFormat::html : EmailBodyFormat::plainText;
}

QString label(EmailAttachmentKind value) { return textOf(kEmailAttachmentKindLabels, value); }

QString feeAgreementTitle(FeeAgreementKind value) { return textOf(kFeeAgreementKindTitles, value); }

FeeAgreementKind feeAgreementKindFor(std::optional<PrescriptionFormType> formType,
                                     bool coPaymentWithoutFormType) {
  // The flag matters only here; once a form type is known it is ignored.
  if (!formType) return coPaymentWithoutFormType ? FeeAgreementKind::coPayment : FeeAgreementKind::fee;
  switch (*formType) {
    case PrescriptionFormType::statutory:
    case PrescriptionFormType::statutoryBlanko:
    case PrescriptionFormType::dentist:
    case PrescriptionFormType::dischargeManagement:
      return FeeAgreementKind::coPayment;
    default:
      return FeeAgreementKind::fee;
  }
}

// Stored text that yields no form type is treated like a missing one, so the flag decides.
FeeAgreementKind feeAgreementKindFor(const std::optional<QString>& formTypeText,
                                     bool coPaymentWithoutFormType) {
  return feeAgreementKindFor(prescriptionFormTypeFromStored(formTypeText), coPaymentWithoutFormType);
}

QString penCode(FormDrawingPen value) { return enumName(value); }
// A missing or unknown code becomes normal, and the match is case-sensitive: "pain" gives pain,
// "Pain" gives normal.
FormDrawingPen formDrawingPenFromCode(const std::optional<QString>& code) {
  if (!code) return FormDrawingPen::normal;
  return enumFromName<FormDrawingPen>(*code).value_or(FormDrawingPen::normal);
}

QString label(WorkingTimeSource value) { return textOf(kWorkingTimeSourceLabels, value); }

DividerMetrics dividerMetrics(DividerWeight value) {
  return kDividerMetrics[static_cast<std::size_t>(value)];
}

IconTileMetrics iconTileMetrics(IconTileSize value) {
  // The index is not range-checked, so `value` must be a declared enumerator; s is number 1 and
  // gives {36, 20, 11, 12}.
  return kIconTileMetrics[static_cast<std::size_t>(value)];
}

}  // namespace tolvane
