/*
 * Turns plain facts about a prescription into block plans, card rows and German texts, with no
 * widget involved. The functions work from their arguments and constants and remember nothing
 * between calls. Lists are filled in display order, so moving an append moves the block or row on
 * screen. The deletion functions belong together: the live count rests on keepsPrescription, feeds
 * firstDeleteStep, and the step decides which question text applies. The card factories in
 * PrescriptionSideCards.cpp draw much of what is computed here.
 */
#include "prescriptions/form/page/PrescriptionPageContent.h"

#include "appointments/AppointmentLength.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"
#include "prescriptions/PrescriptionCorrections.h"

#include <QRegularExpression>
#include <QStringList>

namespace tolvane {

namespace {

// Both separators are built during static initialisation, so a static initialiser in another file
// must not call the functions that use them.
const QString kDot = QString::fromUtf8(" · ");
const QString kDash = QString::fromUtf8(" — ");

// A note of blanks counts as no note, so the text never ends in a bare dash. "am 05.03.2026" with
// the note " Umzug " becomes "am 05.03.2026 — Umzug".
QString withNote(QString text, const std::optional<QString>& note) {
  const QString trimmed = note.value_or(QString()).trimmed();
  if (!trimmed.isEmpty()) text += kDash + trimmed;
  return text;
}

}  // namespace

// The two narrow views return at once with at most one block and an empty side list; without a
// prescription their plan is empty. For the overview, a stored statutory prescription with one
// hint row, delete permission and no further flags gives hints, completeness, sheet in the column
// and followUp, backSide, administration at the side.
PageContentPlan prescriptionPageContent(const PageContentFacts& f) {
  PageContentPlan plan;
  switch (f.view) {
    case PrescriptionContentView::appointments:
      if (f.hasPrescription) plan.column << PageBlock::appointments;
      return plan;
    case PrescriptionContentView::otherPrescriptions:
      if (f.hasPrescription && f.hasOtherPrescriptions) plan.column << PageBlock::otherPrescriptions;
      return plan;
    case PrescriptionContentView::overview:
      break;
  }
  // The orphan flag counts only together with an existing row; without one the page is treated as
  // a new prescription.
  const bool orphan = f.hasPrescription && f.orphan;
  // Returns before the sheet is added, which keeps the side list empty. That is why administration
  // goes into the column here, while a normal prescription gets it at the side.
  if (orphan) {
    if (f.hintRows > 0) plan.column << PageBlock::hints;
    plan.column << PageBlock::appointments;
    if (f.mayDelete) plan.column << PageBlock::administration;
    return plan;
  }
  // Exactly one of the two introductory hints stands above the sheet while no prescription exists.
  if (!f.hasPrescription)
    plan.column << (f.noActivePrescriptionFallback ? PageBlock::noActivePrescriptionHint : PageBlock::newPrescriptionHint);
  if (f.hintRows > 0) plan.column << PageBlock::hints;
  if (f.hasPrescription) plan.column << PageBlock::completeness;
  if (f.compareWithPatient && f.hasPrescription && f.comparisonShown) plan.column << PageBlock::patientComparison;
  // Unconditional from here on, as is the follow-up card below, so side cards never appear without
  // a sheet beside them.
  plan.column << PageBlock::sheet;

  if (f.hasNotices) plan.side << SideBlock::deadlines;
  if (f.scanPresent) plan.side << SideBlock::scan;
  plan.side << SideBlock::followUp;
  if (f.coPaymentCollectible) plan.side << SideBlock::coPayment;
  // The remedy check is nested on purpose of the rule that findings show only for a stored
  // statutory form; with another form type the flag has no effect.
  if (f.statutoryForm && f.hasPrescription) {
    plan.side << SideBlock::backSide;
    if (f.remedyFindings) plan.side << SideBlock::remedyCheck;
  }
  if (f.hasPrescription && f.mayDelete) plan.side << SideBlock::administration;
  return plan;
}

// Open differences win whatever the time. Otherwise the hold is exclusive at its end: settled at
// 1000, the comparison still shows at 1949 but no longer at 1950.
bool comparisonStillShown(int differences, std::optional<qint64> settledAtMs, qint64 nowMs) {
  if (differences > 0) return true;
  return settledAtMs && nowMs - *settledAtMs < kComparisonHoldMs;
}

// The conditions are independent, so from zero to five rows can result. The two error rows come
// first, the informational ones after them.
QList<HintRow> prescriptionHintRows(const HintFacts& f) {
  QList<HintRow> rows;
  if (f.wrongPrescriptionHolder)
    rows << HintRow{QStringLiteral("Falsches Rezept"),
                    QString::fromUtf8("Auf dem Rezept steht „") + *f.wrongPrescriptionHolder + QLatin1Char('"'),
                    HintAction::none, {}, true};
  // The presence of the date is the whole condition; it is not compared with today here, so the
  // caller sets it only when the row is due.
  if (f.validityEnd) {
    HintRow row{QStringLiteral("Rezept auf abrechenbar setzen"),
                QStringLiteral("Laufzeit endete am ") + f.validityEnd->toString(QStringLiteral("dd.MM.yyyy")),
                HintAction::none, {}, true};
    // Action and label are set together, because makeHintsCard draws a button for each action
    // other than none and labels it with actionLabel. Without the permission the row remains as
    // plain text.
    if (f.canSetBillable) {
      row.action = HintAction::setBillable;
      row.actionLabel = QStringLiteral("Abrechenbar");
    }
    rows << row;
  }
  if (f.needsActivation)
    rows << HintRow{QString::fromUtf8("Wartet auf älteres Rezept"),
                    QStringLiteral("Zusätzlich aktivieren, um beide zu planen"), HintAction::activate,
                    QStringLiteral("Aktivieren"), false};
  if (f.additionallyActive)
    rows << HintRow{QString::fromUtf8("Zusätzlich aktiv"), QString::fromUtf8("Wird mit dem älteren Rezept zusammen geplant"),
                    HintAction::deactivate, QString::fromUtf8("Zurücknehmen"), false};
  if (f.scanCarriedOver)
    rows << HintRow{QString::fromUtf8("Scan ins bestehende Rezept übernommen"),
                    QStringLiteral("Es gab schon ein nicht ausgefülltes Rezept"), HintAction::none, {}, false};
  return rows;
}

// One error row is enough to turn the shared badge red; an empty list gives false.
bool hintsBadgeIsError(const QList<HintRow>& rows) {
  for (const HintRow& r : rows)
    if (r.error) return true;
  return false;
}

// The date decides: a note without a date is not shown. The instant is converted to local time
// before formatting, since late evening in UTC can already be the next day locally.
QString doctorConsultText(const std::optional<DateTime>& at, const std::optional<QString>& note) {
  if (!at) return QStringLiteral("Nicht angekreuzt");
  return withNote(QString::fromUtf8("Rücksprache am ") + formatDate(at->toLocal()), note);
}

// Follows the same rule as the consult text: without a date the reason is dropped and the answer
// is "Nein".
QString treatmentAbortText(const std::optional<DateTime>& at, const std::optional<QString>& reason) {
  if (!at) return QStringLiteral("Nein");
  return withNote(QStringLiteral("am ") + formatDate(at->toLocal()), reason);
}

bool offersVideoTherapyExclusion(const Prescription& prescription) {
  return prescriptionFormTypeFromText(prescription.formType) == PrescriptionFormType::statutoryBlanko;
}

// flagLabel names what the menu entry would change to, not the current state: a consulted entry
// offers "Ohne Rücksprache". CorrectionEntriesList::openMenu relies on this when it sends the
// negated flag.
CorrectionTileTexts correctionTileTexts(const PrescriptionCorrection& entry) {
  CorrectionTileTexts t;
  t.title = correctionFieldLabel(entry.field.value_or(QString())) + kDot + formatDate(entry.at.toLocal()) +
            QStringLiteral(" · LE");
  if (!entry.by.isEmpty()) t.title += QStringLiteral(" (") + entry.by + QLatin1Char(')');
  QStringList parts;
  // One known side is enough for the arrow, and the absent or empty one becomes a dash: old "6"
  // and no new value give "6 → —". With neither value this part is left out, and the subtitle may
  // end up empty.
  if (entry.oldValue || entry.newValue) {
    const auto side = [](const std::optional<QString>& v) {
      return v && !v->isEmpty() ? *v : QString::fromUtf8("—");
    };
    parts << side(entry.oldValue) + QString::fromUtf8(" → ") + side(entry.newValue);
  }
  if (entry.consulted) parts << QString::fromUtf8("nach Rücksprache mit dem Arzt");
  t.subtitle = parts.join(kDot);
  t.flagLabel = entry.consulted ? QString::fromUtf8("Ohne Rücksprache") : QString::fromUtf8("Rücksprache");
  return t;
}

// The values are assigned by position to history, reopen and remove. All three are bool, so a
// swapped order would still compile.
AdminSectionPlan adminSectionPlan(const AdminSectionFacts& f) {
  return AdminSectionPlan{f.hasId, f.canReopenBilling, f.mayDeletePrescriptions};
}

// Billing outranks open appointments: billed with 3 live ones gives billedNotice, unbilled with 3
// gives appointmentsRemain, unbilled with 0 gives confirm.
DeleteStep firstDeleteStep(bool billed, int liveAppointments) {
  if (!billed && liveAppointments > 0) return DeleteStep::appointmentsRemain;
  return billed ? DeleteStep::billedNotice : DeleteStep::confirm;
}

DeleteQuestion billedDeleteNotice() {
  return DeleteQuestion{
      QStringLiteral("Rezept ist abgerechnet"),
      QString::fromUtf8("Zu diesem Rezept gibt es bereits eine gestellte Rechnung. Solange sie besteht, lässt sich das "
                        "Rezept nicht löschen — die Rechnung würde sonst auf ein Rezept verweisen, das es nicht mehr "
                        "gibt."),
      QStringLiteral("Verstanden"), QString(), false};
}

// Both texts state that no open appointments are left, so they fit only the confirm step of
// firstDeleteStep. Cancelled appointments do not block deletion but are still linked, hence the
// sentence on where they go.
DeleteQuestion deleteConfirmation(bool hasCanceledAppointments) {
  const QString message =
      hasCanceledAppointments
          ? QString::fromUtf8("Dieses Rezept hat keine offenen Termine mehr. Die abgesagten Termine wandern in den "
                              "Bereich „Termine ohne Rezept“.")
          : QString::fromUtf8("Dieses Rezept hat keine zugewiesenen Termine und kann direkt gelöscht werden.");
  return DeleteQuestion{QString::fromUtf8("Rezept löschen?"), message, QString::fromUtf8("Löschen"),
                        QStringLiteral("Abbrechen"), true};
}

// The singular has its own branch because the German nouns and verbs change along with the number.
// Expects a count of at least 1, as 0 would take the plural wording.
DeleteQuestion forcedDeleteConfirmation(int count) {
  DeleteQuestion q;
  const QString n = QString::number(count);
  if (count == 1) {
    q.title = QString::fromUtf8("Rezept und Termin endgültig löschen?");
    q.message = QString::fromUtf8("Der Termin wird komplett aus der Historie gelöscht und nie abgerechnet — auch wenn "
                                  "er schon stattgefunden hat. Das lässt sich nicht rückgängig machen.");
  } else {
    q.title = QStringLiteral("Rezept und ") + n + QString::fromUtf8(" Termine endgültig löschen?");
    q.message = QStringLiteral("Die ") + n +
                QString::fromUtf8(" Termine werden komplett aus der Historie gelöscht und nie abgerechnet — auch die, "
                                  "die schon stattgefunden haben. Das lässt sich nicht rückgängig machen.");
  }
  q.confirmLabel = QStringLiteral("Trotzdem löschen");
  q.cancelLabel = QStringLiteral("Abbrechen");
  q.destructive = true;
  return q;
}

// Tests the appointment's own state, not whether it is linked; the caller passes those that belong
// to the prescription.
bool keepsPrescription(const Appointment& appointment) {
  return !appointment.deleted && !isCanceledStatus(appointment);
}

int liveAppointmentCount(const QList<Appointment>& appointments) {
  int n = 0;
  for (const Appointment& a : appointments) n += keepsPrescription(a) ? 1 : 0;
  return n;
}

// With 6 prescribed and 3 booked the row reads "3 von 6" and has appointments to plan; with 6 or
// more booked it has none. The container shows its fixed label even if it carries a date, and its
// type stays empty.
OtherPrescriptionRow otherPrescriptionRow(const PrescriptionWithDetails& item, std::optional<PrescriptionStatus> status) {
  const Prescription& p = item.prescription;
  OtherPrescriptionRow row;
  const bool orphan = isOrphanPrescription(p);
  if (orphan)
    row.date = QStringLiteral("Ohne Rezept");
  else
    row.date = p.date ? formatDate(p.date->toLocal()) : QStringLiteral("Rezept ohne Datum");
  if (!orphan) row.type = label(therapyKindFromText(p.therapyType));
  const int booked = bookedUnitsOf(item);
  // A missing number counts as 0, and below 1 there is no target: the row then shows just the
  // booked units and never asks for planning.
  const qint64 prescribed = p.numberOfAppointments.value_or(0);
  row.appointments = prescribed < 1 ? QString::number(booked)
                                    : QString::number(booked) + QStringLiteral(" von ") + QString::number(prescribed);
  row.status = status;
  row.appointmentsToPlan = prescribed >= 1 && booked < prescribed;
  return row;
}

// With a single type offered, the column is hidden only if the shown type is that one. An empty
// offer contains nothing, so the column shows.
bool showsTherapyTypeColumn(const QList<AppointmentType>& offered, const std::optional<QString>& shownTherapyType) {
  if (offered.size() > 1) return true;
  return !offered.contains(therapyKindFromText(shownTherapyType));
}

// Info notices change the title but not the badge. Two info notices and one expired give the title
// "Fristen und Hinweise", badge 1 and red; info alone gives badge 0.
DeadlinesCardLook deadlinesCardLook(const QList<GkvDeadlineSeverity>& severities) {
  DeadlinesCardLook look;
  bool anyInfo = false;
  for (GkvDeadlineSeverity s : severities) {
    if (s == GkvDeadlineSeverity::info)
      anyInfo = true;
    else
      ++look.badge;
    if (s == GkvDeadlineSeverity::expired) look.red = true;
  }
  look.title = anyInfo ? QStringLiteral("Fristen und Hinweise") : QStringLiteral("Fristen");
  return look;
}

QString newPrescriptionHintSubtitle(bool prefilled) {
  return prefilled ? QString::fromUtf8("Daten vorausgefüllt") : QString::fromUtf8("Anzahl Termine genügt");
}

QString newPrescriptionHintText(bool prefilled) {
  if (prefilled)
    return QString::fromUtf8("Die Daten wurden aus dem gescannten Rezept übernommen — bitte kurz prüfen und speichern.");
  return QString::fromUtf8(
      "Es reicht, erst einmal die Anzahl der Termine festzulegen. Die restlichen Daten werden gescannt, wenn der "
      "Patient mit seinem Rezept in der Praxis erscheint. Ist der Patient schon da, kannst du das Rezept direkt "
      "scannen.");
}

QString noActivePrescriptionText(const QString& firstName, const QString& lastName) {
  const QString name = (firstName + QLatin1Char(' ') + lastName).trimmed();
  return name + QString::fromUtf8(
                    " hat kein aktives Rezept, ein neues Rezept wird angelegt. Du musst dafür nur die Anzahl der "
                    "Termine eingeben — die anderen Daten können gescannt werden, wenn der Patient sein Rezept "
                    "mitbringt. Alternativ kannst du auch einen Termin ohne Rezept erstellen.");
}

// Deliberately slow to accuse: a single shared name part clears the prescription. "A B-C" against
// the patient "D C" yields a, b, c and d, c, which share c, so no holder is returned.
std::optional<QString> wrongPrescriptionHolder(const std::optional<QString>& rxFirst, const std::optional<QString>& rxLast,
                                               const QString& patientFirst, const QString& patientLast) {
  const QString first = rxFirst.value_or(QString()).trimmed();
  const QString last = rxLast.value_or(QString()).trimmed();
  // With a name missing on either side there is nothing reliable to compare, so no verdict is
  // given.
  if (first.isEmpty() || last.isEmpty() || patientFirst.trimmed().isEmpty() || patientLast.trimmed().isEmpty())
    return std::nullopt;
  // Static, so the pattern is set up once, on the first call. The plus swallows runs of blanks and
  // hyphens.
  static const QRegularExpression split(QStringLiteral("[\\s-]+"));
  const auto parts = [](const QString& a, const QString& b) {
    QStringList out;
    for (const QString& part : (a + QLatin1Char(' ') + b).toLower().split(split, Qt::SkipEmptyParts)) out << part;
    return out;
  };
  const QStringList patient = parts(patientFirst, patientLast);
  // Whole parts must be equal; a part that merely begins like another does not match.
  for (const QString& part : parts(first, last))
    if (patient.contains(part)) return std::nullopt;
  // Built from the trimmed originals, so the hint shows the spelling on the prescription and not
  // the lowercased parts used for comparing.
  return (first + QLatin1Char(' ') + last).trimmed();
}

}  // namespace tolvane
