#include "records/PendingItems.h"

#include "appointments/PrescriptionListRules.h"
#include "core/Log.h"
#include "shell/ProcessState.h"
#include "shell/scaffold/ScaffoldServices.h"

namespace tolvane::records {

QHash<qint64, int> expiredPrescriptionCountByPatient(const PrescriptionItems& prescriptions,
                                                     const std::optional<QSet<qint64>>& patientIds,
                                                     const QList<Invoice>& invoices, const DateTime& now) {
  QHash<qint64, QList<PrescriptionWithDetails>> byPatient;
  for (const auto& p : prescriptions) {
    if (!p || p->prescription.deleted || !p->prescription.patientId) continue;
    const qint64 patient = *p->prescription.patientId;
    if (patientIds && !patientIds->contains(patient)) continue;
    byPatient[patient] << *p;
  }
  // A prescription's status reads only the invoices naming it; grouping
  // them once keeps the count linear in the data.
  QHash<qint64, QList<Invoice>> invoicesByPrescription;
  for (const Invoice& invoice : invoices)
    if (invoice.prescriptionId) invoicesByPrescription[*invoice.prescriptionId] << invoice;
  QHash<qint64, int> counts;
  for (auto it = byPatient.cbegin(); it != byPatient.cend(); ++it) {
    QList<Invoice> own;
    for (const PrescriptionWithDetails& p : it.value())
      if (p.prescription.id) own << invoicesByPrescription.value(*p.prescription.id);
    int n = 0;
    for (const PrescriptionWithDetails& p : it.value())
      if (statutoryValidityOverdue(p, it.value(), own, now)) ++n;
    if (n >= 1) counts.insert(it.key(), n);
  }
  return counts;
}

PendingResult computePending(const PendingSnapshot& s, const ProposalDiffers& differs, const DateTime& now) {
  PendingResult r;
  const QList<qint64> ids = s.patients.keys();
  const QSet<qint64> patientIds(ids.begin(), ids.end());
  r.expiredByPatient = expiredPrescriptionCountByPatient(s.prescriptions, patientIds, s.invoices, now);
  for (const int n : r.expiredByPatient) r.counts.expiredPrescriptions += n;
  r.counts.changeWishes = countChangeWishes(s.signatures, s.patients, differs);
  r.counts.newDocumentPatients = int(newDocumentCountByPatient(s.images, patientIds).size());
  for (const SentEmail& m : s.messages) {
    if (isFailedMessage(m)) ++r.counts.failedMessages;
    if (isOpenLetter(m)) ++r.counts.openLetters;
    if (awaitsRelease(m, now)) ++r.counts.heldMessages;
  }
  return r;
}

PendingItemsCubit::PendingItemsCubit(Sources sources) : sources_(std::move(sources)) {
  follow<PrescriptionItems>(sources_.prescriptions, [this](const PrescriptionItems& v) { snapshot_.prescriptions = v; });
  follow<QList<Patient>>(sources_.patients, [this](const QList<Patient>& v) {
    snapshot_.patients.clear();
    for (const Patient& p : v)
      if (p.id && !p.deleted) snapshot_.patients.insert(*p.id, p);
  });
  follow<QList<PatientSignature>>(sources_.signatures,
                                  [this](const QList<PatientSignature>& v) { snapshot_.signatures = v; });
  follow<QList<PatientImage>>(sources_.images, [this](const QList<PatientImage>& v) { snapshot_.images = v; });
  follow<QList<Invoice>>(sources_.invoices, [this](const QList<Invoice>& v) {
    snapshot_.invoices.clear();
    for (const Invoice& i : v)
      if (!i.deleted) snapshot_.invoices << i;
  });
  follow<QList<SentEmail>>(sources_.messages, [this](const QList<SentEmail>& v) { snapshot_.messages = v; });
  rebuild();
}

PendingItemsCubit::~PendingItemsCubit() {
  for (Subscription& s : subscriptions_) s.cancel();
}

template <class T>
void PendingItemsCubit::follow(const std::function<Stream<T>()>& source, std::function<void(const T&)> store) {
  if (!source) return;
  subscriptions_.push_back(source().listen(
      [this, store = std::move(store)](const T& value) {
        store(value);
        rebuild();
      },
      // Every source has its handler: a failed stream keeps its last values.
      [this](std::exception_ptr error) {
        ++streamErrors_;
        try {
          if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
          log(QStringLiteral("⚠️ Pending items: a source failed: ") + QString::fromUtf8(e.what()));
        } catch (...) {
          log(QStringLiteral("⚠️ Pending items: a source failed"));
        }
      }));
}

void PendingItemsCubit::rebuild() {
  const DateTime now = sources_.now ? sources_.now() : DateTime::now();
  result_ = computePending(snapshot_, sources_.differs, now);

  const QList<qint64> expiredIds = result_.expiredByPatient.keys();
  shell::expiredPrescriptionPatientIds().emit(QSet<qint64>(expiredIds.begin(), expiredIds.end()));
  shell::expiredPrescriptionCounts().emit(result_.expiredByPatient);

  // Only the entry this counter owns; the others stay as their areas set them.
  const shell::MainNavBadges mine = buildEntries(result_.counts);
  shell::MainNavBadges badges = shell::mainNavBadges().state();
  if (const auto own = mine.constFind(shell::MainNavItemType::patients); own != mine.constEnd())
    badges.insert(shell::MainNavItemType::patients, *own);
  else
    badges.remove(shell::MainNavItemType::patients);
  shell::mainNavBadges().emit(badges);
}

}  // namespace tolvane::records
