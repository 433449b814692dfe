/*
 * Recomputes the counts behind the navigation badges from one in-memory snapshot and publishes
 * them through shell-wide streams. The constructor subscribes to the sources; each delivered value
 * is stored in the snapshot and followed by rebuild(), which runs computePending() and emits the
 * results. ExpiredPrescriptionCounter keeps the expired prescriptions between runs and can recount
 * single patients, while the other counts are made anew each time. The list subscriptions are held
 * apart from the rest, so that followLists() can drop and reopen them when the data becomes ready
 * again, after emptying the parts of the snapshot they fill.
 */
#include "records/PendingItems.h"

#include "appointments/BankReceiptRules.h"
#include "appointments/PrescriptionListRules.h"
#include "appointments/TherapistRoles.h"
#include "model/InvoiceMoney.h"
#include "core/Log.h"
#include "shell/ProcessState.h"
#include "shell/scaffold/ScaffoldServices.h"

namespace tolvane::records {

namespace {

// The rule is given the patient's whole group and the invoices of that group, not just the row
// being tested, so callers must pass a complete group. A row without an id brings in no invoices
// but is still tested itself.
int expiredIn(const QList<PrescriptionWithDetails>& group, const QHash<qint64, QList<Invoice>>& invoicesByPrescription,
              const DateTime& now) {
  QList<Invoice> own;
  for (const PrescriptionWithDetails& p : group)
    if (p.prescription->id) own << invoicesByPrescription.value(*p.prescription->id);
  int n = 0;
  for (const PrescriptionWithDetails& p : group)
    if (statutoryValidityOverdue(p, group, own, now)) ++n;
  return n;
}

}  // namespace

// Without patientIds no patient is filtered out; an empty set is a filter too and yields no counts
// at all.
QHash<qint64, int> expiredPrescriptionCountByPatient(const PrescriptionItems& prescriptions,
                                                     const std::optional<QSet<qint64>>& patientIds,
                                                     const QList<Invoice>& invoices, const DateTime& now) {
  QHash<qint64, QList<PrescriptionWithDetails>> byPatient;
  for (const auto& p : prescriptions) {
    // The null test has to come first, because the other two read through the pointer.
    if (!p || p->prescription->deleted || !p->prescription->patientId) continue;
    const qint64 patient = *p->prescription->patientId;
    if (patientIds && !patientIds->contains(patient)) continue;
    byPatient[patient] << *p;
  }
  // A prescription's status reads only the invoices naming it; grouping
  // them once keeps the count linear in the data.
  QHash<qint64, QList<Invoice>> invoicesByPrescription;
  for (const Invoice& invoice : invoices)
    if (invoice.prescriptionId) invoicesByPrescription[*invoice.prescriptionId] << invoice;
  QHash<qint64, int> counts;
  // Zero counts stay out, so the keys are just the affected patients: 2 expired rows for patient 7
  // and none for patient 9 give {7: 2}.
  for (auto it = byPatient.cbegin(); it != byPatient.cend(); ++it)
    if (const int n = expiredIn(it.value(), invoicesByPrescription, now); n >= 1) counts.insert(it.key(), n);
  return counts;
}

// An unset switch reads as off for both settings: booking unset gives false, while booking on with
// the confirmation unset gives true.
bool appointmentRequestsEnabled(const std::optional<Office>& office) {
  return office && office->onlineBookingEnabled.value_or(false) && !office->onlineBookingAutoConfirm.value_or(false);
}

// A status that is not set differs from "connected" and so counts as open. With both offered, the
// bank connected and the domain not, the sum is 0 + 1 = 1; without the domain offer it is 0.
int openSetupSteps(const std::optional<Office>& office, bool bankLinkOffered, bool emailDomainOffered) {
  if (!office) return 0;
  const QString connected = QStringLiteral("connected");
  return (bankLinkOffered && office->bankConnectionStatus != connected ? 1 : 0) +
         (emailDomainOffered && office->emailDomainStatus != connected ? 1 : 0);
}

namespace {

// Takes the expired counts by value: the move below empties this parameter, not the map that a
// kept counter still needs for its next update.
PendingResult countsBesideExpired(const PendingSnapshot& s, const ProposalDiffers& differs, const DateTime& now,
                                  const QSet<qint64>& patientIds, QHash<qint64, int> expired) {
  PendingResult r;
  r.expiredByPatient = std::move(expired);
  for (const int n : r.expiredByPatient) r.counts.expiredPrescriptions += n;
  r.counts.changeWishes = countChangeWishes(s.signatures, s.patients, differs);
  // Counts the keys, so patients and not documents: {7: 3, 9: 1} gives 2.
  r.counts.newDocumentPatients = int(newDocumentCountByPatient(s.images, patientIds).size());
  // The three tests are independent, so one message can raise more than one of these counts.
  for (const SentEmail& m : s.messages) {
    if (isFailedMessage(m)) ++r.counts.failedMessages;
    if (isOpenLetter(m)) ++r.counts.openLetters;
    if (awaitsRelease(m, now)) ++r.counts.heldMessages;
  }
  r.counts.unassignedReceipts = countUnassignedReceipts(s.transactions, s.invoices);
  // Until the data is ready the switch is not reported as off, whatever its value, so loading
  // alone raises nothing here.
  r.counts.messagingOff = s.dataReady && !s.messagingEnabled;
  r.counts.overdueInvoices = countOverdueInvoices(s.invoices, receivedCentsByInvoice(s.transactions),
                                                  invoiceMessageFacts(s.messages), s.dunningPeriodDays, now);
  r.counts.pinSetup = s.pinSetup;
  // With automatic confirmation on, or booking off, requested appointments are left out of the
  // count altogether.
  if (appointmentRequestsEnabled(s.office))
    for (const auto& a : s.appointments)
      if (a && !a->appointment->deleted && a->appointment->status == QLatin1String("requested")) ++r.counts.requests;
  r.counts.waitlistFreeSlots = s.waitlistFreeSlots;
  r.counts.setupSteps = openSetupSteps(s.office, s.bankLinkOffered, s.emailDomainOffered);
  // These counts look for things that are lacking or waiting, and before the first load an empty
  // list cannot be told from one not yet delivered.
  if (s.dataReady) {
    QList<TherapistWithDetails> therapists;
    QList<Therapist> rows;
    for (const auto& t : s.therapists) {
      if (!t) continue;
      therapists << *t;
      rows << t->therapist;
      if (s.managesAbsences) r.counts.absenceRequests += pendingRequestCount(*t);
    }
    r.counts.withoutHours = countTherapistsWithoutWorkingTimes(therapists, s.office);
    // Both lists are optional, so "not delivered" differs from "delivered and empty"; a missing
    // list leaves the count at 0 instead of being taken for empty categories.
    if (s.office && s.treatments && s.serviceBlocks)
      r.counts.emptyCategories = emptyServiceCategoryCount(rows, *s.treatments, *s.serviceBlocks);
  }
  return r;
}

// The snapshot's map holds no deleted patients, so filtering by these ids also drops the
// prescriptions of deleted patients.
QSet<qint64> patientIdsOf(const PendingSnapshot& s) {
  const QList<qint64> ids = s.patients.keys();
  return QSet<qint64>(ids.begin(), ids.end());
}

}  // namespace

PendingResult computePending(const PendingSnapshot& s, const ProposalDiffers& differs, const DateTime& now) {
  const QSet<qint64> patientIds = patientIdsOf(s);
  return countsBesideExpired(s, differs, now, patientIds,
                             expiredPrescriptionCountByPatient(s.prescriptions, patientIds, s.invoices, now));
}

PendingResult computePending(const PendingSnapshot& s, const ProposalDiffers& differs, const DateTime& now,
                             ExpiredPrescriptionCounter& expired, int invoicesVersion) {
  const QSet<qint64> patientIds = patientIdsOf(s);
  return countsBesideExpired(s, differs, now, patientIds,
                             expired.update(s.prescriptions, patientIds, s.invoices, invoicesVersion, now));
}

// Recounts as little as possible in one of two ways: a row-by-row comparison for lists of equal
// length, or a regrouping of the whole list. The number invoicesVersion stands for the invoices:
// while it is unchanged, the list itself is not read. The returned reference points to the
// counter's own map, which the next update changes.
const QHash<qint64, int>& ExpiredPrescriptionCounter::update(const PrescriptionItems& prescriptions,
                                                             const QSet<qint64>& patientIds,
                                                             const QList<Invoice>& invoices, int invoicesVersion,
                                                             const DateTime& now) {
  const DateTime day = now.dateOnly();
  // Validity is compared by calendar day: updates at 09:00 and 17:00 can share their counts, while
  // the first one after midnight counts everybody again. The first call gets here with no day
  // stored and so counts all as well.
  const bool all = invoicesVersion != invoicesVersion_ || patientIds != patientIds_ || !day_ || !(*day_ == day);
  if (invoicesVersion != invoicesVersion_) {
    // The index is renewed before either way of counting starts, since both read it.
    invoicesByPrescription_.clear();
    for (const Invoice& invoice : invoices)
      if (invoice.prescriptionId) invoicesByPrescription_[*invoice.prescriptionId] << invoice;
  }
  // The same patients, invoices and day and a list of the same length: the
  // rows that are not the very rows of the list before name the patients
  // to count again; only their groups are gathered anew.
  if (!all && rows_ && rows_->size() == prescriptions.size()) {
    const auto counted = [&patientIds](const Shared<PrescriptionWithDetails>& p) {
      return p && !p->prescription->deleted && p->prescription->patientId &&
             patientIds.contains(*p->prescription->patientId);
    };
    // Holds the patients of the old and of the new row at each changed position. If a row moves
    // from patient 7 to patient 9, both are touched: 7 has to lose it and 9 to gain it.
    QSet<qint64> touched;
    auto before = rows_->begin();
    for (auto it = prescriptions.begin(); it != prescriptions.end(); ++it, ++before) {
      // Compares addresses, not contents, so an edited prescription is noticed when it arrives as
      // a new shared row. A mere change of order touches patients too, which costs a recount but
      // leaves their numbers right.
      if (it->get() == before->get()) continue;
      for (const Shared<PrescriptionWithDetails>* row : {&*it, &*before})
        if (*row && (*row)->prescription->patientId) touched.insert(*(*row)->prescription->patientId);
    }
    if (!touched.isEmpty()) {
      QHash<qint64, Group> gathered;
      for (const auto& p : prescriptions)
        if (counted(p) && touched.contains(*p->prescription->patientId)) gathered[*p->prescription->patientId] << p;
      // Each touched patient is counted over the complete group, because one changed row can
      // matter to the verdict on its neighbours.
      for (const qint64 patient : touched) {
        const Group group = gathered.value(patient);
        // The last countable row is gone, by deletion, by a move or by losing its patient, so both
        // the group and its count have to go.
        if (group.isEmpty()) {
          groups_.remove(patient);
          counts_.remove(patient);
          continue;
        }
        QList<PrescriptionWithDetails> rows;
        for (const auto& p : group) rows << *p;
        const int n = expiredIn(rows, invoicesByPrescription_, now);
        if (n >= 1) counts_.insert(patient, n);
        else counts_.remove(patient);
        // The stored group must follow the count, as the full pass below compares against it when
        // the length of the list changes later.
        groups_.insert(patient, group);
      }
    }
    // Keeping the list also keeps its rows alive, so a new row cannot appear at the address of an
    // old one and pass for unchanged. Patients, version and day need no update here, as they were
    // found equal above.
    rows_ = prescriptions;
    return counts_;
  }
  QHash<qint64, Group> groups;
  for (const auto& p : prescriptions) {
    if (!p || p->prescription->deleted || !p->prescription->patientId) continue;
    if (!patientIds.contains(*p->prescription->patientId)) continue;
    groups[*p->prescription->patientId] << p;
  }
  // A group counts again when its rows are not the very rows counted before.
  QSet<qint64> touched;
  for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
    const auto before = groups_.constFind(it.key());
    if (all || before == groups_.cend() || *before != it.value()) touched.insert(it.key());
  }
  if (all) counts_.clear();
  // A patient without any group left is not among the touched ones, so the old count has to be
  // removed here.
  for (auto it = groups_.cbegin(); it != groups_.cend(); ++it)
    if (!groups.contains(it.key())) counts_.remove(it.key());
  for (const qint64 patient : touched) {
    QList<PrescriptionWithDetails> group;
    for (const auto& p : groups.value(patient)) group << *p;
    const int n = expiredIn(group, invoicesByPrescription_, now);
    // A patient whose count falls from 1 to 0 loses the entry, which keeps zeros out of the map.
    if (n >= 1) counts_.insert(patient, n);
    else counts_.remove(patient);
  }
  groups_ = std::move(groups);
  rows_ = prescriptions;
  patientIds_ = patientIds;
  invoicesVersion_ = invoicesVersion;
  day_ = day;
  return counts_;
}

// Sources left unset fall back to a default: messaging on, data loaded, no free slots. The closing
// rebuild() publishes a first result even if no stream has delivered anything yet.
PendingItemsCounter::PendingItemsCounter(Sources sources) : sources_(std::move(sources)) {
  followLists();
  snapshot_.messagingEnabled = sources_.messagingEnabled ? sources_.messagingEnabled() : true;
  loaded_ = sources_.dataReady ? sources_.dataReady() : true;
  onboardingSaving_ = sources_.onboardingSaving && sources_.onboardingSaving();
  snapshot_.dataReady = openItemBadgesReady(loaded_, onboardingSaving_);
  snapshot_.waitlistFreeSlots = sources_.waitlistFreeSlots ? sources_.waitlistFreeSlots() : 0;
  follow<bool>(sources_.messagingChanges, [this](const bool& on) { snapshot_.messagingEnabled = on; });
  follow<bool>(sources_.dataReadyChanges, [this](const bool& ready) {
    // Read before setDataReady() overwrites loaded_: only the step from not loaded to loaded
    // reopens the lists, not a repeated "ready".
    const bool renew = ready && !loaded_;
    setDataReady(ready, onboardingSaving_);
    if (renew) followLists();
  });
  follow<bool>(sources_.onboardingSavingChanges, [this](const bool& saving) { setDataReady(loaded_, saving); });
  follow<int>(sources_.waitlistFreeSlotChanges, [this](const int& n) { snapshot_.waitlistFreeSlots = n; });
  follow<access::ActiveAccess>(sources_.access,
                               [this](const access::ActiveAccess& a) { snapshot_.pinSetup = a.needsPinSetup(); });
  follow<RolePermissions>(sources_.permissions, [this](const RolePermissions& p) {
    snapshot_.managesAbsences = p.can(OfficePermission::manageAbsences);
  });
  rebuild();
}

// Both inputs are remembered, because each of the two streams delivers one of them and needs the
// last value of the other.
void PendingItemsCounter::setDataReady(bool loaded, bool saving) {
  loaded_ = loaded;
  onboardingSaving_ = saving;
  snapshot_.dataReady = openItemBadgesReady(loaded, saving);
}

void PendingItemsCounter::followLists() {
  // Cancelled before the values are cleared: a late delivery of the old
  // streams finds no listener.
  lists_.clear();
  lastOfficeId_.reset();  // a new sign-in asks for the messaging switch again
  PendingSnapshot& s = snapshot_;
  s.prescriptions = {};
  s.patients.clear();
  s.signatures.clear();
  s.images.clear();
  s.invoices.clear();
  s.messages.clear();
  s.transactions.clear();
  s.office.reset();
  s.appointments = {};
  s.therapists.clear();
  s.treatments.reset();
  s.serviceBlocks.reset();
  std::vector<Subscription>* into = &lists_;
  follow<PrescriptionItems>(
      sources_.prescriptions, [this](const PrescriptionItems& v) { snapshot_.prescriptions = v; }, into);
  follow<SharedList<Patient>>(
      sources_.patients,
      [this](const SharedList<Patient>& v) {
        snapshot_.patients.clear();
        snapshot_.patients.reserve(v.size());
        // Rows without an id are left out, as the map is keyed by it.
        for (const Shared<Patient>& p : v)
          if (p->id && !p->deleted) snapshot_.patients.insert(*p->id, p);
      },
      into);
  follow<QList<PatientSignature>>(
      sources_.signatures, [this](const QList<PatientSignature>& v) { snapshot_.signatures = v; }, into);
  follow<QList<PatientImage>>(
      sources_.images, [this](const QList<PatientImage>& v) { snapshot_.images = v; }, into);
  follow<QList<Invoice>>(
      sources_.invoices,
      [this](const QList<Invoice>& v) {
        snapshot_.invoices.clear();
        // The expired counter compares this number and not the invoices, so a delivery has to
        // raise it to have the index rebuilt.
        ++invoicesVersion_;
        for (const Invoice& i : v)
          if (!i.deleted) snapshot_.invoices << i;
      },
      into);
  follow<QList<SentEmail>>(
      sources_.messages, [this](const QList<SentEmail>& v) { snapshot_.messages = v; }, into);
  follow<QList<BankTransaction>>(
      sources_.bankTransactions, [this](const QList<BankTransaction>& v) { snapshot_.transactions = v; }, into);
  follow<std::optional<Office>>(
      sources_.office,
      [this](const std::optional<Office>& office) {
        snapshot_.office = office;
        snapshot_.dunningPeriodDays =
            office && office->invoiceDunningAfterDays ? int(*office->invoiceDunningAfterDays) : 30;
        const std::optional<qint64> id = office ? office->id : std::nullopt;
        // Asks once per practice: further deliveries of the same row find the id stored. It is
        // stored before the call, so a delivery arriving during the call does not ask again.
        if (id && id != lastOfficeId_) {
          lastOfficeId_ = id;
          if (sources_.refreshMessaging) sources_.refreshMessaging();
        }
      },
      into);
  follow<AppointmentItems>(
      sources_.appointments, [this](const AppointmentItems& v) { snapshot_.appointments = v; }, into);
  follow<TherapistItems>(
      sources_.therapists,
      [this](const TherapistItems& v) { snapshot_.therapists = QList<Shared<TherapistWithDetails>>(v.begin(), v.end()); },
      into);
  follow<QList<Treatment>>(
      sources_.treatments, [this](const QList<Treatment>& v) { snapshot_.treatments = v; }, into);
  follow<QList<HeilpraktikerServiceBlock>>(
      sources_.serviceBlocks, [this](const QList<HeilpraktikerServiceBlock>& v) { snapshot_.serviceBlocks = v; },
      into);
}

// The listeners capture this, so both sets of subscriptions are cancelled before the members go
// away.
PendingItemsCounter::~PendingItemsCounter() {
  for (Subscription& s : lists_) s.cancel();
  for (Subscription& s : subscriptions_) s.cancel();
}

// Stores each value first and rebuilds second, so the counts include it. An unset source is
// skipped, and without a given vector the subscription goes to the lasting ones.
template <class T>
void PendingItemsCounter::follow(const std::function<Stream<T>()>& source, std::function<void(const T&)> store,
                               std::vector<Subscription>* into) {
  if (!source) return;
  (into ? *into : subscriptions_).push_back(source().listen(
      [this, store = std::move(store)](const T& value) {
        store(value);
        rebuild();
      },
      // Every source has its handler: a failed stream keeps its last values.
      [this](std::exception_ptr error) {
        ++streamErrors_;
        try {
          // Rethrowing is how the message is got out of the pointer; a null one must not be
          // rethrown, so it is counted but not logged.
          if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
          log(QStringLiteral("⚠️ Pending items: a source failed: ") + QString::fromUtf8(e.what()));
        } catch (...) {
          log(QStringLiteral("⚠️ Pending items: a source failed"));
        }
      }));
}

// An unset offer function counts as offered. Both are asked again on each run, which is why
// recount() is enough after a configuration change.
void PendingItemsCounter::rebuild() {
  snapshot_.bankLinkOffered = !sources_.bankLinkOffered || sources_.bankLinkOffered();
  snapshot_.emailDomainOffered = !sources_.emailDomainOffered || sources_.emailDomainOffered();
  const DateTime now = sources_.now ? sources_.now() : DateTime::now();
  result_ = computePending(snapshot_, sources_.differs, now, expired_, invoicesVersion_);

  const QList<qint64> expiredIds = result_.expiredByPatient.keys();
  shell::expiredPrescriptionPatientIds().emit(QSet<qint64>(expiredIds.begin(), expiredIds.end()));
  shell::expiredPrescriptionCounts().emit(result_.expiredByPatient);

  // The whole map: this counter is the badges' one owner.
  shell::mainNavBadges().emit(buildEntries(result_.counts));
  // The mails waiting for release, for the messages entry's hint.
  shell::heldAppointmentMailsCount().emit(result_.counts.heldMessages);
}

}  // namespace tolvane::records
