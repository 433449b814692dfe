/*
 * Turns the panel's inputs into a `GkvBundleView` and runs the hand-over, take-back and list
 * actions. `setInputs` stores the inputs and launches a destination reload; `view()` builds a
 * fresh snapshot from the inputs, the cache and the busy keys each time it is called. Actions set
 * a busy key, emit `changed()`, await the work, then clear the key and emit again. The candidates
 * are not altered here after a write, so a new hand-over state arrives through the next
 * `setInputs`. Each coroutine holds a `QPointer` to the view model and checks it before touching
 * members after an await.
 */
#include "billing/gkv/screens/GkvBundleHandoverViewModel.h"

#include "billing/gkv/GkvBillingCsv.h"
#include "billing/gkv/GkvRunCreation.h"
#include "ui/Launch.h"

#include <QPointer>

namespace tolvane {

// `cache_` takes its loader from `sources_`, not from the moved-from parameter, which relies on
// `sources_` being declared before `cache_` in the class.
GkvBundleHandoverViewModel::GkvBundleHandoverViewModel(Sources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), cache_(sources_.loadDestinations) {
  if (!sources_.now) sources_.now = [] { return DateTime::now(); };
}

// Emits before the reload starts, so the new candidates show at once, grouped by what the cache
// already knows. A second `changed()` follows if the reload brings something in.
void GkvBundleHandoverViewModel::setInputs(GkvBundleInputs inputs) {
  inputs_ = std::move(inputs);
  Q_EMIT changed();
  ui::launch(reloadAcceptanceOffices(), this);
}

// Without an office there is nothing to load for. The signal goes out only if the cache reports
// the load as taken, so a discarded result causes no rebuild.
QCoro::Task<void> GkvBundleHandoverViewModel::reloadAcceptanceOffices() {
  QPointer<GkvBundleHandoverViewModel> self(this);
  if (!inputs_.office) co_return;
  const QList<BillingPayerKey> records = billingPayerKeys(inputs_.candidates, {});
  if (!cache_.needsReload(*inputs_.office, records)) co_return;
  QCoro::Task<bool> loading = cache_.loadAcceptanceOffices(*inputs_.office, records);
  const bool taken = co_await std::move(loading);
  if (self && taken) Q_EMIT changed();
}

GkvBundleView GkvBundleHandoverViewModel::view() const {
  GkvBundleView v;
  v.handedOverExpanded = expanded_;
  v.busyKey = busyKey_;
  v.listBusyKey = listBusyKey_;
  // `loaded` is tested before `failed`: a failure shows only when the inputs are also marked as
  // loaded, otherwise the body stays at `loading`.
  if (!inputs_.loaded) return v;
  if (inputs_.failed) {
    v.body = GkvBundleView::Body::failed;
    return v;
  }
  const GkvAcceptanceOfficeCache& cache = cache_;
  v.groups = groupBundleByAcceptanceOffice(pendingBundleCandidates(inputs_.candidates),
                                           [&cache](const QString& key, const QString& name) {
                                             return cache.destinationFor(key, name, std::nullopt, std::nullopt);
                                           });
  // `empty` speaks of pending prescriptions only; `handedOver` is filled either way and can hold
  // rows beside an empty body.
  v.body = v.groups.isEmpty() ? GkvBundleView::Body::empty : GkvBundleView::Body::groups;
  v.handedOver = recentlyHandedOver(inputs_.candidates, sources_.now().addDays(-kHandedOverDays));
  return v;
}

void GkvBundleHandoverViewModel::toggleHandedOver() {
  expanded_ = !expanded_;
  Q_EMIT changed();
}

QString GkvBundleHandoverViewModel::handoverQuestion(qsizetype count, const QString& label) {
  return prescriptionCountLabel(count) + QStringLiteral(" (") + label +
         QString::fromUtf8(") als an das Abrechnungszentrum übergeben markieren? Sie verschwinden aus der Liste und "
                           "stehen unter „Übergeben\", dort lässt sich das zurücknehmen.");
}

QCoro::Task<void> GkvBundleHandoverViewModel::markGroupHandedOver(GkvBundleOfficeGroup group) {
  QPointer<GkvBundleHandoverViewModel> self(this);
  QList<qint64> ids;
  // Rows without an id can't be written and are left out, so the question and the outcome both
  // count `ids`, not the rows of the card.
  for (const GkvBundleInsurerGroup& insurer : group.insurers)
    for (const GkvBillingCandidate& c : insurer.rows)
      if (c.prescription.id) ids << *c.prescription.id;
  if (ids.isEmpty() || busyKey_) co_return;
  QCoro::Task<bool> asking = sources_.confirm(QStringLiteral("Als übergeben markieren?"),
                                              handoverQuestion(ids.size(), group.destination.label),
                                              QStringLiteral("Als übergeben markieren"));
  const bool confirmed = co_await std::move(asking);
  // `busyKey_` is checked a second time because another write may have started while the dialog
  // was open.
  if (!confirmed || !self || busyKey_) co_return;
  busyKey_ = group.destination.key;
  Q_EMIT changed();
  try {
    QCoro::Task<GkvHandoverResult> writing = sources_.markHandedOver(ids);
    const GkvHandoverResult result = co_await std::move(writing);
    if (!self) co_return;
    // Compares what was stored with what was sent: 5 ids with 4 stored is incomplete and goes to
    // `showError` with the failed patients' names, never to `showInfo`.
    const GkvHandoverOutcome outcome = handoverOutcome(result.stored.size(), ids.size());
    if (outcome.complete) {
      if (sources_.showInfo) sources_.showInfo(outcome.text);
    } else if (sources_.showError) {
      // The card names who is still pending: the ones whose write failed.
      QStringList names;
      for (const GkvBundleInsurerGroup& insurer : group.insurers)
        for (const GkvBillingCandidate& c : insurer.rows)
          if (c.prescription.id && result.failed.contains(*c.prescription.id)) names << gkvPatientName(c);
      sources_.showError(outcome.text + QStringLiteral(" Nicht übergeben: ") + names.join(QStringLiteral(", ")) +
                             QLatin1Char('.'),
                         nullptr);
    }
  } catch (...) {
    if (self && sources_.showError)
      sources_.showError(QStringLiteral("Die Übergabe ließ sich nicht speichern."), std::current_exception());
  }
  // Reached after success, partial success and exception alike, so the key can't stay set and
  // block later hand-overs.
  if (!self) co_return;
  busyKey_.reset();
  Q_EMIT changed();
}

QCoro::Task<void> GkvBundleHandoverViewModel::undoHandover(GkvBillingCandidate candidate) {
  QPointer<GkvBundleHandoverViewModel> self(this);
  if (!candidate.prescription.id || busyKey_) co_return;
  // Shares `busyKey_` with the group hand-over, so only one of the two kinds of write runs at a
  // time. The prefix marks a single prescription: id 12 gives "rx:12".
  busyKey_ = QStringLiteral("rx:") + QString::number(*candidate.prescription.id);
  Q_EMIT changed();
  const QString failed = QStringLiteral("Die Übergabe ließ sich nicht zurücknehmen.");
  try {
    QCoro::Task<bool> writing = sources_.undoHandover(*candidate.prescription.id);
    const bool ok = co_await std::move(writing);
    if (self && !ok && sources_.showError) sources_.showError(failed, nullptr);
  } catch (...) {
    if (self && sources_.showError) sources_.showError(failed, std::current_exception());
  }
  if (!self) co_return;
  busyKey_.reset();
  Q_EMIT changed();
}

// Uses its own key, so `actionsEnabled()` stays true while a list is being built. Without an
// office `build` is not called.
QCoro::Task<void> GkvBundleHandoverViewModel::withPrescriptionList(QString destinationKey,
                                                               std::function<QCoro::Task<void>()> build) {
  QPointer<GkvBundleHandoverViewModel> self(this);
  if (!inputs_.office) co_return;
  listBusyKey_ = destinationKey;
  Q_EMIT changed();
  try {
    // `build` is a by-value parameter and so lives in this coroutine's frame until the awaited
    // task ends; a lambda coroutine needs that, as it reads its captures from the closure.
    QCoro::Task<void> building = build();
    co_await std::move(building);
  } catch (...) {
    if (self && sources_.showError)
      sources_.showError(QStringLiteral("Die Rezeptliste ließ sich nicht erstellen."), std::current_exception());
  }
  if (!self) co_return;
  listBusyKey_.reset();
  Q_EMIT changed();
}

}  // namespace tolvane
