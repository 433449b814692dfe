/*
 * Holds the services page's data as one state value: a change copies the current state, alters
 * fields and emits the copy, so the page is told once per change. The constructor fills unset
 * hooks, then subscribes to the repository, office and synchronisation streams, whose deliveries
 * replace their own fields. The filtered lists are worked out from that state and the search
 * controller's text at the moment of the call. Deletes and imports are coroutines that check a
 * QPointer after their await, since the page may close meanwhile. The sport seeding has two
 * triggers, a new treatment list and the end of the first synchronisation, and runs its body once.
 */
#include "practice/catalogue/LeistungenViewModel.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/DefaultCatalogueImport.h"
#include "data/repositories/EntityRepository.h"
#include "data/sync/SyncManager.h"
#include "model/DomainRules.h"
#include "model/Office.h"
#include "model/StoredEnums.h"
#include "model/TextForm.h"
#include "ui/Launch.h"
#include "ui/feedback/Toast.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QCoro/QCoroFuture>

namespace tolvane::practice {

namespace {

// The first list a stream delivers (its error raised).
QCoro::Task<QList<Treatment>> firstTreatmentList(Stream<QList<Treatment>> stream) {
  // Both listeners and the waiting coroutine share the promise and the flag; whichever outcome
  // comes first, a list or an error, settles the future.
  auto promise = std::make_shared<QPromise<QList<Treatment>>>();
  auto done = std::make_shared<bool>(false);
  promise->start();
  QFuture<QList<Treatment>> future = promise->future();
  // A local of the coroutine, so the subscription lasts across the await below and goes when the
  // function returns.
  Subscription sub = stream.listen(
      [promise, done](const QList<Treatment>& rows) {
        // The stream may deliver again before the waiting coroutine resumes; those later lists are
        // dropped.
        if (*done) return;
        *done = true;
        // The result goes in before finish(): a finished future takes no more results.
        promise->addResult(rows);
        promise->finish();
      },
      [promise, done](std::exception_ptr e) {
        // An error after the first list changes nothing; an error before it is thrown by the
        // co_await.
        if (*done) return;
        *done = true;
        promise->setException(e);
        promise->finish();
      });
  const QList<Treatment> rows = co_await future;
  co_return rows;
}

}  // namespace

// Raised and lowered by runImport() alone; the flag is both the lock against a second import and
// what the page shows as busy.
void LeistungenViewModel::setImportRunning(bool running) {
  LeistungenState next = state();
  next.importRunning = running;
  emit(std::move(next));
}

QString LeistungenState::toString() const {
  return records::TextForm("LeistungenState")
      .add("treatments", treatments)
      .add("serviceBlocks", serviceBlocks)
      .add("serviceBlockItems", serviceBlockItems)
      .add("therapists", therapists)
      .add("roomManagementEnabled", roomManagementEnabled)
      .add("gkvEnabled", gkvEnabled)
      .add("showFilter", showFilter)
      .add("filteredInitialConsultation", filteredInitialConsultation)
      .add("onlyOnlineBookable", onlyOnlineBookable)
      .raw("billingFilter", QString::number(int(billingFilter)))
      .add("importRunning", importRunning)
      .add("searchText", searchText)
      .done();
}

// The locator is kept by reference and read long after construction, so it must outlive the view
// model. The toast service is fetched without a registration check, unlike the data services in
// subscribe().
LeistungenViewModel::LeistungenViewModel(ServiceLocator& locator, Hooks hooks)
    : BaseViewModel(LeistungenState{}, locator.get<ui::ToastService>()), locator_(locator), hooks_(std::move(hooks)) {
  // The default hooks capture the locator, not the view model.
  ServiceLocator* l = &locator;
  // Hooks are filled one by one, so a caller can replace a single one and keep the defaults for
  // the rest.
  if (!hooks_.currentOfficeId) hooks_.currentOfficeId = [l] { return l->get<OfficeService>()->currentOfficeId(); };
  if (!hooks_.isInitialLoadDone) {
    // Without a SyncManager this stays false, and the sport seeding then stops at its second
    // check.
    hooks_.isInitialLoadDone = [l] {
      return l->isRegistered<SyncManager>() && l->get<SyncManager>()->initialLoadFinished().state();
    };
  }
  if (!hooks_.allTreatments) {
    hooks_.allTreatments = ownedCoroutine([l]() -> QCoro::Task<QList<Treatment>> {
      co_return co_await firstTreatmentList(l->get<EntityRepository>()->watchWindowed<Treatment>());
    });
  }
  // After the hooks: a stream that delivers while it is being listened to runs the seeding, which
  // calls isInitialLoadDone; an empty std::function would throw there.
  subscribe();
  // The filters read the controller directly through searchQuery(); the copy in the state is what
  // turns typing into a state change the page hears of.
  QObject::connect(&search_, &ui::TextController::changed, this, [this] {
    LeistungenState next = state();
    next.searchText = search_.text();
    emit(std::move(next));
  });
}

LeistungenViewModel::~LeistungenViewModel() = default;

void LeistungenViewModel::dispose() {
  // This subscription was made directly on the flag's stream, not through the base class's
  // listen(), so it is dropped here, before the base class winds up.
  initialLoad_ = Subscription();
  BaseViewModel::dispose();
}

void LeistungenViewModel::subscribe() {
  // Builds an error handler for one stream. The handler holds its own copy of the message and of
  // the this pointer, so it can outlive subscribe(). The data already in the state stays as it
  // was.
  const auto failing = [this](const char* text) {
    const QString message = QString::fromUtf8(text);
    return [this, message](std::exception_ptr e) {
      log(QStringLiteral("❌ ") + message + QStringLiteral(" ") + exceptionText(e));
      toast().showError(page(), message);
    };
  };
  // A service that is not registered leaves its fields at their defaults; therapists, for
  // instance, stays none.
  if (locator_.isRegistered<EntityRepository>()) {
    EntityRepository& entities = *locator_.get<EntityRepository>();
    listen<QList<Treatment>>(
        entities.watchAll<Treatment>(),
        [this](const QList<Treatment>& rows) {
          // Copied at delivery, not at subscription, so what the other streams have brought in the
          // meantime is kept.
          LeistungenState next = state();
          next.treatments = rows;
          emit(std::move(next));
          // Runs for each list delivered; once the seeding has started, the call returns at its
          // first check.
          ui::launch(seedSportTherapiesFromTreatments(rows), this);
        },
        failing("Laden der Behandlungen fehlgeschlagen."));
    listen<QList<HeilpraktikerServiceBlock>>(
        entities.watchAll<HeilpraktikerServiceBlock>(),
        [this](const QList<HeilpraktikerServiceBlock>& rows) {
          LeistungenState next = state();
          next.serviceBlocks = rows;
          emit(std::move(next));
        },
        failing("Laden der Leistungsblöcke fehlgeschlagen."));
    listen<QList<Therapist>>(
        entities.watchAll<Therapist>(),
        [this](const QList<Therapist>& rows) {
          LeistungenState next = state();
          next.therapists = rows;
          emit(std::move(next));
        },
        failing("Laden der Therapeuten fehlgeschlagen."));
  }
  if (locator_.isRegistered<ChildTableRepository>())
    listen<QList<HeilpraktikerServiceBlockItem>>(
        locator_.get<ChildTableRepository>()->watchAll<HeilpraktikerServiceBlockItem>(),
        [this](const QList<HeilpraktikerServiceBlockItem>& rows) {
          LeistungenState next = state();
          next.serviceBlockItems = rows;
          emit(std::move(next));
        },
        failing("Laden der Block-Positionen fehlgeschlagen."));
  if (locator_.isRegistered<OfficeService>())
    listen<std::optional<Office>>(
        locator_.get<OfficeService>()->watchOffice(),
        [this](const std::optional<Office>& office) {
          // No office, or one without a stored value, counts as no room management. Errors of this
          // stream are ignored, which leaves the last flags standing.
          const bool rooms = office && office->roomManagementEnabled.value_or(false);
          // Any scope other than privateOnly turns the flag on, mixed forms included; without an
          // office, insuranceScopeFromText decides from two empty inputs.
          const bool gkv = insuranceScopeFromText(office ? office->insuranceScope : std::nullopt,
                                                  office ? office->gkvEnabled : std::nullopt) !=
                           InsuranceScope::privateOnly;
          // An office row can change in fields this page does not show; without this check each
          // such change would emit an equal state.
          if (rooms == state().roomManagementEnabled && gkv == state().gkvEnabled) return;
          LeistungenState next = state();
          next.roomManagementEnabled = rooms;
          next.gkvEnabled = gkv;
          emit(std::move(next));
        },
        [](std::exception_ptr) {});
  // The second trigger of the seeding, for treatments that arrived before the synchronisation
  // ended. The delivered value is ignored because the seeding asks isInitialLoadDone itself.
  if (locator_.isRegistered<SyncManager>())
    initialLoad_ = locator_.get<SyncManager>()->initialLoadFinished().changes().listen(
        [this](const bool&) { ui::launch(seedSportTherapiesFromTreatments(state().treatments), this); },
        [](std::exception_ptr) {});
}

// ---- derived ----

QString LeistungenViewModel::searchQuery() const { return search_.text().trimmed().toLower(); }

// An empty query is contained in any text, even a missing one, so the callers test for it first
// and skip the pass.
bool LeistungenViewModel::matchesQuery(const std::optional<QString>& text) const {
  return text.value_or(QString()).toLower().contains(searchQuery());
}

QList<Treatment> LeistungenViewModel::physioTreatments() const {
  return treatmentsOfKind(state().treatments, AppointmentType::physiotherapie);
}

QList<Treatment> LeistungenViewModel::sportTreatments() const {
  return treatmentsOfKind(state().treatments, AppointmentType::sporttherapie);
}

// Narrows the list step by step, so all active filters must hold together. The
// initial-consultation filter and the online filter exclude each other: the first keeps what the
// second drops, so both at once give an empty list.
QList<Treatment> LeistungenViewModel::filteredPhysioTreatments() const {
  QList<Treatment> list = physioTreatments();
  // Replaces the captured list by the rows that pass, in their present order.
  const auto keep = [&list](const std::function<bool(const Treatment&)>& pass) {
    QList<Treatment> out;
    for (const Treatment& t : list)
      if (pass(t)) out.append(t);
    list = out;
  };
  if (state().filteredInitialConsultation) keep([](const Treatment& t) { return t.initialConsultation; });
  if (state().billingFilter != TreatmentBillingFilter::all) {
    const TreatmentBillingFilter filter = state().billingFilter;
    keep([filter](const Treatment& t) { return matchesBillingFilter(t, filter); });
    // Sorting here is enough: the passes that follow keep the order. With the other billing
    // filters the order of treatmentsOfKind stays.
    if (filter == TreatmentBillingFilter::bg) list = sortByBgPositionNumber(list);
  }
  if (state().onlyOnlineBookable)
    keep([](const Treatment& t) {
      // A missing withoutTherapist counts as false, so such a treatment stays in the list.
      return t.patientBookable && !t.initialConsultation && !t.withoutTherapist.value_or(false);
    });
  if (!searchQuery().isEmpty())
    keep([this](const Treatment& t) { return matchesQuery(t.name) || matchesQuery(t.shortName); });
  return list;
}

// Of the filters, the search alone applies here; the billing, initial-consultation and online
// settings leave the sport list untouched.
QList<Treatment> LeistungenViewModel::filteredSportTreatments() const {
  const QList<Treatment> sport = sportTreatments();
  if (searchQuery().isEmpty()) return sport;
  QList<Treatment> out;
  for (const Treatment& t : sport)
    if (matchesQuery(t.name) || matchesQuery(t.shortName)) out.append(t);
  return out;
}

// A block is found by its own name or by the name of one of its positions: the search "akup" finds
// a block "Erstbehandlung" that holds a position "Akupunktur".
QList<HeilpraktikerServiceBlock> LeistungenViewModel::filteredServiceBlocks() const {
  const QList<HeilpraktikerServiceBlock>& blocks = state().serviceBlocks;
  if (searchQuery().isEmpty()) return blocks;
  QList<HeilpraktikerServiceBlock> out;
  for (const HeilpraktikerServiceBlock& b : blocks) {
    bool match = matchesQuery(b.name);
    for (const HeilpraktikerServiceBlockItem& item : state().serviceBlockItems) {
      // Stops at the first hit, so a block with several matching positions is listed once.
      if (match) break;
      // Deleted positions do not count, and a block without an id can match by its own name only.
      // The id is tested before it is dereferenced.
      match = !item.deleted && b.id && item.blockId == *b.id && matchesQuery(item.name);
    }
    if (match) out.append(b);
  }
  return out;
}

TeamProfessions LeistungenViewModel::teamProfessions() const {
  // None means the list has not arrived; an empty list that has arrived goes to fromTherapists
  // like any other.
  if (!state().therapists) return TeamProfessions{true, true, true};
  return TeamProfessions::fromTherapists(*state().therapists);
}

// The search text does not count as a filter here, nor does the panel being open.
bool LeistungenViewModel::isFilterActive() const {
  return state().filteredInitialConsultation || state().onlyOnlineBookable || state().billingFilter != TreatmentBillingFilter::all;
}

// ---- operations ----

void LeistungenViewModel::toggleFilterPanel() {
  LeistungenState next = state();
  next.showFilter = !next.showFilter;
  emit(std::move(next));
}

void LeistungenViewModel::setFilteredInitialConsultation(bool value) {
  LeistungenState next = state();
  next.filteredInitialConsultation = value;
  emit(std::move(next));
}

void LeistungenViewModel::setOnlyOnlineBookable(bool value) {
  LeistungenState next = state();
  next.onlyOnlineBookable = value;
  emit(std::move(next));
}

void LeistungenViewModel::setBillingFilter(TreatmentBillingFilter filter) {
  LeistungenState next = state();
  next.billingFilter = filter;
  emit(std::move(next));
}

// Runs a delete and tells its outcome. A false result and an exception end in the same error
// toast, but the exception is also logged. The callable is a by-value parameter and so lives in
// the coroutine's frame until the delete has finished.
QCoro::Task<void> LeistungenViewModel::deleteTold(std::function<QCoro::Task<bool>()> deleting, QString operation,
                                                   QString done, QString failed) {
  QPointer<LeistungenViewModel> self(this);
  bool ok = false;
  try {
    ok = co_await deleting();
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ ") + operation + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
  }
  // The view model went away during the delete: there is no page left to tell.
  if (!self) co_return;
  if (ok)
    toast().showInfo(page(), done);
  else
    toast().showError(page(), failed);
}

// The state is not edited here; its treatments change when the watched stream delivers the next
// list.
QCoro::Task<void> LeistungenViewModel::deleteTreatment(qint64 id) {
  return deleteTold([this, id] { return locator_.get<EntityRepository>()->softDelete<Treatment>(id); },
                    QStringLiteral("deleteTreatment"), QStringLiteral("Behandlung wurde gelöscht."),
                    QStringLiteral("Behandlung konnte nicht gelöscht werden."));
}

QCoro::Task<void> LeistungenViewModel::deleteServiceBlock(qint64 id) {
  return deleteTold([this, id] { return locator_.get<EntityRepository>()->softDelete<HeilpraktikerServiceBlock>(id); },
                    QStringLiteral("deleteServiceBlock"), QStringLiteral("Leistungsblock wurde gelöscht."),
                    QStringLiteral("Leistungsblock konnte nicht gelöscht werden."));
}

// Runs one import from flag to toast. Both outcomes pass the same reset of importRunning, which is
// why the exception is stored first and reported later.
QCoro::Task<void> LeistungenViewModel::runImport(std::function<QCoro::Task<int>(qint64 officeId)> importing,
                                                  QString operation, QString failed, QString addedText,
                                                  QString noneText) {
  // No await lies between this check and the set, so on the UI thread a second press finds the
  // flag already raised.
  if (state().importRunning) co_return;
  setImportRunning(true);
  QPointer<LeistungenViewModel> self(this);
  std::optional<int> count;
  std::exception_ptr failure;
  try {
    // Inside the try because it throws without a practice; that is then told as a failed import
    // and the flag is lowered again.
    const qint64 officeId = hooks_.currentOfficeId();
    count = co_await importing(officeId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  setImportRunning(false);
  // Without a failure the await has returned, so count holds a value in the branches below.
  if (failure) {
    log(QStringLiteral("❌ ") + operation + QStringLiteral(" failed: ") + exceptionText(failure));
    toast().showError(page(), failed, failure);
  } else if (*count > 0) {
    // addedText brings its own leading space: a count of 3 gives "3 Standardbehandlungen
    // importiert."
    toast().showInfo(page(), QString::number(*count) + addedText);
  } else {
    toast().showInfo(page(), noneText);
  }
}

QCoro::Task<void> LeistungenViewModel::importDefaultTreatments() {
  // A second run against the list of the moment would add the same rows again.
  return runImport(
      [this](qint64 officeId) {
        // Read when runImport() calls the lambda, so the catalogue is compared with the list as it
        // is then.
        return importDefaultTreatmentCatalogue(*locator_.get<EntityRepository>(), state().treatments, officeId);
      },
      QStringLiteral("importDefaultTreatments"), QStringLiteral("Standardbehandlungen konnten nicht geladen werden."),
      QStringLiteral(" Standardbehandlungen importiert."),
      QStringLiteral("Alle Standardbehandlungen sind bereits vorhanden."));
}

// Shares importRunning with the treatment import, so neither can start while the other runs.
QCoro::Task<void> LeistungenViewModel::importDefaultSportTherapies() {
  return runImport(
      [this](qint64 officeId) {
        return importSportTherapyDefaults(*locator_.get<EntityRepository>(), officeId, state().treatments);
      },
      QStringLiteral("importDefaultSportTherapies"),
      QStringLiteral("Standard-Sporttherapien konnten nicht geladen werden."),
      QStringLiteral(" Sporttherapie-Behandlung(en) hinzugefügt."),
      QStringLiteral("Keine passenden Standard-Sporttherapien gefunden."));
}

// The list is taken by value because the caller's reference would not last across the awaits. Once
// the flag is set nothing clears it: a run that finds no candidates or fails is not repeated by
// this view model.
QCoro::Task<void> LeistungenViewModel::seedSportTherapiesFromTreatments(QList<Treatment> treatments) {
  // These three exits come before the flag is set, so a trigger that comes too early, or with an
  // empty list, leaves the way open for the next one.
  if (sportSeedingStarted_) co_return;
  if (!hooks_.isInitialLoadDone()) co_return;
  if (treatments.isEmpty()) co_return;
  // Set before the first await: two triggers arriving together seed once.
  sportSeedingStarted_ = true;
  QPointer<LeistungenViewModel> self(this);
  EntityRepository* entities = locator_.get<EntityRepository>().get();
  try {
    // Asked for separately because the state holds the live rows alone, while this list has the
    // deleted ones too.
    const QList<Treatment> all = co_await hooks_.allTreatments();
    if (!self) co_return;
    // One sport treatment is enough to stop, a deleted one included: a practice that has removed
    // its sport therapies does not get them back.
    for (const Treatment& t : all)
      if (isSportTreatment(t)) co_return;
    QList<Treatment> candidates;
    // Candidates come from the live list passed in, not from `all`, so a deleted treatment is not
    // copied.
    for (const Treatment& t : treatments)
      if (isSportTherapyCandidate(t)) candidates.append(t);
    if (candidates.isEmpty()) co_return;
    const qint64 officeId = hooks_.currentOfficeId();
    // The loop works on locals and the repository pointer, not on the view model's members, so the
    // copying goes on if the page closes between two rows.
    for (const Treatment& c : candidates) {
      NewTreatmentFields f;
      f.name = c.name;
      f.shortName = c.shortName;
      f.duration = c.duration;
      f.priceCents = c.priceCents;
      f.officeId = officeId;
      // The copy takes name, short name, duration and price from its source; this field makes it a
      // sport therapy. The source row itself is not changed.
      f.therapyType = QStringLiteral("sporttherapie");
      co_await entities->add(newTreatment(f));
    }
    // Reached when no add has thrown, so the number of candidates stands for the rows.
    logf(QStringLiteral("✅ %1 Sporttherapie-Default(s) aus Behandlungen übernommen."), int(candidates.size()));
  } catch (const std::exception& e) {
    // Logged without a toast: streams trigger the seeding, not a press on the page.
    log(QStringLiteral("❌ Sporttherapie-Defaults konnten nicht angelegt werden: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace tolvane::practice
