// The patient page as it is drawn: tabs and badges of a stored patient, the
// form of a new one, the actions of the shown tab, the header card, the
// edit warning and closing with changes. Set TOLVANE_SCREENSHOTS to a
// folder to keep pictures of the tabs.

#include "../../shell/tests/InertRecordStore.h"
#include "patients/detail/PatientDetailPage.h"
#include "patients/detail/PatientMasterDataSections.h"
#include "patients/detail/PatientMasterDataTab.h"
#include "patients/detail/PatientDataCompletenessCard.h"
#include "shell/PatientRecordViews.h"
#include "shell/scaffold/ChangeHistoryHooks.h"
#include "hooks/QuestionnaireStart.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/theme/Icons.h"
#include "patients/detail/PatientPageTabs.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/RouteObject.h"
#include "shell/scaffold/PatientMessaging.h"
#include "ui/cards/PatientHeaderCard.h"
#include "capture/dialog/PatientCardScanDialog.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/SmallDialogs.h"
#include "ui/routes/Routes.h"
#include "ui/feedback/TextController.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Badges.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/ValueFields.h"
#include "ui/layout/MasonryLayout.h"
#include "ui/page/PageTabs.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Theme.h"

#include "PatientPageTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QMenu>
#include <QPushButton>
#include "shell/ProcessState.h"

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

using namespace pagetest;

// Looks for an open dialog in two passes: first below each top-level widget, then among the
// top-level widgets themselves. A closed dialog that is still in the widget tree is passed over.
// With several open, the first one found is returned; with none, nullptr, so callers assert the
// result before they use it.
ui::AppDialog* openDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    for (auto* d : w->findChildren<ui::AppDialog*>())
      if (!d->isClosed()) return d;
  // findChildren looks at descendants and leaves out the widget it is called on, so a dialog that
  // is a window of its own is found by this second pass alone.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<ui::AppDialog*>(w); d && !d->isClosed()) return d;
  return nullptr;
}

// Builds a real page over feeds, toasts and hooks that a test can read and steer. The hooks
// capture this, so the host has to stay where it was constructed; the unique_ptr member rules out
// copying and the declared destructor keeps the compiler from adding a move. The members the page
// depends on are declared before it, so they outlive it.
struct PageHost {
  ServiceLocator locator;
  std::shared_ptr<PageToasts> toasts = std::make_shared<PageToasts>();
  PageFeeds feeds;
  bool portrait = false;
  QList<QString> pushed;
  QList<shell::RouteObject> routes;
  std::unique_ptr<PatientDetailPage> page;

  // `adjust`: changes to the feeds' sources (the writes a test needs).
  // `prepare`: further services of the locator, before the page is built.
  explicit PageHost(PatientDetailArgs args = {}, std::function<void(PatientDetailViewModel::Sources&)> adjust = {},
                    std::function<void(ServiceLocator&)> prepare = {}) {
    ui::loadApplicationFonts();
    // The locator gets the same object that the toasts member points to, so a test reads the
    // toasts the page raised straight from the host.
    locator.registerSingleton<ui::ToastService>(toasts);
    if (prepare) prepare(locator);
    PatientDetailPageHooks hooks;
    // The lambda reads the member at each call instead of copying its value. A test can flip
    // portrait after the page is built, and the next time the page asks it gets the new answer.
    hooks.portrait = [this](const QWidget*) { return portrait; };
    // The page's clock stands at 4 May 2026, 9:00. Dates in the tests are chosen around it: an
    // appointment at 10:00 two days later is still to come, one three days earlier is past.
    hooks.now = [] { return DateTime::local(2026, 5, 4, 9); };
    // Navigation is recorded, not carried out. The names serve short comparisons of where the page
    // went; the full route objects keep the arguments for tests that check what was handed over.
    hooks.pushRoute = [this](const shell::RouteObject& r) {
      pushed << r.name;
      routes << r;
    };
    hooks.mergeDuplicate = [](QWidget*) {};
    // Changes to the sources have to be made here, before they are moved into the page. After the
    // move the local object no longer has any link to what the page uses.
    PatientDetailViewModel::Sources sources = feeds.sources();
    if (adjust) adjust(sources);
    page = std::make_unique<PatientDetailPage>(locator, std::move(sources), std::move(args), nullptr, hooks);
    page->resize(1280, 860);
    page->show();
    settlePage();
    feeds.runDelayed();
  }
  ~PageHost() {
    // The page is destroyed first, while the locator and the feeds it was built with still exist.
    // The events are then settled before the locator is reset, so that work left over from the
    // page's end does not meet an emptied locator.
    page.reset();
    settlePage();
    locator.reset();
  }
  PatientDetailViewModel& model() { return page->model(); }
};

// The patient most page tests share: Eva Meier, female, statutory insurance, with an address and
// therapist 3. Insurer and insurance number stay unset on purpose of the count: they are the two
// missing fields in the badge of 4. Filling one of them here changes the expected badges in
// several tests. The id 7 that tests put into their mails and prescriptions is the one
// storedPatient() gives.
PatientDetailArgs pageArgs() {
  Patient p = storedPatient();
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Meier");
  p.gender = QStringLiteral("female");
  p.insuranceType = QStringLiteral("law");
  p.street = QStringLiteral("Lindenweg");
  p.houseNumber = QStringLiteral("4");
  PatientDetailArgs a;
  a.patient = withDetails(p, std::make_shared<const Therapist>(therapistNamed(3, QStringLiteral("Jonas"))));
  return a;
}

TEST(PatientDetailPageTest, AStoredPatientGetsHeaderTabsAndBadges) {
  PageHost host(pageArgs());
  PatientDetailPage& page = *host.page;
  EXPECT_EQ(page.tabLabels(), (QStringList{"Stammdaten", "Rezepte / Termine", "Anamnese",
                                           "Bilder / Videos / Dokumente", "Nachrichten"}));
  EXPECT_EQ(page.frameTitle(), QString());
  EXPECT_EQ(page.compactTitle(), QStringLiteral("Eva Meier"));
  EXPECT_EQ(page.backgroundImage(), QStringLiteral("assets/images/background/patient_female.webp"));
  // Insurer and insurance number are missing, and both consents are open.
  const auto badges = page.tabBadges();
  // value(0) returns an empty entry when there is no badge, so this assertion stops the test
  // before the arrows below dereference nothing. The count adds both kinds of gaps: 2 missing
  // fields + 2 open consents = 4.
  ASSERT_TRUE(badges.value(0));
  EXPECT_EQ(badges[0]->count, 4);
  EXPECT_EQ(badges[0]->tooltip, QStringLiteral("2 Pflichtfelder fehlen · 2 Einwilligungen offen"));
  auto* header = page.frame()->findChild<ui::PatientHeaderCard*>();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->shownName(), QStringLiteral("Eva Meier"));
  EXPECT_EQ(header->chipTexts(), (QStringList{"Jonas Thera", "Gesetzlich"}));
  EXPECT_EQ(page.actionLabels(), (QStringList{"Bearbeiten", "Terminplaner", "Dublette"}));
  tolvane::testing::keepScreenshot(page, "patient_page_stammdaten");

  // A message that did not arrive shows its badge on "Nachrichten".
  SentEmail failed;
  failed.id = 1;
  // The mail carries the id of the shown patient; the badge is expected on the fifth tab, index 4.
  failed.patientId = 7;
  failed.status = QStringLiteral("failed");
  failed.recipientEmail = QStringLiteral("eva@example.org");
  failed.subject = QStringLiteral("Terminerinnerung");
  host.model().start();
  host.feeds.sentEmails.add({failed});
  settlePage();
  EXPECT_EQ(page.tabBadges().value(4)->count, 1);
  // The flag alone does not redraw anything; the selection that follows makes the page look again.
  // Portrait leaves four tabs, indexes 0 to 3, so the requested index 4 has no tab and the page is
  // expected to fall back to the master data.
  host.portrait = true;
  page.model().setSelectedTab(4);
  settlePage();
  EXPECT_EQ(page.tabLabels().size(), 4);
  EXPECT_EQ(page.shownTab(), PatientDetailTab::stammdaten) << "the messages tab went with the orientation";
}

TEST(PatientDetailPageTest, EveryTabShowsItsContentAndActions) {
  PageHost host(pageArgs());
  PatientDetailPage& page = *host.page;
  host.model().start();
  SentEmail sent;
  sent.id = 2;
  sent.patientId = 7;
  sent.status = QStringLiteral("sent");
  sent.recipientEmail = QStringLiteral("eva@example.org");
  sent.subject = QStringLiteral("Ihr Termin");
  sent.templateIdentifier = QStringLiteral("reminder");
  sent.sentAt = DateTime::local(2026, 5, 2, 10, 30);
  host.feeds.sentEmails.add({sent});
  auto prescription = std::make_shared<PrescriptionWithDetails>();
  prescription->prescription.edit().id = 11;
  // The prescription is tied to the page's patient by this id, as the mail above is.
  prescription->prescription.edit().patientId = 7;
  prescription->prescription.edit().date = DateTime::local(2026, 4, 20);
  prescription->prescription.edit().numberOfAppointments = 6;
  host.feeds.prescriptions.add(PrescriptionItems({prescription}));
  settlePage();
  // These names and the labels in primaries are read with the same index as the tabs, so both
  // lists have to keep the order of the tabs. A tab added in the middle needs an entry in each and
  // a higher loop bound.
  const char* names[] = {"patient_page_stammdaten_tab", "patient_page_rezepte", "patient_page_anamnese",
                         "patient_page_bilder", "patient_page_nachrichten"};
  const QStringList primaries{"Bearbeiten", "Rezept erstellen", "Detailansicht", "", ""};
  for (int i = 0; i < 5; ++i) {
    page.selectTab(i);
    settlePage();
    // The cast compares the enum with the position in the tab bar: while all five tabs are shown,
    // the value of PatientDetailTab is the tab's index. Other tests rely on that when they pass
    // int(PatientDetailTab::...) to selectTab.
    EXPECT_EQ(int(page.shownTab()), i);
    EXPECT_EQ(page.actionLabels().value(0), primaries[i]) << i;
    tolvane::testing::keepScreenshot(page, names[i]);
  }
  auto* records = page.tabContent(PatientDetailTab::rezepte)->findChild<PatientRecordsTabs*>();
  ASSERT_TRUE(records);
  // One row proves the whole way from the feed through the model to the table inside the tab, not
  // just that the tab exists.
  EXPECT_EQ(records->prescriptionList()->rows().size(), 1) << "the prescription reaches its table";
  auto* messages = qobject_cast<PatientMessagesTab*>(page.tabContent(PatientDetailTab::nachrichten));
  ASSERT_TRUE(messages);
  // The row is compared as it is displayed: sentAt of 2 May 2026, 10:30 becomes "02.05.2026
  // 10:30", and the status "sent" becomes "Gesendet".
  EXPECT_EQ(messages->rowTexts(),
            (QList<QStringList>{{"eva@example.org", "Ihr Termin", "Nachricht", "02.05.2026 10:30", "Gesendet"}}));
  // The loop ended on the messages tab. Actions belong to the shown tab, so the prescriptions tab
  // has to be selected again before its button can be pressed.
  page.selectTab(1);
  settlePage();
  ASSERT_TRUE(page.pressAction(QStringLiteral("Rezept erstellen")));
  EXPECT_EQ(host.pushed, (QList<QString>{"PrescriptionDetailRoute"}));
}

TEST(PatientDetailPageTest, TheMessagesTabOffersTheComposerOfTheCommunicationArea) {
  // Declared outside the inner block because the registered composer writes to it by reference. It
  // starts empty, so a composer that was not called is told apart from one called with some id.
  std::optional<qint64> composedFor;
  shell::registerPatientMessageComposer(
      [&composedFor](QWidget*, const Patient& patient) { composedFor = patient.id; });
  {
    // The host lives in a block of its own so that the page is gone before the composer is taken
    // away below.
    PageHost host(pageArgs());
    PatientDetailPage& page = *host.page;
    host.model().start();
    settlePage();
    page.selectTab(int(PatientDetailTab::nachrichten));
    settlePage();
    EXPECT_EQ(page.actionLabels(), (QStringList{"Nachricht senden"}));
    ASSERT_TRUE(page.pressAction(QStringLiteral("Nachricht senden")));
    EXPECT_EQ(composedFor, std::optional<qint64>(7));
  }
  // The registration outlives the page and the test. Clearing it keeps the lambda, which refers to
  // a local variable, from being called later, and lets the following tests see a messages tab
  // without this action.
  shell::registerPatientMessageComposer({});
}

// The anamnesis tab hands the patient the questionnaire through the start
// the questionnaire area registers; without one there is nothing to offer.
TEST(PatientDetailPageTest, TheAnamnesisTabHandsThePatientTheQuestionnaire) {
  {
    // This first page is built while no questionnaire start is registered; its action list is the
    // baseline. The second page below differs from it by just "Fragebogen", placed between the two
    // others.
    PageHost host(pageArgs());
    host.model().start();
    host.page->selectTab(int(PatientDetailTab::anamnese));
    settlePage();
    EXPECT_EQ(host.page->actionLabels(), (QStringList{"Detailansicht", "Beschwerde erstellen"}));
  }
  // The requests are collected here and checked after the page and the registration are gone, so
  // the vector has to live longer than both.
  std::vector<QuestionnaireStartRequest> started;
  registerQuestionnaireStarter([&started](QPointer<QWidget>, QuestionnaireStartRequest request) {
    started.push_back(std::move(request));
  });
  {
    PageHost host(pageArgs());
    PatientDetailPage& page = *host.page;
    host.model().start();
    page.selectTab(int(PatientDetailTab::anamnese));
    settlePage();
    EXPECT_EQ(page.actionLabels(), (QStringList{"Detailansicht", "Fragebogen", "Beschwerde erstellen"}));
    tolvane::testing::keepScreenshot(page, "patient_page_anamnese_questionnaire");
    // A failed EXPECT lets the test run on, so the reset of the starter below is still reached. An
    // ASSERT here would leave the test with the starter registered.
    EXPECT_TRUE(page.pressAction(QStringLiteral("Fragebogen")));
    settlePage();
  }
  // The reset comes before the assertions because each of them can end the test early. The starter
  // would then stay registered with a reference to the vector of a test that is over.
  registerQuestionnaireStarter({});
  ASSERT_EQ(started.size(), 1u);
  ASSERT_TRUE(started[0].patient);
  EXPECT_EQ(started[0].patient->patient.id, 7);
}

// Makes a form of the kind "examination". onlyFor limits it to a gender; with nullopt it fits
// every patient. fields is the JSON list of the form's items, and its content decides later which
// route the form opens: with a question it is recorded, with nothing but notes it goes to its
// review.
AnamnesisForm examinationForm(qint64 id, const char* name, std::optional<QString> onlyFor, const char* fields) {
  AnamnesisForm f;
  f.id = id;
  f.name = QString::fromUtf8(name);
  f.formKind = QStringLiteral("examination");
  f.patientGender = std::move(onlyFor);
  f.fields = QString::fromUtf8(fields);
  return f;
}

// "Untersuchung starten" stands on the anamnesis tab while the practice has
// an active examination form; it opens the one form that fits the patient
// at once, for the therapist the signed-in person acts as, and offers a
// choice when several fit.
TEST(PatientDetailPageTest, TheAnamnesisTabStartsAnExaminationOfTheFittingForm) {
  PageHost host(pageArgs());  // Eva Meier, female
  PatientDetailPage& page = *host.page;
  host.model().start();
  page.selectTab(int(PatientDetailTab::anamnese));
  settlePage();
  EXPECT_FALSE(page.actionLabels().contains(QStringLiteral("Untersuchung starten"))) << "no form yet";

  // The signed-in person acts as therapist 3; this id is expected again as therapist_id in the
  // target of the recording.
  access::ActiveAccess acting;
  acting.type = access::ActiveAccessType::therapist;
  acting.therapistId = 3;
  host.feeds.access.add(acting);
  // The yes/no item matters: it gives the form something to answer. Without it the form would
  // count as notes and open another route, as form 5 does further down.
  const char* answers = "[{\"type\":\"info\"},{\"type\":\"yesno\",\"label\":\"Schmerz\"}]";
  // Three forms are fed, and one is left for Eva: form 1 is for men, form 4 is deleted, form 2 has
  // no gender limit. With a single match the press opens it without asking.
  AnamnesisForm gone = examinationForm(4, "Alt", std::nullopt, answers);
  gone.deleted = true;
  host.feeds.anamnesisForms.add({examinationForm(1, "Befund Mann", QStringLiteral("male"), answers),
                                 examinationForm(2, "Befund", std::nullopt, answers), gone});
  settlePage();
  ASSERT_TRUE(page.actionLabels().contains(QStringLiteral("Untersuchung starten")));
  ASSERT_TRUE(page.pressAction(QStringLiteral("Untersuchung starten")));
  settlePage();
  // The route's count is asserted before its entry is read, since indexing an empty list is not
  // allowed. The same guard stands before routes[1] below.
  ASSERT_EQ(host.routes.size(), 1);
  EXPECT_EQ(host.routes[0].name, QStringLiteral("ExaminationRecordingRoute"));
  // argsAs gives a pointer that is tested before use: the route's name and the type of its
  // arguments are two separate things to get right.
  const auto* recording = host.routes[0].argsAs<shell::ExaminationRecordingRouteArgs>();
  ASSERT_TRUE(recording);
  ASSERT_TRUE(recording->form);
  EXPECT_EQ(recording->form->id, std::optional<qint64>(2));
  EXPECT_EQ(recording->target.value, (Json{{"patient_id", 7}, {"therapist_id", 3}}));

  // Two fitting forms: the choice, and a form of notes only opens its review.
  host.feeds.anamnesisForms.add({examinationForm(2, "Befund", std::nullopt, answers),
                                 examinationForm(5, "Notizen", QStringLiteral("female"), "[{\"type\":\"info\"}]")});
  settlePage();
  // Form 2 fits everybody and form 5 is for women, so two forms match Eva and the press has to
  // ask. The number of routes stays at 1 until a button of the dialog is clicked.
  ASSERT_TRUE(page.pressAction(QStringLiteral("Untersuchung starten")));
  settlePage();
  EXPECT_EQ(host.routes.size(), 1) << "nothing opens before the choice";
  ui::AppDialog* choice = openDialog();
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->params().title, QStringLiteral("Untersuchungsbogen wählen"));
  tolvane::testing::keepScreenshot(page, "patient_page_examination_choice");
  // Each button is found by an object name that ends with the form's id, so the test does not
  // depend on the order of the choices or on their labels.
  auto* notes = choice->findChild<ui::AppButton*>(QStringLiteral("examination_form_5"));
  ASSERT_TRUE(notes);
  ASSERT_TRUE(choice->findChild<ui::AppButton*>(QStringLiteral("examination_form_2")));
  // Each form a button with its icon and name, in a list that scrolls from 360 high; no confirm button.
  EXPECT_TRUE(notes->params().icon.has_value());
  EXPECT_EQ(notes->params().label, QStringLiteral("Notizen"));
  auto* list = choice->findChild<QScrollArea*>(QStringLiteral("examination_form_choices"));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->maximumHeight(), 360);
  EXPECT_FALSE(choice->params().showConfirm);
  EXPECT_EQ(choice->params().cancelLabel, QStringLiteral("Abbrechen"));
  // The click on a choice is the decision itself; the dialog has no confirm button. Form 5 holds
  // just an info item, so the route is the review, which takes the form's id and name.
  notes->click();
  settlePage();
  ASSERT_EQ(host.routes.size(), 2);
  EXPECT_EQ(host.routes[1].name, QStringLiteral("ExaminationReviewRoute"));
  const auto* review = host.routes[1].argsAs<shell::ExaminationReviewRouteArgs>();
  ASSERT_TRUE(review);
  EXPECT_EQ(review->formId, 5);
  EXPECT_EQ(review->formName, QStringLiteral("Notizen"));
}

// Without messages the tab says so beneath the mail icon; the first message
// takes both away.
TEST(PatientDetailPageTest, TheMessagesTabsEmptyNoticeCarriesTheMailIcon) {
  PageHost host(pageArgs());
  PatientDetailPage& page = *host.page;
  page.selectTab(int(PatientDetailTab::nachrichten));
  settlePage();
  auto* messages = qobject_cast<PatientMessagesTab*>(page.tabContent(PatientDetailTab::nachrichten));
  ASSERT_TRUE(messages);
  auto* icon = messages->findChild<ui::AppIcon*>(QStringLiteral("messagesEmptyIcon"));
  ASSERT_TRUE(icon);
  EXPECT_TRUE(messages->showsEmptyNotice());
  // isVisibleTo asks whether the icon would be seen if the messages tab were shown. The answer
  // does not depend on the state of the window around it.
  EXPECT_TRUE(icon->isVisibleTo(messages));
  EXPECT_EQ(icon->glyph().codePoint, ui::icons::mail.codePoint);
  // The mail has a createdAt but no sentAt; it still counts as a message and ends the empty
  // notice.
  SentEmail m;
  m.id = 1;
  m.patientId = 7;
  m.recipientEmail = QStringLiteral("eva@example.org");
  m.subject = QStringLiteral("Ihr Termin");
  m.status = QStringLiteral("sent");
  m.createdAt = DateTime::local(2026, 5, 2, 10, 30);
  host.feeds.sentEmails.add({m});
  settlePage();
  EXPECT_FALSE(messages->showsEmptyNotice());
  // The same icon pointer is asked again after the list has changed. The tab therefore has to hide
  // the icon and keep it; if it deleted it, this pointer would dangle.
  EXPECT_FALSE(icon->isVisibleTo(messages));
}

TEST(PatientDetailPageTest, ANewPatientGetsTheFormOnly) {
  // Without arguments there is no patient, and that alone makes the page a form: no tabs, no
  // header card, a title of its own and the actions of an entry in progress.
  PageHost host;
  PatientDetailPage& page = *host.page;
  EXPECT_TRUE(page.tabLabels().isEmpty());
  EXPECT_EQ(page.frameTitle(), QStringLiteral("Neuer Patient"));
  EXPECT_EQ(page.actionLabels(), (QStringList{"Speichern", "Scannen"}));
  PatientMasterDataTab* tab = page.masterDataTab();
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->topInset(), 36);
  // The lists are compared with their order. The sections found elsewhere as "adminSection" and
  // "referralSection" must not appear for a patient who is not stored yet.
  EXPECT_EQ(tab->sectionNames(),
            (QStringList{"personSection", "contactSection", "preferenceSection", "insuranceSection", "notesSection"}));
  EXPECT_FALSE(page.frame()->findChild<ui::PatientHeaderCard*>());
  tolvane::testing::keepScreenshot(page, "patient_page_new");
}

// "Scannen" lays the card scan over the whole window, 16 from each edge at
// this width, modal; its back button closes it and leaves the page usable.
TEST(PatientDetailPageTest, ScannenOpensTheCardScanOverTheWholeWindow) {
  PageHost host;
  PatientDetailPage& page = *host.page;
  ASSERT_TRUE(page.pressAction(QStringLiteral("Scannen")));
  settlePage();
  // The scan is searched below the window, not below a tab or the frame. The page was built
  // without a parent, so here page.window() is the page itself.
  const QList<ui::FullWindowDialog*> frames = page.window()->findChildren<ui::FullWindowDialog*>();
  ASSERT_EQ(frames.size(), 1);
  // A QPointer turns null when its object is destroyed. That is how the end of the test can tell a
  // deleted frame from one that is merely hidden.
  QPointer<ui::FullWindowDialog> frame = frames.first();
  auto* scan = qobject_cast<capture::PatientCardScanDialog*>(frame->content());
  ASSERT_TRUE(scan);
  EXPECT_EQ(frame->parentWidget(), page.window());
  EXPECT_EQ(frame->geometry(), page.window()->rect());
  // With the page at 1280 x 860 the scan starts at (16, 16) and measures 1248 x 828, 32 less in
  // each direction. The frame around it covers the window completely.
  EXPECT_EQ(scan->geometry(), page.window()->rect().adjusted(16, 16, -16, -16));
  EXPECT_EQ(ui::topModalWidget(), frame.data());
  // The scan's frame is no AppDialog, so openDialog() must find nothing; otherwise a question
  // would be standing over the scan.
  EXPECT_FALSE(openDialog());
  tolvane::testing::keepScreenshot(*page.window(), "patient_page_card_scan");

  // A second press while it is open opens no second one.
  ASSERT_TRUE(page.pressAction(QStringLiteral("Scannen")));
  settlePage();
  EXPECT_EQ(page.window()->findChildren<ui::FullWindowDialog*>().size(), 1);

  auto* back = scan->findChild<ui::BackIconButton*>();
  ASSERT_TRUE(back);
  back->click();
  settlePage();
  // deleteLater() posts a DeferredDelete event that plain event processing outside a running loop
  // leaves in the queue. Sending it explicitly makes the deletion happen now, before the QPointer
  // is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(frame);
  EXPECT_EQ(ui::topModalWidget(), nullptr);
  EXPECT_FALSE(page.cardScanDialog());
}

TEST(PatientDetailPageTest, BearbeitenTurnsTheSectionsIntoFormsAndEscapeWithChangesAsksOnce) {
  PageHost host(pageArgs());
  PatientDetailPage& page = *host.page;
  ASSERT_TRUE(page.pressAction(QStringLiteral("Bearbeiten")));
  settlePage();
  EXPECT_TRUE(host.model().state().patientEditMode);
  EXPECT_EQ(page.actionLabels(), (QStringList{"Speichern", "Scannen", "Abbrechen"}));
  tolvane::testing::keepScreenshot(page, "patient_page_edit");

  // The text goes in through the model's controller, as if typed. It makes the form differ from
  // the stored "Meier"; Escape asks because of this difference.
  host.model().controller(PatientTextField::lastName).setText(QStringLiteral("Schulz"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers at once and does not take ownership, so the event may live on the stack and
  // be sent a second time below.
  QApplication::sendEvent(&page, &escape);
  settlePage();
  EXPECT_TRUE(host.model().state().editWarning);
  ui::AppDialog* question = openDialog();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->params().title, QStringLiteral("Änderungen verwerfen?"));
  tolvane::testing::keepScreenshot(*question->window(), "patient_page_discard_question");
  // The warning is still set at this point. A second Escape must not lay another question over the
  // first, which the count below checks over all windows.
  QApplication::sendEvent(&page, &escape);
  settlePage();
  int open = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    for (auto* d : w->findChildren<ui::AppDialog*>()) open += d->isClosed() ? 0 : 1;
  EXPECT_LE(open, 1) << "one question per warning";
  // Confirming means discarding: edit mode and warning end, and the field goes back from "Schulz"
  // to the stored "Meier".
  question->confirm();
  settlePage();
  EXPECT_FALSE(host.model().state().patientEditMode);
  EXPECT_FALSE(host.model().state().editWarning);
  EXPECT_EQ(host.model().text(PatientTextField::lastName), QStringLiteral("Meier"));
  EXPECT_FALSE(page.editWarningOpen());
}

// The cards lie on the page's dark surface: every input of the edit form
// draws its text light, as the read view does.
TEST(PatientDetailPageTest, TheEditFormsInputsAreDrawnForTheDarkCards) {
  PageHost host(pageArgs());
  PatientDetailPage& page = *host.page;
  ASSERT_TRUE(page.pressAction(QStringLiteral("Bearbeiten")));
  settlePage();
  PatientMasterDataTab* tab = page.masterDataTab();
  ASSERT_TRUE(tab);
  int checked = 0;
  for (auto* f : tab->findChildren<ui::FormTextField*>()) {
    // Fields in display mode take no input and are left out, so they do not add to the count
    // either.
    if (f->params().displayMode) continue;
    EXPECT_EQ(f->params().textColor, ui::onPrimaryColor(f)) << f->params().label.toStdString();
    ++checked;
  }
  for (auto* f : tab->findChildren<ui::SelectFieldBase*>()) {
    EXPECT_TRUE(f->options().onDarkSurface) << f->options().label.toStdString();
    ++checked;
  }
  for (auto* f : tab->findChildren<ui::DateField*>()) {
    EXPECT_TRUE(f->params().onDarkSurface) << f->params().label.toStdString();
    ++checked;
  }
  // The loops pass without a single check if findChildren returns nothing, for instance after a
  // change of the field classes. The lower bound on the count makes such a run fail.
  EXPECT_GT(checked, 10) << "the form's inputs were found";
}

// Turning the window to portrait takes the messages tab away, and back.
TEST(PatientDetailPageTest, TheMessagesTabComesAndGoesWithTheWindowsOrientation) {
  PageHost host(pageArgs());
  PatientDetailPage& page = *host.page;
  ASSERT_EQ(page.frame()->config().pageTabs.size(), 5);
  // The flag has to be set before the resize: the resize makes the page look at its orientation
  // again, and the hook gives the answer. The new size by itself does not say portrait.
  host.portrait = true;
  page.resize(700, 1000);
  settlePage();
  EXPECT_EQ(page.frame()->config().pageTabs.size(), 4);
  EXPECT_FALSE(page.tabLabels().contains(QStringLiteral("Nachrichten")));
  host.portrait = false;
  page.resize(1280, 860);
  settlePage();
  EXPECT_EQ(page.frame()->config().pageTabs.size(), 5);
}

// A window too narrow for the labels, on a landscape screen, shows the tabs
// as icons in the header, none cut off at the edge.
TEST(PatientDetailPageTest, ANarrowWindowShowsTheTabsAsIconsWithinThePage) {
  PageHost host(pageArgs());
  PatientDetailPage& page = *host.page;
  // At 760 x 860 the window is higher than wide, yet all five tabs are expected, because the hook
  // still answers landscape. Width decides here between labels and icons, not how many tabs there
  // are.
  page.resize(760, 860);
  settlePage();
  auto* strip = page.frame()->findChild<ui::PageTabStrip*>();
  ASSERT_TRUE(strip);
  EXPECT_TRUE(strip->isCompact());
  ASSERT_EQ(strip->tabWidgets().size(), 5);
  const QWidget* last = strip->tabWidgets().last();
  // QPoint(width, 0) lies just right of the last tab's final pixel. Mapped to the page it may
  // equal the page's width of 760, but not exceed it, so the comparison includes equality.
  EXPECT_LE(last->mapTo(&page, QPoint(last->width(), 0)).x(), page.width());
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    page.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/patient_page_narrow.png"));
}

// The strip in the header draws a tab's badge on the tab's icon.
TEST(PatientDetailPageTest, TheTabStripDrawsTheBadgesOfTheTabs) {
  PageHost host(pageArgs());
  auto* strip = host.page->frame()->findChild<ui::PageTabStrip*>();
  ASSERT_TRUE(strip);
  QStringList counts;
  for (auto* badge : strip->findChildren<ui::CountBadge*>()) counts << badge->text();
  // Collecting every badge of the strip checks both sides: the master data tab shows its 4, and a
  // badge on another tab would add a second entry to the list.
  EXPECT_EQ(counts, QStringList{QStringLiteral("4")}) << "the master data's badge, and no other";
}

// "Speichern" rebuilds the frame under the pressed button, which holds the
// focus as the old frame goes.
TEST(PatientDetailPageTest, SavingFromTheFocusedButtonRebuildsTheFrameSafely) {
  PageHost host(pageArgs(), [](PatientDetailViewModel::Sources& s) {
    // The write is answered with success and stores nothing, so the save runs to its end and
    // leaves edit mode. The arguments are taken by value, which lets the coroutine own them.
    s.updatePatientFields = [](qint64, Json) -> QCoro::Task<bool> { co_return true; };
  });
  PatientDetailPage& page = *host.page;
  // A widget becomes the application's focus widget in the active window, so the page is activated
  // before the button asks for the focus.
  QApplication::setActiveWindow(&page);
  ASSERT_TRUE(page.pressAction(QStringLiteral("Bearbeiten")));
  settlePage();
  host.model().controller(PatientTextField::city).setText(QStringLiteral("Potsdam"));
  ui::AppButton* save = nullptr;
  for (auto* b : page.frame()->findChildren<ui::AppButton*>())
    if (b->params().label == QLatin1String("Speichern")) save = b;
  ASSERT_TRUE(save);
  save->setFocus(Qt::MouseFocusReason);
  // This is the precondition of the whole test. If the button did not really hold the focus, the
  // rebuild would pass without trying the case in question.
  ASSERT_EQ(QApplication::focusWidget(), save);
  // The QPointer follows the old frame and turns null with it, while a plain pointer could not
  // show that the frame was replaced.
  QPointer<shell::PageFrame> before = page.frame();
  // The save button belongs to the frame that is about to go, so save must not be used after the
  // events have been settled.
  save->click();
  settlePage();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  settlePage();
  EXPECT_FALSE(before) << "the frame was built again";
  EXPECT_FALSE(host.model().state().patientEditMode);
  // back() on an empty container is undefined, hence the assertion before the last toast is read.
  ASSERT_FALSE(host.toasts->shown.empty());
  EXPECT_EQ(host.toasts->shown.back(), (ShownToast{"info", "Patient erfolgreich aktualisiert: Eva Meier"}));
}

// The first save of a new patient turns the form into the patient's page
// and then asks for the prescription; nothing is asked before the save.
TEST(PatientDetailPageTest, ANewPatientsFirstSaveAsksRezeptErstellen) {
  PageHost host({}, [](PatientDetailViewModel::Sources& s) {
    // Stands in for the insert: the row is a by-value copy owned by the coroutine, and it is
    // returned with the new id 41 like a row that has been stored. An empty optional is the other
    // result the signature allows.
    s.addPatient = [](Patient row) -> QCoro::Task<std::optional<Patient>> {
      row.id = 41;
      co_return row;
    };
  });
  PatientDetailPage& page = *host.page;
  EXPECT_FALSE(openDialog());
  // First name, last name and phone number are enough for this save to go through; the rest of the
  // form stays empty.
  host.model().controller(PatientTextField::firstName).setText(QStringLiteral("Eva"));
  host.model().controller(PatientTextField::lastName).setText(QStringLiteral("Meier"));
  host.model().controller(PatientTextField::phoneNumber).setText(QStringLiteral("0301112233"));
  ASSERT_TRUE(page.pressAction(QStringLiteral("Speichern")));
  settlePage();
  // The pointer is checked before it is used for the title below. That the tabs appear next shows
  // that the form has become the patient's page behind the offer.
  ASSERT_TRUE(openDialog()) << "the offer follows the save";
  EXPECT_EQ(page.tabLabels().value(0), QStringLiteral("Stammdaten"));
  ui::AppDialog* offer = openDialog();
  EXPECT_EQ(offer->params().title, QStringLiteral("Rezept erstellen?"));
  tolvane::testing::keepScreenshot(*offer->window(), "patient_page_quick_prescription");
  // Cancelling the offer closes it and keeps the saved patient; the list of pushed routes shows
  // that the page did not move on to a prescription.
  offer->cancel();
  settlePage();
  EXPECT_TRUE(host.pushed.isEmpty()) << "Abbrechen goes nowhere";
}

// The completeness card opens the master data; the review of the
// patient's proposed changes follows it, the sections come last.
TEST(PatientDetailPageTest, TheCompletenessCardStandsAboveTheReviewOfProposedChanges) {
  struct ReviewStub : shell::ProposalReviewView {
    ReviewStub() {
      // A local class cannot carry Q_OBJECT, so findChild matches it just by the nearest base
      // class with a meta-object. The object name is what picks out this widget.
      setObjectName(QStringLiteral("reviewStub"));
      // A fixed height gives the stub a place of its own in the layout, so that its top edge can
      // be compared with its neighbours'.
      setFixedHeight(40);
    }
    void setInputs(shell::ProposalReviewInputs) override {}
  };
  PageHost host(pageArgs());
  PatientMasterDataTabHooks hooks;
  hooks.createReviewPanel = [] { return new ReviewStub; };
  // A second master data tab on the host's model, built with the test's hook; the host's own page
  // is not looked at. It is declared after the host and so destroyed before the model it uses.
  PatientMasterDataTab tab(host.model(), hooks);
  tab.resize(1280, 860);
  tab.show();
  settlePage();
  auto* completeness = tab.findChild<PatientDataCompletenessCard*>();
  auto* review = tab.findChild<ReviewStub*>(QStringLiteral("reviewStub"));
  auto* person = tab.findChild<QWidget*>(QStringLiteral("personSection"));
  ASSERT_TRUE(completeness && review && person);
  ASSERT_TRUE(completeness->isVisible()) << "insurer and insurance number are missing";
  // The three widgets may have different parents, and y() counts from the parent. Mapping each
  // origin to the tab makes the heights comparable.
  const auto top = [&tab](QWidget* w) { return w->mapTo(&tab, QPoint(0, 0)).y(); };
  EXPECT_LT(top(completeness), top(review));
  EXPECT_LT(top(review), top(person));
  tolvane::testing::keepScreenshot(tab, "patient_master_data_cards");
}

// The history button of the record stands in "Verwaltung", for the roles
// that may delete records, and nowhere else on the page.
TEST(PatientDetailPageTest, TheRecordsHistoryButtonStandsInVerwaltungForRolesThatMayDelete) {
  QList<std::optional<qint64>> asked;
  shell::ChangeHistoryWidgets widgets;
  // The factory answers for the table "patient" and returns nullptr for others, so buttons of
  // other records do not enter the count. Each id it is asked for is noted.
  widgets.button = [&asked](const QString& table, std::optional<qint64> id) -> QWidget* {
    if (table != QLatin1String("patient")) return nullptr;
    asked << id;
    auto* b = new QPushButton(QStringLiteral("Historie"));
    b->setObjectName(QStringLiteral("history-button"));
    return b;
  };
  shell::setChangeHistoryWidgets(widgets);
  {
    PageHost host(pageArgs());
    host.model().start();
    host.feeds.permissions.add(RolePermissions::adminDefault());
    settlePage();
    // The search covers the whole page, so a size of 1 also says that no other place carries the
    // button. Its place is checked separately through the admin section.
    const QList<QWidget*> buttons = host.page->findChildren<QWidget*>(QStringLiteral("history-button"));
    ASSERT_EQ(buttons.size(), 1);
    auto* admin = host.page->findChild<QWidget*>(QStringLiteral("adminSection"));
    ASSERT_TRUE(admin);
    EXPECT_TRUE(admin->isAncestorOf(buttons.front())) << "the button is not in Verwaltung";
    ASSERT_FALSE(asked.isEmpty());
    // The last request is the one compared: the factory may be called more than once while the
    // page is built and rebuilt.
    EXPECT_EQ(asked.back(), host.model().storedPatient()->id);

    // New permissions arrive while the page is open. findChildren also returns hidden widgets, so
    // the button has to be gone from the tree, not just invisible.
    host.feeds.permissions.add(RolePermissions::noRights());
    settlePage();
    EXPECT_TRUE(host.page->findChildren<QWidget*>(QStringLiteral("history-button")).isEmpty())
        << "a role without the delete right sees no history button";
  }
  // The factory writes to a local list, and its registration is not bound to this test. It is
  // replaced by an empty set before the list goes out of scope.
  shell::setChangeHistoryWidgets({});
}

// The records' cards of the "Anamnese" tab, of fixed heights.
class RecordCardsStub : public tolvane::testing::InertRecordStore {
 public:
  QWidget* createMediaTab(shell::PatientMediaTabParams) override { return new QWidget; }
  // The answers are made higher than the complaints, 300 against 120, so that in the side-by-side
  // layout it is their lower edge that the examinations have to clear.
  QWidget* createAnamnesisCard(shell::AnamnesisCardParams) override { return card("anamnesisStub", 300); }
  QWidget* createComplaintsCard(shell::ComplaintsCardParams) override { return card("complaintsStub", 120); }

 private:
  // Makes a named widget without a parent; whoever asks for the card puts it in its layout. The
  // height is a minimum, so the layout may stretch the card and a test may raise the value
  // afterwards.
  static QWidget* card(const char* name, int height) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    w->setMinimumHeight(height);
    return w;
  }
};

// The complaints and the anamnesis answers stand side by side from 900
// wide, one above the other below it; the examinations follow 16 below.
TEST(PatientDetailPageTest, TheAnamnesisTabPutsComplaintsAndAnswersSideBySideFrom900Wide) {
  // The record views have to be in the locator before the page is built, which is what the third
  // argument is for. The second stays empty, as this test writes nothing.
  PageHost host(pageArgs(), {}, [](ServiceLocator& locator) {
    locator.registerSingleton<shell::PatientRecordViews>(std::make_shared<RecordCardsStub>());
  });
  host.model().setSelectedTab(2);
  settlePage();
  ASSERT_EQ(host.page->shownTab(), PatientDetailTab::anamnese);
  auto* complaints = host.page->findChild<QWidget*>(QStringLiteral("complaintsStub"));
  auto* answers = host.page->findChild<QWidget*>(QStringLiteral("anamnesisStub"));
  auto* examinations = host.page->findChild<QWidget*>(QStringLiteral("patient-examinations"));
  ASSERT_TRUE(complaints && answers && examinations);
  // Gives a widget's rectangle in the page's coordinates, so that widgets with different parents
  // can be measured against each other.
  const auto at = [&host](QWidget* w) { return QRect(w->mapTo(host.page.get(), QPoint(0, 0)), w->size()); };
  QRect c = at(complaints), a = at(answers);
  EXPECT_EQ(c.top(), a.top()) << "not side by side at 1280";
  // QRect::right() is the last pixel inside, left + width - 1, and bottom() works the same way. A
  // card over pixels 0 to 99 and one starting at 116 give 116 - 99 - 1 = 16, hence the extra 1 in
  // each gap.
  EXPECT_EQ(a.left() - c.right() - 1, 16);
  // An odd width cannot be split evenly, so the two columns may differ by one pixel.
  EXPECT_NEAR(c.width(), a.width(), 1);
  EXPECT_EQ(at(examinations).top() - a.bottom() - 1, 16);

  // 800 lies below the limit of 900. The same widgets are measured again, so the page has to
  // rearrange its cards and not create new ones.
  host.page->resize(800, 860);
  settlePage();
  c = at(complaints);
  a = at(answers);
  EXPECT_EQ(c.left(), a.left()) << "not stacked at 800";
  EXPECT_EQ(a.top() - c.bottom() - 1, 16);
  EXPECT_EQ(c.width(), a.width());
  EXPECT_EQ(at(examinations).top() - a.bottom() - 1, 16);

  // Answers that grow once they have arrived push the examinations down.
  answers->setMinimumHeight(500);
  // The minimum rises from 300 to 500 without a resize of the page. The layout has to notice the
  // change by itself and keep the distance of 16.
  settlePage();
  a = at(answers);
  EXPECT_EQ(a.height(), 500);
  EXPECT_EQ(at(examinations).top() - a.bottom() - 1, 16);
}

TEST(PatientDetailPageTest, TheGridTakesOneTwoOrThreeColumnsByWidth) {
  // Each limit is tested on both sides: 700 already gives two columns and 1100 already gives
  // three, so both limits belong to the larger count.
  EXPECT_EQ(masonryColumnCount(699), 1);
  EXPECT_EQ(masonryColumnCount(700), 2);
  EXPECT_EQ(masonryColumnCount(1099), 2);
  EXPECT_EQ(masonryColumnCount(1100), 3);
}

}  // namespace
}  // namespace tolvane::patients

namespace tolvane::patients {
namespace {

TEST(PatientDetailPageTest, TheKeyboardWalksAFullFormInTheOrderOfItsNumbers) {
  Patient p = storedPatient();
  // The insurance type and the exemption are set so that the form shows the inputs that depend on
  // them. The expected numbers below hold for this patient.
  p.insuranceType = QStringLiteral("law");
  p.coPaymentExempt = true;
  PageUnderTest page(PatientDetailArgs{withDetails(p), 0, std::nullopt, std::nullopt, false});
  page.feeds.office.add(std::nullopt);
  page.startAndSettle();
  // Two therapists are needed: a practice with one does not show the choice of therapist, and its
  // number would be missing from the walk.
  page.feeds.therapists.add({therapistNamed(1, QStringLiteral("Lena")), therapistNamed(2, QStringLiteral("Paul"))});
  settlePage();
  page.page().startEditing();
  PatientMasterDataTab tab(page.page());
  tab.resize(1200, 1600);
  tab.show();
  settlePage();
  // The chain is built after the tab is shown and settled, when it is known which inputs are
  // there.
  tab.chainFocus();
  QList<double> present;
  QWidget* first = nullptr;
  for (QWidget* w : tab.findChildren<QWidget*>()) {
    const QVariant order = w->property("focusOrder");
    // An input hidden in this state keeps its number but takes no part, so it is left out here and
    // in the walk below.
    if (!order.isValid() || !w->isVisibleTo(&tab)) continue;
    present << order.toDouble();
    if (order.toDouble() == 1) first = w;
  }
  // findChildren returns the widgets in tree order, while the comparison needs them by number. The
  // chain walked below is not sorted, since its order is what is being tested.
  std::sort(present.begin(), present.end());
  // The numbers have gaps: 6, 7, 14 and 18 are not present in this form. A new input can take a
  // fraction, as 11.5 does between 11 and 12, without renumbering the rest. A number used twice
  // would show up here as a duplicate.
  EXPECT_EQ(present, (QList<double>{1, 2, 3, 4, 4.1, 4.2, 5, 8, 9, 10, 11, 11.5, 12, 13, 15, 16, 17, 17.3, 17.4, 17.5, 19}));
  ASSERT_TRUE(first);
  QList<double> walked;
  QWidget* w = first;
  // The focus chain is a ring, so following it has no natural end. The walk stops once as many
  // numbers are collected as are present, or after 2000 steps if the chain misses some.
  for (int guard = 0; guard < 2000 && walked.size() < present.size(); ++guard, w = w->nextInFocusChain()) {
    const QVariant order = w->property("focusOrder");
    // Widgets without a number, such as the inner parts of a field, are stepped over, and
    // neighbours with the same number count once. A chain of 4, unnumbered, 4.1 gives 4, 4.1.
    if (order.isValid() && w->isVisibleTo(&tab) && (walked.isEmpty() || walked.last() != order.toDouble()))
      walked << order.toDouble();
  }
  EXPECT_EQ(walked, present);
}

TEST(PatientDetailPageTest, TheReferralsCardShowsOnlyWithAReferralAndItsChipTogglesTheMark) {
  PageUnderTest page(PatientDetailArgs{withDetails(storedPatient()), 0, std::nullopt, std::nullopt, false});
  page.startAndSettle();
  // An empty list has arrived here, which differs from no list yet. The card exists in both the
  // empty and the filled state and is shown or hidden, so it can be found before any referral is
  // there.
  page.feeds.referrals.add({});
  settlePage();
  PatientMasterDataTab tab(page.page());
  tab.resize(1200, 1200);
  tab.show();
  settlePage();
  auto* card = tab.findChild<PatientReferralSection*>(QStringLiteral("referralSection"));
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->isVisibleTo(&tab));

  PatientReferral jana;
  jana.id = 4;
  jana.patientId = 7;
  jana.name = QStringLiteral("Jana Ries");
  jana.phone = QStringLiteral("030 1234");
  // A single space, not an empty string: the card has to trim the value to see that there is no
  // e-mail to show.
  jana.email = QStringLiteral(" ");
  PatientReferral other = jana;
  other.id = 5;
  other.patientId = 8;  // another patient's
  page.feeds.referrals.add({jana, other});
  settlePage();
  EXPECT_TRUE(card->isVisibleTo(&tab));
  tolvane::testing::keepScreenshot(*card, "patient_referrals_card");
  // Two referrals were fed and one counts: number 5 belongs to patient 8 and must not reach this
  // patient's card.
  EXPECT_EQ(card->openCount(), 1);
  EXPECT_TRUE(labelTexts(*card).contains(QStringLiteral("030 1234"))) << "a blank e-mail is left out";
  auto* chip = card->findChild<ui::Pill*>(QStringLiteral("referral-chip"));
  ASSERT_TRUE(chip);
  EXPECT_EQ(chip->params().label, QStringLiteral("Offen"));
  // The chip's handler is called directly, so this checks what a press does and not how the mouse
  // event reaches the chip.
  chip->params().onPressed();
  settlePage();
  ASSERT_EQ(page.feeds.referralWrites.size(), 1u);
  // A write is recorded as the referral's id and the changed fields. Just the mark is sent; name,
  // phone and e-mail stay out of it.
  EXPECT_EQ(page.feeds.referralWrites[0].first, 4);
  EXPECT_EQ(page.feeds.referralWrites[0].second, (Json{{"contacted", true}}));

  // The card follows the stream, and the next tap writes the other way.
  jana.contacted = true;
  page.feeds.referrals.add({jana});
  settlePage();
  EXPECT_EQ(card->openCount(), 0);
  // The chip is looked up again because the card may build its rows anew when a list arrives; the
  // earlier pointer might then refer to a deleted chip.
  chip = card->findChild<ui::Pill*>(QStringLiteral("referral-chip"));
  ASSERT_TRUE(chip);
  EXPECT_EQ(chip->params().label, QStringLiteral("Kontaktiert"));
  // The next write is still recorded but reports failure, so the count rises to 2 and the user is
  // told by an error toast.
  page.feeds.referralWriteSucceeds = false;
  chip->params().onPressed();
  settlePage();
  ASSERT_EQ(page.feeds.referralWrites.size(), 2u);
  EXPECT_EQ(page.feeds.referralWrites[1].second, (Json{{"contacted", false}}));
  ASSERT_FALSE(page.toasts->shown.empty());
  EXPECT_EQ(page.toasts->shown.back(), (ShownToast{"error", QStringLiteral("Empfehlung konnte nicht gespeichert werden.")}));
}

TEST(PatientDetailPageTest, TheConsentCardsQuestionnaireHandsThePatientToTheRegisteredStart) {
  std::vector<QuestionnaireStartRequest> started;
  registerQuestionnaireStarter([&started](QPointer<QWidget>, QuestionnaireStartRequest request) {
    started.push_back(std::move(request));
  });
  PageUnderTest page(PatientDetailArgs{withDetails(storedPatient()), 0, std::nullopt, std::nullopt, false});
  page.startAndSettle();
  PatientMasterDataTab tab(page.page());
  tab.resize(1200, 1200);
  tab.show();
  settlePage();
  auto* button = tab.findChild<ui::AppButton*>(QStringLiteral("consent-questionnaire"));
  ASSERT_TRUE(button);
  // On the row of "Zugestimmt markieren": the card does not grow by it.
  if (auto* paper = tab.findChild<ui::AppButton*>(QStringLiteral("consent-paper")))
    EXPECT_EQ(paper->geometry().top(), button->geometry().top());
  button->click();
  // No events are settled between the click and this reset, so the request has to reach the
  // starter within click() itself. The reset also comes before the assertions, which could end the
  // test with the starter still registered.
  registerQuestionnaireStarter({});
  ASSERT_EQ(started.size(), 1u);
  ASSERT_TRUE(started[0].patient);
  EXPECT_EQ(started[0].patient->patient.id, 7);
  // No therapist assigned and no open prescription.
  EXPECT_EQ(started[0].appointmentType, std::optional<QString>(QStringLiteral("physiotherapie")));
  EXPECT_FALSE(started[0].prescriptionId);
}

// The send/print menu of the coming appointments belongs to the master
// data outside edit mode, with the "Termine" section every page shares.
TEST(PatientDetailPageTest, TheComingAppointmentsAreSentOrPrintedFromTheMasterData) {
  PageHost host(pageArgs());
  // Builds an appointment of one hour, 10:00 to 11:00, moved by days from the day of the host's
  // clock. With 2 it lies on 6 May and is to come, with -3 on 1 May and is past.
  const auto appointmentIn = [](qint64 id, int days, const char* status) {
    AppointmentWithDetails a;
    a.appointment.edit().id = id;
    a.appointment.edit().patientId = 7;
    a.appointment.edit().start = DateTime::local(2026, 5, 4, 10).addDays(days);
    a.appointment.edit().end = DateTime::local(2026, 5, 4, 11).addDays(days);
    a.appointment.edit().status = QString::fromLatin1(status);
    return std::make_shared<const AppointmentWithDetails>(a);
  };
  // Settles first and then asks the page for its frame each time, because a change of state can
  // replace the frame and a kept pointer would be stale.
  const auto menu = [&host]() -> std::optional<shell::PageMenu> {
    settlePage();
    if (!host.page->frame()) return std::nullopt;
    return host.page->frame()->config().pageMenu;
  };
  // Only past and cancelled appointments: nothing to send.
  host.feeds.appointments.add(
      AppointmentItems({appointmentIn(1, -3, "completed"), appointmentIn(2, 2, "canceledByOffice")}));
  EXPECT_FALSE(menu());
  // Appointment 3 lies on the same day as the cancelled one before it. The status "planned" is
  // what makes the difference and brings the menu.
  host.feeds.appointments.add(AppointmentItems({appointmentIn(1, -3, "completed"), appointmentIn(3, 2, "planned")}));
  const std::optional<shell::PageMenu> shown = menu();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->label, QStringLiteral("Senden / Drucken"));
  ASSERT_EQ(shown->sections.size(), 1);
  EXPECT_EQ(shown->sections[0].title, QStringLiteral("Termine"));
  QList<QPair<QString, QString>> entries;
  for (const shell::PageMenuEntry& e : shown->sections[0].entries) entries << qMakePair(e.label, e.subtitle);
  EXPECT_EQ(entries, (QList<QPair<QString, QString>>{
                         {QStringLiteral("Per E-Mail senden"), QStringLiteral("Mit Kalenderdatei an den Patienten")},
                         {QStringLiteral("Herunterladen"), QStringLiteral("Als PDF speichern")},
                         {QStringLiteral("Drucken"), QStringLiteral("Terminübersicht ausdrucken")}}));
  host.model().startEditing();
  EXPECT_FALSE(menu()) << "not while the master data are edited";
  // Leaving edit mode has to bring the menu back without a new list of appointments; the list
  // already fed still holds.
  host.model().discardChanges();
  EXPECT_TRUE(menu());
  host.model().selectTab(int(PatientDetailTab::rezepte));
  EXPECT_FALSE(menu()) << "the prescriptions tab has its own actions";
}

// The question before recording paper consent tells where the signed paper
// goes, by the tab's own name.
TEST(PatientDetailPageTest, ConsentOnPaperAsksWithWhereTheSignedPaperGoes) {
  PageUnderTest page(PatientDetailArgs{withDetails(storedPatient()), 0, std::nullopt, std::nullopt, false});
  page.startAndSettle();
  PatientMasterDataTab tab(page.page());
  tab.resize(1200, 1200);
  tab.show();
  settlePage();
  auto* paper = tab.findChild<ui::AppButton*>(QStringLiteral("consent-paper"));
  ASSERT_TRUE(paper);
  paper->click();
  settlePage();
  ui::AppDialog* question = openDialog();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->params().title, QStringLiteral("Zugestimmt markieren?"));
  EXPECT_EQ(question->params().message,
            QStringLiteral("Der Patient hat die offenen Erklärungen auf Papier unterschrieben. Die Zustimmung wird "
                           "mit heutigem Datum vermerkt.\n\nBitte das unterschriebene Dokument danach im Tab "
                           "„Bilder / Videos / Dokumente\" des Patienten hochladen (er öffnet sich gleich) — "
                           "vollständig, einschließlich der Datenschutzerklärung und der Einwilligungserklärung, "
                           "die für Tolvane gelten."));
  EXPECT_EQ(question->params().confirmLabel, QStringLiteral("Bestätigen"));
  EXPECT_EQ(question->params().cancelLabel, QStringLiteral("Abbrechen"));
  tolvane::testing::keepScreenshot(*question->window(), "patient_consent_paper_question");
  // The question is closed without recording anything. openDialog() searches all windows of the
  // application, so one left open here could be taken for the dialog of a later test.
  question->cancel();
  settlePage();
}

// Wishes written on several lines keep their line breaks: typed with Enter,
// in what is saved, and in the read view afterwards.
TEST(PatientDetailPageTest, TheAvailabilityKeepsTheLineBreaksTyped) {
  Patient stored = storedPatient();
  PageUnderTest page(PatientDetailArgs{withDetails(stored), 0, std::nullopt, std::nullopt, false});
  page.startAndSettle();
  PatientMasterDataTab tab(page.page());
  tab.resize(1200, 1200);
  tab.show();
  page.page().startEditing();
  settlePage();
  auto* section = tab.findChild<PatientPreferenceSection*>();
  ASSERT_TRUE(section);
  auto* field = section->findChild<ui::FormTextField*>(
      QStringLiteral("field_Verfügbarkeit (z. B. Jeden Mittwoch und Freitag ab 17 Uhr)"));
  ASSERT_TRUE(field && field->input());
  field->input()->setFocus();
  // Sends one key press to the input. Printable characters go with key 0 and their text; Enter
  // needs its real key code, because the field recognises it by that.
  const auto type = [&](int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field->input(), &press);
  };
  for (const QChar c : QStringLiteral("Nur bei Durudev")) type(0, QString(c));
  // Enter arrives with a carriage return as its text, but the stored value has to hold a line
  // feed, as the expected string below does.
  type(Qt::Key_Return, QStringLiteral("\r"));
  for (const QChar c : QStringLiteral("Dienstags")) type(0, QString(c));
  settlePage();
  const QString typed = QStringLiteral("Nur bei Durudev\nDienstags");
  EXPECT_EQ(page.text(PatientTextField::availability), typed);
  // Checks the value on its way to being saved: patientFromForm builds the record from the form,
  // and the break has to survive there too.
  EXPECT_EQ(page.page().patientFromForm(std::nullopt, stored).availability, std::optional<QString>(typed));

  stored.availability = typed;
  // The read view is tested on a second page, built from a patient that already holds the text. It
  // does not depend on the state the edited page is in.
  PageUnderTest shown(PatientDetailArgs{withDetails(stored), 0, std::nullopt, std::nullopt, false});
  shown.startAndSettle();
  PatientMasterDataTab readTab(shown.page());
  readTab.resize(1200, 1200);
  readTab.show();
  settlePage();
  auto* row = readTab.findChild<ui::DisplayValueRow*>(QStringLiteral("row_Verfügbarkeit"));
  ASSERT_TRUE(row && row->valueLabel());
  EXPECT_EQ(row->valueLabel()->text(), typed);
}

// The street is typed on while the look-up's offers come and go under it:
// the field keeps the focus and every key typed.
TEST(PatientDetailPageTest, TheStreetBeingTypedKeepsItsFocusWhileOffersComeAndGo) {
  Patient stored = storedPatient();
  PageUnderTest page(PatientDetailArgs{withDetails(stored), 0, std::nullopt, std::nullopt, false});
  // The look-up knows one place for the zip code and two streets. The zip is entered before the
  // street so that the place is known when the typing starts.
  page.feeds.lookup.localities[QStringLiteral("50667")] = {{QStringLiteral("50667"), QStringLiteral("Köln")}};
  page.feeds.lookup.streets = {QStringLiteral("Domkloster"), QStringLiteral("Hohe Straße")};
  page.startAndSettle();
  PatientMasterDataTab tab(page.page());
  tab.resize(1200, 1200);
  tab.show();
  // The tab's window is made active because hasFocus() is asked below, and a widget in an inactive
  // window does not hold the keyboard focus.
  tab.activateWindow();
  page.page().startEditing();
  settlePage();
  page.page().controller(PatientTextField::zip).setText(QStringLiteral("50667"));
  settlePage();
  page.feeds.runDelayed();
  // Finds the input anew at each call, since the offers coming and going might replace the field;
  // a kept pointer could hide that or dangle. Returns nullptr if the section or the field is
  // missing.
  const auto street = [&tab]() -> QWidget* {
    auto* section = tab.findChild<PatientContactSection*>();
    auto* field = section ? section->findChild<ui::FormTextField*>(QStringLiteral("field_Straße")) : nullptr;
    return field ? field->input() : nullptr;
  };
  ASSERT_NE(street(), nullptr);
  street()->setFocus();
  settlePage();
  for (const QChar c : QStringLiteral("Do")) {
    // sendEvent reaches the widget whether it has the focus or not. A lost focus would go
    // unnoticed by the typing, so it is checked before each key.
    ASSERT_TRUE(street()->hasFocus()) << QString(c).toStdString();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(street(), &press);
    // Waits until offers are shown, so the next key falls into the moment when the list stands
    // under the field.
    ASSERT_TRUE(runPageUntil([&] { return !page.state().streetSuggestions.isEmpty(); }));
    settlePage();
  }
  EXPECT_EQ(page.text(PatientTextField::street), QStringLiteral("Do"));
  ASSERT_NE(street(), nullptr);
  EXPECT_TRUE(street()->hasFocus());
  // A key typed at the front, after which nothing is offered: the cursor
  // stays behind it.
  auto* line = qobject_cast<QLineEdit*>(street());
  ASSERT_NE(line, nullptr);
  line->setCursorPosition(0);
  // Emptied before the next key, so the look-up that this key starts finds nothing and the offers
  // disappear while the field is in use.
  page.feeds.lookup.streets.clear();
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("X"));
  QApplication::sendEvent(line, &press);
  ASSERT_TRUE(runPageUntil([&] { return page.state().streetSuggestions.isEmpty(); }));
  settlePage();
  EXPECT_EQ(page.text(PatientTextField::street), QStringLiteral("XDo"));
  line = qobject_cast<QLineEdit*>(street());
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->hasFocus());
  // "X" typed at position 0 before "Do" leaves the cursor at 1. Setting the text of a line edit
  // anew would move the cursor to the end, here 3, so this value shows that the field was not
  // rewritten.
  EXPECT_EQ(line->cursorPosition(), 1);
}

TEST(PatientDetailPageTest, ATherapistPickerRequestOpensTheChoiceOnce) {
  PageUnderTest page(PatientDetailArgs{withDetails(storedPatient()), 0, std::nullopt, std::nullopt, false});
  page.startAndSettle();
  page.feeds.therapists.add({therapistNamed(1, QStringLiteral("Lena")), therapistNamed(2, QStringLiteral("Paul"))});
  settlePage();
  PatientMasterDataTab tab(page.page());
  tab.resize(1200, 1200);
  tab.show();
  auto* section = tab.findChild<PatientPreferenceSection*>();
  ASSERT_TRUE(section);
  // Starts editing and leaves a request in the state. The section opens the choice for it and the
  // request is taken back, which the two checks after settling follow.
  page.page().startEditWithTherapistPicker();
  settlePage();
  EXPECT_EQ(section->pickerOpenings(), 1);
  EXPECT_FALSE(page.state().therapistPickerRequested);
  settlePage();
  EXPECT_EQ(section->pickerOpenings(), 1) << "a state without the request opens nothing";
  // A second request has to open the choice again: using up the first one must not block later
  // ones.
  page.page().startEditWithTherapistPicker();
  settlePage();
  EXPECT_EQ(section->pickerOpenings(), 2);
  // The picker's popup is a top-level window of its own and does not go with the tab's layout.
  // Open menus are closed here so that they do not stay over the following tests.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(w)) menu->close();
}

}  // namespace
}  // namespace tolvane::patients

namespace tolvane::patients {
namespace {

// A new patient's form (empty, or filled by the KI-Scanner from a card) is
// left without a question while untouched, and asks once something is typed.
TEST(PatientDetailPageTest, LeavingANewPatientWithTypedValuesAsksFirst) {
  // The two ways a new patient's form can start. An unset scan means an empty form; what names the
  // case in the failure message.
  struct Case {
    const char* what;
    std::optional<Json> scan;
  };
  const QList<Case> cases = {
      {"an empty form", std::nullopt},
      {"a form filled from a scan",
       Json{{"first_name", "Eva"}, {"last_name", "Meier"}, {"birth_date", "1980-04-02"}, {"city", "Potsdam"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PatientDetailArgs args;
    args.prefilledScanData = c.scan;
    PageHost host(args);
    PatientDetailPage& page = *host.page;
    // Makes sure the scanned values are really in the form; without them the second case would
    // repeat the first.
    if (c.scan) ASSERT_EQ(host.model().text(PatientTextField::lastName), QStringLiteral("Meier"));
    // Scanned values count as the starting point, not as changes. The form asks when it differs
    // from how it was opened, so four filled fields alone do not lead to a question.
    EXPECT_FALSE(host.model().hasUnsavedChanges()) << "nothing typed yet";
    page.closePatientPage();
    settlePage();
    EXPECT_EQ(openDialog(), nullptr) << "untouched: no question";

    host.model().controller(PatientTextField::phoneNumber).setText(QStringLiteral("0170 1234567"));
    EXPECT_TRUE(host.model().hasUnsavedChanges());
    // The same call as above now has a different outcome, because one field differs. Closing has
    // to wait for the answer, so the page and its model are still there when the question is
    // cancelled.
    page.closePatientPage();
    settlePage();
    ui::AppDialog* question = openDialog();
    ASSERT_TRUE(question) << "typed values: leaving asks";
    EXPECT_EQ(question->params().title, QStringLiteral("Änderungen verwerfen?"));
    question->cancel();
    settlePage();
    EXPECT_EQ(host.model().text(PatientTextField::phoneNumber), QStringLiteral("0170 1234567")) << "Abbrechen keeps them";
  }
}

TEST(PatientDetailPageTest, TheTabCarriesItsBadgeAndClosingWithChangesAsksFirst) {
  PageHost host(pageArgs());
  PatientDetailPage& page = *host.page;
  // A reference into the current frame's configuration. It is used up before "Bearbeiten" is
  // pressed below, since a change of mode can build a new frame and end the old one.
  const auto& tabs = page.frame()->config().pageTabs;
  ASSERT_EQ(tabs.size(), 5);
  ASSERT_TRUE(tabs[0].badge);
  EXPECT_EQ(tabs[0].badge->count, 4);
  // The strip's badge has to carry the same count and text that tabBadges() reports, so the page
  // and its frame tell the same thing.
  EXPECT_EQ(tabs[0].badge->message, QStringLiteral("2 Pflichtfelder fehlen · 2 Einwilligungen offen"));
  EXPECT_FALSE(tabs[2].badge);

  page.pressAction(QStringLiteral("Bearbeiten"));
  host.model().controller(PatientTextField::city).setText(QStringLiteral("Potsdam"));
  EXPECT_TRUE(host.model().hasUnsavedChanges());
  // Nothing is closed yet: with the city changed, the call raises the question. Cancelling it
  // keeps both the page and the typed value.
  page.closePatientPage();
  settlePage();
  ui::AppDialog* question = openDialog();
  ASSERT_TRUE(question) << "closing with changes asks";
  EXPECT_EQ(question->params().confirmLabel, QStringLiteral("Verwerfen"));
  question->cancel();
  settlePage();
  EXPECT_EQ(host.model().text(PatientTextField::city), QStringLiteral("Potsdam")) << "Abbrechen keeps the page";
}

}  // namespace
}  // namespace tolvane::patients

namespace tolvane::patients {
namespace {

TEST(PatientDetailPageTest, APendingMediaRequestOpensTheMediaTabOfTheFirstPageOnly) {
  // The request is kept outside the page and is set through the returned reference. The value -1
  // leads to the media tab; the first page built uses it up, so the next one starts on the master
  // data again.
  shell::pendingPatientTab() = -1;
  {
    PageHost host(pageArgs());
    settlePage();
    EXPECT_EQ(host.page->shownTab(), PatientDetailTab::bilder);
    EXPECT_EQ(host.page->tabBarGeneration(), 1) << "a programmatic switch starts the bar anew";
  }
  // The second host is built after the first is gone, with the same arguments. What differs
  // between the two is the request alone.
  PageHost next(pageArgs());
  settlePage();
  EXPECT_EQ(next.page->shownTab(), PatientDetailTab::stammdaten);
}

}  // namespace
}  // namespace tolvane::patients

namespace tolvane::patients {
namespace {

TEST(PatientDetailPageTest, APracticeWithOneTherapistShowsNeitherTherapistNorFamilyDoctor) {
  // Both sizes of practice run through the same steps, so the case with two therapists proves that
  // the rows are found by these names at all. Without it, a renamed row would make the check for
  // one therapist pass.
  for (const int count : {1, 2}) {
    PageUnderTest page(PatientDetailArgs{withDetails(storedPatient()), 0, std::nullopt, std::nullopt, false});
    page.startAndSettle();
    QList<Therapist> team{therapistNamed(1, QStringLiteral("Lena"))};
    if (count == 2) team << therapistNamed(2, QStringLiteral("Paul"));
    page.feeds.therapists.add(team);
    settlePage();
    PatientMasterDataTab tab(page.page());
    tab.resize(1200, 1200);
    tab.show();
    settlePage();
    const bool shown = count == 2;
    // The comparison is about existence: with one therapist the rows must not be built, so a
    // hidden row would fail as well.
    EXPECT_EQ(tab.findChild<QWidget*>(QStringLiteral("row_Therapeut")) != nullptr, shown) << count;
    EXPECT_EQ(tab.findChild<QWidget*>(QStringLiteral("row_Hausarzt")) != nullptr, shown) << count;
  }
}

}  // namespace
}  // namespace tolvane::patients
