/*
 * Turns one appointment with its patient and prescription facts into an ordered list of hints,
 * then works out what a viewer sees of them. appointmentIndicators builds the full list,
 * visibleAppointmentIndicators cuts it by status and day, and the badge functions take that cut
 * list as input instead of building it again. Count and tone share one urgency test, so number and
 * colour describe the same hints. Nothing is kept between calls: the time comes in as an argument,
 * and list and badge should get the same instant, or they can disagree around midnight.
 */
#include "appointments/AppointmentIndicators.h"

#include "appointments/AppointmentStatusRules.h"
#include "model/DomainRules.h"

#include <QStringList>

namespace tolvane {

namespace {

using Kind = AppointmentIndicatorKind;
using Priority = AppointmentIndicatorPriority;

// Shared by appointmentIndicators, which puts it before the field names, and indicatorLabels,
// which strips it off again. A hint text built with other wording would show up whole as the
// title.
const QString kMissingBeforeStartPrefix = QStringLiteral("Vor Behandlungsbeginn fehlt auf dem Rezept: ");

bool sameDay(const DateTime& a, const DateTime& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

// Keeps the order of the rest. Count and tone both go through it, so a note neither adds to the
// number nor changes the colour.
QList<AppointmentIndicator> withoutNotes(const QList<AppointmentIndicator>& indicators) {
  QList<AppointmentIndicator> out;
  for (const AppointmentIndicator& indicator : indicators) {
    if (indicator.kind != Kind::note) out.append(indicator);
  }
  return out;
}

}  // namespace

// There is no default case, so a compiler that checks enum switches can report a kind without a
// glyph. A value outside the enumeration ends in the empty glyph with code point 0.
IndicatorGlyph glyphOf(AppointmentIndicatorKind kind) {
  switch (kind) {
    case Kind::statusMissing: return {0xF1BB, GlyphStyle::outlined};
    case Kind::reportMissing: return {0xF040, GlyphStyle::outlined};
    case Kind::emailPending: return {0xEA0A, GlyphStyle::outlined};
    case Kind::onlineRequest: return {0xE614, GlyphStyle::outlined};
    case Kind::coPaymentOpen: return {0xEF63, GlyphStyle::outlined};
    case Kind::anamnesisMissing: return {0xE85F, GlyphStyle::outlined};
    case Kind::documentsUnsigned: return {0xF5A0, GlyphStyle::outlined};
    case Kind::missingBeforeStart: return {0xF0C5, GlyphStyle::outlined};
    case Kind::prescriptionIncomplete: return {0xE121, GlyphStyle::outlined};
    case Kind::homeVisit: return {0xE9B2, GlyphStyle::rounded};
    case Kind::note: return {0xF1FC, GlyphStyle::outlined};
    case Kind::birthday: return {0xE7E9, GlyphStyle::outlined};
    case Kind::firstAppointment: return {0xE400, GlyphStyle::outlined};
    case Kind::lastAppointment: return {0xF0C6, GlyphStyle::outlined};
    case Kind::recentlyCreated: return {0xE05E, GlyphStyle::outlined};
  }
  return {};
}

// The end is compared with midnight, not with the current time: at 14:00 an appointment that ended
// at 09:00 today gives false, one that ended at 17:00 yesterday gives true.
bool endedBeforeToday(const AppointmentWithDetails& item, const DateTime& now) {
  return item.appointment->end.isBefore(now.dateOnly());
}

bool isRecentlyCreated(const Appointment& appointment, const DateTime& now) {
  if (!appointment.createdAt) return false;
  const qint64 us = now.microsecondsSinceEpoch() - appointment.createdAt->microsecondsSinceEpoch();
  // 179 min 59 s becomes 179 and is still recent; 180 min 0 s is not.
  const qint64 minutes = us / (qint64(60) * 1000 * 1000);  // truncated toward zero
  return minutes < 180;
}

// The birth year plays no part. Without a patient or a birth date the answer is false.
bool hasBirthdayOnAppointmentDay(const AppointmentWithDetails& item) {
  if (!item.patient || !item.patient->birthDate) return false;
  const DateTime& birth = *item.patient->birthDate;
  const DateTime& start = item.appointment->start;
  return birth.day() == start.day() && birth.month() == start.month();
}

bool canCreateAppointmentReport(const Appointment& appointment, const DateTime& now) {
  if (isCanceledStatus(appointment) || appointment.deleted) return false;
  // A report of nothing but whitespace counts as not written.
  if (!appointment.report.value_or(QString()).trimmed().isEmpty()) return false;
  // A completed status is enough whatever the time; a planned appointment must have passed its
  // end. Requested and no-show appointments fail both tests.
  return appointmentStatusFromName(appointment) == AppointmentStatus::completed ||
         isPastPlannedAppointment(appointment, now);
}

// The order of the blocks is the order of the list, and the conditions let each kind in at most
// once. recentlyCreated is not added here; indicatorBadgeCount works it out by itself.
QList<AppointmentIndicator> appointmentIndicators(const AppointmentWithDetails& item, const DateTime& now) {
  const Appointment& a = item.appointment;
  const QString note = a.note.value_or(QString()).trimmed();
  QList<AppointmentIndicator> out;
  const auto add = [&](Kind kind, Priority priority, const QString& text) { out.append({kind, priority, text}); };
  // A free slot leaves before the status, patient and prescription checks, which could otherwise
  // report a missing status or report on it.
  if (a.blocker) {
    if (!note.isEmpty()) add(Kind::note, Priority::normal, note);
    return out;
  }
  const AppointmentStatus status = appointmentStatusFromName(a);
  // Same time and status test as isPastPlannedAppointment, so a past planned appointment without a
  // report gets two critical hints: this one and reportMissing.
  if (!a.deleted && status == AppointmentStatus::planned && a.end.isBefore(now)) {
    add(Kind::statusMissing, Priority::critical,
        QStringLiteral("Termin liegt in der Vergangenheit und hat noch keinen Status — bitte eintragen, ob er "
                       "stattgefunden hat."));
  }
  if (canCreateAppointmentReport(a, now)) {
    add(Kind::reportMissing, Priority::critical, QStringLiteral("Der Termin hat stattgefunden, aber noch keinen Bericht."));
  }
  // Once the appointment has ended, the pending mail is no longer raised.
  if (item.heldEmailPending && a.end.isAfter(now)) {
    add(Kind::emailPending, Priority::critical,
        QStringLiteral("E-Mail mit den Terminen wurde noch nicht an den Patienten geschickt — unter Nachrichten › "
                       "Freigabe senden."));
  }
  if (status == AppointmentStatus::requested) {
    add(Kind::onlineRequest, Priority::critical, QStringLiteral("Online-Terminanfrage – bitte bestätigen oder ablehnen."));
  }
  if (item.coPaymentDue) {
    add(Kind::coPaymentOpen, Priority::critical,
        QStringLiteral("Zuzahlung für dieses Rezept noch nicht erhalten (Rezeptgebühr + Zuzahlung)."));
  }
  if (a.homeVisit) add(Kind::homeVisit, Priority::normal, QStringLiteral("Hausbesuch — findet beim Patienten statt"));
  if (!note.isEmpty()) add(Kind::note, Priority::normal, note);
  if (hasBirthdayOnAppointmentDay(item)) {
    add(Kind::birthday, Priority::critical, QStringLiteral("Hat an diesem Tag Geburtstag 🥳"));
  }
  if (item.anamnesisDue) {
    add(Kind::anamnesisMissing, Priority::critical, QStringLiteral("Anamnesebogen wurde noch nicht ausgefüllt"));
  }
  if (item.consentMissing) {
    add(Kind::documentsUnsigned, Priority::critical, QStringLiteral("Aktuelle Dokumente wurden noch nicht unterschrieben"));
  }
  if (item.prescriptionIncomplete) {
    add(Kind::prescriptionIncomplete, Priority::critical, QStringLiteral("Rezept ist unvollständig, muss gescannt werden"));
  }
  if (!item.missingPrescriptionFields().isEmpty() && !a.deleted && !isCanceledStatus(status)) {
    add(Kind::missingBeforeStart, Priority::critical,
        kMissingBeforeStartPrefix + item.missingPrescriptionFields().join(QStringLiteral(", ")));
  }
  // Tested first because a patient's only appointment is first and last at once; it gets one hint
  // instead of two.
  if (item.isFirstOfPatient && item.isLastOfPatient) {
    add(Kind::firstAppointment, Priority::normal, QStringLiteral("Einziger Termin dieses Patienten"));
  } else if (item.isFirstOfPatient) {
    add(Kind::firstAppointment, Priority::normal, QStringLiteral("Erster Termin dieses Patienten"));
  } else if (item.isLastOfPatient) {
    add(Kind::lastAppointment, Priority::normal, QStringLiteral("Letzter Termin dieses Patienten"));
  }
  return out;
}

bool isOverdueIndicatorKind(AppointmentIndicatorKind kind) {
  return kind == Kind::statusMissing || kind == Kind::reportMissing || kind == Kind::emailPending ||
         kind == Kind::coPaymentOpen;
}

QList<AppointmentIndicator> visibleAppointmentIndicators(const AppointmentWithDetails& item, const DateTime& now) {
  const AppointmentStatus status = appointmentStatusFromName(item.appointment);
  // Decided before the list is built, so for these statuses even an open co-payment stays hidden.
  if (isCanceledStatus(status) || status == AppointmentStatus::didNotShowUp) return {};
  QList<AppointmentIndicator> all = appointmentIndicators(item, now);
  if (!endedBeforeToday(item, now)) return all;
  QList<AppointmentIndicator> overdue;
  // Yesterday's planned appointment with no report, an open co-payment and a note keeps
  // statusMissing, reportMissing and coPaymentOpen; the note drops out.
  for (const AppointmentIndicator& indicator : all) {
    if (isOverdueIndicatorKind(indicator.kind)) overdue.append(indicator);
  }
  return overdue;
}

IndicatorLabels indicatorLabels(const AppointmentIndicator& indicator) {
  const auto both = [](const char* title, const char* shortLabel) {
    return IndicatorLabels{QString::fromUtf8(title), QString::fromUtf8(shortLabel)};
  };
  switch (indicator.kind) {
    case Kind::statusMissing: return both("Termin liegt in der Vergangenheit", "Status nicht eingetragen");
    case Kind::reportMissing: return both("Termin hat stattgefunden", "Bericht fehlt");
    case Kind::emailPending: return both("Freigabe an den Patienten senden", "Termine noch nicht verschickt");
    case Kind::onlineRequest: return both("Bestätigen oder ablehnen", "Online-Terminanfrage");
    case Kind::coPaymentOpen: return both("Rezeptgebühr + Zuzahlung noch nicht erhalten", "Zuzahlung offen");
    case Kind::anamnesisMissing: return both("Noch nicht ausgefüllt", "Anamnesebogen fehlt");
    case Kind::documentsUnsigned: return both("Aktuelle Fassung fehlt", "Dokumente nicht unterschrieben");
    case Kind::missingBeforeStart: {
      // The title is just the field list: prefix plus "A, B" gives "A, B". A text without the
      // prefix is used unchanged.
      const QString title = indicator.text.startsWith(kMissingBeforeStartPrefix)
                                ? indicator.text.mid(kMissingBeforeStartPrefix.size())
                                : indicator.text;
      return {title, QStringLiteral("Vor Behandlungsbeginn ergänzen")};
    }
    case Kind::prescriptionIncomplete: return both("Muss gescannt werden", "Rezept unvollständig");
    case Kind::homeVisit: return both("Findet beim Patienten statt", "Hausbesuch");
    case Kind::note:
    case Kind::birthday:
    case Kind::firstAppointment:
    case Kind::lastAppointment:
    case Kind::recentlyCreated: return {std::nullopt, indicator.text};
  }
  return {std::nullopt, indicator.text};
}

// Without a therapist id in the viewer the answer is false, so no appointment is ruled out for
// such users.
bool isOtherTherapistsAppointment(const AppointmentWithDetails& item, const IndicatorViewer& viewer) {
  return viewer.therapistId && item.appointment->therapistId != *viewer.therapistId;
}

// Today counts as a whole: at 08:00 the 17:00 appointment is already due, while tomorrow's is not.
bool isDueForCurrentUser(const AppointmentWithDetails& item, const IndicatorViewer& viewer) {
  if (isOtherTherapistsAppointment(item, viewer)) return false;
  if (sameDay(item.appointment->start, viewer.now)) return true;
  return endedBeforeToday(item, viewer.now);
}

bool isTherapistOwnIndicator(AppointmentIndicatorKind kind, const IndicatorViewer& viewer) {
  if (!viewer.therapistId) return true;
  return kind == Kind::statusMissing || kind == Kind::reportMissing;
}

// All three conditions must hold. An open co-payment on today's appointment is urgent for a user
// without a therapist id, but not for the treating therapist, whose own kinds are the status and
// the report; for them it stays merely critical.
bool isUrgentIndicator(const AppointmentWithDetails& item, const AppointmentIndicator& indicator,
                       const IndicatorViewer& viewer) {
  return indicator.priority == Priority::critical && isDueForCurrentUser(item, viewer) &&
         isTherapistOwnIndicator(indicator.kind, viewer);
}

// The three levels replace each other and are not added up: one urgent hint among three critical
// ones gives 1, not 3. With no critical hint, a home visit and a first appointment on a recently
// created item give 2 + 1 = 3.
int indicatorBadgeCount(const QList<AppointmentIndicator>& visible, const AppointmentWithDetails& item,
                        const IndicatorViewer& viewer) {
  if (item.appointment->blocker) return 0;
  const QList<AppointmentIndicator> shown = withoutNotes(visible);
  int urgent = 0;
  int critical = 0;
  for (const AppointmentIndicator& indicator : shown) {
    if (isUrgentIndicator(item, indicator, viewer)) ++urgent;
    if (indicator.priority == Priority::critical) ++critical;
  }
  if (urgent > 0) return urgent;
  if (critical > 0) return critical;
  const bool recent = isRecentlyCreated(item.appointment, viewer.now) && !endedBeforeToday(item, viewer.now);
  return int(shown.size()) + (recent ? 1 : 0);
}

// Follows the same levels as indicatorBadgeCount, so a change to one needs the other. An urgent
// hint settles the tone at once; a critical one that is not urgent is only remembered, because a
// later hint may still be urgent.
IndicatorBadgeTone indicatorBadgeTone(const QList<AppointmentIndicator>& visible, const AppointmentWithDetails& item,
                                      const IndicatorViewer& viewer) {
  bool critical = false;
  for (const AppointmentIndicator& indicator : withoutNotes(visible)) {
    if (indicator.priority != Priority::critical) continue;
    critical = true;
    if (isUrgentIndicator(item, indicator, viewer)) return IndicatorBadgeTone::urgent;
  }
  return critical ? IndicatorBadgeTone::upcoming : IndicatorBadgeTone::information;
}

QColor indicatorBadgeColor(IndicatorBadgeTone tone, const QColor& errorColor) {
  switch (tone) {
    case IndicatorBadgeTone::information: return QColor(0x31, 0x88, 0x43);
    case IndicatorBadgeTone::urgent: return errorColor;
    case IndicatorBadgeTone::upcoming: return QColor(0x00, 0x8E, 0xA8);
  }
  return errorColor;
}

}  // namespace tolvane
