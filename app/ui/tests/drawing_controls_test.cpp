// The drawing controls: the signing pad and its field, the drawing field on
// its templates, and the document's free-text row.
#include "UiTestSupport.h"
#include "ui/buttons/Buttons.h"
#include "ui/drawing/DrawingControls.h"
#include "ui/drawing/SignatureField.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;

namespace {

// Builds one mouse event and delivers it with sendEvent, so the widget's handler has finished when
// the helper returns and the test can look at the result at once.
void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
  // buttons() follows Qt's convention of giving the state after the event: on a release the button
  // is no longer among the held ones, while a move still reports it as held.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  // A move has no causing button, so button() is NoButton there. Code that wants to know whether a
  // drag goes on must look at the held buttons.
  QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// One stroke is a press, a move to the midpoint, a move to the end and a release at the same end
// point. A drag from (20, 20) to (100, 20) passes (60, 20). The button goes through to each event,
// so a drag with the right button never looks like one with the left.
void drag(QWidget* w, QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton) {
  mouse(w, QEvent::MouseButtonPress, from, button);
  mouse(w, QEvent::MouseMove, (from + to) / 2, button);
  mouse(w, QEvent::MouseMove, to, button);
  mouse(w, QEvent::MouseButtonRelease, to, button);
}

// PNG is lossless, so the exact pixel colours set in a test are still there after decoding. The
// buffer writes straight into the returned array and must be open before the image is saved to it.
QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  return bytes;
}

TEST(SignaturePadTest, CapturesTheStrokesAtTwiceItsSizeOnWhite) {
  SignaturePad pad;
  pad.resize(300, 140);
  // The stroke runs level at y = 60 from x = 40 to x = 260, so its middle lies at (150, 60).
  mouse(&pad, QEvent::MouseButtonPress, QPointF(40, 60));
  mouse(&pad, QEvent::MouseMove, QPointF(150, 60));
  // The stroke being drawn does not count yet.
  EXPECT_FALSE(pad.hasStrokes());
  mouse(&pad, QEvent::MouseMove, QPointF(260, 60));
  mouse(&pad, QEvent::MouseButtonRelease, QPointF(260, 60));
  EXPECT_TRUE(pad.hasStrokes());
  // The capture is optional, so it is asserted before it is read. Decoding it again checks real
  // PNG bytes and not just that something came back.
  const std::optional<QByteArray> png = pad.capturePng();
  ASSERT_TRUE(png);
  QImage image;
  ASSERT_TRUE(image.loadFromData(*png));
  EXPECT_EQ(image.size(), QSize(600, 280));
  EXPECT_EQ(image.pixelColor(4, 4), QColor(Qt::white));    // white under the ink
  // The captured pixel (300, 120) is the pad's (150, 60) doubled, the middle of the stroke.
  // Lightness below 100 asks for dark ink without fixing its exact colour.
  EXPECT_LT(image.pixelColor(300, 120).lightness(), 100);  // ink where the stroke went
}

TEST(SignaturePadTest, OnlyThePrimaryButtonDrawsAndOnePointerAtATime) {
  SignaturePad pad;
  pad.resize(300, 140);
  // The whole drag is made with the right button. Neither a finished stroke nor a half-begun one
  // may remain, hence the check of currentStroke as well.
  drag(&pad, QPointF(20, 20), QPointF(100, 20), Qt::RightButton);
  EXPECT_FALSE(pad.hasStrokes());
  EXPECT_TRUE(pad.currentStroke().isEmpty());
  // A tap is a stroke of one point.
  mouse(&pad, QEvent::MouseButtonPress, QPointF(50, 50));
  // The release comes at the same place without a move between, and it must not add the point a
  // second time: the stroke's size stays 1.
  mouse(&pad, QEvent::MouseButtonRelease, QPointF(50, 50));
  EXPECT_EQ(pad.strokes().size(), 1);
  EXPECT_EQ(pad.strokes().first().size(), 1);
  // A second press while one draws is ignored.
  SinglePointerInput input;
  // The input reader is tried on its own here, without a widget. It keeps state between calls, so
  // both events go to the same object.
  QMouseEvent first(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  ASSERT_TRUE(input.read(&first));
  // Qt reports a second press with the new button as the cause and both buttons as held. The
  // reader has to refuse it because the first press has not been released.
  QMouseEvent second(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton,
                     Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
  EXPECT_FALSE(input.read(&second));
}

// Follows one field from an earlier picture through clearing to a new stroke. The two callbacks
// record what the field reports, and the order matters: the new drag has to start from an empty
// pad.
TEST(SignatureFieldTest, EachFinishedStrokeSendsThePictureAndClearingTheEarlierOneShowsTheHint) {
  QImage earlier(200, 80, QImage::Format_ARGB32);
  earlier.fill(Qt::black);
  // The trailing underscore is needed because signed is a C++ keyword.
  QList<QByteArray> signed_;
  int cleared = 0;
  SignatureFieldParams p;
  p.image = pngOf(earlier);
  p.onSigned = [&](QByteArray png) { signed_ << png; };
  p.onCleared = [&] { ++cleared; };
  // A fixed day keeps the field's date independent of the day the test runs.
  p.today = QDate(2026, 12, 29);
  SignatureField field(p);
  field.resize(500, 300);
  // isVisible is true only for a widget whose parents are shown too, so without this the check of
  // the clear button would fail.
  field.show();
  SignaturePad* pad = field.pad();
  ASSERT_TRUE(pad);
  EXPECT_TRUE(pad->showsImage());
  EXPECT_FALSE(field.hasStrokes());  // an earlier picture is no stroke
  auto* clear = field.findChild<AppButton*>(QStringLiteral("signature_clear"));
  ASSERT_TRUE(clear);
  EXPECT_TRUE(clear->isVisible());
  // "Löschen" drops the earlier picture: the hint shows again.
  clear->click();
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(pad->showsImage());
  // Ink is asked for separately from the picture: after clearing, the pad holds neither the
  // earlier image nor a stroke.
  EXPECT_FALSE(pad->hasInk());
  EXPECT_FALSE(clear->isVisible());
  drag(pad, QPointF(20, 40), QPointF(120, 50));
  EXPECT_TRUE(signed_.isEmpty());  // sent after the frame, not during the drag
  // The picture is delivered from the event loop, which does not run during the synchronous drag.
  // Without this call the list would still be empty.
  QApplication::processEvents();
  ASSERT_EQ(signed_.size(), 1);
  // Saves a picture for looking at when the variable names a directory. The checks do not depend
  // on it.
  if (const QString dir = qEnvironmentVariable("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    field.grab().save(dir + QStringLiteral("/signature-field.png"));
  QImage sent;
  ASSERT_TRUE(sent.loadFromData(signed_.first()));
  // The pad's size comes from the field's layout here, so the expected size is taken from the pad
  // and not written as a number.
  EXPECT_EQ(sent.size(), pad->size() * 2);
}

TEST(SignatureFieldTest, PlaceLineStatusAndBlockTexts) {
  // The place is trimmed before the comma is added. A place of blanks counts as none, and then the
  // date stands alone without a leading comma.
  EXPECT_EQ(SignatureField::placeLine(QStringLiteral(" Köln "), QDate(2026, 12, 29)), QStringLiteral("Köln, 29.12.2026"));
  EXPECT_EQ(SignatureField::placeLine(QStringLiteral("   "), QDate(2026, 12, 29)), QStringLiteral("29.12.2026"));
  // One row of the status table: the two inputs and the status they must give.
  struct Case {
    bool checking;
    std::optional<SignatureVerdict> verdict;
    SignatureFieldStatus status;
  };
  // A running check wins over a verdict that is already there. With no check running, a missing
  // verdict and an unknown one both give idle, so a check that could not decide does not reject
  // the signature. An empty picture is rejected just as a scribble is.
  for (const Case& c : {Case{true, SignatureVerdict::signature, SignatureFieldStatus::checking},
                        Case{false, std::nullopt, SignatureFieldStatus::idle},
                        Case{false, SignatureVerdict::unknown, SignatureFieldStatus::idle},
                        Case{false, SignatureVerdict::signature, SignatureFieldStatus::accepted},
                        Case{false, SignatureVerdict::scribble, SignatureFieldStatus::rejected},
                        Case{false, SignatureVerdict::empty, SignatureFieldStatus::rejected}})
    EXPECT_EQ(signatureFieldStatusOf(c.checking, c.verdict), c.status);
  EXPECT_EQ(parseSignatureVerdict(Json::parse(R"({"verdict": "scribble"})")), SignatureVerdict::scribble);
  EXPECT_EQ(parseSignatureVerdict(Json::parse(R"({"verdict": "signature"})")), SignatureVerdict::signature);
  // An answer without a verdict becomes unknown instead of an error.
  EXPECT_EQ(parseSignatureVerdict(Json::parse(R"({"ok": true})")), SignatureVerdict::unknown);
  // A bare JSON string is no object with a verdict member, so it gives unknown although its text
  // is a valid verdict name.
  EXPECT_EQ(parseSignatureVerdict(Json::parse(R"("signature")")), SignatureVerdict::unknown);
  // The second argument chooses the form of address: true gives the formal "Sie", false the
  // informal wording.
  EXPECT_EQ(signingBlockMessage(DocumentSigningBlock::placeMissing, true),
            QStringLiteral("Bitte tragen Sie zuerst Ihren Ort ein."));
  EXPECT_EQ(signingBlockMessage(DocumentSigningBlock::unsigned_, false), QStringLiteral("Bitte unterschreibe zuerst."));
  // A locked field shows the notice instead of the pad.
  SignatureFieldParams locked;
  locked.locked = true;
  // The status is set along with the lock to show that the two are independent: the pad is gone,
  // yet the rejected text is still given.
  locked.status = SignatureFieldStatus::rejected;
  SignatureField field(locked);
  // pad() is null for a locked field, so callers have to test it before use.
  EXPECT_FALSE(field.pad());
  EXPECT_TRUE(field.findChild<QWidget*>(QStringLiteral("signature_locked")));
  EXPECT_EQ(field.statusText(),
            QStringLiteral("Das sieht nicht nach einer Unterschrift aus. Bitte unterschreibe mit deinem Namen."));
}

TEST(SignatureCheckTest, TheSignatureIsLaidOnWhiteAtItsSize) {
  QImage ink(40, 20, QImage::Format_ARGB32);
  ink.fill(Qt::transparent);
  // One opaque pixel on a transparent ground tells the two cases apart: the transparent rest must
  // turn white and the ink must stay black.
  ink.setPixelColor(10, 10, Qt::black);
  QImage white;
  ASSERT_TRUE(white.loadFromData(composeSignatureOnWhite(pngOf(ink))));
  EXPECT_EQ(white.size(), QSize(40, 20));
  EXPECT_EQ(white.pixelColor(0, 0), QColor(Qt::white));
  EXPECT_EQ(white.pixelColor(10, 10), QColor(Qt::black));
  // What cannot be read goes out unchanged.
  EXPECT_EQ(composeSignatureOnWhite(QByteArray("kein Bild")), QByteArray("kein Bild"));
}

TEST(DrawingFieldTest, ClockStrokesCarryTheChosenPenAndUndoAndClearFollowTheContent) {
  QList<DrawingData> changes;
  DrawingFieldParams p;
  p.label = QStringLiteral("Befund");
  // This template gives the field a clock to draw on, reached through clock(). The body map
  // further down is reached through pad() instead.
  p.tmpl = AnamnesisDrawingTemplate::anorectal;
  p.onChanged = [&](DrawingData d) { changes << d; };
  AnamnesisDrawingField field(p);
  field.resize(500, 600);
  field.show();
  auto* undo = field.findChild<AppButton*>(QStringLiteral("drawing-undo"));
  auto* clear = field.findChild<AppButton*>(QStringLiteral("drawing-clear"));
  auto* pain = field.findChild<AppButton*>(QStringLiteral("drawing-pen-pain"));
  ASSERT_TRUE(undo && clear && pain && field.clock());
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_FALSE(clear->isEnabled());
  // The pen is chosen before the drag, since a stroke carries the pen that is active when it is
  // drawn. Switching to the normal pen afterwards must leave the first stroke as it is.
  pain->click();
  drag(field.clock(), QPointF(30, 30), QPointF(80, 60));
  field.findChild<AppButton*>(QStringLiteral("drawing-pen-normal"))->click();
  drag(field.clock(), QPointF(100, 30), QPointF(120, 90));
  // One notice for each finished drag, none for the moves in between.
  ASSERT_EQ(changes.size(), 2);
  if (const QString dir = qEnvironmentVariable("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    field.grab().save(dir + QStringLiteral("/drawing-field-clock.png"));
  // Each notice carries the whole drawing and not just the new stroke, so the last one is enough
  // to see both.
  const Json stored = *changes.last().toMap();
  EXPECT_EQ(stored["strokes"].size(), 2u);
  // Pens and strokes are parallel lists: the pen at index 0 belongs to the stroke at index 0.
  // Removing a stroke without its pen would shift the rest.
  EXPECT_EQ(stored["pens"], Json::parse(R"(["pain", "normal"])"));
  EXPECT_TRUE(undo->isEnabled());
  undo->click();
  EXPECT_EQ(changes.last().strokes.size(), 1);
  clear->click();
  // An emptied drawing has no stored form at all, so toMap gives nothing rather than a map with
  // empty lists.
  EXPECT_FALSE(changes.last().toMap());
  EXPECT_FALSE(undo->isEnabled());
  // A drag with the other button draws nothing.
  drag(field.clock(), QPointF(30, 30), QPointF(80, 60), Qt::RightButton);
  // Two strokes, one undo and one clear make four notices; the drag with the right button adds
  // none.
  EXPECT_EQ(changes.size(), 4);
}

TEST(DrawingFieldTest, TheBodyMapDrawsWithThePainPenAndSizesItsPad) {
  QList<DrawingData> changes;
  DrawingFieldParams p;
  p.label = QStringLiteral("Schmerzen");
  // No template is set, so this field takes the default of its parameters, which is the body map.
  p.onChanged = [&](DrawingData d) { changes << d; };
  AnamnesisDrawingField field(p);
  field.resize(400, 700);
  field.show();
  ASSERT_TRUE(field.pad());
  EXPECT_FALSE(field.findChild<AppButton*>(QStringLiteral("drawing-pen-pain")));  // no pen choice here
  // Strokes are stored as fractions of this area and not of the pad. Starting at its centre must
  // therefore store (0.5, 0.5), whatever the layout's size.
  const QRectF area = field.pad()->drawingArea();
  drag(field.pad(), area.center(), area.center() + QPointF(10, 20));
  ASSERT_EQ(changes.size(), 1);
  if (const QString dir = qEnvironmentVariable("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    field.grab().save(dir + QStringLiteral("/drawing-field-body.png"));
  EXPECT_EQ(changes.first().pens, QList<FormDrawingPen>{FormDrawingPen::pain});
  EXPECT_EQ(changes.first().strokes.first().first(), QPointF(0.5, 0.5));
  struct Size {
    double available, height;
  };
  // A room of 248 gives 275, while 848 gives 500. At 48 nothing is left and the height is zero.
  for (const Size& s : {Size{248, 275}, Size{848, 500}, Size{48, 0}})
    EXPECT_DOUBLE_EQ(AnamnesisDrawingField::bodyPadHeight(s.available), s.height) << s.available;
}

TEST(DocumentTextFieldRowTest, ReadOnlyShowsADashForBlanksAndTheInputReportsEveryEdit) {
  // A null callback makes the row read-only. The value of three blanks counts as empty and is
  // shown as a dash.
  DocumentTextFieldRow readOnly(QStringLiteral("f1"), QStringLiteral("Beruf"), QStringLiteral("   "), nullptr);
  EXPECT_EQ(readOnly.shownText(), QStringLiteral("Beruf: —"));
  QStringList edits;
  DocumentTextFieldRow row(QStringLiteral("f2"), QStringLiteral("Sportart"), QStringLiteral("Lauf"),
                           [&](const QString& t) { edits << t; });
  auto* edit = row.findChild<QLineEdit*>(QStringLiteral("document-field-f2"));
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->text(), QStringLiteral("Lauf"));
  edit->setFocus();
  // The cursor has to stand at the end without a selection, so that the insertion appends: "Lauf"
  // and "en" become "Laufen", reported as one edit with the full text.
  edit->end(false);
  edit->insert(QStringLiteral("en"));
  EXPECT_EQ(edits, QStringList{QStringLiteral("Laufen")});
  row.setValue(QStringLiteral("Schwimmen"));
  EXPECT_EQ(edit->text(), QStringLiteral("Schwimmen"));
}

}  // namespace

// ---- the signature check ---------------------------------------------------

#include "ui/drawing/SignatureCheck.h"

#include <QCoro/QCoroTimer>

namespace {

// Checks that answer when the test says so, in any order.
struct ScriptedChecks {
  // The n-th entry here, in gates and in answers belongs to the same check, counted in the order
  // of sending.
  QList<QByteArray> sent;
  QList<std::shared_ptr<bool>> gates;  // set: the check answers
  QList<SignatureVerdict> answers;

  // The returned function keeps a pointer to this object, so the object must outlive the
  // controller. The tests declare it first, which destroys it last.
  SignatureCheckController::Check check() {
    return [this](QByteArray png) -> QCoro::Task<SignatureVerdict> {
      sent << png;
      auto gate = std::make_shared<bool>(false);
      gates << gate;
      // The lambda is no coroutine itself: it records the call at once and hands back the task of
      // wait. The index is sent.size() - 1 because the picture has just been appended. A check
      // without a scripted answer gives unknown.
      return wait(gate, answers.value(sent.size() - 1, SignatureVerdict::unknown));
    };
  }
  // Static, with its arguments by value, so the coroutine owns what it needs while suspended. The
  // shared gate stays valid even if the list of gates grows and moves its entries. Sleeping
  // between looks lets the event loop run.
  static QCoro::Task<SignatureVerdict> wait(std::shared_ptr<bool> gate, SignatureVerdict answer) {
    while (!*gate) co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    co_return answer;
  }
  // The check must already have been sent, otherwise there is no gate at this index; the tests
  // wait for the size of sent first.
  void release(int i) { *gates[i] = true; }
};

// Long enough for a released check to have answered.
void settle() {
  // 40 ms is well above the 2 ms step of wait and the 10 ms quiet time of the tests that call
  // this. It serves to show that nothing happens, where there is no condition to wait for.
  QTimer quiet;
  quiet.setSingleShot(true);
  quiet.start(40);
  tolvane::ui::testing::waitUntil([&] { return !quiet.isActive(); });
}

TEST(SignatureCheckTest, TwoSignaturesInTheQuietTimeSendOneCheckForTheSecond) {
  ScriptedChecks checks;
  checks.answers = {SignatureVerdict::signature};
  int changes = 0;
  SignatureCheckController controller(checks.check(), [&] { ++changes; }, 30);
  controller.setSignature(QStringLiteral("einwilligung"), QByteArray("erste"));
  // No event is handled between the two calls, so the quiet time of 30 ms cannot run out after the
  // first one.
  controller.setSignature(QStringLiteral("einwilligung"), QByteArray("zweite"));
  // Checking is reported from the moment a signature is set, before anything has been sent.
  EXPECT_TRUE(controller.isChecking(QStringLiteral("einwilligung")));
  ASSERT_TRUE(tolvane::ui::testing::waitUntil([&] { return !checks.sent.isEmpty(); }));
  checks.release(0);
  ASSERT_TRUE(tolvane::ui::testing::waitUntil([&] { return controller.verdict(QStringLiteral("einwilligung")).has_value(); }));
  EXPECT_EQ(checks.sent, QList<QByteArray>{QByteArray("zweite")});
  EXPECT_EQ(*controller.verdict(QStringLiteral("einwilligung")), SignatureVerdict::signature);
  EXPECT_FALSE(controller.isChecking(QStringLiteral("einwilligung")));
  // The count fits one notice for each setSignature and one for the verdict; sending the check
  // adds none.
  EXPECT_EQ(changes, 3);
}

TEST(SignatureCheckTest, ALateVerdictOfAnOlderSignatureIsDropped) {
  ScriptedChecks checks;
  checks.answers = {SignatureVerdict::scribble, SignatureVerdict::signature};
  SignatureCheckController controller(checks.check(), nullptr, 10);
  const QString type = QStringLiteral("datenschutz");
  controller.setSignature(type, QByteArray("krakel"));
  // The first check must really be under way before the signature is replaced. Otherwise the quiet
  // time would swallow it and no late verdict could arise.
  ASSERT_TRUE(tolvane::ui::testing::waitUntil([&] { return checks.sent.size() == 1; }));
  controller.setSignature(type, QByteArray("name"));
  ASSERT_TRUE(tolvane::ui::testing::waitUntil([&] { return checks.sent.size() == 2; }));
  checks.release(0);  // the scribble's verdict comes after the new signature
  settle();
  // The first check has answered by now, yet its verdict belongs to a replaced signature. The
  // controller goes on checking until the second one answers.
  EXPECT_FALSE(controller.verdict(type));
  EXPECT_TRUE(controller.isChecking(type));
  checks.release(1);
  ASSERT_TRUE(tolvane::ui::testing::waitUntil([&] { return controller.verdict(type).has_value(); }));
  EXPECT_EQ(*controller.verdict(type), SignatureVerdict::signature);
  // Cleared while a check runs: its verdict counts no more either.
  controller.setSignature(type, QByteArray("noch einmal"));
  ASSERT_TRUE(tolvane::ui::testing::waitUntil([&] { return checks.sent.size() == 3; }));
  controller.clearSignature(type);
  checks.release(2);
  settle();
  // The third check has no scripted answer and gives unknown. That too must not arrive: the
  // verdict stays empty, which is not the same as unknown.
  EXPECT_FALSE(controller.verdict(type));
  EXPECT_FALSE(controller.hasSignature(type));
}

TEST(SignatureCheckTest, ReadToEndStaysOnceSignedAndDisposeStopsTheWaitingChecks) {
  ScriptedChecks checks;
  int changes = 0;
  SignatureCheckController controller(checks.check(), [&] { ++changes; }, 10);
  const QString type = QStringLiteral("honorarvereinbarung");
  controller.markReadToEnd(type, true);
  controller.markReadToEnd(type, true);  // unchanged: no notice
  EXPECT_EQ(changes, 1);
  controller.markReadToEnd(type, false);
  // Before signing, the mark can still be taken back. Once a signature is set, the same call has
  // no effect.
  EXPECT_FALSE(controller.isReadToEnd(type));
  controller.markReadToEnd(type, true);
  controller.setSignature(type, QByteArray("sig"));
  controller.markReadToEnd(type, false);  // scrolling away after signing keeps the mark
  EXPECT_TRUE(controller.isReadToEnd(type));
  // Comes before the event loop has run, so the check still waits in its quiet time of 10 ms. The
  // 40 ms of settle would be enough for it to go out if it had not been stopped.
  controller.dispose();
  settle();
  EXPECT_TRUE(checks.sent.isEmpty());
}

}  // namespace
