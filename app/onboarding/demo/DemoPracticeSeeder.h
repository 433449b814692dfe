#pragma once
// Fills the signed-in user's practice with the demo data set (DemoData.h)
// through the ordinary data layer: every row goes to the backend first and
// is mirrored locally, like rows a user enters. Each step first looks for
// rows of its kind and reuses them or does nothing, so a second run only
// completes what is missing. Created for one run; UI thread only.

#include "core/DateTime.h"
#include "model/StoredEnums.h"
#include "onboarding/demo/DemoData.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class BackendClient;
class ChildTableRepository;
class ComplaintService;
class EntityRepository;
class JoinTableRepository;
class OfficeService;
class ServiceLocator;
struct OfficeDocument;
struct Treatment;
}  // namespace tolvane

namespace tolvane::onboarding::demo {

// The full text of a practice document ("datenschutz", "einwilligung") as
// the practice uses it; none when it cannot be composed.
using DocumentComposer =
    std::function<std::optional<QString>(const QString& type, const QList<OfficeDocument>&, const std::optional<Office>&)>;

struct DemoSeederContext {
  EntityRepository* entities = nullptr;
  ChildTableRepository* children = nullptr;
  JoinTableRepository* joins = nullptr;
  OfficeService* office = nullptr;
  QPointer<BackendClient> client;
  std::shared_ptr<ComplaintService> complaints;
  // Local now; each step reads it once when it starts.
  std::function<DateTime()> now = [] { return DateTime::now(); };
  // Unset: no consents are written (the step logs that it was left out).
  DocumentComposer composeDocumentText;
};
// The context of the application's data layer, composing the practice's
// documents as a patient reads them.
DemoSeederContext demoSeederContextFrom(ServiceLocator& locator);

// The practice holds data of its own: a live patient whose e-mail address
// is not a demo address. Such a practice is never turned into the demo.
bool practiceHasOwnData(EntityRepository& entities);

class DemoPracticeSeeder {
 public:
  explicit DemoPracticeSeeder(DemoSeederContext context);
  ~DemoPracticeSeeder();

  // Runs the seventeen steps in order; raises the first error a step does
  // not handle itself. Sets the process-wide demoJustSeeded at the end.
  QCoro::Task<void> run();

  InsuranceScope insuranceScope() const { return scope_; }

 private:
  QCoro::Task<void> seedPracticeData();
  QCoro::Task<QList<Treatment>> seedTreatments(qint64 officeId);
  QCoro::Task<QList<qint64>> seedTherapists(qint64 officeId);
  QCoro::Task<void> assignTreatments(QList<qint64> therapistIds, QList<Treatment> treatments);
  QCoro::Task<void> seedWorkingHours(qint64 officeId, QList<qint64> therapistIds);
  QCoro::Task<QList<qint64>> seedPatients(qint64 officeId, QList<qint64> therapistIds);
  QCoro::Task<void> seedComplaints(qint64 officeId, QList<qint64> patientIds);
  QCoro::Task<PrescriptionMap> seedPrescriptions(qint64 officeId, QList<qint64> patientIds);
  QCoro::Task<void> seedAppointments(qint64 officeId, QList<qint64> therapistIds, QList<qint64> patientIds,
                                     PrescriptionMap prescriptions);
  QCoro::Task<void> seedPrescriptionTreatments(PrescriptionMap prescriptions, QList<Treatment> treatments);
  QCoro::Task<void> seedConsents(qint64 officeId, QList<qint64> patientIds);
  QCoro::Task<void> seedInvoices(qint64 officeId, QList<qint64> patientIds, PrescriptionMap prescriptions,
                                 QList<Treatment> treatments);
  QCoro::Task<void> seedExtraBankTransactions(qint64 officeId);
  QCoro::Task<void> seedMessages(qint64 officeId);
  QCoro::Task<void> seedFeedback(qint64 officeId);
  QCoro::Task<void> seedAbsenceRequest(qint64 officeId, QList<qint64> therapistIds);
  QCoro::Task<void> seedWaitlist(qint64 officeId, QList<qint64> patientIds, QList<qint64> therapistIds);

  DemoSeederContext c_;
  InsuranceScope scope_ = InsuranceScope::both;
};

}  // namespace tolvane::onboarding::demo
