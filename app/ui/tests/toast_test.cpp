/*
 * Checks toasts from the call on the service to the card in the window, together with what the
 * same call sends to the log, the error reporter and the hint service. The fixture starts with an
 * empty kit and a recording reporter; a test adds hints or connectivity only when it needs them,
 * since their absence is a case of its own. Further tests cover the kit's scopes, the offline
 * wording added to failed writes and the offline bar. The last ones measure where the stack of
 * cards sits, how its shadow fades and that dialogs do not cover it. Kit, reporter and motion
 * setting are process-wide, so they are put back after a test.
 */
#include "FakeServices.h"
#include "UiTestSupport.h"
#include "core/Log.h"
#include "ui/ErrorReporter.h"
#include "ui/KitServices.h"
#include "data/client/BackendErrors.h"
#include "data/sync/ConnectivityWatch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/NamedToast.h"
#include "ui/feedback/OfflineBanner.h"
#include "ui/feedback/Toast.h"
#include "ui/guide/TolObstruction.h"
#include "ui/theme/Motion.h"

#include <QApplication>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Zero gives an empty string, since there is nothing to join.
QString words(int n) {
  QStringList w;
  for (int i = 0; i < n; ++i) w << QStringLiteral("Wort");
  return w.join(QLatin1Char(' '));
}

TEST(ToastDurationTest, ByWordCount) {
  struct Case {
    QString text;
    bool longDisplay;
    int ms;
  };
  // The normal values fit 300 ms a word plus 1000, held between 4000 and 12000: 20 words give
  // 7000, 36 give 11800, and 37 would give 12100 but stop at 12000. The long display gives 10
  // words 6000 instead of 4000. The last text has 4 + 16 = 20 words, so a run of blanks, tabs or
  // line breaks must count as one gap.
  const Case cases[] = {
      {QString(), false, 4000},  {words(3), false, 4000},  {words(10), false, 4000}, {words(20), false, 7000},
      {words(36), false, 11800}, {words(37), false, 12000}, {words(3), true, 4000},   {words(10), true, 6000},
      {QStringLiteral("  eins\t\tzwei\n\n drei   vier ") + words(16), false, 7000},
  };
  for (const Case& c : cases) EXPECT_EQ(toastDuration(c.text, c.longDisplay), c.ms) << c.text.toStdString();
}

// Answers with an empty ConnectionKinds, and nothing here feeds its stream, so the tests set the
// state themselves through setOnline.
class NullProbe : public ConnectivityProbe {
 public:
  QCoro::Task<ConnectionKinds> check() override { co_return ConnectionKinds{}; }
  Stream<ConnectionKinds> changes() override { return controller.stream(); }
  StreamController<ConnectionKinds> controller;
};

class ToastServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this override cards could still be moving when a test reads their place or grabs the
    // window.
    setReduceMotionOverride(true);
    window.resize(800, 600);
    window.show();
    reporter = std::make_shared<RecordingReporter>();
    installErrorReporter(reporter);
  }
  void TearDown() override {
    // The reporter is installed globally, so it has to be taken out before the next test.
    installErrorReporter(nullptr);
    setReduceMotionOverride(false);
  }
  // Called only by tests that expect hints. The fixture keeps its own pointer, both to hold the
  // service for the length of the test and to read what it was given.
  void registerHints() {
    hints = std::make_shared<FakeHintService>();
    installedKitServices().hints = hints;
  }
  // The overlay may not exist yet, for instance when no toast found a window to show in; that
  // reads as an empty list.
  QList<ToastCard*> cards() {
    ToastOverlay* o = ToastOverlay::existing(&window);
    return o ? o->cards() : QList<ToastCard*>{};
  }

  // Declared first, so it is destroyed last: the window and its toasts are gone before the former
  // kit comes back.
  KitServicesScope kit{{}};
  QWidget window;
  AppToastService toasts;
  std::shared_ptr<RecordingReporter> reporter;
  std::shared_ptr<FakeHintService> hints;
};

TEST_F(ToastServiceTest, TheFiveKindsLogTheirLinesInTheirColours) {
  registerHints();
  LogCapture log;
  toasts.showInfo(&window, QStringLiteral("Text kopiert."));
  toasts.showWarning(&window, QStringLiteral("Achtung"));
  toasts.showError(&window, QStringLiteral("Speichern fehlgeschlagen"));
  toasts.showPermissionDenied(&window, QStringLiteral("Nur Admins können Termine löschen."));
  toasts.showInfoWithAction(&window, QStringLiteral("Termin verschoben."), QStringLiteral("Rückgängig"), [] {});
  // Errors and refusals are logged with their sign and the bare text, the other kinds with a "show
  // ... toast" prefix.
  EXPECT_EQ(log.lines(), QStringList({"show info toast: Text kopiert.", "show warning toast: Achtung",
                                      "❌ Speichern fehlgeschlagen",
                                      "🚫 Nur Admins können Termine löschen.",
                                      "show info toast with action: Termin verschoben."}));
  const QList<ToastCard*> shown = cards();
  ASSERT_EQ(shown.size(), 5);
  struct Expect {
    QColor bg;
    char32_t icon;
    int duration;
  };
  // QColor built from a plain RGB number ignores the alpha byte, so 0x06675F is opaque. The texts
  // are short, so the minimum of 4000 applies to all five.
  const Expect expect[] = {{QColor(0x06675F), 0xE668, 4000}, {QColor(0xC34A36), 0xF083, 4000},
                           {QColor(0xC34A36), 0xF8B6, 4000}, {QColor(0xC34A36), 0xE615, 4000},
                           {QColor(0x06675F), 0xE668, 4000}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(shown[i]->content().background, expect[i].bg) << i;
    EXPECT_EQ(shown[i]->content().icon.codePoint, expect[i].icon) << i;
    EXPECT_EQ(shown[i]->content().foreground, QColor(Qt::white)) << i;
    EXPECT_EQ(ToastOverlay::existing(&window)->closeTimerOf(shown[i])->interval(), expect[i].duration) << i;
  }
  EXPECT_EQ(hints->warnings, 3);  // warning, error, permission denied
  // The refusal counts as a warning but brings no offer of help.
  ASSERT_EQ(hints->shown.size(), 1);  // the offer after the error
  EXPECT_EQ(hints->shown[0].text, QStringLiteral("Soll ich dir zeigen, wie es weitergeht?"));
  EXPECT_EQ(hints->shown[0].kind, tolvane::ui::TolHintKind::error);
  EXPECT_EQ(hints->shown[0].displayMs, 120000);
  EXPECT_FALSE(hints->shown[0].id);
}

TEST_F(ToastServiceTest, PersonalDetailsStayOutOfTheLog) {
  LogCapture log;
  toasts.showError(&window, QStringLiteral("Mail an anna@example.org am 12.03.2024 fehlgeschlagen"));
  ASSERT_EQ(log.lines().size(), 1);
  // The address and the date are replaced by placeholders while the rest of the sentence stays
  // readable.
  EXPECT_EQ(log.lines()[0], QStringLiteral("❌ Mail an <email> am <datum> fehlgeschlagen"));
}

TEST_F(ToastServiceTest, ANamedPersonIsShownButNeverLoggedReportedOrHandedToTheGuide) {
  registerHints();
  struct Case {
    NamedToastKind kind;
    QString text;
    QString shown;
    QString logged;
  };
  // The text keeps %1 where the name belongs. Only the card gets the name; the log line gets
  // nothing in its place, which leaves two blanks in "Termin von  verschoben."
  const Case cases[] = {
      {NamedToastKind::info, QStringLiteral("Patient erfolgreich gespeichert: %1"),
       QStringLiteral("Patient erfolgreich gespeichert: Eva Roth"),
       QStringLiteral("show info toast: Patient erfolgreich gespeichert: ")},
      {NamedToastKind::warning, QStringLiteral("Termin von %1 verschoben."),
       QStringLiteral("Termin von Eva Roth verschoben."), QStringLiteral("show warning toast: Termin von  verschoben.")},
      {NamedToastKind::error, QStringLiteral("%1 konnte nicht gespeichert werden."),
       QStringLiteral("Eva Roth konnte nicht gespeichert werden."), QStringLiteral("❌  konnte nicht gespeichert werden.")},
      {NamedToastKind::permissionDenied, QStringLiteral("%1 hat um 10:00 bereits einen Termin."),
       QStringLiteral("Eva Roth hat um 10:00 bereits einen Termin."),
       QStringLiteral("🚫  hat um 10:00 bereits einen Termin.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    // A new capture for each case, so the comparison sees only that case's line.
    LogCapture log;
    // Cards from earlier cases are still on the stack, so the test counts from here and reads the
    // last one.
    const qsizetype before = cards().size();
    showToastNamingPerson(toasts, &window, c.kind, c.text, QStringLiteral("Eva Roth"));
    ASSERT_EQ(cards().size(), before + 1);
    EXPECT_EQ(cards().back()->content().text, c.shown);
    EXPECT_EQ(log.lines(), QStringList{c.logged});
  }
  // A plain toast right after a named one logs its own text again.
  LogCapture after;
  // The name is the toast's own text here, so it must be logged; a suppression left over from the
  // named calls would show at this point.
  toasts.showInfo(&window, QStringLiteral("Eva Roth"));
  EXPECT_EQ(after.lines(), QStringList{QStringLiteral("show info toast: Eva Roth")});

  // Of the four kinds only the error is reported and leads to an offer, so one entry in each list
  // is enough to search for the name.
  ASSERT_EQ(reporter->messages.size(), 1);
  EXPECT_FALSE(reporter->messages[0].message.contains(QStringLiteral("Roth")));
  ASSERT_EQ(hints->shown.size(), 1);
  EXPECT_FALSE(hints->shown[0].followUp->question.value_or(QString()).contains(QStringLiteral("Roth")));
  EXPECT_FALSE(hints->shown[0].followUp->context.contains(QStringLiteral("Roth")));
}

TEST_F(ToastServiceTest, WithoutAHintServiceNoOfferAndNoCounter) {
  // registerHints is left out on purpose: the card and the report must not depend on a hint
  // service.
  toasts.showError(&window, QStringLiteral("Fehler"));
  EXPECT_EQ(cards().size(), 1);
  ASSERT_EQ(reporter->messages.size(), 1);
}

TEST_F(ToastServiceTest, ActionsAndTheSecondButtonRule) {
  int first = 0, second = 0;
  toasts.showInfoWithAction(&window, QStringLiteral("Termin verschoben."), QStringLiteral("Rückgängig"),
                            [&] { ++first; }, QStringLiteral("Zur E-Mail"));  // no onSecondary
  ASSERT_EQ(cards().size(), 1);
  // A second label without a handler gets no button.
  EXPECT_EQ(cards()[0]->actionButtons().size(), 1);
  EXPECT_EQ(ToastOverlay::existing(&window)->closeTimerOf(cards()[0])->interval(), 4000);
  toasts.showInfoWithAction(&window, words(10), QStringLiteral("A"), [&] { ++first; }, QStringLiteral("B"),
                            [&] { ++second; });
  ASSERT_EQ(cards().size(), 2);
  EXPECT_EQ(cards()[1]->actionButtons().size(), 2);
  // Toasts with an action use the long display time: ten words stay 6000 ms, where a plain toast
  // would have 4000.
  EXPECT_EQ(ToastOverlay::existing(&window)->closeTimerOf(cards()[1])->interval(), 6000);
}

TEST_F(ToastServiceTest, AClosedContextStillLogsAndReports) {
  auto* screen = new QWidget(&window);
  QPointer<QWidget> context(screen);
  delete screen;
  LogCapture log;
  // The QPointer became null when the widget was deleted, so the service gets no context. It
  // cannot find a window for a card, but the log line and the report must not be lost with it.
  toasts.showError(context, QStringLiteral("Laden fehlgeschlagen."));
  EXPECT_EQ(log.lines(), QStringList({"❌ Laden fehlgeschlagen."}));
  ASSERT_EQ(reporter->messages.size(), 1);
  EXPECT_EQ(reporter->messages[0].message, QStringLiteral("Laden fehlgeschlagen."));
  EXPECT_EQ(reporter->messages[0].level, ReportLevel::Error);
  EXPECT_EQ(reporter->messages[0].scope.tags.value("source"), QStringLiteral("error_toast"));
  // Source and text form the fingerprint, so reports of the same message share one.
  EXPECT_EQ(reporter->messages[0].scope.fingerprint,
            QStringList({"error_toast", "Laden fehlgeschlagen."}));
  EXPECT_TRUE(cards().isEmpty());
}

TEST_F(ToastServiceTest, TheCauseIsSanitisedCutAndTyped) {
  // 9 + 350 = 359 characters, long enough to be cut. The quoted 'x' stands for a value that must
  // not get into the report.
  const QString longMessage = QStringLiteral("Wert 'x' ") + QString(350, QLatin1Char('a'));
  // Thrown and caught so that current_exception holds a real exception of this type, as in a
  // caller's catch block.
  try {
    throw PostgrestException(409, QStringLiteral("23505"), longMessage);
  } catch (...) {
    toasts.showError(&window, QStringLiteral("Fehler"), std::current_exception());
  }
  ASSERT_EQ(reporter->messages.size(), 1);
  const ReportScope& s = reporter->messages[0].scope;
  EXPECT_EQ(s.tags.value("cause_type"), QStringLiteral("tolvane::PostgrestException"));
  const QVariantMap cause = s.contexts.value("cause");
  EXPECT_EQ(cause.value("code").toString(), QStringLiteral("23505"));
  const QString msg = cause.value("message").toString();
  // The first 300 characters plus the ellipsis. Replacing x by an ellipsis inside the quotes does
  // not change the length.
  EXPECT_EQ(msg.size(), 301);
  EXPECT_TRUE(msg.startsWith(QStringLiteral("Wert '…' aaa")));
  EXPECT_TRUE(msg.endsWith(QChar(0x2026)));
  // Emptied so that the next report is again the one at index 0.
  reporter->messages.clear();
  try {
    // The arguments come in another order than above: message, status, code. The status arrives in
    // the report next to the code.
    throw AuthException(QStringLiteral("Invalid login"), 400, QStringLiteral("invalid_credentials"));
  } catch (...) {
    toasts.showError(&window, QStringLiteral("Anmeldung fehlgeschlagen"), std::current_exception());
  }
  ASSERT_EQ(reporter->messages.size(), 1);
  const QVariantMap auth = reporter->messages[0].scope.contexts.value("cause");
  EXPECT_EQ(auth.value("status").toString(), QStringLiteral("400"));
  EXPECT_EQ(auth.value("code").toString(), QStringLiteral("invalid_credentials"));
}

TEST(KitServices, AServiceItsOwnerDropsReadsAsAbsentAndAScopePutsBackWhatWasThere) {
  auto outer = std::make_shared<AppToastService>();
  KitServicesScope outerScope({.toasts = outer});
  {
    auto inner = std::make_shared<AppToastService>();
    KitServicesScope innerScope({.toasts = inner});
    EXPECT_EQ(toastServiceOrNull(), inner.get());
    // inner held the only strong reference, so the service dies here while its scope is still
    // open. The lookup must then give null and not fall back to the outer service.
    inner.reset();  // the kit does not keep it alive
    EXPECT_EQ(toastServiceOrNull(), nullptr);
  }
  // The inner scope has ended, and its destructor has put the outer entry back.
  EXPECT_EQ(toastServiceOrNull(), outer.get());
}

TEST_F(ToastServiceTest, OfflineSkipsTheReport) {
  auto connectivity = std::make_shared<ConnectivityService>(std::make_shared<NullProbe>());
  installedKitServices().connectivity = connectivity;
  // Unknown counts as online: only a state known to be offline holds a report back.
  toasts.showError(&window, QStringLiteral("Fehler A"));  // nothing known yet: reported
  connectivity->setOnline(false);
  toasts.showError(&window, QStringLiteral("Fehler B"));
  connectivity->setOnline(true);
  toasts.showError(&window, QStringLiteral("Fehler C"));
  // "Fehler B" is dropped for good; coming back online does not send it later.
  ASSERT_EQ(reporter->messages.size(), 2);
  EXPECT_EQ(reporter->messages[0].message, QStringLiteral("Fehler A"));
  EXPECT_EQ(reporter->messages[1].message, QStringLiteral("Fehler C"));
  EXPECT_EQ(cards().size(), 3);  // the toasts are shown regardless
}

// A write that failed for want of the backend says so: while the device is
// offline, or when the cause is a request without an answer; else the text
// stands alone.
TEST(OfflineReasonTest, AFailedWriteSaysTheServerCannotBeReached) {
  auto connectivity = std::make_shared<ConnectivityService>(std::make_shared<NullProbe>());
  KitServices kit;
  kit.connectivity = connectivity;
  KitServicesScope scope(kit);
  // Starts with a blank, so it can be appended straight to a sentence that ends in a full stop.
  const QString reason = QStringLiteral(" Grund: Der Server ist gerade nicht erreichbar.");
  const QString save = QStringLiteral("Fehler beim Speichern. Bitte versuche es erneut.");
  EXPECT_EQ(withOfflineReason(save), save) << "nothing known yet";
  const std::exception_ptr refused = std::make_exception_ptr(
      NetworkException(NetworkException::Kind::ConnectionRefused, QStringLiteral("SocketException: Connection refused")));
  // The type of the cause decides, even while the connectivity is unknown. The runtime_error below
  // has "refused" in its text too and adds nothing.
  EXPECT_EQ(withOfflineReason(save, refused), save + reason);
  EXPECT_EQ(withOfflineReason(save, std::make_exception_ptr(std::runtime_error("refused"))), save);
  connectivity->setOnline(false);
  EXPECT_EQ(withOfflineReason(save), save + reason);
  // This text has no full stop, so one is put in before the reason; the one above already ends in
  // a stop and gets no second.
  EXPECT_EQ(withOfflineReason(QStringLiteral("Fehler beim Speichern des Rezepts")),
            QStringLiteral("Fehler beim Speichern des Rezepts.") + reason);
  connectivity->setOnline(true);
  // Back online and without a cause, the text must come back unchanged.
  EXPECT_EQ(withOfflineReason(QStringLiteral("Fehler beim Verschieben des Termins.")),
            QStringLiteral("Fehler beim Verschieben des Termins."));
}

// The bar follows the connectivity, and stays away where a bar further out
// (the main scaffold's, above its area pages) already says it.
TEST(OfflineReasonTest, TheBarShowsWhileOfflineUnlessOneFurtherOutDoes) {
  auto connectivity = std::make_shared<ConnectivityService>(std::make_shared<NullProbe>());
  KitServices kit;
  kit.connectivity = connectivity;
  KitServicesScope scope(kit);
  QWidget window;
  auto* col = new QVBoxLayout(&window);
  // It does not follow the connectivity and stays hidden throughout, yet it covers the area's bar:
  // what counts is that a bar exists further out, not that it is visible.
  auto* outer = new OfflineBanner(&window);  // the scaffold's, told by its owner
  outer->hide();
  col->addWidget(outer);
  auto* area = new QWidget(&window);  // an area page with its own frame
  col->addWidget(area);
  auto* areaBar = new OfflineBanner(area);
  areaBar->followConnectivity();
  // A window of its own without a parent, so no bar lies further out and its own bar has to show.
  QWidget page;  // a page over the scaffold
  auto* pageBar = new OfflineBanner(&page);
  pageBar->followConnectivity();
  window.show();
  page.show();
  drainEvents();
  // As long as nothing is known about the connection the bar stays away.
  EXPECT_FALSE(pageBar->isVisible());
  connectivity->setOnline(false);
  drainEvents();
  EXPECT_TRUE(pageBar->isVisible());
  EXPECT_TRUE(areaBar->coveredFurtherOut());
  EXPECT_FALSE(areaBar->isVisible()) << "two bars above the area page";
  EXPECT_EQ(OfflineBanner::text(), QStringLiteral("Keine Verbindung: Offlinemodus"));
  connectivity->setOnline(true);
  drainEvents();
  EXPECT_FALSE(pageBar->isVisible());
}

TEST_F(ToastServiceTest, TheAssistantOfferCarriesTheCutText) {
  registerHints();
  // Switches the offer from "dir" to "Ihnen".
  hints->formal = true;
  const QString text = QString(350, QLatin1Char('b'));
  offerAssistantHelpForError(text);
  ASSERT_EQ(hints->shown.size(), 1);
  const TolHint& h = hints->shown[0];
  EXPECT_EQ(h.text, QStringLiteral("Soll ich Ihnen zeigen, wie es weitergeht?"));
  ASSERT_TRUE(h.followUp);
  // Here the ellipsis counts towards the limit: 299 + 1 = 300 characters. The message of a
  // report's cause is cut to 300 plus the ellipsis instead.
  const QString cut = QString(299, QLatin1Char('b')) + QChar(0x2026);
  EXPECT_EQ(h.followUp->question, QString::fromUtf8("Es kam die Meldung „") + cut + QStringLiteral("\". Was kann ich tun?"));
  EXPECT_EQ(h.followUp->context, QStringLiteral("Fehlermeldung in der App: ") + cut);
  EXPECT_FALSE(h.followUp->openingMessage);
  // A text of blanks only gives nothing to ask about, so the count stays at 1.
  offerAssistantHelpForError(QStringLiteral("   "));
  EXPECT_EQ(hints->shown.size(), 1);
}

// The stack stands above the bar at the window's bottom (an editor's
// "Speichern", the dock) and never covers its buttons; without a bar, or
// with its bar hidden, it sits 16 above the window's edge.
TEST_F(ToastServiceTest, TheStackStandsAboveTheBottomBar) {
  auto* page = new QWidget(&window);
  page->setGeometry(window.rect());
  auto* column = new QVBoxLayout(page);
  // Without margins the bar ends flush with the window: its top is at 600 - 72 = 528, and the
  // stack must end at 512.
  column->setContentsMargins(0, 0, 0, 0);
  column->addStretch(1);
  auto* bar = new QWidget;
  bar->setFixedHeight(72);
  auto* scope = new TolObstructionScope(TolObstructionKind::bottomBar, bar);
  column->addWidget(scope);
  // The window is already visible, and Qt does not show a child added later by itself.
  page->show();
  drainEvents();
  const int barTop = scope->mapTo(&window, QPoint(0, 0)).y();
  ASSERT_EQ(barTop, window.height() - 72);
  toasts.showInfo(&window, QStringLiteral("Status erfolgreich geändert."));
  ToastOverlay* overlay = ToastOverlay::existing(&window);
  ASSERT_NE(overlay, nullptr);
  // QRect::bottom() is the last row inside, one less than top plus height, hence the + 1.
  EXPECT_EQ(overlay->geometry().bottom() + 1, barTop - 16);
  toasts.showInfo(&window, QStringLiteral("Termin wurde erstellt."));
  EXPECT_EQ(cards().size(), 2);
  // A second card makes the stack grow upwards; its lower edge stays.
  EXPECT_EQ(overlay->geometry().bottom() + 1, barTop - 16);
  // The bar hidden: the stack goes down; shown again (a page that built
  // its bar anew after the save its toast tells of): up again.
  scope->hide();
  drainEvents();
  // 600 - 16 = 584. The overlay follows the scope being hidden and shown without a new toast, once
  // the events have run.
  EXPECT_EQ(overlay->geometry().bottom() + 1, window.height() - 16);
  scope->show();
  drainEvents();
  EXPECT_EQ(overlay->geometry().bottom() + 1, barTop - 16);
}

// The card's shadow fades out around it on a white page: below, beside
// and at its corners the page darkens only softly, step by step, never
// with the edge of a rectangle cut out of the shadow.
TEST_F(ToastServiceTest, TheCardsShadowFadesOutWithoutAnEdge) {
  // A pure white page makes the grey value a direct measure of the shadow: 255 is untouched.
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, Qt::white);
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  toasts.showInfo(&window, QStringLiteral("Status erfolgreich geändert."));
  drainEvents();
  ASSERT_EQ(cards().size(), 1);
  // Mapped to window coordinates, because the grabbed image covers the whole window.
  const QRect card(cards()[0]->mapTo(&window, QPoint(0, 0)), cards()[0]->size());
  const QImage shot = window.grab().toImage();
  maybeSaveImage(shot, QStringLiteral("toast_shadow"));
  auto grey = [&](int x, int y) { return qGray(shot.pixel(x, y)); };
  // Down from the card's bottom (in its middle and under a corner), out
  // from its right side.
  struct Run {
    const char* name;
    QPoint from;
    QPoint step;
  };
  const Run runs[] = {
      {"below", {card.center().x(), card.bottom() + 1}, {0, 1}},
      {"below the corner", {card.right() - 4, card.bottom() + 1}, {0, 1}},
      {"beside", {card.right() + 1, card.center().y()}, {1, 0}},
  };
  for (const Run& run : runs) {
    // Two pixels out there must be some shadow; otherwise the soft steps below would pass on a
    // plain white page.
    EXPECT_LT(grey(run.from.x() + 2 * run.step.x(), run.from.y() + 2 * run.step.y()), 250) << run.name << ": no shadow";
    int last = grey(run.from.x(), run.from.y());
    for (int i = 1; i < 30; ++i) {
      const int now = grey(run.from.x() + i * run.step.x(), run.from.y() + i * run.step.y());
      // A cut-off shadow would jump back to white from one pixel to the next; 12 grey levels is
      // the largest step allowed.
      EXPECT_LE(std::abs(now - last), 12) << run.name << " at " << i;
      last = now;
    }
    // After the loop last is the pixel 29 steps from the start, where the page must be nearly
    // white again.
    EXPECT_GE(last, 253) << run.name << ": the shadow does not end";
  }
}

TEST_F(ToastServiceTest, AToastStaysVisibleAboveAnOpenDialog) {
  AppDialogParams p;
  p.title = QStringLiteral("Speichern?");
  p.confirmLabel = QStringLiteral("Speichern");
  AppDialog* dialog = AppDialog::open(&window, p);
  // The context lies inside the dialog, but the card goes to the overlay of the window around it.
  toasts.showError(dialog->card(), QStringLiteral("Speichern fehlgeschlagen"));
  ASSERT_EQ(cards().size(), 1);
  ToastOverlay* overlay = ToastOverlay::existing(&window);
  // Among siblings Qt paints later children on top, so the higher index is the one in front.
  EXPECT_EQ(window.children().indexOf(overlay) > window.children().indexOf(dialog), true);
  // A dialog opened after the toast does not cover it either.
  AppDialog* second = AppDialog::open(&window, p);
  drainEvents();
  const QImage shot = window.grab().toImage();
  maybeSaveImage(shot, QStringLiteral("toast_over_dialog"));
  const QPoint inToast = overlay->geometry().center();
  // childAt returns the innermost widget at the point, which may be a card or a label in it as
  // well as the overlay itself.
  EXPECT_EQ(window.childAt(inToast) == overlay || overlay->isAncestorOf(window.childAt(inToast)), true);
  second->closeWith(std::nullopt);
  dialog->closeWith(std::nullopt);
  // The width is the window's less 16 on both sides, at most 640: 800 would leave 768 and is
  // capped, 500 leaves 468.
  EXPECT_EQ(ToastOverlay::stackWidth(800), 640);
  EXPECT_EQ(ToastOverlay::stackWidth(500), 468);
}

}  // namespace
