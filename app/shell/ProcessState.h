#pragma once
// The process-wide state holders that screens of several areas listen to,
// kept outside the service locator, and the bodies of the sign-out clean-up
// steps that reset state owned here or by small stores.
//
// Each holder is reached through its one accessor, which creates it on first
// use; nobody creates a second one, and none is ever replaced, only reset.
// The step bodies do nothing with a service that is not registered; a
// failure propagates to the clean-up runner, which logs it and goes on.
//
// UI thread only.

#include "core/DateTime.h"
#include "core/StateHolder.h"
#include "model/FeatureEnums.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvane {

struct PatientWithDetails;
class ServiceLocator;
struct AppointmentWithDetails;
}  // namespace tolvane

namespace tolvane::shell {

class Navigator;
class PendingAreaLink;
class PreferenceStore;

// ---- change-notifying values ----

// Bumped by one each time the stored lock-attempt records are cleared, so
// that the lock screen reads them again. Only ever grows.
StateHolder<int>& lockAttemptChangeCounter();
// The practice setting to show last names first.
StateHolder<bool>& lastNameFirst();

// The calendar clipboard: a new pointer per cut or copy, so that cutting the
// same appointment again still notifies.
using SharedAppointment = std::shared_ptr<const AppointmentWithDetails>;
StateHolder<SharedAppointment>& calendarCutAppointment();
StateHolder<SharedAppointment>& calendarCopiedAppointment();

// Appointments per day (local midnight), published by the appointment view
// that owns it; shared and never changed once built.
struct DayBefore {
  bool operator()(const DateTime& a, const DateTime& b) const { return a.isBefore(b); }
};
using AppointmentsByDay = std::map<DateTime, QList<SharedAppointment>, DayBefore>;
StateHolder<std::shared_ptr<const AppointmentsByDay>>& calendarAppointmentsByDay();

StateHolder<QSet<qint64>>& attentionPatientIds();
// The number of waitlist entries with a fitting free slot, published by the
// waitlist's matching, read by the main navigation's badges.
StateHolder<int>& waitlistFreeSlotCount();
StateHolder<QHash<qint64, int>>& attentionCountsByPatient();
// The patients with a prescription whose validity ran out and that still
// awaits "abrechenbar", and their number of such prescriptions; published by
// the pending-items counter of patient records, read by the patient list.
StateHolder<QSet<qint64>>& expiredPrescriptionPatientIds();
StateHolder<QHash<qint64, int>>& expiredPrescriptionCounts();
// The tab the patient page opens with next (an index of the full tab order;
// -1 the media tab), set by the screen that opens it and cleared by the
// page that reads it.
std::optional<int>& pendingPatientTab();
// Hex text of 6 or 8 digits with an optional "#"; none: the theme's primary colour.
StateHolder<std::optional<QString>>& calendarPreviewColor();

// Bumped by one for every "jump to today" request (F4); the calendar page
// jumps whenever it changes, also while it is already shown. Only grows.
StateHolder<int>& calendarTodayRequests();
// Set by the appointment flows when an appointment e-mail was held for
// release; the side menu only reads it.
StateHolder<bool>& heldMailsAttention();
// True while the help action prepares and opens the help assistant.
bool& helpOpening();
// The first-start wizard: true exactly while its completion run writes.
StateHolder<bool>& onboardingSaving();
// Bumped by one for every restart of the wizard (the onboarding reset,
// leaving the demo practice); the onboarding gate decides anew. Only grows.
StateHolder<int>& onboardingRestartCounter();
// True while the onboarding reset (or leaving the demo) changes the
// practice row; the gate then does not mark the practice as set up.
StateHolder<bool>& onboardingResetting();
// One-shot marks the onboarding gate takes and clears: the demo practice
// was just seeded (open the calendar), the demo was left for an own
// practice (the wizard restarts at the practice data).
bool& demoJustSeeded();
bool& leftDemoMarker();
// Bumped by one each time the modal dialogs that keep the assistant's
// overlays away are all closed again, so waiting overlays look again.
StateHolder<int>& assistantOverlayChangeCounter();
// The area link waiting for the tab bars of the page it opened (none at
// start); also the UI kit's tab request source (ServiceRegistration).
PendingAreaLink& pendingAreaLink();

// The leave check of the page that holds unsaved patient data, or none. The
// page stores its check when it opens and clears the slot when it goes
// away, but only while the slot still holds its own check (the token).
struct UnsavedChangesCheck {
  QPointer<QWidget> page;
  std::function<bool()> hasUnsavedChanges;
  std::function<void()> discardChanges;
  int token = 0;
};
class UnsavedChangesGuardSlot {
 public:
  const std::optional<UnsavedChangesCheck>& current() const { return check_; }
  // Stores the check and returns its token.
  int store(UnsavedChangesCheck check);
  // Empties the slot when it still holds the check of that token.
  void clear(int token);

 private:
  std::optional<UnsavedChangesCheck> check_;
  int nextToken_ = 0;
};
UnsavedChangesGuardSlot& unsavedChangesGuard();

// ---- the held-mail opener ----

// Opens the review of a held message by its row id, in the given mode.
// The messages area fills it at start-up; areas below it
// call it after a send that ended in a held message, and keep their hint
// toast while it is empty.
using HeldMailOpener = std::function<void(QWidget* context, qint64 sentEmailId, PendingMailMode mode)>;
HeldMailOpener& heldMailOpener();

// ---- the patient planning opener ----

// What a page outside the patients area hands on when it plans a patient's
// appointments: a slot already found, the therapist of it, the wish text, the
// waiting-list entry the appointments serve and the weeks the finder shows.
struct PatientPlanningRequest {
  std::optional<DateTime> preSelectedStart;
  std::optional<qint64> preSelectedTherapistId;
  std::optional<QString> initialAvailability;
  std::optional<qint64> waitlistEntryId;
  std::optional<int> waitlistWeeks;
};
// Opens the planning of the patient's appointments over `context`: the
// finder with the patient's bookable prescription, or the prescription page
// to create one first. The patients area fills it at start-up.
using PatientPlanningOpener =
    std::function<void(QWidget* context, const PatientWithDetails& patient, const PatientPlanningRequest& request)>;
PatientPlanningOpener& patientPlanningOpener();

// ---- the router slot ----

class AlreadyInitialisedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The application's navigator, filled once by the application root.
class AppRouterSlot {
 public:
  Navigator* navigator() const { return navigator_; }
  bool isInitialised() const { return navigator_ != nullptr; }
  // Fills the slot; a second initialisation throws AlreadyInitialisedError.
  void initialise(Navigator* navigator);
  // The root that filled the slot goes away (tests, the end of the run):
  // empties the slot when it still holds that navigator.
  void release(Navigator* navigator);

 private:
  Navigator* navigator_ = nullptr;
};
AppRouterSlot& appRouter();

// ---- whether global shortcuts are ignored now ----

class ShortcutsSuppressed {
 public:
  // False until installed.
  bool operator()() const { return test_ && test_(); }
  bool isInstalled() const { return static_cast<bool>(test_); }
  void install(std::function<bool()> test) { test_ = std::move(test); }

 private:
  std::function<bool()> test_;
};
ShortcutsSuppressed& shortcutsSuppressed();

// Whether the device is locked now; the access area sets it when its access
// session exists (unset: never locked).
void setDeviceLockedProbe(std::function<bool()> probe);

// The body of shortcutsSuppressed: the device is locked; else a data import
// runs (DataImportMonitor); else an update is required
// (AppVersionService). A service that is not registered is skipped.
bool shortcutsSuppressedNow(ServiceLocator& locator);

// What the application root does once: fills the router slot (a second call
// throws AlreadyInitialisedError), installs shortcutsSuppressed over the
// locator and hands it to the kit's shortcut registry.
void initialiseAppRouter(Navigator* navigator, ServiceLocator& locator);

// ---- examination recordings ----

// The folder of this user's examination recordings: a folder of the
// application's own in the temporary location, mode 0700, created when
// missing. The system temp folder is shared by every user and program, so
// recordings never lie there directly. Throws when the folder cannot be made
// or is not a plain folder of this user.
QString examinationRecordingsFolder();
// Its path, without creating it.
QString examinationRecordingsFolderPath();
// Deletes the files directly in `folder` whose name matches
// ^examination_\d+\.[A-Za-z0-9]+$ (case-sensitive); sub-folders and other
// files stay; a failed deletion is skipped. A missing folder gives 0.
int deleteExaminationRecordingsIn(const QString& folder);
int deleteExaminationRecordings();

// ---- sign-out step bodies ----

inline constexpr const char* kLockAttemptInfosKey = "lock_attempt_infos";
inline constexpr const char* kReportDraftPrefix = "report_draft_";

// "Fehlversuche Sperrbildschirm": removes the stored records, then bumps
// lockAttemptChangeCounter (also without a preference store).
void clearLockAttemptRecords(PreferenceStore* preferences);
void clearLockAttemptRecordsStep(ServiceLocator& locator);
// "Untersuchungs-Aufnahmen".
void deleteExaminationRecordingsStep(ServiceLocator& locator);
// "Berichts-Entwürfe": every preference whose key starts with "report_draft_".
void removeReportDraftsStep(ServiceLocator& locator);
// "Bild-Zwischenspeicher": the UI kit's stored-picture holders, the bytes by
// address and the loads in flight (ui::StorageImageCache) and the PDF
// thumbnails (ui::pdfThumbnailCache()).
void clearImageCachesStep(ServiceLocator& locator);
// "Kalender-Zwischenablage" (the holders above): clipboard, preview colour,
// the day map, the attention set and counts back to their initial values.
void clearCalendarClipboardStep(ServiceLocator& locator);
// "Hinweise der Hilfe-Figur": the registered hint service's session reset
// (the shown hint, the gap and the recent taps and searches go), then the
// assistant controller's (its help panel closes at once).
void resetAssistantHintsStep(ServiceLocator& locator);
// "Demo-Status": the office service's demo-practice flag back to false.
void resetDemoStatusStep(ServiceLocator& locator);
// "Basis-Load": both base-load flags of the synchronisation back to false.
void resetBaseLoadStep(ServiceLocator& locator);
// "Praxis-Kanal": the channel manager that holds the practice row's channel
// cancels its retries and removes its channels one by one (a failure is
// logged and the next is removed).
QCoro::Task<void> endPracticeChannelStep(ServiceLocator& locator);

}  // namespace tolvane::shell
