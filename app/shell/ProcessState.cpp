/*
 * Holds the state that screens share across the process, and the steps that wipe it when a session
 * ends. Each accessor returns a reference to a function-local static, built on the first call and
 * kept until the process ends, so nothing here resets by itself. State in a StateHolder is changed
 * through emit(), while the plain flags and optionals are written through the reference and notify
 * nobody. The steps take their services from the locator and pass over those not registered, so
 * they also work after a partial start-up. The router slot must be filled once, through
 * initialiseAppRouter(), which also connects the shortcut suppression.
 */
#include "shell/ProcessState.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/sync/DataWindow.h"
#include "data/sync/RealtimeChannels.h"
#include "data/sync/SyncManager.h"
#include "db/ReportDraftStore.h"
#include "model/Appointment.h"
#include "shell/PreferenceStore.h"
#include "shell/page/AreaLinks.h"
#include "shell/version/AppVersionService.h"
#include "ui/guide/TolHint.h"
#include "ui/images/StorageImageCache.h"
#include "ui/images/StoredPdfThumbnail.h"
#include "ui/keyboard/ShortcutRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::shell {

StateHolder<int>& lockAttemptChangeCounter() {
  static StateHolder<int> holder(0);
  return holder;
}

StateHolder<int>& calendarTodayRequests() {
  static StateHolder<int> holder(0);
  return holder;
}

StateHolder<bool>& heldMailsAttention() {
  static StateHolder<bool> holder(false);
  return holder;
}

bool& helpOpening() {
  static bool opening = false;
  return opening;
}

StateHolder<bool>& onboardingSaving() {
  static StateHolder<bool> holder(false);
  return holder;
}

StateHolder<int>& onboardingRestartCounter() {
  static StateHolder<int> holder(0);
  return holder;
}

StateHolder<bool>& onboardingResetting() {
  static StateHolder<bool> holder(false);
  return holder;
}

bool& demoJustSeeded() {
  static bool seeded = false;
  return seeded;
}

bool& leftDemoMarker() {
  static bool left = false;
  return left;
}

StateHolder<int>& assistantOverlayChangeCounter() {
  static StateHolder<int> holder(0);
  return holder;
}

PendingAreaLink& pendingAreaLink() {
  static PendingAreaLink holder;
  return holder;
}

// Replaces a check already stored and returns a fresh token for the new one. The caller keeps the
// token, as clear() needs it.
int UnsavedChangesGuardSlot::store(UnsavedChangesCheck check) {
  check.token = ++nextToken_;
  check_ = std::move(check);
  return check_->token;
}

// A token that is no longer current does nothing. If one page stored with token 7 and the next
// with 8, a late clear(7) from the first leaves the second page's check in place.
void UnsavedChangesGuardSlot::clear(int token) {
  if (check_ && check_->token == token) check_.reset();
}

UnsavedChangesGuardSlot& unsavedChangesGuard() {
  static UnsavedChangesGuardSlot slot;
  return slot;
}

HeldMailOpener& heldMailOpener() {
  static HeldMailOpener opener;
  return opener;
}

PatientPlanningOpener& patientPlanningOpener() {
  static PatientPlanningOpener opener;
  return opener;
}

StateHolder<bool>& lastNameFirst() {
  static StateHolder<bool> holder(false);
  return holder;
}

// Null means that nothing is cut; the same holds for the copied appointment below.
StateHolder<SharedAppointment>& calendarCutAppointment() {
  static StateHolder<SharedAppointment> holder(nullptr);
  return holder;
}

StateHolder<SharedAppointment>& calendarCopiedAppointment() {
  static StateHolder<SharedAppointment> holder(nullptr);
  return holder;
}

namespace {
// One shared empty map serves as the start value and as the reset value, so neither puts a null
// pointer in the holder.
const std::shared_ptr<const AppointmentsByDay>& emptyDays() {
  static const auto empty = std::make_shared<const AppointmentsByDay>();
  return empty;
}
}  // namespace

StateHolder<std::shared_ptr<const AppointmentsByDay>>& calendarAppointmentsByDay() {
  static StateHolder<std::shared_ptr<const AppointmentsByDay>> holder(emptyDays());
  return holder;
}

StateHolder<QSet<qint64>>& attentionPatientIds() {
  // The braces matter: with round ones this line would declare a function instead of a variable.
  static StateHolder<QSet<qint64>> holder{QSet<qint64>()};
  return holder;
}

StateHolder<int>& waitlistFreeSlotCount() {
  static StateHolder<int> holder{0};
  return holder;
}

StateHolder<QHash<qint64, int>>& attentionCountsByPatient() {
  static StateHolder<QHash<qint64, int>> holder{QHash<qint64, int>()};
  return holder;
}

StateHolder<QSet<qint64>>& expiredPrescriptionPatientIds() {
  static StateHolder<QSet<qint64>> holder{QSet<qint64>()};
  return holder;
}

StateHolder<QHash<qint64, int>>& expiredPrescriptionCounts() {
  static StateHolder<QHash<qint64, int>> holder{QHash<qint64, int>()};
  return holder;
}

// Empty means no tab is requested. Tab 0 is a value of its own, so test the optional and not the
// number.
std::optional<int>& pendingPatientTab() {
  static std::optional<int> tab;
  return tab;
}

StateHolder<std::optional<QString>>& calendarPreviewColor() {
  static StateHolder<std::optional<QString>> holder(std::nullopt);
  return holder;
}

// ---------------------------------------------------------------------------

void AppRouterSlot::initialise(Navigator* navigator) {
  if (!navigator) throw std::invalid_argument("appRouter: no navigator given");
  // Even the same navigator is refused a second time; release() has to come first.
  if (navigator_) throw AlreadyInitialisedError("appRouter is already initialised");
  navigator_ = navigator;
}

// Only the navigator that is held can empty the slot, so a late release by an older one does not
// drop its successor.
void AppRouterSlot::release(Navigator* navigator) {
  if (navigator_ == navigator) navigator_ = nullptr;
}

AppRouterSlot& appRouter() {
  static AppRouterSlot slot;
  return slot;
}

ShortcutsSuppressed& shortcutsSuppressed() {
  static ShortcutsSuppressed test;
  return test;
}

namespace {
std::function<bool()>& deviceLockedProbe() {
  static std::function<bool()> probe;
  return probe;
}
}  // namespace

// Replaces the probe set before. An empty function switches the device-lock test off.
void setDeviceLockedProbe(std::function<bool()> probe) { deviceLockedProbe() = std::move(probe); }

// Any one of three conditions is enough: a locked device, a running data import or a required app
// update. A service that is not registered counts as not blocking, and get() is reached only after
// isRegistered().
bool shortcutsSuppressedNow(ServiceLocator& locator) {
  if (const auto& locked = deviceLockedProbe(); locked && locked()) return true;
  if (locator.isRegistered<DataImportMonitor>() && locator.get<DataImportMonitor>()->isImportRunning()) return true;
  return locator.isRegistered<AppVersionService>() && locator.get<AppVersionService>()->updateRequired();
}

// A null or second navigator throws in the first line, before the suppression test is touched. The
// test keeps a pointer to the locator, so the locator must outlive its use.
void initialiseAppRouter(Navigator* navigator, ServiceLocator& locator) {
  appRouter().initialise(navigator);
  ServiceLocator* l = &locator;
  shortcutsSuppressed().install([l] { return shortcutsSuppressedNow(*l); });
  // The registry goes through shortcutsSuppressed() at each query and keeps no copy of the test
  // installed above.
  ui::ShortcutRegistry::instance().setShortcutsSuppressed([] { return shortcutsSuppressed()(); });
}

// ---------------------------------------------------------------------------

QString examinationRecordingsFolderPath() {
  // Only builds the path and creates nothing. The user id keeps accounts on one machine apart:
  // user 1000 gets "tolvane-recordings-1000".
  QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  if (base.isEmpty()) base = QDir::tempPath();
  return QDir(base).filePath(QStringLiteral("tolvane-recordings-%1").arg(qulonglong(::getuid())));
}

QString examinationRecordingsFolder() {
  const QString path = examinationRecordingsFolderPath();
  const QByteArray native = QFile::encodeName(path);
  // An existing name is no error yet, since it is normally the folder of an earlier call; the
  // checks below decide.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error(std::string("recordings folder cannot be created: ") + std::strerror(errno));
  // The temporary location is shared: someone else may have made the name
  // first, or put a link there. Only a real folder of this user counts.
  struct stat st {};
  // lstat() looks at the name itself and not at a link's target, so a link to a folder fails the
  // S_ISDIR test.
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    throw std::runtime_error("recordings folder is not a folder of this user");
  // An own folder with wider rights, such as 0755, is narrowed to 0700 instead of refused.
  if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
    throw std::runtime_error("recordings folder cannot be made private");
  return path;
}

// Returns how many files were really removed; one that cannot be deleted is left without an error.
// Subfolders are not entered.
int deleteExaminationRecordingsIn(const QString& folder) {
  // Both ends are anchored and the ending takes no further dot: "examination_12.wav" matches,
  // "examination_12.wav.bak" and "my_examination_12.wav" do not.
  static const QRegularExpression pattern(QStringLiteral("^examination_\\d+\\.[A-Za-z0-9]+$"));
  const QDir dir(folder);
  if (!dir.exists()) return 0;
  int deleted = 0;
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
  for (const QFileInfo& entry : entries) {
    // isFile() is also true for a link to a file, so links are ruled out separately.
    if (entry.isSymLink() || !entry.isFile()) continue;
    if (!pattern.match(entry.fileName()).hasMatch()) continue;
    if (QFile::remove(entry.filePath())) ++deleted;
  }
  return deleted;
}

// Takes the path without creating the folder; if there is none, the result is 0.
int deleteExaminationRecordings() { return deleteExaminationRecordingsIn(examinationRecordingsFolderPath()); }

// ---------------------------------------------------------------------------

namespace {
// Gives null for a service that is not registered, so the steps can test the pointer.
template <class T>
std::shared_ptr<T> registered(ServiceLocator& locator) {
  return locator.isRegistered<T>() ? locator.get<T>() : nullptr;
}
}  // namespace

// The records go first and the counter rises afterwards, so a listener that reads them again finds
// them gone. The counter rises even without a store.
void clearLockAttemptRecords(PreferenceStore* preferences) {
  if (preferences) preferences->remove(QString::fromLatin1(kLockAttemptInfosKey));
  lockAttemptChangeCounter().emit(lockAttemptChangeCounter().state() + 1);
}

void clearLockAttemptRecordsStep(ServiceLocator& locator) {
  clearLockAttemptRecords(registered<PreferenceStore>(locator).get());
}

void deleteExaminationRecordingsStep(ServiceLocator&) { deleteExaminationRecordings(); }

void removeReportDraftsStep(ServiceLocator& locator) {
  if (auto drafts = registered<db::ReportDraftStore>(locator)) drafts->clearReportDrafts();
  // Drafts an older version kept among the preferences go as well.
  if (auto preferences = registered<PreferenceStore>(locator))
    preferences->removeWithPrefix(QString::fromLatin1(kReportDraftPrefix));
}

void clearImageCachesStep(ServiceLocator&) {
  // The pictures by address with the loads in flight, then the thumbnails;
  // no other area keeps stored pictures in memory.
  ui::StorageImageCache::instance().clear();
  ui::pdfThumbnailCache().clear();
}

// Emits the empty values so that listening views drop the old session's data at once. The
// appointments go back to the shared empty map, not to null. The pending tab is a plain optional,
// so its reset reaches no listener.
void clearCalendarClipboardStep(ServiceLocator&) {
  calendarCutAppointment().emit(nullptr);
  calendarCopiedAppointment().emit(nullptr);
  calendarPreviewColor().emit(std::nullopt);
  calendarAppointmentsByDay().emit(emptyDays());
  attentionPatientIds().emit({});
  attentionCountsByPatient().emit({});
  waitlistFreeSlotCount().emit(0);
  // Patient ids of the practice signed out of stay out of the next session.
  expiredPrescriptionPatientIds().emit({});
  expiredPrescriptionCounts().emit({});
  pendingPatientTab().reset();
}

void resetAssistantHintsStep(ServiceLocator& locator) {
  if (auto hints = registered<ui::TolHintService>(locator)) hints->resetSession();
  if (auto assistant = registered<ui::TolAssistantSession>(locator)) assistant->resetSession();
}

// Only the office service's flag is lowered; demoJustSeeded() and leftDemoMarker() keep their
// values.
void resetDemoStatusStep(ServiceLocator& locator) {
  if (auto office = registered<OfficeService>(locator)) office->demoPracticeFlag().emit(false);
}

void resetBaseLoadStep(ServiceLocator& locator) {
  if (auto sync = registered<SyncManager>(locator)) sync->resetSessionState();
}

// The locator is used only before the co_await. The local shared pointer then keeps the sync
// manager, and with it the child channel manager, from being freed through the locator while the
// channels are removed.
QCoro::Task<void> endPracticeChannelStep(ServiceLocator& locator) {
  // The practice row's channel ("office") has a channel manager of its own
  // beside the tables' (a data import pauses only theirs).
  auto sync = registered<SyncManager>(locator);
  if (!sync) co_return;
  // Found by type and object name, so renaming the object would make this step end silently
  // without removing anything.
  QPointer<RealtimeChannelManager> channels = sync->findChild<RealtimeChannelManager*>(QStringLiteral("office-channel"));
  if (!channels) co_return;
  QCoro::Task<void> removing = channels->removeAll();
  co_await std::move(removing);
}

}  // namespace tolvane::shell
