#pragma once
// The counter behind the patients' badge of the main navigation and the
// patient list's expired-prescription marks: it watches the practice's
// prescriptions, patients, proposals, uploads, invoices and messages and,
// after every change, recomputes from one snapshot of them. It publishes
// the expired prescriptions per patient (only when they changed) and its
// own badge (patients), leaving the entries other areas
// put into the navigation's badges as they are.

#include "core/Stream.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Invoice.h"
#include "model/Communication.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "records/OpenItemRules.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <vector>
#include <optional>

namespace tolvane::records {

// Per patient (of the set, when one is given): the statutory prescriptions
// whose validity ran out and still await billing. Patients without any are
// left out.
QHash<qint64, int> expiredPrescriptionCountByPatient(const PrescriptionItems& prescriptions,
                                                     const std::optional<QSet<qint64>>& patientIds,
                                                     const QList<Invoice>& invoices, const DateTime& now);

// Everything the counts are made from.
struct PendingSnapshot {
  PrescriptionItems prescriptions;
  QHash<qint64, Patient> patients;  // not deleted, by id
  QList<PatientSignature> signatures;
  QList<PatientImage> images;
  QList<Invoice> invoices;
  QList<SentEmail> messages;
};

struct PendingResult {
  PendingCounts counts;
  QHash<qint64, int> expiredByPatient;
};
// A pure function of the snapshot: the same snapshot gives the same result.
PendingResult computePending(const PendingSnapshot& snapshot, const ProposalDiffers& differs, const DateTime& now);

class PendingItemsCubit {
 public:
  struct Sources {
    std::function<Stream<PrescriptionItems>()> prescriptions;
    std::function<Stream<QList<Patient>>()> patients;
    std::function<Stream<QList<PatientSignature>>()> signatures;
    std::function<Stream<QList<PatientImage>>()> images;
    std::function<Stream<QList<Invoice>>()> invoices;
    std::function<Stream<QList<SentEmail>>()> messages;
    ProposalDiffers differs;
    std::function<DateTime()> now;
  };
  explicit PendingItemsCubit(Sources sources);
  ~PendingItemsCubit();
  PendingItemsCubit(const PendingItemsCubit&) = delete;
  PendingItemsCubit& operator=(const PendingItemsCubit&) = delete;

  const PendingResult& result() const { return result_; }
  // A stream failed: its last values stay in use; told for the log.
  int streamErrors() const { return streamErrors_; }

 private:
  template <class T>
  void follow(const std::function<Stream<T>()>& source, std::function<void(const T&)> store);
  void rebuild();

  Sources sources_;
  PendingSnapshot snapshot_;
  PendingResult result_;
  std::vector<Subscription> subscriptions_;
  int streamErrors_ = 0;
};

}  // namespace tolvane::records
