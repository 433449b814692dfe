/*
 * Decides what a prescription sheet offers, labels and stores: form and layout, widths, choice
 * lists, insurer search terms, and the value a tap or a typed count leaves behind. These are free
 * functions that work from their arguments and keep no state between calls apart from one constant
 * alias table. The result of the statutory-form decision is meant to be passed on to the layout
 * choice, and the layout in turn to the title. Choice lists take the current value so that a
 * stored selection stays listed even when it is no longer offered. An empty optional means "not
 * set" throughout, and most functions give it an answer of its own.
 */
#include "prescriptions/form/sheet/SheetRules.h"

#include "model/DomainRules.h"
#include "prescriptions/PrescriptionEditorRules.h"
#include "prescriptions/PrescriptionPageRules.h"

#include <algorithm>

namespace tolvane::sheet {

QString payerDirectoryMissingText() {
  return QString::fromUtf8(
      "Das Kassenverzeichnis ist leer: Krankenkassen lassen sich erst wählen, wenn der Server es geladen hat. "
      "Die Praxis-IT gibt es dem Server mit tolvane-backend --payer-data DATEI (JSON-Datei der Kostenträger); "
      "der im Programm eingebaute Server liest assets/data/gkv_payers.json.");
}

namespace {

// Both the form decision and the list of form types rest on this one set, so a kind added here
// changes the two together.
bool isStatutoryKind(PrescriptionFormType t) {
  return t == PrescriptionFormType::statutory || t == PrescriptionFormType::statutoryBlanko ||
         t == PrescriptionFormType::dentist || t == PrescriptionFormType::dischargeManagement;
}

// One rule of the short forms: any of the texts is contained in the
// lower-cased name (or, with `prefix`, the name starts with it).
struct AliasRule {
  // Must be written in lower case: the name is lower-cased before the comparison, the rule text is
  // not.
  QStringList contains;
  // Empty means the rule has no prefix test.
  QString prefix;
  QString alias;
};

// Built on the first call and shared afterwards. The rules do not exclude each other, and their
// order here is the order in which aliases come out, from the specific ones down to the general
// "Berufsgenossenschaft BG".
const QList<AliasRule>& aliasRules() {
  static const QList<AliasRule> rules = {
      {{QStringLiteral("bauwirtschaft")}, {}, QStringLiteral("BG BAU")},
      {{QStringLiteral("gesundheitsdienst")}, {}, QStringLiteral("BGW")},
      {{QStringLiteral("holz und metall")}, {}, QStringLiteral("BGHM")},
      {{QStringLiteral("nahrungsmittel")}, {}, QStringLiteral("BGN")},
      {{QStringLiteral("handel und warenlogistik"), QStringLiteral("bghw")}, {}, QStringLiteral("BGHW Handel und Warenlogistik")},
      {{QStringLiteral("verwaltungs-berufsgenossenschaft")}, {}, QStringLiteral("VBG")},
      {{QStringLiteral("energie textil elektro"), QStringLiteral("etem")}, {},
       QStringLiteral("BG ETEM Energie Textil Elektro Medienerzeugnisse")},
      {{QStringLiteral("rci")}, {}, QStringLiteral("Rohstoffe chemische Industrie")},
      {{QStringLiteral("svlfg")}, {}, QStringLiteral("Landwirtschaftliche Berufsgenossenschaft LBG")},
      {{QStringLiteral("unfallkasse")}, {}, QStringLiteral("UK")},
      {{QStringLiteral("berufsgenossenschaft")}, QStringLiteral("bg"), QStringLiteral("Berufsgenossenschaft BG")},
  };
  return rules;
}

}  // namespace

// The switch for statutory billing outranks everything, then a chosen form type outranks the
// insurance. A private form for a patient with statutory insurance therefore gives false; the
// insurance decides only while no form type is set, and with neither set the answer is false.
bool usesStatutoryForm(bool gkvEnabled, std::optional<PrescriptionFormType> formType,
                       std::optional<InsuranceType> insuranceType) {
  if (!gkvEnabled) return false;
  if (formType) return isStatutoryKind(*formType);
  return insuranceType == InsuranceType::law;
}

SheetLayout sheetLayoutFor(std::optional<PrescriptionFormType> formType, bool statutoryForm) {
  // Tested before the flag, so this form keeps its own layout whatever statutoryForm says.
  if (formType == PrescriptionFormType::bundeswehr) return SheetLayout::bundeswehr;
  return statutoryForm ? SheetLayout::muster13 : SheetLayout::generic;
}

SheetPlacement sheetPlacement(int availableWidth, bool hasSidePanels) {
  SheetPlacement p;
  p.sideBySide = hasSidePanels && availableWidth >= kSideBySideFrom;
  // Beside the side panels the sheet gets what is left after the panel and the gap; otherwise it
  // has the full width.
  const int s = p.sideBySide ? availableWidth - kSidePanelWidth - kSheetGap : availableWidth;
  // The lower bound turns a negative remainder into 0, the upper one stops the sheet from growing
  // with the window.
  p.sheetWidth = std::clamp(s, 0, kMaxSheetWidth);
  // Measured on the sheet itself, not on the available width: placing the panels beside it can
  // make the sheet narrow although the window grew.
  p.wide = p.sheetWidth >= kWideFrom;
  return p;
}

// The layout matters only while no form type is set; a set type alone determines the title.
QString sheetTitle(std::optional<PrescriptionFormType> formType, SheetLayout layout) {
  if (!formType)
    return layout == SheetLayout::muster13 ? QStringLiteral("Kassenrezept · Muster 13")
                                           : QStringLiteral("Heilmittelverordnung");
  switch (*formType) {
    case PrescriptionFormType::private_: return QStringLiteral("Privatrezept · Heilmittelverordnung");
    case PrescriptionFormType::statutory:
    case PrescriptionFormType::statutoryBlanko:
    case PrescriptionFormType::dischargeManagement: return QStringLiteral("Kassenrezept · Muster 13");
    case PrescriptionFormType::dentist: return QStringLiteral("Zahnärztliche Heilmittelverordnung");
    case PrescriptionFormType::professionalAssociation: return QStringLiteral("BG-Verordnung · F 2400");
    case PrescriptionFormType::bundeswehr: return QStringLiteral("Bundeswehr · Heilmittelverordnung");
    case PrescriptionFormType::other: return QStringLiteral("Heilmittelverordnung");
  }
  return QStringLiteral("Heilmittelverordnung");
}

QString formTypeLabel(PrescriptionFormType type) {
  switch (type) {
    case PrescriptionFormType::statutory: return QStringLiteral("Kasse");
    case PrescriptionFormType::statutoryBlanko: return QStringLiteral("Kasse Blanko");
    case PrescriptionFormType::dentist: return QStringLiteral("Zahnarzt");
    case PrescriptionFormType::dischargeManagement: return QStringLiteral("Entlassmanagement");
    case PrescriptionFormType::private_: return QStringLiteral("Privat");
    case PrescriptionFormType::professionalAssociation: return QStringLiteral("Berufsgenossenschaft");
    case PrescriptionFormType::other: return QStringLiteral("Sonstiges");
    case PrescriptionFormType::bundeswehr: return QStringLiteral("Bundeswehr");
  }
  return {};
}

std::optional<QString> formTypeNote(std::optional<PrescriptionFormType> type) {
  if (!type) return std::nullopt;
  switch (*type) {
    case PrescriptionFormType::statutoryBlanko:
      return QStringLiteral(
          "Blankoverordnung: Heilmittel, Menge und Frequenz wählt die Praxis. Gültig 16 Wochen ab Ausstellungsdatum.");
    case PrescriptionFormType::dentist:
      return QStringLiteral("Zahnärztliche Verordnung: kein ICD-10-Code, die Indikation steht im Indikationsschlüssel.");
    case PrescriptionFormType::dischargeManagement:
      return QStringLiteral(
          "Entlassmanagement: Behandlung muss innerhalb von 7 Kalendertagen nach der Entlassung beginnen und ist nach "
          "12 Kalendertagen abgeschlossen. Ausstellungsdatum = Entlassdatum.");
    case PrescriptionFormType::professionalAssociation:
      return QStringLiteral(
          "Berufsgenossenschaft (Formular F 2400): Unfalltag und Aktenzeichen des Unfallversicherungsträgers gehören "
          "dazu.");
    case PrescriptionFormType::bundeswehr:
      return QStringLiteral(
          "Bundeswehr: zuzahlungsfrei. Behandlung muss innerhalb von vier Wochen nach dem Verordnungsdatum beginnen, bei "
          "dringlichem Behandlungsbedarf innerhalb von 14 Tagen.");
    // Kasse, Privat and Sonstiges have no note. A form type added later also lands here without a
    // compiler warning.
    default: return std::nullopt;
  }
}

bool impliesInsuranceType(std::optional<PrescriptionFormType> type) {
  return type && insuranceTypeForFormType(*type).has_value();
}

// Keeps the fixed order of the list below. With statutory billing off and a dentist form stored,
// the result is dentist, private, professional association, other, Bundeswehr: the stored kind
// stays selectable, the other statutory ones drop out.
QList<PrescriptionFormType> formTypeOptions(bool gkvEnabled, std::optional<PrescriptionFormType> current) {
  QList<PrescriptionFormType> out;
  for (const PrescriptionFormType t :
       {PrescriptionFormType::statutory, PrescriptionFormType::statutoryBlanko, PrescriptionFormType::dentist,
        PrescriptionFormType::dischargeManagement, PrescriptionFormType::private_,
        PrescriptionFormType::professionalAssociation, PrescriptionFormType::other, PrescriptionFormType::bundeswehr})
    if (gkvEnabled || !isStatutoryKind(t) || current == t) out << t;
  return out;
}

// The namespace must be spelled out, because inside this namespace the function's own name hides
// the outer one that takes the stored text.
QString insuranceTypeLabel(InsuranceType type) { return tolvane::insuranceTypeLabel(storedName(type)); }

QList<InsuranceType> insuranceTypeOptions(bool privateOffered, bool gkvEnabled, std::optional<InsuranceType> current) {
  QList<InsuranceType> out;
  for (const InsuranceType t : {InsuranceType::private_, InsuranceType::law, InsuranceType::professionalAssociation,
                                InsuranceType::selfPayer, InsuranceType::other}) {
    // Only private and statutory insurance depend on a flag; the other three are offered in every
    // case.
    const bool offered = (t != InsuranceType::private_ || privateOffered) && (t != InsuranceType::law || gkvEnabled);
    if (offered || current == t) out << t;
  }
  return out;
}

// Anything below 2, including 0 and negative numbers, reads as a single appointment; 3 gives "3 —
// Doppelbehandlung".
QString unitsPerAppointmentLabel(int units) {
  if (units < 2) return QStringLiteral("1 — Einzeltermin");
  return QString::number(units) + QStringLiteral(" — Doppelbehandlung");
}

QString unitsPerAppointmentShown(int units) {
  // Lifts 0 and negative values to 1, so the sheet shows at least one unit.
  if (units < 2) return QString::number(std::max(units, 1));
  return QString::number(units) + QStringLiteral(" · Doppel");
}

// One name can collect several aliases: "Berufsgenossenschaft Holz und Metall" yields "BGHM" and
// then "Berufsgenossenschaft BG". A name that matches no rule yields an empty list.
QStringList bgKeywordAliases(const QString& name) {
  const QString lower = name.toLower();
  QStringList out;
  for (const AliasRule& rule : aliasRules()) {
    const bool hit = std::any_of(rule.contains.cbegin(), rule.contains.cend(),
                                 [&lower](const QString& c) { return lower.contains(c); }) ||
                     (!rule.prefix.isEmpty() && lower.startsWith(rule.prefix));
    if (hit && !out.contains(rule.alias)) out << rule.alias;
  }
  return out;
}

// A city that is unset or only blanks leaves the bare name, without empty brackets.
QString accidentInsurerLabel(const AccidentInsurer& insurer) {
  const QString city = insurer.city.value_or(QString()).trimmed();
  return city.isEmpty() ? insurer.name : insurer.name + QStringLiteral(" (") + city + QLatin1Char(')');
}

QStringList accidentInsurerSearchTerms(const AccidentInsurer& insurer) {
  QStringList out;
  // Loops over pointers to the optional fields, which avoids copying them; unset and blank fields
  // add no term. The name itself is not among the terms, only its aliases are.
  for (const std::optional<QString>* v : {&insurer.city, &insurer.zip, &insurer.ik, &insurer.street, &insurer.email})
    if (*v && !(*v)->trimmed().isEmpty()) out << **v;
  out << bgKeywordAliases(insurer.name);
  return out;
}

// A remembered insurer that has since been marked deleted gives none, just like an unknown id.
std::optional<AccidentInsurer> lastAccidentInsurerOf(const QList<AccidentInsurer>& insurers,
                                                     std::optional<qint64> lastId) {
  if (!lastId) return std::nullopt;
  for (const AccidentInsurer& i : insurers)
    if (i.id == lastId && !i.deleted) return i;
  return std::nullopt;
}

QString categoryLabel(GkvPrescriptionCategory category) {
  switch (category) {
    case GkvPrescriptionCategory::initial: return QStringLiteral("Erstverordnung");
    case GkvPrescriptionCategory::followUp: return QStringLiteral("Folgeverordnung");
    case GkvPrescriptionCategory::outsideRegularCase: return QStringLiteral("Außerhalb des Regelfalls");
    case GkvPrescriptionCategory::blanko: return QStringLiteral("Blankoverordnung");
  }
  return {};
}

QList<GkvPrescriptionCategory> categoryOptions(std::optional<GkvPrescriptionCategory> current) {
  QList<GkvPrescriptionCategory> out;
  for (const GkvPrescriptionCategory c : {GkvPrescriptionCategory::initial, GkvPrescriptionCategory::followUp,
                                          GkvPrescriptionCategory::outsideRegularCase, GkvPrescriptionCategory::blanko})
    if (c != GkvPrescriptionCategory::outsideRegularCase || current == c) out << c;
  return out;
}

std::optional<GkvInterruptionMark> parseInterruptionMark(const std::optional<QString>& stored) {
  return gkvInterruptionMarkFromStored(stored);
}

std::optional<GkvCoPaymentStatus> parseCoPaymentStatus(const std::optional<QString>& stored) {
  return gkvCoPaymentStatusFromStored(stored);
}

std::optional<GkvPrescriptionCategory> parseCategory(const std::optional<QString>& stored) {
  return gkvPrescriptionCategoryFromStored(stored);
}

QString interruptionLabel(std::optional<GkvInterruptionMark> mark) {
  if (!mark) return QStringLiteral("Keine");
  switch (*mark) {
    case GkvInterruptionMark::therapeutic: return QStringLiteral("T — therapeutisch indiziert");
    case GkvInterruptionMark::illness: return QStringLiteral("K — Krankheit");
    case GkvInterruptionMark::vacation: return QStringLiteral("F — Ferien/Urlaub");
  }
  return {};
}

// Any non-empty mark is cleared, not just "2"; an unset or empty one becomes "2".
std::optional<QString> accidentMarkAfterTap(const std::optional<QString>& mark) {
  if (mark && !mark->isEmpty()) return std::nullopt;
  return QStringLiteral("2");
}

std::optional<QString> categoryAfterTap(const std::optional<QString>& current, GkvPrescriptionCategory tapped) {
  // Compares the parsed category, not the raw text. Tapping the active category clears it; a
  // stored text that parses to none equals no category, so the tap stores the new one.
  if (parseCategory(current) == tapped) return std::nullopt;
  return storedName(tapped);
}

// A count of 1 is stored as none, the same as no count, 0 or a negative number; 2 and above are
// kept.
std::optional<qint64> selfPayCountToStore(std::optional<qint64> count) {
  if (!count || *count <= 1) return std::nullopt;
  return count;
}

// Chooses between the typed count and the one given by the selected remedies. For an existing
// prescription with "6" typed and remedies at 10, the 6 stays; once countsChanged is set, or for a
// new prescription, 10 is shown. An orphan keeps its typed count.
AppointmentCount appointmentCountOf(bool orphan, bool isNew, bool countsChanged, const QString& typed,
                                    const QList<Treatment>& selected, const QHash<qint64, qint64>& counts) {
  AppointmentCount out;
  const std::optional<qint64> n = wholeNumberOfText(typed.trimmed());
  std::optional<qint64> fromRemedies;
  for (const Treatment& t : selected) {
    // Without an id there is no key into the counts, so the remedy is passed over.
    if (!t.id) continue;
    const qint64 c = counts.value(*t.id, 1);
    // The largest count wins, not the sum: remedies with 6 and 10 give 10. Selected remedies
    // without an entry count as 1.
    fromRemedies = std::max(fromRemedies.value_or(c), c);
  }
  out.derivable = !orphan && fromRemedies.has_value();
  const bool derive = !orphan && (isNew || !n || *n < 1 || countsChanged);
  std::optional<qint64> value = n;
  // With no usable remedy the typed number stays, even when a derivation was due.
  if (derive && fromRemedies) value = fromRemedies;
  // A number below 1 is not shown at all.
  if (value && *value >= 1) out.shown = value;
  // Judged by equality, not by the path taken: a typed 10 counts as coming from the remedies when
  // they also give 10.
  out.fromRemedies = out.shown && fromRemedies && *out.shown == *fromRemedies;
  return out;
}

QString doctorNumberLabel(std::optional<PrescriptionFormType> type) {
  if (!type) return QStringLiteral("Arzt-Nr.");
  if (*type == PrescriptionFormType::dentist) return QStringLiteral("Zahnarztnummer");
  if (*type == PrescriptionFormType::bundeswehr) return QStringLiteral("Arztnummer");
  return QStringLiteral("LANR (Arztnummer)");
}

// Differs from the general label only while no form type is set.
QString doctorNumberLineLabel(std::optional<PrescriptionFormType> type) {
  if (!type) return QStringLiteral("LANR");
  return doctorNumberLabel(type);
}

// An exact fit counts: a width of 360 holds three tiles of 120, 359 does not.
bool tilesFitInOneRow(int width, int count, int minItemWidth) { return width >= count * minItemWidth; }

}  // namespace tolvane::sheet
