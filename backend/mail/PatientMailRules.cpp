/*
 * Works out, from facts already loaded, which mails one practice owes its patients on a given day;
 * the rules themselves neither read nor write the database. patientMailsDue checks the messaging
 * switch and joins the results of the single rules. Each rule checks its own switch, indexes the
 * facts, filters its candidates and drops those whose key was taken before. The index holds
 * pointers into the facts, so these must stay unchanged while a rule runs. Results follow the
 * order of the facts' lists, so the same facts give the same list.
 */
#include "mail/PatientMailRules.h"

#include <QHash>
#include <QTimeZone>

#include <algorithm>

namespace tolvane::backend {

namespace {

// How late a review request or recall may still go out.
constexpr int kCatchUpDays = 7;
// At most one review request per patient in this many days.
constexpr int kReviewPauseDays = 183;
// A wrong amount is told only for payments booked this recently.
constexpr int kPaymentNoticeDays = 14;

// A missing, null or non-boolean value counts as off here but as on in unlessFalse, so the choice
// of helper decides what an empty column means.
bool onlyWhenTrue(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_boolean() && row[key].get<bool>();
}
bool unlessFalse(const Json& row, const char* key) {
  return !(row.is_object() && row.contains(key) && row[key].is_boolean() && !row[key].get<bool>());
}
// Takes whole numbers from 1 to 90: a 0, a 120 or the text "3" gives the fallback. The range check
// comes before the narrowing to int.
int dayCount(const Json& row, const char* key, int fallback) {
  if (!row.is_object() || !row.contains(key) || !row[key].is_number_integer()) return fallback;
  const qint64 days = row[key].get<qint64>();
  return days >= 1 && days <= 90 ? int(days) : fallback;
}

// The facts indexed once for all rules.
struct Index {
  QHash<qint64, const PatientMailFacts*> patients;
  QHash<qint64, QList<const AppointmentMailFacts*>> byPrescription;
  QHash<qint64, QList<const AppointmentMailFacts*>> byPatient;
  QHash<qint64, QList<const PrescriptionMailFacts*>> prescriptionsOfPatient;
  QSet<QString> takenKeys;

  explicit Index(const PracticeMailFacts& f) {
    for (const PatientMailFacts& p : f.patients) patients.insert(p.id, &p);
    for (const AppointmentMailFacts& a : f.appointments) {
      // An appointment without a prescription is found through its patient only, so it can hold
      // back a recall but not a review request.
      if (a.prescriptionId) byPrescription[*a.prescriptionId].append(&a);
      byPatient[a.patientId].append(&a);
    }
    for (const PrescriptionMailFacts& r : f.prescriptions) prescriptionsOfPatient[r.patientId].append(&r);
    for (const TakenOccasion& t : f.taken) takenKeys.insert(t.key);
  }
  // Null both for an unknown patient and for one that is gone, so callers need a single check.
  const PatientMailFacts* livePatient(qint64 id) const {
    const PatientMailFacts* p = patients.value(id, nullptr);
    return p && !p->gone ? p : nullptr;
  }
};

// The start of the last appointment that took place, and how many did.
struct Treatment {
  std::optional<QDateTime> lastTookPlace;
  int tookPlace = 0;
};
Treatment treatmentOf(const QList<const AppointmentMailFacts*>& appointments) {
  Treatment t;
  for (const AppointmentMailFacts* a : appointments) {
    if (!a->tookPlace) continue;
    ++t.tookPlace;
    if (!t.lastTookPlace || a->start > *t.lastTookPlace) t.lastTookPlace = a->start;
  }
  return t;
}

// Strictly later: the appointment at `at` itself does not count, nor does another with the same
// start.
bool anythingAfter(const QList<const AppointmentMailFacts*>& appointments, const QDateTime& at) {
  return std::any_of(appointments.begin(), appointments.end(),
                     [&](const AppointmentMailFacts* a) { return !a->cancelled && a->start > at; });
}

// The key has no date in it, so a prescription gives each kind of occasion once for good.
MailOccasion prescriptionOccasion(const char* kind, const PrescriptionMailFacts& rx) {
  MailOccasion o;
  o.kind = QString::fromLatin1(kind);
  o.patientId = rx.patientId;
  o.key = o.kind + QLatin1Char(':') + QString::number(rx.id);
  o.prescriptionId = rx.id;
  return o;
}

// A mail due on 1 March passes from 1 to 8 March, both included, and no longer on the 9th.
bool dueWithCatchUp(const QDate& dueOn, const QDate& today) {
  return dueOn <= today && dueOn.daysTo(today) <= kCatchUpDays;
}

}  // namespace

MailAutomation mailAutomationOf(const Json& office) {
  MailAutomation a;
  a.messaging = unlessFalse(office, "messaging_enabled");
  a.statutory = unlessFalse(office, "gkv_enabled");
  a.reviewRequest = onlyWhenTrue(office, "review_request_enabled");
  a.reviewRequestAfterDays = dayCount(office, "review_request_after_days", 3);
  a.recall = onlyWhenTrue(office, "recall_enabled");
  a.recallAfterDays = dayCount(office, "recall_after_days", 14);
  a.openAppointments = onlyWhenTrue(office, "open_appointments_reminder_enabled");
  a.appointmentReminder = unlessFalse(office, "appointment_reminder_enabled");
  a.birthday = unlessFalse(office, "birthday_greeting_enabled");
  a.wrongAmount = unlessFalse(office, "wrong_amount_notice_enabled");
  return a;
}

// Day limits follow Berlin, not UTC: 22:30 UTC on 30 June is already 1 July here. The zone is
// built once and kept.
QDate berlinDay(const QDateTime& at) {
  static const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
  return at.toTimeZone(berlin).date();
}

QList<MailOccasion> reviewRequestsDue(const PracticeMailFacts& facts, const QDate& today) {
  QList<MailOccasion> out;
  if (!facts.automation.statutory || !facts.automation.reviewRequest) return out;
  const Index index(facts);
  // The newest request day per patient. A default QDate is invalid and sorts before every valid
  // one, so the first valid day is taken over while an invalid one is ignored.
  QHash<qint64, QDate> lastAsked;
  for (const TakenOccasion& t : facts.taken)
    if (t.kind == QLatin1String("review_request") && t.on > lastAsked.value(t.patientId)) lastAsked[t.patientId] = t.on;
  for (const PrescriptionMailFacts& rx : facts.prescriptions) {
    const PatientMailFacts* patient = index.livePatient(rx.patientId);
    // The prescription's own insurance decides when it is set; the patient's is the fallback.
    if (!patient || !patient->reviewRequests || !rx.statutory.value_or(patient->statutory)) continue;
    const QList<const AppointmentMailFacts*> appointments = index.byPrescription.value(rx.id);
    const Treatment t = treatmentOf(appointments);
    if (!t.lastTookPlace || anythingAfter(appointments, *t.lastTookPlace)) continue;
    // Last treated on 10 March with 3 days to wait: due from 13 to 20 March.
    if (!dueWithCatchUp(berlinDay(*t.lastTookPlace).addDays(facts.automation.reviewRequestAfterDays), today)) continue;
    MailOccasion o = prescriptionOccasion("review_request", rx);
    if (index.takenKeys.contains(o.key)) continue;
    const QDate asked = lastAsked.value(rx.patientId);
    if (asked.isValid() && asked.daysTo(today) < kReviewPauseDays) continue;
    // Noted at once, so that a second prescription of the same patient gives no further request in
    // this run; the first in the list wins.
    lastAsked[rx.patientId] = today;
    out.append(o);
  }
  return out;
}

QList<MailOccasion> recallsDue(const PracticeMailFacts& facts, const QDate& today) {
  QList<MailOccasion> out;
  if (!facts.automation.recall) return out;
  const Index index(facts);
  for (const PrescriptionMailFacts& rx : facts.prescriptions) {
    const PatientMailFacts* patient = index.livePatient(rx.patientId);
    if (!patient || !patient->recallEmails || !rx.units || *rx.units <= 0) continue;
    const Treatment t = treatmentOf(index.byPrescription.value(rx.id));
    // More appointments than prescribed count as used up too.
    if (!t.lastTookPlace || t.tookPlace < *rx.units) continue;
    // Unlike the review request, this looks at all of the patient's appointments, also those of
    // other prescriptions or of none.
    if (anythingAfter(index.byPatient.value(rx.patientId), *t.lastTookPlace)) continue;
    const QList<const PrescriptionMailFacts*> others = index.prescriptionsOfPatient.value(rx.patientId);
    if (std::any_of(others.begin(), others.end(), [&](const PrescriptionMailFacts* o) {
          // Only a strictly newer prescription stops the recall; two with the same creation time
          // do not stop each other.
          return o->id != rx.id && o->createdAt > rx.createdAt;
        }))
      continue;
    if (!dueWithCatchUp(berlinDay(*t.lastTookPlace).addDays(facts.automation.recallAfterDays), today)) continue;
    MailOccasion o = prescriptionOccasion("recall", rx);
    if (index.takenKeys.contains(o.key)) continue;
    out.append(o);
  }
  return out;
}

QList<MailOccasion> openAppointmentRemindersDue(const PracticeMailFacts& facts, const QDate& today) {
  QList<MailOccasion> out;
  if (!facts.automation.openAppointments) return out;
  const Index index(facts);
  for (const PrescriptionMailFacts& rx : facts.prescriptions) {
    if (rx.imported || rx.closed || !rx.units || *rx.units <= 0) continue;
    const PatientMailFacts* patient = index.livePatient(rx.patientId);
    if (!patient || !patient->recallEmails) continue;
    const QList<const AppointmentMailFacts*> appointments = index.byPrescription.value(rx.id);
    if (treatmentOf(appointments).tookPlace >= *rx.units) continue;
    // The latest appointment that was not cancelled, whether it took place or not. One still ahead
    // becomes `last` as well and fails the window below, so no reminder goes out while something
    // is planned.
    std::optional<QDateTime> last;
    for (const AppointmentMailFacts* a : appointments)
      if (!a->cancelled && (!last || a->start > *last)) last = a->start;
    if (!last) continue;
    const QDate lastDay = berlinDay(*last);
    // On 15 June 2026 the last day must lie from 15 June 2025 to 14 March 2026. The window is wide
    // enough to need no catch-up days.
    if (lastDay >= today.addMonths(-3) || lastDay < today.addYears(-1)) continue;
    MailOccasion o = prescriptionOccasion("open_appointments", rx);
    if (index.takenKeys.contains(o.key)) continue;
    out.append(o);
  }
  return out;
}

QList<MailOccasion> appointmentRemindersDue(const PracticeMailFacts& facts, const QDate& today) {
  QList<MailOccasion> out;
  if (!facts.automation.appointmentReminder) return out;
  const Index index(facts);
  const QDate tomorrow = today.addDays(1);
  // Patients in the order of their first appointment in the facts; walking the QHash itself would
  // give no dependable order.
  QList<qint64> order;
  QHash<qint64, QList<const AppointmentMailFacts*>> tomorrows;
  for (const AppointmentMailFacts& a : facts.appointments) {
    if (a.cancelled || a.tookPlace || berlinDay(a.start) != tomorrow) continue;
    const PatientMailFacts* patient = index.livePatient(a.patientId);
    if (!patient || !patient->appointmentReminders) continue;
    if (!tomorrows.contains(a.patientId)) order.append(a.patientId);
    tomorrows[a.patientId].append(&a);
  }
  for (const qint64 patientId : order) {
    QList<const AppointmentMailFacts*> list = tomorrows.value(patientId);
    // By start, then by id for equal starts. The mail takes its date and time from the first
    // entry, so this must be the earliest.
    std::sort(list.begin(), list.end(), [](const AppointmentMailFacts* x, const AppointmentMailFacts* y) {
      return x->start != y->start ? x->start < y->start : x->id < y->id;
    });
    MailOccasion o;
    o.kind = QStringLiteral("appointment_reminder");
    o.patientId = patientId;
    // The key carries the day of the appointments. One added for that day after the key was taken
    // gives no second mail.
    o.key = QStringLiteral("appointment_reminder:%1:%2").arg(patientId).arg(tomorrow.toString(Qt::ISODate));
    if (index.takenKeys.contains(o.key)) continue;
    for (const AppointmentMailFacts* a : list) o.appointmentIds.append(a->id);
    out.append(o);
  }
  return out;
}

QList<MailOccasion> birthdaysDue(const PracticeMailFacts& facts, const QDate& today) {
  QList<MailOccasion> out;
  if (!facts.automation.birthday) return out;
  const Index index(facts);
  for (const PatientMailFacts& p : facts.patients) {
    if (p.gone || !p.birthdayGreetings || !p.birthDate || !p.birthDate->isValid()) continue;
    int day = p.birthDate->day();
    const int month = p.birthDate->month();
    if (month == 2 && day == 29 && !QDate::isLeapYear(today.year())) day = 28;
    // There is no catch-up: a birthday on a day without a run is passed over until next year.
    if (month != today.month() || day != today.day()) continue;
    MailOccasion o;
    o.kind = QStringLiteral("birthday");
    o.patientId = p.id;
    o.key = QStringLiteral("birthday:%1:%2").arg(p.id).arg(today.year());
    if (index.takenKeys.contains(o.key)) continue;
    out.append(o);
  }
  return out;
}

QList<MailOccasion> wrongAmountNoticesDue(const PracticeMailFacts& facts, const QDate& today) {
  QList<MailOccasion> out;
  if (!facts.automation.wrongAmount || !facts.bankDataFresh) return out;
  const Index index(facts);
  for (const PaymentMailFacts& pay : facts.payments) {
    if (pay.receivedCents <= 0 || pay.receivedCents == pay.askedCents) continue;
    // A payment dated ahead waits until its day has come; one booked exactly 14 days ago still
    // counts.
    if (!pay.lastPaidOn.isValid() || pay.lastPaidOn > today || pay.lastPaidOn.daysTo(today) > kPaymentNoticeDays)
      continue;
    if (!index.livePatient(pay.patientId)) continue;
    MailOccasion o;
    o.kind = pay.receivedCents < pay.askedCents ? QStringLiteral("partial_payment_notice")
                                                : QStringLiteral("overpayment_notice");
    o.patientId = pay.patientId;
    // Both kinds share the prefix, and the received amount is part of the key: 50.00 received
    // gives "wrong_amount:12:5000", and a further 20.00 gives "wrong_amount:12:7000", thus a new
    // notice. A changed asked amount alone does not.
    o.key = QStringLiteral("wrong_amount:%1:%2").arg(pay.invoiceId).arg(pay.receivedCents);
    if (index.takenKeys.contains(o.key)) continue;
    o.invoiceId = pay.invoiceId;
    o.askedCents = pay.askedCents;
    o.receivedCents = pay.receivedCents;
    out.append(o);
  }
  return out;
}

QList<MailOccasion> patientMailsDue(const PracticeMailFacts& facts, const QDate& today) {
  QList<MailOccasion> out;
  // The single rules do not check this switch, so a caller that uses one directly has to.
  if (!facts.automation.messaging) return out;
  out += reviewRequestsDue(facts, today);
  out += recallsDue(facts, today);
  out += openAppointmentRemindersDue(facts, today);
  out += appointmentRemindersDue(facts, today);
  out += birthdaysDue(facts, today);
  out += wrongAmountNoticesDue(facts, today);
  return out;
}

}  // namespace tolvane::backend
