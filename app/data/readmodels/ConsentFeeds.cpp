/*
 * Combines the latest signatures, documents and practice row into ConsentFacts, from which the two
 * feeds are mapped. The state made for a listener keeps each source's last delivery and one index:
 * documents and the practice row rebuild it, signatures patch it when their list names the changed
 * ids. The hub shares a single such pipeline, and connectConsentFeeds passes its feeds to the
 * appointment list, the block status turned into rules on the way.
 */
#include "data/readmodels/ConsentFeeds.h"

#include "data/repositories/StreamCombiner.h"
#include "db/AppDatabase.h"
#include "db/TableDaos.h"

#include <algorithm>
#include <memory>

namespace tolvane {

ConsentFeedSources ConsentFeedSources::of(db::AppDatabase& database) {
  return ConsentFeedSources{db::patientSignatureDao(database).watchSharedConsentSignatures(),
                            db::officeDocumentDao(database).watchAll(), db::officeDao(database).watchFirstOffice()};
}

Stream<ConsentFacts> watchConsentFacts(ConsentFeedSources sources) {
  struct State {
    std::optional<SharedList<PatientSignature>> signatures;
    std::optional<QList<OfficeDocument>> documents;
    // The outer optional tells whether the source has delivered, the inner one whether there is a
    // practice row: a delivered nullopt still lets the index be built.
    std::optional<std::optional<Office>> office;
    officedocs::ConsentCurrencyIndex index;
    bool built = false;
    Subscription a, b, c;
  };
  return Stream<ConsentFacts>::create([sources](StreamSink<ConsentFacts> sink) {
    auto state = std::make_shared<State>();
    // The callbacks end up in subscriptions the state itself holds, so a strong pointer in them
    // would form a cycle; the returned subscription is the owner.
    std::weak_ptr<State> weak = state;
    const auto deliver = [sink](const State& s) {
      sink.add(ConsentFacts{s.index.currentPatientIds(), s.index.blockStatus()});
    };
    const auto rebuild = [deliver](State& s) {
      if (!s.signatures || !s.documents || !s.office) return;
      s.index.rebuild(*s.documents, *s.office, valuesOf(*s.signatures));
      s.built = true;
      deliver(s);
    };
    const auto onError = [sink](std::exception_ptr e) { sink.addError(std::move(e)); };
    state->a = sources.signatures.listen(
        [weak, rebuild, deliver](const SharedList<PatientSignature>& rows) {
          auto s = weak.lock();
          if (!s) return;
          const ItemChanges& changes = rows.changes();
          s->signatures = rows;
          // The new rows are stored before this, so the rebuild reads them; until documents and
          // office have arrived it returns without delivering.
          if (!s->built || !changes.known) return rebuild(*s);
          if (changes.isEmpty()) return;
          // The list is ordered by id.
          QList<PatientSignature> written;
          // With rows 3, 7 and 9, changed {7} and added {9}, `written` gets rows 7 and 9. An id
          // the list does not hold is skipped.
          for (const QList<qint64>* ids : {&changes.changed, &changes.added})
            for (qint64 id : *ids) {
              const auto it = std::lower_bound(rows.begin(), rows.end(), id, [](const Shared<PatientSignature>& r, qint64 v) {
                return r->id.value_or(0) < v;
              });
              if (it != rows.end() && (*it)->id == id) written << **it;
            }
          s->index.update(written, changes.removed);
          deliver(*s);
        },
        onError);
    state->b = sources.documents.listen(
        [weak, rebuild](const QList<OfficeDocument>& documents) {
          if (auto s = weak.lock()) {
            s->documents = documents;
            rebuild(*s);
          }
        },
        onError);
    state->c = sources.office.listen(
        [weak, rebuild](const std::optional<Office>& office) {
          if (auto s = weak.lock()) {
            s->office = office;
            rebuild(*s);
          }
        },
        onError);
    return Subscription([state] {
      state->a.cancel();
      state->b.cancel();
      state->c.cancel();
    });
  });
}

QList<ConsentRules> consentRulesOf(const QList<officedocs::ConsentBlockStatus>& status) {
  if (status.isEmpty()) return {};
  ConsentRules rules;
  // Only the first status is read, so the result holds at most one set of rules.
  const officedocs::ConsentBlockStatus& s = status.front();
  for (const officedocs::ConsentBlockEntry& block : s.blocks)
    rules.clauses << ClauseRequirement{block.id, block.hash, block.treatmentIds};
  for (auto it = s.signedBlocksByPatient.cbegin(); it != s.signedBlocksByPatient.cend(); ++it) {
    // This creates the patient's entry even when no block is recorded: such a patient is present
    // with an empty hash, not absent.
    QHash<QString, QString>& signedBlocks = rules.signedClauseTexts[it.key()];
    for (auto b = it.value().cbegin(); b != it.value().cend(); ++b) signedBlocks.insert(b.key(), b.value());
  }
  return {rules};
}

ConsentFeedHub::ConsentFeedHub(std::function<ConsentFeedSources()> sources) : sources_(std::move(sources)) {}

Stream<ConsentFacts> ConsentFeedHub::facts() {
  if (shared_) return *shared_;
  shared_ = StreamCombiner::shareLatest(watchConsentFacts(sources_()));
  keepAlive_ = shared_->listen([](const ConsentFacts&) {}, [](std::exception_ptr) {});
  return *shared_;
}

Stream<QList<qint64>> ConsentFeedHub::patientsWithCurrentConsents() {
  // Facts arrive after changes of either half; distinct drops the repeats, so a new block status
  // with patients 4 and 9 unchanged delivers nothing here.
  return facts().map([](const ConsentFacts& f) { return f.currentPatientIds; }).distinct();
}

Stream<QList<officedocs::ConsentBlockStatus>> ConsentFeedHub::consentBlockStatus() {
  return facts().map([](const ConsentFacts& f) { return f.blockStatus; }).distinct();
}

// The next call of facts() asks `sources_` for new streams; until then the hub holds no listener.
void ConsentFeedHub::resetStreams() {
  keepAlive_.cancel();
  shared_.reset();
}

Stream<QList<qint64>> watchPatientsWithCurrentConsents(ConsentFeedSources sources) {
  return watchConsentFacts(std::move(sources)).map([](const ConsentFacts& f) { return f.currentPatientIds; }).distinct();
}

Stream<QList<officedocs::ConsentBlockStatus>> watchConsentBlockStatus(ConsentFeedSources sources) {
  return watchConsentFacts(std::move(sources)).map([](const ConsentFacts& f) { return f.blockStatus; }).distinct();
}

void connectConsentFeeds(AppointmentRepository::Sources& sources, std::shared_ptr<ConsentFeedHub> hub) {
  // The hub is asked when the source is called, not here, so a call after resetStreams reaches the
  // new pipeline; the captured pointer keeps the hub alive.
  sources.patientsWithCompleteBaseConsent = [hub] { return hub->patientsWithCurrentConsents(); };
  sources.consentRules = [hub] { return hub->consentBlockStatus().map(&consentRulesOf); };
}

}  // namespace tolvane
