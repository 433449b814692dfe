/*
 * Reads and writes the marks that decide whether set-up shows, some in the device's preferences
 * and some in the practice's row at the backend. The row functions first look up the current
 * practice's id, then await the backend, and only after that change the demo flag or log. A write
 * that changed no row is raised as an error, which the callers handle. The reset clears both kinds
 * of marks in one run and, if nothing failed, raises the restart counter that the gate listens to.
 */
#include "onboarding/OnboardingFlags.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"
#include "ui/KitServices.h"
#include "ui/feedback/Toast.h"
#include "ui/guide/TolHint.h"

namespace tolvane::onboarding {

// ---- privacy ----

PrivacyConsentService::PrivacyConsentService(std::shared_ptr<shell::PreferenceStore> preferences)
    : preferences_(std::move(preferences)) {}

// The whole text is compared, so a stored "2026-09-03" differs from "2026-09-03|2026-11-02" and
// asks again. Changing either half of kPrivacyVersion therefore brings the privacy step back on
// devices that had accepted.
bool PrivacyConsentService::needsOnboarding() const {
  if (!preferences_) return false;
  try {
    return preferences_->text(QString::fromLatin1(kPrivacyAcceptedKey)) != QString::fromLatin1(kPrivacyVersion);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ needsOnboarding fehlgeschlagen: ") + QString::fromUtf8(e.what()));
    return false;
  }
}

void PrivacyConsentService::acceptCurrentVersion() {
  // Throws without a store, where the other two methods quietly do nothing, so callers must expect
  // an exception here.
  if (!preferences_) throw std::runtime_error("no preference store");
  preferences_->setText(QString::fromLatin1(kPrivacyAcceptedKey), QString::fromLatin1(kPrivacyVersion));
}

void PrivacyConsentService::clearAcceptance() {
  if (preferences_) preferences_->remove(QString::fromLatin1(kPrivacyAcceptedKey));
}

// ---- the practice row ----

namespace {

// The row of the current practice with its id; none (after `missing` is
// logged) without one.
std::optional<qint64> currentOfficeIdOr(OfficeService& office, const QString& missing) {
  const std::optional<Office> row = office.currentOffice();
  // A row without an id counts as no row, because the writes address the office by that id.
  if (!row || !row->id) {
    log(missing);
    return std::nullopt;
  }
  return row->id;
}

QCoro::Task<void> writeOffice(OfficeService& office, qint64 id, Json fields) {
  QCoro::Task<bool> writing = office.updateOffice(id, std::move(fields));
  // No row changed: the backend refused it or the row is gone; never
  // report that as stored.
  if (!co_await std::move(writing)) throw OfficeNotUpdatedError(id);
}

// The rows of the writes, built outside the coroutines (GCC 12 refuses a
// braced list of string literals in a coroutine's frame).
Json startModeFields(const QString& mode) { return Json{{"start_mode", toStd(mode)}}; }
Json completionFields(std::optional<QString> at) {
  // No time becomes an explicit JSON null under the same key, so the update still names the column
  // it has to clear.
  return Json{{"onboarding_completed_at", at ? Json(toStd(*at)) : Json(nullptr)}};
}

}  // namespace

QCoro::Task<void> storeStartMode(OfficeService& office, QString mode) {
  if (mode != QLatin1String("demo") && mode != QLatin1String("own")) co_return;
  // `office` is a plain reference and may be destroyed while the write is awaited. The QPointer
  // turns null then, and it has to be checked before `office` is touched again.
  QPointer<OfficeService> self(&office);
  const std::optional<qint64> id = currentOfficeIdOr(office, QStringLiteral("No office found to store the start mode."));
  if (!id) co_return;
  co_await writeOffice(office, *id, startModeFields(mode));
  // The row is already stored here; only the flag and the log line are skipped. A write that
  // throws never gets this far, so the flag keeps its old value.
  if (!self) co_return;
  office.demoPracticeFlag().emit(mode == QLatin1String("demo"));
  log(QStringLiteral("✅ Start mode \"%1\" stored for office %2").arg(mode).arg(*id));
}

QString authSessionStamp(BackendClient& client) {
  const std::optional<AuthUser> user = client.auth().currentUser();
  return user ? user->id : QString();
}

QCoro::Task<bool> readStartMode(OfficeService& office, BackendClient& client, std::function<QString()> sessionStamp) {
  QPointer<OfficeService> self(&office);
  QPointer<BackendClient> backend(&client);
  // Taken before the request so that it can be compared after the answer. Without a `sessionStamp`
  // both sides are empty texts and the comparison passes.
  const QString stamp = sessionStamp ? sessionStamp() : QString();
  const std::optional<Office> row = office.currentOffice();
  if (!row || !row->id) {
    office.demoPracticeFlag().emit(false);
    co_return false;
  }
  try {
    QCoro::Task<Json> reading = client.from(QStringLiteral("office"))
                                    .select(QStringLiteral("start_mode"))
                                    .eq(QStringLiteral("id"), *row->id)
                                    .maybeSingle()
                                    .execute();
    const Json answer = co_await std::move(reading);
    if (!self || !backend) co_return false;
    // No row, a missing key, null or a value that is not a string all count as not demo; only the
    // exact text "demo" gives true.
    const bool demo = answer.is_object() && answer.contains("start_mode") && answer["start_mode"].is_string() &&
                      answer["start_mode"].get<std::string>() == "demo";
    // Another sign-in meanwhile: the answer belongs to the previous session.
    if ((sessionStamp ? sessionStamp() : QString()) != stamp) co_return false;
    office.demoPracticeFlag().emit(demo);
    co_return demo;
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Failed to read start_mode: ") + QString::fromUtf8(e.what()));
    // The error may arrive after the await, when the service can already be gone.
    if (self) office.demoPracticeFlag().emit(false);
    co_return false;
  }
}

QCoro::Task<void> markOnboardingCompleted(OfficeService& office) {
  const std::optional<qint64> id =
      currentOfficeIdOr(office, QStringLiteral("No office found to mark onboarding completed."));
  if (!id) co_return;
  const QString now = DateTime::now().toUtc().toIso8601String();
  co_await writeOffice(office, *id, completionFields(now));
  log(QStringLiteral("✅ Marked onboarding completed for office %1").arg(*id));
}

QCoro::Task<void> clearOnboardingCompleted(OfficeService& office) {
  const std::optional<qint64> id = currentOfficeIdOr(office, QStringLiteral("No office found to reset onboarding."));
  if (!id) co_return;
  co_await writeOffice(office, *id, completionFields(std::nullopt));
  log(QStringLiteral("✅ Reset onboarding for office %1").arg(*id));
}

// ---- the reset ----

QCoro::Task<bool> resetOnboarding(ResetContext context) {
  // The button is offered to administrators only; the action checks again.
  if (!context.isAdmin || !context.isAdmin()) co_return false;
  // Raised before the completion mark is cleared, because the gate hands this state to the check
  // that sets the mark by itself. Both ways out below lower it again.
  shell::onboardingResetting().emit(true);
  try {
    // The backend write comes first: if it throws, the local acceptance and the hints have not
    // been touched yet.
    if (context.office) co_await clearOnboardingCompleted(*context.office);
    if (context.privacy) context.privacy->clearAcceptance();
    if (context.preferences) {
      context.preferences->removeWithPrefix(QStringLiteral("one_time_hint_"));
      context.preferences->remove(QStringLiteral("ki_help_hint_seen"));
      // The guide character's muted and dismissed hints.
      context.preferences->removeWithPrefix(QStringLiteral("tol_hint_muted_"));
      context.preferences->removeWithPrefix(QStringLiteral("tol_hint_dismissed_"));
    }
    // Without this the running guide keeps its muted hints until the next start.
    if (const std::shared_ptr<ui::TolHintService> hints = context.hints.lock()) hints->resetHints();
    shell::heldMailsAttention().emit(false);
  } catch (const std::exception&) {
    if (context.toasts)
      context.toasts->showError(context.page,
                                QStringLiteral("Onboarding konnte nicht zurückgesetzt werden. Bitte die "
                                               "Internetverbindung prüfen und erneut versuchen."),
                                std::current_exception());
    shell::onboardingResetting().emit(false);
    co_return false;
  }
  // Lowered before the counter is raised, so the gate handles the restart with the reset already
  // over.
  shell::onboardingResetting().emit(false);
  auto& counter = shell::onboardingRestartCounter();
  // The gate ignores the number and reacts to the change alone; going from 0 to 1 and from 1 to 2
  // both restart it.
  counter.emit(counter.state() + 1);
  // The page may have been closed during the write; its QPointer is null then and the message is
  // dropped.
  if (context.page && context.toasts)
    context.toasts->showInfo(context.page,
                             QStringLiteral("Onboarding und Hilfe-Hinweise zurückgesetzt — es startet gleich neu."));
  co_return true;
}

// Services that are not registered stay null, and the reset skips their part. `office` is a plain
// pointer, so the service has to outlive the run.
ResetContext resetContextFrom(ServiceLocator& locator, std::function<bool()> isAdmin, QWidget* page) {
  ResetContext context;
  if (locator.isRegistered<OfficeService>()) context.office = locator.get<OfficeService>().get();
  if (locator.isRegistered<PrivacyConsentService>()) context.privacy = locator.get<PrivacyConsentService>();
  if (locator.isRegistered<shell::PreferenceStore>()) context.preferences = locator.get<shell::PreferenceStore>();
  if (locator.isRegistered<ui::ToastService>()) context.toasts = locator.get<ui::ToastService>();
  context.isAdmin = std::move(isAdmin);
  context.page = page;
  context.hints = ui::installedKitServices().hints;
  return context;
}

}  // namespace tolvane::onboarding
