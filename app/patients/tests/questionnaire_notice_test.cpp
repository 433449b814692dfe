// The notice of submitted answers on the patient page: its difference
// count over what was submitted and what the file holds, its title,
// subtitle and buttons, where the buttons stand, and the ways its buttons
// lead ("Angaben prüfen" asking about unsaved anamnesis edits first,
// "Ansehen", "Gesehen").

#include "patients/detail/PatientDetailPage.h"
#include "patients/detail/PatientMasterDataTab.h"
#include "patients/detail/PatientPageRules.h"
#include "patients/detail/QuestionnaireNotice.h"
#include "ui/buttons/Buttons.h"
#include "ui/theme/Fonts.h"

#include "PatientPageTestSupport.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

using namespace pagetest;

// Checks the notice in layers: first the plain functions that count differences, choose texts and
// place buttons, then the rows they are fed from, and last the banner on a real page. This patient
// is the stored file the proposals are compared with, and its title, gender, birth date and phone
// give the comparison something to normalise. NoticePage builds the page on fake feeds and records
// discard questions and signature writes, and its press() works the banner's buttons. Scrolling is
// queued in the feeds' delayed calls, so tests run those by hand to step through frames.
Patient filedPatient() {
  Patient p = storedPatient();
  p.title = QStringLiteral("frau");
  p.gender = QStringLiteral("female");
  p.birthDate = DateTime::local(1980, 5, 17);
  p.phoneNumber = QStringLiteral("030 1234");
  return p;
}

TEST(QuestionnaireNoticeTest, OnlyProposalsThatDifferFromTheFileCount) {
  struct Case {
    const char* name;
    Json proposed;
    int count;
  };
  // Values are compared by meaning and not by spelling: " Berlin " equals the stored city, and
  // "Frau" equals the stored "frau". Each case holds a single questionnaire, so its count is the
  // number of its own fields that differ.
  const QList<Case> cases = {
      {"same values", Json{{"first_name", "Anna"}, {"city", " Berlin "}}, 0},
      // The German label of the stored title, the stored birth date with a time.
      {"normalised", Json{{"title", "Frau"}, {"gender", "Weiblich"}, {"birth_date", "1980-05-17T10:30:00"}}, 0},
      // An empty text where the file holds nothing proposes nothing; the
      // patient emptying a stored phone number is a change (the review
      // offers to clear it).
      {"empty doctor proposed", Json{{"doctor", ""}}, 0},
      {"blank doctor proposed", Json{{"doctor", "   "}}, 0},
      {"stored phone emptied", Json{{"phone_number", ""}}, 1},
      {"new city", Json{{"city", "Potsdam"}}, 1},
      {"a field the file lacks", Json{{"street", "Lindenweg"}}, 1},
      {"beihilfe as a bool", Json{{"beihilfe", true}}, 1},
      {"keys outside the list", Json{{"availability", "vormittags"}, {"hobby", "Lesen"}}, 0},
  };
  const Patient patient = filedPatient();
  const DateTime at = DateTime::utc(2026, 3, 5, 9);
  for (const Case& c : cases) {
    const QList<PatientSignature> proposals{submittedRow(1, "questionnaire", "pending", c.proposed, at)};
    EXPECT_EQ(questionnaireChangeCount(proposals, {}, &patient), c.count) << c.name;
  }
  // Complaint proposals count when they hold at least one complaint.
  const QList<PatientSignature> complaints{
      submittedRow(2, "complaint_proposal", "pending", Json{{"complaints", Json::array({Json{{"description", "Knie"}}})}}, at),
      submittedRow(3, "complaint_proposal", "pending", Json{{"complaints", Json::array()}}, at),
      submittedRow(4, "complaint_proposal", "pending", Json{{"complaints", Json::array({"Knie"})}}, at),
  };
  const QList<PatientSignature> differing{submittedRow(1, "questionnaire", "pending", Json{{"city", "Potsdam"}}, at)};
  // The city gives 1 and the first complaint row gives 1. The row with an empty list and the one
  // whose list holds only a plain text add nothing.
  EXPECT_EQ(questionnaireChangeCount(differing, complaints, &patient), 2);
  // Without a patient there is no file to compare the city with, so only the complaint row is
  // left.
  EXPECT_EQ(questionnaireChangeCount(differing, complaints, nullptr), 1);
}

TEST(QuestionnaireNoticeTest, TitleSubtitleAndButtonsFollowWhatCameIn) {
  const DateTime march5 = DateTime::local(2026, 3, 5, 9);
  const DateTime march9 = DateTime::local(2026, 3, 9, 18);
  struct Case {
    const char* name;
    // The initialisers below give, in order, the questionnaire's date, the anamnesis date, whether
    // a questionnaire is pending and the number of differences.
    QuestionnaireNoticeInputs in;
    QString title;
    QString subtitle;
    QStringList buttons;
  };
  // With both kinds present, the title takes the later of the two dates, whichever it belongs to.
  // In the case with only complaints the 5 March date is set but no questionnaire is pending, so
  // the title names the anamnesis alone, while the difference still brings "Angaben prüfen".
  const QList<Case> cases = {
      {"only a received anamnesis", {std::nullopt, march9, false, 0}, "Anamnese vom 09.03.2026 eingegangen",
       "Die Anamnese ist neu ausgefüllt.", {"Ansehen", "Gesehen"}},
      {"a questionnaire without differences and an anamnesis", {march5, march9, true, 0},
       "Fragebogen und Anamnese vom 09.03.2026 eingegangen",
       "Alle Angaben stimmen mit der Akte überein — nichts zu übernehmen. Die Anamnese ist neu ausgefüllt.",
       {"Ansehen", "Gesehen"}},
      {"one difference, no anamnesis", {march5, std::nullopt, true, 1}, "Fragebogen vom 05.03.2026 eingegangen",
       "Eine Angabe weicht von der Akte ab — bitte prüfen.", {"Angaben prüfen"}},
      {"three differences and an anamnesis", {march9, march5, true, 3},
       "Fragebogen und Anamnese vom 09.03.2026 eingegangen",
       "3 Angaben weichen von der Akte ab — bitte prüfen. Die Anamnese ist neu ausgefüllt.",
       {"Angaben prüfen", "Ansehen", "Gesehen"}},
      {"only complaints with an anamnesis", {march5, march9, false, 1}, "Anamnese vom 09.03.2026 eingegangen",
       "Eine Angabe weicht von der Akte ab — bitte prüfen. Die Anamnese ist neu ausgefüllt.",
       {"Angaben prüfen", "Ansehen", "Gesehen"}},
      {"a settled questionnaire alone", {march5, std::nullopt, true, 0}, "Fragebogen vom 05.03.2026 eingegangen",
       "Alle Angaben stimmen mit der Akte überein — nichts zu übernehmen.", {"Gesehen"}},
  };
  for (const Case& c : cases) {
    const std::optional<QuestionnaireNoticeContent> content = questionnaireNoticeContent(c.in);
    ASSERT_TRUE(content) << c.name;
    EXPECT_EQ(content->title, c.title) << c.name;
    EXPECT_EQ(content->subtitle, c.subtitle) << c.name;
    EXPECT_EQ(content->buttons, c.buttons) << c.name;
  }
  // With neither a questionnaire nor an anamnesis there is no content at all, and so no banner.
  EXPECT_FALSE(questionnaireNoticeContent({}));
}

TEST(QuestionnaireNoticeTest, ButtonsMoveBelowTheTextOnNarrowCards) {
  // The limits are inclusive: a single button needs a width of 700, while two or three need 900.
  EXPECT_FALSE(noticeButtonsBesideText(699, 1));
  EXPECT_TRUE(noticeButtonsBesideText(700, 1));
  EXPECT_FALSE(noticeButtonsBesideText(899, 2));
  EXPECT_TRUE(noticeButtonsBesideText(900, 3));
}

TEST(QuestionnaireNoticeTest, InputsComeFromThePagesRows) {
  PatientDetailState state;
  state.patient = withDetails(filedPatient());
  state.pendingProposals = {
      submittedRow(1, "questionnaire", "pending", Json{{"city", "Potsdam"}}, DateTime::utc(2026, 3, 5, 9)),
      submittedRow(2, "questionnaire", "pending", Json{{"city", "Berlin"}}, DateTime::utc(2026, 3, 7, 9))};
  state.signatures = {
      submittedRow(3, "anamnese", "received", Json::object(), DateTime::utc(2026, 3, 6, 9)),
      submittedRow(4, "anamnese", "accepted", Json::object(), DateTime::utc(2026, 3, 8, 9)),
      submittedRow(5, "anamnese", "received", Json::object(), DateTime::utc(2026, 3, 4, 9))};
  const QuestionnaireNoticeInputs in = questionnaireNoticeInputs(state);
  // The newest pending questionnaire gives the date, here 7 March rather than 5 March.
  EXPECT_EQ(in.questionnaireDate, DateTime::utc(2026, 3, 7, 9));
  // Only anamneses still in "received" count. The accepted one of 8 March is newer but already
  // dealt with, so the later of the two received ones wins.
  EXPECT_EQ(in.anamnesisDate, DateTime::utc(2026, 3, 6, 9));
  EXPECT_TRUE(in.hasPendingQuestionnaire);
  // "Berlin" matches the file and "Potsdam" does not. The older proposal counts although a newer
  // one names the stored city.
  EXPECT_EQ(in.differenceCount, 1);
}

// ---- on the page

struct NoticePage {
  ServiceLocator locator;
  std::shared_ptr<PageToasts> toasts = std::make_shared<PageToasts>();
  PageFeeds feeds;
  std::unique_ptr<PatientDetailPage> page;
  // Counts how often the page asked about discarding edits; letGo is the answer it gets.
  int questions = 0;
  bool letGo = false;
  std::vector<std::pair<qint64, Json>> signatureWrites;

  NoticePage() {
    ui::loadApplicationFonts();
    locator.registerSingleton<ui::ToastService>(toasts);
    PatientDetailPageHooks hooks;
    hooks.portrait = [](const QWidget*) { return false; };
    hooks.now = [] { return DateTime::local(2026, 5, 4, 9); };
    hooks.pushRoute = [](const shell::RouteObject&) {};
    PatientDetailViewModel::Sources sources = feeds.sources();
    sources.confirmDiscard = [this](QPointer<QWidget>) -> QCoro::Task<bool> {
      ++questions;
      co_return letGo;
    };
    // Replaces the feeds' own callback so that the tests can see which signature row a button
    // writes to. The write always succeeds.
    sources.updateSignatureFields = [this](qint64 id, Json fields) -> QCoro::Task<bool> {
      signatureWrites.emplace_back(id, std::move(fields));
      co_return true;
    };
    PatientDetailArgs args;
    args.patient = withDetails(filedPatient());
    page = std::make_unique<PatientDetailPage>(locator, std::move(sources), std::move(args), nullptr, hooks);
    // The width is well above the 900 limit for several buttons, so the banner places them beside
    // the text.
    page->resize(1280, 860);
    page->show();
    settlePage();
    // Runs what the page queued while starting, so that later checks of the delayed calls see only
    // what a test caused.
    feeds.runDelayed();
  }
  ~NoticePage() {
    // The page goes first, while the locator and the feeds it was built on still exist. Events
    // still queued are then handled before the locator lets go of its services.
    page.reset();
    settlePage();
    locator.reset();
  }
  PatientDetailViewModel& model() { return page->model(); }
  // A failed ASSERT in here leaves only this helper; the calling test goes on with its next line.
  void press(const QString& label) {
    QuestionnaireNoticeBanner* banner = page->shownNoticeBanner();
    ASSERT_TRUE(banner);
    auto* button = qobject_cast<ui::AppButton*>(banner->button(label));
    // The widget found under a label may be the button itself or a wrapper around it, so the
    // wrapper's children are searched as well.
    if (!button) button = banner->button(label) ? banner->button(label)->findChild<ui::AppButton*>() : nullptr;
    ASSERT_TRUE(button) << label.toStdString();
    // Calls the handler directly instead of sending a mouse event, so neither the focus nor the
    // position of the button matters.
    button->params().onPressed();
    settlePage();
  }
};

TEST(QuestionnaireNoticeTest, TheBannerShowsOnTheTabsOnlyWhileSomethingCameIn) {
  NoticePage t;
  EXPECT_FALSE(t.page->shownNoticeBanner());
  t.feeds.pendingQuestionnaires.add(
      {submittedRow(1, "questionnaire", "pending", Json{{"city", "Potsdam"}}, DateTime::local(2026, 3, 5, 9))});
  settlePage();
  QuestionnaireNoticeBanner* banner = t.page->shownNoticeBanner();
  ASSERT_TRUE(banner);
  ASSERT_TRUE(banner->content());
  EXPECT_EQ(banner->content()->title, "Fragebogen vom 05.03.2026 eingegangen");
  EXPECT_EQ(banner->content()->buttons, QStringList{"Angaben prüfen"});
  EXPECT_TRUE(banner->buttonsBesideText());
  tolvane::testing::keepScreenshot(*t.page, "questionnaire_notice");
  // An empty list is how the feed reports that nothing is pending any more; the banner has to go
  // without a reload.
  t.feeds.pendingQuestionnaires.add({});
  settlePage();
  EXPECT_FALSE(t.page->shownNoticeBanner());
}

TEST(QuestionnaireNoticeTest, ReviewFromTheAnamnesisTabAsksAboutUnsavedEditsFirst) {
  NoticePage t;
  t.feeds.pendingQuestionnaires.add(
      {submittedRow(1, "questionnaire", "pending", Json{{"city", "Potsdam"}}, DateTime::local(2026, 3, 5, 9))});
  t.model().setSelectedTab(int(PatientDetailTab::anamnese));
  settlePage();
  bool discarded = false;
  shell::AnamnesisEditHolder& edits = t.model().anamnesisEditHolder();
  // The answers differ from the empty baseline, which is what makes the holder count as having
  // unsaved edits.
  edits.currentAnswers = [] { return Json{{"occupation", "Lehrer"}}; };
  edits.baseline = QStringLiteral("{}");
  // Clearing the holder belongs to the discard: the last press of this test expects no question,
  // and edits left behind could raise one.
  edits.discard = [&] {
    discarded = true;
    edits.clear();
  };

  // "Abbrechen": the page stays on its tab with the edits.
  t.press(QStringLiteral("Angaben prüfen"));
  EXPECT_EQ(t.questions, 1);
  EXPECT_FALSE(discarded);
  EXPECT_EQ(t.model().selectedTab(), int(PatientDetailTab::anamnese));
  // Declining must not leave a scroll queued either, or the page would move on the next frame
  // although the user stayed.
  EXPECT_TRUE(t.feeds.delayed.empty());

  // "Verwerfen": the edits go, the page shows "Stammdaten" and, after the
  // frame, scrolls to the change requests.
  t.letGo = true;
  t.press(QStringLiteral("Angaben prüfen"));
  EXPECT_EQ(t.questions, 2);
  EXPECT_TRUE(discarded);
  EXPECT_EQ(t.model().selectedTab(), int(PatientDetailTab::stammdaten));
  // The scroll waits for a later frame because the tab has only just been switched.
  EXPECT_EQ(t.feeds.delayed.size(), 1u);

  // From "Stammdaten" without edits nobody is asked.
  t.feeds.runDelayed();
  settlePage();
  // Drops any scroll attempts still queued from the earlier press before the last one is made.
  t.feeds.delayed.clear();
  t.press(QStringLiteral("Angaben prüfen"));
  EXPECT_EQ(t.questions, 2);
}

TEST(QuestionnaireNoticeTest, TheScrollIsTriedOnFiveMoreFramesAtMost) {
  PatientDetailArgs args;
  args.patient = withDetails(filedPatient());
  PageUnderTest t(std::move(args));
  t.startAndSettle();
  int tries = 0;
  bool built = false;
  // Returning false tells the page that the target is not there yet, which makes it try again on
  // the next frame; true ends the attempts.
  t.page().setRevealer([&](PatientDetailViewModel::RevealTarget target) {
    EXPECT_EQ(target, PatientDetailViewModel::RevealTarget::anamnesis);
    ++tries;
    return built;
  });
  t.page().showAnamnesis();
  EXPECT_EQ(t.state().selectedTab, int(PatientDetailTab::anamnese));
  // Ten frames are more than the page may use, so the count shows that it gives up: one first try
  // and five more make 6.
  for (int frame = 0; frame < 10; ++frame) t.feeds.runDelayed();
  EXPECT_EQ(tries, 6);

  tries = 0;
  t.page().showAnamnesis();
  t.feeds.runDelayed();
  t.feeds.runDelayed();
  // Two frames have failed by now, and the third finds the target. The total of 3 also shows that
  // the first try waits for a frame and that a success stops the rest.
  built = true;
  for (int frame = 0; frame < 10; ++frame) t.feeds.runDelayed();
  EXPECT_EQ(tries, 3);
}

TEST(QuestionnaireNoticeTest, SeenAndViewReachTheirActions) {
  NoticePage t;
  // A received anamnesis arrives through the signatures feed, unlike the questionnaires, and
  // brings up the banner on its own.
  t.feeds.signatures.add({submittedRow(3, "anamnese", "received", Json::object(), DateTime::local(2026, 3, 6, 9))});
  settlePage();
  QuestionnaireNoticeBanner* banner = t.page->shownNoticeBanner();
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->content()->buttons, (QStringList{"Ansehen", "Gesehen"}));
  t.press(QStringLiteral("Ansehen"));
  EXPECT_EQ(t.model().selectedTab(), int(PatientDetailTab::anamnese));
  // Viewing the anamnesis does not settle the notice: the banner still offers "Gesehen" on the
  // other tab.
  t.press(QStringLiteral("Gesehen"));
  ASSERT_FALSE(t.signatureWrites.empty());
  // The write has to go to the anamnesis row, id 3, which is the one that raised the notice.
  EXPECT_EQ(t.signatureWrites.back().first, 3);
}

}  // namespace
}  // namespace tolvane::patients
