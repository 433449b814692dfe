/*
 * Builds the German wording of the finder page and the small choices behind it, from plain values
 * handed in by the caller. The prescription texts share two helpers, one for the therapy kind and
 * one for the prescribed count, where a missing count reads as 0 and makes the open-appointments
 * part disappear. Longer texts are composed from shorter ones, so a change to the duration, date
 * or plan label wording shows up in several places at once. The zoom functions all read one
 * ascending list of levels. No state is kept between calls apart from that constant list.
 */
#include "planning/finder/FinderTexts.h"

#include "appointments/AppointmentLength.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"
#include "model/StoredEnums.h"
#include "ui/fields/TherapistChip.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace tolvane {

QString formatDurationMinutes(int minutes) {
  const int hours = minutes / 60;
  int rest = minutes % 60;
  // Integer remainder keeps the sign of its left operand, so a negative input would leave a
  // negative rest; this lifts it into 0 to 59.
  if (rest < 0) rest += 60;
  if (hours < 1) return QStringLiteral("%1 Min.").arg(rest);
  if (rest < 1) return QStringLiteral("%1 Std.").arg(hours);
  return QStringLiteral("%1 Std. %2 Min.").arg(hours).arg(rest);
}

QString durationWithUnitsLabel(int minutes, int units, int slotMinutes) {
  const QString text = formatDurationMinutes(minutes);
  if (units <= 1) return text;
  // The unit length is named only when the units add up exactly: 3 units of 20 make 60, so a
  // duration of 50 falls back to the bare count of units.
  if (slotMinutes < 1 || minutes != units * slotMinutes) return QStringLiteral("%1 (%2 Einheiten)").arg(text).arg(units);
  return QStringLiteral("%1 (%2× %3)").arg(text).arg(units).arg(formatDurationMinutes(slotMinutes));
}

// Units are held to 1 to 4 before they are compared. With a 20 minute slot, 40 minutes and 2 units
// give 2, while 50 minutes and 2 units give 1. A duration of 0 or less counts as not given and
// returns the clamped units.
int unitsForDuration(int slotMinutes, int duration, int units) {
  const int clamped = std::clamp(units, 1, 4);
  if (duration <= 0) return clamped;
  return duration == slotMinutes * clamped ? clamped : 1;
}

QString treatmentChoiceName(const Treatment& treatment) {
  const QString name = treatment.name.trimmed();
  const QString shortName = treatment.shortName.value_or(QString()).trimmed();
  if (shortName.isEmpty()) return name;
  // The comparison ignores case, so a short name "Massage" beside the name "massage" is not
  // printed twice.
  if (shortName.compare(name, Qt::CaseInsensitive) != 0) return shortName + QStringLiteral(" – ") + name;
  return name;
}

QString treatmentOptionLabel(const Treatment& treatment) {
  return formatDurationMinutes(static_cast<int>(treatment.duration)) + QLatin1Char(' ') +
         treatmentChoiceName(treatment);
}

QString frequencyLabel(AppointmentFrequency frequency) {
  switch (frequency) {
    case AppointmentFrequency::everyTwoWeeks: return QStringLiteral("Alle 2 Wochen");
    case AppointmentFrequency::everyThreeWeeks: return QStringLiteral("Alle 3 Wochen");
    case AppointmentFrequency::weeklyOnce: return QStringLiteral("1× pro Woche");
    case AppointmentFrequency::weeklyTwice: return QStringLiteral("2× pro Woche");
    case AppointmentFrequency::weeklyThrice: return QStringLiteral("3× pro Woche");
    case AppointmentFrequency::weeklyFourTimes: return QStringLiteral("4× pro Woche");
    case AppointmentFrequency::weeklyFiveTimes: return QStringLiteral("5× pro Woche");
  }
  // Reached for a value outside the listed enumerators, which then yields a null string. Leaving
  // out a default branch lets the compiler warn when a new frequency has no text here.
  return {};
}

// This list is separate from the switch in frequencyLabel: a new frequency needs an entry in both,
// or it has a text but is not offered.
QList<AppointmentFrequency> frequencyChoices() {
  return {AppointmentFrequency::everyTwoWeeks,   AppointmentFrequency::everyThreeWeeks,
          AppointmentFrequency::weeklyOnce,      AppointmentFrequency::weeklyTwice,
          AppointmentFrequency::weeklyThrice,    AppointmentFrequency::weeklyFourTimes,
          AppointmentFrequency::weeklyFiveTimes};
}

QString amountLabel(AppointmentsAmount amount) {
  // Only exactly 1 takes the singular; 0 reads "0 Termine".
  return amount.value == 1 ? QStringLiteral("1 Termin") : QStringLiteral("%1 Termine").arg(amount.value);
}

namespace {

// The stored therapy text is turned into a kind first, so different spellings that map to one kind
// share one label.
QString kindLabel(const PrescriptionWithDetails& prescription) {
  return label(therapyKindFromText(prescription.prescription->therapyType));
}

// A prescription without a count gives 0, which the labels below take as "say nothing about open
// appointments".
int prescribedOf(const PrescriptionWithDetails& prescription) {
  return static_cast<int>(prescription.prescription->numberOfAppointments.value_or(0));
}

}  // namespace

QString planPrescriptionLabel(const PrescriptionWithDetails& prescription) {
  QString text = kindLabel(prescription);
  if (prescription.prescription->date) text += QStringLiteral(" vom ") + formatDate(*prescription.prescription->date);
  if (prescribedOf(prescription) >= 1) {
    text += QStringLiteral(" (%1 von %2 Terminen offen)")
                .arg(remainingAppointmentCount(prescription))
                .arg(prescribedOf(prescription));
  }
  return text;
}

QString planCardTitle(const PrescriptionWithDetails& prescription) {
  const auto& p = prescription.prescription;
  // Without an issue date the title falls back to the creation date and says so with other words,
  // so the two dates cannot be confused.
  return kindLabel(prescription) + QStringLiteral(" · ") +
         (p->date ? QStringLiteral("vom ") + formatDate(*p->date)
                 : QStringLiteral("erstellt am ") + formatDate(p->createdAt));
}

// Keeps the order of the loaded list and skips null entries. The result may be empty, which means
// that there is nothing to switch to.
QList<SharedPrescription> prescriptionsForPlanCard(const QList<SharedPrescription>& loaded,
                                                   const QList<FinderPlan>& plans,
                                                   const PrescriptionWithDetails& card) {
  const AppointmentType kind = therapyKindFromText(card.prescription->therapyType);
  QList<SharedPrescription> out;
  for (const SharedPrescription& p : loaded) {
    if (!p) continue;
    const std::optional<qint64> id = p->prescription->id;
    // Matching goes by id, not by pointer, so a separately loaded copy of the same prescription
    // still counts as planned.
    const bool planned = id == card.prescription->id ||
                         std::any_of(plans.begin(), plans.end(), [&](const FinderPlan& plan) { return plan.key() == id; });
    if (!planned && therapyKindFromText(p->prescription->therapyType) == kind) out << p;
  }
  return out;
}

QString switchPrescriptionTooltip(const PrescriptionWithDetails& card, int choices) {
  return QStringLiteral("Anderes %1-Rezept planen (%2 weitere mit offenen Terminen)").arg(kindLabel(card)).arg(choices);
}

QString switchPrescriptionTitle(const PrescriptionWithDetails& card) {
  return kindLabel(card) + QStringLiteral("-Rezept wechseln");
}

QString switchPrescriptionText(const PrescriptionWithDetails& card) {
  return QStringLiteral("Der Patient hat weitere %1-Rezepte mit offenen Terminen. Welches soll diese Leiste planen?")
      .arg(kindLabel(card));
}

QString openCountLabel(const PrescriptionWithDetails& prescription) {
  // An empty text stands for "no prescribed count", as opposed to "0 offen" for a prescription
  // that is used up.
  if (prescribedOf(prescription) <= 0) return {};
  return QStringLiteral("%1 offen").arg(remainingAppointmentCount(prescription));
}

QString therapistChoiceLabel(const QList<Therapist>& therapists) {
  // With nobody chosen the field shows its own name as a placeholder.
  if (therapists.isEmpty()) return QStringLiteral("Therapeut");
  QStringList names;
  for (const auto& therapist : therapists) names << ui::therapistFullName(therapist);
  return names.join(QStringLiteral(", "));
}

QString prescriptionChoiceLabel(const PrescriptionWithDetails& prescription) {
  const auto& p = prescription.prescription;
  QString text = p->date ? QStringLiteral("Rezept vom ") + formatDate(*p->date)
                        : QStringLiteral("Rezept erstellt am ") + formatDate(p->createdAt);
  if (prescribedOf(prescription) >= 1) {
    text += QStringLiteral(" · %1 von %2 offen").arg(remainingAppointmentCount(prescription)).arg(prescribedOf(prescription));
  }
  return text;
}

// With more than one plan prescription the text lists them all and ignores the single date and
// counts of the input. With none or one it uses just those single fields, so the caller must fill
// them in.
QString seriesPanelText(const SeriesPanelInput& input) {
  const QString datePart = input.prescriptionDate
                               ? QStringLiteral(" vom ") + input.prescriptionDate->toString(QStringLiteral("dd.MM.yyyy"))
                               : QString();
  const int n = static_cast<int>(input.planPrescriptions.size());
  if (n > 1) {
    QString text = input.justCreated ? QStringLiteral("%1 Rezepte angelegt").arg(n)
                                     : QStringLiteral("Es bestehen %1 aktive Rezepte").arg(n);
    QStringList labels;
    for (const auto& prescription : input.planPrescriptions) labels << planPrescriptionLabel(prescription);
    text += QStringLiteral(" — ") + labels.join(QStringLiteral(" und ")) + QLatin1Char('.');
    if (!input.justCreated) text += QStringLiteral(" Der Rezept-Schritt wurde übersprungen;");
    text += QStringLiteral(" Je Rezept gibt es unten eine eigene Kontrollleiste, die offenen Termine sind vorausgewählt.");
    return text;
  }
  if (input.justCreated) {
    return QStringLiteral("Rezept angelegt%1 — die %2 Termine sind unten schon vorausgewählt.")
        .arg(datePart)
        .arg(input.preselectedCount);
  }
  // Each arg() call fills the lowest numbered place still open, so the order of the calls must
  // follow %1, %2, %3. An empty date part simply closes the gap in the sentence.
  return QStringLiteral("Es besteht bereits ein aktives Rezept%1 — der Rezept-Schritt wurde übersprungen. Davon sind "
                        "noch %2 von %3 Terminen offen, daher ist die Anzahl bereits vorausgewählt.")
      .arg(datePart)
      .arg(input.openCount)
      .arg(input.prescribedCount);
}

// The limits belong to the wider step: 499 gives 1 field, 500 gives 2, 800 gives 4 and 1100 gives
// 5. Three per row does not occur.
int planCardFieldsPerRow(double width) {
  if (width < 500) return 1;
  if (width < 800) return 2;
  if (width < 1100) return 4;
  return 5;
}

QString finderTitle(const Patient* patient, const PrescriptionWithDetails* prescription) {
  // A null patient gives an empty name and a null prescription the short title, so the title can
  // be asked for before either has loaded.
  const QString name = patient ? patientFullName(*patient) : QString();
  if (prescription && prescription->prescription->date) {
    return QStringLiteral("Termine für ") + name + QStringLiteral(" für das Rezept vom ") +
           formatDate(*prescription->prescription->date);
  }
  return QStringLiteral("Termine ") + name;
}

QString finderPrimaryButtonLabel(bool saving, int confirmedCount, int suggestionCount) {
  // Saving is tested first and hides the counts while it lasts.
  if (saving) return QStringLiteral("Wird gespeichert…");
  if (confirmedCount == 1 && suggestionCount == 0) return QStringLiteral("Termin erstellen");
  return QStringLiteral("Termine erstellen");
}

QString finderSlotDateText(const DateTime& time) {
  // Only the calendar and clock fields are carried over, so the text shows the time as the
  // DateTime itself reports it. The locale is fixed to German whatever the system uses.
  const QDateTime local(QDate(time.year(), time.month(), time.day()), QTime(time.hour(), time.minute()));
  return QLocale(QLocale::German).toString(local, QStringLiteral("ddd, dd.MM. HH:mm"));
}

QString removeSlotQuestion(const TimeRange& range) {
  return finderSlotDateText(range.start) + QStringLiteral(" – ") + formatTime(range.end) +
         QStringLiteral(" wird aus der Auswahl genommen.");
}

const QList<double>& finderZoomLevels() {
  // The levels must stay in ascending order: the stepping functions take the first match and the
  // limits are read from both ends.
  static const QList<double> levels{0.75, 1.0, 1.25, 1.5, 2.0};
  return levels;
}

// Works from values between the levels too: 1.1 steps to 1.25. At 2.0 nothing is larger and 2.0 is
// returned again.
double zoomedIn(double zoom) {
  for (double level : finderZoomLevels()) {
    if (level > zoom) return level;
  }
  return finderZoomLevels().last();
}

// The walk runs from the largest level down, so the first smaller one is the nearest: 1.1 steps to
// 1.0, and 0.75 stays 0.75.
double zoomedOut(double zoom) {
  const auto& levels = finderZoomLevels();
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    if (*it < zoom) return *it;
  }
  return levels.first();
}

bool canZoomIn(double zoom) { return zoom < finderZoomLevels().last(); }
bool canZoomOut(double zoom) { return zoom > finderZoomLevels().first(); }

double storedZoomOrDefault(std::optional<double> stored) {
  // Comparing doubles exactly works because all the levels are sums of powers of two and have no
  // rounding error. A new level such as 1.1 would need the stored value to be the very same
  // double.
  if (stored && finderZoomLevels().contains(*stored)) return *stored;
  return 1.0;
}

}  // namespace tolvane
