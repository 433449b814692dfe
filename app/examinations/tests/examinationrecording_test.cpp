// The recording screen's state with a scripted recorder and clock: start,
// pause and resume, the level meter and the silent-microphone warning, the
// 30-minute limit, the recording file in the private folder and its
// removal, and the hand-over to the fill with what it keeps on failure.

#include "ReportTestSupport.h"
#include "core/tests/TaskWait.h"
#include "examinations/recording/ExaminationRecordingPage.h"
#include "examinations/recording/ExaminationRecordingViewModel.h"

#include "shell/WindowCaptionBar.h"
#include "ui/buttons/Buttons.h"
#include "ui/painters/ShapePainters.h"
#include "ui/theme/Theme.h"
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include "ui/ScreenWakeLease.h"
#include "ui/feedback/TextController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tolvane::examinations {
namespace {

using tolvane::testing::await;

// These helpers wrap ready values as tasks. They take their arguments by value, so the coroutine
// frame owns them.
QCoro::Task<bool> answerBool(bool v) { co_return v; }
QCoro::Task<void> done() { co_return; }
// The unreachable co_return makes this a coroutine. The exception is therefore stored in the task
// and rethrown where it is awaited; a plain function would throw out of the call to start()
// itself.
QCoro::Task<void> failing() {
  throw std::runtime_error("no device");
  co_return;
}
QCoro::Task<std::optional<ExaminationRecording>> read(std::optional<ExaminationRecording> r) { co_return r; }

// Writes a real file into the folder as the media recorder does.
class ScriptedRecorder : public ExaminationRecorder {
 public:
  explicit ScriptedRecorder(QString folder) : folder_(std::move(folder)) {}
  // The answers come from public members read at the time of the call, so a test can change them
  // between two starts.
  QCoro::Task<bool> hasInputDevice() override { return answerBool(inputDevice); }
  QCoro::Task<bool> hasPermission() override {
    ++asked;
    return answerBool(permission);
  }
  // The attempt is counted before it can fail, and a failing start leaves no file behind. The
  // number is fixed, so the file name does not depend on the real clock; path stays empty if the
  // file cannot be created.
  QCoro::Task<void> start() override {
    ++starts;
    if (startFails) return failing();
    path = createRecordingFile(folder_, 1735000000000, QStringLiteral("m4a")).value_or(QString());
    return done();
  }
  void pause() override { ++pauses; }
  void resume() override { ++resumes; }
  // Appends to the file start() created. With empty bytes it deletes that file and returns
  // nothing, which is how a test plays a recording that captured no data.
  QCoro::Task<std::optional<ExaminationRecording>> stopAndRead() override {
    QFile f(path);
    if (f.open(QIODevice::Append)) f.write(bytes);
    f.close();
    if (bytes.isEmpty()) {
      QFile::remove(path);
      return read(std::nullopt);
    }
    // The file stays on disk and its path goes along with the bytes. From here on the view model
    // has to see to its removal, which the tests check by listing the folder.
    return read(ExaminationRecording{bytes, QStringLiteral("audio/mp4"), path});
  }
  void cancel() override {
    ++cancels;
    QFile::remove(path);
  }
  bool inputDevice = true;
  bool permission = true;
  bool startFails = false;
  // Emptying this makes the next stopAndRead() return no recording.
  QByteArray bytes = "m4a-bytes";
  QString path;
  int asked = 0, starts = 0, pauses = 0, resumes = 0, cancels = 0;

 private:
  QString folder_;
};

// Keeps what the last call handed over and decides the reply. The duration starts at -1, so a
// missing call cannot be mistaken for a recording of zero length.
struct Fill {
  int calls = 0;
  QByteArray audio;
  qint64 durationMs = -1;
  QStringList fieldIds;
  std::function<ExaminationFillResult()> answer = [] { return ExaminationFillResult{}; };
};

// Calls answer inside the coroutine, so an exception it throws reaches the view model through the
// awaited task, like a failed request. The pointer must outlive the task; it points to a fixture
// member.
QCoro::Task<ExaminationFillResult> runFill(Fill* fill) { co_return fill->answer(); }

// Builds the view model on a temporary folder, a clock moved by hand and a recorded fill.
// GoogleTest constructs a new fixture for every test, so counters, toasts and files start empty.
class DictationTest : public ::testing::Test {
 protected:
  DictationTest() {
    AnamnesisForm form;
    form.name = QStringLiteral("Knie");
    // Two fields that can be filled and two that cannot, so the selection of fields has something
    // to leave out.
    form.fields = anamnesisFieldsText({field("t", AnamnesisFieldType::text), field("s", AnamnesisFieldType::select),
                                       field("i", AnamnesisFieldType::info), field("d", AnamnesisFieldType::drawing)});
    auto scripted = std::make_unique<ScriptedRecorder>(dir.path());
    // The raw pointer is taken before ownership moves into the dependencies. It is valid only
    // while the view model lives.
    recorder = scripted.get();
    ExaminationRecordingDependencies deps;
    deps.toast = toasts;
    deps.recorder = std::move(scripted);
    // Time stands still unless a test changes nowUs.
    deps.nowUs = [this] { return nowUs; };
    deps.fill = [this](QByteArray audio, qint64 ms, QList<AnamnesisField> fields, QString, QString) {
      ++fill.calls;
      fill.audio = audio;
      fill.durationMs = ms;
      // Cleared first, so the list describes the latest call and does not grow across calls.
      fill.fieldIds.clear();
      for (const auto& f : fields) fill.fieldIds << f.id;
      return runFill(&fill);
    };
    vm = std::make_unique<ExaminationRecordingViewModel>(form, QMap<QString, QString>{}, QMap<QString, Json>{},
                                                         std::move(deps));
  }
  static AnamnesisField field(const char* id, AnamnesisFieldType type) {
    AnamnesisField f;
    f.id = QString::fromUtf8(id);
    f.label = f.id;
    f.type = type;
    if (type == AnamnesisFieldType::select) f.options = {QStringLiteral("o. B."), QStringLiteral("auffällig")};
    return f;
  }
  // Moves the clock and then ticks once, however long the step: seconds(29 * 60) is a single tick.
  // The elapsed time must therefore come from the clock and not from the number of ticks.
  void seconds(double s) {
    nowUs += qint64(s * 1e6);
    vm->tick();
  }
  ExaminationRecordingPhase phase() const { return vm->state().phase; }
  QStringList files() const { return QDir(dir.path()).entryList(QDir::Files); }

  QTemporaryDir dir;
  // Starts at one second instead of zero, so a clock reading used directly as elapsed time would
  // be off by a second.
  qint64 nowUs = 1'000'000;
  std::shared_ptr<tolvane::examinations::testing::ShownToasts> toasts = std::make_shared<tolvane::examinations::testing::ShownToasts>();
  ScriptedRecorder* recorder = nullptr;
  Fill fill;
  // Declared last and so destroyed first: its callbacks capture the fixture and use the clock and
  // the fill, which must still exist while it goes.
  std::unique_ptr<ExaminationRecordingViewModel> vm;
};

TEST(RecordingLevels, DecibelsAsTheMeterShowsThem) {
  // The scale is linear from -45 dB to -10 dB and clamped outside: (dB + 45) / 35. So -27.5 gives
  // 17.5 / 35 = 0.5 and -44.9 gives 0.1 / 35.
  const std::pair<double, double> cases[] = {{-70, 0}, {-45, 0}, {-27.5, 0.5}, {-10, 1}, {0, 1}, {-44.9, 0.1 / 35}};
  for (const auto& [dB, shown] : cases) EXPECT_NEAR(displayLevel(dB), shown, 1e-9) << dB;
}

TEST_F(DictationTest, StartPauseResumeCountOnlyTheRecordedTime) {
  // Both calls are made before either is awaited, and together they may start the recorder only
  // once.
  auto first = vm->start();
  auto second = vm->start();  // a second press while the first runs
  await(std::move(first));
  await(std::move(second));
  EXPECT_EQ(recorder->starts, 1);
  EXPECT_EQ(phase(), ExaminationRecordingPhase::recording);
  // The file is made in the private folder, readable by its owner only.
  ASSERT_FALSE(recorder->path.isEmpty());
  EXPECT_EQ(QFileInfo(recorder->path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(recorder->path).constData(), &st), 0);
  // The mask drops the file type bits that st_mode also holds; 0600 is read and write for the
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(QFileInfo(recorder->path).fileName().contains(QRegularExpression(QStringLiteral("^examination_\\d+\\.m4a$"))));

  for (int i = 0; i < 20; ++i) seconds(1);
  vm->pause();
  EXPECT_EQ(phase(), ExaminationRecordingPhase::paused);
  // Only the clock moves here, without a tick, so the pause has to be left out when resume() and
  // the next tick do their sums.
  nowUs += 60'000'000;  // a minute paused
  vm->resume();
  seconds(1);
  // 20 s before the pause and 1 s after it; with the pause counted it would be 81 s.
  EXPECT_EQ(vm->state().elapsedUs, 21'000'000);
  EXPECT_EQ(recorder->pauses, 1);
  EXPECT_EQ(recorder->resumes, 1);
}

TEST_F(DictationTest, AQuietMicrophoneWarnsAfterThreeSecondsAndIsNotSent) {
  await(vm->start());
  // Anything at or below -45 dB is shown as level 0, so this counts as no signal.
  vm->level(-70);
  seconds(2);
  EXPECT_FALSE(vm->state().noSignal);
  // 3.5 s of silence in all, past the three-second threshold; at 2 s the warning was still off.
  seconds(1.5);
  EXPECT_TRUE(vm->state().noSignal);
  for (int i = 0; i < 160; ++i) vm->level(-27.5);
  // 161 levels were reported, the silent one included; the history is capped at 150.
  EXPECT_EQ(vm->state().levelHistory.size(), 150);
  EXPECT_DOUBLE_EQ(vm->state().level, 0.5);
  EXPECT_FALSE(vm->state().noSignal);  // something was heard: the warning goes
}

// Silence stops finish() before the fill is called, but the audio is kept. Retrying then sends the
// same recording without another check for silence.
TEST_F(DictationTest, ASilentRecordingFailsAndCanBeSentAllTheSame) {
  await(vm->start());
  vm->level(-80);
  seconds(5);
  EXPECT_EQ(await(vm->finish()), std::nullopt);
  EXPECT_EQ(phase(), ExaminationRecordingPhase::failed);
  EXPECT_TRUE(vm->state().silentRecording);
  EXPECT_EQ(fill.calls, 0);
  ASSERT_TRUE(vm->canRetryFill());
  // The scripted answer is an empty result, and that still counts as success; only a missing
  // result means failure.
  EXPECT_TRUE(await(vm->retryFill()).has_value());
  EXPECT_EQ(fill.calls, 1);
  EXPECT_EQ(fill.audio, QByteArray("m4a-bytes"));
  // The clock counts in microseconds, the fill gets milliseconds: 5,000,000 become 5000.
  EXPECT_EQ(fill.durationMs, 5000);
  EXPECT_TRUE(files().isEmpty());  // sent: the recording is gone
}

TEST_F(DictationTest, ThirtyMinutesFinishByThemselves) {
  int finished = 0;
  // The view model only reports that the limit is reached; acting on it is up to whoever sets this
  // callback.
  vm->onMaxDuration = [&] { ++finished; };
  await(vm->start());
  seconds(29 * 60);
  EXPECT_EQ(finished, 0);
  // This brings the total to exactly 30 minutes, so the limit is inclusive.
  seconds(60);
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(toasts->shown.contains(QStringLiteral("Die Aufnahme hat die Höchstdauer erreicht und wird ausgewertet.")));
}

// After a network or server error the user can try again, so phase and file are kept. An answer
// that the audio was empty makes the recording worthless: the file goes and the screen is ready
// for a new one.
TEST_F(DictationTest, FillFailuresKeepTheRecordingUnlessItHeldNoAudio) {
  struct Case {
    ExaminationFillFailure failure;
    ExaminationRecordingPhase after;
    bool kept;
  };
  const Case cases[] = {
      {ExaminationFillFailure(ExaminationFillErrorKind::network, QStringLiteral("Keine Verbindung")),
       ExaminationRecordingPhase::failed, true},
      {ExaminationFillFailure(ExaminationFillErrorKind::server, QStringLiteral("Serverfehler")),
       ExaminationRecordingPhase::failed, true},
      {ExaminationFillFailure(ExaminationFillErrorKind::noSpeech, QStringLiteral("Nichts"), QStringLiteral("audio_empty")),
       ExaminationRecordingPhase::ready, false},
  };
  for (const Case& c : cases) {
    const ExaminationFillFailure failure = c.failure;
    // The failure is captured by value, so the stored answer does not depend on the loop's
    // variables.
    fill.answer = [failure]() -> ExaminationFillResult { throw failure; };
    await(vm->start());
    // Without an audible level, finish() would stop at the silence check and never reach the
    // scripted failure.
    vm->level(-20);
    seconds(4);
    EXPECT_EQ(await(vm->finish()), std::nullopt);
    EXPECT_EQ(phase(), c.after) << c.failure.what();
    EXPECT_EQ(vm->holdsRecording(), c.kept);
    EXPECT_EQ(files().size(), c.kept ? 1 : 0);
    EXPECT_EQ(toasts->shown.last(), c.failure.message());
    // Removes a kept file and returns to ready, which also lets the next case start on the same
    // view model.
    vm->teardown();  // leaving the screen
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(phase(), ExaminationRecordingPhase::ready);
  }
}

// Empty fields are sent as long as there are any; once all are filled, all are sent again. Here
// that goes from t and s, to s alone, to t and s.
TEST_F(DictationTest, WhatIsSentAndWhatCountsAsAnEdit) {
  EXPECT_EQ(vm->fieldsToFill().size(), 2);  // info and drawing never
  vm->textControllers().value(QStringLiteral("t"))->setText(QStringLiteral("frei"));
  EXPECT_TRUE(vm->hasEdits());
  QStringList ids;
  for (const auto& f : vm->fieldsToFill()) ids << f.id;
  EXPECT_EQ(ids, QStringList{QStringLiteral("s")});
  vm->setValue(QStringLiteral("s"), "o. B.");
  ids.clear();
  for (const auto& f : vm->fieldsToFill()) ids << f.id;
  EXPECT_EQ(ids, (QStringList{QStringLiteral("t"), QStringLiteral("s")}));  // all filled: all are sent
  EXPECT_TRUE(vm->needsLeaveConfirmation());
}

// The device is checked before the permission: with both missing, the toast speaks of the missing
// microphone.
TEST_F(DictationTest, NoMicrophoneOrAFailingStartStayReady) {
  // A machine without a microphone and a microphone the user did not allow
  // say different things; neither starts.
  const struct {
    bool inputDevice;
    bool permission;
    const char* toast;
  } refusals[] = {
      {false, true, "Kein Mikrofon gefunden. Bitte ein Mikrofon anschließen und erneut starten."},
      {false, false, "Kein Mikrofon gefunden. Bitte ein Mikrofon anschließen und erneut starten."},
      {true, false, "Kein Zugriff auf das Mikrofon. Bitte in den Systemeinstellungen erlauben."},
  };
  for (const auto& r : refusals) {
    recorder->inputDevice = r.inputDevice;
    recorder->permission = r.permission;
    await(vm->start());
    EXPECT_EQ(phase(), ExaminationRecordingPhase::ready) << r.toast;
    EXPECT_EQ(toasts->shown.last(), QString::fromUtf8(r.toast));
    // The recorder is shared by all rounds, so zero means that none of the refusals so far reached
    // start().
    EXPECT_EQ(recorder->starts, 0) << r.toast;
  }
  recorder->inputDevice = true;
  recorder->permission = true;
  // Now the checks pass and the recorder itself throws; the view model must turn that into a toast
  // and stay ready.
  recorder->startFails = true;
  await(vm->start());
  EXPECT_EQ(phase(), ExaminationRecordingPhase::ready);
  EXPECT_EQ(toasts->shown.last(), QStringLiteral("Aufnahme konnte nicht gestartet werden."));
  recorder->startFails = false;
  // The start succeeds this time, but stopping yields no recording. That leads back to ready, not
  // to the failed phase of a silent recording, as there is nothing to send again.
  recorder->bytes.clear();
  await(vm->start());
  EXPECT_EQ(await(vm->finish()), std::nullopt);
  EXPECT_EQ(toasts->shown.last(), QStringLiteral("Es wurde nichts aufgenommen. Bitte erneut aufnehmen."));
  EXPECT_EQ(phase(), ExaminationRecordingPhase::ready);
}

TEST_F(DictationTest, TheScreenKeepsTheDisplayOnUntilItGoes) {
  // The lease counter is shared by the whole process, so the test compares with the count before
  // and does not expect a fixed number.
  const int before = ui::ScreenWakeLease::instance().holders();
  EXPECT_GE(before, 1);  // this screen's lease
  // Destroying the view model gives back exactly one lease. The fixture's recorder pointer dangles
  // from here on.
  vm.reset();
  EXPECT_EQ(ui::ScreenWakeLease::instance().holders(), before - 1);
}

// An existing file is never reused: 42 is taken by the first call, so the second gets 43. A
// missing folder yields no path and is not created.
TEST(RecordingFiles, ATakenNameMovesToTheNextNumber) {
  QTemporaryDir dir;
  const auto a = createRecordingFile(dir.path(), 42, QStringLiteral("m4a"));
  const auto b = createRecordingFile(dir.path(), 42, QStringLiteral("m4a"));
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->endsWith(QStringLiteral("/examination_42.m4a")));
  EXPECT_TRUE(b->endsWith(QStringLiteral("/examination_43.m4a")));
  EXPECT_FALSE(createRecordingFile(dir.filePath(QStringLiteral("missing")), 1, QStringLiteral("m4a")));
}

TEST(RecordingTexts, TimerAndLimit) {
  // The countdown replaces the fixed text from 25 minutes on: at 29:51, 9 s are left, shown as
  // 0:09. Past the limit it stays at 0:00. The timer adds hours when needed: 3723 s are 1:02:03.
  // The LL suffix matters there, as 3723 million overflows a 32-bit int.
  const std::tuple<qint64, const char*, const char*> cases[] = {
      {0, "00:00", "Höchstens 30 Minuten"},
      {(24 * 60 + 59) * 1'000'000LL, "24:59", "Höchstens 30 Minuten"},
      {25 * 60 * 1'000'000LL, "25:00", "Endet automatisch in 5:00"},
      {(29 * 60 + 51) * 1'000'000LL, "29:51", "Endet automatisch in 0:09"},
      {31 * 60 * 1'000'000LL, "31:00", "Endet automatisch in 0:00"},
      {3723 * 1'000'000LL, "1:02:03", "Endet automatisch in 0:00"}};
  for (const auto& [us, time, limit] : cases) {
    EXPECT_EQ(recordingTimeText(us), QString::fromUtf8(time));
    EXPECT_EQ(recordingLimitText(us, std::chrono::minutes(30)), QString::fromUtf8(limit));
  }
}

// A coroutine for the same reason as failing(): the error must come out of the awaited task, not
// out of the call.
QCoro::Task<ExaminationFillResult> unavailable() {
  throw ExaminationFillFailure(ExaminationFillErrorKind::server, QStringLiteral("Der Bogen konnte nicht ausgefüllt werden. Bitte erneut versuchen."));
  co_return ExaminationFillResult{};
}

// The route of a form with one text field "Befund" for appointment 40.
shell::ExaminationRecordingRouteArgs oneFieldRecordingArgs() {
  AnamnesisField text;
  text.id = QStringLiteral("t");
  text.label = QStringLiteral("Befund");
  shell::ExaminationRecordingRouteArgs args;
  AnamnesisForm form;
  form.id = 3;
  form.name = QStringLiteral("  ");
  form.fields = anamnesisFieldsText({text});
  args.form = std::make_shared<const AnamnesisForm>(form);
  // The page takes its object name from this appointment id, hence examination_recording_40 below.
  args.target = shell::JsonField{Json{{"patient_id", 5}, {"appointment_id", 40}}};
  return args;
}

// The whole way through the page: record, type during the recording, fail in the fill, then go on
// by hand with the typed text.
TEST(RecordingPage, AFailedFillOffersToGoOnWithoutTheAiAndKeepsWhatWasEntered) {
  QTemporaryDir dir;
  auto scripted = std::make_unique<ScriptedRecorder>(dir.path());
  ScriptedRecorder* recorder = scripted.get();
  auto toasts = std::make_shared<tolvane::examinations::testing::ShownToasts>();
  ExaminationRecordingDependencies deps;
  deps.toast = toasts;
  deps.recorder = std::move(scripted);
  deps.fill = [](QByteArray, qint64, QList<AnamnesisField>, QString, QString) { return unavailable(); };
  ExaminationRecordingPage page(oneFieldRecordingArgs(), std::move(deps));
  // The outer optional tells whether onDone was called, the inner one whether it brought a route
  // for the review. The name hides the helper done() in this test.
  std::optional<std::optional<shell::ExaminationReviewRouteArgs>> done;
  page.onDone = [&](std::optional<shell::ExaminationReviewRouteArgs> r) { done = std::move(r); };
  page.resize(1200, 800);
  page.show();
  // Lets the events from showing the page run before its children are looked up.
  QApplication::processEvents();
  EXPECT_EQ(page.objectName(), QStringLiteral("examination_recording_40"));
  EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("examination-timer"))->text(), QStringLiteral("00:00"));
  EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("examination-limit"))->text(), QStringLiteral("Höchstens 30 Minuten"));
  ASSERT_TRUE(page.findChild<QWidget*>(QStringLiteral("examination-mic")));

  await(page.model().start());
  QApplication::processEvents();
  EXPECT_EQ(page.model().state().phase, ExaminationRecordingPhase::recording);
  EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("examination-pause")));
  // Entered while recording; it has to survive the failed fill and turn up in manualTexts.
  page.model().textControllers().value(QStringLiteral("t"))->setText(QStringLiteral("Erguss"));
  // An audible level gets the recording past the silence check, so the failure really comes from
  // the fill.
  page.model().level(-20);
  await(page.finishAndGo());
  QApplication::processEvents();
  EXPECT_EQ(page.model().state().phase, ExaminationRecordingPhase::failed);
  EXPECT_FALSE(done);  // a failure moves nowhere
  EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("examination-retry")));
  auto* manual = page.findChild<ui::AppButton*>(QStringLiteral("examination-continue-manual"));
  ASSERT_TRUE(manual);
  EXPECT_EQ(manual->params().label, QStringLiteral("Ohne KI weiter"));
  manual->click();
  // The click calls onDone directly, so the result is there without another round of events.
  ASSERT_TRUE(done && *done);
  EXPECT_EQ((*done)->formId, 3);
  EXPECT_EQ((*done)->manualTexts->value, (Json{{"t", "Erguss"}}));
  // The fill gave no answer, so no AI values may be passed on.
  EXPECT_FALSE((*done)->aiValues);
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());  // the recording went with the teardown
  EXPECT_EQ(recorder->starts, 1);
}

// The microphone level under the record button is the kit's level history:
// the page's meter draws what the painter draws for the levels heard so far.
TEST(RecordingPage, TheLevelMeterDrawsTheLevelHistoryOfTheRecording) {
  QTemporaryDir dir;
  ExaminationRecordingDependencies deps;
  deps.toast = std::make_shared<tolvane::examinations::testing::ShownToasts>();
  deps.recorder = std::make_unique<ScriptedRecorder>(dir.path());
  ExaminationRecordingPage page(oneFieldRecordingArgs(), std::move(deps));
  page.resize(1200, 800);
  page.show();
  await(page.model().start());
  // Five levels, loud and silent mixed, and well below the history's cap, so all of them are kept
  // and drawn.
  for (const double db : {-60.0, -30.0, -12.0, -45.0, -20.0}) page.model().level(db);
  QApplication::processEvents();
  auto* meter = page.findChild<QWidget*>(QStringLiteral("examination-level"));
  ASSERT_NE(meter, nullptr);
  ASSERT_TRUE(meter->isVisible());
  ASSERT_EQ(page.model().state().levelHistory.size(), 5);

  // QImage leaves its pixels uninitialised. Both images need the same size, format and transparent
  // fill, or the comparison would see differences that nobody drew.
  QImage shown(meter->size(), QImage::Format_ARGB32_Premultiplied);
  shown.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, which the default flags would paint and
  // the bare painter does not.
  meter->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
  QImage painted(meter->size(), QImage::Format_ARGB32_Premultiplied);
  painted.fill(Qt::transparent);
  {
    // The scope ends the painter before the images are compared.
    QPainter p(&painted);
    // Same inputs as the meter: the model's history, the 150 places it is capped at and the
    // primary colour resolved for that widget.
    ui::LevelHistoryPainter{std::make_shared<const QList<double>>(page.model().state().levelHistory), 150,
                            ui::primaryColor(meter)}
        .paint(p, QSizeF(meter->size()));
  }
  EXPECT_EQ(shown, painted);
}

// The page fills the frameless window, whose caption controls lie over its
// top-right corner: "Abbrechen" ends left of them, or a click on it would
// minimise, maximise or close the window.
TEST(RecordingPage, CancelEndsLeftOfTheWindowsCaptionControls) {
  QTemporaryDir dir;
  ExaminationRecordingDependencies deps;
  deps.toast = std::make_shared<tolvane::examinations::testing::ShownToasts>();
  deps.recorder = std::make_unique<ScriptedRecorder>(dir.path());
  QWidget window;
  window.resize(1280, 800);
  // The window is the parent and deletes the page. As the folder is declared earlier, it outlives
  // both.
  auto* page = new ExaminationRecordingPage(oneFieldRecordingArgs(), std::move(deps), &window);
  // The window has no layout, so the page has to be given its size by hand.
  page->resize(window.size());
  window.show();
  QApplication::processEvents();
  auto* cancel = page->findChild<QWidget*>(QStringLiteral("examination-cancel"));
  ASSERT_NE(cancel, nullptr);
  // The button's own position is relative to its parent, so it is mapped into window coordinates
  // to be comparable with the controls.
  const QRect button(cancel->mapTo(&window, QPoint(0, 0)), cancel->size());
  const shell::CaptionBarStyle caption = shell::CaptionBarStyle::forWidget(page);
  // The controls form a strip at the right edge: it begins at 1280 minus its width and reaches
  // down from the top by its height.
  const QRect controls(window.width() - caption.width(), 0, caption.width(), caption.height);
  EXPECT_FALSE(button.intersects(controls)) << "\"Abbrechen\" ends at x " << button.right();
}

}  // namespace
}  // namespace tolvane::examinations
