#pragma once
// The two facts that put the wizard in front of the application: this
// device's accepted privacy version (a local preference) and the practice's
// completion mark (`onboarding_completed_at` of the office row); the
// practice's start mode ("demo" / "own") and its demo flag; and the reset
// that clears the flags and the once-per-person hints.
// UI thread only.

#include "model/FeatureEnums.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tolvane {
class BackendClient;
class OfficeService;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::ui {
class ToastService;
class TolHintService;
}

namespace tolvane::shell {
class PreferenceStore;
}

namespace tolvane::onboarding {

inline constexpr const char* kPrivacyVersion = "2026-09-03|2026-11-02";
inline constexpr const char* kPrivacyAcceptedKey = "privacy_accepted_version";

// Compares, stores and clears the device's accepted privacy version. Holds
// no state of its own; the store is shared with the rest of the device's
// preferences. Without a store nothing is needed and nothing is kept.
class PrivacyConsentService {
 public:
  explicit PrivacyConsentService(std::shared_ptr<shell::PreferenceStore> preferences);

  // True when the stored version is missing or another one. A failed read
  // counts as accepted (logged), so a broken store never locks anyone out.
  bool needsOnboarding() const;
  void acceptCurrentVersion();
  void clearAcceptance();

 private:
  std::shared_ptr<shell::PreferenceStore> preferences_;
};

// Stores "demo" or "own" as the current practice's start mode and follows
// it with the office service's demo flag; other texts are ignored. Without
// a practice row it logs and stores nothing. Errors of the write are
// raised (the start action shows them).
QCoro::Task<void> storeStartMode(OfficeService& office, QString mode);

// Reads the current practice's start mode from the backend and sets the
// demo flag to it; false without a practice, on any error (logged; the flag
// becomes false), and when `sessionStamp` changed meanwhile (the flag then
// keeps its value).
QCoro::Task<bool> readStartMode(OfficeService& office, BackendClient& client, std::function<QString()> sessionStamp);
// The signed-in user's id, "" without a session.
QString authSessionStamp(BackendClient& client);

// Writes the current time (UTC) / null as `onboarding_completed_at`; both
// only log without a practice row. Errors of the write are raised.
QCoro::Task<void> markOnboardingCompleted(OfficeService& office);
QCoro::Task<void> clearOnboardingCompleted(OfficeService& office);

// "Onboarding zurücksetzen": for administrators only (checked again here).
// Clears the completion mark, the privacy acceptance, the once-per-person
// hints and the guide character's hint marks, then raises the restart
// counter. A failure shows an error toast and restarts nothing; what was
// cleared before it stays cleared.
struct ResetContext {
  OfficeService* office = nullptr;
  std::shared_ptr<PrivacyConsentService> privacy;
  std::shared_ptr<shell::PreferenceStore> preferences;
  std::shared_ptr<ui::ToastService> toasts;
  std::function<bool()> isAdmin;
  QPointer<QWidget> page;
  // The running guide's hint service, whose muted hints are held in memory too.
  std::weak_ptr<ui::TolHintService> hints;
};
QCoro::Task<bool> resetOnboarding(ResetContext context);
ResetContext resetContextFrom(ServiceLocator& locator, std::function<bool()> isAdmin, QWidget* page);

}  // namespace tolvane::onboarding
