// The appointment status dialog and the small choice dialogs: offered
// statuses, one-tap choices, the reason, the body's height; the photo
// actions, the print format and the salutation.
#include "UiInput.h"
#include "UiTestSupport.h"
#include "model/Appointment.h"
#include "ui/components/Components.h"
#include "ui/feedback/AppointmentStatusDialog.h"
#include "ui/feedback/ChoiceDialogs.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/FormTextField.h"
#include "ui/images/Avatars.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"
#include "core/tests/EventDrain.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QStyleHints>
#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

// The dialogs get this as their current time, so whether an appointment is past or future depends
// only on its offset from here and not on the machine's clock.
const DateTime kNow = DateTime::fromMillisecondsSinceEpoch(1767261600000);  // a fixed moment

// The appointment ends 45 minutes (2700 s) after its start. One that starts 3600 s before kNow
// therefore ended 900 s before it and is wholly past. The status is passed as its stored string,
// not as the enum.
Appointment appointmentAt(DateTime start, QString status, std::optional<QString> reason = std::nullopt) {
  Appointment a;
  a.id = 7;
  a.start = start;
  a.end = start.addSeconds(45 * 60);
  a.status = std::move(status);
  a.statusReason = std::move(reason);
  return a;
}

// The result of a dialog's task once it has completed.
template <class T>
struct Outcome {
  // Has to be checked before the value: a default value, such as false or an empty optional, is
  // also a valid result and does not show that the task has ended.
  bool done = false;
  T value{};
};
// Both arguments are taken by value and so live in the coroutine's frame. A test may replace its
// own pointer to the outcome while the dialog is open, and the coroutine still writes to the one
// it was given.
template <class T>
QCoro::Task<void> keep(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
  // The value is stored before done is set, so done implies a final value.
  out->value = co_await std::move(task);
  out->done = true;
}

// Runs posted events in order: the dialog's queued "finished" before its
// deferred deletion (which would drop it).
void runPosted() {
  ::tolvane::testing::drainPostedEvents();
  testing::drainEvents();
}

// What the dialog reported through onChanged. The call count tells a report without a reason from
// no report at all, and shows a status that was saved twice.
struct Delivered {
  int calls = 0;
  std::optional<AppointmentStatus> status;
  std::optional<QString> reason;
};

// The callback writes through the raw pointer, so the record must live for as long as the dialog
// can still report.
AppointmentStatusDialogParams statusParams(Appointment a, Delivered* out) {
  AppointmentStatusDialogParams p;
  p.appointment = std::move(a);
  p.now = kNow;
  p.onChanged = [out](AppointmentStatus s, std::optional<QString> r) {
    ++out->calls;
    out->status = s;
    out->reason = std::move(r);
  };
  return p;
}

// Holds the window the dialogs open in and the outcome of the latest one. A test that opens
// several in turn has to replace result between them, or done would still be true from the round
// before.
class StatusDialogTest : public ::testing::Test {
 protected:
  StatusDialogTest() {
    host.resize(900, 800);
    host.show();
  }
  // Opens the dialog; the task completes when it closes.
  AppointmentStatusBody* open(AppointmentStatusDialogParams params) {
    keep(showAppointmentStatusDialog(&host, std::move(params)), result);
    testing::drainEvents();
    return host.findChild<AppointmentStatusBody*>();
  }
  AppDialog* dialog() const { return host.findChild<AppDialog*>(); }
  // More than a query: it first runs the posted events, which let the task complete and the dialog
  // be deleted. Tests therefore read result only after calling it. Hidden children are found too,
  // so the body must really be gone.
  bool closed() {
    runPosted();
    return host.findChildren<AppointmentStatusBody*>().isEmpty();
  }
  QWidget host;
  std::shared_ptr<Outcome<std::optional<AppointmentStatus>>> result =
      std::make_shared<Outcome<std::optional<AppointmentStatus>>>();
};

TEST_F(StatusDialogTest, AFutureAppointmentOffersFourTilesAPastOneSix) {
  Delivered d;
  // The bodies are built directly, without a dialog, because only the offered tiles matter here. A
  // status that is not offered has no tile, so tileFor returns null for it.
  AppointmentStatusBody tomorrow(statusParams(appointmentAt(kNow.addDays(1), "planned"), &d));
  EXPECT_EQ(tomorrow.offered(), (QList<AppointmentStatus>{AppointmentStatus::planned, AppointmentStatus::canceledByOffice,
                                                          AppointmentStatus::canceledByPatient,
                                                          AppointmentStatus::canceledLate}));
  EXPECT_EQ(tomorrow.tileFor(AppointmentStatus::completed), nullptr);
  AppointmentStatusBody past(statusParams(appointmentAt(kNow.addSeconds(-3600), "planned"), &d));
  EXPECT_EQ(past.offered().size(), 6);
  EXPECT_EQ(past.offered().last(), AppointmentStatus::didNotShowUp);
  EXPECT_TRUE(past.tileSelected(AppointmentStatus::planned));
  // The reason field belongs to the cancellations; a planned appointment starts without one.
  EXPECT_EQ(past.reasonField(), nullptr);
}

TEST_F(StatusDialogTest, ARequestedAppointmentStartsUnselectedAndPlannedIsOneTap) {
  Delivered d;
  AppointmentStatusBody* body = open(statusParams(appointmentAt(kNow.addDays(1), "requested"), &d));
  ASSERT_NE(body, nullptr);
  // None of the offered tiles stands for "requested", so no tile may look chosen.
  for (AppointmentStatus s : body->offered()) EXPECT_FALSE(body->tileSelected(s));
  // No confirmation follows: this single click has to deliver the status, close the dialog and
  // complete the task with the same status.
  body->tileFor(AppointmentStatus::planned)->click();
  EXPECT_EQ(d.calls, 1);
  EXPECT_EQ(d.status, AppointmentStatus::planned);
  EXPECT_FALSE(d.reason);
  ASSERT_TRUE(closed());
  ASSERT_TRUE(result->done);
  EXPECT_EQ(result->value, AppointmentStatus::planned);
}

TEST_F(StatusDialogTest, ACancelledAppointmentShowsItsReasonAndSaveDeliversItUnchanged) {
  Delivered d;
  AppointmentStatusBody* body =
      open(statusParams(appointmentAt(kNow.addDays(-1), "canceledByOffice", QStringLiteral("  Praxis zu ")), &d));
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->reasonField(), nullptr);
  // The spaces around the reason are part of the check: the text is neither trimmed when shown nor
  // when saved.
  EXPECT_EQ(body->reasonText(), QStringLiteral("  Praxis zu "));
  QImage shot = testing::renderWidget(*dialog());
  testing::maybeSaveImage(shot, QStringLiteral("status-dialog-cancelled"));
  // The field's label is drawn in the on-primary colour, not faint.
  EXPECT_EQ(body->reasonField()->labelColor().rgb(), onPrimaryColor(body).rgb());
  dialog()->confirm();
  EXPECT_EQ(d.calls, 1);
  EXPECT_EQ(d.status, AppointmentStatus::canceledByOffice);
  EXPECT_EQ(d.reason, QStringLiteral("  Praxis zu "));
  ASSERT_TRUE(closed());
  ASSERT_TRUE(result->done);
  // Here the status reaches the caller through onChanged alone. The task ends with no value,
  // unlike after a one-tap status, where it yields that status.
  EXPECT_EQ(result->value, std::nullopt);
}

TEST_F(StatusDialogTest, CompletedAfterATypedReasonDeliversCompletedWithoutReason) {
  Delivered d;
  AppointmentStatusBody* body = open(statusParams(appointmentAt(kNow.addDays(-1), "planned"), &d));
  body->tileFor(AppointmentStatus::canceledByPatient)->click();
  ASSERT_NE(body->reasonField(), nullptr);
  // A cancellation tile only selects and opens the reason field. Nothing is delivered yet, since
  // the user may still type a reason.
  EXPECT_EQ(d.calls, 0);
  body->reasonField()->controller()->setText(QStringLiteral("krank"));
  // Completed is a one-tap status: it delivers at once and drops the typed "krank", as a reason
  // belongs only to a cancellation.
  body->tileFor(AppointmentStatus::completed)->click();
  EXPECT_EQ(d.calls, 1);
  EXPECT_EQ(d.status, AppointmentStatus::completed);
  EXPECT_FALSE(d.reason);
  EXPECT_TRUE(closed());
}

TEST_F(StatusDialogTest, TheReasonFieldAppearingAfterATapFitsInsideTheCard) {
  Delivered d;
  AppointmentStatusBody* body = open(statusParams(appointmentAt(kNow.addDays(-1), "planned"), &d));
  ASSERT_NE(body, nullptr);
  body->tileFor(AppointmentStatus::canceledByOffice)->click();
  // The field was added by the click, so the layout has to run before its geometry means anything.
  testing::drainEvents();
  ASSERT_NE(body->reasonField(), nullptr);
  QWidget* field = body->reasonField();
  // Wholly shown: neither the body's scroll area nor the card cuts it off.
  EXPECT_EQ(field->visibleRegion().boundingRect(), field->rect());
  // Climbs from the body to the widget directly below the dialog, which is the card. The loop ends
  // with null if the body does not lie inside the dialog.
  QWidget* card = body->parentWidget();
  while (card && card->parentWidget() != dialog()) card = card->parentWidget();
  ASSERT_NE(card, nullptr);
  const QRect inCard(field->mapTo(card, QPoint(0, 0)), field->size());
  EXPECT_TRUE(card->rect().contains(inCard));
  dialog()->cancel();
  EXPECT_TRUE(closed());
}

TEST_F(StatusDialogTest, CancelDeliversNothing) {
  Delivered d;
  open(statusParams(appointmentAt(kNow.addDays(-1), "planned"), &d));
  testing::pressKey(dialog(), Qt::Key_Escape);
  EXPECT_TRUE(closed());
  EXPECT_EQ(d.calls, 0);
}

// The page beneath a dialog: counts the presses that reach it.
class PressCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    ++presses;
    // Accepting keeps the press from travelling on to the parent widget.
    e->accept();
  }
  // Qt reports the second press of a double click here and not as an ordinary press. The base
  // version would forward it to mousePressEvent, so it is not called and the press counts once.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    ++presses;
    e->accept();
  }
};

// A double click whose first click closes the dialog ("Speichern", a one-tap
// status): its second press is the dialog's and never reaches the page
// beneath (a free calendar slot would open "Patientenauswahl"); a click
// after the double-click time, and every click after that, reach it.
TEST_F(StatusDialogTest, TheSecondPressOfADoubleClickThatClosedTheDialogStaysOffThePage) {
  // The platform sets this value, so the gaps are derived from it. With 400 ms, the double clicks
  // come 200 ms apart and the separate click 401 ms after the first.
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  struct Case {
    const char* name;
    bool oneTap;
    int gap;
    // The presses the page should have seen after the second click; the later third click adds one
    // more in every case.
    int reached;
  };
  const Case cases[] = {
      {"Speichern, double click", false, interval / 2, 0},
      {"Stattgefunden, double click", true, interval / 2, 0},
      {"Speichern, a second click after the double-click time", false, interval + 1, 1},
  };
  // Timestamps in milliseconds that the test sets itself, so no real waiting is needed. Ten
  // intervals lie between the rounds and before the third click, so those clicks can never pair up
  // as a double click.
  ulong clock = 1'000'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created before the dialog, so the dialog, as the younger sibling, is stacked above it.
    auto* page = new PressCounter(&host);
    page->setGeometry(host.rect());
    page->show();
    Delivered d;
    AppointmentStatusBody* body = open(statusParams(appointmentAt(kNow.addDays(-1), "planned"), &d));
    ASSERT_NE(body, nullptr);
    QWidget* target = c.oneTap ? static_cast<QWidget*>(body->tileFor(AppointmentStatus::completed))
                               : dialog()->buttonFor(DialogButtonRole::confirm);
    ASSERT_NE(target, nullptr);
    // Measured while the dialog is open, because the target goes away with it. All three clicks
    // use this same point in the window.
    const QPoint at = target->mapTo(&host, target->rect().center());
    testing::stampedTapInWindow(&host, at, clock);
    EXPECT_EQ(d.calls, 1);
    // The last argument is true only when the gap lies within the double-click time: true for
    // interval / 2, false for interval + 1.
    testing::stampedTapInWindow(&host, at, clock + ulong(c.gap), c.gap <= interval);
    EXPECT_TRUE(closed());
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(page->presses, c.reached);
    clock += ulong(10 * interval);
    testing::stampedTapInWindow(&host, at, clock);
    EXPECT_EQ(page->presses, c.reached + 1);
    clock += ulong(10 * interval);
    delete page;
    // The closed dialog's coroutine keeps the old outcome; the next round needs one whose done is
    // still false.
    result = std::make_shared<Outcome<std::optional<AppointmentStatus>>>();
  }
}

// A one-tap status closes the dialog by itself, while the hand may already
// be on its way to "Speichern": that click, landing where the card stood
// soon after, stays with the dialog (a free calendar slot beneath would
// open "Patientenauswahl"). A click beside the card, a click after the
// grace, and a second click after a "Speichern" close reach the page.
TEST_F(StatusDialogTest, AClickSoonAfterAOneTapCloseWhereTheCardStoodStaysOffThePage) {
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  struct Case {
    const char* name;
    std::optional<AppointmentStatus> oneTap;  // none: "Speichern" closes
    bool onTheSaveButton;                     // else beside the card
    int gap;
    int reached;
  };
  // A gap of interval + 300 is already past the double-click time, so only the grace after a
  // one-tap close can hold that click back. The cases place the end of the grace between 1200 and
  // 5000 ms, and require both the card's area and a one-tap close for it.
  const Case cases[] = {
      {"Stattgefunden, then Speichern", AppointmentStatus::completed, true, interval + 300, 0},
      {"Geplant, then Speichern after a second", AppointmentStatus::planned, true, 1200, 0},
      {"Stattgefunden, then a click beside the card", AppointmentStatus::completed, false, interval + 300, 1},
      {"Stattgefunden, then Speichern much later", AppointmentStatus::completed, true, 5000, 1},
      {"Speichern, then Speichern again", std::nullopt, true, interval + 300, 1},
  };
  // Starts well after the stamps of the test before, so time does not run backwards when both run
  // in one process. With a 400 ms interval that test ends at 1,024,000.
  ulong clock = 50'000'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* page = new PressCounter(&host);
    page->setGeometry(host.rect());
    page->show();
    Delivered d;
    // The one-tap cases start from a cancelled appointment, so that tapping "planned" is a real
    // change too. The case that saves starts from "planned".
    AppointmentStatusBody* body =
        open(statusParams(appointmentAt(kNow.addDays(-1), c.oneTap ? "canceledByPatient" : "planned"), &d));
    ASSERT_NE(body, nullptr);
    QWidget* save = dialog()->buttonFor(DialogButtonRole::confirm);
    ASSERT_NE(save, nullptr);
    QWidget* first = c.oneTap ? static_cast<QWidget*>(body->tileFor(*c.oneTap)) : save;
    ASSERT_NE(first, nullptr);
    // The button and the card are measured before the first click, since that click closes the
    // dialog.
    const QPoint saveAt = save->mapTo(&host, save->rect().center());
    const QRect card(dialog()->card()->mapTo(&host, QPoint(0, 0)), dialog()->card()->size());
    // Halfway between the window's left edge and the card: a card starting at x = 200 gives x =
    // 100. If the card began at the edge itself, the point would fall inside it, which the next
    // check catches.
    const QPoint beside(card.left() / 2, card.center().y());
    ASSERT_FALSE(card.contains(beside));
    testing::stampedTapInWindow(&host, first->mapTo(&host, first->rect().center()), clock);
    EXPECT_EQ(d.calls, 1);
    testing::stampedTapInWindow(&host, c.onTheSaveButton ? saveAt : beside, clock + ulong(c.gap));
    EXPECT_TRUE(closed());
    EXPECT_EQ(d.calls, 1) << "nothing saved twice";
    EXPECT_EQ(page->presses, c.reached);
    // Longer than the largest gap: after the 5000 ms case the last click still comes 5000 ms after
    // the second one.
    clock += ulong(10'000);
    testing::stampedTapInWindow(&host, saveAt, clock);
    EXPECT_EQ(page->presses, c.reached + 1) << "the watch has ended";
    clock += ulong(10'000);
    delete page;
    result = std::make_shared<Outcome<std::optional<AppointmentStatus>>>();
  }
}

// The four values fit the window height less the second argument less 260, kept between 160 and
// 560. 400 gives 140 and is raised to 160, 600 gives 340, 600 with 200 gives 140 and so 160, and
// 1200 gives 940 and is cut to 560.
TEST(StatusDialogHeightTest, TheBodyIsLimitedByTheWindow) {
  EXPECT_EQ(appointmentStatusBodyHeight(400, 0), 160);
  EXPECT_EQ(appointmentStatusBodyHeight(600, 0), 340);
  EXPECT_EQ(appointmentStatusBodyHeight(600, 200), 160);
  EXPECT_EQ(appointmentStatusBodyHeight(1200, 0), 560);

  QWidget small;
  small.resize(700, 400);
  small.show();
  Delivered d;
  auto result = std::make_shared<Outcome<std::optional<AppointmentStatus>>>();
  keep(showAppointmentStatusDialog(&small, statusParams(appointmentAt(kNow.addDays(-1), "canceledLate"), &d)), result);
  testing::drainEvents();
  AppointmentStatusBody* body = small.findChild<AppointmentStatusBody*>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->bodyHeight(), 160);
  testing::maybeSaveImage(testing::renderWidget(*small.findChild<AppDialog*>()), QStringLiteral("status-dialog-small"));
  // The open dialog follows the window: taller gives room, smaller takes it back.
  small.resize(700, 1000);
  // Read without draining events, so the body has to follow the window within the resize itself.
  EXPECT_GT(body->bodyHeight(), 160);
  EXPECT_LE(body->bodyHeight(), 560);
  testing::drainEvents();
  testing::maybeSaveImage(testing::renderWidget(small), QStringLiteral("status-dialog-tall"));
  small.resize(700, 400);
  EXPECT_EQ(body->bodyHeight(), 160);
  // The window is declared before d and therefore destroyed after it. Closing the dialog here ends
  // it while the record its callback points to still exists.
  small.findChild<AppDialog*>()->closeWith(std::nullopt);
  runPosted();
}

TEST(PhotoActionSheetTest, DeleteNeedsAPictureAndTheSheetClosesBeforeTheAction) {
  QWidget host;
  host.resize(800, 700);
  host.show();
  // Starts as true, so that false at the end also proves that the action ran.
  bool sheetWasOpenAtAction = true;
  PhotoActionSheetParams p;
  p.title = QStringLiteral("Lea Brandt");
  p.hasPicture = false;
  // The callback is set although there is no picture: the delete button needs both, so the list
  // below must not contain it.
  p.onDelete = [] {};
  // Runs at the moment of the action and looks whether a sheet is still there and visible. The
  // emptiness check comes first because findChild returns null once the sheet is gone.
  p.onUpload = [&] { sheetWasOpenAtAction = !host.findChildren<PhotoActionSheet*>().isEmpty() &&
                                             host.findChild<PhotoActionSheet*>()->isVisible(); };
  p.onCreateAvatar = [] {};
  Patient patient;
  patient.firstName = QStringLiteral("Lea");
  patient.lastName = QStringLiteral("Brandt");
  p.preview = new PatientAvatar(PatientAvatarParams{patient, 64, std::nullopt});
  // The task is held in a variable, so it lives until the end of the test instead of being dropped
  // at once.
  auto task = showPhotoActionSheet(&host, p);
  Q_UNUSED(task);
  testing::drainEvents();
  PhotoActionSheet* sheet = host.findChild<PhotoActionSheet*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->buttonLabels(), (QStringList{QStringLiteral("Hochladen"), QStringLiteral("Avatar erstellen")}));
  EXPECT_EQ(sheet->titleColor(), onPrimaryColor(sheet));
  auto* title = sheet->findChild<ThemedText*>(QStringLiteral("photoSheetTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->effectiveStyle().weight, 700);
  EXPECT_EQ(title->effectiveStyle().pixelSize, themeOf(sheet).text.titleLarge.pixelSize);
  testing::maybeSaveImage(testing::renderWidget(*host.findChild<AppDialog*>()), QStringLiteral("photo-sheet"));
  QWidget* upload = sheet->button(QStringLiteral("Hochladen"));
  testing::tap(upload, upload->rect().center());
  // The action comes only after the sheet has closed, so the posted events must run before its
  // effect is checked.
  runPosted();
  EXPECT_FALSE(sheetWasOpenAtAction);
  EXPECT_TRUE(host.findChildren<PhotoActionSheet*>().isEmpty());

  PhotoActionSheetParams light;
  // With a picture and only onDelete set, "Löschen" is the one button: an action without a
  // callback gets none. The white background also switches the title to another colour.
  light.hasPicture = true;
  light.onDelete = [] {};
  light.backgroundColor = QColor(Qt::white);
  PhotoActionSheet lightSheet(light);
  EXPECT_EQ(lightSheet.buttonLabels(), QStringList{QStringLiteral("Löschen")});
  EXPECT_EQ(lightSheet.titleColor(), onPrimaryContainerOf(&lightSheet));
  PhotoActionSheet bare(PhotoActionSheetParams{});
  EXPECT_TRUE(bare.buttonLabels().isEmpty());
}

TEST(PrintFormatTest, TilesFollowTheHolderAndCancellingLeavesTheTappedValue) {
  // The page heights shrink by about 1.414 from one format to the next: 44 / 1.414 is about 31 and
  // 31 / 1.414 about 22. A4 is thus about 31 wide and 44 high.
  EXPECT_EQ(printFormatPageOutline(AppointmentPrintFormat::a4), QSizeF(44 / 1.414, 44));
  EXPECT_EQ(printFormatPageOutline(AppointmentPrintFormat::a5).height(), 31);
  EXPECT_EQ(printFormatPageOutline(AppointmentPrintFormat::a6).height(), 22);
  EXPECT_TRUE(printFormatQuestion(true).contains(QStringLiteral("Termine gespeichert werden?")));
  EXPECT_TRUE(printFormatQuestion(false).startsWith(QStringLiteral("In welchem Format sollen die Termine gedruckt werden? Die Wahl gilt für die ganze Praxis und lässt sich unter Praxis › Einstellungen ändern.")));

  QWidget host;
  host.resize(800, 700);
  host.show();
  // Shared with the dialog, which writes each tapped format into it at once, before anything is
  // confirmed.
  auto format = std::make_shared<AppointmentPrintFormat>(AppointmentPrintFormat::a4);
  auto cancelled = std::make_shared<Outcome<bool>>();
  keep(showPrintFormatDialog(&host, format, true), cancelled);
  testing::drainEvents();
  AppDialog* dialog = host.findChild<AppDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Papierformat"));
  EXPECT_EQ(dialog->params().confirmLabel, QStringLiteral("Herunterladen"));
  PrintFormatChoice* choice = host.findChild<PrintFormatChoice*>();
  QWidget* a6 = host.findChild<QWidget*>(QStringLiteral("print_format_a6"));
  ASSERT_NE(a6, nullptr);
  testing::tap(a6, a6->rect().center());
  EXPECT_EQ(*format, AppointmentPrintFormat::a6);
  EXPECT_EQ(choice->value(), AppointmentPrintFormat::a6);
  const QImage shot = testing::renderWidget(*dialog);
  testing::maybeSaveImage(shot, QStringLiteral("print-format-dialog"));
  testing::pressKey(dialog, Qt::Key_Escape);
  runPosted();
  ASSERT_TRUE(cancelled->done);
  EXPECT_FALSE(cancelled->value);
  // Cancelling does not restore a4. A caller has to look at the task's false before it uses the
  // format.
  EXPECT_EQ(*format, AppointmentPrintFormat::a6);

  auto printing = std::make_shared<Outcome<bool>>();
  keep(showPrintFormatDialog(&host, format, false), printing);
  testing::drainEvents();
  // The first dialog was deleted when the posted events ran, so the old pointer is invalid and the
  // search finds the new dialog.
  dialog = host.findChild<AppDialog*>();
  EXPECT_EQ(dialog->params().confirmLabel, QStringLiteral("Drucken"));
  dialog->confirm();
  runPosted();
  ASSERT_TRUE(printing->done);
  EXPECT_TRUE(printing->value);
}

TEST(SalutationChoiceTest, NoPreselectionAndTapsReportTheChoice) {
  std::optional<Salutation> chosen;
  SalutationChoice none(std::nullopt, [&](Salutation s) { chosen = s; }, true);
  none.resize(420, 260);
  auto* du = static_cast<OptionCell*>(none.option(Salutation::informal));
  auto* sie = static_cast<OptionCell*>(none.option(Salutation::formal));
  ASSERT_NE(du, nullptr);
  EXPECT_FALSE(du->selected());
  EXPECT_FALSE(sie->selected());
  testing::maybeSaveImage(testing::renderWidget(none), QStringLiteral("salutation-choice"));
  // The callback has to run within the tap, as the choice is checked directly afterwards.
  testing::tap(sie, sie->rect().center());
  EXPECT_EQ(chosen, Salutation::formal);
  // A preselected value must show as selected without a tap, so an empty callback is enough here.
  SalutationChoice formal(Salutation::formal, {}, false);
  EXPECT_TRUE(static_cast<OptionCell*>(formal.option(Salutation::formal))->selected());
}

}  // namespace
}  // namespace tolvane::ui
