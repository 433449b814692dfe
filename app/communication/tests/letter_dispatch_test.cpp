// The letter dispatch against the local backend: marking sent and
// discarding write the letter's row, the view asks before marking an
// unprinted letter (a cancelled print counts as unprinted), the discard
// shows its toast before the view closes and a failed one keeps it open;
// a corrected address reloads the preview; the birthday letter is drawn
// from the decrypted rows and the co-payment request from the local ones.

#include "communication/letters/BirthdayLetter.h"
#include "communication/letters/LetterActions.h"
#include "communication/letters/LetterDispatchDialog.h"
#include "communication/letters/LetterDocuments.h"
#include "communication/letters/LetterImages.h"
#include "data/client/StorageClient.h"
#include "model/FileCipher.h"
#include "communication/page/CommunicationPage.h"
#include "ui/buttons/Buttons.h"
#include "ui/theme/Theme.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/StreamCombiner.h"
#include "pdftools_fixture.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/text/ThemedText.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"
#include "../../ui/tests/support/UiInput.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QImage>
#include <QPushButton>

#include "CommunicationTestRows.h"

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

// Each test starts signed in, with one loaded office, one stored patient and toasts that are
// recorded instead of displayed. Letters are written to the local backend through the real
// repositories, and `stored` reads the backend's row back, so a check sees what was saved and not
// what a view believes. `ports` leaves the row update real and answers the document, the printer
// and the questions from the fields below.
class LetterDispatchTest : public tolvane::testing::RepositoryTest {
 protected:
  // The order matters: the office is loaded for the signed-in user, and the PatientRepository
  // takes its StreamCombiner out of the locator, so the combiner must be registered before it.
  void SetUp() override {
    signIn();
    wire();
    await(offices().loadOffice());
    locator.registerSingleton<ui::ToastService>(toasts);
    locator.registerSingleton<StreamCombiner>(std::make_shared<StreamCombiner>());
    locator.registerSingleton<PatientRepository>(
        std::make_shared<PatientRepository>(entities(), *locator.get<StreamCombiner>()));
    Patient p = testrows::evaRoth();
    p.officeId = office();
    // The returned row is kept because it carries the id that letters, prescriptions and later
    // updates refer to.
    patient = await(entities().add(p)).value();
  }

  // A prescription of the patient from 20 January 2025, stored.
  Prescription addPrescription() {
    Prescription p;
    p.officeId = office();
    p.patientId = patient.id;
    p.date = DateTime::local(2025, 1, 20);
    return await(entities().add(p)).value();
  }
  // An empty metadata object is enough for tests that only write the row. A test that needs the
  // invoice document passes an invoice_id.
  SentEmail pendingLetter(Json metadata = Json::object(), const QString& templateId = QStringLiteral("invoice")) {
    SentEmail m;
    m.officeId = office();
    m.patientId = patient.id;
    m.status = QStringLiteral("pending");
    m.provider = QStringLiteral("letter");
    m.templateIdentifier = templateId;
    m.subject = QStringLiteral("Ihre Rechnung");
    m.metadata = std::move(metadata);
    return await(entities().add(m)).value();
  }
  // Needs a letter that has been stored, since the id is dereferenced.
  SentEmail stored(const SentEmail& m) { return SentEmail::fromJson(openedBackendRow(QStringLiteral("sent_email"), *m.id)); }

  // A view whose document, printer and questions the test answers.
  LetterDispatchPorts ports() {
    // Starting from the default ports keeps the row update against the local backend, so marking
    // and discarding in a view can be checked with `stored`.
    LetterDispatchPorts p = defaultLetterDispatchPorts(locator);
    // The outer lambda is an ordinary function that returns the task of an inner coroutine. The
    // inner one captures nothing, so the task does not depend on a closure that is gone by the
    // time it is resumed.
    p.documents.invoice = [](qint64, bool) -> QCoro::Task<std::optional<LetterDocument>> {
      return []() -> QCoro::Task<std::optional<LetterDocument>> {
        // The bytes hold a single page object, which is the page count the address test waits for.
        co_return LetterDocument{"%PDF-1.4\n<< /Type /Page >>\n%%EOF", QStringLiteral("R-7.pdf")};
      }();
    };
    // The name is noted before the answer is given, so a cancelled or failed print is listed too.
    // The answer is read at the time of the call and handed over by value, so a test can change it
    // between two calls on the same view.
    p.print = [this](QPointer<QWidget>, QByteArray, QString name) -> QCoro::Task<documents::PrintResult> {
      printedNames << name;
      return [](documents::PrintResult r) -> QCoro::Task<documents::PrintResult> { co_return r; }(printAnswer);
    };
    // Only the title is recorded. As with the printer, `askAnswer` is read on each call: a test
    // can refuse first and agree later without building a new view.
    p.ask = [this](QPointer<QWidget>, ui::AppDialogParams params) -> QCoro::Task<bool> {
      asked << params.title;
      return [](bool yes) -> QCoro::Task<bool> { co_return yes; }(askAnswer);
    };
    return p;
  }

  // The same object is registered in the locator as the ToastService, so toasts from code that
  // gets the service there also end up here.
  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();
  Patient patient;
  // With these defaults a print succeeds and a question is answered with yes, so a test sets only
  // the answer it wants to differ.
  documents::PrintResult printAnswer = documents::PrintResult::printed;
  bool askAnswer = true;
  QStringList printedNames;
  QStringList asked;
};

TEST_F(LetterDispatchTest, MarkingSentWritesStatusAndTimeOfTheRow) {
  const SentEmail m = pendingLetter({{"invoice_id", 7}});
  QWidget screen;
  // A fixed time is passed in so that the stored value can be compared exactly. Both sides are
  // compared in UTC, which keeps the machine's time zone out of the result.
  const DateTime now = DateTime::utc(2026, 3, 2, 8, 15);
  EXPECT_TRUE(await(markLetterSent(&screen, toasts.get(), m, defaultLetterRowUpdate(locator), now)));
  const SentEmail row = stored(m);
  EXPECT_EQ(row.status, QStringLiteral("sent"));
  ASSERT_TRUE(row.sentAt);
  EXPECT_EQ(row.sentAt->toUtc(), now);
  EXPECT_EQ(toasts->last(), (testing::Shown{"info", QStringLiteral("Als verschickt markiert.")}));
  // Without an id there is no row to write: the call returns false and stays silent, showing
  // neither a success nor an error toast. The list is cleared first so that the toast from above
  // does not count.
  SentEmail withoutId = m;
  withoutId.id.reset();
  toasts->shown.clear();
  EXPECT_FALSE(await(markLetterSent(&screen, toasts.get(), withoutId, defaultLetterRowUpdate(locator))));
  EXPECT_TRUE(toasts->shown.empty());
}

// A sent letter shows the preview and its output, nothing that would
// dispatch it again.
TEST_F(LetterDispatchTest, ASentLetterOffersNeitherMarkingNorDiscarding) {
  SentEmail m = pendingLetter({{"invoice_id", 7}});
  // Builds a view for the given letter, collects the labels of its action buttons and destroys it
  // again. If the view has no action area the list is empty.
  const auto actionLabels = [this](const SentEmail& letter) {
    LetterDispatchView view(letter, QStringLiteral("Eva Roth"), QString(), ports());
    tolvane::testing::drainEvents();
    QStringList labels;
    if (auto* actions = view.findChild<QWidget*>(QStringLiteral("letter_actions")))
      for (const ui::AppButton* b : actions->findChildren<ui::AppButton*>()) labels << b->params().label;
    return labels;
  };
  // The pending letter comes first as a control: a list that was always empty would also satisfy
  // the two negative checks below.
  EXPECT_TRUE(actionLabels(m).contains(QStringLiteral("Als verschickt markieren")));
  // Only the copy handed to the view changes. The stored row is still pending, so the buttons have
  // to follow the letter the view was given.
  m.status = QStringLiteral("sent");
  const QStringList sent = actionLabels(m);
  EXPECT_FALSE(sent.contains(QStringLiteral("Als verschickt markieren"))) << sent.join(QLatin1Char(',')).toStdString();
  EXPECT_FALSE(sent.contains(QStringLiteral("Verwerfen")));
}

// The dialog closes by its own button and by Escape, wherever in it the focus is.
TEST_F(LetterDispatchTest, TheDialogClosesByItsButtonAndByEscape) {
  const SentEmail letter = pendingLetter({{"invoice_id", 7}});
  for (const bool byKey : {true, false}) {
    QWidget window;
    window.resize(1280, 900);
    auto* page = new QWidget(&window);
    page->resize(1280, 900);
    window.show();
    tolvane::testing::drainEvents();
    // A QPointer, because closing may delete the dialog. The check at the end therefore accepts
    // either a dialog that is gone or one that reports itself closed.
    QPointer<ui::AppDialog> dialog =
        LetterDispatchView::open(page, locator, letter, QStringLiteral("Eva Roth"), QStringLiteral("Rechnung"));
    ASSERT_TRUE(dialog);
    tolvane::testing::drainEvents();
    if (byKey) {
      // The key is sent to the focused widget and not to the dialog itself. Qt passes a key press
      // that a child does not accept on to its parent, and this is the path Escape has to take
      // here.
      QWidget* focus = QApplication::focusWidget();
      ASSERT_TRUE(focus && dialog->isAncestorOf(focus)) << "the dialog holds the focus";
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(focus, &press);
    } else {
      ui::AppButton* close = nullptr;
      for (ui::AppButton* b : dialog->findChildren<ui::AppButton*>())
        if (b->params().label == QStringLiteral("Schließen")) close = b;
      ASSERT_TRUE(close) << "no close button";
      close->click();
    }
    tolvane::testing::drainEvents();
    EXPECT_TRUE(!dialog || dialog->isClosed()) << (byKey ? "Escape" : "button");
  }
}

TEST_F(LetterDispatchTest, DiscardingSoftDeletesWithTheReasonAndAFailureSaysSo) {
  const SentEmail m = pendingLetter();
  QWidget screen;
  EXPECT_TRUE(await(discardLetter(&screen, toasts.get(), m, defaultLetterRowUpdate(locator))));
  // A soft delete leaves the row in place, so it can still be read with its deleted flag and the
  // reason in errorMessage.
  const SentEmail row = stored(m);
  EXPECT_TRUE(row.deleted);
  EXPECT_EQ(row.errorMessage, QStringLiteral("discarded_by_office"));
  EXPECT_EQ(toasts->last(), (testing::Shown{"info", QStringLiteral("Brief verworfen.")}));

  const SentEmail other = pendingLetter();
  // From here the backend turns down every PATCH on the table. The update fails, the call returns
  // false and the row keeps its old state.
  refuseRequests(QStringLiteral("sent_email"), QStringLiteral("PATCH"));
  EXPECT_FALSE(await(discardLetter(&screen, toasts.get(), other, defaultLetterRowUpdate(locator))));
  EXPECT_FALSE(stored(other).deleted);
  EXPECT_EQ(toasts->last(), (testing::Shown{"error", QStringLiteral("Brief konnte nicht verworfen werden.")}));
}

TEST_F(LetterDispatchTest, AClosedScreenGetsNoToast) {
  const SentEmail m = pendingLetter();
  auto screen = std::make_unique<QWidget>();
  // The pointer is null once the screen is destroyed, as after a user has left the page during the
  // request. The row must still be written and true returned; only the toast is dropped.
  QPointer<QWidget> gone(screen.get());
  screen.reset();
  EXPECT_TRUE(await(discardLetter(gone, toasts.get(), m, defaultLetterRowUpdate(locator))));
  EXPECT_TRUE(stored(m).deleted);
  EXPECT_TRUE(toasts->shown.empty());
}

// Only a print that ended as `printed` spares the question. For `cancelled` the path is: one
// question, answered no, row still pending and view open; then answered yes, row sent and view
// closed.
TEST_F(LetterDispatchTest, MarkingAsksUnlessTheLetterWentToThePrinter) {
  struct Case {
    documents::PrintResult print;
    bool asks;
  };
  using R = documents::PrintResult;
  for (const Case& c : {Case{R::printed, false}, Case{R::cancelled, true}, Case{R::failed, true}, Case{R::unreadable, true}}) {
    const SentEmail m = pendingLetter({{"invoice_id", 7}});
    asked.clear();
    printAnswer = c.print;
    // The answer starts as no in every case. For a printed letter the mark must still go through,
    // which shows that the answer was not consulted.
    askAnswer = false;
    LetterDispatchView view(m, QStringLiteral("Eva Roth"), QStringLiteral("Rechnung R-7"), ports());
    bool closed = false;
    QObject::connect(&view, &LetterDispatchView::closeRequested, [&] { closed = true; });
    await(view.print());
    // `printedNames` grows over all cases, so only its last entry belongs to this print.
    EXPECT_EQ(printedNames.last(), QStringLiteral("R-7.pdf"));
    await(view.markSent());
    EXPECT_EQ(!asked.isEmpty(), c.asks) << int(c.print);
    if (c.asks) {
      EXPECT_EQ(asked, QStringList{QStringLiteral("Noch nicht gedruckt")});
      // Cancelling the question leaves the letter unsent and the view open.
      EXPECT_EQ(stored(m).status, QStringLiteral("pending")) << int(c.print);
      EXPECT_FALSE(closed);
      askAnswer = true;
      await(view.markSent());
    }
    EXPECT_EQ(stored(m).status, QStringLiteral("sent")) << int(c.print);
    EXPECT_TRUE(closed) << int(c.print);
  }
}

TEST_F(LetterDispatchTest, TheHeaderMenuDownloadsAndPrintsByMouse) {
  // The menu stands in the header at the top of the view: it opens below
  // its button, and a click on an entry (press and release through the
  // window) runs it; a letter that cannot be built says so.
  struct Case {
    // An entry of the menu and what it must lead to: the names printed, the names saved and the
    // text of the last toast, empty where none is expected.
    const char* entry;
    bool documentBuilt;
    QStringList printed;
    QStringList saved;
    QString toast;
  };
  const Case cases[] = {
      {"Herunterladen", true, {}, {QStringLiteral("R-7.pdf")}, {}},
      {"Drucken", true, {QStringLiteral("R-7.pdf")}, {}, {}},
      {"Herunterladen", false, {}, {}, QStringLiteral("Das Dokument konnte nicht erzeugt werden.")},
      {"Drucken", false, {}, {}, QStringLiteral("Das Dokument konnte nicht erzeugt werden.")},
  };
  for (const Case& c : cases) {
    printedNames.clear();
    toasts->shown.clear();
    QStringList saved;
    LetterDispatchPorts p = ports();
    if (!c.documentBuilt)
      p.documents.invoice = [](qint64, bool) -> QCoro::Task<std::optional<LetterDocument>> {
        return []() -> QCoro::Task<std::optional<LetterDocument>> { co_return std::nullopt; }();
      };
    // `saved` is captured by reference and declared ahead of the window, so it outlives the view
    // that the window owns.
    p.save = [&saved](QPointer<QWidget>, QByteArray, QString, QString name) -> QCoro::Task<bool> {
      saved << name;
      return []() -> QCoro::Task<bool> { co_return true; }();
    };
    QWidget window;
    window.resize(760, 560);
    auto* view = new LetterDispatchView(pendingLetter({{"invoice_id", 7}}), QStringLiteral("Eva Roth"), QString(), p, &window);
    view->setGeometry(window.rect());
    window.show();
    QApplication::setActiveWindow(&window);
    // The tap is aimed at the button's place in the window, so the button must be visible and laid
    // out with a width before it is used.
    ASSERT_TRUE(runUntil([&] {
      const auto* b = view->findChild<ui::ShareMenuButton*>();
      return b && b->isVisible() && b->width() > 0;
    })) << c.entry;
    auto* button = view->findChild<ui::ShareMenuButton*>();
    ui::testing::tapInWindow(button);
    ASSERT_TRUE(button->isPanelOpen()) << c.entry;
    QWidget* panel = button->panel();
    // Both values are in the window's coordinates. A button at y 12 with a height of 32 ends at
    // 44, so the panel's top must be greater than 44.
    EXPECT_GT(panel->geometry().top(), button->mapTo(&window, QPoint(0, button->height())).y()) << c.entry;
    EXPECT_TRUE(window.rect().contains(panel->geometry())) << c.entry;
    QWidget* entry = nullptr;
    // The label only shows the text; its parent widget is the entry that takes the click.
    for (ui::ThemedText* text : panel->findChildren<ui::ThemedText*>())
      if (text->text() == QString::fromUtf8(c.entry)) entry = text->parentWidget();
    ASSERT_NE(entry, nullptr) << c.entry;
    ui::testing::tapInWindow(entry);
    // Waits for whichever effect comes first, so the failing cases end with their toast instead of
    // running into the time limit. The comparisons below then rule out the other effects.
    ASSERT_TRUE(runUntil([&] { return !printedNames.isEmpty() || !saved.isEmpty() || !toasts->shown.empty(); })) << c.entry;
    EXPECT_EQ(printedNames, c.printed) << c.entry;
    EXPECT_EQ(saved, c.saved) << c.entry;
    EXPECT_EQ(toasts->last().text, c.toast) << c.entry;
  }
}

TEST_F(LetterDispatchTest, TheDiscardToastsFirstThenTheViewClosesAndAFailureKeepsItOpen) {
  const SentEmail m = pendingLetter();
  LetterDispatchView view(m, QStringLiteral("Eva Roth"), QString(), ports());
  // A copy taken inside the signal handler. Looking at the toasts after `discard` has returned
  // would not tell whether the toast came before or after the close.
  std::vector<testing::Shown> toastsAtClose;
  bool closed = false;
  QObject::connect(&view, &LetterDispatchView::closeRequested, [&] {
    closed = true;
    toastsAtClose = toasts->shown;
  });
  // The count of 1 refuses a single request: the first discard fails, and the second, on the same
  // view, reaches the backend.
  refuseRequests(QStringLiteral("sent_email"), QStringLiteral("PATCH"), 1);
  await(view.discard());
  EXPECT_EQ(asked, QStringList{QStringLiteral("Brief verwerfen?")});
  EXPECT_FALSE(closed);
  EXPECT_EQ(toasts->last().text, QStringLiteral("Brief konnte nicht verworfen werden."));
  await(view.discard());
  ASSERT_TRUE(closed);
  ASSERT_FALSE(toastsAtClose.empty());
  EXPECT_EQ(toastsAtClose.back(), (testing::Shown{"info", QStringLiteral("Brief verworfen.")}));
  EXPECT_TRUE(stored(m).deleted);
}

TEST_F(LetterDispatchTest, ACompletedAddressTurnsTheChipAndReloadsThePreview) {
  // Only the copy loses its zip. The fixture's patient keeps the full address and is written back
  // further down.
  Patient noZip = patient;
  noZip.zip.reset();
  ASSERT_TRUE(await(entities().update(noZip)));
  const SentEmail m = pendingLetter({{"invoice_id", 7}});
  LetterDispatchView view(m, QStringLiteral("Eva Roth"), QString(), ports());
  ASSERT_TRUE(runUntil([&] { return view.patient().has_value(); }));
  EXPECT_EQ(view.statusChip()->label, QStringLiteral("Fehlende Adresse"));
  EXPECT_TRUE(view.showsAddressBanner());
  // The first preview must be finished before its builds are counted, otherwise that build could
  // be taken for the reload.
  ASSERT_TRUE(runUntil([&] { return view.pageCount() == 1; }));
  const int builds = view.previewBuilds();
  // Nothing is called on the view here. It has to notice the changed patient row by itself, turn
  // the chip, drop the banner and build the preview again.
  ASSERT_TRUE(await(entities().update(patient)));
  ASSERT_TRUE(runUntil([&] { return view.statusChip() && view.statusChip()->label == QStringLiteral("Offen"); }));
  EXPECT_FALSE(view.showsAddressBanner());
  EXPECT_GT(view.previewBuilds(), builds);
}

TEST_F(LetterDispatchTest, TheBirthdayLetterIsDrawnFromTheDecryptedRows) {
  const QString missing = documents::testing::registerDocumentFonts();
  if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  // `backendRow` gives the row as the server holds it, unlike the opened row that `stored` reads.
  // The plain name must not appear there, while the loaded letter data below contains it.
  EXPECT_FALSE(QString::fromStdString(backendRow(QStringLiteral("patient"), *patient.id).value("last_name", std::string()))
                   .contains(QStringLiteral("Roth")))
      << "the server holds the name encrypted";
  EmailTemplate birthday;
  birthday.officeId = office();
  birthday.identifier = QStringLiteral("birthday");
  birthday.title = QStringLiteral("Geburtstagsgruß");
  // The placeholders are filled from the patient and the office, so the first line must come out
  // as "Liebe Eva," in the finished PDF.
  birthday.body = QStringLiteral("Liebe {{patient_vorname}},\n\nalles Gute von {{praxis_name}}!");
  ASSERT_TRUE(await(entities().add(birthday)));
  const std::optional<BirthdayLetterData> data = await(loadBirthdayLetterData(&client, *patient.id));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->patient.lastName, QStringLiteral("Roth"));
  const SentEmail m = pendingLetter(Json::object(), QStringLiteral("birthday"));
  const std::optional<LetterDocument> document =
      await(buildSentItemDocument(m, true, defaultLetterDocumentPorts(locator)));
  ASSERT_TRUE(document);
  // The patient's id is part of the name: for id 12 the file is geburtstagsgruss_12.pdf.
  EXPECT_EQ(document->fileName, QStringLiteral("geburtstagsgruss_%1.pdf").arg(*patient.id));
  // The "-" makes pdftotext write to standard output, from where the text is taken.
  const QString text = documents::testing::runPdfTool(pdftotext, {QStringLiteral("{pdf}"), QStringLiteral("-")}, document->bytes);
  for (const QString& expected : {QStringLiteral("Eva Roth"), QStringLiteral("89073 Ulm"), QStringLiteral("Liebe Eva,")})
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
  // An id without a patient gives an empty result rather than a letter with blanks.
  EXPECT_FALSE(await(loadBirthdayLetterData(&client, 999999)));
}

TEST_F(LetterDispatchTest, TheCoPaymentRequestNeedsItsLocalRows) {
  const QString missing = documents::testing::registerDocumentFonts();
  if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  const Prescription prescription = addPrescription();
  SentEmail m = pendingLetter({{"type", "co_payment_request"}, {"amount_cents", 1000}}, QStringLiteral("co_payment"));
  // The prescription is set on the letter in memory only. The document is built from the letter
  // passed in, so the stored row need not be updated.
  m.prescriptionId = prescription.id;
  const std::optional<LetterDocument> document = await(buildSentItemDocument(m, false, defaultLetterDocumentPorts(locator)));
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->fileName.startsWith(QStringLiteral("Zuzahlung_Aufforderung_")));
  EXPECT_TRUE(documents::testing::pdfPageTexts(document->bytes).join(QString()).contains(QStringLiteral("Eva Roth")));
  // The row still exists after a soft delete. The second build uses the same letter as before, so
  // the deleted prescription alone makes the difference.
  ASSERT_TRUE(await(entities().softDelete<Prescription>(*prescription.id)));
  EXPECT_FALSE(await(buildSentItemDocument(m, false, defaultLetterDocumentPorts(locator))))
      << "a deleted prescription counts as missing";
}

TEST_F(LetterDispatchTest, TheListOpensTheLetterAndItsRowDiscardsAfterTheQuestion) {
  const QString missing = documents::testing::registerDocumentFonts();
  if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  const Prescription prescription = addPrescription();
  SentEmail m;
  m.officeId = office();
  m.patientId = patient.id;
  m.prescriptionId = prescription.id;
  m.status = QStringLiteral("pending");
  m.provider = QStringLiteral("letter");
  m.templateIdentifier = QStringLiteral("co_payment_request");
  m.subject = QStringLiteral("Zuzahlung");
  m.metadata = Json{{"type", "co_payment_request"}, {"amount_cents", 1000}};
  const SentEmail letter = await(entities().add(m)).value();

  // Screen images are written only if the variable names a directory. The theme is applied just
  // for them; without the variable `shoot` returns at once and the checks run the same way.
  const QByteArray shots = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
  if (!shots.isEmpty()) ui::applyTheme(*qApp);
  QWidget window;
  window.resize(1280, 900);
  auto* page = new CommunicationPage(locator, &window);
  page->resize(1280, 900);
  window.show();
  // The list fills asynchronously from the stored rows, so the tab's count is read only after the
  // letter has arrived.
  ASSERT_TRUE(runUntil([&] { return page->shownLetters().size() == 1; }));
  EXPECT_EQ(page->tabLabel(1), QStringLiteral("Briefversand (1)"));
  page->showTab(1);
  auto shoot = [&](const char* name) {
    if (shots.isEmpty()) return;
    tolvane::testing::drainEvents();
    window.grab().save(QString::fromLocal8Bit(shots) + QLatin1Char('/') + QString::fromLatin1(name));
  };
  shoot("communication_letters.png");

  // This view is opened through the locator and not with the fixture's ports, so the co-payment
  // PDF is really drawn. That is why the test is skipped without the document fonts.
  ui::AppDialog* dialog = LetterDispatchView::open(page, locator, letter, QStringLiteral("Eva Roth"), QStringLiteral("Zuzahlung"));
  auto* view = dialog->findChild<LetterDispatchView*>();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(runUntil([&] { return view->pageCount().has_value(); }));
  EXPECT_EQ(view->statusChip()->label, QStringLiteral("Offen"));
  ASSERT_TRUE(runUntil([&] { return view->findChild<QWidget*>(QStringLiteral("letter_pdf_pages")) != nullptr; }));
  shoot("letter_dispatch.png");
  dialog->closeWith(false);
  tolvane::testing::drainEvents();

  // Rows carry the letter's id in their object name, which ties the discard button to this very
  // letter.
  auto* row = page->findChild<QWidget*>(QStringLiteral("letter_row_%1").arg(*letter.id));
  ASSERT_NE(row, nullptr);
  row->findChild<ui::AppButton*>(QStringLiteral("letter_discard"))->click();
  ui::AppDialog* ask = nullptr;
  // The letter's dialog, closed above, may still be a child of the window, so the search goes by
  // title and leaves out closed dialogs.
  for (ui::AppDialog* d : window.findChildren<ui::AppDialog*>())
    if (d->params().title == QStringLiteral("Brief verwerfen?") && !d->isClosed()) ask = d;
  ASSERT_NE(ask, nullptr);
  EXPECT_TRUE(ask->params().destructive);
  ask->confirm();
  // The page is not told to refresh: the letter has to leave the list as a result of the discarded
  // row.
  ASSERT_TRUE(runUntil([&] { return page->shownLetters().isEmpty(); }));
  EXPECT_TRUE(stored(letter).deleted);
  EXPECT_TRUE(toasts->contains(QStringLiteral("Brief verworfen.")));
}

TEST_F(LetterDispatchTest, AnEnvelopedLogoIsOpenedBeforeItIsEmbedded) {
  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  // The cipher must be installed before `instance` is used. The loaders need the same key to open
  // the picture again.
  FileCipher::install(tolvane::testing::kTestKey);
  const QByteArray enveloped = FileCipher::instance().encrypt(png);
  // Makes sure the upload really is enveloped; with a plain picture the comparisons below would
  // prove nothing about opening it.
  ASSERT_TRUE(FileCipher::isEnveloped(enveloped));
  const QString path = QStringLiteral("%1/logo.png").arg(office());
  await(StorageClient(QPointer<BackendClient>(&client)).upload(QStringLiteral("branding"), path, enveloped));
  const QString url = fx.baseUrl() + QStringLiteral("/storage/v1/object/public/branding/") + path;
  // Compared byte for byte with the original PNG, so the loader must return the opened file and
  // not the envelope it downloaded.
  EXPECT_EQ(await(loadLetterLogo(&client, url)), png);
  EXPECT_EQ(await(loadDocumentImage(&client, url)), png);
  // An address that stops at the bucket names no file, and one with a wrong name finds none. Both
  // give an empty optional.
  EXPECT_EQ(await(loadLetterLogo(&client, fx.baseUrl() + QStringLiteral("/storage/v1/object/public/branding"))), std::nullopt);
  EXPECT_EQ(await(loadLetterLogo(&client, url + QStringLiteral("-missing"))), std::nullopt);
}

}  // namespace
}  // namespace tolvane::communication
