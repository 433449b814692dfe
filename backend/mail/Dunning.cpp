/*
 * Books the reminder and the dunning notice on an unpaid invoice and sends or holds the mail that
 * goes with each. The periodic run and the function a person calls both decide whether a stage is
 * due, then hand it to the same stage routine, which prepares the mail, checks the invoice again
 * under a lock and writes the mail row, the step row and the new level in one transaction. Only
 * after that commit does a mail that is not held go to the outbox. The invoice's `dunning_level`
 * and the `invoice_dunning_step` rows are the shared state that keeps a stage from being booked
 * twice. The schedule at the end is independent of all this: it calls whatever run it was given at
 * the times a replaceable function names.
 */
#include "mail/Dunning.h"

#include "core/Log.h"
#include "mail/HeldMails.h"
#include "mail/Mail.h"
#include "mail/MailRender.h"
#include "mail/MailTemplates.h"
#include "rest/BankMatching.h"
#include "rest/Engine.h"
#include "rest/FunctionArgs.h"
#include "rest/Functions.h"
#include "rest/PracticeFields.h"

#include <QTimeZone>

#include <algorithm>
#include <stdexcept>

namespace tolvane::backend {

namespace {

using functionargs::idOf;
using functionargs::textOf;

// Names the run in its row writes, also when a person starts the reminder by hand, since both ways
// go through the same stage routine.
const Actor kRunActor{QStringLiteral("Mahnlauf"), QStringLiteral("service"), QStringLiteral("dunning")};

Request serviceRequest() {
  return Request{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, kRunActor, "POST", QStringLiteral("dunning"), {}, {}, {}};
}

QString lowerText(const Json& row, const char* key) { return textOf(row, key).trimmed().toLower(); }

// A missing key or a value of another type gives the fallback, so the text "false" does not switch
// off a setting whose fallback is true.
bool flag(const Json& row, const char* key, bool fallback) {
  if (!row.is_object() || !row.contains(key) || !row[key].is_boolean()) return fallback;
  return row[key].get<bool>();
}

// Only JSON integers count: 14.0 or "14" gives the fallback.
qint64 intOr(const Json& row, const char* key, qint64 fallback) {
  if (!row.is_object() || !row.contains(key) || !row[key].is_number_integer()) return fallback;
  return row[key].get<qint64>();
}

// Missing, blank and unparsable text all give nullopt, which the callers treat as "not due" or
// "not reliable". Text without an offset is read by Qt as local time.
std::optional<QDateTime> timeOf(const Json& row, const char* key) {
  const QString text = textOf(row, key).trimmed();
  if (text.isEmpty()) return std::nullopt;
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  return t;
}


// Due dates and run times follow the calendar day and the clock in Germany, whatever zone the
// server runs in.
QTimeZone berlin() { return QTimeZone(QByteArrayLiteral("Europe/Berlin")); }

// Whether the practice row's bank link is connected (trimmed, any case).
bool bankConnected(const Json& office) { return lowerText(office, "bank_connection_status") == QLatin1String("connected"); }
}  // namespace

// Whether the bookings are recent enough to conclude that a payment is missing: a sync state
// exists, its last error is blank and the last fetch is at most 24 hours old. A fetch exactly 24
// hours ago still passes, one second more does not. A missing fetch time counts as unreliable.
bool bankDataReliable(Engine& engine, qint64 office, const QDateTime& now) {
  const Json rows = engine.serviceRowsOfOffice(QStringLiteral("bank_sync_state"), office);
  if (rows.empty()) return false;
  const Json& state = rows[0];
  if (!textOf(state, "last_error").trimmed().isEmpty()) return false;
  const auto fetched = timeOf(state, "last_fetched_at");
  return fetched && fetched->secsTo(now) <= 24 * 3600;
}

namespace {

// Looks only at the row's own state, not at payments; callers compare the money separately. Status
// and type are compared trimmed and in lower case.
bool isOpenIssuedInvoice(const Json& invoice) {
  return !flag(invoice, "deleted", false) && lowerText(invoice, "status") == QLatin1String("issued") &&
         lowerText(invoice, "type") != QLatin1String("storno");
}

// Both amounts are in cents. `fees` holds what earlier stages have already charged, without the
// fee of a stage about to be booked.
struct Money {
  qint64 received = 0;
  qint64 fees = 0;
};

// Sums the bookings matched to this invoice and the fees of its steps that are not deleted. The
// bookings are passed in so that a run over many invoices loads them once per practice, while the
// steps are read anew on each call.
Money moneyOf(Engine& engine, qint64 office, qint64 invoiceId, const Json& bookings) {
  Money m;
  for (const Json& b : bookings)
    if (paidInvoiceOf(b) == invoiceId && countsAsPayment(b)) m.received += bookingCents(b);
  for (const Json& s : engine.serviceRowsOfOffice(QStringLiteral("invoice_dunning_step"), office))
    if (idOf(s, "invoice_id") == invoiceId && !flag(s, "deleted", false)) m.fees += intOr(s, "fee_cents", 0);
  return m;
}

// What the caller decided about one stage. `level` is the level the invoice has afterwards, so the
// invoice must stand at `level` - 1 when the stage is booked. `newTermDays` sets the due date
// named in the mail, counted from the day of the run.
struct Stage {
  int level = 1;
  qint64 feeCents = 0;
  QString kind;  // the sent_email's template_identifier
  int newTermDays = 14;
};

// Locks the row first and reads it afterwards, so the values returned are those the transaction
// can decide on. SQLite has no FOR UPDATE, hence the plain read there. Call it inside a
// transaction, as the lock ends with it, and pass only fixed table names, because the name goes
// into the SQL text unescaped.
Json lockedRow(Engine& engine, const QString& table, qint64 id) {
  if (!engine.db().isSqlite())
    engine.db().prepare(QStringLiteral("SELECT 1 FROM r_%1 WHERE id = ? FOR UPDATE").arg(table)).bind(1, id).run();
  return engine.serviceRow(table, id);
}

// Deleted steps count here, unlike in the fee sum: a level that was booked once is not booked
// again.
bool stepExists(Engine& engine, qint64 office, qint64 invoiceId, int level) {
  for (const Json& s : engine.serviceRowsOfOffice(QStringLiteral("invoice_dunning_step"), office))
    if (idOf(s, "invoice_id") == invoiceId && intOr(s, "level", 0) == level) return true;
  return false;
}

// `held` means booked with a mail waiting for release; `skipped` means nothing was written.
enum class StageOutcome { sent, held, skipped };

// `holdAsked`: the caller reviews the mail before it leaves (a person who
// sends the reminder by hand, as an invoice's mail is reviewed).
StageOutcome runStage(Engine& engine, MailOutbox& outbox, qint64 office, qint64 invoiceId, const Stage& stage,
                      const QDateTime& now, qint64* sentMailId = nullptr, bool holdAsked = false) {
  // What the mail needs is read before the transaction (the renderer reads
  // the practice's branding); the transaction checks again what decides.
  const Json before = engine.serviceRow(QStringLiteral("invoice"), invoiceId);
  const auto patientId = idOf(before, "patient_id");
  // The patient and the practice as the practice's key opens them; the
  // mail row keeps the address as stored.
  PracticeFields fields(engine);
  const Json stored = patientId ? engine.serviceRow(QStringLiteral("patient"), *patientId) : Json();
  const Json patient = fields.opened(QStringLiteral("patient"), stored);
  if (!patientId || patient.is_null() || textOf(patient, "email").trimmed().isEmpty()) {
    log(QStringLiteral("⚠️ dunning: invoice %1 has no patient address; stage %2 waits").arg(invoiceId).arg(stage.level));
    return StageOutcome::skipped;
  }
  // An address the key does not open waits in the release list.
  const QString email = readableText(patient, "email").trimmed();
  const bool hold = holdAsked || !practiceSendsMessages(engine, office) || email.isEmpty();
  const QString number = textOf(before, "public_invoice_number").trimmed();
  const Json bookings = engine.serviceRowsOfOffice(QStringLiteral("bank_transaction"), office);
  // Example: a total of 10000, no earlier fees, a stage fee of 500 and nothing received give 10500
  // cents open. The new fee is added by hand because its step row does not exist yet.
  const Money money = moneyOf(engine, office, invoiceId, bookings);
  const qint64 open = intOr(before, "total_cents", 0) + money.fees + stage.feeCents - money.received;
  // The day is taken in Berlin time: a run at 23:30 UTC on 1 March falls on 2 March there, so 14
  // days lead to 16 March.
  const QDate dueOn = now.toTimeZone(berlin()).date().addDays(stage.newTermDays);
  const QString subject = (stage.level == 1 ? QStringLiteral("Zahlungserinnerung zur Rechnung %1")
                                            : QStringLiteral("Mahnung zur Rechnung %1"))
                              .arg(number)
                              .trimmed();
  // The practice's template of the stage in the patient's form of address.
  const Json officeRow = fields.row(QStringLiteral("office"), office);
  const bool formal = addressesFormally(patient, officeRow);
  TemplateFacts facts;
  facts.invoiceNumber = number;
  facts.invoiceAmount = mailEuroText(intOr(before, "total_cents", 0));
  facts.openAmount = mailEuroText(open);
  facts.dunningFee = mailEuroText(stage.feeCents);
  facts.dunningDays = QString::number(stage.newTermDays);
  const QString text =
      fillPatientTemplate(practiceTemplateText(engine, office, stage.kind, formal), patient, officeRow, formal, facts);
  Json metadata{{"invoice_id", invoiceId}, {"dunning_level", stage.level}, {"open_cents", open},
                {"due_on", toStd(dueOn.toString(Qt::ISODate))}};
  // The address comes from `stored`, not from the opened patient, so the readable address is not
  // written to the mail row.
  Json mail{{"office_id", office},        {"patient_id", *patientId}, {"recipient_email", stored["email"]},
            {"subject", toStd(subject)}, {"template_identifier", toStd(stage.kind)},
            {"deleted", false}};
  if (hold) {
    // The held kinds the practice's release list knows (the template names
    // the mail; the hold kind how it is released).
    metadata["hold_kind"] = stage.level == 1 ? "payment_reminder" : "dunning";
    metadata["body_text"] = toStd(text);
    mail["body"] = toStd(renderPracticeMail(engine, office, stage.kind, subject, text, metadata));
    mail["status"] = "pending";
  } else {
    // A mail that leaves at once is stored as the same plain text the outbox gets; only a held one
    // is rendered as the practice's branded mail.
    mail["body"] = toStd(text);
    mail["status"] = "sent";
    mail["sent_at"] = toStd(now.toUTC().toString(Qt::ISODateWithMs));
  }
  // Assigned last because the JSON value is copied: anything added to `metadata` after this would
  // not reach the row.
  mail["metadata"] = metadata;

  const Request service = serviceRequest();
  qint64 mailId = 0;
  {
    // The block ends before the events are flushed and the mail is written, so neither happens
    // while the transaction is open. Each early return in it leaves the transaction uncommitted.
    WriteScope scope(engine.db(), office);
    SqlTransaction tx(engine.db());
    const Json invoice = lockedRow(engine, QStringLiteral("invoice"), invoiceId);
    // Another run (or server) may have taken this stage since the look above.
    if (!isOpenIssuedInvoice(invoice) || intOr(invoice, "dunning_level", 0) != stage.level - 1 ||
        stepExists(engine, office, invoiceId, stage.level))
      return StageOutcome::skipped;
    RowWriter& rows = engine.rows();
    // The mail row comes first because the step row refers to its id.
    mailId = rows.insertRow(service, *findTable(QStringLiteral("sent_email")), mail)["id"].get<qint64>();
    rows.insertRow(service, *findTable(QStringLiteral("invoice_dunning_step")),
                   Json{{"office_id", office},        {"invoice_id", invoiceId}, {"level", stage.level},
                        {"fee_cents", stage.feeCents}, {"sent_email_id", mailId}, {"deleted", false}});
    // Level and time are set for held mails too, so the next run does not prepare the same stage
    // again. `last_reminder_at` is also what the wait for the dunning notice is counted from.
    rows.updateRow(service, *findTable(QStringLiteral("invoice")), invoice,
                   Json{{"dunning_level", stage.level},
                        {"last_reminder_at", toStd(now.toUTC().toString(Qt::ISODateWithMs))}});
    tx.commit();
  }
  engine.flushEvents();
  if (sentMailId) *sentMailId = mailId;
  if (hold) return StageOutcome::held;
  // The mail leaves once its stage is booked: a failed write is recorded on
  // the row instead of being sent a second time by the next run.
  try {
    // An empty result means the mail was not written; throwing sends it through the same handler
    // as an exception from the outbox.
    if (outbox.write(stage.kind, email, subject, text).isEmpty()) throw std::runtime_error("outbox not writable");
  } catch (const std::exception& e) {
    // Only the mail row changes here. The stage stays booked, as its transaction is already
    // committed.
    engine.serviceUpdate(QStringLiteral("sent_email"), mailId,
                         Json{{"status", "failed"}, {"error_message", e.what()}}, kRunActor);
    log(QStringLiteral("❌ dunning: the mail of invoice %1 could not be written: %2").arg(invoiceId).arg(e.what()));
  }
  return StageOutcome::sent;
}

// ---- send_payment_reminder: the reminder a person sends from the invoice

HttpReply sendPaymentReminder(Engine& engine, const QString& outboxDir, const QString& mailFrom,
                              const std::function<QDateTime()>& clock, const FunctionCall& call) {
  using functionargs::ok;
  using functionargs::refused;
  // The practice comes from the caller, never from the body, and is what the invoice is compared
  // with below.
  if (call.caller.role != Caller::Role::User || !call.caller.officeId)
    return refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
  const qint64 office = *call.caller.officeId;
  const std::optional<qint64> invoiceId = call.body.is_object() ? idOf(call.body, "invoice_id") : std::nullopt;
  if (!invoiceId) return refused(400, "invalid_request", "Keine Rechnung angegeben.");
  const Json invoice = engine.serviceRow(QStringLiteral("invoice"), *invoiceId);
  // Another practice's invoice gets the same answer as an unknown one, so the reply does not
  // reveal that it exists.
  if (invoice.is_null() || idOf(invoice, "office_id") != office || flag(invoice, "deleted", false))
    return refused(404, "not_found", "Die Rechnung wurde nicht gefunden.");
  if (!isOpenIssuedInvoice(invoice))
    return refused(409, "invoice_not_open",
                   "Eine Zahlungserinnerung gibt es nur zu einer gestellten Rechnung, die noch offen ist.");
  // An early answer for the usual case; the stage routine repeats the check under the lock.
  if (intOr(invoice, "dunning_level", 0) >= 1 || stepExists(engine, office, *invoiceId, 1))
    return refused(409, "reminder_sent", "Zu dieser Rechnung wurde bereits eine Zahlungserinnerung gesendet.");
  const Json officeRow = engine.serviceRow(QStringLiteral("office"), office);
  const QDateTime now = clock ? clock() : QDateTime::currentDateTimeUtc();
  const auto created = timeOf(invoice, "created_at");
  // An invoice without a readable creation time counts as not due. With the default of 14 days,
  // one created on 1 March at 10:00 can be reminded from 15 March at 10:00.
  if (!created || created->addDays(intOr(officeRow, "payment_reminder_after_days", 14)) > now)
    return refused(409, "not_due", "Die Rechnung ist noch nicht fällig.");
  const Money money = moneyOf(engine, office, *invoiceId,
                              engine.serviceRowsOfOffice(QStringLiteral("bank_transaction"), office));
  // Only a fully paid invoice is refused. One paid in part can be reminded by hand, whereas the
  // automatic run leaves it alone.
  if (money.received >= intOr(invoice, "total_cents", 0) + money.fees)
    return refused(409, "invoice_paid", "Die Rechnung ist bereits bezahlt.");
  const auto patientId = idOf(invoice, "patient_id");
  const Json patient = patientId ? engine.serviceRow(QStringLiteral("patient"), *patientId) : Json();
  if (patient.is_null() || textOf(patient, "email").trimmed().isEmpty())
    return refused(409, "no_email", "Für den Patienten ist keine E-Mail-Adresse hinterlegt.");
  MailOutbox outbox(outboxDir, mailFrom);
  qint64 mailId = 0;
  // Asked to hold, the reminder waits for the review, whose release sends
  // it as the practice's mail with its document attached.
  const StageOutcome outcome =
      runStage(engine, outbox, office, *invoiceId,
               Stage{1, 0, QStringLiteral("invoice_reminder"), int(intOr(officeRow, "dunning_after_reminder_days", 14))},
               now, &mailId, flag(call.body, "hold", false));
  // Taken meanwhile by the daily run or another device.
  if (outcome == StageOutcome::skipped)
    return refused(409, "reminder_sent", "Zu dieser Rechnung wurde bereits eine Zahlungserinnerung gesendet.");
  log(QStringLiteral("📮 dunning: reminder of invoice %1 sent by hand%2")
          .arg(*invoiceId)
          .arg(outcome == StageOutcome::held ? QStringLiteral(" (held)") : QString()));
  return ok(Json{{"ok", true}, {"held", outcome == StageOutcome::held}, {"sent_email_id", mailId}});
}

}  // namespace

// The engine is captured by reference and must outlive the registered function; the strings and
// the clock are copied. An empty clock means the system time.
void installPaymentReminderFunction(FunctionRegistry& functions, Engine& engine, const QString& outboxDir,
                                    const QString& mailFrom, std::function<QDateTime()> now) {
  functions.add(QStringLiteral("send_payment_reminder"),
                FunctionEntry{[&engine, outboxDir, mailFrom, now](const FunctionCall& c) {
                  return sendPaymentReminder(engine, outboxDir, mailFrom, now, c);
                }});
}

// Checks each practice's open invoices and books at most one stage per invoice and run. `held` in
// the summary is a part of the reminders and dunning notices counted, not an addition to them.
DunningRunSummary runDunning(Engine& engine, const QString& outboxDir, const QString& mailFrom, const QDateTime& now,
                             std::optional<qint64> onlyOffice) {
  DunningRunSummary summary;
  MailOutbox outbox(outboxDir, mailFrom);
  for (const Json& officeRow : engine.serviceRows(QStringLiteral("office"))) {
    const auto office = idOf(officeRow, "id");
    // A practice without the setting takes part, as the fallback is true. Without a connected bank
    // no stage runs at all, because payments could not be seen.
    if (!office || (onlyOffice && *office != *onlyOffice) || !flag(officeRow, "auto_send_payment_reminders", true) || !bankConnected(officeRow)) continue;
    const qint64 reminderDays = intOr(officeRow, "payment_reminder_after_days", 14);
    const qint64 dunningDays = intOr(officeRow, "dunning_after_reminder_days", 14);
    const qint64 periodDays = intOr(officeRow, "invoice_dunning_after_days", 30);
    const bool dunningOn = flag(officeRow, "auto_send_dunning", true);
    // Stale bank data holds back only the second stage, the one that can charge a fee; the first
    // reminder goes out regardless.
    const bool reliable = bankDataReliable(engine, *office, now);
    const Json bookings = engine.serviceRowsOfOffice(QStringLiteral("bank_transaction"), *office);
    for (const Json& invoice : engine.serviceRowsOfOffice(QStringLiteral("invoice"), *office)) {
      if (!isOpenIssuedInvoice(invoice)) continue;
      const qint64 id = invoice["id"].get<qint64>();
      const Money money = moneyOf(engine, *office, id, bookings);
      const qint64 total = intOr(invoice, "total_cents", 0);
      if (money.received >= total + money.fees) continue;  // paid
      // Example: 4000 received on a total of 10000 stops here, while 10000 or more already stopped
      // as paid, as long as no fees are booked.
      if (money.received > 0) continue;                     // paid in part: a person looks
      const qint64 level = intOr(invoice, "dunning_level", 0);
      // Stays empty when nothing is due. An invoice at level 2 or higher matches neither branch,
      // so the run sends nothing further for it.
      std::optional<Stage> stage;
      if (level == 0) {
        const auto created = timeOf(invoice, "created_at");
        if (created && created->addDays(reminderDays) <= now)
          stage = Stage{1, 0, QStringLiteral("invoice_reminder"), int(dunningDays)};
      } else if (level == 1 && dunningOn && reliable) {
        // The wait starts at the reminder, not at the invoice: reminded on 1 March with 14 days,
        // the notice is due from the same time on 15 March.
        const auto reminded = timeOf(invoice, "last_reminder_at");
        if (reminded && reminded->addDays(dunningDays) <= now)
          stage = Stage{2, std::max<qint64>(0, intOr(officeRow, "dunning_fee_cents", 0)),
                        QStringLiteral("invoice_dunning"), int(periodDays)};
      }
      if (!stage) continue;
      try {
        const StageOutcome outcome = runStage(engine, outbox, *office, id, *stage, now);
        if (outcome == StageOutcome::skipped) continue;
        (stage->level == 1 ? summary.reminders : summary.dunnings)++;
        if (outcome == StageOutcome::held) ++summary.held;
      } catch (const std::exception& e) {
        // One invoice's failure leaves the others to run; the next run retries it.
        log(QStringLiteral("❌ dunning: invoice %1, stage %2: %3").arg(id).arg(stage->level).arg(e.what()));
      } catch (const ApiError& e) {
        log(QStringLiteral("❌ dunning: invoice %1, stage %2: %3").arg(id).arg(stage->level).arg(e.message));
      }
    }
  }
  if (summary.reminders || summary.dunnings)
    log(QStringLiteral("📮 dunning: %1 reminders, %2 dunning notices (%3 held)")
            .arg(summary.reminders)
            .arg(summary.dunnings)
            .arg(summary.held));
  return summary;
}

// The next 06:00 in Berlin, strictly after `now`: 05:59 gives today, 06:00 exactly gives tomorrow.
// Building the time from date and zone keeps it at 06:00 across clock changes, where adding 24
// hours would shift it.
QDateTime nextDunningRunAt(const QDateTime& now) {
  const QDateTime local = now.toTimeZone(berlin());
  QDateTime at(local.date(), QTime(6, 0), berlin());
  if (at <= local) at = QDateTime(local.date().addDays(1), QTime(6, 0), berlin());
  return at;
}

// The next full hour from 07:00 to 23:00 in Berlin, strictly after `now`: 04:20 gives 07:00, 09:00
// gives 10:00, and 23:10 gives hour 24 and so 07:00 the next day.
QDateTime nextLaterRunAt(const QDateTime& now) {
  const QDateTime local = now.toTimeZone(berlin());
  const int hour = std::max(7, local.time().hour() + 1);
  if (hour > 23) return QDateTime(local.date().addDays(1), QTime(7, 0), berlin());
  return QDateTime(local.date(), QTime(hour, 0), berlin());
}

// Empty `now` and `next` fall back to the system clock and the daily 06:00 run. `run` has no
// fallback and must be set. The timer starts in the constructor and fires through the event loop
// of the object's thread.
DunningSchedule::DunningSchedule(std::function<void(const QDateTime&)> run, std::function<QDateTime()> now,
                                 QObject* parent, std::function<QDateTime(const QDateTime&)> next)
    : QObject(parent), run_(std::move(run)), now_(std::move(now)), nextAt_(std::move(next)) {
  if (!now_) now_ = [] { return QDateTime::currentDateTimeUtc(); };
  if (!nextAt_) nextAt_ = nextDunningRunAt;
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    const QDateTime at = now_();
    // A timer that fired early (a clock change) waits for the rest.
    if (at < next_) return arm();
    try {
      run_(at);
    } catch (const std::exception& e) {
      log(QStringLiteral("❌ dunning: the run failed: %1").arg(e.what()));
    }
    // Arming comes after the run, also after a failed one. The clock is read again there, so times
    // that passed during a long run are dropped instead of caught up.
    arm();
  });
  arm();
}

// A planned time still ahead is kept; a new one is chosen only when none is set or it has been
// reached. One wait lasts from 1 second to 6 hours: with 20 hours to go the timer fires after 6,
// finds it too early and arms again, so a changed system clock is noticed within 6 hours.
void DunningSchedule::arm() {
  const QDateTime at = now_();
  if (!next_.isValid() || next_ <= at) next_ = nextAt_(at);
  timer_.start(int(std::clamp<qint64>(at.msecsTo(next_), 1000, qint64(6) * 3600 * 1000)));
}

}  // namespace tolvane::backend
