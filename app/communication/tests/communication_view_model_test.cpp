// The state holder of the messages page over the real local backend and
// file: the loads end the loading state; a held appointment mail whose
// appointments are all past is skipped on the server once, and one released
// meanwhile keeps its state; a letter without subject reads its invoice's
// number; leaving the page puts the sorts back, filters and searches stay;
// the letters' status filter and search; who is offered the settings.

#include "communication/page/CommunicationPage.h"
#include "communication/page/CommunicationViewModel.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"
#include "access/ActiveAccess.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/Accounts.h"
#include "model/Invoice.h"
#include "ui/text/ThemedText.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

// Puts the view model and the page over the signed-in office's repository, file and backend. Mails
// go in through the repository, while backendText() reads the server's side, so a test can tell
// what was really written there from what the view model merely shows.
class CommunicationViewModelTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    // Registered under the interface type, so code that resolves its toasts through the locator
    // gets the same recorder that model() passes by hand.
    locator.registerSingleton<ui::ToastService>(toasts);
  }
  // Returns the stored row rather than the argument, because the tests need the id that comes with
  // it. A recipient set by the caller is kept.
  SentEmail add(SentEmail m) {
    m.officeId = office();
    if (m.recipientEmail.isEmpty()) m.recipientEmail = QStringLiteral("eva.roth@example.org");
    return await(entities().add(m)).value();
  }
  // Held means status "pending" together with a hold_kind in the metadata. The appointment lines
  // go only into body_text; the HTML body carries no date, so a verdict on past or future has to
  // come from the metadata.
  SentEmail heldAppointments(const char* lines) {
    SentEmail m;
    m.status = QStringLiteral("pending");
    m.templateIdentifier = QStringLiteral("new_appointments");
    m.subject = QStringLiteral("Deine Termine");
    m.body = QStringLiteral("<p>Termine</p>");
    m.metadata = Json{{"hold_kind", "new_appointments"}, {"body_text", std::string("Hallo Eva,\n\n") + lines}};
    return add(m);
  }
  // Without an invoice the metadata stays unset, so such a letter has nothing but its own subject
  // to show.
  SentEmail letter(const QString& subject, std::optional<qint64> invoice, const char* status = "pending") {
    SentEmail m;
    m.provider = QStringLiteral("letter");
    m.status = QString::fromLatin1(status);
    m.templateIdentifier = QStringLiteral("invoice");
    m.subject = subject;
    if (invoice) m.metadata = Json{{"invoice_id", *invoice}};
    return add(m);
  }
  std::unique_ptr<CommunicationViewModel> model() {
    CommunicationServices services = CommunicationServices::from(locator);
    // The fixed clock decides what counts as past: the dates in December 2025 lie a year back,
    // 04.01.2027 is five days ahead. With the real time the expectations would change as the
    // calendar moves on.
    services.now = [] { return DateTime::local(2026, 12, 30, 9, 0); };
    return std::make_unique<CommunicationViewModel>(std::move(services), toasts);
  }
  // Reads the backend's row and decrypts it first, as the columns may be stored encrypted. A
  // missing column and one that is not a string, such as null, both give an empty string.
  QString backendText(qint64 id, const char* column) {
    const Json row = FieldCipher::instance().decryptRow(QStringLiteral("sent_email"), openedBackendRow(QStringLiteral("sent_email"), id));
    return row.contains(column) && row[column].is_string() ? fromStd(row[column].get<std::string>()) : QString();
  }
  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();
};

TEST_F(CommunicationViewModelTest, AnOutdatedHeldMailIsSkippedOnTheServerOnceAndALiveOneStaysListed) {
  const SentEmail past = heldAppointments("- Mo: 01.12.2025, 10:00 Uhr\n- Di: 02.12.2025, 11:00 Uhr");
  // One past and one coming appointment: a single date still ahead is enough to keep the whole
  // mail held.
  const SentEmail live = heldAppointments("- Mo: 01.12.2025, 10:00 Uhr\n- Mo: 04.01.2027, 10:00 Uhr");
  std::unique_ptr<CommunicationViewModel> vm = model();
  // Checked before any event is processed, so this is the state straight after construction.
  EXPECT_TRUE(vm->state().toString().startsWith(QStringLiteral("CommunicationState(isLoading: true, ")));
  ASSERT_TRUE(runUntil([&] { return !vm->state().isLoading; }));
  // The skip is awaited separately, since the end of loading does not say that the write has
  // reached the server.
  ASSERT_TRUE(runUntil([&] { return backendText(*past.id, "status") == QStringLiteral("skipped"); }));
  EXPECT_EQ(backendText(*past.id, "error_message"), QStringLiteral("outdated_appointments"));
  EXPECT_EQ(backendText(*live.id, "status"), QStringLiteral("pending"));
  ASSERT_EQ(vm->releasableHeldMails().size(), 1);
  EXPECT_EQ(vm->releasableHeldMails().first().id, live.id);

  // Released meanwhile: the marking writes only over a mail still held.
  SentEmail released = heldAppointments("- Mo: 01.12.2025, 10:00 Uhr");
  // The list handed over is stale on purpose: its copy of the mail still says "pending" while the
  // backend row already says "sent". Only a condition checked at the write itself can keep the
  // release.
  QList<SentEmail> rows = vm->state().sentEmails;
  rows << released;
  fx.backend().updateRow(QStringLiteral("sent_email"), *released.id, Json{{"status", "sent"}});
  vm->markOutdatedHeldMails(rows);
  // The status awaited next already holds, so that wait could end at once. Draining the events
  // first gives a wrong overwrite its chance to show.
  tolvane::testing::drainEvents();
  ASSERT_TRUE(runUntil([&] { return backendText(*released.id, "status") == QStringLiteral("sent"); }));
  EXPECT_TRUE(backendText(*released.id, "error_message").isEmpty());
}

TEST_F(CommunicationViewModelTest, ALetterWithoutSubjectReadsItsInvoiceNumberFromTheFile) {
  Invoice numbered;
  numbered.id = 9101;
  numbered.officeId = office();
  // The padding checks the trimming: the label must read "Rechnung R-2026-0042". The second
  // invoice's number is only spaces and has to count as none, leaving plain "Rechnung".
  numbered.publicInvoiceNumber = QStringLiteral("  R-2026-0042 ");
  Invoice blank = numbered;
  blank.id = 9102;
  blank.publicInvoiceNumber = QStringLiteral("   ");
  locator.get<db::InvoiceDao>()->insertAllOrReplace({numbered, blank});
  const SentEmail a = letter(QString(), 9101);
  const SentEmail b = letter(QString(), 9102);
  const SentEmail c = letter(QStringLiteral("Zuzahlung"), 9101);
  std::unique_ptr<CommunicationViewModel> vm = model();
  // Three rows alone are not enough: the labels also depend on the invoice numbers, which may
  // arrive after the letters.
  ASSERT_TRUE(runUntil([&] { return vm->letterRows().size() == 3 && !vm->invoiceNumbers().isEmpty(); }));
  QHash<qint64, QString> subjects;
  for (const LetterRow& row : vm->letterRows()) subjects.insert(*row.message.id, row.subjectLabel);
  EXPECT_EQ(subjects.value(*a.id), QStringLiteral("Rechnung R-2026-0042"));
  EXPECT_EQ(subjects.value(*b.id), QStringLiteral("Rechnung"));
  EXPECT_EQ(subjects.value(*c.id), QStringLiteral("Zuzahlung"));
}

TEST_F(CommunicationViewModelTest, LeavingThePageResetsTheSortsWhileFiltersAndSearchesStay) {
  std::unique_ptr<CommunicationViewModel> vm = model();
  const ListSort byPatient{QStringLiteral("patient"), true};
  vm->setApprovalsSort(byPatient);
  vm->setSentSort(byPatient);
  vm->setLettersSort(byPatient);
  vm->setFeedbackSort(ListSort{QStringLiteral("date"), true});
  vm->setLetterFilter(QStringLiteral("open"), true);
  vm->lettersSearch().setText(QStringLiteral("Roth"));
  vm->setPageCurrent(true);  // shown again, or a tab of its own: nothing changes
  EXPECT_EQ(vm->approvalsSort(), byPatient);
  // The change from current to not current is what resets the four sorts.
  vm->setPageCurrent(false);
  for (const ListSort& sort : {vm->approvalsSort(), vm->sentSort(), vm->lettersSort(), vm->feedbackSort()})
    EXPECT_EQ(sort, ListSort{});
  vm->setLettersSort(byPatient);
  // The page was already not current, so this is no leaving and the sort set just before must
  // survive.
  vm->setPageCurrent(false);  // from one other page to another
  EXPECT_EQ(vm->lettersSort(), byPatient);
  EXPECT_EQ(vm->state().letterFilters, QSet<QString>{QStringLiteral("open")});
  EXPECT_EQ(vm->lettersSearch().text(), QStringLiteral("Roth"));
}

TEST_F(CommunicationViewModelTest, TheLettersFilterByStatusAndSearchAndSayWhenNothingMatches) {
  Patient eva;
  eva.officeId = office();
  eva.firstName = QStringLiteral("Eva");
  eva.lastName = QStringLiteral("Roth");
  eva.street = QStringLiteral("Hauptstraße 1");
  eva.zip = QStringLiteral("10115");
  eva.city = QStringLiteral("Berlin");
  eva = await(entities().add(eva)).value();
  // Stored first and linked to the patient by an update, as letter() takes no patient.
  SentEmail open = letter(QStringLiteral("Zuzahlung"), std::nullopt);
  open.patientId = eva.id;
  ASSERT_TRUE(await(entities().update(open)));
  letter(QStringLiteral("Befundbericht"), std::nullopt, "sent");
  QWidget window;
  window.resize(1280, 900);
  auto* page = new CommunicationPage(locator, &window);
  page->resize(1280, 900);
  window.show();
  // Waits for the patient's name as well as the two rows, because the "roth" search below can only
  // match once the name is resolved.
  ASSERT_TRUE(runUntil([&] {
    const QList<LetterRow>& rows = page->shownLetters();
    return rows.size() == 2 && std::any_of(rows.begin(), rows.end(), [](const LetterRow& r) {
             return r.patientName == QStringLiteral("Eva Roth");
           });
  }));
  CommunicationViewModel& vm = page->model();
  struct Case {
    QSet<QString> filters;
    const char* search;
    QStringList subjects;
  };
  // The pending letter falls under "open", the sent one under "manual". No filter means all
  // letters, a blank search counts as none, and filter and search must both match: "open" with
  // "befund" leaves nothing, since the Befundbericht is "manual". Expected subjects are in sorted
  // order.
  const QList<Case> cases = {
      {{}, "", {QStringLiteral("Befundbericht"), QStringLiteral("Zuzahlung")}},
      {{QStringLiteral("open")}, "", {QStringLiteral("Zuzahlung")}},
      {{QStringLiteral("manual")}, "", {QStringLiteral("Befundbericht")}},
      {{QStringLiteral("withdrawn")}, "", {}},  // none was taken back
      {{}, "roth", {QStringLiteral("Zuzahlung")}},                  // the patient's name
      {{}, "selbst", {QStringLiteral("Befundbericht")}},            // the status label
      {{}, "   ", {QStringLiteral("Befundbericht"), QStringLiteral("Zuzahlung")}},
      {{QStringLiteral("open")}, "befund", {}},
  };
  for (const Case& c : cases) {
    // Sets every key on or off, so no filter carries over from the previous case.
    for (const QString& key : letterStatusKeys()) vm.setLetterFilter(key, c.filters.contains(key));
    vm.lettersSearch().setText(QString::fromLatin1(c.search));
    QStringList subjects;
    for (const LetterRow& row : page->shownLetters()) subjects << row.subjectLabel;
    subjects.sort();
    EXPECT_EQ(subjects, c.subjects) << c.search;
  }
  // The last case's filter and search are still in force here, and the first note checked depends
  // on them.
  tolvane::testing::drainEvents();
  // The page's notes and its lists' empty states.
  const auto shownTexts = [&page] {
    QStringList texts;
    for (QLabel* l : page->findChildren<QLabel*>()) texts << l->text();
    for (ui::ThemedText* t : page->findChildren<ui::ThemedText*>()) texts << t->text();
    return texts;
  };
  QStringList notes = shownTexts();
  EXPECT_TRUE(notes.contains(QStringLiteral("Keine passenden Briefe gefunden.")));
  // Now no search is active and neither letter has the status "service", so the list is empty
  // through the filter alone and the other note is due.
  vm.setLetterFilter(QStringLiteral("open"), false);
  vm.setLetterFilter(QStringLiteral("service"), true);
  vm.lettersSearch().setText(QString());
  ASSERT_TRUE(page->shownLetters().isEmpty());
  tolvane::testing::drainEvents();
  notes = shownTexts();
  EXPECT_FALSE(notes.contains(QStringLiteral("Keine passenden Briefe gefunden.")));
  EXPECT_TRUE(notes.contains(QStringLiteral("Keine Briefe vorhanden.")));  // the chips alone exclude all
}

TEST(CommunicationSettingsRight, OnlySomebodyKnownWithTheSettingsRightSeesTheTab) {
  access::ActiveAccess signedIn;
  signedIn.type = access::ActiveAccessType::authenticatedUser;
  signedIn.profile = UserProfile{};
  access::ActiveAccess localUser;
  localUser.type = access::ActiveAccessType::localUser;
  localUser.userId = 4;
  // A local user without a userId: nobody has been chosen yet, so the right alone must not open
  // the settings.
  access::ActiveAccess localWithoutChoice;
  localWithoutChoice.type = access::ActiveAccessType::localUser;
  access::ActiveAccess therapist;
  therapist.type = access::ActiveAccessType::therapist;
  therapist.therapistId = 2;
  struct Case {
    const char* who;
    access::ActiveAccess access;
    bool right;
    bool offered;
  };
  // The right is necessary but not sufficient: the account loses the tab without it, while the
  // unchosen local user and the therapist are refused although they have it.
  for (const Case& c : {Case{"account", signedIn, true, true}, Case{"account without right", signedIn, false, false},
                        Case{"local user", localUser, true, true},
                        Case{"local user not chosen", localWithoutChoice, true, false},
                        Case{"therapist", therapist, true, false}})
    EXPECT_EQ(canManageCommunicationSettings(c.access, c.right), c.offered) << c.who;
}

}  // namespace
}  // namespace tolvane::communication
