/*
 * Holds two independent services: one writes usage events to a backend table, the other picks the
 * wording patients read. An event row combines the caller's name and properties with platform,
 * version and role; the version is null until `initialise()` or the setter has supplied one. The
 * salutation side keeps the practice's policy text apart from the wording in force, so a patient's
 * choice can be undone.
 */
#include "data/services/UsageEvents.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "model/Salutations.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace tolvane {

QString buildPlatformName() {
#if defined(Q_OS_WIN)
  return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
  return QStringLiteral("linux");
#else
  return QSysInfo::kernelType();
#endif
}

// ---- TrackingService

TrackingService::TrackingService(QPointer<BackendClient> client) : client_(std::move(client)) {}

void TrackingService::initialise() {
  if (initialised_) return;
  initialised_ = true;
  const QString version = QCoreApplication::applicationVersion();
  if (!version.isEmpty()) appVersion_ = version;
}

Json TrackingService::eventRow(const QString& event, const Json& properties) const {
  Json row = Json::object();
  row["event"] = toStd(event);
  // An array, a text or null becomes {}, so the column gets an object in every row.
  row["properties"] = properties.is_object() ? properties : Json::object();
  row["platform"] = toStd(buildPlatformName());
  row["app_version"] = jsonOrNull(appVersion_);
  row["app_role"] = kAppRole;
  return row;
}

QCoro::Task<void> TrackingService::track(QString event, Json properties) {
  try {
    // Built before the first suspension: the service may be gone afterwards.
    QPointer<BackendClient> client = client_;
    if (!client || !client->auth().currentUser()) co_return;
    const Json row = eventRow(event, properties);
    co_await client->from(QString::fromLatin1(kTable)).insert(row).execute();
  } catch (...) {
    log(QStringLiteral("⚠️ Usage event not recorded: ") + errorText(std::current_exception()));
    // Usage events are never retried or reported.
  }
}

// With the source "calendar_planner" and a count of 3 the properties are {"count": 3, "source":
// "calendar_planner"}.
QCoro::Task<void> TrackingService::trackAppointmentsCreated(qint64 count) {
  Json properties = Json::object();
  if (pendingSource_) properties["source"] = toStd(*pendingSource_);
  properties["count"] = count;
  // Cleared before the attempt, so a skipped or failed insert does not hand the source to a later
  // event.
  pendingSource_.reset();
  return track(QStringLiteral("appointment_created"), std::move(properties));
}

// ---- SalutationService

void SalutationService::applyPolicy(const std::optional<QString>& policyText) {
  policyText_ = policyText;
  salutation_ = salutationPolicyFromStored(policyText) == SalutationPolicy::formal ? Salutation::formal
                                                                                    : Salutation::informal;
}

// Leaves `policyText_` alone, because `resetToPolicy()` works from it after the run.
void SalutationService::useForPatient(const std::optional<QString>& patientSalutation) {
  salutation_ = resolveSalutation(policyText_, patientSalutation);
}

void SalutationService::start(Stream<std::optional<Office>> officeRows) {
  if (subscription_.isActive()) return;
  subscription_ = officeRows.listen(
      [this](const std::optional<Office>& office) {
        applyPolicy(office ? office->patientSalutation : std::nullopt);
      },
      [](std::exception_ptr) {});
}

}  // namespace tolvane
