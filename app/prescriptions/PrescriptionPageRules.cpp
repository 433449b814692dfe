/*
 * Turns prescriptions, appointments, invoices and patient data into the labels, colours, counts
 * and choices of the prescription page, keeping no state between calls. Two chains run through it:
 * an invoice state becomes a finished pill that the status pill prefers over most of its own
 * states, and the facts of a scan become an outcome and then a message. Pill tooltips are looked
 * up by the German label itself, so a reworded label also needs its lookup changed.
 */
#include "prescriptions/PrescriptionPageRules.h"

#include "ui/components/CountStepper.h"

#include "appointments/AppointmentStatusRules.h"
#include "appointments/AppointmentTileTexts.h"
#include "appointments/GkvPositions.h"
#include "appointments/TherapistSchedule.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace tolvane {

namespace {

const QColor kPillGreen{0x31, 0x88, 0x43};
const QColor kPillNeutral{0x00, 0x8E, 0xA8};

QString trimmed(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

// The lower bound matters most: the result is a divisor in appointmentsSummary, where 0 units
// would divide by zero. An input of 0 gives 1, and 6 gives 4.
int clampUnits(int units) { return std::clamp(units, 1, 4); }

// "3 Termine noch nicht geplant", nothing below 1.
QString countPhrase(int count, const char* singular, const char* plural) {
  if (count < 1) return {};
  return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? singular : plural);
}

}  // namespace

QString rxSectionLabel(RxSection section) {
  switch (section) {
    case RxSection::overview: return QStringLiteral("Übersicht");
    case RxSection::appointments: return QStringLiteral("Termine");
    case RxSection::reports: return QStringLiteral("Berichte");
    case RxSection::notes: return QStringLiteral("Notizen");
    case RxSection::otherPrescriptions: return QStringLiteral("Weitere Rezepte");
  }
  return {};
}

QString prescriptionPageTitle(const Prescription* prescription) {
  if (!prescription) return QStringLiteral("Neues Rezept");
  if (isOrphanPrescription(*prescription)) return QStringLiteral("Ohne Rezept");
  if (!prescription->date) return QStringLiteral("Rezept ohne Datum");
  return QStringLiteral("Rezept ") + formatDate(*prescription->date);
}

QString genitiveName(const QString& name) {
  if (name.isEmpty()) return name;
  // An empty name has returned above, because back() needs at least one character. Lower-casing
  // makes a name in capitals follow the same rule: "FUCHS" becomes "FUCHS'".
  const QChar last = name.back().toLower();
  if (last == QLatin1Char('s') || last == QChar(0x00DF) || last == QLatin1Char('x') || last == QLatin1Char('z'))
    return name + QLatin1Char('\'');
  return name + QLatin1Char('s');
}

QString prescriptionPageSubtitle(const Patient& patient, bool orphan) {
  // Trimming drops the joining space when one of the two names is empty. A trailing space would
  // otherwise be taken as the last letter, and "Fuchs " would become "Fuchs s".
  const QString name = (patient.firstName + QLatin1Char(' ') + patient.lastName).trimmed();
  return genitiveName(name) + (orphan ? QStringLiteral(" Termine") : QStringLiteral(" Rezept"));
}

// Fills each place on its own, so one call can set several actions. The primary chain is ordered:
// a section other than the overview that misses its special row gets none, so the rows after that
// deal with the overview alone. For a placeholder there, setting billable comes before printing,
// and future appointments lead to cancelling; for anything else edit mode turns edit into save.
RxFrameActions prescriptionFrameActions(const RxFrameInput& in) {
  RxFrameActions out;
  const RxSection s = in.section;
  const bool p = in.hasPrescription;
  const bool o = in.orphan;
  const bool ed = in.editMode;
  const bool fut = in.futureAppointments;
  const bool csb = in.canSetBillable;

  // Primary, first matching row.
  if (s == RxSection::appointments && !o && !ed && in.canSendAppointments)
    out.primary = RxAction::send;
  else if (s == RxSection::reports && p && !o)
    out.primary = RxAction::therapyReport;
  else if (s != RxSection::overview)
    out.primary = RxAction::none;
  else if (o && csb)
    out.primary = RxAction::setBillable;
  else if (o && !fut && !ed && !csb && in.hasAnyAppointments)
    out.primary = RxAction::printAppointments;
  else if (o && !fut)
    out.primary = RxAction::none;
  else if (o && fut)
    out.primary = RxAction::cancelAppointments;
  else if (!ed)
    out.primary = RxAction::edit;
  else
    out.primary = RxAction::save;

  out.headerCancel = s == RxSection::appointments && !o && !ed && fut;

  // Cancelling appears in one place at a time: in the header while reading the appointments
  // section, as the secondary action while editing it. With headerCancel false, the appointments
  // branch below is therefore reached only in edit mode.
  if (!out.headerCancel) {
    if (s == RxSection::overview && !o && !p && in.openedForPlanning)
      out.secondary = RxAction::withoutPrescription;
    else if (s == RxSection::overview && !o && p && ed)
      out.secondary = RxAction::cancelEditing;
    else if (s == RxSection::appointments && !o && fut)
      out.secondary = RxAction::cancelAppointments;
  }

  // Edit mode always offers the scan here. While reading, setting billable wins over the invoice
  // download when both are possible, and with neither the place stays empty.
  if (s == RxSection::overview && !o) {
    if (!ed && csb)
      out.third = RxAction::setBillable;
    else if (!ed && in.invoiceWithId)
      out.third = RxAction::downloadInvoice;
    else if (ed)
      out.third = RxAction::scan;
  }

  out.sendMenu = !ed && (s == RxSection::overview || s == RxSection::appointments);
  return out;
}

QString rxActionLabel(RxAction action, bool secondary) {
  switch (action) {
    case RxAction::none: return {};
    case RxAction::send: return QStringLiteral("Senden");
    case RxAction::therapyReport: return QStringLiteral("Therapiebericht erstellen");
    case RxAction::setBillable: return QStringLiteral("Abrechenbar setzen");
    case RxAction::printAppointments: return QStringLiteral("Termine drucken");
    case RxAction::cancelAppointments: return secondary ? QStringLiteral("Absagen") : QStringLiteral("Termine absagen");
    case RxAction::edit: return QStringLiteral("Bearbeiten");
    case RxAction::save: return QStringLiteral("Speichern");
    case RxAction::withoutPrescription: return QStringLiteral("Termin ohne Rezept");
    case RxAction::cancelEditing: return QStringLiteral("Abbrechen");
    case RxAction::downloadInvoice: return QStringLiteral("Rechnung herunterladen");
    case RxAction::scan: return QStringLiteral("Scannen");
  }
  return {};
}

QString rxActionLabel(RxAction action, bool secondary, bool running) {
  if (running && action == RxAction::downloadInvoice) return QStringLiteral("Wird heruntergeladen …");
  return rxActionLabel(action, secondary);
}

// The pill is chosen by comparing the chip's German label, so these strings have to match what
// invoiceStatusChip returns. A changed chip text would drop into the last branch and read "Warten
// auf Geldeingang", as does an invoice without a chip.
std::optional<RxPill> invoiceStatePill(const RxInvoiceStateInput& in, const DateTime& now) {
  if (!in.invoice) return std::nullopt;
  const QColor red(invoiceChipColor(InvoiceChipTone::attention));
  RxPill pill;
  pill.icon = true;
  pill.invoiceId = in.invoice->id;
  if (in.hasPaidInvoice) {
    pill.label = QStringLiteral("Abgerechnet");
    pill.color = kPillGreen;
  } else {
    const std::optional<InvoiceStatusChip> chip = invoiceStatusChip(in.facts, *in.invoice, {}, now);
    const QString label = chip ? chip->label : QString();
    if (label == QStringLiteral("Überzahlt") || label == QStringLiteral("Überfällig")) {
      pill.label = label;
      pill.color = red;
    } else if (label == QLatin1String("Teilzahlung")) {
      pill.label = label;
      // The chip is present here, because the label stays empty without one.
      pill.color = QColor(invoiceChipColor(chip->tone));
    } else if (label == QLatin1String("Mahnung gesendet") || label == QLatin1String("Erinnerung gesendet") ||
               label == QLatin1String("Entwurf")) {
      pill.label = label;
      pill.color = kPillNeutral;
    } else {
      pill.label = QStringLiteral("Warten auf Geldeingang");
      pill.color = kPillNeutral;
    }
  }
  pill.tooltip = prescriptionPillExplanation(pill.label);
  return pill;
}

// The first matching state wins, so an invoice state hides a reminder, a closed status and the
// rest. A status that is not set matches none of the comparisons and, with no earlier match, ends
// as "Aktiv".
RxPill prescriptionStatusPill(const RxPillInput& in) {
  RxPill pill;
  const bool closed = in.status == PrescriptionStatus::closed;
  // Billable either by hand or by the appointments: everything planned, at least one appointment,
  // and all of them over. hasAppointments keeps a prescription without appointments from passing
  // when "all ended" holds for an empty list.
  const bool billableHere =
      !closed && (in.manuallyBillable || (in.fullyPlanned && in.hasAppointments && in.allAppointmentsEnded));
  if (in.orphan) {
    pill = {QStringLiteral("Ohne Rezept"), kPillNeutral, true, {}, {}};
  } else if (in.invoiceState) {
    return *in.invoiceState;
  } else if (in.remindedOpenAppointments) {
    pill = {QStringLiteral("Offene Termine erinnert"), kPillNeutral, true, {}, {}};
  } else if (closed) {
    pill = {QStringLiteral("Abgeschlossen"), kPillGreen, false, {}, {}};
  } else if (billableHere) {
    pill = {QStringLiteral("Abrechenbar"), kPillNeutral, true, {}, {}};
  } else if (in.status == PrescriptionStatus::future) {
    pill = {QStringLiteral("Zukünftig"), kPillGreen, false, {}, {}};
  } else if (in.status == PrescriptionStatus::openAppointments) {
    pill = {QStringLiteral("Offene Termine"), kPillGreen, false, {}, {}};
  } else {
    pill = {QStringLiteral("Aktiv"), kPillGreen, false, {}, {}};
  }
  pill.tooltip = prescriptionPillExplanation(pill.label);
  return pill;
}

QString prescriptionPillExplanation(const QString& label) {
  // The invoice explanations come first: "Abgeschlossen" reads as the
  // invoice's text.
  if (const auto invoiceText = invoiceStateExplanation(label)) return *invoiceText;
  if (label == QLatin1String("Ohne Rezept")) return QStringLiteral("Termine ohne hinterlegtes Rezept.");
  if (label == QLatin1String("Offene Termine erinnert"))
    return QStringLiteral("Der Patient wurde per E-Mail an die noch offenen Termine erinnert.");
  if (label == QLatin1String("Abrechenbar"))
    return QStringLiteral("Alle Termine sind abgeschlossen — das Rezept kann abgerechnet werden.");
  if (label == QLatin1String("Aktiv"))
    return QStringLiteral("Das aktuelle Rezept des Patienten — neue Termine werden diesem Rezept zugeordnet.");
  if (label == QLatin1String("Offene Termine"))
    return QStringLiteral(
        "Alle Termine sind verplant, einige liegen aber noch in der Zukunft — das Rezept ist deshalb nicht mehr "
        "aktiv.");
  if (label == QStringLiteral("Zukünftig"))
    return QStringLiteral(
        "Noch nicht aktiv — zuerst wird ein älteres Rezept desselben Typs fertig verplant. Danach rückt dieses "
        "Rezept nach. Im Rezept lässt es sich zusätzlich aktivieren.");
  return {};
}

// Counts missing units, not missing appointments, and adds one for each past appointment still
// without status. With 10 prescribed, 7 units booked and 2 past ones open it returns 3 + 2 = 5. A
// placeholder or a manually billable prescription has no missing part but still counts the past
// ones.
int appointmentsAttentionCount(const Prescription* prescription, const QList<Appointment>& appointments,
                               const DateTime& now) {
  if (!prescription) return 0;
  int count = 0;
  if (!isOrphanPrescription(*prescription) && !prescription->manuallyBillable) {
    // A missing or negative number becomes 0, which keeps the upper bound of the clamp below from
    // falling under its lower one. Overbooking also gives 0: 10 prescribed and 12 booked would
    // otherwise be -2.
    const int prescribed = int(std::max<qint64>(0, prescription->numberOfAppointments.value_or(0)));
    int booked = 0;
    for (const Appointment& a : appointments) booked += appointmentUnits(a);
    count += std::clamp(prescribed - booked, 0, prescribed);
  }
  for (const Appointment& a : appointments)
    if (isPastPlannedAppointment(a, now)) ++count;
  return count;
}

// The title counts units, while the phrase about unplanned appointments counts whole appointments.
// Appointments without status are counted even for a placeholder or a manually billable
// prescription.
RxAppointmentsSummary appointmentsSummary(const Prescription& prescription, const QList<Appointment>& active,
                                          int prescribed, int unitsPerAppointment, const DateTime& now) {
  RxAppointmentsSummary s;
  s.orphan = isOrphanPrescription(prescription);
  s.prescribed = std::max(0, prescribed);
  for (const Appointment& a : active) {
    s.plannedUnits += appointmentUnits(a);
    if (isPastPlannedAppointment(a, now)) ++s.withoutStatus;
  }
  if (!s.orphan && !prescription.manuallyBillable) {
    const int missing = s.prescribed - s.plannedUnits;
    const int per = clampUnits(unitsPerAppointment);
    // Rounds up, because a remainder still needs an appointment. With 10 prescribed, 7 planned and
    // 2 units each, 3 are missing: 3 / 2 = 1 with remainder 1, so 2 appointments. Overplanning
    // leaves unplanned at 0.
    if (missing >= 1) s.unplanned = missing / per + (missing % per ? 1 : 0);
  }
  s.title = QStringLiteral("Termine ") + QString::number(s.plannedUnits);
  if (!s.orphan) s.title += QStringLiteral(" von ") + QString::number(s.prescribed);
  QStringList phrases;
  for (const QString& phrase : {countPhrase(s.unplanned, "Termin noch nicht geplant", "Termine noch nicht geplant"),
                                countPhrase(s.withoutStatus, "Termin ohne Status", "Termine ohne Status")})
    if (!phrase.isEmpty()) phrases << phrase;
  s.summary = phrases.join(QStringLiteral(" · "));
  // These conditions match those for `unplanned`, so the button exists exactly when unplanned is
  // at least 1. Its wording follows appointments, not units: 3 missing units at 4 per appointment
  // make one, hence "Fehlenden Termin erstellen".
  if (!s.orphan && !prescription.manuallyBillable && s.plannedUnits < s.prescribed)
    s.planButton = s.unplanned == 1 ? QStringLiteral("Fehlenden Termin erstellen")
                                    : QStringLiteral("Fehlende Termine planen");
  return s;
}

QString unitsConsumedHint(int units) {
  return QStringLiteral("Dieser Termin verbraucht ") + QString::number(units) +
         QStringLiteral(" Behandlungseinheiten des Rezepts.");
}

// A column is compared in ascending order first and the sign turned at the end, so equal rows give
// 0 in both directions.
int compareAppointmentRows(const AppointmentWithDetails& x, const AppointmentWithDetails& y, RxSortColumn column,
                           bool ascending, const DateTime& now) {
  int result = 0;
  switch (column) {
    case RxSortColumn::status:
      result = QString::compare(appointmentStateLabel(x.appointment, now), appointmentStateLabel(y.appointment, now),
                                Qt::CaseSensitive);
      break;
    case RxSortColumn::therapist: {
      const QString a = x.therapist ? fullName(*x.therapist).toLower() : QString();
      const QString b = y.therapist ? fullName(*y.therapist).toLower() : QString();
      result = QString::compare(a, b, Qt::CaseSensitive);
      break;
    }
    case RxSortColumn::date: {
      const auto order = x.appointment->start.compareInstant(y.appointment->start);
      result = order < 0 ? -1 : order > 0 ? 1 : 0;
      break;
    }
  }
  return ascending ? result : -result;
}

// One pass keeps the latest earlier appointment that has a report, so the list needs no order.
// With equal starts the first in the list stays, since only a later one replaces it.
std::optional<QString> previousReportFor(const Appointment& appointment, const QList<Appointment>& active) {
  const Appointment* best = nullptr;
  for (const Appointment& a : active) {
    // Needed when the list holds the same appointment with another start. Without an id on either
    // side, the start test below keeps out an appointment with the same start.
    if (a.id && appointment.id && *a.id == *appointment.id) continue;
    if (!a.start.isBefore(appointment.start) || trimmed(a.report).isEmpty()) continue;
    if (!best || a.start.isAfter(best->start)) best = &a;
  }
  if (!best) return std::nullopt;
  return best->report;
}

QList<Appointment> appointmentsWithNotes(const QList<Appointment>& appointments) {
  QList<Appointment> out;
  for (const Appointment& a : appointments)
    if (!a.note.value_or(QString()).trimmed().isEmpty()) out << a;
  std::stable_sort(out.begin(), out.end(),
                   [](const Appointment& x, const Appointment& y) { return x.start.compareInstant(y.start) < 0; });
  return out;
}

// Local date and time are rebuilt as a QDateTime so that QLocale can format them. The locale is
// fixed to German, which keeps the weekday German whatever the system language is.
QString appointmentNoteTitle(const DateTime& start) {
  const DateTime local = start.toLocal();
  const QDateTime at(QDate(local.year(), local.month(), local.day()), QTime(local.hour(), local.minute()));
  return QLocale(QLocale::German, QLocale::Germany).toString(at, QStringLiteral("ddd, dd.MM. HH:mm"));
}

// Without a readable minimum there is no value, even if the maximum is a number. A maximum that is
// unreadable or equal to the minimum is dropped: "2" and "2" give 2 with no upper end, which
// equals the preset for 2 and so adds no chip.
std::optional<FrequencyValue> currentFrequency(const QString& minText, const QString& maxText) {
  bool ok = false;
  const int from = minText.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  FrequencyValue v{from, std::nullopt};
  const int to = maxText.trimmed().toInt(&ok);
  if (ok && to != from) v.to = to;
  return v;
}

QList<FrequencyValue> frequencyChips(const std::optional<FrequencyValue>& current) {
  QList<FrequencyValue> chips{{1, std::nullopt}, {1, 2}, {2, std::nullopt}, {3, std::nullopt}};
  if (current && !chips.contains(*current)) chips << *current;
  return chips;
}

QString frequencyChipLabel(const FrequencyValue& value) {
  if (!value.to || *value.to == value.from) return QString::number(value.from) + QStringLiteral("× wöchentlich");
  return QString::number(value.from) + QChar(0x2013) + QString::number(*value.to) + QStringLiteral("× wöchentlich");
}

std::pair<QString, QString> frequencyAfterTap(const FrequencyValue& chip, const std::optional<FrequencyValue>& current) {
  // Tapping the chosen chip again clears it: both texts are empty, which currentFrequency then
  // reads as no value.
  if (current && *current == chip) return {QString(), QString()};
  return {QString::number(chip.from), chip.to ? QString::number(*chip.to) : QString()};
}

QString insuranceTypeLabel(const std::optional<QString>& storedName) {
  const std::optional<InsuranceType> type = insuranceTypeFromStored(storedName);
  if (!type) return {};
  switch (*type) {
    case InsuranceType::private_: return QStringLiteral("Privat");
    case InsuranceType::law: return QStringLiteral("Gesetzlich");
    case InsuranceType::professionalAssociation: return QStringLiteral("Berufsgenossenschaft");
    case InsuranceType::selfPayer: return QStringLiteral("Selbstzahler");
    case InsuranceType::other: return QStringLiteral("Sonstige");
  }
  return {};
}

// Reports a field only when the prescription has a value that differs from the patient's after
// trimming. Case matters: "Köln" against "köln" counts, "Köln " against "Köln" does not. A value
// missing from the prescription is never a difference.
QList<PatientDifference> patientDifferences(const Patient& patient, const Prescription& prescription) {
  const std::optional<InsuranceType> insured = insuranceTypeFromStored(prescription.insuredType);
  // Insurer data counts only for statutory and private insurance. For other types both insurance
  // rows get an empty prescription value and so drop out below.
  const bool hasInsurerData = insured == InsuranceType::law || insured == InsuranceType::private_;
  const auto date = [](const std::optional<DateTime>& d) { return d ? formatDate(*d) : QString(); };
  struct Row {
    const char* key;
    const char* label;
    QString patientValue;
    QString prescriptionValue;
  };
  const QList<Row> rows{
      {"first_name", "Vorname", patient.firstName, prescription.firstName.value_or(QString())},
      {"last_name", "Nachname", patient.lastName, prescription.lastName.value_or(QString())},
      {"birth_date", "Geburtsdatum", date(patient.birthDate), date(prescription.birthDate)},
      {"street", "Straße", patient.street.value_or(QString()), prescription.patientStreet.value_or(QString())},
      {"house_number", "Hausnummer", patient.houseNumber.value_or(QString()),
       prescription.patientHouseNumber.value_or(QString())},
      {"zip", "PLZ", patient.zip.value_or(QString()), prescription.patientZipCode.value_or(QString())},
      {"city", "Ort", patient.city.value_or(QString()), prescription.patientCity.value_or(QString())},
      {"insurance_type", "Versichert", insuranceTypeLabel(patient.insuranceType),
       hasInsurerData ? insuranceTypeLabel(prescription.insuredType) : QString()},
      {"insurance_company", "Versicherung", patient.insuranceCompany.value_or(QString()),
       hasInsurerData ? prescription.insuranceCompany.value_or(QString()) : QString()},
  };
  QList<PatientDifference> out;
  for (const Row& row : rows) {
    const QString key = QString::fromLatin1(row.key);
    // Dismissals are stored by key, so renaming a key would bring back a difference already
    // dismissed.
    if (prescription.dismissedPatientDiffKeys.contains(key)) continue;
    const QString p = row.patientValue.trimmed();
    const QString r = row.prescriptionValue.trimmed();
    if (r.isEmpty() || r == p) continue;
    // An insurer name on file is never replaced from a prescription.
    if (key == QLatin1String("insurance_company") && !p.isEmpty()) continue;
    out << PatientDifference{key, QString::fromUtf8(row.label), p.isEmpty() ? QStringLiteral("–") : p, r};
  }
  return out;
}

int steppedRemedyCount(const QString& fieldText, qint64 givenCount, int step) {
  return int(ui::steppedCount(fieldText, givenCount, step));
}

std::optional<QString> abortReasonError(const QString& reason) {
  if (reason.trimmed().isEmpty()) return QStringLiteral("Bitte eine Begründung angeben — sie gehört auf die Rückseite.");
  return std::nullopt;
}


// Compares calendar days rather than instants. With today at 10 March and completed appointments
// on 3, 7 and 12 March it proposes 7 March; with none completed up to today it proposes today.
QDate proposedAbortDay(const QList<Appointment>& appointments, const DateTime& now) {
  const QDate today(now.year(), now.month(), now.day());
  std::optional<QDate> latest;
  for (const Appointment& a : appointments) {
    if (appointmentStatusFromName(a) != AppointmentStatus::completed) continue;
    // The day is taken from local time, since near midnight it could otherwise be a different one.
    const DateTime local = a.start.toLocal();
    const QDate day(local.year(), local.month(), local.day());
    if (day > today) continue;
    if (!latest || day > *latest) latest = day;
  }
  return latest.value_or(today);
}

QString prescriptionScanFileName(const Prescription* prescription) {
  if (!prescription || !prescription->date) return QStringLiteral("Rezeptscan");
  return QStringLiteral("Rezeptscan ") + formatIsoDate(*prescription->date);
}

ScanResultMessage scanResultMessage(ScanOutcome outcome, const std::optional<QString>& error) {
  using K = ScanResultMessage::Kind;
  switch (outcome) {
    case ScanOutcome::recognised: return {K::none, {}};
    case ScanOutcome::imageOnly: return {K::info, QStringLiteral("Rezeptbild übernommen — bitte die Daten eintragen.")};
    case ScanOutcome::notAPrescription:
      return {K::warning,
              QStringLiteral("Auf dem Bild wurde kein Rezept erkannt. Das Bild wird trotzdem übernommen.")};
    case ScanOutcome::failed:
      // The reading's message only picks the sentence and is not part of the text. An empty
      // message counts like none, which scanOutcomeMessage needs because it always passes a
      // string.
      return {K::error, error && !error->isEmpty()
                            ? QStringLiteral("Fehler beim Scannen des Bildes. Das Bild wird trotzdem übernommen.")
                            : QStringLiteral("Rezept-Scan ohne Ergebnis")};
  }
  return {};
}

// The order settles overlapping flags: values win over the other two, and with no flag set the
// reading counts as failed.
ScanOutcome scanOutcomeOf(const ScanReadFacts& read) {
  if (read.hasValues) return ScanOutcome::recognised;
  if (read.imageOnly) return ScanOutcome::imageOnly;
  if (read.notAPrescription) return ScanOutcome::notAPrescription;
  return ScanOutcome::failed;
}

ScanResultMessage scanOutcomeMessage(const ScanReadFacts& read) {
  return scanResultMessage(scanOutcomeOf(read), read.message);
}

}  // namespace tolvane
