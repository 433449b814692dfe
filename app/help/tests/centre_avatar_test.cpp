// The avatar creation dialog against the local backend: its shipped
// "not available" ends in the retry state, a short description asks
// nothing, the picture of a function the test scripts in its place is
// shown and taken over after the dialog has closed, and the changing
// texts of the drawing.
#include "help/centre/AvatarCreator.h"

#include "core/Launch.h"
#include "core/Log.h"
#include "core/tests/TaskWait.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"
#include "rest/Functions.h"
#include "server/LocalBackendFixture.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/motion/Illustrations.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include "UiTestSupport.h"
#include "ui/tests/support/PngBytes.h"

#include <QLabel>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QCoro/QCoroSignal>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using backend::FunctionCall;
using backend::FunctionEntry;
using backend::FunctionRegistry;
using backend::HttpReply;
using tolvane::testing::await;

// A small picture of one colour. Each call must encode to the same bytes, because tests compare
// what they receive with a fresh call.
QByteArray portraitPng() {
  QImage image(40, 60, QImage::Format_ARGB32);
  image.fill(QColor(0x2a, 0x9d, 0x8f));
  return ::tolvane::testing::pngBytes(image);
}

// Runs a local backend and a signed-in client for each test. answer decides what the drawing
// function replies, and create gives the dialog a drawing call that goes through the real client
// to it. bodies records what reached the function and calls what the dialog asked for, so a test
// can tell a request refused early from one that was sent.
class AvatarTest : public ::testing::Test {
 protected:
  AvatarTest() : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {
    await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  }
  // The test's own drawing function in place of the unavailable one.
  void answer(HttpReply reply) {
    // Called again within a test, it puts the new reply in place of the earlier one. The reply is
    // captured by value, so it outlives the caller's argument.
    fx.backend().functions().add(QString::fromLatin1(kAvatarFunction),
                                 FunctionEntry{[this, reply](const FunctionCall& c) {
                                                 bodies.push_back(c.body);
                                                 return reply;
                                               },
                                               false});
  }
  AvatarCreatorViewModel::Create create() {
    AvatarInvoke invoke = avatarInvokeThrough(QPointer<BackendClient>(&client));
    return [this, invoke](QString accent, QString description) {
      // Counted before createAvatarImage looks at the description, so a description that is too
      // short raises calls but leaves bodies empty.
      ++calls;
      return createAvatarImage(invoke, std::move(accent), std::move(description));
    };
  }
  static ui::AvatarDesignRequest request() {
    ui::AvatarDesignRequest r;
    r.accentColor = ui::avatarAccentText(QColor(0x2A, 0x9D, 0x8F));
    return r;
  }
  // Keeps the event loop running, since the coroutines go on only there. It gives up after 10 s,
  // and asking done once more at the end turns a timeout into false.
  static bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) ui::testing::drainEvents();
    return done();
  }
  // The cast is unchecked, so the label must belong to an AppButton.
  static ui::AppButton* button(AvatarCreatorView& view, const QString& label) {
    return static_cast<ui::AppButton*>(view.button(label));
  }

  // Declared before client, whose initialiser reads the address and key from it, and therefore
  // destroyed after it.
  backend::LocalBackendFixture fx;
  BackendClient client;
  std::vector<Json> bodies;
  int calls = 0;
};

// The local backend draws no pictures: the dialog says so, and what is left.
TEST_F(AvatarTest, TheLocalBackendHasNoDrawingAndTheDialogSaysSo) {
  AvatarCreatorView view(request(), create());
  view.show();
  view.field()->setPlainText(QStringLiteral("keine Haare, blonder Bart, Brille"));
  // Starts before the click so that no line logged by the request is missed.
  LogCapture log;
  button(view, QStringLiteral("Erstellen"))->click();
  // While it draws: every button off, the description read-only, the texts turn.
  EXPECT_TRUE(view.model().busy());
  EXPECT_TRUE(view.field()->isReadOnly());
  for (const QString& label : {QStringLiteral("Abbrechen"), QStringLiteral("Erstellen")}) {
    ASSERT_NE(view.button(label), nullptr) << label.toStdString();
    EXPECT_FALSE(view.button(label)->isEnabled()) << label.toStdString();
  }
  ASSERT_NE(view.progress(), nullptr);
  // The first text shows at once, before any period has passed.
  EXPECT_EQ(view.progress()->shownIndex(), 0);
  ASSERT_TRUE(waitUntil([&] { return !view.model().busy(); }));
  EXPECT_TRUE(view.model().failed());
  EXPECT_FALSE(view.model().image());
  EXPECT_TRUE(log.contains(QStringLiteral("❌ Avatar konnte nicht erzeugt werden (503): "))) << log.lines().join('\n').toStdString();
  EXPECT_FALSE(view.field()->isReadOnly());
  ASSERT_NE(view.button(QStringLiteral("Erstellen")), nullptr);
  EXPECT_TRUE(view.button(QStringLiteral("Erstellen"))->isEnabled());
  // Without a picture there is nothing to take over, so the button does not exist at all, as
  // opposed to being disabled.
  EXPECT_EQ(view.button(QStringLiteral("Übernehmen")), nullptr);
  auto* failure = view.findChild<QLabel*>(QStringLiteral("avatar_failed"));
  EXPECT_TRUE(failure->isVisible());
  // Kept apart from failed: both are true here, and the label names the missing provider and the
  // photo upload that remains.
  EXPECT_TRUE(view.model().notOffered());
  EXPECT_EQ(failure->text(), QStringLiteral("Gezeichnete Avatare gibt es hier nicht: Dafür ist kein KI-Anbieter "
                                            "eingerichtet, der Bilder zeichnet. Ein Foto lässt sich weiterhin hochladen."));
}

// A reply with status 200 is not enough: the picture must be present, not empty and valid Base64.
// The last row checks that the function's own detail text reaches the log together with the
// status.
TEST_F(AvatarTest, WhatTheFunctionAnswersDecidesThePicture) {
  const QByteArray png = portraitPng();
  const struct {
    const char* name;
    HttpReply reply;
    bool picture;
    const char* logged;
  } cases[] = {
      {"a picture", FunctionRegistry::jsonReply(200, Json{{"image_base64", png.toBase64().toStdString()}}), true, nullptr},
      {"an empty text", FunctionRegistry::jsonReply(200, Json{{"image_base64", ""}}), false, nullptr},
      {"no picture", FunctionRegistry::jsonReply(200, Json{{"url", "x"}}), false, nullptr},
      {"not Base64", FunctionRegistry::jsonReply(200, Json{{"image_base64", "###"}}), false,
       "❌ Avatar konnte nicht erzeugt werden: "},
      {"a refusal with details", FunctionRegistry::jsonReply(422, Json{{"detail", "Beschreibung unklar"}}), false,
       "❌ Avatar konnte nicht erzeugt werden (422): Beschreibung unklar"},
  };
  for (const auto& c : cases) {
    answer(c.reply);
    // A fresh capture for each case, so a line logged by one row cannot satisfy the next.
    LogCapture log;
    const auto result = await(createAvatarImage(avatarInvokeThrough(QPointer<BackendClient>(&client)),
                                                QStringLiteral("#2a9d8f"), QStringLiteral("  Brille  ")));
    EXPECT_EQ(result.has_value(), c.picture) << c.name;
    if (c.picture) EXPECT_EQ(*result, png) << c.name;
    // Rows without an expected line leave the log unchecked.
    if (c.logged) EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << c.name << ": " << log.lines().join('\n').toStdString();
  }
  ASSERT_FALSE(bodies.empty());
  // The first case's request: the spaces around "Brille" are gone before sending. The comparison
  // is on text, so the order of the two keys matters as well.
  EXPECT_EQ(bodies.front().dump(), R"({"description":"Brille","accent_color":"#2a9d8f"})");

  // Under three characters nothing is asked.
  bodies.clear();
  // The text has five characters but two after trimming, and the trimmed length is what counts.
  EXPECT_FALSE(await(createAvatarImage(avatarInvokeThrough(QPointer<BackendClient>(&client)), QStringLiteral("#2a9d8f"),
                                       QStringLiteral(" ab  "))));
  EXPECT_TRUE(bodies.empty());
}

TEST_F(AvatarTest, AFailedNewAttemptTakesTheEarlierPictureAway) {
  answer(FunctionRegistry::jsonReply(200, Json{{"image_base64", portraitPng().toBase64().toStdString()}}));
  AvatarCreatorView view(request(), create());
  view.show();
  view.field()->setPlainText(QStringLiteral("lange Haare"));
  button(view, QStringLiteral("Erstellen"))->click();
  ASSERT_TRUE(waitUntil([&] { return view.model().image().has_value(); }));
  // The model has the picture before the view has caught up; the buttons are looked up only after
  // this.
  ui::testing::drainEvents();
  EXPECT_NE(view.button(QStringLiteral("Übernehmen")), nullptr);
  EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("avatar_image")), nullptr);
  // From here the same function fails with status 500, so the second attempt meets an error while
  // a picture is still on show.
  answer(FunctionRegistry::jsonReply(500, Json{{"error", "boom"}}));
  button(view, QStringLiteral("Neu erstellen"))->click();
  ASSERT_TRUE(waitUntil([&] { return !view.model().busy(); }));
  ui::testing::drainEvents();
  EXPECT_FALSE(view.model().image());
  EXPECT_TRUE(view.model().failed());
  EXPECT_EQ(view.button(QStringLiteral("Übernehmen")), nullptr);
  // The label follows the picture: "Neu erstellen" while there is one, back to "Erstellen" once it
  // is gone.
  EXPECT_NE(view.button(QStringLiteral("Erstellen")), nullptr);

  // A description of two letters fails at once, without asking.
  const int before = calls;
  bodies.clear();
  view.field()->setPlainText(QStringLiteral("ab   "));
  button(view, QStringLiteral("Erstellen"))->click();
  ASSERT_TRUE(waitUntil([&] { return !view.model().busy(); }));
  EXPECT_TRUE(view.model().failed());
  // The dialog did ask its create function, but the empty bodies show that nothing was sent to the
  // backend.
  EXPECT_EQ(calls, before + 1);
  EXPECT_TRUE(bodies.empty());
}

TEST_F(AvatarTest, TakingThePictureClosesTheDialogBeforeItIsHandedOn) {
  answer(FunctionRegistry::jsonReply(200, Json{{"image_base64", portraitPng().toBase64().toStdString()}}));
  QWidget window;
  window.resize(900, 700);
  window.show();
  // Shared, so the copies of the callback and the test look at the same value.
  auto handed = std::make_shared<std::optional<QByteArray>>();
  // Starts as true, so the final check cannot pass if the callback is never run.
  auto dialogOpenThen = std::make_shared<bool>(true);
  ui::AvatarDesignRequest r = request();
  QWidget* host = &window;
  // Not a coroutine itself: the body runs at the moment of the call, which is when the dialog's
  // state has to be read.
  r.onApply = [handed, dialogOpenThen, host](QByteArray picture) -> QCoro::Task<void> {
    *handed = picture;
    *dialogOpenThen = false;
    // A closed dialog can still be a child of the window until it is deleted, so being found is
    // not enough and isClosed decides.
    for (auto* dialog : host->findChildren<ui::AppDialog*>())
      if (!dialog->isClosed()) *dialogOpenThen = true;
    // The inner coroutine captures nothing, so it needs nothing from the temporary lambda once
    // that is destroyed.
    return []() -> QCoro::Task<void> { co_return; }();
  };
  auto done = std::make_shared<bool>(false);
  launch(showAvatarCreator(&window, r, create()), &window, [done] { *done = true; });
  // The dialog is built while events run, so the view can be searched for only afterwards.
  ui::testing::drainEvents();
  auto* view = window.findChild<AvatarCreatorView*>();
  ASSERT_NE(view, nullptr);
  view->field()->setPlainText(QStringLiteral("Locken, Sommersprossen"));
  button(*view, QStringLiteral("Erstellen"))->click();
  ASSERT_TRUE(waitUntil([&] { return view->model().image().has_value(); }));
  ui::testing::drainEvents();
  button(*view, QStringLiteral("Übernehmen"))->click();
  // (The kit's own wait: the dialog's end is delivered before it is deleted.)
  ASSERT_TRUE(ui::testing::waitUntil([&] { return *done; }));
  ASSERT_TRUE(handed->has_value());
  EXPECT_EQ(**handed, portraitPng());
  EXPECT_FALSE(*dialogOpenThen) << "the dialog had closed before the picture was handed on";
}

// "Abbrechen" leaves the person's picture as it was, also after a drawing.
TEST_F(AvatarTest, CancellingAfterADrawingHandsNothingOn) {
  answer(FunctionRegistry::jsonReply(200, Json{{"image_base64", portraitPng().toBase64().toStdString()}}));
  QWidget window;
  window.resize(900, 700);
  window.show();
  // Starts as false and is set only by the callback, so it still reads false at the end if the
  // callback never ran.
  auto handed = std::make_shared<bool>(false);
  ui::AvatarDesignRequest r = request();
  r.onApply = [handed](QByteArray) -> QCoro::Task<void> {
    *handed = true;
    return []() -> QCoro::Task<void> { co_return; }();
  };
  auto done = std::make_shared<bool>(false);
  launch(showAvatarCreator(&window, r, create()), &window, [done] { *done = true; });
  ui::testing::drainEvents();
  auto* view = window.findChild<AvatarCreatorView*>();
  ASSERT_NE(view, nullptr);
  view->field()->setPlainText(QStringLiteral("Locken, Sommersprossen"));
  button(*view, QStringLiteral("Erstellen"))->click();
  // Cancelling counts here only once a picture is there to hand on; earlier the test would show
  // nothing.
  ASSERT_TRUE(waitUntil([&] { return view->model().image().has_value(); }));
  ui::testing::drainEvents();
  button(*view, QStringLiteral("Abbrechen"))->click();
  // Waits for the whole dialog task to end, so a late call of the callback would still be noticed.
  ASSERT_TRUE(ui::testing::waitUntil([&] { return *done; }));
  EXPECT_FALSE(*handed) << "a cancelled dialog must not replace the picture";
}

// With 3.2 s per text, 3.19 still gives index 0 and 3.2 gives 1. At 12.8 the quotient is 4, beyond
// the four texts, so the last index 3 stays; a time before the start counts as 0. In doubles 9.6 /
// 3.2 comes out just under 3, so a plain floor of that quotient would give 2 where 3 is expected.
TEST(RotatingStatusTextTest, EachTextForItsPeriodThenTheLastStays) {
  const struct {
    double elapsed;
    std::optional<int> index;
  } cases[] = {{0, 0}, {3.19, 0}, {3.2, 1}, {6.5, 2}, {9.6, 3}, {12.8, 3}, {100, 3}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(rotatingStatusIndex(c.elapsed, 3.2, 4), c.index) << c.elapsed;
  // Without texts there is no index to show, not even 0.
  EXPECT_EQ(rotatingStatusIndex(5, 3.2, 0), std::nullopt);

  // The widget's clock counts milliseconds while the period is in seconds. It starts at 1000 to
  // show that time is measured from creation and not from zero.
  qint64 now = 1000;
  RotatingStatusText text(avatarProgressTexts(), kAvatarSecondsPerText, {}, QSize(168, 224), [&now] { return now; });
  EXPECT_FALSE(text.ticking()) << "no ticker before it is shown";
  EXPECT_EQ(text.shownIndex(), 0);
  now += 3300;
  // Nothing ticks here, as the widget is not shown, so the index must come from the clock at each
  // call and not from a counter.
  EXPECT_EQ(text.shownIndex(), 1);
  now += 60000;
  EXPECT_EQ(text.shownIndex(), 3);
}

// While the picture is drawn the dialog shows the portrait being sketched:
// under reduce motion its still frame, the whole outline filled in.
TEST(AvatarProgressTest, TheDrawingShowsThePortraitBeingSketched) {
  // Applies to the whole process, so it is lifted at the end of the test. It must be set before
  // the view is built and drawn, or the sketch could be caught in mid-movement.
  ui::setReduceMotionOverride(true);
  QTimer gate;
  gate.setSingleShot(true);
  // Stands in for the drawing and stays suspended until the gate fires. The dialog therefore
  // remains busy for as long as the test needs, and then gets no picture.
  AvatarCreatorViewModel::Create held = [&gate](QString, QString) -> QCoro::Task<std::optional<QByteArray>> {
    co_await qCoro(&gate, &QTimer::timeout);
    co_return std::nullopt;
  };
  {
    ui::AvatarDesignRequest r;
    r.accentColor = QStringLiteral("#2a9d8f");
    AvatarCreatorView view(r, held);
    view.show();
    view.field()->setPlainText(QStringLiteral("kurze Haare, Brille"));
    static_cast<ui::AppButton*>(view.button(QStringLiteral("Erstellen")))->click();
    ASSERT_TRUE(view.model().busy());
    RotatingStatusText* progress = view.progress();
    ASSERT_NE(progress, nullptr);
    ui::testing::drainEvents();
    ASSERT_GE(progress->width(), 168);

    // The picture sits centred at the top: a progress widget 400 wide puts it at x = 116. The
    // width check above keeps this offset from going negative.
    const QRect picture((progress->width() - 168) / 2, 0, 168, 224);
    QImage shown(progress->size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    // DrawChildren without the window background leaves untouched pixels transparent, as they are
    // in the expected image.
    progress->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    // Size, format, fill and antialiasing match the rendered side, because the comparison allows
    // no differing pixel.
    QImage expected(picture.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
      // The inner block ends the painter before the image is compared.
      QPainter p(&expected);
      p.setRenderHint(QPainter::Antialiasing);
      ui::AvatarSketchPainter{0, ui::onPrimaryColor(&view), false}.paint(p, QSizeF(picture.size()));
    }
    EXPECT_EQ(shown.copy(picture), expected);

    // Opens the gate on the next pass of the event loop, so the suspended drawing ends while the
    // view still exists.
    gate.start(0);
    ASSERT_TRUE(ui::testing::waitUntil([&] { return !view.model().busy(); }));
  }
  // An empty value removes the override, so later tests run without it.
  ui::setReduceMotionOverride(std::nullopt);
}

}  // namespace
}  // namespace tolvane::help
