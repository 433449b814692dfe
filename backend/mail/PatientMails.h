#pragma once
// The automatic patient mails of the daily run (the rules: PatientMailRules.h).
//
// For each practice on its own (one that fails leaves the others to run),
// the run reads the practice's facts, asks the rules which occasions are due
// today (the day in Europe/Berlin), and books each occasion in one
// transaction: its `sent_email` row and its `patient_mail_occasion` row,
// unique per practice and occasion key. A rerun, a restart after a kill or
// a second server on the same database finds the key and writes nothing
// again.
//
// Every mail row is written held first (status "pending", `hold_kind` its
// kind), with the practice's template of its kind (or the shipped default)
// in the patient's form of address, and the text names only what the
// server can read. It then leaves at once only when all hold: the kind goes
// out without release (the practice's automatic-sending column; the
// appointment reminder always), the patient's address is readable here (the
// application stores it encrypted, so this is rare), and the hour's mail
// budget of the practice allows it. Otherwise it waits under "Freigabe",
// and the release hands the address and greets the patient by name.
//
// A reminder still held after its day is discarded by the next run (status
// "skipped", reason "outdated_appointments").
//
// The birthday greeting of a patient without an e-mail address, or one who
// gets letters (`postal_dispatch`), is a letter row (`provider` "letter",
// template "birthday") that the practice prints. The other mails need an
// address; without one there is nothing to write.

#include "mail/PatientMailRules.h"
#include "rest/Engine.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::backend {

struct PatientMailRunSummary {
  int held = 0;     // waiting for release
  int sent = 0;     // left at once
  int letters = 0;  // birthday letters to print
  int failedPractices = 0;
  bool operator==(const PatientMailRunSummary&) const = default;
};

// Releases a held row of the practice to a readable address now (MailDelivery::releaseHeld);
// true when the mail left.
using ReleaseHeldMail = std::function<bool(qint64 office, qint64 sentEmailId, const QString& to)>;
// The files of the mails a run books (the reminder's calendar file): `store`
// (bucket, path, bytes, content type) → whether it was stored; `remove`
// (bucket, path) takes back one whose mail was not booked after all (an
// occasion another server booked meanwhile), so that nothing stays that
// no mail names.
struct PatientMailFiles {
  std::function<bool(const QString&, const QString&, const QByteArray&, const QString&)> store;
  std::function<void(const QString&, const QString&)> remove;
};

// What the rules need of one practice, read by practice.
PracticeMailFacts practiceMailFactsOf(Engine& engine, qint64 office, const QDateTime& now);

// What one practice's run works from: the occasions taken before, and the
// ones due today (the day of `now` in Europe/Berlin).
struct PracticeMailPlan {
  QList<TakenOccasion> taken;
  QList<MailOccasion> due;
};
PracticeMailPlan practiceMailPlanOf(Engine& engine, qint64 office, const QDateTime& now);

// One run at `now`, in slices: each step() does a bounded part of it (one
// practice's facts read, or at most `occasions` of its occasions booked,
// each in a transaction of its own) and holds nothing open between two
// steps, so that a server answers its other requests in between. Each
// occasion is booked from the practice's row and the patient's row as they
// are at its slice: messaging switched off meanwhile books nothing more, a
// patient deleted meanwhile gets nothing. Without `release` every mail
// waits for release; without `files` the appointment reminder goes
// without its calendar file. With `onlyOffice` the run is that practice's
// alone.
class PatientMailRun {
 public:
  PatientMailRun(Engine& engine, const QDateTime& now, ReleaseHeldMail release = {}, PatientMailFiles files = {},
                 std::optional<qint64> onlyOffice = std::nullopt);
  ~PatientMailRun();
  PatientMailRun(const PatientMailRun&) = delete;
  PatientMailRun& operator=(const PatientMailRun&) = delete;

  // Does the next part of the run; false once nothing is left.
  bool step(int occasions);
  const PatientMailRunSummary& summary() const;
  const QDateTime& now() const;
  // The practice whose plan the next step reads and works out, if any. A
  // server does that beside its own thread (practiceMailPlanOf on an
  // engine of its own) and hands it in; the step then only books.
  std::optional<qint64> planWanted() const;
  void providePlan(qint64 office, PracticeMailPlan plan);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The whole run at once.
PatientMailRunSummary runPatientMails(Engine& engine, const QDateTime& now, const ReleaseHeldMail& release = {},
                                      const PatientMailFiles& files = {});

}  // namespace tolvane::backend
