// The wizard's page and its views: building it asks nothing and runs no
// timer; the welcome's cards by width; the footer per step; the privacy
// step's box; the demo calendar preview's day, texts and tile places; and
// pictures of the pages for a look.
#include "access/login/LegalDocument.h"
#include "onboarding/DemoCalendarPreview.h"
#include "onboarding/OnboardingGate.h"
#include "onboarding/OnboardingPage.h"
#include "onboarding/StepViews.h"

#include "../../data/tests/RequestRecorder.h"
#include "OnboardingTestSupport.h"
#include "model/Appointment.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/text/ThemedText.h"
#include "ui/components/Components.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace tolvane::onboarding {
namespace {

using S = OnboardingStep;

// Holds what every page needs: a recording client, a bench with the view model's sources, the
// theme, and motion switched off so that a new step stands at once. The tests build a page with
// page(), lay it out with show(), read its widgets, and may store a picture with save().
class OnboardingPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::applyTheme(*qApp);
    // The override holds for the whole process. TearDown() withdraws it, and a test that switches
    // it in between needs no clean-up of its own.
    ui::setReduceMotionOverride(true);
    bench.locator.registerSingleton<BackendClient>(recorder.client());
  }
  void TearDown() override { ui::setReduceMotionOverride(std::nullopt); }
  // The page calls back into the fixture: it asks for the session through noSession, read at the
  // time of asking, and reports its end by counting finished up. It must therefore be gone before
  // the fixture is, which a local pointer in the test ensures.
  std::unique_ptr<OnboardingPage> page(const PageInputs& inputs) {
    auto sources = bench.sources();
    sources.hasNoSession = [this] { return noSession; };
    return std::make_unique<OnboardingPage>(bench.locator, inputs, [this] { ++finished; }, sources);
  }
  // Shows the page at a size and lets it lay out.
  static void show(QWidget& w, QSize size) {
    w.resize(size);
    w.show();
    // One round is not enough, because a layout can post further events. Deferred deletions are
    // sent explicitly because processEvents() does not carry them out here; otherwise widgets of
    // the previous step would still be found by the searches in the tests.
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Does nothing unless the environment names a folder, so the tests never depend on a picture.
  // The folder is created when it is missing.
  static void save(QWidget& w, const QString& name) {
    const QString folder = qEnvironmentVariable("TOLVANE_SHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    w.grab().save(QDir(folder).filePath(name));
  }
  // Declared before the bench and so destroyed after it, since the bench's locator holds the
  // client that comes from this recorder.
  tolvane::testing::RequestRecorder recorder;
  testing::ViewModelBench bench;
  bool noSession = false;
  int finished = 0;
};

TEST_F(OnboardingPageTest, BuildingThePageAsksNothingAndRunsNoTimer) {
  auto built = page({.showWelcome = true, .includePrivacy = true, .includeSetup = true});
  EXPECT_EQ(recorder.requests(), QStringList());
  EXPECT_EQ(tolvane::testing::activeTimers(built.get()), QStringList());
  EXPECT_EQ(built->shownBodyKey(), QString());  // nothing drawn before the first show
  // Neither sources nor a page builder are given, so building the gate must get along without
  // using them.
  OnboardingGate gate(OnboardingGateViewModel::Sources{}, {});
  EXPECT_EQ(tolvane::testing::activeTimers(&gate), QStringList());
}

TEST_F(OnboardingPageTest, TheWelcomeCardsStandSideBySideFrom860Pixels) {
  auto owned = bench.make({.showWelcome = true, .includeSetup = true});
  OnboardingViewModel& viewModel = *owned;
  // The two widths lie directly on both sides of the limit: at 860 the cards stand in one row, and
  // one pixel less puts them below each other.
  for (const auto& [width, side] : {std::pair{860, true}, std::pair{859, false}}) {
    WelcomeView view(viewModel, false);
    show(view, QSize(width, 900));
    EXPECT_EQ(view.sideBySide(), side) << width;
    if (side) {
      // In a row both cards share the upper edge and the height, and the demo card is the wider
      // one. Stacked, it comes first.
      EXPECT_EQ(view.demoCard()->y(), view.ownCard()->y());
      EXPECT_EQ(view.demoCard()->height(), view.ownCard()->height());
      EXPECT_GT(view.demoCard()->width(), view.ownCard()->width());
    } else {
      EXPECT_LT(view.demoCard()->y(), view.ownCard()->y());
    }
  }
}

// Goes from the welcome to the privacy step by pressing the real button, and then checks what the
// step is built from. At this point the wizard must have reported its start exactly once.
TEST_F(OnboardingPageTest, TheWelcomeLeadsToThePrivacyAndThenToTheSetup) {
  auto shown = page({.showWelcome = true, .includePrivacy = true, .includeSetup = true});
  show(*shown, QSize(1280, 800));
  EXPECT_EQ(shown->shownBodyKey(), "welcome");
  EXPECT_FALSE(shown->findChild<QWidget*>("onboarding_primary"));  // the cards lead on
  auto* demo = shown->findChild<ui::AppButton*>("welcome_open_demo");
  ASSERT_TRUE(demo);
  // The button exists but has no action, and a button without an action counts as disabled.
  EXPECT_FALSE(demo->params().onPressed);  // no demo data set yet: disabled
  save(*shown, "onboarding_welcome.png");
  auto* start = shown->findChild<ui::AppButton*>("welcome_start_setup");
  ASSERT_TRUE(start);
  start->click();
  QApplication::processEvents();
  EXPECT_EQ(shown->model().currentStep(), S::privacy);
  EXPECT_EQ(bench.tracked, QStringList{"onboarding_started"});
  show(*shown, QSize(1280, 800));
  // Only the beginning of the key is compared, so the test does not depend on what follows it.
  EXPECT_TRUE(shown->shownBodyKey().startsWith("onboarding-step-OnboardingStep.privacy-0-0"));
  auto* box = shown->findChild<QScrollArea*>("privacy_documents");
  ASSERT_TRUE(box);
  EXPECT_LE(box->height(), 380);
  EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // The legal consent card holds the box: the privacy policy, then the terms of use.
  auto* card = shown->findChild<access::LegalConsentCard*>();
  ASSERT_TRUE(card);
  // Must be the very same widget, not just a similar one: the box found by its name is the one the
  // consent card scrolls.
  EXPECT_EQ(card->scrollArea(), box);
  QStringList documents;
  for (auto* t : box->widget()->findChildren<ui::ThemedText*>()) documents << t->text();
  // The texts are collected in the order of the widgets, so positions in the list show which
  // document comes first. A missing heading gives -1; the first check catches that for the policy,
  // and the comparison catches it for the terms.
  const auto privacy = documents.indexOf(QStringLiteral("1. Verantwortlicher"));
  EXPECT_GE(privacy, 0);
  EXPECT_GT(documents.indexOf(QStringLiteral("1. Geltungsbereich")), privacy);
  auto* agree = shown->findChild<ui::AppButton*>("onboarding_primary");
  ASSERT_TRUE(agree);
  EXPECT_EQ(agree->params().label, "Zustimmen");
  EXPECT_TRUE(agree->isVisible());
  EXPECT_GT(agree->height(), 0);
  // A rough bound that holds for any footer height up to half the page: the footer has to begin in
  // the lower half.
  EXPECT_GE(shown->footer()->y(), shown->height() / 2) << shown->footer()->y() << " " << shown->footer()->height();
  save(*shown, "onboarding_privacy.png");
}

TEST_F(OnboardingPageTest, TheFooterFollowsTheStep) {
  auto viewModel = bench.make({.showWelcome = true, .includePrivacy = true, .includeSetup = true});
  // Turns a plan into short texts that can be compared in one line: a star marks the primary
  // button and "(off)" a disabled one. "Weiter*(off)" is thus a primary button that cannot be
  // pressed yet.
  const auto labels = [](const FooterPlan& plan) {
    QStringList out;
    for (const FooterButton& b : plan.buttons) out << b.label + (b.primary ? "*" : "") + (b.enabled ? "" : "(off)");
    return out;
  };
  // The welcome has no footer buttons of its own. With the second argument true, the plan offers
  // signing in and nothing else.
  EXPECT_EQ(labels(footerPlan(*viewModel, false)), QStringList());
  EXPECT_EQ(labels(footerPlan(*viewModel, true)), QStringList{"Anmelden"});
  viewModel->next();
  // Back to the welcome is allowed; only the privacy step is never gone back into.
  EXPECT_EQ(labels(footerPlan(*viewModel, false)), (QStringList{"Zurück", "Zustimmen*"}));
  viewModel->next();  // start mode
  // There is no way back from here, since the step before is the privacy step. The primary button
  // stays off until a start mode is chosen.
  EXPECT_EQ(labels(footerPlan(*viewModel, false)), (QStringList{"Überspringen", "Weiter*(off)"}));
  viewModel->chooseStartMode(StartMode::demo);
  // Choosing the demo does two things to the same button: it enables it and changes its text to
  // what the press will do.
  EXPECT_EQ(labels(footerPlan(*viewModel, false)), (QStringList{"Überspringen", "Demo-Praxis öffnen*"}));
  // While saving, the plan holds a spinner and no buttons at all, so the step cannot be left or
  // sent a second time.
  viewModel->update({.saving = true});
  EXPECT_TRUE(footerPlan(*viewModel, false).spinner);
  EXPECT_TRUE(footerPlan(*viewModel, false).buttons.isEmpty());
}

TEST_F(OnboardingPageTest, APrivacyOnlyPageShowsNoProgressNoBackAndNoSkip) {
  auto shown = page({.includePrivacy = true});
  show(*shown, QSize(1000, 700));
  // Asks whether the bar would be visible within the page. That differs from being on the screen,
  // which would also depend on the window.
  EXPECT_FALSE(shown->findChild<ui::AnimatedProgressBar*>()->isVisibleTo(shown.get()));
  QStringList footer;
  for (auto* b : shown->footer()->findChildren<ui::AppButton*>()) footer << b->params().label;
  EXPECT_EQ(footer, QStringList{"Zustimmen"});
  // The body lies 16 below the measured header.
  EXPECT_EQ(shown->bodyTopInset(), shown->header()->height() + 16);
}

TEST_F(OnboardingPageTest, WeiterOnThePracticeStepShowsTheContactMessageAtItsField) {
  auto shown = page({.includeSetup = true, .presetStartMode = StartMode::own});
  show(*shown, QSize(1000, 700));
  ASSERT_EQ(shown->model().currentStep(), S::practice);
  // Letters make this an invalid number although it begins with digits. The step has to notice it
  // on "Weiter" and stay.
  shown->model().field(OnboardingViewModel::Field::phone).setText(QStringLiteral("030 ABC xyz"));
  ui::AppButton* next = nullptr;
  for (auto* b : shown->footer()->findChildren<ui::AppButton*>())
    if (b->params().label == QStringLiteral("Weiter")) next = b;
  ASSERT_NE(next, nullptr);
  // Runs the button's action directly, without a simulated mouse click, so the check does not
  // depend on where the button lies.
  next->params().onPressed();
  // The message belongs to the redrawn step, so the page is laid out again before the fields are
  // read.
  show(*shown, QSize(1000, 700));
  EXPECT_EQ(shown->model().currentStep(), S::practice);
  QStringList messages;
  // Collects the messages of all form fields with their labels. The comparison therefore fails
  // when the message stands at the wrong field and also when a second field complains.
  for (auto* f : shown->findChildren<ui::FormTextField*>())
    if (f->message()) messages << f->params().label + QStringLiteral(": ") + *f->message();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Telefonnummer: Bitte eine gültige Telefonnummer eingeben.")});
  save(*shown, QStringLiteral("practice-step-phone-message.png"));
}

// A toast of the wizard (a save that failed, a hint) stands above the
// footer: none of the step's buttons lies under it.
TEST_F(OnboardingPageTest, AToastStandsAboveTheFootersButtons) {
  auto shown = page({.includeSetup = true, .presetStartMode = StartMode::own});
  show(*shown, QSize(1280, 800));
  ASSERT_EQ(shown->model().currentStep(), S::practice);
  ui::ToastContent content;
  content.text = QStringLiteral("Die Praxisdaten konnten nicht gespeichert werden. Bitte erneut versuchen.");
  // Long enough that the toast cannot run out before its place is measured.
  content.durationMs = 60000;
  ui::ToastOverlay::of(shown.get())->show(content);
  show(*shown, QSize(1280, 800));
  const ui::ToastOverlay* overlay = ui::ToastOverlay::existing(shown.get());
  ASSERT_NE(overlay, nullptr);
  const QRect toasts = overlay->geometry();
  const QList<ui::AppButton*> buttons = shown->footer()->findChildren<ui::AppButton*>();
  // Without this the loop would pass on a footer that has no buttons.
  ASSERT_FALSE(buttons.isEmpty());
  for (const ui::AppButton* b : buttons) {
    // A button's own position counts from its parent, so it is converted to the page's coordinates
    // before it is compared with the toasts' area.
    const QRect area(b->mapTo(shown.get(), QPoint(0, 0)), b->size());
    EXPECT_FALSE(area.intersects(toasts)) << b->params().label.toStdString() << " lies under the toasts";
  }
}

TEST_F(OnboardingPageTest, EveryStepOfTheSetupShowsItsOwnView) {
  auto shown = page({.includeSetup = true, .presetStartMode = StartMode::own});
  show(*shown, QSize(1000, 700));
  EXPECT_EQ(shown->model().currentStep(), S::practice);
  for (const S step : shown->model().state().steps) {
    // Sets the index directly and skips the steps' own conditions, so every view can be reached
    // without filling in the ones before it.
    shown->model().update({.currentIndex = int(shown->model().state().steps.indexOf(step))});
    show(*shown, QSize(1000, 700));
    EXPECT_FALSE(shown->findChild<QWidget*>("onboarding_pending_step")) << stepText(step).toStdString();
  }
  EXPECT_TRUE(shown->findChild<ui::AnimatedProgressBar*>()->isVisibleTo(shown.get()));
}

// Visits each step for its question, a finished view and no chosen option, then makes three
// choices and checks what each of them changes on the page.
TEST_F(OnboardingPageTest, EverySettingStepShowsItsQuestionAndAChoiceRedrawsItSelected) {
  auto shown = page({.includeSetup = true, .presetStartMode = StartMode::own});
  OnboardingViewModel& viewModel = shown->model();
  // The position is looked up in the wizard's current list, because the list depends on the
  // inputs. A step that is not in it would give -1, so this works only for steps the chosen start
  // mode includes.
  const auto goTo = [&](S step) {
    viewModel.update({.currentIndex = int(viewModel.state().steps.indexOf(step))});
    show(*shown, QSize(1000, 900));
  };
  // The texts live in three kinds of widgets, so all three are searched. Hidden ones are left out,
  // otherwise a question kept in an invisible part would count as shown.
  const auto texts = [&] {
    QStringList out;
    for (auto* l : shown->findChildren<QLabel*>())
      if (l->isVisibleTo(shown.get())) out << l->text();
    for (auto* t : shown->findChildren<ui::ThemedText*>())
      if (t->isVisibleTo(shown.get())) out << t->text();
    for (auto* f : shown->findChildren<ui::FormTextField*>())
      if (f->isVisibleTo(shown.get())) out << f->params().label;
    return out.join("\n");
  };
  // Counts every selected option on the page, so a choice that leaves the previous card selected
  // as well would give 2.
  const auto selectedOptions = [&] {
    int n = 0;
    for (auto* o : shown->findChildren<ui::OptionCell*>()) n += o->selected();
    return n;
  };
  struct Case {
    S step;
    const char* question;
    const char* shot;
  };
  for (const Case& c : {Case{S::practice, "Wie heißt deine Praxis?", "practice"},
                        Case{S::salutation, "Wie möchtest du deine Patienten ansprechen?", "salutation"},
                        Case{S::billing, "Behandelst du gesetzlich, privat — oder beides?", "billing"},
                        Case{S::noShowFee, "Berechnest du ein Ausfallhonorar?", "no_show_fee"},
                        Case{S::letterhead, "Worauf druckst du Briefe und Rechnungen?", "letterhead"},
                        Case{S::duration, "Wie lang ist ein Termin?", "duration"},
                        Case{S::slotLength, "In welchem Raster planst du Termine?", "slot_length"},
                        Case{S::calendarOptions, "Wie soll dein Kalender aussehen?", "calendar_options"},
                        Case{S::homeVisits, "Bietest du Hausbesuche an?", "home_visits"},
                        Case{S::onlineBooking, "Sollen Patienten online Termine buchen?", "online_booking"},
                        Case{S::pin, "Wähle deinen PIN", "pin"},
                        Case{S::bankConnect, "Verbinde dein Praxiskonto", "bank_connect"},
                        Case{S::domainConnect, "Von welcher Adresse sollen E-Mails kommen?", "domain_connect"},
                        Case{S::done, "Deine Praxis ist startklar!", "summary"}}) {
    goTo(c.step);
    EXPECT_TRUE(texts().contains(QString::fromUtf8(c.question))) << c.shot;
    EXPECT_FALSE(shown->findChild<QWidget*>("onboarding_pending_step")) << c.shot;
    EXPECT_EQ(selectedOptions(), 0) << c.shot << ": nothing is chosen at first";
    save(*shown, QStringLiteral("onboarding_step_%1.png").arg(c.shot));
  }
  // A stored "formal" is no answer: no card shows until one is tapped.
  viewModel.update({.salutation = SalutationPolicy::formal});
  goTo(S::salutation);
  EXPECT_EQ(selectedOptions(), 0);
  // The value is the same one that was already stored. Only the setter marks it as an answer, so
  // the count goes from 0 to 1 although the salutation itself does not change.
  viewModel.setSalutation(SalutationPolicy::formal);
  show(*shown, QSize(1000, 900));
  EXPECT_EQ(selectedOptions(), 1);
  goTo(S::onlineBooking);
  // Switching the booking on brings up a further question about the weekly limit, which is absent
  // while the choice is still open.
  viewModel.setOnlineBooking(OnlineBookingChoice::withConfirmation);
  show(*shown, QSize(1000, 900));
  EXPECT_TRUE(texts().contains("Wie viele Termine darf ein Patient pro Woche buchen?"));
  save(*shown, "onboarding_step_online_booking_on.png");
  goTo(S::noShowFee);
  // The amount can be entered only once the fee is switched on, so its field must appear after
  // this call.
  viewModel.setNoShowFeeEnabled(true);
  show(*shown, QSize(1000, 900));
  EXPECT_TRUE(texts().contains("Ausfallhonorar (€)"));
}

TEST_F(OnboardingPageTest, TheSenderStepProposesAddressesAtTheOwnDomainAndShowsTheRecordsOnceConnected) {
  auto shown = page({.includeSetup = true, .presetStartMode = StartMode::own});
  OnboardingViewModel& viewModel = shown->model();
  // Written with capitals on purpose: the step must take the domain from this address and turn
  // both parts into small letters.
  viewModel.field(OnboardingViewModel::Field::email).setText("Info@Praxis-Markt.example");
  viewModel.update({.currentIndex = int(viewModel.state().steps.indexOf(S::domainConnect))});
  show(*shown, QSize(1000, 900));
  EXPECT_EQ(viewModel.field(OnboardingViewModel::Field::senderAddress).text(), "info@praxis-markt.example") << "prefilled";
  QStringList chips;
  for (auto* chip : shown->findChildren<ui::ChoiceChip*>()) chips << chip->label() + (chip->selected() ? "*" : "");
  // Four proposals at the practice's own domain in a fixed order. The star marks the one that
  // equals the prefilled address, so the field and the chips must agree.
  EXPECT_EQ(chips, (QStringList{"mail@praxis-markt.example", "info@praxis-markt.example*", "praxis@praxis-markt.example",
                                "kontakt@praxis-markt.example"}));
  // Replaces only the part before the @ sign and keeps the domain.
  viewModel.useSenderLocalPart("kontakt");
  show(*shown, QSize(1000, 900));
  EXPECT_EQ(viewModel.field(OnboardingViewModel::Field::senderAddress).text(), "kontakt@praxis-markt.example");
  // Puts the connected state in directly, together with one record as the connection would return
  // it, so no service has to be asked. The footer's last button must then lead on.
  viewModel.update({.domainConnected = true,
                .domainDnsRecords = QList<DnsRecord>{{{"type", "TXT"}, {"name", "_dmarc"}, {"value", "v=DMARC1; p=none"}}}});
  show(*shown, QSize(1000, 900));
  save(*shown, "onboarding_step_domain_connected.png");
  QStringList footer;
  for (const FooterButton& b : footerPlan(viewModel, false).buttons) footer << b.label;
  EXPECT_EQ(footer.last(), "Weiter");
}

// Key presses one character at a time, as typing sends them.
void typeInto(QWidget* target, const QString& text) {
  for (const QChar ch : text) {
    // The event carries only the character and no key code, since a line edit inserts the event's
    // text. Going through key presses lets the field refuse a character, whereas setting the text
    // would pass by a validator.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(target, &press);
  }
}

TEST_F(OnboardingPageTest, ThePinStepMasksItsDigitsAndShowsTheMessageAsTyped) {
  auto shown = page({.includeSetup = true, .presetStartMode = StartMode::own});
  OnboardingViewModel& viewModel = shown->model();
  viewModel.update({.currentIndex = int(viewModel.state().steps.indexOf(S::pin))});
  show(*shown, QSize(1000, 800));
  QList<QLineEdit*> lines;
  // Only the fields that hide their input are taken. There must be exactly two, the PIN and its
  // repetition, and the test types into them in this order.
  for (auto* l : shown->findChildren<QLineEdit*>())
    if (l->echoMode() == QLineEdit::Password) lines << l;
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0]->maxLength(), 6);
  auto* message = shown->findChild<QLabel*>("onboarding_pin_message");
  ASSERT_TRUE(message);
  // With both fields still empty there is nothing to complain about, so the message starts hidden.
  EXPECT_FALSE(message->isVisibleTo(shown.get()));
  // Nine characters with seven digits among them: the two letters are dropped, the first six
  // digits fill the field, and the last digit no longer fits.
  typeInto(lines[0], "58a3920x1");  // letters are refused, a seventh digit too
  EXPECT_EQ(viewModel.field(OnboardingViewModel::Field::pin).text(), "583920");
  EXPECT_EQ(message->text(), "Beide Eingaben müssen übereinstimmen.");
  // One filled field is not enough to go on. The step opens only when the repetition matches, and
  // the message disappears with the same key press.
  EXPECT_FALSE(viewModel.canProceed());
  show(*shown, QSize(1000, 800));
  save(*shown, "onboarding_step_pin_typed.png");
  typeInto(lines[1], "583920");
  EXPECT_FALSE(message->isVisibleTo(shown.get()));
  EXPECT_TRUE(viewModel.canProceed());
}

// Switches the motion setting between the steps to see both behaviours on one page: a new step
// fades when motion is allowed and stands at once when it is reduced.
TEST_F(OnboardingPageTest, ANewStepCrossFadesUnlessMotionIsReduced) {
  auto shown = page({.includeSetup = true});
  show(*shown, QSize(1000, 800));
  EXPECT_EQ(shown->model().currentStep(), S::startMode);
  save(*shown, "onboarding_start_mode.png");
  shown->model().chooseStartMode(StartMode::own);  // the chosen card is drawn anew, no fade
  EXPECT_FALSE(shown->isCrossFading());
  ui::setReduceMotionOverride(false);
  shown->model().next();
  // Read straight after next() and before any event is handled, while the fade has begun but
  // cannot have ended. The model is already on the new step; only the drawing lags behind.
  EXPECT_TRUE(shown->isCrossFading());
  EXPECT_EQ(shown->model().currentStep(), S::practice);
  ui::setReduceMotionOverride(true);
  shown->model().next();
  EXPECT_FALSE(shown->isCrossFading());
  // An equal header height moves nothing.
  const int inset = shown->bodyTopInset();
  // Only the height changes, by one pixel. The header keeps its width and so its own height, and
  // the body must not move.
  shown->resize(1000, 801);
  EXPECT_EQ(shown->bodyTopInset(), inset);
}

TEST(DemoCalendarPreviewDay, IsTheNextWorkingDay) {
  struct Case {
    DateTime now;
    DateTime shown;
    const char* text;
  };
  // The day shown is never the current one and never a weekend. Thursday leads to Friday, while
  // Friday, Saturday and Sunday all lead to the same Monday, even half an hour before midnight.
  // The last case crosses the end of February in a year without a leap day. The results carry no
  // time of day.
  const Case cases[] = {
      {DateTime::local(2026, 12, 17, 15, 0), DateTime::local(2026, 12, 18), "Fr., 18. Dez."},  // Thursday
      {DateTime::local(2026, 12, 18, 9, 0), DateTime::local(2026, 12, 21), "Mo., 21. Dez."},   // Friday
      {DateTime::local(2026, 12, 19, 9, 0), DateTime::local(2026, 12, 21), "Mo., 21. Dez."},   // Saturday
      {DateTime::local(2026, 12, 20, 23, 30), DateTime::local(2026, 12, 21), "Mo., 21. Dez."}, // Sunday
      {DateTime::local(2027, 2, 28, 12, 0), DateTime::local(2027, 3, 1), "Mo., 1. März"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(demoPreviewDay(c.now), c.shown) << c.now.toString().toStdString();
    // Checks the German text as well, where December is shortened with a dot and March is written
    // in full.
    EXPECT_EQ(demoPreviewDayText(demoPreviewDay(c.now)), QString::fromUtf8(c.text));
  }
}

TEST(DemoCalendarPreviewDay, BuildsTheSampleAppointmentsUnderTheTwoTherapists) {
  EXPECT_EQ(demoPreviewTherapistNames(), (QStringList{"Zuri Zaruzo", "Zoz Durudev"}));
  const auto items = demoPreviewAppointments(DateTime::local(2026, 12, 21));
  // Fatal, because the checks below read fixed positions in the list.
  ASSERT_EQ(items.size(), 7);
  EXPECT_EQ(items[0]->appointment->id, 10);
  EXPECT_EQ(items[0]->patient->lastName, "Keller");
  // The second therapist's appointments begin at position 4, with ids that start at 20 where the
  // first therapist's start at 10.
  EXPECT_EQ(items[4]->appointment->id, 20);
  EXPECT_EQ(items[4]->appointment->therapistId, 2);
  EXPECT_EQ(items[4]->appointment->start, DateTime::local(2026, 12, 21, 8, 30));
  EXPECT_EQ(items[3]->appointment->end, DateTime::local(2026, 12, 21, 12, 0));
}

TEST(DemoCalendarPreviewPicture, TheHalfPastTileStartsHalfAnHourBelowTheFirstLine) {
  ui::applyTheme(*qApp);
  DemoCalendarPreview preview(DateTime::local(2026, 12, 17, 12, 0));
  // The height is the one the preview asks for itself, so the grid is not stretched and the pixel
  // distances below keep their meaning.
  preview.resize(420, preview.sizeHint().height());
  const QImage image = preview.grab().toImage();
  const QRect grid = preview.gridRect();
  const QRectF second = preview.columnRect(1);
  const int x = int(second.center().x());
  // Both samples lie in the middle of the second column, 15 and 45 pixels below the grid's upper
  // edge. The tile for 08:30 must begin between them, so the upper one shows the background and
  // the lower one the tile.
  const QColor background = image.pixelColor(x, grid.top() + 15);  // above 08:30: no tile
  const QColor tile = image.pixelColor(x, grid.top() + 45);
  EXPECT_NE(background, tile);
  // The 11:00 tile of the first column reaches the grid's lower edge.
  const QRectF first = preview.columnRect(0);
  // The appointment from 11:00 to 12:00 ends where the grid ends, so just above the lower edge the
  // colour must differ from the background sampled before.
  EXPECT_NE(image.pixelColor(int(first.center().x()), grid.bottom() - 4), background);
  const QString folder = qEnvironmentVariable("TOLVANE_SHOT_DIR");
  if (!folder.isEmpty()) image.save(QDir(folder).filePath("demo_calendar_preview.png"));
}

}  // namespace
}  // namespace tolvane::onboarding
