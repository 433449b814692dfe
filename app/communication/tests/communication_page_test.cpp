// The messages page over the local rows: a held mail appears under
// "Freigabe" with the count on its tab, is sent from its row and leaves the
// list; sent mails are listed under "Gesendet", a failed one counted.

#include "communication/page/CommunicationPage.h"
#include "access/PermissionService.h"
#include "communication/held/HeldMailsPage.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"
#include "data/client/FunctionsClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"
#include "shell/page/AreaLinks.h"
#include "shell/page/PageFrame.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/AppTooltip.h"
#include "ui/fields/AppSearchField.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/StyledText.h"
#include "ui/text/TextComponents.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

// Sets up a signed-in practice with its repositories and a recording toast service, on which each
// test builds a real CommunicationPage. The usual path is: store rows with add() or entities(),
// show the page, wait with runUntil until the lists are filled, then press the page's own widgets
// and read the result from the page, its dialogs or the backend's row. Rows must be told apart as
// local and backend ones: a send changes the backend's row, while the lists follow the local rows.
class CommunicationPageTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
  }
  // The page in `window`, 1200 by 900, shown.
  CommunicationPage* showPage(QWidget& window) {
    // The window owns the page and deletes it, so the returned pointer is valid as long as the
    // caller's window lives. No layout joins the two, which is why the page gets its size
    // separately.
    window.resize(1200, 900);
    auto* page = new CommunicationPage(locator, &window);
    page->resize(1200, 900);
    window.show();
    return page;
  }
  // Stores a mail through the repository and returns the stored row, whose id the tests need for
  // the row's widget name and for the backend lookup. The kind goes both into the template
  // identifier and into hold_kind. No patient is set, so the page names the recipient "Unbekannter
  // Patient".
  SentEmail add(const char* status, const char* kind, const char* subject) {
    SentEmail m;
    m.officeId = office();
    m.status = QString::fromLatin1(status);
    m.templateIdentifier = QString::fromLatin1(kind);
    m.recipientEmail = QStringLiteral("eva.roth@example.org");
    m.subject = QString::fromUtf8(subject);
    m.body = QStringLiteral("<p>Text</p>");
    m.metadata = Json{{"hold_kind", kind}, {"body_text", "Hallo Eva,\n\nText."}};
    return await(entities().add(m)).value();
  }
  // Created with the fixture, so it exists when SetUp registers it. It is shared with the locator,
  // and a test can read the recorded toasts through this member.
  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();
};

TEST_F(CommunicationPageTest, AHeldMailIsListedCountedAndSentFromItsRow) {
  const SentEmail held = add("pending", "invoice", "Ihre Rechnung");
  add("sent", "invoice", "Alte Rechnung");
  add("failed", "invoice", "Nicht zugestellt");
  if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
  QWidget window;
  auto* page = showPage(window);
  // Both conditions are needed before labels are read: the held row must have arrived and the page
  // must have finished loading.
  ASSERT_TRUE(runUntil([&] { return page->shownHeldMails().size() == 1 && !page->model().state().isLoading; }));
  EXPECT_EQ(page->tabLabel(0), QStringLiteral("Freigabe (1)"));
  // The number on this tab counts the undelivered mails and not the listed ones: two groups are
  // listed, one sent and one failed, and the label says 1.
  EXPECT_EQ(page->tabLabel(2), QStringLiteral("Gesendet (1)"));
  EXPECT_EQ(page->shownSentGroups().size(), 2);
  EXPECT_TRUE(page->shownSentGroups().first().hasUndelivered());  // the failed one first

  const QByteArray shots = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
  // Does nothing unless the image directory is set. Events are drained first so that pending
  // layout and painting are done before the window is grabbed.
  auto shoot = [&](const char* name) {
    if (shots.isEmpty()) return;
    tolvane::testing::drainEvents();
    window.grab().save(QString::fromLocal8Bit(shots) + QLatin1Char('/') + QString::fromLatin1(name));
  };
  shoot("communication_held.png");
  page->showTab(2);
  shoot("communication_sent.png");
  page->showTab(4);
  shoot("communication_settings.png");
  // Back to the held list, because the steps below press a button in one of its rows.
  page->showTab(0);
  if (!shots.isEmpty()) {
    // A QPointer, since the dialog may be deleted once it is closed. Closing with false leaves the
    // mail unsent, so the release from the row below still finds it waiting.
    QPointer<ui::AppDialog> review = HeldMailsPage::open(page, locator, held, QStringLiteral("Eva Roth"),
                                                         PendingMailMode::approval);
    if (auto* p = review->findChild<HeldMailsPage*>()) p->startEditing();
    shoot("communication_review.png");
    review->closeWith(false);
    tolvane::testing::drainEvents();
  }

  auto* row = page->findChild<QWidget*>(QStringLiteral("held_row_%1").arg(*held.id));
  ASSERT_NE(row, nullptr);
  row->findChild<ui::AppButton*>(QStringLiteral("held_send"))->click();
  ui::AppDialog* ask = nullptr;
  // Dialogs are searched below the window and not below the page, and by title, because other
  // dialogs may still hang there.
  for (ui::AppDialog* d : window.findChildren<ui::AppDialog*>())
    if (d->params().title == QStringLiteral("E-Mail senden?")) ask = d;
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->params().message, QStringLiteral("„Ihre Rechnung\" geht ohne weitere Prüfung an Unbekannter Patient."));
  ask->confirm();
  // While the send runs the row says so, with no second "Senden" to press.
  auto* running = page->findChild<QWidget*>(QStringLiteral("held_row_%1").arg(*held.id));
  ASSERT_NE(running, nullptr);
  EXPECT_NE(running->findChild<QWidget*>(QStringLiteral("held_sending")), nullptr);
  EXPECT_EQ(running->findChild<ui::AppButton*>(QStringLiteral("held_send")), nullptr);
  // Waits for the backend's row first. A missing status reads as an empty string and simply keeps
  // the wait going until it times out.
  ASSERT_TRUE(runUntil([&] {
    return fromStd(openedBackendRow(QStringLiteral("sent_email"), *held.id).value("status", std::string())) == "sent";
  }));
  // The row leaves the list with the synchronised row.
  await(entities().removeLocalRowsMissingRemotely<SentEmail>(*held.id));
  ASSERT_TRUE(runUntil([&] { return page->shownHeldMails().isEmpty(); }));
  // At zero the label drops the number altogether instead of showing "(0)".
  EXPECT_EQ(page->tabLabel(0), QStringLiteral("Freigabe"));
}

// A release from the list's row is followed, as from the review, by the
// offer to send that kind without release from now on.
TEST_F(CommunicationPageTest, ARowsReleaseOffersAutomaticSendingOfItsKind) {
  // The preferences are kept in a file inside the fixture's directory, apart from any real
  // settings.
  locator.registerSingleton<shell::PreferenceStore>(
      std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("preferences.json"))));
  // The practice has to be loaded before its current row is dereferenced further down.
  ASSERT_TRUE(await(offices().loadOffice()).has_value());
  // Both streams replay their latest value, so a listener that subscribes late still gets it. They
  // are locals of this test, while the locator keeps the permission service beyond its end; hence
  // the dispose() in the last line.
  StreamController<access::ActiveAccess> accesses{Replay::Latest};
  StreamController<std::optional<Office>> officeRows{Replay::Latest};
  auto permissions = std::make_shared<access::PermissionService>(accesses.stream(), officeRows.stream());
  locator.registerSingleton<access::PermissionService>(permissions);
  UserProfile profile;
  profile.id = 1;
  profile.role = QStringLiteral("admin");
  access::ActiveAccess acting;
  acting.profile = profile;
  accesses.add(acting);
  officeRows.add(*offices().currentOffice());
  // Delivers the admin profile and the practice row to the permission service before the page is
  // built and asks it.
  tolvane::testing::drainEvents();

  const SentEmail held = add("pending", "booking_request", "Deine Terminanfrage");
  QWidget window;
  auto* page = showPage(window);
  ASSERT_TRUE(runUntil([&] { return page->shownHeldMails().size() == 1 && !page->model().state().isLoading; }));
  auto* row = page->findChild<QWidget*>(QStringLiteral("held_row_%1").arg(*held.id));
  ASSERT_NE(row, nullptr);
  row->findChild<ui::AppButton*>(QStringLiteral("held_send"))->click();
  const auto dialogTitled = [&window](const QString& title) -> ui::AppDialog* {
    for (ui::AppDialog* d : window.findChildren<ui::AppDialog*>())
      if (d->params().title == title) return d;
    return nullptr;
  };
  ui::AppDialog* ask = dialogTitled(QStringLiteral("E-Mail senden?"));
  ASSERT_NE(ask, nullptr);
  ask->confirm();
  // The offer follows the finished send, so it has to be waited for. The status is then checked
  // without a further wait: when the offer is visible, the backend must already have the mail as
  // sent.
  ASSERT_TRUE(runUntil([&] { return dialogTitled(QStringLiteral("Künftig automatisch senden?")) != nullptr; }));
  EXPECT_EQ(fromStd(openedBackendRow(QStringLiteral("sent_email"), *held.id).value("status", std::string())), "sent");
  ui::AppDialog* offer = dialogTitled(QStringLiteral("Künftig automatisch senden?"));
  // The message names the kind by its German title and not by booking_request or by the mail's
  // subject. Only its beginning is compared, which leaves the rest of the wording free.
  EXPECT_TRUE(offer->params().message.startsWith(QStringLiteral("E-Mails der Art „Terminanfrage eingegangen\"")));
  offer->confirm();
  // Accepting the offer sets the switch of just this kind on the practice's backend row. While the
  // field is missing, the null default differs from true and the wait goes on.
  ASSERT_TRUE(runUntil([&] {
    return backendRow(QStringLiteral("office"), office()).value("auto_send_booking_request_mails", Json()) == Json(true);
  }));
  permissions->dispose();
}

// In a window of 1280 (the page beside the side menu) the longest status of
// the sent list keeps its whole text.
TEST_F(CommunicationPageTest, TheSentListsLongestStatusShowsWhole) {
  // A skipped mail marked as ignored and without a recipient gives the status "Fehlende E-Mail
  // ignoriert", the text that is measured below.
  SentEmail skipped;
  skipped.officeId = office();
  skipped.status = QStringLiteral("skipped");
  skipped.templateIdentifier = QStringLiteral("invoice");
  skipped.subject = QStringLiteral("Deine Rechnung R2701-00100");
  skipped.metadata = Json{{"ignored", true}};
  ASSERT_TRUE(await(entities().add(skipped)));
  QWidget window;
  // 1280 less 96 leaves 1184 for the page, the width beside the side menu.
  window.resize(1280 - 96, 800);
  auto* page = new CommunicationPage(locator, &window);
  page->resize(window.size());
  window.show();
  ASSERT_TRUE(runUntil([&] { return page->shownSentGroups().size() == 1 && !page->model().state().isLoading; }));
  page->showTab(2);
  tolvane::testing::drainEvents();
  const ui::StyledText* status = nullptr;
  for (const ui::StyledText* t : page->findChildren<ui::StyledText*>())
    if (t->text() == QStringLiteral("Fehlende E-Mail ignoriert")) status = t;
  ASSERT_NE(status, nullptr);
  // sizeHint is the width the whole text asks for. A narrower label would cut it, so this fails
  // when the status column becomes too small. The events drained before make sure that the width
  // is the one after layout.
  EXPECT_GE(status->width(), status->sizeHint().width()) << "the status is cut to " << status->width();
}

// A message that did not arrive opens "E-Mail korrigieren" from its row with
// the address it went to, exactly as stored, so that a typing error is
// corrected rather than the whole address typed anew.
TEST_F(CommunicationPageTest, AFailedMessageOpensTheCorrectionWithTheAddressItWentTo) {
  // One address has a misspelt domain, the other a leading space and capitals. The second would
  // come out changed if the dialog trimmed or lower-cased what it was given.
  for (const QString& stored : {QStringLiteral("eva.roth@exmaple.org"), QStringLiteral(" Eva.Roth@example.org")}) {
    SCOPED_TRACE(stored.toStdString());
    SentEmail failed;
    failed.officeId = office();
    failed.status = QStringLiteral("failed");
    failed.templateIdentifier = QStringLiteral("invoice");
    failed.recipientEmail = stored;
    failed.subject = QStringLiteral("Ihre Rechnung");
    const SentEmail row = await(entities().add(failed)).value();
    QWidget window;
    auto* page = showPage(window);
    ASSERT_TRUE(runUntil([&] { return page->shownSentGroups().size() == 1 && !page->model().state().isLoading; }));
    page->showTab(2);
    tolvane::testing::drainEvents();
    const QList<ui::ListTableRow*> rows = page->findChildren<ui::ListTableRow*>();
    ui::ListTableRow* sent = nullptr;
    // The sent mail's row is recognised by its tap handler. This is enough because the mail is the
    // one row stored at this point, which the loop keeps true by deleting it at its end.
    for (ui::ListTableRow* r : rows)
      if (r->params().onTap) sent = r;
    ASSERT_NE(sent, nullptr);
    // Calls the row's handler directly, so no mouse position or hit testing is involved.
    sent->params().onTap();
    ui::AppDialog* correction = nullptr;
    for (ui::AppDialog* d : window.findChildren<ui::AppDialog*>())
      if (d->params().title == QStringLiteral("E-Mail korrigieren")) correction = d;
    ASSERT_NE(correction, nullptr);
    auto* address = correction->findChild<QLineEdit*>(QStringLiteral("correction_address"));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->text(), stored);
    correction->closeWith(false);
    tolvane::testing::drainEvents();
    // Without this the second pass would find two groups and its wait for exactly one would never
    // be met. The dialog is closed and the events are drained before its row goes away.
    await(entities().softDelete<SentEmail>(*row.id));
  }
}

// Narrow windows leave out the lists' lesser columns: what a window of a
// width shows of the held, sent and letters lists.
TEST_F(CommunicationPageTest, NarrowWindowsLeaveOutTheLesserColumns) {
  add("pending", "invoice", "Ihre Rechnung");
  add("sent", "invoice", "Alte Rechnung");
  struct Case {
    int width;
    int tab;
    QStringList shown;
  };
  // An empty string is a column without a heading, at the end of the held and letters lists. The
  // held list shows the order of leaving: at 1300 it has six columns, at 800 "Termine" is gone, at
  // 650 "Bereit seit" too. The letters cases need no letter to be stored, since the heading is
  // there for an empty list as well.
  const QList<Case> cases = {
      {1300, 0, {"Patient", "Art", "Betreff", "Termine", "Bereit seit", ""}},
      {800, 0, {"Patient", "Art", "Betreff", "Bereit seit", ""}},
      {650, 0, {"Patient", "Art", "Betreff", ""}},
      {1300, 2, {"Patient", "E-Mail", "Betreff", "Vorlage", "Versendet", "Status"}},
      {1000, 2, {"Patient", "E-Mail", "Betreff", "Versendet", "Status"}},
      {650, 2, {"Patient", "Betreff", "Status"}},
      {800, 1, {"Patient", "Betreff", "Erstellt", "Status", ""}},
      {650, 1, {"Patient", "Betreff", "Status", ""}},
      {550, 1, {"Patient", "Status", ""}},
  };
  // Each case gets a fresh window and page, so no column choice carries over from the width
  // before.
  for (const Case& c : cases) {
    QWidget window;
    window.resize(c.width, 900);
    auto* page = new CommunicationPage(locator, &window);
    page->resize(window.size());
    window.show();
    ASSERT_TRUE(runUntil([&] { return page->shownHeldMails().size() == 1 && page->shownSentGroups().size() == 1; }));
    page->showTab(c.tab);
    tolvane::testing::drainEvents();
    const ui::ListTableHeader* header = nullptr;
    // The page holds the headings of several tabs at once. isVisibleTo picks the one on the open
    // tab and leaves the others out.
    for (const ui::ListTableHeader* h : page->findChildren<ui::ListTableHeader*>())
      if (h->isVisibleTo(page)) header = h;
    ASSERT_NE(header, nullptr) << c.width << " tab " << c.tab;
    QStringList shown;
    // visibleColumns() gives indexes into columns(), so the comparison covers the order of the
    // headings as well as which of them are there.
    for (int i : header->visibleColumns()) shown << header->columns()[i].label;
    EXPECT_EQ(shown, c.shown) << c.width << " tab " << c.tab;
  }
}

// A discarded mail that may still go out offers "Doch senden" on its row of
// the sent list; confirmed, it goes out.
TEST_F(CommunicationPageTest, ADiscardedMailIsSentAfterAllFromItsRow) {
  // The row as a discard in the release leaves it: skipped, with discarded_by_office as the
  // reason, and still with recipient, subject and body. The sent mail added after it is the
  // counterexample that must not get the button.
  SentEmail m;
  m.officeId = office();
  m.status = QStringLiteral("skipped");
  m.provider = QStringLiteral("resend");
  m.errorMessage = QStringLiteral("discarded_by_office");
  m.templateIdentifier = QStringLiteral("invoice");
  m.recipientEmail = QStringLiteral("eva.roth@example.org");
  m.subject = QStringLiteral("Ihre Rechnung");
  m.body = QStringLiteral("<p>Text</p>");
  m.metadata = Json{{"hold_kind", "invoice"}, {"body_text", "Hallo Eva,\n\nText."}};
  const SentEmail discarded = await(entities().add(m)).value();
  add("sent", "invoice", "Alte Rechnung");
  QWidget window;
  auto* page = showPage(window);
  ASSERT_TRUE(runUntil([&] { return page->shownSentGroups().size() == 2 && !page->model().state().isLoading; }));
  page->showTab(2);
  tolvane::testing::drainEvents();
  const QList<ui::AppButton*> offers = page->findChildren<ui::AppButton*>(QStringLiteral("sent_send_after_all"));
  ASSERT_EQ(offers.size(), 1) << "only the discarded mail offers it";
  offers.first()->click();
  ui::AppDialog* ask = nullptr;
  // The question does not have to be open right after the click, so the search is repeated until
  // it is. Closed dialogs are passed over, as they can remain children of the window for a while.
  ASSERT_TRUE(runUntil([&] {
    for (ui::AppDialog* d : window.findChildren<ui::AppDialog*>())
      if (d->params().title == QStringLiteral("Doch senden?") && !d->isClosed()) ask = d;
    return ask != nullptr;
  }));
  // The message is compared up to the recipient, whose wording is left open here.
  EXPECT_TRUE(ask->params().message.startsWith(QStringLiteral("„Ihre Rechnung\" wurde verworfen und geht jetzt doch an ")));
  ask->confirm();
  ASSERT_TRUE(runUntil([&] {
    return fromStd(openedBackendRow(QStringLiteral("sent_email"), *discarded.id).value("status", std::string())) == "sent";
  }));
}

// The tabs' count badges all carry the error tone: held mails, letters and
// undelivered mails alike wait for the practice.
TEST_F(CommunicationPageTest, EveryTabCountBadgeCarriesTheErrorTone) {
  add("pending", "invoice", "Ihre Rechnung");
  add("failed", "invoice", "Nicht zugestellt");
  QWidget window;
  auto* page = showPage(window);
  ASSERT_TRUE(runUntil([&] { return page->shownHeldMails().size() == 1 && !page->model().state().isLoading; }));
  tolvane::testing::drainEvents();
  const shell::PageFrame* frame = shell::PageFrame::frameOf(page);
  ASSERT_NE(frame, nullptr);
  const auto& tabs = frame->config().pageTabs;
  // The tabs are indexed up to 2 below, so at least three must exist. Tab 0 has the pending mail
  // and tab 2 the failed one; each gives a count of 1.
  ASSERT_GE(tabs.size(), 3);
  for (int i : {0, 2}) {
    ASSERT_TRUE(tabs[i].badge.has_value()) << i;
    EXPECT_EQ(tabs[i].badge->tone, ui::MainNavBadgeTone::error) << i;
    EXPECT_EQ(tabs[i].badge->count, std::optional<int>(1)) << i;
  }
}

// The tabbed header shows the messages page's own picture, as the other
// main pages show theirs.
TEST_F(CommunicationPageTest, TheHeaderShowsTheMessagesPicture) {
  QWidget window;
  auto* page = showPage(window);
  const shell::PageFrame* frame = shell::PageFrame::frameOf(page);
  ASSERT_NE(frame, nullptr);
  // Both are checked, as the path alone does not say that the picture is switched on.
  EXPECT_TRUE(frame->config().showBackgroundImage);
  EXPECT_EQ(frame->config().backgroundImage, QStringLiteral("assets/images/background/messages.webp"));
}

// The sent list's status says on hover what it means, as the patient page's
// messages do.
TEST_F(CommunicationPageTest, TheSentStatusExplainsItselfOnHover) {
  struct Case {
    const char* status;
    const char* reason;  // "" for none
    const char* label;
    const char* tooltip;
  };
  // The stored reason plays two parts. For a failed mail it is free text and is quoted after
  // "Fehler:"; for a skipped one, discarded_by_office decides label and explanation and does not
  // appear itself.
  const QList<Case> cases = {
      {"sent", "", "Gesendet", "Die E-Mail wurde erfolgreich versendet."},
      {"failed", "550 mailbox unavailable", "Fehlgeschlagen", "Der Versand ist fehlgeschlagen.\nFehler: 550 mailbox unavailable"},
      {"skipped", "discarded_by_office", "Verworfen",
       "Die Nachricht wurde in der Freigabe verworfen — sie ist nicht versendet worden."},
  };
  for (const Case& c : cases) {
    SentEmail m;
    m.officeId = office();
    m.status = QString::fromLatin1(c.status);
    // An empty reason leaves the field unset instead of storing an empty message.
    if (*c.reason) m.errorMessage = QString::fromLatin1(c.reason);
    m.templateIdentifier = QStringLiteral("invoice");
    m.recipientEmail = QStringLiteral("eva.roth@example.org");
    // The subject is the English status, so it cannot be mistaken for one of the German labels
    // searched for below.
    m.subject = QString::fromLatin1(c.status);
    m.body = QStringLiteral("<p>Text</p>");
    ASSERT_TRUE(await(entities().add(m)));
  }
  QWidget window;
  window.resize(1300, 900);
  auto* page = new CommunicationPage(locator, &window);
  page->resize(window.size());
  window.show();
  ASSERT_TRUE(runUntil([&] { return page->shownSentGroups().size() == 3 && !page->model().state().isLoading; }));
  page->showTab(2);
  tolvane::testing::drainEvents();
  for (const Case& c : cases) {
    const ui::StyledText* status = nullptr;
    // The search stays inside the list's rows, because "Gesendet" is also the title of the tab.
    for (const ui::ListTableRow* row : page->findChildren<ui::ListTableRow*>())
      for (const ui::StyledText* t : row->findChildren<ui::StyledText*>())
        if (t->text() == QString::fromUtf8(c.label)) status = t;
    ASSERT_NE(status, nullptr) << c.label;
    EXPECT_EQ(status->toolTip(), QString::fromUtf8(c.tooltip)) << c.label;
  }
}

// Each held mail's patient carries the marker that the mail waits for the
// practice: before the name, with its label as tooltip; a sent mail's row
// has none.
TEST_F(CommunicationPageTest, AHeldMailsPatientIsMarkedAsWaitingForRelease) {
  const SentEmail held = add("pending", "invoice", "Ihre Rechnung");
  const SentEmail sent = add("sent", "invoice", "Alte Rechnung");
  QWidget window;
  auto* page = showPage(window);
  ASSERT_TRUE(runUntil([&] { return page->shownHeldMails().size() == 1 && page->shownSentGroups().size() == 1; }));
  tolvane::testing::drainEvents();
  auto* row = page->findChild<QWidget*>(QStringLiteral("held_row_%1").arg(*held.id));
  ASSERT_NE(row, nullptr);
  const QList<QWidget*> marks = row->findChildren<QWidget*>(QStringLiteral("held_awaiting_release"));
  ASSERT_EQ(marks.size(), 1);
  QWidget* mark = marks.first();
  // Asserted on its own, since the next line reads through the pointer.
  ASSERT_NE(ui::AppTooltip::of(mark), nullptr);
  EXPECT_EQ(ui::AppTooltip::of(mark)->message(), QStringLiteral("Wartet auf deine Freigabe"));
  ui::StyledText* name = nullptr;
  for (ui::StyledText* l : row->findChildren<ui::StyledText*>())
    if (l->text() == QStringLiteral("Unbekannter Patient")) name = l;
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(mark->isVisibleTo(&window));
  // Mark and name may have different parents, so both rectangles are brought into the row's
  // coordinates before they are compared.
  const QRect markAt(mark->mapTo(row, QPoint(0, 0)), mark->size());
  const QRect nameAt(name->mapTo(row, QPoint(0, 0)), name->size());
  EXPECT_FALSE(markAt.isEmpty());
  EXPECT_LE(markAt.right(), nameAt.left());
  // The point takes its x from the name and its y from the mark. It therefore lies inside the
  // name's rectangle exactly when the mark's middle is level with the name, wherever the mark
  // stands sideways.
  EXPECT_TRUE(nameAt.contains(QPoint(nameAt.center().x(), markAt.center().y())));
  EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("held_awaiting_release")).size(), 1);  // none on the sent row
  (void)sent;
}

// A held mail opened from its row is released from its review, and the
// next one still waiting is offered at once: taking the offer opens its
// review in place of the one just sent.
TEST_F(CommunicationPageTest, AReleaseFromTheReviewOffersTheNextHeldMail) {
  const SentEmail first = add("pending", "invoice", "Ihre Rechnung");
  const SentEmail second = add("pending", "invoice", "Ihre zweite Rechnung");
  QWidget window;
  auto* page = showPage(window);
  ASSERT_TRUE(runUntil([&] { return page->shownHeldMails().size() == 2 && !page->model().state().isLoading; }));
  // Finds an open dialog by a condition and skips closed ones. Without that, the review just
  // closed could still be found and the check that it is gone would fail.
  const auto openDialog = [&window](const std::function<bool(const ui::AppDialog&)>& which) -> ui::AppDialog* {
    for (ui::AppDialog* d : window.findChildren<ui::AppDialog*>())
      if (!d->isClosed() && which(*d)) return d;
    return nullptr;
  };
  // Reviews are told apart by the mail's id in trailKey. The title would not do: both mails are
  // invoices, and the review's title is the kind's name.
  const auto reviewOf = [&](const SentEmail& m) {
    return openDialog([&m](const ui::AppDialog& d) {
      return d.params().trailKey == QStringLiteral("pending_mail_%1").arg(*m.id);
    });
  };
  auto* row = page->findChild<ui::ListTableRow*>(QStringLiteral("held_row_%1").arg(*first.id));
  ASSERT_NE(row, nullptr);
  row->params().onTap();
  ASSERT_TRUE(runUntil([&] { return reviewOf(first) != nullptr; }));
  reviewOf(first)->confirm();  // "Senden"
  const auto nextOffer = [&] {
    return openDialog([](const ui::AppDialog& d) { return d.params().title == QStringLiteral("Zur nächsten Freigabe?"); });
  };
  // The offer comes after the send has finished, so the backend's status and the closed review can
  // be checked right after this wait.
  ASSERT_TRUE(runUntil([&] { return nextOffer() != nullptr; }));
  EXPECT_EQ(fromStd(openedBackendRow(QStringLiteral("sent_email"), *first.id).value("status", std::string())), "sent");
  EXPECT_EQ(reviewOf(first), nullptr) << "the sent mail's review is gone";
  // With two mails held and one sent, one remains, and the message uses the singular.
  EXPECT_EQ(nextOffer()->params().message, QStringLiteral("Es wartet noch eine Nachricht auf die Freigabe."));
  nextOffer()->confirm();  // "Zur nächsten"
  ASSERT_TRUE(runUntil([&] { return reviewOf(second) != nullptr; }));
  // The review is titled with the kind, "Rechnung", and not with the subject "Ihre zweite
  // Rechnung".
  EXPECT_EQ(reviewOf(second)->params().title, QStringLiteral("Rechnung"));
}

// A list with nothing to show says so under the symbol of its tab: nothing
// held, no letters and nothing sent, and, once a search finds nothing,
// that nothing matches.
TEST_F(CommunicationPageTest, AnEmptyListShowsItsTabsSymbolOverItsText) {
  QWidget window;
  auto* page = showPage(window);
  ASSERT_TRUE(runUntil([&] { return !page->model().state().isLoading; }));
  tolvane::testing::drainEvents();
  auto* frame = page->findChild<shell::PageFrame*>();
  ASSERT_NE(frame, nullptr);
  // search is a pointer to the view model's method that returns the tab's own search text. It lets
  // one loop drive three separate searches.
  struct Case {
    int tab;
    const char* empty;
    ui::TextController& (CommunicationViewModel::*search)();
    const char* nothing;
    const char* nothingMatches;
  };
  const Case cases[] = {
      {0, "held_empty", &CommunicationViewModel::approvalsSearch, "Keine Nachrichten warten auf Freigabe.",
       "Keine passenden Nachrichten gefunden."},
      {1, "letters_empty", &CommunicationViewModel::lettersSearch, "Keine Briefe vorhanden.",
       "Keine passenden Briefe gefunden."},
      {2, "sent_empty", &CommunicationViewModel::sentSearch, "Noch keine versendeten E-Mails vorhanden.",
       "Keine passenden E-Mails gefunden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.empty);
    page->showTab(c.tab);
    // First without a search, where the list is empty because nothing is stored, then with "zzz",
    // where the text has to change to the one about matches. The search is cleared after both, so
    // that no tab keeps a filter.
    for (const char* search : {"", "zzz"}) {
      (page->model().*c.search)().setText(QString::fromLatin1(search));
      tolvane::testing::drainEvents();
      const QList<ui::IconMessage*> shown = page->findChildren<ui::IconMessage*>(QString::fromLatin1(c.empty));
      // Exactly one: the message must be replaced when the search changes, not added beside the
      // old one.
      ASSERT_EQ(shown.size(), 1) << search;
      ASSERT_TRUE(frame->config().pageTabs[c.tab].icon.has_value());
      // The symbol is compared with the one in the frame's tab configuration, so a new tab symbol
      // needs no change here as long as the empty list follows it.
      EXPECT_EQ(shown.first()->icon()->glyph(), *frame->config().pageTabs[c.tab].icon) << "the tab's own symbol";
      EXPECT_EQ(shown.first()->text()->text(),
                QString::fromUtf8(search[0] ? c.nothingMatches : c.nothing));
      EXPECT_TRUE(shown.first()->isVisibleTo(&window));
    }
    (page->model().*c.search)().setText(QString());
  }
}

// The page is drawn from the kit as the calendar and the patient pages
// are: the page frame with its tabs and badges, the kit's search fields,
// list headings and rows, and buttons; a message without a template title
// names its kind in German instead of the stored identifier.
TEST_F(CommunicationPageTest, ThePageIsDrawnFromTheKitAndNamesNoInternalKind) {
  add("pending", "invoice", "Ihre Rechnung");
  // A mail whose identifier is patient_message, without a template title. The sent list has to
  // show it as "Nachricht".
  SentEmail direct;
  direct.officeId = office();
  direct.status = QStringLiteral("sent");
  direct.templateIdentifier = QStringLiteral("patient_message");
  direct.recipientEmail = QStringLiteral("eva@example.org");
  direct.subject = QStringLiteral("Kurze Frage");
  await(entities().add(direct));
  QWidget window;
  window.resize(1280, 800);
  auto* page = new CommunicationPage(locator, &window);
  page->resize(1280, 800);
  window.show();
  ASSERT_TRUE(runUntil([&] { return page->shownHeldMails().size() == 1 && page->shownSentGroups().size() == 1; }));
  EXPECT_NE(page->findChild<shell::PageFrame*>(), nullptr);
  // findChildren also matches derived classes, so this fails for any button built on QPushButton.
  // The kit's AppButton must stay independent of that class.
  EXPECT_TRUE(page->findChildren<QPushButton*>().isEmpty()) << "default Qt buttons on the page";
  // Three fields are found while one tab is open, so the contents of the other tabs have to exist
  // before they are shown.
  EXPECT_EQ(page->findChildren<ui::AppSearchField*>().size(), 3);  // held, letters, sent
  EXPECT_GE(page->findChildren<ui::ListTableHeader*>().size(), 2);
  EXPECT_EQ(page->shownSentGroups().first().templateLabel(), QStringLiteral("Nachricht"));
  EXPECT_EQ(page->tabLabel(0), QStringLiteral("Freigabe (1)"));
  page->showTab(2);
  EXPECT_EQ(page->currentTab(), 2);
}

TEST_F(CommunicationPageTest, FeedbackLoadsWithThePageAndAHiddenRowLeaves) {
  // The feedback is handed in through the backend function, as a patient's would be, so it exists
  // on the backend and the page has to fetch it from there.
  const FunctionResponse r = await(invokeEdgeFunction(&client, QStringLiteral("submit_patient_review_feedback"),
                                                      Json{{"office_id", office()}, {"message", "Sehr freundlich"}}));
  ASSERT_EQ(r.status, 200);
  QWidget window;
  auto* page = new CommunicationPage(locator, &window);
  // The page exists but is not shown yet. Draining the events gives a load started too early the
  // chance to be noticed.
  tolvane::testing::drainEvents();
  EXPECT_TRUE(page->shownFeedback().isEmpty());  // nothing read before the page shows
  window.show();
  page->showTab(3);
  ASSERT_TRUE(runUntil([&] { return page->shownFeedback().size() == 1; }));
  auto* hide = page->findChild<ui::AppButton*>(QStringLiteral("feedback_hide"));
  ASSERT_NE(hide, nullptr);
  hide->click();
  // Checked before any events run: the button must be disabled by the click itself, or a second
  // click could send the request again.
  EXPECT_FALSE(hide->isEnabled());  // one request at a time
  ASSERT_TRUE(runUntil([&] { return page->shownFeedback().isEmpty(); }));
  // Hiding marks the row as deleted and keeps it, so it is still found on the backend after it has
  // left the page.
  EXPECT_EQ(backendRows(QStringLiteral("patient_review_feedback")).at(0).value("deleted", false), true);
}

// The feedback tab's "Datum" heading sorts its rows: the newest first, a
// click turns the order round and the next one back.
TEST_F(CommunicationPageTest, TheFeedbackDateHeadingSortsTheRows) {
  for (const char* message : {"Sehr freundlich", "Gern wieder"})
    ASSERT_EQ(await(invokeEdgeFunction(&client, QStringLiteral("submit_patient_review_feedback"),
                                       Json{{"office_id", office()}, {"message", message}}))
                  .status,
              200);
  // Both rows were stored moments apart. Fixed dates a month apart, March for "Sehr freundlich"
  // and April for "Gern wieder", make the expected order independent of that.
  for (const Json& row : backendRows(QStringLiteral("patient_review_feedback")))
    fx.backend().updateRow(QStringLiteral("patient_review_feedback"), row.at("id").get<qint64>(),
                           Json{{"created_at", row.at("message") == "Sehr freundlich" ? "2026-03-01T09:00:00Z"
                                                                                   : "2026-04-01T09:00:00Z"}});
  QWidget window;
  window.resize(1280, 800);
  auto* page = new CommunicationPage(locator, &window);
  page->resize(1280, 800);
  window.show();
  page->showTab(3);
  ASSERT_TRUE(runUntil([&] { return page->shownFeedback().size() == 2; }));
  // Collects the two messages in the order of the widget tree, not by their position on the
  // screen. Other labels are ignored.
  const auto shownOrder = [page] {
    QStringList out;
    for (const QLabel* label : page->findChildren<QLabel*>())
      if (label->text() == QStringLiteral("Sehr freundlich") || label->text() == QStringLiteral("Gern wieder"))
        out << label->text();
    return out;
  };
  const auto tapDate = [page] {
    auto* header = page->findChild<ui::ListTableHeader*>(QStringLiteral("feedback_header"));
    // An ASSERT is possible here because the lambda returns nothing. It leaves the lambda only,
    // not the test; the order checks after it would then fail in turn.
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->columns().at(0).label, QStringLiteral("Datum"));
    header->tapColumn(0);
    tolvane::testing::drainEvents();
  };
  // Newest first without a click: April before March. The first click gives the oldest first, the
  // second restores the start.
  EXPECT_EQ(shownOrder(), (QStringList{"Gern wieder", "Sehr freundlich"}));
  tapDate();
  EXPECT_EQ(shownOrder(), (QStringList{"Sehr freundlich", "Gern wieder"}));
  tapDate();
  EXPECT_EQ(shownOrder(), (QStringList{"Gern wieder", "Sehr freundlich"}));
}

// A link into the area opens the page on the tab of its section: one left
// before the page opens, and one while it is open; a link the page has no
// tab for selects nothing and is left for its own area.
TEST_F(CommunicationPageTest, ALinkIntoTheAreaOpensTheTabOfItsSection) {
  // A reference to the link shared with the shell, not a copy, so what is set here is what the
  // page finds. It is set before the page is built to cover a link that was left earlier.
  shell::PendingAreaLink& pending = shell::pendingAreaLink();
  pending.setPendingAreaLink(QStringLiteral("nachrichten:feedback"));
  QWidget window;
  auto* page = showPage(window);
  ASSERT_TRUE(runUntil([&] { return page->currentTab() == 3; }));
  EXPECT_FALSE(pending.link());  // served

  struct Case {
    const char* link;
    int tab;
    bool served;
  };
  // The cases run one after the other on the same page. The two links that are not served expect
  // tab 1 because the case before them opened it, so changing the order changes the expected tabs.
  // The last link shows that capitals and spaces around the colon do not matter.
  for (const Case& c : {Case{"nachrichten:email", 2, true}, Case{"nachrichten:briefversand", 1, true},
                        Case{"nachrichten:garten", 1, false}, Case{"praxis:einstellungen", 1, false},
                        Case{"Nachrichten : Terminaenderungen", 0, true}}) {
    SCOPED_TRACE(c.link);
    pending.setPendingAreaLink(QString::fromUtf8(c.link));
    tolvane::testing::drainEvents();
    // A tab change may still be moving after the events are drained. Finishing the move lets
    // currentTab() be read in its final state.
    if (ui::PageTabController* tabs = page->findChild<shell::PageFrame*>()->tabController()) tabs->finishMove();
    EXPECT_EQ(page->currentTab(), c.tab);
    // A served link is taken away, a foreign one stays for its own area until the next case
    // replaces it.
    EXPECT_EQ(!pending.link(), c.served);
  }
  // The link outlives this page, so one left behind could open a tab in a later test.
  pending.clearPendingAreaLink();
}

}  // namespace
}  // namespace tolvane::communication
