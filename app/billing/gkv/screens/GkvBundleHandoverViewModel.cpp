#include "billing/gkv/screens/GkvBundleHandoverViewModel.h"

#include "billing/gkv/GkvBillingCsv.h"
#include "billing/gkv/GkvRunCreation.h"
#include "ui/Launch.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

namespace tolvane {

// The panel tells its messages through its sources: the base's toast
// service is the stateless one of the kit.
GkvBundleHandoverViewModel::GkvBundleHandoverViewModel(Sources sources, QObject* parent)
    : BaseViewModel(GkvBundleHandoverState{}, std::make_shared<ui::AppToastService>()),
      sources_(std::move(sources)),
      cache_(sources_.loadDestinations) {
  setParent(parent);
  if (!sources_.now) sources_.now = [] { return DateTime::now(); };
}

void GkvBundleHandoverViewModel::update(const std::function<void(GkvBundleHandoverState&)>& change) {
  GkvBundleHandoverState next = state();
  change(next);
  emit(std::move(next));
}

void GkvBundleHandoverViewModel::setInputs(GkvBundleInputs inputs) {
  office_ = std::move(inputs.office);
  update([&inputs, this](GkvBundleHandoverState& s) {
    s.candidates = std::move(inputs.candidates);
    s.loaded = inputs.loaded;
    s.failed = inputs.failed;
    s.hasOffice = office_.has_value();
    s.officeId = office_ ? office_->id : std::nullopt;
  });
  ui::launch(reloadAcceptanceOffices(), this);
}

QCoro::Task<void> GkvBundleHandoverViewModel::reloadAcceptanceOffices() {
  QPointer<GkvBundleHandoverViewModel> self(this);
  if (!office_) co_return;
  const QList<BillingPayerKey> records = billingPayerKeys(state().candidates, {});
  if (!cache_.needsReload(*office_, records)) co_return;
  QCoro::Task<bool> loading = cache_.loadAcceptanceOffices(*office_, records);
  const bool taken = co_await std::move(loading);
  if (self && taken) self->update([](GkvBundleHandoverState& s) { ++s.destinationsTaken; });
}

GkvBundleView GkvBundleHandoverViewModel::view() const {
  const GkvBundleHandoverState& s = state();
  GkvBundleView v;
  v.handedOverExpanded = s.handedOverExpanded;
  v.busyKey = s.busyKey;
  v.listBusyKey = s.listBusyKey;
  if (!s.loaded) return v;
  if (s.failed) {
    v.body = GkvBundleView::Body::failed;
    return v;
  }
  const GkvAcceptanceOfficeCache& cache = cache_;
  v.groups = groupBundleByAcceptanceOffice(pendingBundleCandidates(s.candidates),
                                           [&cache](const QString& key, const QString& name) {
                                             return cache.destinationFor(key, name, std::nullopt, std::nullopt);
                                           });
  v.body = v.groups.isEmpty() ? GkvBundleView::Body::empty : GkvBundleView::Body::groups;
  v.handedOver = recentlyHandedOver(s.candidates, sources_.now().addDays(-kHandedOverDays));
  return v;
}

void GkvBundleHandoverViewModel::toggleHandedOver() {
  update([](GkvBundleHandoverState& s) { s.handedOverExpanded = !s.handedOverExpanded; });
}

QString GkvBundleHandoverViewModel::handoverQuestion(qsizetype count, const QString& label) {
  return prescriptionCountLabel(count) + QStringLiteral(" (") + label +
         QString::fromUtf8(") als an das Abrechnungszentrum übergeben markieren? Sie verschwinden aus der Liste und "
                           "stehen unter „Übergeben\", dort lässt sich das zurücknehmen.");
}

QCoro::Task<void> GkvBundleHandoverViewModel::markGroupHandedOver(GkvBundleOfficeGroup group) {
  QPointer<GkvBundleHandoverViewModel> self(this);
  QList<qint64> ids;
  for (const GkvBundleInsurerGroup& insurer : group.insurers)
    for (const GkvBillingCandidate& c : insurer.rows)
      if (c.prescription.id) ids << *c.prescription.id;
  if (ids.isEmpty() || state().busyKey) co_return;
  QCoro::Task<bool> asking = sources_.confirm(QStringLiteral("Als übergeben markieren?"),
                                              handoverQuestion(ids.size(), group.destination.label),
                                              QStringLiteral("Als übergeben markieren"));
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self || state().busyKey) co_return;
  const QString busyKey = group.destination.key;
  update([&busyKey](GkvBundleHandoverState& s) { s.busyKey = busyKey; });
  try {
    QCoro::Task<GkvHandoverResult> writing = sources_.markHandedOver(ids);
    const GkvHandoverResult result = co_await std::move(writing);
    if (!self) co_return;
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
  if (!self) co_return;
  update([](GkvBundleHandoverState& s) { s.busyKey.reset(); });
}

QCoro::Task<void> GkvBundleHandoverViewModel::undoHandover(GkvBillingCandidate candidate) {
  QPointer<GkvBundleHandoverViewModel> self(this);
  if (!candidate.prescription.id || state().busyKey) co_return;
  const QString busyKey = QStringLiteral("rx:") + QString::number(*candidate.prescription.id);
  update([&busyKey](GkvBundleHandoverState& s) { s.busyKey = busyKey; });
  const QString failed = QStringLiteral("Die Übergabe ließ sich nicht zurücknehmen.");
  try {
    QCoro::Task<bool> writing = sources_.undoHandover(*candidate.prescription.id);
    const bool ok = co_await std::move(writing);
    if (self && !ok && sources_.showError) sources_.showError(failed, nullptr);
  } catch (...) {
    if (self && sources_.showError) sources_.showError(failed, std::current_exception());
  }
  if (!self) co_return;
  update([](GkvBundleHandoverState& s) { s.busyKey.reset(); });
}

QCoro::Task<void> GkvBundleHandoverViewModel::withPrescriptionList(QString destinationKey,
                                                                   std::function<QCoro::Task<void>()> build) {
  QPointer<GkvBundleHandoverViewModel> self(this);
  if (!office_) co_return;
  update([&destinationKey](GkvBundleHandoverState& s) { s.listBusyKey = destinationKey; });
  try {
    QCoro::Task<void> building = build();
    co_await std::move(building);
  } catch (...) {
    if (self && sources_.showError)
      sources_.showError(QStringLiteral("Die Rezeptliste ließ sich nicht erstellen."), std::current_exception());
  }
  if (!self) co_return;
  update([](GkvBundleHandoverState& s) { s.listBusyKey.reset(); });
}

}  // namespace tolvane
