#pragma once
// The one owner of the main navigation's badges and the patient list's
// expired-prescription marks: it watches the practice's prescriptions,
// patients, proposals, uploads, invoices, messages, bank transactions,
// appointments, therapists, services, the waitlist's free slots, the
// acting person and the practice row and, after every change, recomputes
// every badge from one snapshot of them (profile, calendar, patients,
// therapists, invoices, messages, practice). It publishes the expired
// prescriptions per patient (only when they changed) and the whole badge
// map; no other area writes a badge. A new sign-in's first load follows
// the lists anew, since a sign-out drops the repositories' shared streams.

#include "core/Stream.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "access/ActiveAccess.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/Catalogue.h"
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
  std::optional<PrescriptionItems> rows_;  // the list counted last
  QHash<qint64, QList<Invoice>> invoicesByPrescription_;
  QHash<qint64, int> counts_;
  QSet<qint64> patientIds_;
  int invoicesVersion_ = -1;
  std::optional<DateTime> day_;
};

// Everything the counts are made from.
struct PendingSnapshot {
  PrescriptionItems prescriptions;
  QHash<qint64, Shared<Patient>> patients;  // not deleted, by id: the repository's rows, not copies
  QList<PatientSignature> signatures;
  QList<PatientImage> images;
  QList<Invoice> invoices;
  QList<SentEmail> messages;
  QList<BankTransaction> transactions;
  int dunningPeriodDays = 30;  // the practice's `invoice_dunning_after_days`
  bool messagingEnabled = true;
  bool dataReady = false;  // the first load is done and no onboarding wizard saves
  std::optional<Office> office;
  AppointmentItems appointments;
  QList<Shared<TherapistWithDetails>> therapists;
  std::optional<QList<Treatment>> treatments;  // none until loaded
  std::optional<QList<HeilpraktikerServiceBlock>> serviceBlocks;
  int waitlistFreeSlots = 0;
  bool pinSetup = false;          // the acting person still has to set a PIN
  bool managesAbsences = true;    // as the administrator while no permissions arrived
  bool bankLinkOffered = true;    // unless the public configuration hides it
  bool emailDomainOffered = true;
};

// Online booking on, without automatic confirmation: requests wait for the practice.
bool appointmentRequestsEnabled(const std::optional<Office>& office);
// The practice's unfinished connections among the offered ones (bank link,
// own sender domain), each while not "connected"; 0 without a practice.
int openSetupSteps(const std::optional<Office>& office, bool bankLinkOffered, bool emailDomainOffered);

struct PendingResult {
  PendingCounts counts;
  QHash<qint64, int> expiredByPatient;
};
// A pure function of the snapshot: the same snapshot gives the same result.
PendingResult computePending(const PendingSnapshot& snapshot, const ProposalDiffers& differs, const DateTime& now);
// The same with the expired prescriptions taken from a kept counter.
PendingResult computePending(const PendingSnapshot& snapshot, const ProposalDiffers& differs, const DateTime& now,
                             ExpiredPrescriptionCounter& expired, int invoicesVersion);

class PendingItemsCounter {
 public:
  struct Sources {
    std::function<Stream<PrescriptionItems>()> prescriptions;
    std::function<Stream<SharedList<Patient>>()> patients;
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
    // Asks the backend for the practice's messaging switch, whose answer
    // arrives through messagingChanges: the switch is no column of the
    // local practice row, so a device learns it only by asking.
    std::function<void()> refreshMessaging;
    std::function<bool()> dataReady;
    std::function<Stream<bool>()> dataReadyChanges;
    // An onboarding wizard saving its steps (its rows would count as
    // missing for a moment): now and its changes.
    std::function<bool()> onboardingSaving;
    std::function<Stream<bool>()> onboardingSavingChanges;
    std::function<Stream<AppointmentItems>()> appointments;
    std::function<Stream<TherapistItems>()> therapists;
    std::function<Stream<QList<Treatment>>()> treatments;
    std::function<Stream<QList<HeilpraktikerServiceBlock>>()> serviceBlocks;
    // The number of waitlist entries with a free slot: now and its changes.
    std::function<int()> waitlistFreeSlots;
    std::function<Stream<int>()> waitlistFreeSlotChanges;
    std::function<Stream<access::ActiveAccess>()> access;
    std::function<Stream<RolePermissions>()> permissions;
    // The public configuration's offers, read at every count (unset: offered).
    std::function<bool()> bankLinkOffered;
    std::function<bool()> emailDomainOffered;
    ProposalDiffers differs;
    std::function<DateTime()> now;
  };
  explicit PendingItemsCounter(Sources sources);
  ~PendingItemsCounter();
  PendingItemsCounter(const PendingItemsCounter&) = delete;
  PendingItemsCounter& operator=(const PendingItemsCounter&) = delete;

  const PendingResult& result() const { return result_; }
  const PendingSnapshot& snapshot() const { return snapshot_; }
  // Counts again (the public configuration changed).
  void recount() { rebuild(); }
  // A stream failed: its last values stay in use; told for the log.
  int streamErrors() const { return streamErrors_; }

 private:
  template <class T>
  void follow(const std::function<Stream<T>()>& source, std::function<void(const T&)> store,
              std::vector<Subscription>* into = nullptr);
  void rebuild();
  // The practice's lists, followed anew after a new sign-in's first load.
  void followLists();
  void setDataReady(bool loaded, bool saving);

  Sources sources_;
  PendingSnapshot snapshot_;
  PendingResult result_;
  ExpiredPrescriptionCounter expired_;
  int invoicesVersion_ = 0;
  bool loaded_ = false;
  bool onboardingSaving_ = false;
  std::vector<Subscription> lists_;
  std::vector<Subscription> subscriptions_;
  int streamErrors_ = 0;
  std::optional<qint64> lastOfficeId_;  // the practice the messaging switch was asked for
};

}  // namespace tolvane::records
