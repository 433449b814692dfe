/*
 * Checks the cleanup steps and the process-wide holders they work on, such as counters, clipboard
 * values, the router and the lock probe. Each step takes a ServiceLocator and looks up what it
 * needs there, so the tests pass either an empty locator or one holding just the service in
 * question. The holders outlive a single test: counter checks compare with a value read
 * beforehand, and tests that set a probe or fill the router put them back at the end. File tests
 * work in temporary folders.
 */
#include "shell/ProcessState.h"

#include "core/ServiceLocator.h"
#include "data/sync/DataWindow.h"
#include "db/InvoiceSeenStateStore.h"
#include "model/Appointment.h"
#include "shell/PreferenceStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tolvane::shell {
namespace {

// The QFile closes when the function returns, so the one-byte file is complete on disk before the
// caller goes on.
void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

TEST(ProcessState, ClearingTheLockAttemptRecordTwiceBumpsTheCounterTwice) {
  QTemporaryDir dir;
  PreferenceStore preferences(dir.filePath(QStringLiteral("prefs.ini")));
  preferences.setText(QString::fromLatin1(kLockAttemptInfosKey), QStringLiteral("{}"));
  const int before = lockAttemptChangeCounter().state();
  clearLockAttemptRecords(&preferences);
  EXPECT_FALSE(preferences.contains(QString::fromLatin1(kLockAttemptInfosKey)));
  // The key is already gone here, yet the call counts again: from 4 the counter goes to 5 and then
  // 6, so listeners hear of a clearing that removed nothing.
  clearLockAttemptRecords(&preferences);
  EXPECT_EQ(lockAttemptChangeCounter().state(), before + 2);
}

TEST(ProcessState, RecordingsStepDeletesOnlyExaminationFilesDirectlyInItsFolder) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("recordings"));
  QDir().mkpath(folder + QStringLiteral("/sub"));
  // Each name misses the pattern in one respect: a capital E, a letter in place of the number, no
  // extension, a further suffix after the extension, and a file one folder down.
  const QStringList kept = {QStringLiteral("Examination_12.m4a"), QStringLiteral("examination_a.m4a"),
                            QStringLiteral("examination_12"), QStringLiteral("examination_12.m4a.part~"),
                            QStringLiteral("sub/examination_13.m4a")};
  for (const QString& name : kept) touch(folder + QLatin1Char('/') + name);
  touch(folder + QStringLiteral("/examination_12.m4a"));
  touch(folder + QStringLiteral("/examination_7.JPG"));
  touch(dir.filePath(QStringLiteral("examination_14.m4a")));  // outside the folder

  // The two are examination_12.m4a and examination_7.JPG: neither the kind of extension nor its
  // case matters, while the case of the prefix does.
  EXPECT_EQ(deleteExaminationRecordingsIn(folder), 2);
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/examination_12.m4a")));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/examination_7.JPG")));
  for (const QString& name : kept) EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + name)) << name.toStdString();
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("examination_14.m4a"))));
  EXPECT_EQ(deleteExaminationRecordingsIn(dir.filePath(QStringLiteral("missing"))), 0);
}

// Points TMPDIR at a fresh folder for the life of the object and then restores the former state.
// dir_ is initialised before the constructor's body changes the variable, so the folder itself is
// created under the former temporary path.
class TemporaryTmpDir {
 public:
  TemporaryTmpDir() : saved_(qgetenv("TMPDIR")), wasSet_(qEnvironmentVariableIsSet("TMPDIR")) {
    qputenv("TMPDIR", dir_.path().toUtf8());
  }
  ~TemporaryTmpDir() {
    if (wasSet_) qputenv("TMPDIR", saved_);
    else qunsetenv("TMPDIR");
  }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QByteArray saved_;
  // qgetenv gives an empty array both for an unset and for an empty variable; this flag lets the
  // destructor tell the two apart.
  bool wasSet_;
};

TEST(ProcessState, RecordingsFolderIsPrivateAndTheStepLeavesTheSharedTempFolderAlone) {
  TemporaryTmpDir tmp;
  // The name would match inside the recordings folder, so its survival shows that the step stays
  // within that folder.
  touch(tmp.path() + QStringLiteral("/examination_12.m4a"));  // another program's file
  const QString folder = examinationRecordingsFolder();
  EXPECT_TRUE(folder.startsWith(tmp.path()));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
  // The mask drops the file type bits from st_mode; what is left must be access for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  touch(folder + QStringLiteral("/examination_3.m4a"));

  ServiceLocator locator;
  deleteExaminationRecordingsStep(locator);
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/examination_3.m4a")));
  EXPECT_TRUE(QFileInfo::exists(tmp.path() + QStringLiteral("/examination_12.m4a")));
  EXPECT_EQ(examinationRecordingsFolder(), folder);  // made once, then found
}

TEST(ProcessState, RecordingsFolderRefusesALinkPlacedUnderItsName) {
  TemporaryTmpDir tmp;
  QTemporaryDir elsewhere;
  // The path function only names the folder. Creating the link succeeds because nothing exists
  // there yet, so the link must come before the first call that makes the folder.
  ASSERT_TRUE(QFile::link(elsewhere.path(), examinationRecordingsFolderPath()));
  EXPECT_THROW(examinationRecordingsFolder(), std::runtime_error);
}

TEST(ProcessState, SeenIdsReadNumbersAndNumericTexts) {
  struct Case {
    Json element;
    std::optional<qint64> id;
  };
  // A whole double such as 17.0 counts as an id, while true is not read as 1 and 1e30 lies beyond
  // qint64. The largest qint64 as text must come back exactly, which a detour through double would
  // round up to 2^63.
  const Case cases[] = {{Json(17), 17},          {Json(17.0), 17},          {Json("17"), 17},
                        {Json("x"), std::nullopt}, {Json(nullptr), std::nullopt}, {Json(true), std::nullopt},
                        {Json("9223372036854775807"), 9223372036854775807LL}, {Json(1e30), std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(db::seenIdFromJson(c.element), c.id) << c.element.dump();
}

TEST(ProcessState, TheRouterSlotIsFilledOnce) {
  // No Navigator exists at these addresses; the test just compares the pointers.
  auto* first = reinterpret_cast<Navigator*>(0x10);
  auto* second = reinterpret_cast<Navigator*>(0x20);
  ServiceLocator locator;
  initialiseAppRouter(first, locator);
  EXPECT_EQ(appRouter().navigator(), first);
  EXPECT_THROW(initialiseAppRouter(second, locator), AlreadyInitialisedError);
  EXPECT_EQ(appRouter().navigator(), first);
  EXPECT_TRUE(shortcutsSuppressed().isInstalled());
  EXPECT_FALSE(shortcutsSuppressed()());  // nothing registered: nothing suppresses
  // The function installed earlier asks the probe at each call, so a probe set afterwards changes
  // its answer.
  setDeviceLockedProbe([] { return true; });
  EXPECT_TRUE(shortcutsSuppressed()());
  setDeviceLockedProbe({});
  // The router and the suppression slot belong to the process, so both are emptied for whatever
  // runs next.
  appRouter().release(first);
  shortcutsSuppressed().install({});
  EXPECT_FALSE(appRouter().isInitialised());
}

TEST(ProcessState, ShortcutsAreSuppressedWhileLockedOrWhileAnImportRuns) {
  ServiceLocator locator;
  EXPECT_FALSE(shortcutsSuppressedNow(locator));
  auto imports = std::make_shared<DataImportMonitor>(nullptr);
  locator.registerSingleton<DataImportMonitor>(imports);
  EXPECT_FALSE(shortcutsSuppressedNow(locator));
  imports->setRunningSince(DateTime::now());
  EXPECT_TRUE(shortcutsSuppressedNow(locator));
  // With the import ended first, the next true can come from the lock probe alone.
  imports->setRunningSince(std::nullopt);
  setDeviceLockedProbe([] { return true; });
  EXPECT_TRUE(shortcutsSuppressedNow(locator));
  setDeviceLockedProbe({});
}

TEST(ProcessState, CalendarClipboardStepReturnsTheHoldersToTheirInitialValues) {
  // The holders are filled first, since otherwise the checks below would pass even if the step did
  // nothing.
  calendarCutAppointment().emit(std::make_shared<const AppointmentWithDetails>());
  calendarCopiedAppointment().emit(std::make_shared<const AppointmentWithDetails>());
  calendarPreviewColor().emit(QStringLiteral("#ff0000"));
  auto days = std::make_shared<AppointmentsByDay>();
  (*days)[DateTime::now().dateOnly()] = {};
  calendarAppointmentsByDay().emit(days);
  attentionPatientIds().emit({3});
  attentionCountsByPatient().emit({{3, 2}});
  ServiceLocator locator;
  clearCalendarClipboardStep(locator);
  EXPECT_EQ(calendarCutAppointment().state(), nullptr);
  EXPECT_EQ(calendarCopiedAppointment().state(), nullptr);
  EXPECT_EQ(calendarPreviewColor().state(), std::nullopt);
  // The day map goes back to an empty map and not to null, unlike the two appointments, so readers
  // can dereference it.
  EXPECT_TRUE(calendarAppointmentsByDay().state()->empty());
  EXPECT_TRUE(attentionPatientIds().state().isEmpty());
  EXPECT_TRUE(attentionCountsByPatient().state().isEmpty());
}

TEST(ProcessState, StepsWithoutTheirServicesDoNothing) {
  ServiceLocator locator;
  const int before = lockAttemptChangeCounter().state();
  EXPECT_NO_THROW(removeReportDraftsStep(locator));
  EXPECT_NO_THROW(resetDemoStatusStep(locator));
  EXPECT_NO_THROW(resetBaseLoadStep(locator));
  EXPECT_NO_THROW(clearLockAttemptRecordsStep(locator));
  // Without a PreferenceStore there is no record to remove, but the change is still announced
  // once.
  EXPECT_EQ(lockAttemptChangeCounter().state(), before + 1);  // the counter still moves
}

TEST(ProcessState, ReportDraftStepRemovesOnlyDraftKeys) {
  QTemporaryDir dir;
  ServiceLocator locator;
  auto preferences = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini")));
  locator.registerSingleton<PreferenceStore>(preferences);
  preferences->setText(QStringLiteral("report_draft_1"), QStringLiteral("a"));
  preferences->setText(QStringLiteral("report_draft_2_x"), QStringLiteral("b"));
  preferences->setText(QStringLiteral("office_device_key"), QStringLiteral("k"));
  removeReportDraftsStep(locator);
  EXPECT_FALSE(preferences->contains(QStringLiteral("report_draft_1")));
  EXPECT_FALSE(preferences->contains(QStringLiteral("report_draft_2_x")));
  EXPECT_TRUE(preferences->contains(QStringLiteral("office_device_key")));
}

}  // namespace
}  // namespace tolvane::shell
