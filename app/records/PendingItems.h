#pragma once
// The counter behind the patients' badge of the main navigation and the
// patient list's expired-prescription marks: it watches the practice's
// prescriptions, patients, proposals, uploads, invoices and messages and,
// after every change, recomputes from one snapshot of them. It publishes
// the expired prescriptions per patient (only when they changed) and its
// own badges (patients, invoices, communication), leaving the entries
// other areas put into the navigation's badges as they are.

#include "core/Stream.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Invoice.h"
#include "model/Office.h"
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

// The same counts kept between changes: a new list recounts only the
// patients whose prescriptions changed (compared by their shared rows),
// everything when the invoices, the patients or the day changed.
class ExpiredPrescriptionCounter {
 public:
  const QHash<qint64, int>& update(const PrescriptionItems& prescriptions, const QSet<qint64>& patientIds,
                                   const QList<Invoice>& invoices, int invoicesVersion, const DateTime& now);

 private:
  using Group = QList<Shared<PrescriptionWithDetails>>;
  QHash<qint64, Group> groups_;
  QHash<qint64, QList<Invoice>> invoicesByPrescription_;
  QHash<qint64, int> counts_;
  QSet<qint64> patientIds_;
  int invoicesVersion_ = -1;
  std::optional<DateTime> day_;
};

// Everything the counts are made from.
struct PendingSnapshot {
  PrescriptionItems prescriptions;
  QHash<qint64, Patient> patients;  // not deleted, by id
  QList<PatientSignature> signatures;
  QList<PatientImage> images;
  QList<Invoice> invoices;
  QList<SentEmail> messages;
  QList<BankTransaction> transactions;
  int dunningPeriodDays = 30;  // the practice's `invoice_dunning_after_days`
  bool messagingEnabled = true;
  bool dataReady = false;  // the first load of the practice's data is done
};

struct PendingResult {
  PendingCounts counts;
  QHash<qint64, int> expiredByPatient;
};
// A pure function of the snapshot: the same snapshot gives the same result.
PendingResult computePending(const PendingSnapshot& snapshot, const ProposalDiffers& differs, const DateTime& now);
// The same with the expired prescriptions taken from a kept counter.
PendingResult computePending(const PendingSnapshot& snapshot, const ProposalDiffers& differs, const DateTime& now,
                             ExpiredPrescriptionCounter& expired, int invoicesVersion);

class PendingItemsCubit {
 public:
  struct Sources {
    std::function<Stream<PrescriptionItems>()> prescriptions;
    std::function<Stream<QList<Patient>>()> patients;
    std::function<Stream<QList<PatientSignature>>()> signatures;
    std::function<Stream<QList<PatientImage>>()> images;
    std::function<Stream<QList<Invoice>>()> invoices;
    std::function<Stream<QList<SentEmail>>()> messages;
    std::function<Stream<QList<BankTransaction>>()> bankTransactions;
    std::function<Stream<std::optional<Office>>()> office;
    // The practice's messaging switch and whether its data is loaded: the
    // value now and its changes (unset: on, and loaded).
    std::function<bool()> messagingEnabled;
    std::function<Stream<bool>()> messagingChanges;
    std::function<bool()> dataReady;
    std::function<Stream<bool>()> dataReadyChanges;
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
  ExpiredPrescriptionCounter expired_;
  int invoicesVersion_ = 0;
  std::vector<Subscription> subscriptions_;
  int streamErrors_ = 0;
};

}  // namespace tolvane::records
