#pragma once
// The reminder and dunning run: once a day (06:00 in Europe/Berlin) the
// server looks at every issued, unpaid invoice of the practices that send
// reminders automatically and takes it one stage on when its time has come:
//
// - stage 1, the payment reminder: the due date (created + the practice's
//   `payment_reminder_after_days`, 14 when unset) has passed;
// - stage 2, the dunning notice with the practice's `dunning_fee_cents`:
//   `dunning_after_reminder_days` (14) after the reminder, with
//   `auto_send_dunning` on.
//
// Each stage is one transaction under the practice's lock: its
// `invoice_dunning_step` row (unique per invoice and stage, with its fee),
// its `sent_email` row (held for release when the practice holds its mails
// or the address is not readable here) and the invoice's `dunning_level` and
// `last_reminder_at`. A rerun, or a second server on the same database,
// finds the step row and sends nothing twice; the invoice's amounts and
// items stay as issued (its open amount is total + the steps' fees −
// received).
//
// Nothing is sent without a connected bank account (without it nobody sees
// the payments), nor for an invoice with a payment assigned that falls
// short (a person has to look); the dunning waits while the bank data
// cannot be trusted (a failed last fetch, none, or one older than 24 hours).

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace tolvane::backend {

class Engine;

struct DunningRunSummary {
  int reminders = 0;
  int dunnings = 0;
  int held = 0;  // of both, the ones held for the practice's release
  bool operator==(const DunningRunSummary&) const = default;
};

class FunctionRegistry;

// "send_payment_reminder" ({"invoice_id", "hold"?}): the payment reminder of
// one issued, unpaid invoice whose due date has passed, sent by a user of its
// practice: the first stage exactly as the run books it (without the bank
// link the run needs: a person looked), or refused with the reason. With
// "hold": true the mail waits for the practice's release (the application's
// review, which hands the reminder's document). Answers
// {"ok", "held", "sent_email_id"}. `now` is the clock (unset: the system's).
void installPaymentReminderFunction(FunctionRegistry& functions, Engine& engine, const QString& outboxDir,
                                    const QString& mailFrom, std::function<QDateTime()> now = {});

// Whether the practice's last bank fetch can be trusted (a dunning waits
// for it, a notice of a wrong amount too): one without error within the
// last 24 hours.
bool bankDataReliable(Engine& engine, qint64 office, const QDateTime& now);

// One run at `now`, over every practice or over `onlyOffice`. `outboxDir`
// receives the mails that go out at once.
DunningRunSummary runDunning(Engine& engine, const QString& outboxDir, const QString& mailFrom, const QDateTime& now,
                             std::optional<qint64> onlyOffice = std::nullopt);

// The first 06:00 in Europe/Berlin after `now`.
QDateTime nextDunningRunAt(const QDateTime& now);
// The first full hour from 07:00 to 23:00 in Europe/Berlin after `now`:
// the later runs of a day, so that an appointment booked after the morning
// run for the next day still gets its reminder the day before.
QDateTime nextLaterRunAt(const QDateTime& now);

// Runs `run` at each time `next` names (by default each next 06:00) for as
// long as it lives. `now` is the clock (tests give their own).
class DunningSchedule : public QObject {
 public:
  DunningSchedule(std::function<void(const QDateTime&)> run, std::function<QDateTime()> now = {},
                  QObject* parent = nullptr, std::function<QDateTime(const QDateTime&)> next = {});
  QDateTime nextRunAt() const { return next_; }

 private:
  void arm();
  std::function<void(const QDateTime&)> run_;
  std::function<QDateTime()> now_;
  std::function<QDateTime(const QDateTime&)> nextAt_;
  QTimer timer_;
  QDateTime next_;
};

}  // namespace tolvane::backend
