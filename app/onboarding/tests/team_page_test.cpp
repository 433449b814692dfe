// The team and working-hours steps on the wizard's page: their texts, the
// chips that follow the form, the members' list, the week's rows and
// totals, and pictures for a look (TOLVANE_SHOT_DIR).
#include "StepPageFixture.h"
#include "onboarding/TeamStepViews.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/TimeOfDayField.h"
#include "ui/fields/ValueFields.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace tolvane::onboarding {
namespace {

using S = OnboardingStep;
using F = OnboardingViewModel::Field;

class TeamPageTest : public testing::StepPageFixture {
 protected:
  QStringList chips() {
    QStringList out;
    for (auto* c : shown->findChildren<ui::ChoiceChip*>())
      if (c->isVisibleTo(shown.get())) out << c->label() + (c->selected() ? "*" : "");
    return out;
  }
  void addMember(const char* first, const char* last) {
    viewModel().field(F::memberFirstName).setText(QString::fromUtf8(first));
    viewModel().field(F::memberLastName).setText(QString::fromUtf8(last));
    viewModel().submitTherapistForm();
  }
};

TEST_F(TeamPageTest, TheTeamStepsFollowTheChoiceAndTheForm) {
  goTo(S::team);
  EXPECT_TRUE(texts().contains("Arbeitest du allein oder im Team?"));
  EXPECT_FALSE(footerPlan(viewModel(), false).buttons.last().enabled);
  viewModel().setTeamChoice(TeamChoice::team);
  viewModel().setTeamCount(3);
  layOut();
  EXPECT_EQ(chips(), (QStringList{"2", "3*", "4", "5+"}));
  EXPECT_TRUE(footerPlan(viewModel(), false).buttons.last().enabled);
  shot("onboarding_team.png");

  goTo(S::therapists);
  EXPECT_TRUE(texts().contains("Wer behandelt in deiner Praxis?"));
  viewModel().setFormGender(GenderType::female);
  addMember("Berta", "Zaruzo");
  viewModel().setFormGender(GenderType::female);
  layOut();
  EXPECT_TRUE(chips().contains("Physiotherapeutin*"));
  EXPECT_TRUE(texts().contains("Weiblich · Physiotherapeut")) << "the list keeps the plain forms";
  EXPECT_TRUE(texts().contains("1 ANGELEGT"));
  EXPECT_EQ(footerPlan(viewModel(), false).buttons.last().label, "Weiter");
  shot("onboarding_therapists.png");
}

// The member form asks for the first name with its suggestion and for the
// last name in the one-line labelled field; both write to the form.
TEST_F(TeamPageTest, TheMemberFormTakesTheLastNameInTheOneLineLabelledField) {
  goTo(S::therapists);
  layOut();
  auto* last = shown->findChild<ui::MultilineLabeledField*>(QStringLiteral("member_last_name"));
  ASSERT_NE(last, nullptr);
  ASSERT_NE(last->lineEdit(), nullptr) << "one line";
  EXPECT_EQ(last->plainEdit(), nullptr);
  last->lineEdit()->insert(QStringLiteral("Zaruzo"));  // as typed
  EXPECT_EQ(viewModel().field(F::memberLastName).text(), QStringLiteral("Zaruzo"));
  ASSERT_NE(shown->findChild<ui::FormTextField*>(QStringLiteral("member_first_name")), nullptr);
  shot("onboarding_member_form.png");
}

TEST_F(TeamPageTest, TheHoursStepShowsTheMemberItsDaysAndTotals) {
  viewModel().setTeamChoice(TeamChoice::team);
  viewModel().setTeamCount(3);
  goTo(S::therapists);
  addMember("Berta", "Zaruzo");
  addMember("Ali", "Durudev");
  addMember("Kiru", "Zoz");
  EXPECT_EQ(viewModel().currentStep(), S::workingHours);
  viewModel().saveHoursAndContinue();
  layOut();
  EXPECT_TRUE(texts().contains("THERAPEUT 2 VON 3"));
  EXPECT_TRUE(texts().contains("Wann arbeitet Ali Durudev?"));
  EXPECT_EQ(shown->findChildren<QWidget*>("day_row").size(), 5);
  EXPECT_TRUE(texts().contains("Noch keine Zeiten eingetragen — ohne Zeiten werden für diesen Therapeuten keine "
                               "Arbeitszeiten angelegt."));
  viewModel().toggleDay(0, 0);
  viewModel().addTimeWindow(0, 0);
  viewModel().toggleDay(0, 6);
  viewModel().setRotationWeeks(2);
  layOut();
  EXPECT_EQ(shown->findChildren<QWidget*>("day_row").size(), 7) << "a Sunday window shows the weekend";
  EXPECT_EQ(shown->findChildren<ui::TimeOfDayField*>().size(), 6);
  EXPECT_TRUE(texts().contains("Wiederholt sich alle 2 Wochen"));
  EXPECT_TRUE(texts().contains("Woche A gesamt"));
  EXPECT_TRUE(texts().contains("18 Std")) << "8 + 2 + 8 hours";
  EXPECT_FALSE(texts().contains("Noch keine Zeiten eingetragen — ohne Zeiten werden für diesen Therapeuten keine "
                                "Arbeitszeiten angelegt."));
  // Typing into the day's fields: an accepted start, then a refused end.
  const auto typeInto = [&](int index, const QString& text) {
    auto* field = shown->findChildren<ui::TimeOfDayField*>().value(index);
    ASSERT_TRUE(field);
    field->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    layOut();
  };
  typeInto(0, QStringLiteral("9"));
  EXPECT_EQ(viewModel().dayWindows(0, 0).first().start, (TimeOfDay{9, 0}));
  typeInto(1, QStringLiteral("7"));
  EXPECT_EQ(viewModel().dayWindows(0, 0).first().end, (TimeOfDay{16, 0}));
  EXPECT_TRUE(bench.toasts->contains(
      QStringLiteral("Die Zeit passt nicht: Das Ende muss nach dem Beginn liegen, ohne Überschneidung.")));
  EXPECT_EQ(footer().mid(footer().size() - 2), (QStringList{"Später einstellen", "Weiter"}));
  EXPECT_FALSE(footer().contains("Überspringen"));
  shot("onboarding_working_hours.png");
}

// Leaving a time field for the next one takes the typed time; the page then
// shows the new hours and the focus stays where it went, so the times of a
// day are typed one after another from the keyboard.
TEST_F(TeamPageTest, TheFocusGoesOnToTheNextTimeWhenATypedTimeIsTaken) {
  viewModel().setTeamChoice(TeamChoice::team);
  viewModel().setTeamCount(2);
  goTo(S::therapists);
  addMember("Berta", "Zaruzo");
  addMember("Ali", "Durudev");
  ASSERT_EQ(viewModel().currentStep(), S::workingHours);
  viewModel().toggleDay(0, 0);
  layOut();
  QApplication::setActiveWindow(shown.get());
  const auto fields = [&] { return shown->findChildren<ui::TimeOfDayField*>(); };
  ASSERT_GE(fields().size(), 2);
  ui::TimeOfDayField* start = fields().value(0);
  start->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), start);
  start->setText(QStringLiteral("9"));
  fields().value(1)->setFocus(Qt::TabFocusReason);
  layOut();

  EXPECT_EQ(viewModel().dayWindows(0, 0).first().start, (TimeOfDay{9, 0}));
  auto* focused = qobject_cast<ui::TimeOfDayField*>(QApplication::focusWidget());
  ASSERT_NE(focused, nullptr) << "the focus was lost with the old fields";
  EXPECT_EQ(fields().indexOf(focused), 1);
  EXPECT_EQ(focused->text(), QStringLiteral("16:00"));
}

// The working hours as text on the real toasts: a text with an hour that
// does not exist is told, and once a mended text is taken that warning
// goes, so nothing says the accepted hours were wrong.
TEST(WorkingHoursTextToasts, TakenHoursCloseTheWarningAboutTheEarlierText) {
  ui::applyTheme(*qApp);
  ui::setReduceMotionOverride(true);
  ServiceLocator locator;
  locator.registerSingleton<ui::ToastService>(std::make_shared<ui::AppToastService>());
  tolvane::testing::RequestRecorder recorder;
  locator.registerSingleton<BackendClient>(recorder.client());
  testing::ViewModelBench bench;
  OnboardingPage page(locator, PageInputs{.includeSetup = true, .presetStartMode = StartMode::own}, [] {},
                      bench.sources());
  page.resize(1000, 1100);
  page.show();
  QApplication::processEvents();
  const auto shownToasts = [&page] {
    QStringList out;
    if (ui::ToastOverlay* overlay = ui::ToastOverlay::existing(page.window()))
      for (ui::ToastCard* card : overlay->cards()) out << card->content().text;
    return out;
  };
  OnboardingViewModel& model = page.model();
  model.field(F::hoursText).setText(QStringLiteral("Mo-Fr 8-26 Uhr"));
  model.applyHoursText();
  QApplication::processEvents();
  const QString impossible =
      QStringLiteral("Diese Uhrzeit gibt es nicht: „8-26“. Stunden gehen von 0 bis 24, Minuten bis 59.");
  ASSERT_EQ(shownToasts(), QStringList{impossible});
  model.field(F::hoursText).setText(QStringLiteral("Mo-Fr 8-16 Uhr"));
  model.applyHoursText();
  QApplication::processEvents();
  EXPECT_EQ(model.dayWindows(0, 0).size(), 1) << "the mended text is taken";
  EXPECT_EQ(shownToasts(), QStringList{}) << "the warning about the earlier text stays";
  ui::setReduceMotionOverride(std::nullopt);
}

}  // namespace
}  // namespace tolvane::onboarding
