#pragma once
// Which automatic patient mails are due on a day: pure rules over the facts
// of one practice (its switches, patients, prescriptions, appointments,
// payments and the occasions already taken). Each occasion carries a key
// that names it for good ("recall:17"); the daily run (PatientMails.h)
// stores the key with the mail, so a key taken once is never due again.
//
// - review request (`review_request`, practice with statutory patients and
//   `review_request_enabled`): `review_request_after_days` after the last
//   appointment that took place of a statutory prescription with nothing
//   planned after it, at most once in 183 days per patient;
// - recall (`recall`, `recall_enabled`): `recall_after_days` after the last
//   appointment of a used-up prescription (as many appointments took place
//   as it prescribes), when the patient has neither a newer prescription nor
//   a further appointment;
// - open appointments (`open_appointments`,
//   `open_appointments_reminder_enabled`): a prescription made here (not
//   imported), not used up, not closed, whose last appointment lies more
//   than three months and at most a year back; once per prescription;
// - appointment reminder (`appointment_reminder`, on unless switched off):
//   the day before, one mail per patient naming that day's appointments;
// - birthday greeting (`birthday`, on unless switched off): on the birthday
//   (the 28 February for a 29 February outside leap years), once a year;
//   only where the birth date is readable here;
// - notice of a payment of the wrong amount (`partial_payment_notice` for
//   too little, `overpayment_notice` for too much; on unless switched off):
//   an invoice whose received amount differs from what it asks, paid within
//   the last 14 days, and only while the bank data is fresh; once per
//   invoice and received amount.
//
// Late runs catch up: a review request or recall that fell due up to 7 days
// ago is still due (a server that was off for a few days misses nothing),
// older ones never (switching a mail on does not write to the whole past).

#include "core/Json.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane::backend {

struct MailAutomation {
  bool messaging = true;
  bool statutory = true;  // the practice treats statutory patients (`gkv_enabled`)
  bool reviewRequest = false;
  int reviewRequestAfterDays = 3;
  bool recall = false;
  int recallAfterDays = 14;
  bool openAppointments = false;
  bool appointmentReminder = true;
  bool birthday = true;
  bool wrongAmount = true;
  bool operator==(const MailAutomation&) const = default;
};

struct PatientMailFacts {
  qint64 id = 0;
  bool gone = false;  // deleted or deceased
  bool statutory = false;
  bool reviewRequests = true;
  bool recallEmails = true;
  bool appointmentReminders = true;
  bool birthdayGreetings = true;
  std::optional<QDate> birthDate;  // none when unknown or unreadable here
};

struct PrescriptionMailFacts {
  qint64 id = 0;
  qint64 patientId = 0;
  std::optional<bool> statutory;  // none: as the patient
  bool imported = false;
  bool closed = false;  // treatment aborted, or no more appointments confirmed
  std::optional<int> units;
  QDateTime createdAt;
};

struct AppointmentMailFacts {
  qint64 id = 0;
  qint64 patientId = 0;
  std::optional<qint64> prescriptionId;
  QDateTime start;  // as stored (UTC)
  bool tookPlace = false;  // completed
  bool cancelled = false;  // cancelled in any way, or not shown up
};

struct PaymentMailFacts {
  qint64 invoiceId = 0;
  qint64 patientId = 0;
  qint64 askedCents = 0;  // total and fees
  qint64 receivedCents = 0;
  QDate lastPaidOn;  // the newest booking's day
};

struct TakenOccasion {
  QString kind;
  qint64 patientId = 0;
  QString key;
  QDate on;
  qint64 sentEmailId = 0;
};

struct MailOccasion {
  QString kind;  // the message kind (hold kind)
  qint64 patientId = 0;
  QString key;
  std::optional<qint64> prescriptionId;
  std::optional<qint64> invoiceId;
  QList<qint64> appointmentIds;  // the reminder's, by start
  qint64 askedCents = 0;
  qint64 receivedCents = 0;
  bool operator==(const MailOccasion&) const = default;
};

struct PracticeMailFacts {
  MailAutomation automation;
  bool bankDataFresh = false;
  QList<PatientMailFacts> patients;
  QList<PrescriptionMailFacts> prescriptions;
  QList<AppointmentMailFacts> appointments;  // not deleted, no blockers
  QList<PaymentMailFacts> payments;
  QList<TakenOccasion> taken;
};

// The practice's switches from its office row, with the values assumed for
// empty columns.
MailAutomation mailAutomationOf(const Json& office);

QList<MailOccasion> reviewRequestsDue(const PracticeMailFacts& facts, const QDate& today);
QList<MailOccasion> recallsDue(const PracticeMailFacts& facts, const QDate& today);
QList<MailOccasion> openAppointmentRemindersDue(const PracticeMailFacts& facts, const QDate& today);
QList<MailOccasion> appointmentRemindersDue(const PracticeMailFacts& facts, const QDate& today);
QList<MailOccasion> birthdaysDue(const PracticeMailFacts& facts, const QDate& today);
QList<MailOccasion> wrongAmountNoticesDue(const PracticeMailFacts& facts, const QDate& today);
// All of them, in that order; none while the practice sends no messages.
QList<MailOccasion> patientMailsDue(const PracticeMailFacts& facts, const QDate& today);

// The local day of a stored time in Europe/Berlin.
QDate berlinDay(const QDateTime& at);

}  // namespace tolvane::backend
