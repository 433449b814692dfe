/*
 * Loads the candidates, works out the pending figures and tells listeners only about real changes.
 * `scheduleGkvRecount` starts a timer whose end launches `recountGkvPrescriptions`, which loads,
 * compares the list's signature with the kept one and then counts over the kept list. `scheduled_`
 * covers only the wait for the timer, not the load, and `closed_` stops new work and drops a
 * result still on its way.
 */
#include "billing/gkv/screens/GkvBundleRecount.h"

#include "billing/gkv/GkvRunCreation.h"
#include "billing/gkv/screens/GkvBundleRules.h"
#include "ui/Launch.h"

#include <QPointer>
#include <QTimer>

namespace tolvane {

bool GkvBundleState::operator==(const GkvBundleState& o) const {
  return signature == o.signature && loaded == o.loaded && failed == o.failed && billableCount == o.billableCount &&
         billableCents == o.billableCents && blockedCount == o.blockedCount;
}

// Prints the number of candidates and leaves the signature out, since that text contains patient
// names and insurance numbers.
QString GkvBundleState::toString() const {
  return QStringLiteral("GkvBundleState(candidates: %1, loaded: %2, failed: %3, billableCount: %4, billableCents: %5, "
                        "blockedCount: %6)")
      .arg(candidates.size())
      .arg(loaded ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(failed ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(billableCount)
      .arg(billableCents)
      .arg(blockedCount);
}

GkvBundleRecount::GkvBundleRecount(Sources sources, QObject* parent) : QObject(parent), sources_(std::move(sources)) {
  // Passing `this` as the context object keeps Qt from running the callback once the recount is
  // destroyed.
  if (!sources_.startTimer)
    sources_.startTimer = [this](int ms, std::function<void()> then) { QTimer::singleShot(ms, this, std::move(then)); };
}

// The first call fixes the end of the wait and later ones don't extend it: calls at 0, 100 and 350
// ms give one recount at 400 ms, and a call at 450 ms starts the next wait.
void GkvBundleRecount::scheduleGkvRecount() {
  if (scheduled_ || closed_) return;
  scheduled_ = true;
  sources_.startTimer(kDebounceMs, [self = QPointer<GkvBundleRecount>(this)] {
    if (self) ui::launch(self->recountGkvPrescriptions(), self.data());
  });
}

QCoro::Task<void> GkvBundleRecount::recountGkvPrescriptions() {
  QPointer<GkvBundleRecount> self(this);
  // Cleared before the load, so a change that arrives while loading schedules another recount
  // instead of being lost.
  scheduled_ = false;
  if (closed_) co_return;
  try {
    const std::optional<Office> office = sources_.currentOffice ? sources_.currentOffice() : std::nullopt;
    if (!isGkvEnabled(office)) {
      if (state_.billableCount || state_.billableCents || state_.blockedCount || !state_.candidates.isEmpty() ||
          !state_.loaded) {
        // Resetting the whole state clears the signature too, so a non-empty list that returns
        // unchanged after billing is switched on again still counts as new.
        state_ = GkvBundleState{};
        state_.loaded = true;
        Q_EMIT changed();
      }
      co_return;
    }
    QCoro::Task<QList<GkvBillingCandidate>> loading = sources_.load();
    QList<GkvBillingCandidate> candidates = co_await std::move(loading);
    if (!self || closed_) co_return;
    bool notify = false;
    const QString signature = bundleListSignature(candidates);
    // After a failure the list is taken in even with an equal signature, because `failed` has to
    // be cleared and listeners told.
    if (signature != state_.signature || !state_.loaded || state_.failed) {
      state_.candidates = std::move(candidates);
      state_.signature = signature;
      state_.loaded = true;
      state_.failed = false;
      notify = true;
    }
    // Counted in place: copying the pending candidates would copy whole
    // prescription and patient records on every recount.
    qint64 pending = 0;
    qint64 billable = 0;
    qint64 cents = 0;
    for (const GkvBillingCandidate& c : state_.candidates) {
      if (c.prescription.gkvBundleHandedOverAt) continue;
      ++pending;
      if (!hasNoErrorIssue(c)) continue;
      ++billable;
      cents += gkvCandidateTotalCents(c);
    }
    // Pending prescriptions with an error issue are the blocked ones: 5 pending, 3 of them
    // billable, leaves 2. Handed-over ones are in neither figure.
    const qint64 blocked = pending - billable;
    if (billable != state_.billableCount || cents != state_.billableCents || blocked != state_.blockedCount) {
      state_.billableCount = billable;
      state_.billableCents = cents;
      state_.blockedCount = blocked;
      notify = true;
    }
    if (notify) Q_EMIT changed();
  } catch (...) {
    if (!self || closed_) co_return;
    if (sources_.showError)
      sources_.showError(QStringLiteral("Kassenrezepte ließen sich nicht berechnen."), std::current_exception());
    // The last good list and figures stay in place beside the flag. `loaded` is set as well, so a
    // failed first load doesn't look like one still running.
    state_.loaded = true;
    state_.failed = true;
    Q_EMIT changed();
  }
}

}  // namespace tolvane
