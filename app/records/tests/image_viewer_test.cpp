// The media viewer: paging within the list, the title, following the local
// rows, one file action at a time, renaming, and the keys of the page.
#include "records/PatientImageViewerPage.h"

#include "core/ServiceLocator.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteTable.h"
#include "shell/ProcessState.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/ToastsByKind.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

using NoToasts = tolvane::testing::ToastsByKind;

// Builds one list entry of patient 4, the patient the tests open the viewer for. The ending of the
// path matters: .mp4 reads as a video, .jpg as a picture, and .pdf is left out of the paging.
// Without a date the title drops its date part.
PatientImage medium(qint64 id, const char* path, std::optional<DateTime> at = std::nullopt) {
  PatientImage m;
  m.id = id;
  m.patientId = 4;
  m.imagePath = QString::fromUtf8(path);
  m.imageUrl = QStringLiteral("data:,x");
  if (at) m.createdAt = *at;
  return m;
}

// Holds what the viewer's sources answer and records what they were asked. The closures from
// sources() capture this object by pointer, so each test declares it before the model or page,
// which are then destroyed first.
struct Fixture {
  ServiceLocator locator;
  std::shared_ptr<NoToasts> toasts = std::make_shared<NoToasts>();
  StreamController<QList<PatientImage>> watched{Replay::Latest};
  int fetches = 0;
  // An entry of nullopt records a request to clear the title, which is distinct from a request
  // with an empty string.
  QList<std::optional<QString>> renamedTo;
  bool slowDownload = false;
  MediaEmailResult sendResult{MediaEmailOutcome::held, 9};

  Fixture() { locator.registerSingleton<ui::ToastService>(toasts); }

  ViewerSources sources() {
    ViewerSources s;
    s.watchMedia = [this](qint64) { return watched.stream(); };
    // The coroutines take their parameters by value, so the values live on in the coroutine's
    // frame. The captured pointer stays in the closure, which must outlive a call that is still
    // waiting.
    s.fetchMedia = [this](qint64) -> QCoro::Task<MediaFetch> {
      ++fetches;
      co_return MediaFetch{};
    };
    s.renameMedia = [this](PatientImage, std::optional<QString> title) -> QCoro::Task<bool> {
      renamedTo << title;
      co_return true;
    };
    s.deleteMedia = [](PatientImage) -> QCoro::Task<bool> { co_return true; };
    s.sendMedia = [this](PatientImage) -> QCoro::Task<MediaEmailResult> { co_return sendResult; };
    s.download = [this](PatientImage) -> QCoro::Task<QByteArray> {
      // Waits 100 ms in the event loop, which leaves the download pending while a test starts a
      // second action. Without the wait the download would finish within the call and there would
      // be no busy time to observe.
      if (slowDownload) {
        QTimer t;
        t.setSingleShot(true);
        t.start(100);
        co_await qCoro(t).waitForTimeout();
      }
      // The eight bytes of the PNG signature and four of filler make the explicit length of 12.
      // The signature is what lets a path without an extension be saved as png.
      co_return QByteArray("\x89PNG\r\n\x1a\n....", 12);
    };
    return s;
  }
};

// Half past nine UTC is still 7 March in local time from UTC−9 to UTC+14, so the expected date
// holds there whether it is formatted in UTC or locally.
const DateTime kMarch7 = DateTime::utc(2025, 3, 7, 9, 30);

// The title comes from the state alone, without a model or page. The index counts from 0 and the
// title from 1: index 0 of two media reads "1 / 2", index 1 reads "2 / 2".
TEST(ImageViewerTitle, PositionKindAndDate) {
  PatientImageViewerState s;
  EXPECT_EQ(viewerTitle(s), QStringLiteral("Bilder / Videos"));
  s.images = {medium(1, "p/4/a.mp4", kMarch7), medium(2, "p/4/b.jpg")};
  EXPECT_EQ(viewerTitle(s), QStringLiteral("Video 1 / 2 — 07.03.2025"));
  s.index = 1;
  EXPECT_EQ(viewerTitle(s), QStringLiteral("Bild 2 / 2"));
}

TEST(ImageViewerModel, StartsClampedPagesInBoundsAndFollowsTheLocalRows) {
  Fixture f;
  PatientImageViewerViewModel model(f.locator, f.sources(), 4,
                                {medium(1, "p/4/a.jpg"), medium(2, "p/4/b.jpg"), medium(3, "p/4/c.jpg")}, 7);
  EXPECT_EQ(model.state().index, 2);  // 7 of 3: the third
  // Already on the last medium, so the index stays at 2 and does not wrap round to 0. The same
  // holds for going back from the first one below.
  model.next();
  EXPECT_EQ(model.state().index, 2);
  model.goTo(0);
  model.previous();
  EXPECT_EQ(model.state().index, 0);
  model.goTo(1);
  // The watch shrinks the list: the index stays within it; documents are
  // not paged.
  f.watched.add({medium(1, "p/4/a.jpg"), medium(5, "p/4/d.pdf")});
  // Lets the new list reach the model before its state is read. The index was 1; of the two rows
  // only the picture is kept, so one entry remains and the index falls to 0.
  QApplication::processEvents();
  EXPECT_EQ(model.state().images.size(), 1);
  EXPECT_EQ(model.state().index, 0);
  f.watched.add({});
  QApplication::processEvents();
  // With an empty list there is no current medium, so current() is null although the index still
  // reads 0. Code that uses it has to check for null first.
  EXPECT_EQ(model.state().current(), nullptr);
  model.next();  // nothing to page
  EXPECT_EQ(model.state().index, 0);
  // Built, nothing was fetched; the first show fetches once.
  EXPECT_EQ(f.fetches, 0);
  // Activation is what starts the fetch. Events have already been processed several times above
  // with the count still at 0, so construction leaves no fetch queued either.
  model.activate();
  QApplication::processEvents();
  EXPECT_EQ(f.fetches, 1);
}

TEST(ImageViewerModel, OneFileActionAtATimeAndASendMeanwhileFails) {
  Fixture f;
  f.slowDownload = true;
  PatientImageViewerViewModel model(f.locator, f.sources(), 4, {medium(1, "p/4/a")}, 0);
  // The outer optional tells whether the saving coroutine has finished; the inner one is the
  // answer of withCurrentFile itself. The loop below can thus wait for the end without confusing
  // it with an empty answer.
  std::optional<std::optional<bool>> saved;
  QString name, extension;
  // Named lambdas: the coroutines refer to their closures while they wait.
  auto useFile = [&](PatientImageViewerViewModel::DownloadedFile file) -> QCoro::Task<bool> {
    name = file.baseName;
    extension = file.extension;
    co_return true;
  };
  auto save = [&]() -> QCoro::Task<void> { saved = co_await model.withCurrentFile(useFile); };
  // A QCoro task starts running when it is called. This one gets as far as the slow download and
  // returns while waiting, so the model is already busy on the next line.
  QCoro::Task<void> saving = save();
  EXPECT_TRUE(model.state().isBusy);
  // Starts out as a success, so the failure expected below can only have been written by the call.
  MediaEmailResult sent{MediaEmailOutcome::sent, 1};
  auto send = [&]() -> QCoro::Task<void> { sent = co_await model.sendCurrent(); };
  QCoro::Task<void> sending = send();
  // No events are processed between the send and this check: the model refuses at once and does
  // not queue the send behind the download.
  EXPECT_EQ(sent.outcome, MediaEmailOutcome::failed);
  while (!saved) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // The refused send did not disturb the first action: its file was still handed over, and only
  // its end clears the busy flag.
  EXPECT_EQ(*saved, std::optional<bool>(true));
  EXPECT_FALSE(model.state().isBusy);
  // A path without extension takes it from the bytes; no title: kind and date.
  EXPECT_EQ(extension, QStringLiteral("png"));
  EXPECT_TRUE(name.startsWith(QStringLiteral("Bild ")));
}

TEST(ImageViewerModel, RenameTrimsClearsEmptyAndUpdatesTheEntry) {
  Fixture f;
  PatientImageViewerViewModel model(f.locator, f.sources(), 4, {medium(1, "p/4/a.jpg")}, 0);
  bool done = false;
  // The second rename starts only once the first has finished, so the recorded titles have a fixed
  // order. The closure and the flag are locals, which is why the test runs events until both are
  // through.
  auto renameTwice = [&]() -> QCoro::Task<void> {
    co_await model.rename(QStringLiteral("  Knie links "));
    co_await model.rename(QStringLiteral("   "));
    done = true;
  };
  QCoro::Task<void> running = renameTwice();
  while (!done) QApplication::processEvents();
  ASSERT_EQ(f.renamedTo.size(), 2);
  EXPECT_EQ(f.renamedTo[0], std::optional<QString>(QStringLiteral("Knie links")));
  EXPECT_EQ(f.renamedTo[1], std::nullopt);
  // The source was asked to clear the title with nullopt, while the entry in the list now holds a
  // title that is set but empty. Code reading the entry must treat an empty title like a missing
  // one.
  EXPECT_EQ(model.state().images[0].title, std::optional<QString>(QString()));
}

TEST(ImageViewerPage, KeysPageAndAVideoOffersNoPrint) {
  Fixture f;
  PatientImageViewerPage page(f.locator, f.sources(), 4, {medium(1, "p/4/a.mp4", kMarch7), medium(2, "p/4/b.jpg")}, 0);
  page.resize(900, 700);
  page.show();
  QApplication::processEvents();
  EXPECT_EQ(page.titleText(), QStringLiteral("Video 1 / 2 — 07.03.2025"));
  EXPECT_FALSE(page.outputEntries().contains(QStringLiteral("Drucken")));
  EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("viewer-next")));
  // findChild also finds hidden widgets, so on the first medium the button for going back does not
  // exist at all.
  EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("viewer-previous")));
  // The index is the one expected after the press, and each press starts from where the last one
  // ended. From 0: Left stays at 0, Right goes to 1, Page Down stays at 1, Page Up returns to 0,
  // and Page Down ends on the picture that the checks below need.
  struct Key {
    int key;
    int index;
  };
  for (const Key& k : {Key{Qt::Key_Left, 0}, Key{Qt::Key_Right, 1}, Key{Qt::Key_PageDown, 1}, Key{Qt::Key_PageUp, 0},
                       Key{Qt::Key_PageDown, 1}}) {
    QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the index can be read at once. The title
    // and buttons are read only after events have run.
    QApplication::sendEvent(&page, &press);
    EXPECT_EQ(page.state().index, k.index) << k.key;
  }
  QApplication::processEvents();
  EXPECT_EQ(page.titleText(), QStringLiteral("Bild 2 / 2"));
  EXPECT_TRUE(page.outputEntries().contains(QStringLiteral("Drucken")));
  EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("viewer-image")));
}

// Opened above another page, the viewer takes the keys at once: the field
// that had the focus before does not keep the arrows.
TEST(ImageViewerPage, TakesTheKeysWhenItOpens) {
  Fixture f;
  QWidget window;
  window.resize(900, 700);
  auto* column = new QVBoxLayout(&window);
  auto* search = new QLineEdit(QStringLiteral("Knie"), &window);
  column->addWidget(search);
  shell::RouteTable table([]() -> const AuthClient* { return nullptr; });
  auto* navigator = new shell::Navigator(table, {}, &window);
  column->addWidget(navigator, 1);
  window.show();
  // Qt reports a focus widget only within the active window, so the window is activated before the
  // field asks for the focus.
  QApplication::setActiveWindow(&window);
  search->setFocus();
  QApplication::processEvents();
  // The test means something only if the field really held the focus before the page was pushed.
  ASSERT_EQ(QApplication::focusWidget(), search);
  auto* page =
      new PatientImageViewerPage(f.locator, f.sources(), 4, {medium(1, "p/4/a.jpg"), medium(2, "p/4/b.jpg")}, 0);
  auto pushing = navigator->pushPage(page, QStringLiteral("PatientImageViewerRoute"));
  Q_UNUSED(pushing);
  QApplication::processEvents();
  QWidget* focused = QApplication::focusWidget();
  ASSERT_TRUE(focused);
  // The focus may sit on the page or on one of its children: Qt passes a key that a child ignores
  // up to its parents, so the page gets it either way.
  EXPECT_TRUE(focused == page || page->isAncestorOf(focused));
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(focused, &right);
  EXPECT_EQ(page->state().index, 1);
  EXPECT_EQ(search->cursorPosition(), 4) << "the arrow did not go to the field";
}

// "Umbenennen" opens the shared title dialog: "Titel", "Speichern" with its
// Ctrl+S; the typed title goes to the renaming.
TEST(ImageViewerPage, RenamingAsksInTheTitleDialogAndSavesTheTypedTitle) {
  Fixture f;
  QWidget window;
  window.resize(900, 700);
  auto* page = new PatientImageViewerPage(f.locator, f.sources(), 4, {medium(2, "p/4/b.jpg")}, 0, &window);
  page->resize(window.size());
  window.show();
  QApplication::processEvents();
  page->startRename();
  QApplication::processEvents();
  // Searched from the window down, since the dialog need not be a child of the page. Exactly one
  // is expected, so a single request must not open two.
  const QList<ui::AppDialog*> dialogs = window.findChildren<ui::AppDialog*>();
  ASSERT_EQ(dialogs.size(), 1);
  ui::AppDialog* dialog = dialogs.first();
  EXPECT_EQ(dialog->params().title, QStringLiteral("Bild umbenennen"));
  EXPECT_TRUE(ui::dialogHasSaveBinding(dialog->params())) << "Ctrl+S saves";
  auto* field = dialog->contentBox()->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  // Selects whatever title the field already holds, so the first typed letter replaces it and the
  // result is just "Knie".
  field->selectAll();
  for (QChar c : QStringLiteral("Knie")) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &key);
  }
  dialog->confirm();
  // Confirming closes the dialog, resumes the waiting coroutine and then calls the rename source,
  // which may take more than one turn of the event loop.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // Compares the whole list, so a second rename or an extra cleared title would fail as well.
  EXPECT_EQ(f.renamedTo, (QList<std::optional<QString>>{QStringLiteral("Knie")}));
}

// "Per E-Mail senden": a held message with its row opens for review, else
// the outcome's toast of its kind, named by the medium's kind.
TEST(ImageViewerPage, SendingShowsTheOutcomeOrOpensTheHeldMessage) {
  std::optional<std::pair<qint64, PendingMailMode>> opened;
  const shell::HeldMailOpener before = shell::heldMailOpener();
  shell::heldMailOpener() = [&opened](QWidget*, qint64 id, PendingMailMode mode) { opened = {id, mode}; };
  // The opener is shared by the whole process and here refers to a local variable. The guard puts
  // the former one back on every way out, a failed ASSERT included; otherwise a later call would
  // use a dangling reference.
  const auto restore = qScopeGuard([&before] { shell::heldMailOpener() = before; });
  struct Case {
    MediaEmailResult result;
    const char* kind;  // "" when the held message opened
    const char* text;
  };
  // The first two rows differ only in the id. Held with id 17 opens that message and shows no
  // toast; held without an id has nothing to open and shows the info toast instead.
  const Case cases[] = {
      {{MediaEmailOutcome::held, 17}, "", ""},
      {{MediaEmailOutcome::held, std::nullopt}, "info", "Die E-Mail liegt unter Nachrichten › Freigabe bereit."},
      {{MediaEmailOutcome::sent, 3}, "info", "Bild versendet."},
      {{MediaEmailOutcome::noEmail, std::nullopt}, "warning", "Patient hat keine E-Mail-Adresse."},
      {{MediaEmailOutcome::tooLarge, std::nullopt}, "warning", "Bild ist zu groß für eine E-Mail — bitte herunterladen."},
      {{MediaEmailOutcome::messagingDisabled, std::nullopt}, "warning", "Nachrichten sind für die Praxis abgeschaltet."},
      {{MediaEmailOutcome::failed, std::nullopt}, "error", "Bild konnte nicht versendet werden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new fixture each round gives empty toast lists, so the comparisons below see only this
    // case's toasts.
    Fixture f;
    f.sendResult = c.result;
    PatientImageViewerPage page(f.locator, f.sources(), 4, {medium(2, "p/4/b.jpg")}, 0);
    page.show();
    QApplication::processEvents();
    page.startSend();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString kind = QString::fromUtf8(c.kind);
    // An empty kind marks the case where the message opens. It matches none of the three names
    // below, so all three toast lists are then expected to be empty.
    if (kind.isEmpty()) {
      ASSERT_TRUE(opened);
      EXPECT_EQ(*opened, std::make_pair(qint64(17), PendingMailMode::review));
    } else {
      EXPECT_FALSE(opened);
    }
    const QStringList expected{QString::fromUtf8(c.text)};
    EXPECT_EQ(f.toasts->infos, kind == "info" ? expected : QStringList());
    EXPECT_EQ(f.toasts->warnings, kind == "warning" ? expected : QStringList());
    EXPECT_EQ(f.toasts->errors, kind == "error" ? expected : QStringList());
    // Declared outside the loop, so it must be emptied here, or the message opened in one round
    // would fail the next round's check.
    opened.reset();
  }
}

// With nothing to show, the page keeps its general title, puts a placeholder in place of the
// medium and offers no output action.
TEST(ImageViewerPage, AnEmptyListReadsAsSuch) {
  Fixture f;
  PatientImageViewerPage page(f.locator, f.sources(), 4, {}, 0);
  page.show();
  QApplication::processEvents();
  EXPECT_EQ(page.titleText(), QStringLiteral("Bilder / Videos"));
  EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("viewer-empty")));
  EXPECT_TRUE(page.outputEntries().isEmpty());
}

}  // namespace
}  // namespace tolvane::records

namespace tolvane::records {
namespace {

TEST(ImageViewerLifecycle, BuiltWithoutShowingItFetchesNothingAndRunsNoTimer) {
  Fixture f;
  {
    PatientImageViewerPage page(f.locator, f.sources(), 4, {medium(1, "p/4/a.jpg")}, 0);
    // Gives any work queued by the constructor the chance to run, so the checks below would notice
    // it.
    QApplication::processEvents();
    for (const QTimer* t : page.findChildren<QTimer*>()) EXPECT_FALSE(t->isActive());
    EXPECT_TRUE(page.model().timers().isEmpty());
  }
  // Counted after the page is gone, so a fetch started while it is torn down would show too.
  EXPECT_EQ(f.fetches, 0);
}

}  // namespace
}  // namespace tolvane::records

// The video player over a tiny committed video (64×48, ten frames of
// ffmpeg's test pattern, one second, MPEG-4 Part 2 in MP4, no sound):
//   ffmpeg -f lavfi -i "testsrc=size=64x48:rate=10:duration=1" -c:v mpeg4 \
//     -q:v 5 -pix_fmt yuv420p -an tiny.mp4
#include "records/MediaVideoPlayer.h"
#include "records/VideoModule.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Theme.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPushButton>

namespace tolvane::records {
namespace {

// Runs the event loop until the condition holds or the time is up, by default ten seconds. The
// condition is tested before the first turn, so one already met returns at once, and again at the
// end, so one met in the last turn still counts.
bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}

// Both helpers keep out-of-range input within the video. Position 1500 of 1000 gives a share of 1,
// and −3 gives 0. A duration of 0 gives 0 instead of a division by zero.
TEST(VideoProgress, PlayedShareAndSeekPositionStayWithinTheVideo) {
  struct Case {
    qint64 position, duration;
    double share;
  };
  for (const Case& c : {Case{0, 1000, 0}, Case{250, 1000, 0.25}, Case{1500, 1000, 1}, Case{5, 0, 0}, Case{-3, 1000, 0}})
    EXPECT_DOUBLE_EQ(videoPlayedShare(c.position, c.duration), c.share) << c.position << "/" << c.duration;
  // A click at 50 on a bar 200 wide is a quarter of the way, so 250 of 1000. Clicks beyond either
  // end land on the start or the end, and a bar without width gives 0.
  EXPECT_EQ(videoSeekPosition(50, 200, 1000), 250);
  EXPECT_EQ(videoSeekPosition(-10, 200, 1000), 0);
  EXPECT_EQ(videoSeekPosition(300, 200, 1000), 1000);
  EXPECT_EQ(videoSeekPosition(10, 0, 1000), 0);
}

TEST(MediaVideoPlayer, LoadsShowsItsFirstFramePlaysSlowAndMutes) {
  MediaVideoPlayer player;
  player.resize(480, 360);
  player.show();
  EXPECT_FALSE(player.isInitialised());
  // The macro has to be a string literal, since it is joined with the file name at compile time.
  player.setSource(QUrl::fromLocalFile(QStringLiteral(TOLVANE_TEST_DATA "/tiny.mp4")));
  // Waits for either outcome, so a video that fails to load ends the test at once and not after
  // the full ten seconds.
  ASSERT_TRUE(waitUntil([&] { return player.isInitialised() || player.hasError(); })) << "the video never loaded";
  ASSERT_FALSE(player.hasError());
  // "Normal" is chosen at first; "Zeitlupe (25%)" plays at a quarter.
  auto* slow = player.findChild<QPushButton*>(QStringLiteral("video-speed-slow"));
  auto* normal = player.findChild<QPushButton*>(QStringLiteral("video-speed-normal"));
  ASSERT_TRUE(slow && normal);
  EXPECT_TRUE(normal->property("chosen").toBool());
  slow->click();
  EXPECT_TRUE(slow->property("chosen").toBool());
  EXPECT_FALSE(normal->property("chosen").toBool());
  EXPECT_DOUBLE_EQ(player.player()->playbackRate(), 0.25);
  player.chooseSpeed(0);  // refused
  EXPECT_DOUBLE_EQ(player.chosenSpeed(), 0.25);
  // The same call starts and pauses. The wait in between proves that frames really arrive, before
  // the second call stops the video again.
  player.togglePlay();
  EXPECT_TRUE(waitUntil([&] { return player.hasFrame(); })) << "no frame reached the player";
  player.togglePlay();
  EXPECT_FALSE(player.isPlaying());
  // Saves a picture of the player only when the variable names a folder; the checks do not depend
  // on it.
  if (const QString dir = qEnvironmentVariable("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    player.grab().save(dir + QStringLiteral("/media-video-player.png"));
  EXPECT_FALSE(player.isMuted());
  player.toggleMute();
  EXPECT_TRUE(player.isMuted());
  player.toggleMute();
  EXPECT_FALSE(player.isMuted());
}

// The bar's play and sound buttons are icons: each glyph they show is one
// the font they draw with holds (no missing-glyph box), in the themed
// application as on a bare widget.
TEST(MediaVideoPlayer, ThePlayAndSoundButtonsDrawGlyphsTheirFontHolds) {
  // Fonts and theme come before the player is built, so its buttons are created with the themed
  // font.
  ui::loadApplicationFonts();
  ui::applyTheme(*qApp);
  MediaVideoPlayer player;
  player.resize(480, 360);
  player.show();
  player.setSource(QUrl::fromLocalFile(QStringLiteral(TOLVANE_TEST_DATA "/tiny.mp4")));
  ASSERT_TRUE(waitUntil([&] { return player.isInitialised() || player.hasError(); })) << "the video never loaded";
  ASSERT_FALSE(player.hasError());
  QApplication::processEvents();
  for (const char* name : {"video-play", "video-mute"}) {
    auto* button = player.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isVisible()) << name;
    const QImage shot = button->grab().toImage();
    // Some white of the glyph on the bar, and the glyph is the font's own.
    int white = 0;
    // Counts bright pixels, with a lightness above 200 on a scale to 255. This only proves that
    // something is drawn: a missing-glyph box would be bright too, which is why the font is asked
    // separately below.
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (QColor(shot.pixel(x, y)).lightness() > 200) ++white;
    EXPECT_GT(white, 20) << name << " draws nothing";
    if (auto* push = qobject_cast<QPushButton*>(button)) {
      // Counts whole code points. A glyph above U+FFFF takes two QChars but is a single entry
      // here, so the check for one glyph holds for it as well.
      const QList<uint> codes = push->text().toUcs4();
      ASSERT_EQ(codes.size(), 1) << name;
      EXPECT_TRUE(QFontMetrics(push->font()).inFontUcs4(codes.first()))
          << name << " draws U+" << QString::number(codes.first(), 16).toStdString() << " in "
          << push->font().family().toStdString();
    }
  }
}

TEST(MediaVideoPlayer, AVideoThatCannotBePlayedShowsTheErrorIconAndWhy) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("broken.mp4"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is no video at all");
  // Closing flushes the text to disk, so the player finds the whole file when it opens it.
  f.close();
  MediaVideoPlayer player;
  player.resize(320, 240);
  player.show();
  player.setSource(QUrl::fromLocalFile(path));
  ASSERT_TRUE(waitUntil([&] { return player.hasError(); }));
  EXPECT_FALSE(player.findChild<QWidget*>(QStringLiteral("video-bar"))->isVisible());
  // Below the icon it says why in words.
  EXPECT_TRUE(player.errorText().startsWith(QStringLiteral("Dieses Video lässt sich nicht abspielen")))
      << player.errorText().toStdString();
  if (const QString dir = qEnvironmentVariable("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    player.grab().save(dir + QStringLiteral("/media-video-player-error.png"));
  // After an error the toggle has to do nothing, and must not leave the player reporting that it
  // plays.
  player.togglePlay();  // nothing to play
  EXPECT_FALSE(player.isPlaying());
}

// The viewer hands the player the fetched bytes: it plays them from a
// temporary file of its own, which goes with the player; bytes that are
// no video end in the error view with its words.
TEST(MediaVideoPlayer, FetchedBytesPlayFromACopyThatGoesWithThePlayer) {
  QFile tiny(QStringLiteral(TOLVANE_TEST_DATA "/tiny.mp4"));
  ASSERT_TRUE(tiny.open(QIODevice::ReadOnly));
  const QByteArray bytes = tiny.readAll();
  QString copy;
  {
    MediaVideoPlayer player;
    player.resize(320, 240);
    player.show();
    // The task is kept in a variable while the loading goes on; the bytes are declared outside the
    // block and outlive the player.
    QCoro::Task<void> handing = player.setVideoBytes(bytes, QStringLiteral("MP4"));
    ASSERT_TRUE(waitUntil([&] { return player.isInitialised() || player.hasError(); })) << "the video never loaded";
    ASSERT_FALSE(player.hasError()) << player.errorText().toStdString();
    // The path is read while the player lives, because it is needed once more after the block,
    // when the file should be gone.
    copy = player.player()->source().toLocalFile();
    ASSERT_FALSE(copy.isEmpty()) << "the player reads " << player.player()->source().toString().toStdString();
    // The extension was handed over as "MP4" and the copy ends in lower-case ".mp4".
    EXPECT_TRUE(copy.endsWith(QStringLiteral(".mp4"))) << copy.toStdString();
    // Declared after the player and so closed before it is destroyed. This matters on Windows,
    // where a file that is still open usually cannot be removed.
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);
  }
  EXPECT_FALSE(QFile::exists(copy)) << "the copy outlived its player";

  MediaVideoPlayer broken;
  broken.show();
  QCoro::Task<void> none = broken.setVideoBytes(QByteArray(), QStringLiteral("webm"));
  // Empty bytes fail within the call itself: no events run between handing them over and this
  // check.
  EXPECT_TRUE(broken.hasError());
  EXPECT_FALSE(broken.errorText().isEmpty());
}

}  // namespace
}  // namespace tolvane::records
