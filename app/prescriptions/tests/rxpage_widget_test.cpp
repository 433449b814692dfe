// The prescription page as a receptionist uses it, drawn offscreen: the
// frame's actions reach the editor, the scan dialog opens, a remedy's count
// reaches the editor, and a chip of the completeness card focuses its field.
#include "prescriptions/PrescriptionPage.h"
#include "ui/tests/support/RecordingRoute.h"

#include "RxEditorSupport.h"
#include "prescriptions/PrescriptionAppointmentsSection.h"
#include "prescriptions/PrescriptionCards.h"
#include "prescriptions/PrescriptionDialogs.h"
#include "prescriptions/PrescriptionFormControls.h"
#include "prescriptions/PrescriptionOverviewForm.h"
#include "prescriptions/PrescriptionScanTile.h"
#include "prescriptions/form/page/PrescriptionSideCards.h"
#include "prescriptions/form/sheet/PrescriptionSheet.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/SmallDialogs.h"
#include "ui/feedback/PointMenus.h"
#include "prescriptions/PrescriptionPageRules.h"
#include "shell/page/PageFrame.h"
#include "shell/scaffold/ChangeHistoryHooks.h"
#include "shell/routing/RouteObject.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/components/CompletenessRing.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/motion/FadeCollapse.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/PageFrame.h"
#include "ui/page/StyledText.h"
#include "ui/routes/Routes.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryFile>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

using rxtesting::rxPatient;
using rxtesting::rxStored;
using rxtesting::rxTreatment;

// Saves a picture only when TOLVANE_SHOTS names a folder, so an ordinary run writes nothing. The
// name "rxpage_new" becomes rxpage_new.png in that folder. QPixmap::save makes no folders and its
// result is dropped here: a picture that can't be written never fails a test.
void shoot(QWidget& widget, const char* name) {
  if (const char* dir = std::getenv("TOLVANE_SHOTS"))
    widget.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(name) +
                       QStringLiteral(".png"));
}

// Drains the event queue in rounds, because handling one event often posts the next: a model
// change queues a rebuild, the rebuild queues a deletion. It doesn't wait for time to pass, so a
// timer that is not yet due stays pending. Tests that need a delay to elapse use ManualLater
// instead.
void settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    // processEvents called outside a running event loop leaves deleteLater requests lying. Without
    // this line replaced widgets would stay alive and findChildren would go on finding them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Timers on a list the test runs by hand.
struct ManualLater {
  // The requested delay in milliseconds and the callback, in the order they were asked for. The
  // delay is only recorded, so a test can check the number without spending the time.
  std::vector<std::pair<int, std::function<void()>>> tasks;
  // The returned function holds a pointer to this list. Whatever receives it must therefore be
  // gone, or have stopped scheduling, before the list is destroyed, which is why tests declare the
  // list ahead of the widget.
  std::function<void(int, std::function<void()>)> hook() {
    return [this](int ms, std::function<void()> task) { tasks.emplace_back(ms, std::move(task)); };
  }
  // Runs the callbacks in the order they were queued, whatever delay each one asked for. A task
  // may schedule a further one while it runs. The list is moved out first so that this neither
  // disturbs the loop nor runs the newcomer at once: it waits for the next runAll.
  void runAll() {
    auto now = std::move(tasks);
    // A moved-from vector is valid but its content is unspecified, so it is emptied before any
    // task can append to it.
    tasks.clear();
    for (auto& [ms, task] : now) task();
  }
};

// The hooks built here hold a pointer to the fixture, so a page must not outlive it. Pages are
// locals of the test bodies and are destroyed before TearDown and before the fixture's fields.
class RxPageTest : public ::testing::Test {
 protected:
  // Builds a page the way a route would, shows it and settles it, so the caller gets a page whose
  // first events are handled. Without `stored` it is a new prescription; `scan` hands in values
  // read from a scan. Set `therapist` and `windowSize` before the call, since both are taken over
  // while the page is built.
  std::unique_ptr<PrescriptionPage> page(std::optional<PrescriptionWithDetails> stored, Patient patient = rxPatient(),
                                         std::optional<Json> scan = std::nullopt) {
    shell::PrescriptionDetailRouteArgs args;
    if (scan) args.prefilledScanData = shell::JsonField(*scan);
    PatientWithDetails p;
    p.patient = std::move(patient);
    p.therapist = therapist;
    args.patient = std::make_shared<const PatientWithDetails>(p);
    if (stored) args.prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(*stored);
    PrescriptionDetailSources sources;
    // A fixed clock keeps the results independent of the day the tests run: 5 March 2026 is past
    // and 12 March lies ahead, which the appointments in these tests rely on.
    sources.now = [] { return DateTime::local(2026, 3, 10, 9, 0); };
    // Read through the fixture at each question rather than copied, so the page sees the value
    // `admin` has at that moment.
    sources.actingIsAdmin = [this] { return admin; };
    PrescriptionPageHooks hooks;
    // Records whether the appointments were to go too and deletes nothing. The body never
    // suspends, so the coroutine is finished when the call returns and the captured pointer is not
    // needed afterwards.
    hooks.deletePrescription = [this](bool withAppointments) -> QCoro::Task<PrescriptionDeleteResult> {
      deletions.push_back(withAppointments);
      co_return PrescriptionDeleteResult{};
    };
    hooks.pushRoute = [this](const shell::RouteObject& r) { pushed.push_back(r.name); };
    // Answers in place of a file chooser, which would block the run waiting for a user. The bytes
    // begin like a PDF but are no complete document.
    hooks.chooseScanFile = [](QWidget*) -> std::optional<QByteArray> { return QByteArray("%PDF-1.4 scan"); };
    // The cards' delays land in `later` and elapse only when a test calls runAll.
    hooks.cards.later = later.hook();
    // Follows `windowSize` and not the widget: a test that resizes the page itself later leaves
    // this answer unchanged.
    hooks.windowWidth = [this] { return windowSize.width(); };
    auto built = std::make_unique<PrescriptionPage>(host.locator, std::move(args), std::move(sources), hooks);
    // Sized before it is shown, so that the first visible layout already has the test's width.
    built->resize(windowSize);
    built->show();
    settle();
    return built;
  }

  // Frames and dialogs replaced during a test go at the next loop turn.
  void TearDown() override {
    // Several rounds, because destroying one object can request the deletion of another. It runs
    // while `host` and `later` still exist, so late destructors can still reach them.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Declared first and therefore destroyed last among the fixture's fields. The page is built on
  // its locator, and its toasts list is where tests read the notices.
  rxtesting::RxEditorHost host;
  ManualLater later;
  std::vector<QString> pushed;
  bool admin = false;
  std::vector<bool> deletions;  // what reached the deletion
  std::shared_ptr<const Therapist> therapist;  // the patient's
  // Sets both the page's own size and the width that the windowWidth hook reports, so the two
  // agree at the start.
  QSize windowSize{1200, 900};
};

TEST_F(RxPageTest, ANewPrescriptionOpensInEditModeWithSaveAndScan) {
  auto p = page(std::nullopt);
  // Taken as a value before anything is changed, so the checks below describe the freshly opened
  // page.
  const PrescriptionFrameShape shape = p->shapeOf();
  EXPECT_EQ(shape.title, QStringLiteral("Neues Rezept"));
  EXPECT_EQ(shape.subtitle, QStringLiteral("Eva Roths Rezept"));
  EXPECT_EQ(shape.actions.primary, RxAction::save);
  EXPECT_EQ(shape.actions.third, RxAction::scan);
  EXPECT_FALSE(shape.pill.has_value());
  shoot(*p, "rxpage_new");

  // "Speichern" reaches the save: without a number of appointments it refuses.
  p->model().setFormType(PrescriptionFormType::statutory);
  p->model().field(RxField::numberOfAppointments).setText(QString());
  // Goes through the frame's configured action and not straight to the model, so a broken
  // connection between the button and the save would show here.
  p->frame()->config().onPrimary();
  settle();
  // Fatal on purpose: back() on an empty list is undefined, so the test has to stop here if no
  // notice came.
  ASSERT_FALSE(host.toasts->shown.empty());
  EXPECT_EQ(host.toasts->shown.back().text, QStringLiteral("Bitte Anzahl Termine angeben."));
}

// A navigator stand-in whose pop asks the page's check, as the real one does.
using AskingRoute = ui::testing::AskingRoute;

// "←" on a new prescription leaves at once while nothing was typed, and
// asks before typed values go.
TEST_F(RxPageTest, BackOnANewPrescriptionAsksBeforeTypedValuesGo) {
  // Declared before the page, so that the page goes first on any exit from the test. A widget
  // destroyed ahead of its Qt parent removes itself from it, and the route then has nothing left
  // to delete a second time.
  AskingRoute route;
  route.resize(1200, 900);
  auto p = page(std::nullopt);
  p->setParent(&route);
  route.page = p.get();
  route.show();
  // setParent hides a widget even if it was visible before, and the lookup of the back button
  // below accepts visible buttons alone.
  p->show();
  settle();
  // Looked up anew for every press, since a rebuilt frame may hold a different button. Hidden ones
  // are passed over.
  const auto back = [&p]() -> ui::BackIconButton* {
    for (ui::BackIconButton* b : p->findChildren<ui::BackIconButton*>())
      if (b->isVisible()) return b;
    return nullptr;
  };
  ASSERT_NE(back(), nullptr);
  back()->click();
  // The counter goes to 1 while the page itself stays alive in the test, so the same page can be
  // used for the second half with typed values.
  EXPECT_EQ(route.closed, 1) << "nothing typed: back leaves";

  p->model().field(RxField::diagnosis).setText(QStringLiteral("Lumbalgie"));
  settle();
  ASSERT_NE(back(), nullptr);
  back()->click();
  settle();
  // Still 1 after the second press: the close has been held back and a question is pending
  // instead.
  EXPECT_EQ(route.closed, 1) << "typed values: the page stays";
  ui::AppDialog* question = p->guard()->pendingQuestion();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->params().title, QStringLiteral("Änderungen verwerfen?"));
  // Declining leaves the typed text and the count as they are. The next press has to ask afresh,
  // which the lookup of a new pending question further down verifies.
  question->cancel();
  settle();
  EXPECT_EQ(route.closed, 1);
  back()->click();
  settle();
  ASSERT_NE(p->guard()->pendingQuestion(), nullptr);
  p->guard()->pendingQuestion()->confirm();  // "Verwerfen"
  settle();
  // The counter moves from 1 to 2 only now, after "Verwerfen": one close for the untouched page
  // and one for the confirmed loss.
  EXPECT_EQ(route.closed, 2);
  // Hands the page back to its unique_ptr alone before both locals go out of scope.
  p->setParent(nullptr);
}

TEST_F(RxPageTest, ScanOpensTheDialogAndTakesTheImageOver) {
  auto p = page(std::nullopt);
  // A statutory form with an empty number of appointments is a state in which saving refuses, as
  // the test of the new prescription shows. Taking over the scan must work regardless.
  p->model().setFormType(PrescriptionFormType::statutory);
  p->model().field(RxField::numberOfAppointments).setText(QString());
  p->openScan();
  // The scan lies over the whole window in the full-window frame, modal.
  const QList<ui::FullWindowDialog*> frames = p->window()->findChildren<ui::FullWindowDialog*>();
  ASSERT_EQ(frames.size(), 1);
  // A QPointer, because the page may delete the dialog once the image is taken over. It turns null
  // then, and the check after the upload accepts either a deleted or a hidden dialog.
  QPointer<ui::FullWindowDialog> dialog = frames.first();
  EXPECT_EQ(dialog->geometry(), p->window()->rect());
  auto* body = qobject_cast<PrescriptionScanDialogBody*>(dialog->content());
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->geometry(), dialog->cardRect());
  // Being the top modal widget is what keeps input from the page beneath. After the upload the
  // same query must give null, or the page would stay blocked.
  EXPECT_EQ(ui::topModalWidget(), dialog.data());
  EXPECT_FALSE(body->hasCapture());
  settle();
  shoot(*p->window(), "rxpage_scan_dialog");
  // Takes the bytes from the chooseScanFile hook of the fixture, so no file and no camera are
  // involved.
  body->upload();
  settle();
  // Taken over, the page closes it.
  EXPECT_TRUE(!dialog || dialog->isHidden());
  EXPECT_EQ(ui::topModalWidget(), nullptr);
  EXPECT_TRUE(p->model().state().scanImageBytes.has_value());
  // Two notices are expected in a fixed order: the takeover of the picture comes first, the
  // request to check the data last.
  EXPECT_EQ(host.toasts->shown.front().text, QStringLiteral("Rezeptbild übernommen — bitte die Daten eintragen."));
  EXPECT_EQ(host.toasts->shown.back().text, QStringLiteral("Rezept gescannt — bitte Daten prüfen und speichern."));
}

// A new prescription from a scan whose doctor did not sign it says so on
// the page, once, with the one button "Verstanden"; a signed one does not.
TEST_F(RxPageTest, AScanWithoutTheDoctorsSignatureIsPointedOutOnThePage) {
  // Searches from the window and not the page, because a dialog may hang on the window. The
  // visibility test skips one that is closed but not deleted yet.
  const auto dialogTitled = [](QWidget& page, const QString& title) -> ui::AppDialog* {
    for (ui::AppDialog* d : page.window()->findChildren<ui::AppDialog*>())
      if (d->params().title == title && d->isVisible()) return d;
    return nullptr;
  };
  // The signed scan runs first and must raise nothing; the unsigned one follows on a page of its
  // own. The two differ solely in the "yes" or "no" of one field.
  for (const bool signedByDoctor : {true, false}) {
    SCOPED_TRACE(signedByDoctor);
    auto p = page(std::nullopt, rxPatient(),
                  Json{{"doctor_signature_present", signedByDoctor ? "yes" : "no"}, {"diagnosis", "Lumbalgie"}});
    // The scan is applied and the dialog opened over several turns of the event loop, so five
    // settles give it 25 rounds in total.
    for (int i = 0; i < 5; ++i) settle();
    // Proves that the scan's values have arrived. Without this check a missing dialog in the
    // signed case could just mean that the scan had not been read yet.
    EXPECT_EQ(p->model().field(RxField::diagnosis).text(), QStringLiteral("Lumbalgie"));
    ui::AppDialog* ask = dialogTitled(*p, QStringLiteral("Unterschrift fehlt"));
    if (signedByDoctor) {
      EXPECT_EQ(ask, nullptr);
      continue;
    }
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->params().message,
              QStringLiteral("Auf dem Rezept ist keine Unterschrift des Arztes zu erkennen. Ohne Unterschrift ist die "
                             "Verordnung nicht gültig — bitte beim Arzt nachfordern."));
    EXPECT_EQ(ask->params().confirmLabel, QStringLiteral("Verstanden"));
    // An empty cancel label is what leaves the dialog with its single button.
    EXPECT_TRUE(ask->params().cancelLabel.isEmpty());
    ask->confirm();
    settle();
  }
}

TEST_F(RxPageTest, ARemedyCountChangeReachesTheEditor) {
  // Treatment 3 starts with a count of 6. The stored city is set to "Berlin", unlike the patient's
  // own, which gives the values card its one tile.
  PrescriptionWithDetails stored = rxStored();
  stored.treatments = {rxTreatment(3, QStringLiteral("KG"))};
  stored.treatmentCounts = {{3, 6}};
  stored.prescription.edit().patientCity = QStringLiteral("Berlin");
  auto p = page(stored);
  ASSERT_NE(p->overview()->valuesCard(), nullptr);
  EXPECT_EQ(p->overview()->valuesCard()->tiles().size(), 1);
  shoot(*p, "rxpage_stored_view");
  p->model().startEditing();
  settle();
  ASSERT_EQ(p->overview()->remedyRows().size(), 1);
  RemedyRow* row = p->overview()->remedyRows().first();
  // One press takes the count from 6 to 7 in the editor's state, and that state is what is
  // checked, not the number shown in the row.
  row->plusButton()->click();
  EXPECT_EQ(p->model().state().selectedTreatmentCounts.value(3), 7);
  // A typed count above the buttons' limit is taken as typed when the field is left.
  row = p->overview()->remedyRows().first();
  // setText alone does not commit. The call on the next line does what leaving the field would do,
  // and 1500 must come through without being cut to the limit of the buttons.
  row->countField()->setText(QStringLiteral("1500"));
  row->commitTypedCount();
  EXPECT_EQ(p->model().state().selectedTreatmentCounts.value(3), 1500);
  EXPECT_TRUE(p->overview()->sheet()->isVisible());
  shoot(*p, "rxpage_stored_edit");
}

TEST_F(RxPageTest, TheSettledComparisonStaysAMomentBeforeItFades) {
  PrescriptionWithDetails stored = rxStored();
  stored.prescription.edit().patientCity = QStringLiteral("Berlin");
  auto p = page(stored);
  PrescriptionValuesCard* card = p->overview()->valuesCard();
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->tiles().size(), 1);
  // Drops what was queued while the page was being built, so that the count of one further down
  // belongs to the change made here.
  later.tasks.clear();
  // Makes the patient's city equal to the stored "Berlin", which removes the last difference. The
  // patient is shared and const, so the change is made on a copy and the pointer is replaced.
  p->model().update([](PrescriptionEditorState& s) {
    PatientWithDetails same = *s.patient;
    same.patient.city = QStringLiteral("Berlin");
    s.patient = std::make_shared<const PatientWithDetails>(same);
  });
  settle();
  EXPECT_FALSE(card->fade()->leaving() || card->fade()->collapsed());
  ASSERT_EQ(later.tasks.size(), 1u);
  // Read from the recorded delay. No real time passes until runAll lets those 950 ms elapse by
  // hand.
  EXPECT_EQ(later.tasks.front().first, 950);
  later.runAll();
  settle();
  // Either state is accepted, so the result does not hang on how far the animation has got by now.
  EXPECT_TRUE(card->fade()->leaving() || card->fade()->collapsed());
}

TEST_F(RxPageTest, TheNotesSectionSaysWhenNoAppointmentHasANote) {
  auto p = page(rxStored());
  p->model().selectSection(int(RxSection::notes));
  settle();
  bool shown = false;
  // Only a visible label counts: the text could also exist in a section that is hidden at the
  // moment.
  for (QLabel* l : p->findChildren<QLabel*>())
    shown = shown || (l->isVisible() && l->text() == QStringLiteral("Keine Notizen in den Terminen dieses Rezepts."));
  EXPECT_TRUE(shown);
  shoot(*p, "rxpage_notes");
}

TEST_F(RxPageTest, TheDeleteEntryAsksFirst) {
  auto p = page(rxStored());
  ASSERT_TRUE(p->frame()->config().pageMenu.has_value());
  // The action is copied out of the menu, so it stays usable even if the frame's configuration is
  // replaced afterwards.
  std::function<void()> remove;
  for (const auto& section : p->frame()->config().pageMenu->sections)
    for (const auto& entry : section.entries)
      if (entry.label == QStringLiteral("Rezept löschen")) remove = entry.onPressed;
  // An empty std::function here means that the entry is missing. Calling it would throw, so the
  // test ends first.
  ASSERT_TRUE(remove);
  remove();
  settle();
  ui::AppDialog* ask = nullptr;
  for (ui::AppDialog* d : p->window()->findChildren<ui::AppDialog*>())
    if (d->params().title == QStringLiteral("Rezept löschen?")) ask = d;
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->params().message,
            QStringLiteral("Dieses Rezept hat keine zugewiesenen Termine und kann direkt gelöscht werden."));
  EXPECT_TRUE(ask->params().destructive);
  // Closes without an answer, which must not count as consent.
  ask->closeWith(std::nullopt);
  settle();
}

// The dialogs are looked for below the window of the given widget, so any widget of the page will
// do as the starting point. The first visible match wins, and null means that none is open.
ui::AppDialog* dialogTitled(QWidget& any, const QString& title) {
  for (ui::AppDialog* d : any.window()->findChildren<ui::AppDialog*>())
    if (d->params().title == title && d->isVisible()) return d;
  return nullptr;
}

// An appointment of 20 minutes on 12 March 2026, two days after the fixture's clock, tied to
// prescription 50. Callers pick the status and, where the day matters, overwrite start and end on
// a copy.
Shared<AppointmentWithDetails> linkedAppointment(qint64 id, const char* status) {
  AppointmentWithDetails a;
  a.appointment.edit().id = id;
  a.appointment.edit().prescriptionId = 50;
  a.appointment.edit().status = QString::fromLatin1(status);
  a.appointment.edit().start = DateTime::local(2026, 3, 12, 9, 0);
  a.appointment.edit().end = DateTime::local(2026, 3, 12, 9, 20);
  return std::make_shared<const AppointmentWithDetails>(a);
}

TEST_F(RxPageTest, LoeschenInVerwaltungAsksInItsOrderBeforeItDeletes) {
  struct Case {
    const char* what;
    bool admin;
    bool billed;
    QList<Shared<AppointmentWithDetails>> appointments;
    QString firstTitle;
    bool forceOffered;
    // The flags the deletion hook received, in order: {false} is a deletion of the prescription
    // alone, {true} one with its appointments, and an empty list means that the deletion was never
    // reached.
    std::vector<bool> reached;  // after confirming every question
  };
  // The order of the refusals shows in the second row: a billed prescription with a live
  // appointment names the billing first, and even an admin gets no way round it. Rows three and
  // four differ in the admin flag, and only the admin is offered the forced deletion.
  const std::vector<Case> cases{
      {"no appointments", false, false, {}, QStringLiteral("Rezept löschen?"), false, {false}},
      {"billed, with a live appointment", true, true, {linkedAppointment(1, "planned")},
       QStringLiteral("Rezept ist abgerechnet"), false, {}},
      {"receptionist, live appointment", false, false, {linkedAppointment(1, "completed")},
       QStringLiteral("Rezept hat noch Termine"), false, {}},
      {"admin, live appointment", true, false, {linkedAppointment(1, "didNotShowUp")},
       QStringLiteral("Rezept hat noch Termine"), true, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    admin = c.admin;
    deletions.clear();
    auto p = page(rxStored());
    // The rights and appointments are written into the editor's state after the page is built, so
    // the administration section has to appear through a refresh.
    p->model().update([&c](PrescriptionEditorState& s) {
      s.canDeleteRecords = true;
      s.canDeletePrescriptions = true;
      s.hasBilledInvoice = c.billed;
      s.appointments = c.appointments;
    });
    settle();
    auto* form = p->findChild<PrescriptionOverviewForm*>();
    ASSERT_TRUE(form && form->adminSection());
    auto* remove = form->adminSection()->findChild<ui::AppButton*>(QStringLiteral("prescription_delete_button"));
    ASSERT_TRUE(remove);
    remove->click();
    settle();
    ui::AppDialog* first = dialogTitled(*p, c.firstTitle);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->params().extraLabel.has_value(), c.forceOffered);
    if (c.forceOffered) {
      // The extra button does not delete. It opens a second question, so the first dialog is
      // closed without an answer and the list of deletions must still be empty when the last
      // question stands.
      first->params().onExtra();
      first->closeWith(std::nullopt);
      settle();
      ui::AppDialog* last = dialogTitled(*p, QStringLiteral("Rezept und Termin endgültig löschen?"));
      ASSERT_NE(last, nullptr);
      EXPECT_TRUE(last->params().message.startsWith(QStringLiteral("Der Termin wird komplett aus der Historie gelöscht")));
      EXPECT_TRUE(deletions.empty());
      last->confirm();
    } else {
      first->confirm();
    }
    // The deletion runs through coroutines and may need a few turns. The loop stops as soon as the
    // expected number has arrived; where none is expected it does not run at all.
    for (int i = 0; i < 5 && deletions.size() < c.reached.size(); ++i) settle();
    EXPECT_EQ(deletions, c.reached);
    // Nothing asks twice.
    EXPECT_EQ(dialogTitled(*p, QStringLiteral("Rezept löschen?")), nullptr);
  }
}

TEST_F(RxPageTest, TheBackSidesPrintHandsItsDocumentToThePrinter) {
  auto p = page(rxStored());
  std::vector<std::pair<QByteArray, QString>> printed;
  // Takes the place of the printer and reports success. It fills `printed` before returning, so a
  // waiting loop can use that list as its signal.
  p->model().printPdfBytes = [&](QByteArray pdf, QString name) -> QCoro::Task<PdfPrintOutcome> {
    printed.emplace_back(pdf, name);
    co_return PdfPrintOutcome::handedOver;
  };
  auto* form = p->findChild<PrescriptionOverviewForm*>();
  ASSERT_TRUE(form && form->documentation());
  // The button is looked up at each press, because a change of the appointments may rebuild the
  // card. The wait ends with the first document; when nothing is printed, as on the first press,
  // it uses up its ten rounds.
  auto pressPrint = [&] {
    auto* print = form->documentation()->findChild<ui::AppButton*>(QStringLiteral("back-side-print"));
    ASSERT_TRUE(print);
    print->click();
    for (int i = 0; i < 10 && printed.empty(); ++i) settle();
  };
  // Nothing given yet: the notice instead of a sheet.
  pressPrint();
  EXPECT_TRUE(printed.empty());
  ASSERT_FALSE(host.toasts->shown.empty());
  EXPECT_TRUE(host.toasts->shown.back().text.startsWith(QStringLiteral("Noch keine stattgefundenen Termine")));
  // A refusal, shown as such.
  EXPECT_EQ(host.toasts->shown.back().kind, QStringLiteral("denied"));

  Shared<AppointmentWithDetails> done = linkedAppointment(1, "completed");
  // One completed appointment is enough to turn the refusal into a document.
  p->model().update([&done](PrescriptionEditorState& s) { s.appointments = {done}; });
  settle();
  pressPrint();
  ASSERT_EQ(printed.size(), 1u);
  // PDF files begin with these bytes, so this tells a real document from an empty or failed one
  // without reading its content.
  EXPECT_TRUE(printed[0].first.startsWith("%PDF"));
  EXPECT_EQ(printed[0].second, QStringLiteral("Rueckseite_Verordnung.pdf"));
}

// The printed back side carries the practice's logo from its stored address,
// except on the practice's own letter paper.
TEST_F(RxPageTest, TheBackSidesPrintCarriesThePracticeLogoUnlessOwnPaper) {
  // A small picture made in memory and encoded as PNG, so the logo loader below has real image
  // data to give back and needs neither a file nor a network.
  QImage logo(120, 40, QImage::Format_RGB32);
  logo.fill(QColor("#235b53"));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(logo.save(&buffer, "PNG"));
  struct Case {
    const char* what;
    bool ownPaper;
    const char* logoUrl;
    bool asked;
  };
  // With own letter paper the address is stored and must still not be asked for: the picture is
  // left out before loading, not after. The last row has no address at all.
  const QList<Case> cases = {
      {"a stored logo", false, "https://files.example/storage/v1/object/public/images/1/logo.png", true},
      {"own letter paper", true, "https://files.example/storage/v1/object/public/images/1/logo.png", false},
      {"no logo stored", false, "", false},
  };
  for (const Case& c : cases) {
    auto p = page(rxStored());
    Office office;
    office.id = 1;
    office.name = QStringLiteral("Praxis am Markt");
    office.usesOwnLetterStationery = c.ownPaper;
    if (*c.logoUrl) office.invoiceLogoUrl = QString::fromUtf8(c.logoUrl);
    Shared<AppointmentWithDetails> done = linkedAppointment(1, "completed");
    p->model().update([&](PrescriptionEditorState& s) {
      s.office = std::make_shared<const Office>(office);
      s.appointments = {done};
    });
    QStringList asked;
    // Notes the address it was asked for and returns the PNG. `asked` thus shows both whether the
    // logo was wanted and from where.
    p->model().loadOfficeLogo = [&](QString url) -> QCoro::Task<QByteArray> {
      asked << url;
      co_return png;
    };
    std::vector<QByteArray> printed;
    p->model().printPdfBytes = [&](QByteArray pdf, QString) -> QCoro::Task<PdfPrintOutcome> {
      printed.push_back(pdf);
      // Reports a cancelled print. That is enough, since the bytes are kept before the outcome is
      // returned.
      co_return PdfPrintOutcome::cancelled;
    };
    settle();
    auto* form = p->findChild<PrescriptionOverviewForm*>();
    ASSERT_TRUE(form && form->documentation()) << c.what;
    auto* print = form->documentation()->findChild<ui::AppButton*>(QStringLiteral("back-side-print"));
    ASSERT_TRUE(print) << c.what;
    print->click();
    for (int i = 0; i < 10 && printed.empty(); ++i) settle();
    ASSERT_EQ(printed.size(), 1u) << c.what;
    // Compares the whole list, so a logo loaded twice would fail just as one not loaded.
    EXPECT_EQ(asked, c.asked ? QStringList{QString::fromUtf8(c.logoUrl)} : QStringList()) << c.what;
    // An embedded picture is a stream object in a PDF, and the dictionary in front of a stream
    // stays plain text even if the stream is compressed. Searching the raw bytes is therefore
    // enough.
    EXPECT_EQ(printed[0].contains("/Subtype /Image"), c.asked) << c.what;
  }
}

TEST_F(RxPageTest, TheContainerWithoutPrescriptionShowsItsAppointmentsAndNoSheet) {
  PrescriptionWithDetails container = rxStored();
  // Written in capitals and with blanks around it on purpose: the type has to be recognised in
  // spite of case and padding.
  container.prescription.edit().type = QStringLiteral(" ORPHAN ");
  auto p = page(container);
  p->model().update([](PrescriptionEditorState& s) {
    s.canDeleteRecords = true;
    s.canDeletePrescriptions = false;
  });
  settle();
  auto* form = p->findChild<PrescriptionOverviewForm*>();
  ASSERT_TRUE(form);
  // Compares the complete column, so an additional block would fail as well as a missing one.
  EXPECT_EQ(form->plan().column, (QList<PageBlock>{PageBlock::appointments, PageBlock::administration}));
  // isVisibleTo asks about the way up to the form and leaves aside whether the form itself is on
  // screen.
  EXPECT_FALSE(form->sheet()->isVisibleTo(form));
  ASSERT_TRUE(form->orphanAppointments());
  EXPECT_TRUE(form->orphanAppointments()->isVisibleTo(form));
  ASSERT_TRUE(form->adminSection());
  // deleteRecords alone: the section without "Löschen".
  EXPECT_EQ(form->adminSection()->findChild<ui::AppButton*>(QStringLiteral("prescription_delete_button")), nullptr);
  shoot(*p, "rxpage_orphan");
}

TEST_F(RxPageTest, ACorrectionTilesMenuRemovesThatEntry) {
  PrescriptionWithDetails stored = rxStored();
  PrescriptionCorrection a;
  a.field = QStringLiteral("date");
  a.at = DateTime::local(2026, 3, 4, 9, 0);
  // Both entries carry the same time and differ in their field alone, so removing the right one
  // depends on the key taking the field into account.
  PrescriptionCorrection b = a;
  b.field = QStringLiteral("diagnosis");
  stored.prescription.edit().correctionLog = encodePrescriptionChangeLog({a, b});
  auto p = page(stored);
  auto* form = p->findChild<PrescriptionOverviewForm*>();
  ASSERT_TRUE(form && form->documentation());
  auto* list = form->documentation()->findChild<CorrectionEntriesList*>();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->tiles().size(), 2);
  // Tall enough to bring the lower part of the page into the picture.
  p->resize(1300, 2200);
  settle();
  shoot(*p, "rxpage_back_side");
  // The editor writes nothing without a repository: what it was asked is what counts.
  std::optional<PrescriptionCorrectionKey> removed;
  CorrectionEntriesList::Actions actions;
  actions.remove = [&](PrescriptionCorrectionKey key) { removed = key; };
  // A list of the test's own with the same two entries. Its remove action notes the key, so the
  // menu can be tested without the page's editor.
  CorrectionEntriesList own({a, b}, actions);
  own.show();
  // Index 1 is the entry `b`. The menu is a coroutine and is launched rather than awaited, because
  // the test itself has to pick the entry while the menu is open.
  ui::launch(own.openMenu(1), &own);
  settle();
  ASSERT_EQ(ui::openContextMenus().size(), 1);
  QMenu* menu = ui::openContextMenus()[0];
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Rücksprache"));
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Entfernen"));
  menu->actions()[1]->trigger();
  // Triggering an action from code does not close its menu, so it is closed by hand.
  menu->close();
  settle();
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, correctionKeyOf(b));
}

TEST_F(RxPageTest, WeitereRezepteListsDateTypeAppointmentsAndStatus) {
  auto p = page(rxStored());
  PrescriptionWithDetails older = rxStored(51);
  older.prescription.edit().date = DateTime::local(2025, 11, 3);
  // Three appointments of one unit each, on 10, 11 and 12 November 2025. They are the 3 in the "3
  // von 6" expected below.
  for (int i = 0; i < 3; ++i) {
    Appointment a;
    a.id = 200 + i;
    a.prescriptionId = 51;
    a.units = 1;
    a.start = DateTime::local(2025, 11, 10 + i, 9, 0);
    a.end = DateTime::local(2025, 11, 10 + i, 9, 20);
    older.appointments << a;
  }
  PrescriptionWithDetails container = rxStored(52);
  container.prescription.edit().type = QStringLiteral("orphan");
  // Without a number there is no "von" to show and without a date no day, so its row is to read
  // "Ohne Rezept" and a bare "1".
  container.prescription.edit().numberOfAppointments.reset();
  container.prescription.edit().date.reset();
  container.appointments = {older.appointments.first()};
  const auto show = [&](TeamProfessions team) {
    p->model().update([&](PrescriptionEditorState& s) {
      // The prescription that is open is handed in as well, yet two rows are expected from the
      // three: the page does not list itself among the others.
      s.patientPrescriptions = {rxStored(), older, container};
      s.teamProfessions = team;
    });
    p->model().selectSection(int(RxSection::otherPrescriptions));
    settle();
  };
  show(TeamProfessions{true, false, false});
  auto* header = p->findChild<ui::ListTableHeader*>();
  ASSERT_TRUE(header);
  QStringList labels;
  for (const auto& c : header->columns()) labels << c.label;
  EXPECT_EQ(labels, QStringList({"Rezept vom", "Termine", "Status"}));
  QList<QStringList> rows;
  // Found by object name, so that rows of other tables on the page do not get in.
  for (auto* row : p->findChildren<ui::ListTableRow*>(QStringLiteral("other-prescription-row"))) {
    QStringList cells;
    for (const auto& c : row->params().cells) cells << c.text;
    rows << cells;
  }
  ASSERT_EQ(rows.size(), 2);
  // Compares the first two cells and leaves the status to the next line, which asks for some text
  // without fixing the wording.
  EXPECT_EQ(rows[0].mid(0, 2), QStringList({"03.11.2025", "3 von 6"}));
  EXPECT_FALSE(rows[0][2].isEmpty());  // its status badge
  EXPECT_EQ(rows[1].mid(0, 2), QStringList({"Ohne Rezept", "1"}));
  p->resize(1300, 900);
  settle();
  shoot(*p, "rxpage_other_prescriptions");

  // With sport therapy offered as well, the type column comes in.
  p->model().selectSection(int(RxSection::overview));
  settle();
  // The overview was selected in between, so this call enters the section afresh with the new
  // professions. The header is fetched again for the same reason: the earlier pointer may be
  // stale.
  show(TeamProfessions{true, true, false});
  header = p->findChild<ui::ListTableHeader*>();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->columns().size(), 4);
  EXPECT_EQ(header->columns()[1].label, "Rezepttyp");
}

TEST_F(RxPageTest, TheScansPrintEntryPrintsTheStoredScan) {
  PrescriptionWithDetails stored = rxStored();
  stored.prescription.edit().scanImagePath = QStringLiteral("patients/1/2/prescriptions/scan.jpg");
  auto p = page(stored);
  // A real JPEG made in memory. The print path has to turn it into a PDF, which it could not do
  // with arbitrary bytes.
  QImage picture(40, 60, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "JPEG"));
  std::optional<QString> loadedPath;
  // The second argument is the stored path, and it is kept to show that the entry asks for the
  // scan of this very prescription.
  p->model().loadScanImage = [&](std::optional<QString>, std::optional<QString> path) -> QCoro::Task<Result<QByteArray>> {
    loadedPath = path;
    co_return jpeg;
  };
  std::vector<std::pair<QByteArray, QString>> printed;
  p->model().printPdfBytes = [&](QByteArray pdf, QString name) -> QCoro::Task<PdfPrintOutcome> {
    printed.emplace_back(pdf, name);
    co_return PdfPrintOutcome::handedOver;
  };
  ASSERT_TRUE(p->frame()->config().pageMenu.has_value());
  const shell::PageMenuEntry* print = nullptr;
  // Section and label are both compared, because "Drucken" also stands under
  // "Behandlungsbestätigung".
  for (const auto& section : p->frame()->config().pageMenu->sections)
    for (const auto& entry : section.entries)
      if (section.title == QStringLiteral("Rezeptscan") && entry.label == QStringLiteral("Drucken")) print = &entry;
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->subtitle, QStringLiteral("Rezeptscan ausdrucken"));
  // For the picture alone: a page without this button goes on to the print check.
  if (auto* button = p->frame()->findChild<ui::ShareMenuButton*>()) {
    button->press();
    settle();
    shoot(*p, "rxpage_send_menu");
    button->hidePanel();
  }
  print->onPressed();
  // Loading, converting and printing follow one another asynchronously, hence up to twenty rounds,
  // ended early by the first document.
  for (int i = 0; i < 20 && printed.empty(); ++i) settle();
  EXPECT_EQ(loadedPath, std::optional<QString>(QStringLiteral("patients/1/2/prescriptions/scan.jpg")));
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(printed[0].first.startsWith("%PDF"));
  EXPECT_TRUE(printed[0].second.startsWith(QStringLiteral("Rezeptscan")));
  // The busy mark has to be taken back once the print is through.
  EXPECT_FALSE(p->model().state().scanLoading);
}

TEST_F(RxPageTest, TheScanStandsBesideTheSheetOnlyWhenThereIsOne) {
  auto plain = page(rxStored());
  auto* form = plain->findChild<PrescriptionOverviewForm*>();
  ASSERT_TRUE(form && form->scanCard());
  // The card exists even without a scan and is merely hidden, so its pointer can't serve as the
  // sign that there is a scan.
  EXPECT_FALSE(form->scanCard()->isVisibleTo(form));
  PrescriptionWithDetails stored = rxStored();
  // The ending .pdf is the only hint at the kind of file here, and the tile must take it as a PDF.
  stored.prescription.edit().scanImagePath = QStringLiteral("patients/1/2/prescriptions/scan.pdf");
  auto scanned = page(stored);
  auto* withScan = scanned->findChild<PrescriptionOverviewForm*>();
  ASSERT_TRUE(withScan && withScan->scanCard());
  EXPECT_TRUE(withScan->scanCard()->isVisibleTo(withScan));
  auto* tile = withScan->scanCard()->findChild<PrescriptionScanTile*>();
  ASSERT_TRUE(tile);
  EXPECT_TRUE(tile->isPdf());
  scanned->resize(1300, 900);
  settle();
  shoot(*scanned, "rxpage_scan_card");
}

// Builds its page by hand, because the confirmation's print goes through
// `sources.confirmationOutputs`, which the fixture's page() leaves at its default.
TEST_F(RxPageTest, TheConfirmationEntryPrintsThePickedCompletedAppointments) {
  shell::PrescriptionDetailRouteArgs args;
  PatientWithDetails patient;
  patient.patient = rxPatient();
  args.patient = std::make_shared<const PatientWithDetails>(patient);
  args.prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(rxStored());
  PrescriptionDetailSources sources;
  sources.now = [] { return DateTime::local(2026, 3, 10, 9, 0); };
  std::vector<QString> printed;
  sources.confirmationOutputs.printPdf = [&](QPointer<QWidget>, QByteArray pdf,
                                             QString name) -> QCoro::Task<documents::PrintResult> {
    // Only something that begins as a PDF is noted, so the later comparison of names also proves
    // that a document was made.
    if (pdf.startsWith("%PDF")) printed.push_back(name);
    co_return documents::PrintResult::cancelled;
  };
  PrescriptionPageHooks hooks;
  hooks.cards.later = later.hook();
  hooks.windowWidth = [] { return 1200; };
  // The page lives on the stack. `printed` and `sources` are declared before it, so the references
  // held by the hooks stay valid while it is torn down.
  PrescriptionPage p(host.locator, std::move(args), std::move(sources), hooks);
  p.resize(1200, 900);
  p.show();
  settle();
  Office practice;
  practice.id = 1;
  practice.name = QStringLiteral("Praxis am Markt");
  // Appointments of half an hour on the given day of March 2026. The two used here, the 3rd and
  // the 5th, lie before the page's clock and count as completed.
  const auto completed = [](qint64 id, int day) {
    AppointmentWithDetails a;
    a.appointment.edit().id = id;
    a.appointment.edit().patientId = 7;
    a.appointment.edit().start = DateTime::local(2026, 3, day, 9, 0);
    a.appointment.edit().end = DateTime::local(2026, 3, day, 9, 30);
    a.appointment.edit().status = QStringLiteral("completed");
    return std::make_shared<const AppointmentWithDetails>(a);
  };
  p.model().update([&](PrescriptionEditorState& next) {
    next.office = std::make_shared<const Office>(practice);
    next.appointments = {completed(1, 3), completed(2, 5)};
  });
  settle();
  ASSERT_TRUE(p.frame()->config().pageMenu.has_value());
  QStringList titles;
  const shell::PageMenuEntry* print = nullptr;
  for (const auto& section : p.frame()->config().pageMenu->sections) {
    titles << section.title;
    for (const auto& entry : section.entries)
      if (section.title == QStringLiteral("Behandlungsbestätigung") && entry.label == QStringLiteral("Drucken"))
        print = &entry;
  }
  // The complete list of section titles in order, so a section that is added, lost or moved is
  // noticed.
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Rezeptscan"), QStringLiteral("Behandlungsbestätigung"),
                                 QStringLiteral("Termine"), QStringLiteral("Rezept")}));
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->subtitle, QStringLiteral("Behandlungsbestätigung ausdrucken"));
  if (auto* button = p.frame()->findChild<ui::ShareMenuButton*>()) {
    button->press();
    settle();
    shoot(p, "rxpage_papers_menu");
    button->hidePanel();
  }
  print->onPressed();
  settle();
  ui::AppDialog* pick = nullptr;
  // Closed dialogs may still be waiting for their deletion, so the search takes one that is still
  // open.
  for (ui::AppDialog* d : p.window()->findChildren<ui::AppDialog*>())
    if (!d->isClosed()) pick = d;
  ASSERT_NE(pick, nullptr) << "the pick dialog opens first";
  EXPECT_EQ(pick->params().title, QStringLiteral("Behandlungsbestätigung"));
  // Opening the pick must not print by itself; the document comes after the confirmation.
  EXPECT_TRUE(printed.empty());
  shoot(*p.window(), "rxpage_confirmation_pick");
  pick->confirm();
  for (int i = 0; i < 20 && printed.empty(); ++i) settle();
  // Exactly one document for both appointments. The file name writes the "ä" of the title as "ae".
  EXPECT_EQ(printed, std::vector<QString>{QStringLiteral("Behandlungsbestaetigung_02-03-2026.pdf")});
  // The print was reported as cancelled, and the busy mark has to be released in that case too.
  EXPECT_FALSE(p.model().state().confirmationBusy);
}

TEST_F(RxPageTest, AChipOfTheCompletenessCardFocusesItsField) {
  PrescriptionWithDetails stored = rxStored();
  // The missing number is what makes the card appear and gives it the chip for this field.
  stored.prescription.edit().numberOfAppointments = std::nullopt;
  auto p = page(stored);
  PrescriptionCompletenessCard* card = p->overview()->completenessCard();
  ASSERT_TRUE(card->isVisible());
  // Called as the chip would call it: the page goes into edit mode and marks the missing fields at
  // once, while the focus is queued for later.
  card->startEditingAt(PrescriptionRequiredField::numberOfAppointments);
  settle();
  EXPECT_TRUE(p->model().state().prescriptionEditMode);
  EXPECT_TRUE(p->model().state().highlightMissingFields);
  ASSERT_FALSE(later.tasks.empty());
  // Looks at the last task, since other cards may have queued theirs before.
  EXPECT_EQ(later.tasks.back().first, PrescriptionCompletenessCard::kFocusDelayMs);
  // hasFocus is true only in the active window, so the window is activated before the queued focus
  // runs.
  p->activateWindow();
  later.runAll();
  ui::FormTextField* field = p->overview()->textField(RxField::numberOfAppointments);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->input()->hasFocus());
}

TEST(RxCompletenessCard, CompleteOutsideEditModeWaitsTwoSecondsThenFadesAndCollapses) {
  rxtesting::RxEditorHost host;
  PrescriptionWithDetails stored = rxStored();
  // Everything required is filled in except the number of appointments, so the card must show
  // exactly one chip. The fields have to be set before the editor is made from this prescription.
  Prescription& p = stored.prescription.edit();
  p.formType = QStringLiteral("private");
  p.insuredType = QStringLiteral("private");
  p.scanImagePath = QStringLiteral("patients/1/7/prescriptions/a.jpg");
  p.birthDate = DateTime::local(1980, 5, 1);
  p.patientStreet = QStringLiteral("Hauptstraße");
  p.patientHouseNumber = QStringLiteral("1");
  p.patientZipCode = QStringLiteral("10115");
  p.patientCity = QStringLiteral("Berlin");
  p.doctor = QStringLiteral("Dr. Ost");
  p.officePhone = QStringLiteral("030 123");
  p.officeStreet = QStringLiteral("Ring");
  p.officeHouseNumber = QStringLiteral("2");
  p.officeZipCode = QStringLiteral("10115");
  p.officeCity = QStringLiteral("Berlin");
  p.numberOfAppointments = std::nullopt;  // the one missing field
  auto editor = host.storedEditor(stored);
  ManualLater later;
  // The card's clock, moved by hand. With it the fade can be checked at exact moments instead of
  // by waiting.
  qint64 clock = 0;
  PrescriptionCardOptions options;
  options.later = later.hook();
  options.nowMs = [&clock] { return clock; };
  PrescriptionCompletenessCard card(*editor, {}, options);
  editor->setContext(&card);
  editor->start();
  // The card behaves differently in and out of edit mode, so the starting point is fixed here.
  editor->requestLeaveEditMode();
  card.resize(900, 200);
  card.show();
  settle();
  ASSERT_EQ(card.shown(), PrescriptionCompletenessCard::Shown::incomplete);
  ASSERT_EQ(card.missingChips().size(), 1);
  EXPECT_EQ(card.completeButton() != nullptr, true);

  // Filled while editing: the confirmation stays, no timer.
  editor->startEditing();
  // Filling the last gap turns the card to its confirmation. While editing goes on it must stay,
  // or it would vanish under the user's hands.
  editor->field(RxField::numberOfAppointments).setText(QStringLiteral("6"));
  settle();
  EXPECT_EQ(card.shown(), PrescriptionCompletenessCard::Shown::complete);
  EXPECT_TRUE(later.tasks.empty());

  // Out of edit mode: 2 s, then 500 ms of fading and 400 ms of collapsing.
  editor->discardChanges();
  // Discarding ends edit mode and drops the typed 6, so the same value is entered once more, this
  // time outside edit mode, where completing starts the timer.
  editor->field(RxField::numberOfAppointments).setText(QStringLiteral("6"));
  settle();
  ASSERT_FALSE(editor->state().prescriptionEditMode);
  ASSERT_EQ(later.tasks.size(), 1u);
  EXPECT_EQ(later.tasks.front().first, PrescriptionCompletenessCard::kSuccessDelayMs);
  // The clock still stands at 0, so the fade begins there: faded out at 500, collapsed at 500 +
  // 400 = 900.
  later.runAll();
  EXPECT_TRUE(card.fade()->leaving());
  clock = 500;
  // Computes the frame for the time just set. At 500 the card is invisible but still takes up its
  // room; the collapse comes after.
  card.fade()->tick();
  EXPECT_EQ(card.fade()->frame().opacity, 0);
  EXPECT_FALSE(card.fade()->collapsed());
  clock = 900;
  card.fade()->tick();
  EXPECT_TRUE(card.fade()->collapsed());

  // Emptied again: back at full opacity.
  editor->field(RxField::numberOfAppointments).setText(QString());
  settle();
  EXPECT_EQ(card.shown(), PrescriptionCompletenessCard::Shown::incomplete);
  // A card that has gone must come back whole. Left at opacity 0 it would be there and unseen.
  EXPECT_EQ(card.fade()->frame().opacity, 1);
}

// A wide card sets its buttons beside the texts, a narrow one under them,
// and it follows the card's width both ways.
TEST(RxCompletenessCard, ButtonsStandBesideTheTextsFromSevenHundredPixels) {
  rxtesting::RxEditorHost host;
  PrescriptionWithDetails stored = rxStored();
  stored.prescription.edit().numberOfAppointments = std::nullopt;
  auto editor = host.storedEditor(stored);
  PrescriptionCompletenessCard::Actions actions;
  // Does nothing when called, but it has to be set, as the test expects a scan button on the card.
  actions.scan = [] {};
  PrescriptionCompletenessCard card(*editor, actions);
  editor->setContext(&card);
  editor->start();
  editor->requestLeaveEditMode();
  card.show();
  struct Case {
    int width;
    bool beside;
  };
  // 699 and 700 are the two sides of the limit. The order 900, 699, 700, 500 crosses it down, up
  // and down again on the same card, so a layout that switches in one direction only would fail.
  for (const Case& c : {Case{900, true}, Case{699, false}, Case{700, true}, Case{500, false}}) {
    SCOPED_TRACE(c.width);
    card.resize(c.width, 300);
    settle();
    ASSERT_EQ(card.shown(), PrescriptionCompletenessCard::Shown::incomplete);
    ASSERT_NE(card.scanButton(), nullptr);
    ASSERT_NE(card.completeButton(), nullptr);
    ASSERT_NE(card.ring(), nullptr);
    // Applies the pending layout now, so that the positions measured below belong to the new
    // width.
    card.layout()->activate();
    settle();
    EXPECT_EQ(card.buttonsBeside(), c.beside);
    shoot(card, c.beside ? "rx_completeness_wide" : "rx_completeness_narrow");
    // The chips close the text block; its right edge is the texts' end.
    QWidget* chips = card.missingChips().first()->parentWidget();
    // The chips' rectangle in the card's coordinates. The buttons are mapped the same way, because
    // positions of widgets with different parents can't be compared directly.
    const QRect texts(chips->mapTo(&card, QPoint(0, 0)), chips->size());
    for (QWidget* button : {card.scanButton(), card.completeButton()}) {
      const QPoint at = button->mapTo(&card, QPoint(0, 0));
      // Beside means that a button starts above the lower edge of the texts and right of them;
      // under means that it starts below that edge.
      if (c.beside) {
        EXPECT_LT(at.y(), texts.bottom()) << "level with the texts";
        EXPECT_GT(at.x(), texts.right()) << "after the texts";
      } else {
        EXPECT_GT(at.y(), texts.bottom()) << "under the texts and chips";
      }
    }
  }
}

TEST(RxAppointmentsSectionWidget, RowsShowTheirStatusDoublesAndMissingReports) {
  rxtesting::RxEditorHost host;
  PrescriptionDetailArgs args;
  args.patient.patient = rxPatient();
  PrescriptionWithDetails stored = rxStored();
  // The total for the title and for the count of those still to be planned.
  stored.prescription.edit().numberOfAppointments = 10;
  args.prescriptionWithDetails = stored;
  PrescriptionDetailSources sources;
  sources.now = [] { return DateTime::local(2026, 3, 10, 9, 0); };
  rxtesting::EditorWithAppointments editor(host.locator, sources, args);
  QList<Shared<AppointmentWithDetails>> rows;
  const auto add = [&rows](qint64 id, DateTime start, const char* status, std::optional<qint64> units) {
    AppointmentWithDetails item;
    item.appointment.edit().id = id;
    item.appointment.edit().start = start;
    // 1800 seconds, half an hour.
    item.appointment.edit().end = start.addSeconds(1800);
    item.appointment.edit().status = QString::fromLatin1(status);
    item.appointment.edit().units = units;
    rows << std::make_shared<const AppointmentWithDetails>(item);
  };
  add(1, DateTime::local(2026, 3, 2, 9, 0), "completed", std::nullopt);  // no report
  // This one has 7 units and is counted as 4, the number its hint names below. With the first
  // appointment as 1 the title reads 1 + 4 = 5 of 10, and 10 - 5 = 5 remain to be planned.
  add(2, DateTime::local(2026, 3, 12, 9, 0), "planned", 7);
  editor.setAppointments(rows);
  std::vector<QString> pushed;
  PrescriptionAppointmentsOptions options;
  options.pushRoute = [&pushed](const shell::RouteObject& r) { pushed.push_back(r.name); };
  options.windowWidth = [] { return 1200; };
  PrescriptionAppointmentsSection section(editor, options);
  section.resize(900, 300);
  section.show();
  settle();
  ASSERT_EQ(section.rows().size(), 2);
  EXPECT_EQ(section.titleLabel()->text(), "Termine 5 von 10");
  EXPECT_EQ(section.summaryLabel()->text(), "5 Termine noch nicht geplant");
  bool doubleChip = false;
  bool reportChip = false;
  // The chips may sit anywhere in the section, so they are recognised by their label.
  for (ui::Pill* pill : section.findChildren<ui::Pill*>()) {
    if (pill->params().label == QLatin1String("Doppeltermin")) {
      doubleChip = true;
      EXPECT_EQ(pill->params().tooltip, unitsConsumedHint(4));
    }
    if (pill->params().label == QLatin1String("Bericht fehlt")) reportChip = true;
  }
  EXPECT_TRUE(doubleChip);
  EXPECT_TRUE(reportChip);
  ASSERT_NE(section.planButton(), nullptr);
  // A refresh leaves one planning button on the section, not one more each time.
  QWidget* firstButton = section.planButton();
  // Replaces the planning button or keeps it; either is fine as long as one is left showing.
  section.refresh();
  settle();
  int shownButtons = 0;
  // The old pointer is only compared, never followed, since the refresh may have deleted that
  // button. Counting both the old and the new one reveals a leftover.
  for (QWidget* w : section.findChildren<QWidget*>())
    if (w->parentWidget() == &section && w->isVisible() && (w == section.planButton() || w == firstButton))
      ++shownButtons;
  EXPECT_EQ(shownButtons, 1);
  section.planMissingAppointments();
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0], QStringLiteral("AddAppointmentFinderRoute"));
  shoot(section, "rxpage_appointments");
}

TEST(RxDialogs, APrescriptionWithAppointmentsOffersDeletingAnywayOnlyWithTheHandlerAndAsksOnceMore) {
  QWidget host;
  host.resize(900, 700);
  host.show();
  int shown = 0;
  int deleted = 0;
  // The last argument is an empty handler, and without one the dialog must not offer to delete
  // anyway. Confirming it leads to the appointments.
  ui::AppDialog* one = openPrescriptionHasAppointmentsDialog(&host, 1, [&] { ++shown; }, {});
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->params().title, "Rezept hat noch Termine");
  EXPECT_TRUE(one->params().message.startsWith("An diesem Rezept hängt noch ein Termin. Solange"));
  EXPECT_EQ(one->params().cancelLabel, "Schließen");
  EXPECT_FALSE(one->params().extraLabel.has_value());
  one->confirm();
  settle();
  EXPECT_EQ(shown, 1);

  ui::AppDialog* three = openPrescriptionHasAppointmentsDialog(&host, 3, [&] { ++shown; }, [&] { ++deleted; });
  EXPECT_TRUE(three->params().message.startsWith("An diesem Rezept hängt noch 3 Termine."));
  ASSERT_EQ(three->params().extraLabel, std::optional<QString>("Trotzdem löschen"));
  // Leads to the final question and not to the deletion, so `deleted` stays 0 until that one is
  // confirmed.
  three->params().onExtra();
  settle();
  ui::AppDialog* last = nullptr;
  for (ui::AppDialog* d : host.window()->findChildren<ui::AppDialog*>())
    if (d->params().title == "Rezept und 3 Termine endgültig löschen?") last = d;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(deleted, 0);
  last->confirm();
  settle();
  EXPECT_EQ(deleted, 1);
  // The wording for a single appointment, checked on the text alone without opening a dialog.
  EXPECT_EQ(PrescriptionHasAppointmentsTexts::finalQuestion(1), "Rezept und Termin endgültig löschen?");
}

TEST(RxDialogs, TheAbortDialogRejectsABlankReasonAndSavesOnce) {
  QWidget host;
  host.resize(900, 700);
  host.show();
  ui::TextController gate;  // the save waits until it changes
  int saves = 0;
  QString savedReason;
  TreatmentAbortDialogParams params;
  params.today = params.proposedDay = QDate(2026, 3, 10);
  // Counts the call and then suspends until `gate` changes. This holds the save open for as long
  // as the test needs to press the button a second time.
  params.onSave = [&](QDate, QString reason) -> QCoro::Task<bool> {
    ++saves;
    savedReason = reason;
    co_await qCoro(&gate, &ui::TextController::changed);
    co_return true;
  };
  // The dialog may be deleted after it closes, and the QPointer lets the last check tell that from
  // a dialog that is still open.
  QPointer<ui::AppDialog> dialog = openTreatmentAbortDialog(&host, params);
  auto* body = dialog->findChild<TreatmentAbortDialogBody*>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->dateRow()->shownText(), "10.03.2026");
  // Blanks alone count as no reason: the save is not called and the error is shown.
  body->reasonField()->setText(QStringLiteral("   "));
  dialog->confirm();
  settle();
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(body->errorLabel()->text(), QString::fromUtf8("Bitte eine Begründung angeben — sie gehört auf die Rückseite."));
  shoot(*dialog, "rxpage_abort_dialog");
  // Typing takes the error away at once, before the next attempt. The blanks at both ends must not
  // reach the saved reason.
  body->reasonField()->setText(QStringLiteral(" Therapieziel erreicht "));
  EXPECT_TRUE(body->errorLabel()->text().isEmpty());
  dialog->confirm();
  // Pressed while the first save is still waiting. It must be ignored, or the abort would be saved
  // twice.
  dialog->confirm();
  settle();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(savedReason, QStringLiteral("Therapieziel erreicht"));
  // Open until the save reports back, so a failed save could still be corrected in place.
  EXPECT_FALSE(dialog->isClosed());
  // Any change of the text wakes the save; it returns true, and that closes the dialog.
  gate.setText(QStringLiteral("go"));
  settle();
  EXPECT_TRUE(!dialog || dialog->isClosed());
  // Lets the pending deletions happen while `host`, the parent of the dialog, is still alive.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(RxDialogs, TheConsultationDialogStartsTodayAndOffersRemoveOnlyForAStoredDay) {
  QWidget host;
  host.resize(900, 700);
  host.show();
  std::optional<std::pair<QDate, QString>> saved;
  DoctorConsultDialogParams params;
  params.kind = DoctorConsultKind::frequency;
  params.today = QDate(2026, 3, 10);
  params.onSave = [&](QDate day, QString note) { saved = {day, note}; };
  ui::AppDialog* dialog = openDoctorConsultDialog(&host, params);
  auto* body = dialog->findChild<DoctorConsultDialogBody*>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->chosenDay(), QDate(2026, 3, 10));
  EXPECT_EQ(body->dateRow()->first(), QDate(2024, 1, 1));
  // No stored day means nothing to remove, so there is no extra button. The second dialog below,
  // with a stored day and a handler, has one.
  EXPECT_EQ(dialog->buttonFor(ui::DialogButtonRole::extra), nullptr);
  shoot(*dialog, "rxpage_consult_dialog");
  // Unlike the reason of an abort, the note is optional: blanks are saved as an empty text and the
  // dialog is not held back.
  body->noteField()->setText(QStringLiteral("   "));
  dialog->confirm();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->second, QString());
  params.storedDay = QDate(2026, 2, 1);
  params.onRemove = [] {};
  ui::AppDialog* second = openDoctorConsultDialog(&host, params);
  EXPECT_NE(second->buttonFor(ui::DialogButtonRole::extra), nullptr);
  second->closeWith(std::nullopt);
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(RxDialogs, TheConfirmationDialogStartsWithAllTickedAndHintsWhenNoneIs) {
  QWidget host;
  host.resize(900, 700);
  host.show();
  TreatmentConfirmationDialogParams params;
  for (int i = 0; i < 2; ++i) {
    AppointmentWithDetails item;
    item.appointment.edit().id = i + 1;
    item.appointment.edit().start = DateTime::local(2025, 1, 5 + i, 8, 30);
    params.candidates << item;
  }
  params.confirmLabel = QStringLiteral("Drucken");
  // An optional, so that "confirmed with none chosen" (0) can be told from "not confirmed"
  // (empty).
  std::optional<int> confirmed;
  params.onConfirm = [&](QList<AppointmentWithDetails> chosen) { confirmed = int(chosen.size()); };
  ui::AppDialog* dialog = openTreatmentConfirmationDialog(&host, params);
  auto* body = dialog->findChild<TreatmentConfirmationDialogBody*>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->chosen().size(), 2);
  // 5 January 2025 was a Sunday, hence "So". The line joins weekday, date and start time.
  EXPECT_EQ(body->lineLabels().first()->text(), QString::fromUtf8("So 05.01.2025 · 08:30"));
  // Both start ticked, so one toggle each leaves none and the hint appears. Confirming is still
  // possible then and passes on an empty list.
  body->toggle(0);
  body->toggle(1);
  EXPECT_TRUE(body->hintLabel()->isVisibleTo(body));
  dialog->confirm();
  EXPECT_EQ(confirmed, 0);
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(RxFrequencyPickerWidget, ReadModeStartsEditingAndEditModeWritesTheFields) {
  // The two controllers belong to the test and are declared first, so they outlive both pickers,
  // which watch and write them.
  ui::TextController min(QStringLiteral("2"));
  ui::TextController max(QStringLiteral("2"));
  int started = 0;
  {
    // In read mode a tap asks for editing through the callback and leaves the fields alone:
    // `started` goes to 1 and the text stays "2". The block ends this picker before the second one
    // takes the same controllers.
    TherapyFrequencyPicker reading(min, max, false, [&] { ++started; });
    ASSERT_EQ(reading.chips().size(), 4);
    EXPECT_TRUE(reading.chips()[2]->selected());
    EXPECT_EQ(reading.otherChip(), nullptr);
    reading.tapChip({3, std::nullopt});
    EXPECT_EQ(started, 1);
    EXPECT_EQ(min.text(), "2");
  }
  TherapyFrequencyPicker editing(min, max, true, [&] { ++started; });
  // The pair is the range from 1 to 2 and goes into the two fields.
  editing.tapChip({1, 2});
  EXPECT_EQ(min.text(), "1");
  EXPECT_EQ(max.text(), "2");
  // A second tap on the chosen chip takes the choice back and empties both fields.
  editing.tapChip({1, 2});
  EXPECT_EQ(min.text(), "");
  EXPECT_EQ(max.text(), "");
  ASSERT_NE(editing.otherChip(), nullptr);
  editing.toggleCustom();
  ASSERT_NE(editing.fromField(), nullptr);
  // A single character, so a typed frequency can't exceed 9.
  EXPECT_EQ(editing.fromField()->maxLength(), 1);
  // After this the picker must no longer watch the controllers, which live on without it.
  editing.dispose();
  EXPECT_FALSE(editing.watchingFields());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The page's header carries its tabs only on a landscape screen, and this
// binary's screen is square: a test that needs one runs again in a child
// process on a screen of 1280 × 800, whose result is the test's. True where
// the test's body is to run.
bool onLandscapeScreen() {
  // This is also what ends the recursion: the child process finds a landscape screen here, gets
  // true and runs the body.
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->size().width() > screen->size().height())
    return true;
  // Has to live until the child has ended, because a QTemporaryFile removes its file when it is
  // destroyed.
  QTemporaryFile screens;
  if (!screens.open()) {
    ADD_FAILURE() << "no file for the screen's configuration";
    return false;
  }
  screens.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1280, "height": 800,)"
                R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  // The content may still sit in this process's buffer; the child would otherwise read an empty
  // file.
  screens.flush();
  // Set only while a test is running, so this function must be called from within a test body.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens.fileName());
  QProcess child;
  child.setProcessEnvironment(environment);
  // The child's messages go straight to this process's output, so the failed check inside it can
  // be read there.
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  // The same program again, narrowed by the filter to this one test.
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
  // Waits up to 240 seconds. When the time is up it returns false, which counts as a failure
  // below.
  const bool ended = child.waitForFinished(240000);
  // A crash, a non-zero exit code and a timeout all count. gtest exits with a non-zero code if a
  // test fails, so the child's result becomes this test's.
  EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
      << "the run on a landscape screen failed";
  return false;
}

// The shown buttons whose label is cut, the tab labels and pills drawn
// narrower than their text asks, the paper cells' labels with a word wider
// than their line, and any of them reaching past the right edge of `root`.
QStringList cutLabels(QWidget& root) {
  QStringList cut;
  // Hidden widgets and empty texts are passed over. A label is reported when it is not whole or
  // when its right edge lies beyond that of `root`; standing exactly on the edge is still allowed.
  const auto check = [&](const QWidget* w, const QString& text, bool whole) {
    if (!w->isVisibleTo(&root) || text.isEmpty()) return;
    if (!whole || w->mapTo(&root, QPoint(w->width(), 0)).x() > root.width()) cut << text;
  };
  // A button shortens its label itself, so the text it shows is compared with the one it was
  // given.
  for (const ui::AppButton* b : root.findChildren<ui::AppButton*>())
    check(b, b->params().label, b->shownLabel() == b->params().label);
  // These do not tell whether they are cut, so the given width is held against the width they ask
  // for.
  for (const ui::StyledText* t : root.findChildren<ui::StyledText*>())
    check(t, t->text(), t->width() >= t->sizeHint().width());
  for (const ui::Pill* pill : root.findChildren<ui::Pill*>())
    check(pill, pill->params().label, pill->width() >= pill->sizeHint().width());
  // A paper cell's label wraps between its words: each word fits its line.
  for (const QLabel* label : root.findChildren<QLabel*>(QStringLiteral("paper-cell-label"))) {
    const QFontMetricsF metrics(label->font());
    const QStringList words = label->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // With wrapping, the width of the whole text says nothing. A label of two words passes in a
    // narrow cell as long as the longer word fits the line.
    check(label, label->text(), std::all_of(words.begin(), words.end(), [&](const QString& w) {
            return metrics.horizontalAdvance(w) <= label->contentsRect().width();
          }));
  }
  return cut;
}

// The record pages' "Historie" as the history area makes it, for as long as
// the test runs.
struct HistoryButtonStandIn {
  // Puts the button into the shell's global hooks. The object must be a named local: a temporary
  // would take the hook out again at the end of its own statement.
  HistoryButtonStandIn() {
    shell::ChangeHistoryWidgets widgets;
    widgets.button = [](const QString&, std::optional<qint64> id) -> QWidget* {
      // A record that is not stored yet has no id and so gets no button.
      if (!id) return nullptr;
      ui::ButtonParams b;
      b.label = QStringLiteral("Historie");
      b.icon = ui::icons::info;
      b.onPressed = [] {};
      auto* button = new ui::AppButton(ui::ButtonKind::outline, b);
      button->setObjectName(QStringLiteral("history-button"));
      return button;
    };
    shell::setChangeHistoryWidgets(std::move(widgets));
  }
  // Resets the global hook, so the tests that follow in this process do not get the button.
  ~HistoryButtonStandIn() { shell::setChangeHistoryWidgets({}); }
};

// In a window of 1280 × 800 every section shows its labels whole: the
// header's tabs beside the title with its buttons ("Absagen" among them on
// "Termine"), the sheet's cell labels, and beside the sheet the
// administration's "Historie", "Abschluss aufheben" and "Löschen".
TEST_F(RxPageTest, EveryLabelStandsWholeInAWindowOf1280) {
  // In the process with the square screen the child has already run the body, and its result has
  // been recorded, so nothing is left to do here.
  if (!onLandscapeScreen()) return;
  const HistoryButtonStandIn history;
  Therapist lea;
  lea.id = 3;
  lea.firstName = QStringLiteral("Lea");
  lea.lastName = QStringLiteral("Sommer");
  // This, `admin` and `windowSize` have to be set before page() is called, which reads them while
  // building.
  therapist = std::make_shared<const Therapist>(lea);
  admin = true;
  windowSize = QSize(1280, 800);
  AppointmentWithDetails done = *linkedAppointment(1, "completed");
  // Moved to 5 March, before the page's clock, since the helper puts it on the 12th, where the
  // planned one remains.
  done.appointment.edit().start = DateTime::local(2026, 3, 5, 9, 0);
  done.appointment.edit().end = DateTime::local(2026, 3, 5, 9, 20);
  AppointmentWithDetails planned = *linkedAppointment(2, "planned");
  for (AppointmentWithDetails* a : {&done, &planned}) a->therapist = therapist;
  Patient eva = rxPatient();
  eva.lastName = QStringLiteral("Meier");
  struct Case {
    const char* what;
    bool closed;
    bool statutory;  // with the back side's card beside the sheet
  };
  for (const Case c : {Case{"private, an appointment ahead", false, false}, Case{"statutory, billing closed", true, true}}) {
    SCOPED_TRACE(c.what);
    PrescriptionWithDetails stored = rxStored();
    // The same surname on the prescription as on the patient, so that the two do not differ in it.
    stored.prescription.edit().lastName = eva.lastName;
    if (!c.statutory) stored.prescription.edit().formType = QStringLiteral("private");
    if (c.closed) stored.prescription.edit().billingClosedAt = DateTime::local(2026, 3, 9);
    auto p = page(stored, eva);
    p->model().update([&](PrescriptionEditorState& s) {
      s.canDeleteRecords = true;
      s.canDeletePrescriptions = true;
      s.appointments = {std::make_shared<const AppointmentWithDetails>(done),
                        std::make_shared<const AppointmentWithDetails>(planned)};
    });
    settle();
    for (int section = 0; section < kRxSectionCount; ++section) {
      SCOPED_TRACE(rxSectionLabel(RxSection(section)).toStdString());
      p->model().selectSection(section);
      settle();
      // Ends the move of the tabs at once, so the labels are measured at rest and not halfway.
      if (auto* tabs = p->frame()->tabController()) tabs->finishMove();
      settle();
      // The tabs stand in the header, beside the title and its buttons.
      ASSERT_TRUE(p->frame()->header() && p->frame()->header()->params().tabStrip);
      // Compared with an empty list rather than by count, so a failure prints the very labels that
      // are cut.
      EXPECT_EQ(cutLabels(*p), QStringList()) << "at " << section;
      if (section == 0) {
        auto* form = p->findChild<PrescriptionOverviewForm*>();
        ASSERT_TRUE(form && form->adminSection());
        QStringList labels;
        for (const ui::AppButton* b : form->adminSection()->findChildren<ui::AppButton*>()) labels << b->params().label;
        QStringList expected{QStringLiteral("Historie"), QString::fromUtf8("Löschen")};
        // Goes between the two others, so the closed case expects "Historie", "Abschluss
        // aufheben", "Löschen" in this order.
        if (c.closed) expected.insert(1, QStringLiteral("Abschluss aufheben"));
        EXPECT_EQ(labels, expected);
      }
      // One picture for each case and section, such as rx_1280_open_0. The temporary byte array
      // lives until the call has returned, so its constData stays valid for it.
      shoot(*p, QByteArray(c.closed ? "rx_1280_closed_" : "rx_1280_open_").append(QByteArray::number(section)).constData());
    }
  }
}

}  // namespace
}  // namespace tolvane
