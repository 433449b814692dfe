#pragma once
// Usage events and the practice's salutation.
//
// `TrackingService` records usage events of the practice as rows of the
// backend table `tracking_event` (event, properties, platform, app_version,
// app_role). It never disturbs the caller: nothing is recorded while nobody
// is signed in, and a failed insert is swallowed (not logged, retried or
// queued).
//
// `SalutationService` chooses between the informal ("du") and the formal
// ("Sie") wording of a text that patients read, following the practice
// row's salutation policy.

#include "core/Json.h"
#include "core/Stream.h"
#include "model/Office.h"
#include "model/StoredEnums.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace tolvane {

class BackendClient;

// The platform this build runs on, as sent with usage events and reports:
// "linux", "windows" or "macos".
QString buildPlatformName();

class TrackingService {
 public:
  static constexpr const char* kTable = "tracking_event";
  static constexpr const char* kAppRole = "praxis";

  explicit TrackingService(QPointer<BackendClient> client);

  // The first call keeps the running application's version (the
  // application's version text; none when it is empty); later calls do
  // nothing.
  void initialise();
  const std::optional<QString>& appVersion() const { return appVersion_; }
  void setAppVersion(std::optional<QString> version) { appVersion_ = std::move(version); }

  // The source of the next "appointment_created" event, such as
  // "calendar_planner"; set by the caller that is about to create them.
  const std::optional<QString>& pendingSource() const { return pendingSource_; }
  void setPendingSource(std::optional<QString> source) { pendingSource_ = std::move(source); }

  // The row one event is recorded as (keys in column order).
  Json eventRow(const QString& event, const Json& properties) const;

  // Records one event (properties: a JSON object; anything else counts as
  // none). Finishes when the attempt is over; never fails.
  QCoro::Task<void> track(QString event, Json properties = Json::object());
  // "appointment_created" with the pending source (left out when none) and
  // the count; clears the pending source.
  QCoro::Task<void> trackAppointmentsCreated(qint64 count = 1);

 private:
  QPointer<BackendClient> client_;
  bool initialised_ = false;
  std::optional<QString> appVersion_;
  std::optional<QString> pendingSource_;
};

class SalutationService {
 public:
  explicit SalutationService(Salutation initial = Salutation::informal) : salutation_(initial) {}

  Salutation salutation() const { return salutation_; }
  // The practice's `patient_salutation` text as last seen.
  const std::optional<QString>& policyText() const { return policyText_; }

  // Takes a practice's policy text: formal when it reads as formal, else
  // informal (also for "ask" and for no text).
  void applyPolicy(const std::optional<QString>& policyText);
  // For one patient's run on the device: the patient's own choice when it
  // reads as one, else the practice's policy.
  void useForPatient(const std::optional<QString>& patientSalutation);
  // A choice made during the run.
  void use(Salutation salutation) { salutation_ = salutation; }
  // Back to the practice's policy after a patient's run.
  void resetToPolicy() { applyPolicy(policyText_); }

  // Follows the practice row from now on: each row applies its policy, a
  // missing row applies none (informal). Errors of the stream are ignored.
  // Further calls do nothing while the subscription exists.
  void start(Stream<std::optional<Office>> officeRows);
  bool isStarted() const { return subscription_.isActive(); }

  // The formal text when the practice addresses patients formally, else
  // the informal one.
  QString pick(const QString& informal, const QString& formal) const {
    return salutation_ == Salutation::formal ? formal : informal;
  }

 private:
  Salutation salutation_;
  std::optional<QString> policyText_;
  Subscription subscription_;
};

}  // namespace tolvane
