#pragma once
// The two live consent feeds of the appointment list, over the shared
// signature list (patched, with its changed ids), the practice documents
// and the practice row: the ids of the patients whose privacy and consent
// signatures are both current by the version rule, and the consent block
// status. A change of the documents or the practice row judges every
// signature again (the texts composed once); a change of signatures only
// the patients it touched. Each listener gets its own pipeline, cancelled
// with it. UI thread only.

#include "core/SharedItems.h"
#include "core/Stream.h"
#include "data/readmodels/AppointmentFlags.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "model/ConsentCurrency.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::db {
class AppDatabase;
}

namespace tolvane {

struct ConsentFeedSources {
  Stream<SharedList<PatientSignature>> signatures;
  Stream<QList<OfficeDocument>> documents;
  Stream<std::optional<Office>> office;
  // The local tables: every consent signature, the live documents, the first practice row.
  static ConsentFeedSources of(db::AppDatabase& database);
};

struct ConsentFacts {
  QList<qint64> currentPatientIds;
  QList<officedocs::ConsentBlockStatus> blockStatus;
  bool operator==(const ConsentFacts&) const = default;
};

// Both facts, once all three sources have delivered, again after every change.
Stream<ConsentFacts> watchConsentFacts(ConsentFeedSources sources);
Stream<QList<qint64>> watchPatientsWithCurrentConsents(ConsentFeedSources sources);
Stream<QList<officedocs::ConsentBlockStatus>> watchConsentBlockStatus(ConsentFeedSources sources);

// The block status as the appointment marks read it: one clause per block
// (its hash stands for its text) and the hashes each patient's newest
// consent recorded; empty without blocks with treatments.
QList<ConsentRules> consentRulesOf(const QList<officedocs::ConsentBlockStatus>& status);

// One pipeline of both feeds for every screen of the run: built at the
// first call, kept following the tables by a listener of its own (the
// screens come and go), rebuilt after resetStreams (a new sign-in).
class ConsentFeedHub {
 public:
  explicit ConsentFeedHub(std::function<ConsentFeedSources()> sources);
  Stream<ConsentFacts> facts();
  Stream<QList<qint64>> patientsWithCurrentConsents();
  Stream<QList<officedocs::ConsentBlockStatus>> consentBlockStatus();
  void resetStreams();

 private:
  std::function<ConsentFeedSources()> sources_;
  std::optional<Stream<ConsentFacts>> shared_;
  Subscription keepAlive_;
};

// The appointment list's two consent sources (patients with both
// signatures current, the block rules) from the hub's one pipeline.
void connectConsentFeeds(AppointmentRepository::Sources& sources, std::shared_ptr<ConsentFeedHub> hub);

}  // namespace tolvane
