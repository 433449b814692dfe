/*
 * Derives what the appointment page shows and offers from plain inputs: tabs and badges, action
 * bar, labels, day position, room occupancy and the choices of its dialogs. The functions keep no
 * state between calls, and those that depend on the time take `now` from the caller. The tab list
 * sets the order that an index is later resolved against, and the action bar is chosen by the
 * resulting tab. Units are weighed by one shared function, so the duration text and the check for
 * a full prescription count an appointment alike.
 */
#include "appointmentdetail/AppointmentDetailRules.h"

#include "appointments/ReportRules.h"
#include "appointments/AppointmentStatusRules.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"

#include <algorithm>

namespace tolvane::appointmentdetail {

namespace {

// Compares trimmed and in lower case, so " Weiblich " matches. A missing or any other text gives
// false, which makes the background picture fall back to "male".
bool femaleGender(const std::optional<QString>& gender) {
  const QString g = gender.value_or(QString()).trimmed().toLower();
  return g == QLatin1String("female") || g == QLatin1String("weiblich") || g == QLatin1String("frau") ||
         g == QLatin1String("w");
}

// 45 gives "45 Min.", 120 gives "2 Std." and 90 gives "1 Std. 30 Min.".
QString minutesText(qint64 minutes) {
  if (minutes < 60) return QStringLiteral("%1 Min.").arg(minutes);
  const qint64 hours = minutes / 60;
  const qint64 rest = minutes % 60;
  if (rest == 0) return QStringLiteral("%1 Std.").arg(hours);
  return QStringLiteral("%1 Std. %2 Min.").arg(hours).arg(rest);
}

// Both times go to local time before the date is cut off: an appointment at 23:30 UTC already
// belongs to the next day in Germany.
bool startsOnDay(const DateTime& start, const DateTime& day) {
  return start.toLocal().dateOnly() == day.toLocal().dateOnly();
}

}  // namespace

QString tabLabel(DetailTab tab) {
  switch (tab) {
    case DetailTab::overview:
      return QStringLiteral("Übersicht");
    case DetailTab::prescription:
      return QStringLiteral("Rezept");
    case DetailTab::moreAppointments:
      return QStringLiteral("Weitere Termine");
    case DetailTab::reports:
      return QStringLiteral("Berichte");
    case DetailTab::anamnesis:
      return QStringLiteral("Anamnese");
    case DetailTab::heilpraktiker:
      return QStringLiteral("Heilpraktiker");
    case DetailTab::media:
      return QStringLiteral("Bilder / Videos");
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new tab lacks its label.
  return QString();
}

QList<TabEntry> detailTabs(const TabInputs& in) {
  // A count of zero or less yields no badge at all, rather than a badge showing 0.
  const auto badge = [](int count, ui::MainNavBadgeTone tone, std::optional<QString> tooltip) {
    return count >= 1 ? std::optional<TabBadge>(TabBadge{count, tone, std::move(tooltip)}) : std::nullopt;
  };
  QList<TabEntry> tabs;
  // The overview is added unconditionally and first, so index 0 agrees with the fallback of
  // `tabAt`. `due` changes only tone and tooltip; the count stays the same.
  tabs << TabEntry{DetailTab::overview, tabLabel(DetailTab::overview),
                   badge(in.openItems, in.due ? ui::MainNavBadgeTone::error : ui::MainNavBadgeTone::medium,
                         in.due ? QStringLiteral("Offene Hinweise zu diesem Termin")
                                : QStringLiteral("Offene Hinweise — der Termin liegt noch in der Zukunft"))};
  // A real prescription and an orphan one exclude each other, so at most one of the next two tabs
  // appears. Without any prescription both are missing, and the reports tab then depends on an
  // existing report.
  const bool realRx = in.hasPrescription && !in.orphan;
  if (realRx)
    tabs << TabEntry{DetailTab::prescription, tabLabel(DetailTab::prescription),
                     badge(in.prescriptionCount, ui::MainNavBadgeTone::error, in.prescriptionText)};
  if (in.hasPrescription && in.orphan)
    tabs << TabEntry{DetailTab::moreAppointments, tabLabel(DetailTab::moreAppointments),
                     badge(in.orphanPastPlanned, ui::MainNavBadgeTone::error, std::nullopt)};
  if (realRx || in.hasReport)
    tabs << TabEntry{DetailTab::reports, tabLabel(DetailTab::reports),
                     badge(in.reportsMissing, ui::MainNavBadgeTone::error, std::nullopt)};
  tabs << TabEntry{DetailTab::anamnesis, tabLabel(DetailTab::anamnesis), std::nullopt};
  if (in.heilpraktikerType)
    tabs << TabEntry{DetailTab::heilpraktiker, tabLabel(DetailTab::heilpraktiker), std::nullopt};
  tabs << TabEntry{DetailTab::media, tabLabel(DetailTab::media), std::nullopt};
  return tabs;
}

// Positions shift with the optional tabs: index 1 is the prescription when there is a real one,
// but the anamnesis when there is neither prescription nor report. An index must therefore be
// resolved against the list it was chosen from. Out of range, or with an empty list, the overview
// results.
DetailTab tabAt(const QList<TabEntry>& tabs, int index) {
  return index >= 0 && index < tabs.size() ? tabs[index].tab : DetailTab::overview;
}

PrescriptionBadge prescriptionBadge(int missingFields, int deadlines, bool coPaymentOpen) {
  QStringList parts;
  if (missingFields > 0)
    parts << QStringLiteral("%1 %2").arg(missingFields).arg(missingFields == 1 ? QStringLiteral("fehlende Angabe")
                                                                                : QStringLiteral("fehlende Angaben"));
  if (deadlines > 0)
    parts << QStringLiteral("%1 %2").arg(deadlines).arg(deadlines == 1 ? QStringLiteral("Frist") : QStringLiteral("Fristen"));
  if (coPaymentOpen) parts << QStringLiteral("Zuzahlung offen");
  // Negative counts add nothing here, just as they add no text above, so number and tooltip agree.
  // Two missing fields, one deadline and an open co-payment give 4 and "2 fehlende Angaben · 1
  // Frist · Zuzahlung offen".
  return PrescriptionBadge{std::max(0, missingFields) + std::max(0, deadlines) + (coPaymentOpen ? 1 : 0),
                           parts.join(QStringLiteral(" · "))};
}

int reportsMissing(const QList<Appointment>& appointments, const DateTime& now) {
  return countAppointmentsMissingReport(appointments, now);
}

// With a therapist signed in, only that therapist's own appointments can be due; without an id
// this test is skipped. An appointment of today is due all day, even before its start.
bool isAppointmentDue(const Appointment& appointment, std::optional<qint64> signedInTherapistId, const DateTime& now) {
  if (signedInTherapistId && appointment.therapistId != *signedInTherapistId) return false;
  if (startsOnDay(appointment.start, now)) return true;
  // For other days the end decides: one that ended yesterday at 18:00 is due, one of tomorrow is
  // not.
  return appointment.end.isBefore(now.toLocal().dateOnly());
}

// Fills only the slots that apply; the others keep their default state, and for "Weitere Termine"
// the whole bar does. A third value in an entry tells whether the button is enabled.
ActionBar actionBarFor(const BarInputs& in) {
  ActionBar bar;
  const QString statusLabel = in.narrow ? QStringLiteral("Status") : QStringLiteral("Status ändern");
  // The narrow layout wins over `hasReport`, so its short label does not tell creating from
  // editing.
  const QString reportLabel = in.narrow       ? QStringLiteral("Bericht")
                              : in.hasReport ? QStringLiteral("Bericht bearbeiten")
                                             : QStringLiteral("Bericht erstellen");
  switch (in.tab) {
    case DetailTab::overview:
      // For a past planned appointment completing takes the primary place and the status change
      // moves to its own slot. Otherwise the status change is primary and `bar.status` stays
      // unset, so it is not offered twice.
      if (in.pastPlanned) {
        bar.primary = {QStringLiteral("Als stattgefunden"), BarAction::markCompleted};
        bar.status = {statusLabel, BarAction::changeStatus};
      } else {
        bar.primary = {statusLabel, BarAction::changeStatus};
      }
      bar.second = {reportLabel, BarAction::editReport};
      if (in.moveAllowed) bar.third = {QStringLiteral("Auf anderes Rezept"), BarAction::moveToPrescription};
      break;
    case DetailTab::prescription:
      // Editing replaces the tab's usual actions, hence the early break. During a save the button
      // stays visible but disabled.
      if (in.rxEditing) {
        bar.primary = {QStringLiteral("Speichern"), BarAction::saveRx, !in.rxSaving};
        bar.second = {QStringLiteral("Abbrechen"), BarAction::cancelRx};
        break;
      }
      bar.primary = {QStringLiteral("Im Detail öffnen"), BarAction::openPrescription};
      if (in.cancellableAppointments) bar.second = {QStringLiteral("Termine absagen"), BarAction::cancelAppointments};
      break;
    case DetailTab::moreAppointments:
      break;
    case DetailTab::reports:
      if (in.realPrescription) bar.primary = {QStringLiteral("Therapiebericht erstellen"), BarAction::therapyReport};
      bar.third = {reportLabel, BarAction::editReport};
      break;
    case DetailTab::anamnesis:
      // Without a known patient the primary button is shown disabled, whereas the two actions
      // below are left out when their condition fails.
      bar.primary = {in.openComplaint ? QStringLiteral("Detailansicht") : QStringLiteral("Erstellen"),
                     BarAction::complaints, in.patientKnown};
      if (in.examinationsAvailable) bar.second = {QStringLiteral("Untersuchung starten"), BarAction::examination};
      if (in.patientLoaded) bar.third = {QStringLiteral("Anamnesebogen öffnen"), BarAction::anamnesisForm};
      break;
    case DetailTab::heilpraktiker:
      bar.primary = {QStringLiteral("Block übernehmen"), BarAction::serviceBlock};
      bar.second = {QStringLiteral("Einzelposition"), BarAction::singlePosition};
      break;
    case DetailTab::media: {
      // One flag serves all three buttons, so a running upload also blocks taking photos and
      // videos.
      const bool enabled = in.patientKnown && !in.uploading;
      bar.primary = {QStringLiteral("Fotografieren"), BarAction::photo, enabled};
      bar.second = {QStringLiteral("Filmen"), BarAction::video, enabled};
      bar.third = {QStringLiteral("Hochladen"), BarAction::upload, enabled};
      break;
    }
  }
  return bar;
}

ui::IconGlyph barActionIcon(BarAction action) {
  using ui::IconGlyph;
  switch (action) {
    case BarAction::markCompleted: return IconGlyph{0xE876};                          // done
    case BarAction::changeStatus: return IconGlyph{0xF232, ui::IconStyle::rounded};  // as in the tile menu
    case BarAction::editReport: return IconGlyph{0xE873};                            // description
    case BarAction::moveToPrescription: return IconGlyph{0xE8D4};                    // swap_horiz
    case BarAction::openPrescription: return IconGlyph{0xE89E};                      // open_in_new
    case BarAction::cancelAppointments: return IconGlyph{0xE615};                    // event_busy
    case BarAction::therapyReport: return IconGlyph{0xF071};                         // summarize
    case BarAction::complaints: return IconGlyph{0xE3F3};                            // healing
    case BarAction::examination: return IconGlyph{0xF805};                           // stethoscope
    case BarAction::anamnesisForm: return IconGlyph{0xE85D};                         // assignment
    case BarAction::serviceBlock: return IconGlyph{0xE03B};                          // playlist_add
    case BarAction::singlePosition: return IconGlyph{0xE145};                        // add
    case BarAction::photo: return IconGlyph{0xE412};                                 // photo_camera
    case BarAction::video: return IconGlyph{0xE04B};                                 // videocam
    case BarAction::upload: return IconGlyph{0xF09B};                                // upload
    case BarAction::saveRx: return ui::icons::save;
    case BarAction::cancelRx: return ui::icons::close;
    case BarAction::none: break;
  }
  // `none` and values outside the enumerators end here and get the same glyph as `markCompleted`.
  return IconGlyph{0xE876};
}

// The limits belong to the wider layout: 699 gives one column, 700 two, 1099 still two and 1100
// three.
int cardColumns(int width) { return width >= 1100 ? 3 : width >= 700 ? 2 : 1; }

// A missing value counts as 1, and the result is held within 1 to 4: 0 becomes 1, and 9 becomes 4.
qint64 countedUnits(const std::optional<qint64>& units) {
  const qint64 u = units.value_or(1);
  return std::clamp<qint64>(u, 1, 4);
}

QString formatAppointmentDuration(qint64 minutes, qint64 units, int defaultMinutes) {
  const qint64 u = countedUnits(units);
  QString text = minutesText(std::max<qint64>(0, minutes));
  if (u > 1) {
    // The product form appears only when the length matches exactly. With 3 units and a default of
    // 20, 60 minutes give "1 Std. (3× 20 Min.)", while 50 minutes give "50 Min. (3 Einheiten)". A
    // single unit adds nothing.
    if (minutes == u * defaultMinutes)
      text += QStringLiteral(" (%1× %2)").arg(u).arg(minutesText(defaultMinutes));
    else
      text += QStringLiteral(" (%1 Einheiten)").arg(u);
  }
  return text;
}

QString headerTitle(const QString& firstName, const QString& lastName) {
  // The outer trim removes the joining space when one of the names is empty, so the genitive is
  // formed from the remaining name alone.
  return germanGenitive((firstName.trimmed() + QLatin1Char(' ') + lastName.trimmed()).trimmed()) +
         QStringLiteral(" Termin");
}

QString pageTitle(const Appointment& appointment) {
  return QStringLiteral("Termin ") + formatDateTime(appointment.start);
}

// The therapist's word comes first, the patient's second: "Frau" and a missing gender give
// "appointment_female_male.webp".
QString backgroundPicture(const std::optional<QString>& therapistGender, const std::optional<QString>& patientGender) {
  const auto word = [](const std::optional<QString>& g) {
    return femaleGender(g) ? QStringLiteral("female") : QStringLiteral("male");
  };
  return QStringLiteral("assets/images/background/appointment_%1_%2.webp").arg(word(therapistGender), word(patientGender));
}

// There is no position without an id, with fewer than two appointments, or when the shown one is
// not in the list. The neighbours follow the list's order as passed in; nothing is sorted here.
std::optional<DayPosition> dayPosition(const QList<Shared<AppointmentWithDetails>>& today,
                                       std::optional<qint64> shownId) {
  if (!shownId || today.size() < 2) return std::nullopt;
  qsizetype at = -1;
  for (qsizetype i = 0; i < today.size(); ++i)
    if (today[i] && today[i]->appointment->id == shownId) at = i;
  if (at < 0) return std::nullopt;
  DayPosition p;
  const QString first = today[at]->therapist ? today[at]->therapist->firstName.trimmed() : QString();
  p.label = QStringLiteral("Heute: %1 · %2 von %3").arg(first).arg(at + 1).arg(today.size());
  if (at > 0) p.previous = today[at - 1];
  if (at + 1 < today.size()) p.next = today[at + 1];
  return p;
}

// Planned and completed appointments carry no reason, so a text left from an earlier choice is
// dropped for them. For other statuses a blank reason becomes no value.
std::optional<QString> keptStatusReason(AppointmentStatus status, const std::optional<QString>& reason) {
  if (status == AppointmentStatus::planned || status == AppointmentStatus::completed) return std::nullopt;
  const QString trimmed = reason.value_or(QString()).trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// A note of spaces only becomes no value instead of an empty string, so clearing the text removes
// the note.
std::optional<QString> trimmedNote(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

bool prescriptionFull(const PrescriptionWithDetails& prescription) {
  const qint64 limit = prescription.prescription->numberOfAppointments.value_or(0);
  // A missing or non-positive limit means that the prescription is never full.
  if (limit < 1) return false;
  qint64 used = 0;
  // Cancelled appointments use up nothing, and the others count by units. With a limit of 6, three
  // appointments of 2 units and a cancelled fourth reach 6, which is full.
  for (const Appointment& a : prescription.appointments)
    if (!isCanceledStatus(a)) used += countedUnits(a.units);
  return used >= limit;
}

// The room list is asked first, so its name wins over the joined room, which helps when the list
// lacks the id. An id found in neither reads like no room.
QString roomLabel(const QList<Room>& rooms, std::optional<qint64> roomId, const std::optional<Room>& joined) {
  if (!roomId) return QStringLiteral("Kein Raum");
  for (const Room& r : rooms)
    if (r.id == roomId) return r.name;
  if (joined && joined->id == roomId) return joined->name;
  return QStringLiteral("Kein Raum");
}

// Maps a room's id to the text of the appointment that takes it during the shown one. A room
// without an entry has no conflict among `others`.
QHash<qint64, QString> roomOccupancy(const Appointment& shown, const QList<Appointment>& others,
                                     const QList<Therapist>& therapists) {
  QHash<qint64, QString> names;
  for (const Therapist& t : therapists)
    if (t.id) names.insert(*t.id, (t.firstName + QLatin1Char(' ') + t.lastName).trimmed());
  QList<Appointment> sorted = others;
  // The order matters because `insert` below overwrites: of several conflicts in one room the one
  // starting last is shown, and for equal starts the later one in the input.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Appointment& a, const Appointment& b) { return a.start.isBefore(b.start); });
  QHash<qint64, QString> taken;
  for (const Appointment& a : sorted) {
    // The shown appointment must not block its own room. The test of `shown.id` keeps an
    // appointment without an id from matching others that also have none.
    if (!a.roomId || a.deleted || (shown.id && a.id == shown.id)) continue;
    if (a.status != QLatin1String("planned") && a.status != QLatin1String("requested")) continue;
    // Touching times do not collide. For 10:00–10:30, neighbours ending at 10:00 or starting at
    // 10:30 are skipped, while one starting at 10:15 counts.
    if (!a.start.isBefore(shown.end) || !a.end.isAfter(shown.start)) continue;
    QString text = QStringLiteral("Belegt %1–%2").arg(formatTime(a.start), formatTime(a.end));
    const QString name = names.value(a.therapistId);
    if (!name.isEmpty()) text += QStringLiteral(" · ") + name;
    taken.insert(*a.roomId, text);
  }
  return taken;
}

QList<Treatment> treatmentOffer(const PrescriptionWithDetails* prescription, const QList<Treatment>& practice,
                                const AppointmentWithDetails& appointment) {
  QList<Treatment> base;
  // The prescription's treatments take precedence; only if it is absent or has none does the
  // practice's list apply, narrowed to the kind read from the appointment's type.
  if (prescription && !prescription->treatments.isEmpty())
    base = prescription->treatments;
  else
    base = treatmentsOfKind(practice, therapyKindFromText(appointment.appointment->type));
  QList<Treatment> offer = withoutInitialConsultation(base);
  // Treatments already on the appointment are added back after the filter, so the current
  // selection stays on offer even if the base lacks it. They are compared by id, so those without
  // one are skipped and none of them is added twice.
  for (const Treatment& t : appointment.treatments) {
    if (!t.id) continue;
    const bool listed = std::any_of(offer.begin(), offer.end(), [&](const Treatment& o) { return o.id == t.id; });
    if (!listed) offer << t;
  }
  return offer;
}

QList<Therapist> selectableTherapists(const QList<Therapist>& therapists, qint64 currentTherapistId) {
  QList<Therapist> out;
  // An inactive therapist stays selectable only while assigned to this appointment; a deleted one
  // is dropped even then.
  for (const Therapist& t : therapists)
    if (!t.deleted && (t.active || t.id == currentTherapistId)) out << t;
  return out;
}

}  // namespace tolvane::appointmentdetail
