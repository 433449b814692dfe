// The appointment page as a widget: built without being shown it asks the
// backend nothing and runs no timer; shown, it draws the title, tabs, bar
// and cards from the view model, the cards' taps and the bar run their
// actions, a receptionist sees no "Löschen", the arrow keys step through
// the therapist's day and Ctrl+Enter marks a past appointment completed.
// With TOLVANE_SCREEN_IMAGE_DIR set the page is drawn into that folder.

#include "../../shell/tests/InertRecordStore.h"
#include "ui/text/ThemedText.h"
#include "appointmentdetail/AppointmentDetailPage.h"
#include "appointmentdetail/PrescriptionTabSection.h"
#include "capture/dialog/PhotoCaptureDialog.h"
#include "hooks/ExaminationCard.h"
#include "hooks/QuestionnaireStart.h"
#include "prescriptions/PrescriptionDetailViewModel.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"
#include "data/client/SessionStore.h"
#include "shell/PatientRecordViews.h"
#include "shell/page/PageFrame.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/cards/DetailRows.h"
#include "ui/fields/TherapistChip.h"
#include "ui/components/ImageFilePicker.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "shell/routing/RouteTable.h"
#include "ui/feedback/AppointmentStatusDialog.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/images/StoredPdfThumbnail.h"
#include "ui/images/SupabaseImage.h"
#include "ui/layout/Layout.h"
#include "ui/page/PageFrame.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include "../../data/tests/RepositoryFixture.h"
#include "../../data/tests/RequestRecorder.h"
#include "DetailTestSupport.h"
#include "../../ui/tests/support/Screenshots.h"
#include "../../ui/tests/support/UiInput.h"
#include "../../shell/tests/SignedInSession.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <QPromise>
#include <QSet>

#include <gtest/gtest.h>

namespace tolvane::appointmentdetail {
namespace {

using namespace testing;

// Without the environment variable this returns at once, so calls to it change nothing in an
// ordinary run. It settles before drawing, so that layout and paint work still pending is in the
// picture. A picture that cannot be written does not fail the test.
void snapshot(QWidget& w, const QString& name) {
  const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
  if (dir.isEmpty()) return;
  settle();
  w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
}

// Looks through the descendants of every top-level window for a dialog that has not been closed. A
// closed dialog can still exist as an object for a while, hence the isClosed() check. Returns the
// first match, so a test should have one dialog open at a time, and null if there is none.
ui::AppDialog* openDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    for (auto* d : w->findChildren<ui::AppDialog*>())
      if (!d->isClosed()) return d;
  return nullptr;
}

// The row's action pill with that label, else null.
ui::Pill* rowAction(ui::DetailRow* row, const QString& label) {
  if (!row) return nullptr;
  for (ui::Pill* pill : row->actionPills())
    if (pill->params().label == label) return pill;
  return nullptr;
}

// Holds one page in a window together with all it works on. Feeds and locator are members declared
// before the window, so they are still there when the page goes. Settings on feeds may be changed
// between construction and show(), since the page starts to ask its sources when it is shown;
// several tests rely on that for rights, failing writes and gates.
struct PageUnderTest {
  ServiceLocator locator;
  std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
  Feeds feeds;
  QWidget window;
  AppointmentDetailPage* page = nullptr;
  std::vector<std::pair<qint64, bool>> switches;

  explicit PageUnderTest(const Appointment& a, UserRole role = UserRole::admin,
                         std::optional<qint64> therapistUser = std::nullopt, QSize size = QSize(1280, 860))
      : PageUnderTest(withDetails(a), role, therapistUser, size) {}
  explicit PageUnderTest(const Shared<AppointmentWithDetails>& item, UserRole role = UserRole::admin,
                         std::optional<qint64> therapistUser = std::nullopt, QSize size = QSize(1280, 860)) {
    // The theme is applied for the pictures alone. Tests that check colours against the themed
    // look apply it themselves.
    if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
    ui::loadApplicationFonts();
    feeds.role = role;
    feeds.signedInTherapist = therapistUser;
    locator.registerSingleton<ui::ToastService>(toasts);
    window.resize(size);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callback notes the neighbour's id and the direction instead of opening that appointment.
    // The page therefore stays where it is, and a test can count the steps taken. The id is
    // dereferenced, so neighbours fed to the page must have one.
    page = new AppointmentDetailPage(locator, feeds.sources(), item,
                                     [this](const AppointmentWithDetails& t, bool forward) {
                                       switches.emplace_back(*t.appointment->id, forward);
                                     });
    layout->addWidget(page);
  }
  // The order matters. An open dialog is first closed without an answer, so that nothing still
  // waits for it. The page is then deleted by hand, because locator.reset() runs in this body,
  // before the window member would destroy its children; left to the window, the page would
  // outlive the services it was built with.
  ~PageUnderTest() {
    if (auto* d = openDialog()) d->closeWith(std::nullopt);
    delete page;
    locator.reset();
  }
  void show() {
    window.show();
    settle();
  }
  // Patient 7 is the one the test appointments belong to. Without a phone number the patient card
  // offers "Telefonnummer Hinzufügen"; the insurance type law is shown as "Gesetzlich".
  void feedPatient(const QString& phone = QString()) {
    PatientWithDetails p;
    p.patient.id = 7;
    p.patient.officeId = 1;
    p.patient.firstName = QStringLiteral("Anna");
    p.patient.lastName = QStringLiteral("Müller");
    p.patient.phoneNumber = phone;
    p.patient.insuranceType = QStringLiteral("law");
    p.patient.birthDate = DateTime::local(1980, 5, 2);
    feeds.patient.add(p);
    settle();
  }
};

// A prescription for ten appointments of patient 7. With orphan set it is the container for
// appointments without a real prescription: the page then shows the tab "Weitere Termine" where
// "Rezept" would stand, and no send and print menu.
PrescriptionWithDetails prescriptionOf(qint64 id, const QList<Appointment>& appointments, bool orphan = false) {
  PrescriptionWithDetails rx;
  rx.prescription.edit().id = id;
  rx.prescription.edit().patientId = 7;
  rx.prescription.edit().date = DateTime::local(2025, 3, 1);
  rx.prescription.edit().numberOfAppointments = 10;
  rx.prescription.edit().therapyType = QStringLiteral("physiotherapie");
  if (orphan) rx.prescription.edit().type = QStringLiteral("orphan");
  rx.appointments = appointments;
  return rx;
}

// The page pushed over a plain page on a navigator, as the program opens it,
// shown and settled; the two pushes are kept for the page's lifetime.
struct NavigatedPage {
  std::optional<QCoro::Task<QVariant>> base;
  AppointmentDetailPage* page = nullptr;
  std::optional<QCoro::Task<QVariant>> pushed;
};
// The plain page underneath makes the appointment page the second on the stack, so a route opened
// from it becomes a third. Locator and feeds are passed by reference and used by the page, so
// callers declare them before the navigator, which is then destroyed first.
NavigatedPage pushDetailPage(shell::Navigator& navigator, ServiceLocator& locator, Feeds& feeds,
                             const Appointment& a) {
  navigator.resize(1280, 860);
  NavigatedPage n;
  n.base.emplace(navigator.pushPage(new QWidget, QStringLiteral("Base")));
  n.page = new AppointmentDetailPage(locator, feeds.sources(), withDetails(a));
  n.pushed.emplace(navigator.pushPage(n.page, QString::fromLatin1(shell::AppointmentDetailRoute::kName)));
  navigator.show();
  settle();
  return n;
}

// Anna Müller (7), the patient of the pages' appointments.
void feedAnnaMueller(Feeds& feeds) {
  // Unlike PageUnderTest::feedPatient this does not settle. The caller does so after feeding
  // whatever else the page needs.
  PatientWithDetails p;
  p.patient.id = 7;
  p.patient.officeId = 1;
  p.patient.firstName = QStringLiteral("Anna");
  p.patient.lastName = QStringLiteral("Müller");
  feeds.patient.add(p);
}

TEST(AppointmentDetailPageCreation, BuiltWithoutShowingItAsksNothingAndRunsNoTimer) {
  ui::loadApplicationFonts();
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  // The recorder's client is the backend the screen would use, so any request made while it is
  // being built would be noted there.
  locator.registerSingleton<BackendClient>(recorder.client());
  locator.registerSingleton<ui::ToastService>(std::make_shared<RecordingToasts>());
  {
    AppointmentDetailScreen screen(locator, withDetails(appointmentAt(11, fixedNow())));
    ASSERT_TRUE(screen.currentPage());
    EXPECT_EQ(screen.currentPage()->model().subscriptionCount(), 0u);
    EXPECT_EQ(tolvane::testing::activeTimers(&screen), QStringList());
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  // Counted after the screen has been destroyed, so the check covers taking it down as well as
  // building it.
  EXPECT_EQ(recorder.connections(), 0);
}

TEST(AppointmentDetailPageView, TitleTabsBarAndCards) {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 10, 8, 0), 45);  // past, still planned
  a.note = QStringLiteral("Bitte Handtuch mitbringen");
  PageUnderTest t(a);
  t.show();
  t.feedPatient();
  t.feeds.therapists.add({therapist(3, QStringLiteral("Eva")), therapist(4, QStringLiteral("Jonas"))});
  settle();
  EXPECT_EQ(t.page->title(), QStringLiteral("Termin 10.03.2025 08:00"));
  // Three tabs, because this appointment has no prescription; with one, "Rezept" and "Berichte"
  // join them.
  EXPECT_EQ(t.page->tabLabels(), (QStringList{"Übersicht", "Anamnese", "Bilder / Videos"}));
  EXPECT_EQ(t.page->actionLabels(), (QStringList{"Als stattgefunden", "Status ändern", "Bericht erstellen"}));
  const QStringList texts = t.page->overviewTexts();
  // Several of these texts follow from the data: "45 Min." from the duration, "Status fehlt"
  // because the appointment is over and still planned, "Telefonnummer Hinzufügen" because the
  // patient was fed without a number. "Löschen" is there because the user is an administrator.
  for (const char* expected : {"Anna Müllers Termin", "Hinweise", "Termin", "Behandlung", "Patient", "Notiz",
                               "Verwaltung", "45 Min.", "Status fehlt", "Bitte Handtuch mitbringen", "Stattgefunden",
                               "Löschen", "Gesetzlich", "Telefonnummer Hinzufügen"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
  snapshot(t.window, QStringLiteral("appointment_detail_desktop.png"));
}

// The "Hinweise" card's badge and the "Übersicht" tab's badge count the
// same open items: a booking request still to be decided counts on both.
TEST(AppointmentDetailPageView, TheHintsCardAndTheOverviewTabCountTheSameOpenItems) {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));  // ahead
  a.status = QStringLiteral("requested");
  PageUnderTest t(a);
  t.show();
  t.feedPatient();
  settle();
  auto* card = t.page->findChild<ui::TintedCard*>(QStringLiteral("card_Hinweise"));
  ASSERT_TRUE(card);
  ASSERT_TRUE(card->params().badgeCount);
  const auto& tabs = t.page->frame()->config().pageTabs;
  ASSERT_FALSE(tabs.isEmpty());
  ASSERT_TRUE(tabs[0].badge);
  // The two badges are compared with each other and then with a fixed number. Equality alone would
  // also hold if both left out the booking request.
  EXPECT_EQ(tabs[0].badge->count, *card->params().badgeCount);
  // The request, the anamnesis and the two unsigned consents.
  EXPECT_EQ(*card->params().badgeCount, 3);
}

// The open consents' row hands the patient the questionnaire that carries
// them ("Fragebogen"), except for a therapist at the device.
TEST(AppointmentDetailPageView, TheOpenConsentsRowOffersTheQuestionnaireExceptToATherapist) {
  struct Case {
    const char* name;
    UserRole role;
    std::optional<qint64> therapistUser;
    bool offered;
  };
  const Case cases[] = {
      {"administrator", UserRole::admin, std::nullopt, true},
      {"receptionist", UserRole::receptionist, std::nullopt, true},
      {"therapist", UserRole::therapist, 3, false},
  };
  // The starter is registered for the whole process and appends to this list by reference, so it
  // is taken away again at the end, before the list goes out of scope. The list is shared by the
  // cases and cleared at the start of each.
  QList<QuestionnaireStartRequest> started;
  registerQuestionnaireStarter(
      [&started](QPointer<QWidget>, QuestionnaireStartRequest request) { started.append(std::move(request)); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    started.clear();
    PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)), c.role, c.therapistUser);
    t.show();
    t.feedPatient();
    settle();
    auto* consents = t.page->findChild<ui::DetailRow*>(QStringLiteral("hint-consents"));
    ASSERT_TRUE(consents);
    ui::Pill* questionnaire = rowAction(consents, QStringLiteral("Fragebogen"));
    // Compares presence with expectation in both directions: the therapist's row must be there,
    // but without the "Fragebogen" action. For that case the loop goes on to the next without
    // tapping.
    ASSERT_EQ(questionnaire != nullptr, c.offered);
    if (c.role == UserRole::receptionist) snapshot(t.window, QStringLiteral("appointment_detail_consents.png"));
    if (!questionnaire) continue;
    ui::testing::tap(questionnaire);
    settle();
    ASSERT_EQ(started.size(), 1);
    ASSERT_TRUE(started.first().patient);
    EXPECT_EQ(started.first().patient->patient.id, std::optional<qint64>(7));
  }
  registerQuestionnaireStarter({});
}

// The icons of the bar's buttons in row order (actions D … A, the first
// action, the primary), each with its label.
QList<std::pair<QString, ui::IconGlyph>> barIcons(QWidget& window) {
  QList<std::pair<QString, ui::IconGlyph>> out;
  auto* bar = window.findChild<ui::PageActionBar*>();
  if (!bar) return out;
  const ui::PageActionBarParams& p = bar->params();
  // Walks the slots by address to keep the order in which the buttons stand. Slots that are not
  // set are skipped, and the primary button counts if it has both a label and an icon.
  for (const ui::PageAction* a : {&p.actionD, &p.actionC, &p.actionB, &p.actionA, &p.firstAction})
    if (a->isSet()) out.append({a->label, *a->icon});
  if (!p.primaryLabel.isEmpty() && p.primaryIcon) out.append({p.primaryLabel, *p.primaryIcon});
  return out;
}

// Every button of the bar shows the icon of what it does, no two alike, and
// each icon is a glyph of the icon font (no box).
TEST(AppointmentDetailPageView, EachBarButtonShowsItsOwnIcon) {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 10, 8, 0), 45);  // past, still planned
  a.prescriptionId = 5;
  PageUnderTest t(a);
  t.show();
  t.feedPatient();
  t.feeds.prescription(5).add(prescriptionOf(5, {a}));
  settle();
  int bars = 0;
  for (const int tab : {0, 1, 2}) {
    t.page->showTab(tab);
    settle();
    const auto icons = barIcons(t.window);
    // With fewer than two buttons there is nothing to compare. The counter after the loop makes
    // sure that at least two tabs did have a bar to check, so the test cannot pass by skipping
    // them all.
    if (icons.size() < 2) continue;
    ++bars;
    QStringList seen;
    for (const auto& [label, icon] : icons) {
      // The key is the code point alone, in hexadecimal. The same glyph in two styles therefore
      // counts as a repeat, since a user would hardly tell the two apart.
      const QString key = QString::number(icon.codePoint, 16);
      EXPECT_FALSE(seen.contains(key)) << "tab " << tab << ": \"" << label.toStdString() << "\" repeats U+"
                                       << key.toStdString();
      seen << key;
      // A code point the font lacks would be drawn as an empty box or from another font. Asking
      // the font's own metrics finds that without looking at pixels.
      EXPECT_TRUE(QFontMetrics(ui::iconFont(icon.style, 24)).inFontUcs4(icon.codePoint))
          << "\"" << label.toStdString() << "\": U+" << key.toStdString() << " is no glyph of the icon font";
    }
  }
  EXPECT_GE(bars, 2) << "bars with two buttons or more: the overview and the prescription tab";
}

TEST(AppointmentDetailPageView, APrescriptionBringsItsTabsAndItsBar) {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));
  a.prescriptionId = 5;
  PageUnderTest t(a);
  t.show();
  t.feedPatient();
  // The appointment's prescriptionId says which feed is watched; the prescription itself arrives
  // here, before the tabs are checked.
  t.feeds.prescription(5).add(prescriptionOf(5, {a}));
  settle();
  EXPECT_EQ(t.page->tabLabels(), (QStringList{"Übersicht", "Rezept", "Berichte", "Anamnese", "Bilder / Videos"}));
  t.page->showTab(1);
  settle();
  EXPECT_EQ(t.page->actionLabels().value(0), QStringLiteral("Im Detail öffnen"));
  EXPECT_TRUE(t.page->sendMenu());
  EXPECT_TRUE(t.page->actionLabels().contains(QStringLiteral("Termine absagen"))) << "a future appointment to cancel";
  // Pressing the action opens a question and cancels no appointment yet. The question is left with
  // cancel(), so this test stays with what is offered.
  EXPECT_TRUE(t.page->pressAction(QStringLiteral("Termine absagen")));
  settle();
  ui::AppDialog* question = openDialog();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->params().title, QStringLiteral("Termine absagen"));
  EXPECT_EQ(question->params().confirmLabel, QStringLiteral("Ja, absagen"));
  question->cancel();
  settle();
  snapshot(t.window, QStringLiteral("appointment_detail_prescription.png"));
}

TEST(AppointmentDetailPageView, NarrowWindowShortensTheLabelsAndStacksTheCards) {
  // At a width of 600 "Status ändern" becomes "Status" and "Bericht erstellen" becomes "Bericht",
  // while "Als stattgefunden" keeps its full text.
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 10, 8, 0)), UserRole::admin, std::nullopt, QSize(600, 900));
  t.show();
  t.feedPatient(QStringLiteral("030 1234"));
  EXPECT_EQ(t.page->actionLabels(), (QStringList{"Als stattgefunden", "Status", "Bericht"}));
  snapshot(t.window, QStringLiteral("appointment_detail_narrow.png"));
}

TEST(AppointmentDetailPageView, AReceptionistSeesNoDelete) {
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)), UserRole::receptionist);
  t.show();
  EXPECT_FALSE(t.page->overviewTexts().contains(QStringLiteral("Löschen")));
  // Without the history right nothing is left to manage.
  PageUnderTest noHistory(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)), UserRole::receptionist);
  // Changed after the page was built but before it is shown, which is early enough. The
  // receptionist cannot delete, so with the history gone too the whole card "Verwaltung"
  // disappears instead of standing there empty.
  noHistory.feeds.viewHistory = false;
  noHistory.show();
  EXPECT_FALSE(noHistory.page->overviewTexts().contains(QStringLiteral("Verwaltung")));
}

// The administrator's entries of "Verwaltung" carry their icons: the unlink
// icon for "Termin vom Rezept lösen", the delete icon for "Löschen", each
// drawn from the icon font.
TEST(AppointmentDetailPageView, TheAdministrationEntriesShowTheirIcons) {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));
  a.prescriptionId = 5;
  PageUnderTest t(a);
  t.show();
  t.feedPatient();
  t.feeds.prescription(5).add(prescriptionOf(5, {a}));
  settle();
  for (const char* entry : {"admin_Termin vom Rezept lösen", "admin_Löschen"}) {
    SCOPED_TRACE(entry);
    auto* button = t.page->findChild<QPushButton*>(QString::fromUtf8(entry));
    ASSERT_TRUE(button);
    ASSERT_FALSE(button->icon().isNull());
    // An icon can be non-null and still paint nothing. It is therefore drawn at the size the
    // button uses, and the pixels that are more than half opaque, with an alpha above 128 of 255,
    // are counted. One such pixel is enough.
    const QImage drawn = button->icon().pixmap(button->iconSize()).toImage();
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        if (drawn.pixelColor(x, y).alpha() > 128) ++inked;
    EXPECT_GT(inked, 0) << "the glyph is drawn";
  }
  snapshot(t.window, QStringLiteral("appointment_detail_administration.png"));
}

TEST(AppointmentDetailPageActions, TheBarAndCtrlEnterMarkAPastAppointmentCompleted) {
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 10, 8, 0)));
  t.show();
  EXPECT_TRUE(t.page->pressAction(QStringLiteral("Als stattgefunden")));
  settle();
  ASSERT_EQ(t.feeds.updates.size(), 1u);
  EXPECT_EQ(t.feeds.updates[0].status, QStringLiteral("completed"));
  // The return value tells whether the key was handled. The page already shows the status it has
  // just written, so the shortcut finds nothing left to mark and the number of writes stays at 1.
  EXPECT_FALSE(t.page->markCompletedByShortcut()) << "the page shows the completed appointment it wrote";
  settle();
  EXPECT_EQ(t.feeds.updates.size(), 1u);

  // A fresh page with a planned appointment, because the first one is completed by now and would
  // refuse the shortcut.
  PageUnderTest shortcut(appointmentAt(11, DateTime::local(2025, 3, 10, 8, 0)));
  shortcut.show();
  EXPECT_TRUE(shortcut.page->markCompletedByShortcut());
  settle();
  ASSERT_EQ(shortcut.feeds.updates.size(), 1u);
  EXPECT_EQ(shortcut.feeds.updates[0].status, QStringLiteral("completed"));

  PageUnderTest future(appointmentAt(12, DateTime::local(2025, 3, 12, 9, 0)));
  future.show();
  EXPECT_FALSE(future.page->markCompletedByShortcut()) << "a future appointment: the key is not handled";
  EXPECT_TRUE(future.feeds.updates.empty());
}

TEST(AppointmentDetailPageActions, TheNoteCardOpensTheEditorAndSavesTrimmed) {
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)));
  t.show();
  // An appointment without a note shows this entry in the note card, so pressing it covers the way
  // from an empty note to the editor.
  ASSERT_TRUE(t.page->press(QStringLiteral("Notiz Hinzufügen")));
  settle();
  ui::AppDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Notiz"));
  auto* editor = dialog->findChild<QPlainTextEdit*>(QStringLiteral("note-editor"));
  ASSERT_TRUE(editor);
  // Heights are measured in line spacings of the editor's own font, so the checks hold whatever
  // font and size the machine uses.
  const int line = editor->fontMetrics().lineSpacing();
  EXPECT_GE(editor->height(), 5 * line) << "five lines at least";
  // A longer note makes the field grow: all twelve lines stand in it.
  QStringList twelve;
  for (int i = 1; i <= 12; ++i) twelve << QStringLiteral("Zeile %1").arg(i);
  editor->setPlainText(twelve.join(QLatin1Char('\n')));
  settle();
  EXPECT_GE(editor->height(), 12 * line);
  // The blanks on both sides are there to be cut off: what is written is "neu". The twelve lines
  // before it are replaced and never saved.
  editor->setPlainText(QStringLiteral("  neu  "));
  dialog->confirm();
  settle();
  ASSERT_EQ(t.feeds.updates.size(), 1u);
  EXPECT_EQ(t.feeds.updates[0].note, QStringLiteral("neu"));
}

// Finds a choice by its object name, the label with option_ in front. Returns null if the dialog
// is null or has no such entry, so it serves checks for absence too.
QPushButton* optionNamed(ui::AppDialog* dialog, const QString& label) {
  return dialog ? dialog->findChild<QPushButton*>(QStringLiteral("option_") + label) : nullptr;
}

TEST(AppointmentDetailPageActions, TheTherapistAndRoomChoicesWriteWhatWasTapped) {
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)));
  t.show();
  Therapist inactive = therapist(5, QStringLiteral("Ina"));
  inactive.active = false;
  // The third argument for Jonas is his colour, 13, which is beyond the end of the palette; the
  // mark in the picker is checked against colour 3. Eva is therapist 3, the one the appointment
  // belongs to.
  t.feeds.therapists.add({therapist(3, QStringLiteral("Eva")), therapist(4, QStringLiteral("Jonas"), 13), inactive});
  Office office;
  office.id = 1;
  // Without room management in the practice there would be no room to choose; the office is fed so
  // that the second half of the test has its "Kein Raum" entry.
  office.roomManagementEnabled = true;
  t.feeds.office.add(office);
  Room a;
  a.id = 1;
  a.name = QStringLiteral("Raum A");
  Room b;
  b.id = 2;
  b.name = QStringLiteral("Raum B");
  t.feeds.rooms.add({b, a});
  // A colleague's appointment at the very same time in room 2. It is what makes "Raum B" taken in
  // the room choice further down, while "Raum A" stays free.
  Appointment other = appointmentAt(40, DateTime::local(2025, 3, 12, 9, 0), 30, 4);
  other.roomId = 2;
  t.feeds.around = {other};
  settle();

  ASSERT_TRUE(t.page->press(QStringLiteral("Eva Thera")));
  settle();
  ui::AppDialog* picker = openDialog();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->params().title, QStringLiteral("Therapeut ändern"));
  EXPECT_FALSE(optionNamed(picker, QStringLiteral("Ina Thera"))) << "an inactive colleague is not offered";
  ASSERT_TRUE(optionNamed(picker, QStringLiteral("Jonas Thera")));
  EXPECT_TRUE(picker->params().hideButtons) << "a tap is the choice";
  auto* scroll = picker->findChild<QScrollArea*>(QStringLiteral("options_scroll"));
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->maximumHeight(), 360);
  // Each colleague with a round mark in the colour of the palette's place
  // (13 counts round to 3).
  const QImage mark = optionNamed(picker, QStringLiteral("Jonas Thera"))->icon().pixmap(14, 14).toImage();
  ASSERT_FALSE(mark.isNull());
  // The middle of the 14 by 14 mark gives its colour and the corner its shape: a circle leaves the
  // corner transparent, a filled square would not.
  EXPECT_EQ(mark.pixelColor(7, 7).rgb(), ui::therapistColor(3, false).rgb());
  EXPECT_EQ(mark.pixelColor(0, 0).alpha(), 0) << "round, not square";
  {
    // Drawn as the program draws it (its theme), the current colleague's
    // pale row keeps the name readable: dark letters on it.
    ui::applyTheme(*qApp);
    QPushButton* own = optionNamed(picker, QStringLiteral("Eva Thera"));
    ASSERT_TRUE(own);
    // The button got its style before the theme was applied. Unpolishing and polishing it again
    // makes the style look at it afresh, so that the picture shows the themed row.
    own->style()->unpolish(own);
    own->style()->polish(own);
    const QImage row = own->grab().toImage();
    // Counts pixels with a lightness below 90 of 255. More than 20 of them are taken as letters;
    // pale text on the pale row would leave next to none.
    int dark = 0;
    for (int y = 0; y < row.height(); ++y)
      for (int x = 0; x < row.width(); ++x)
        if (row.pixelColor(x, y).lightness() < 90) ++dark;
    EXPECT_GT(dark, 20) << "the name is drawn dark on the pale row";
  }
  optionNamed(picker, QStringLiteral("Jonas Thera"))->click();
  settle();
  ASSERT_EQ(t.feeds.updates.size(), 1u);
  EXPECT_EQ(t.feeds.updates[0].therapistId, 4);

  ASSERT_TRUE(t.page->press(QStringLiteral("Kein Raum")));
  settle();
  ui::AppDialog* rooms = openDialog();
  ASSERT_TRUE(rooms);
  EXPECT_EQ(rooms->params().title, QStringLiteral("Raum zuweisen"));
  ASSERT_TRUE(optionNamed(rooms, QStringLiteral("Raum B")));
  EXPECT_FALSE(optionNamed(rooms, QStringLiteral("Raum B"))->isEnabled()) << "taken at that time";
  optionNamed(rooms, QStringLiteral("Raum A"))->click();
  settle();
  ASSERT_EQ(t.feeds.updates.size(), 2u);
  // The second write comes from the room choice. Therapist and room are written one by one, each
  // by its own tap, so the room is found in the second update.
  EXPECT_EQ(t.feeds.updates[1].roomId, 1);
}

TEST(AppointmentDetailPageActions, DeleteAsksFirstAndOnlyAnExplicitYesWrites) {
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)));
  t.show();
  ASSERT_TRUE(t.page->press(QStringLiteral("Löschen")));
  settle();
  ui::AppDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Termin löschen?"));
  EXPECT_TRUE(dialog->params().destructive);
  dialog->cancel();
  settle();
  // Cancelling the question leaves no trace. The same button is then pressed again, which also
  // shows that a declined question does not block the next one.
  EXPECT_TRUE(t.feeds.fieldWrites.empty());
  ASSERT_TRUE(t.page->press(QStringLiteral("Löschen")));
  settle();
  ASSERT_TRUE(openDialog());
  openDialog()->confirm();
  settle();
  ASSERT_EQ(t.feeds.fieldWrites.size(), 1u);
  // Deleting sets a mark: a single field is written, and neither a whole row nor a removal. Rows
  // marked in this way are left out of lists by the reading side.
  EXPECT_EQ(t.feeds.fieldWrites[0].second, (Json{{"deleted", true}}));
}

TEST(AppointmentDetailPageActions, TheStatusDialogOfARequestedAppointmentWritesNothingOnSave) {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));
  // A booking request has a status of its own that is still to be decided. Saving without a choice
  // must not turn it into something else by accident, so no update may follow.
  a.status = QStringLiteral("requested");
  PageUnderTest t(a);
  t.show();
  t.page->openStatusChange();
  settle();
  ui::AppDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  dialog->confirm();  // "Speichern" with nothing chosen
  settle();
  EXPECT_TRUE(t.feeds.updates.empty());
}

TEST(AppointmentDetailPageActions, ArrowKeysStepThroughTheTherapistsDay) {
  const DateTime day = fixedNow().dateOnly();
  // The therapist's day has appointments at 8, 9 and 10 o'clock, and the page shows the middle
  // one, hence "2 von 3" with a neighbour on either side.
  Appointment shown = appointmentAt(2, day.addSeconds(9 * 3600));
  PageUnderTest t(shown, UserRole::therapist, 3);
  t.show();
  t.feeds.appointments.add(AppointmentItems{withDetails(appointmentAt(1, day.addSeconds(8 * 3600))), withDetails(shown),
                                            withDetails(appointmentAt(3, day.addSeconds(10 * 3600)))});
  settle();
  ASSERT_TRUE(t.page->day());
  EXPECT_EQ(t.page->day()->label, QStringLiteral("Heute: Eva · 2 von 3"));
  // The bar shows it between the chevrons, in at most two lines cut with an ellipsis.
  auto* position = t.page->findChild<ui::ThemedText*>(QStringLiteral("day-position"));
  ASSERT_TRUE(position);
  EXPECT_EQ(position->text(), QStringLiteral("Heute: Eva · 2 von 3"));
  EXPECT_EQ(position->options().maxLines, 2);
  EXPECT_EQ(position->options().overflow, ui::TextOverflow::ellipsis);
  // The events are sent straight to the page, so the test does not depend on which widget has the
  // focus. The last argument of the second one marks it as an auto-repeat: holding a key down must
  // not race through the day.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(t.page, &right);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
  QCoreApplication::sendEvent(t.page, &repeat);
  EXPECT_EQ(t.switches, (std::vector<std::pair<qint64, bool>>{{3, true}})) << "a repeat does not step";
  snapshot(t.window, QStringLiteral("appointment_detail_day_navigation.png"));

  // Role receptionist and no therapist behind the user, so there is no day to step through. The
  // arrow key then calls nothing.
  PageUnderTest receptionist(shown, UserRole::receptionist);
  receptionist.show();
  EXPECT_FALSE(receptionist.page->day());
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QCoreApplication::sendEvent(receptionist.page, &left);
  EXPECT_TRUE(receptionist.switches.empty());
}

// The bar of the therapist's day: chevron buttons with the neighbour's time
// in their tooltips; on the day's first appointment the left one is drawn
// faded, says so and does nothing.
TEST(AppointmentDetailPageActions, TheDayBarsChevronsStepToTheNeighboursAndFadeAtTheEnds) {
  const DateTime day = fixedNow().dateOnly();
  // The day's first appointment: one side has no neighbour, the other has the one at 09:00.
  Appointment shown = appointmentAt(1, day.addSeconds(8 * 3600));
  PageUnderTest t(shown, UserRole::therapist, 3);
  t.show();
  t.feeds.appointments.add(AppointmentItems{withDetails(shown), withDetails(appointmentAt(2, day.addSeconds(9 * 3600))),
                                            withDetails(appointmentAt(3, day.addSeconds(10 * 3600)))});
  settle();
  auto* previous = t.page->findChild<ui::IconActionButton*>(QStringLiteral("day-previous"));
  auto* next = t.page->findChild<ui::IconActionButton*>(QStringLiteral("day-next"));
  ASSERT_TRUE(previous && next);
  EXPECT_EQ(previous->params().icon, ui::icons::chevronLeft);
  EXPECT_EQ(next->params().icon, ui::icons::chevronRight);
  EXPECT_EQ(previous->size(), QSize(32, 32));
  EXPECT_EQ(previous->params().iconSize, std::optional<int>(18));
  EXPECT_EQ(previous->params().tooltip, std::optional<QString>(QStringLiteral("Erster Termin heute")));
  // The faded look is backed by an empty handler. The button can still be clicked, and the click
  // below does nothing.
  EXPECT_FALSE(previous->params().onPressed);
  ASSERT_TRUE(previous->params().color);
  EXPECT_NEAR(previous->params().color->alphaF(), 0.4, 0.01);
  EXPECT_EQ(next->params().tooltip, std::optional<QString>(QStringLiteral("Nächster: 09:00 Uhr\nPfeiltaste rechts")));
  previous->click();
  next->click();
  // Both chevrons were clicked, but one step is recorded: forward to appointment 2, from the right
  // one.
  EXPECT_EQ(t.switches, (std::vector<std::pair<qint64, bool>>{{2, true}}));
}

// "Anamnesebogen öffnen" on the anamnesis tab opens the patient's
// questionnaires for this appointment, once their page is there.
// With several examination forms the choice lists them and offers only
// "Abbrechen" beside them, in a list that scrolls from 360 high.
TEST(AppointmentDetailPageActions, TheExaminationChoiceHasOnlyAbbrechenBesideTheForms) {
  // The override holds for the whole process, so it is lifted again at the end of the test. With
  // motion reduced the dialog can be looked at once the events have settled.
  ui::setReduceMotionOverride(true);
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)));
  t.show();
  t.feedPatient();
  QList<AnamnesisForm> forms;
  // Two forms are needed for a choice to appear at all; both are of the kind examination, the one
  // this tab offers.
  for (const auto& [id, name] : {std::pair<qint64, const char*>{4, "Schulter"}, {8, "Knie"}}) {
    AnamnesisForm f;
    f.id = id;
    f.name = QString::fromUtf8(name);
    f.formKind = QStringLiteral("examination");
    f.fields = QStringLiteral(R"([{"id":"f1","label":"Befund","type":"text"}])");
    forms << f;
  }
  t.feeds.forms.add(forms);
  settle();
  t.page->showTab(1);
  settle();
  ASSERT_TRUE(t.page->pressAction(QStringLiteral("Untersuchung starten")));
  settle();
  ui::AppDialog* choice = openDialog();
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->params().title, QStringLiteral("Untersuchungsbogen wählen"));
  // There is no confirm button because tapping a form is the choice; cancel is the way out without
  // one.
  EXPECT_EQ(choice->buttonFor(ui::DialogButtonRole::confirm), nullptr);
  EXPECT_NE(choice->buttonFor(ui::DialogButtonRole::cancel), nullptr);
  // Each form with its icon and name.
  for (const char* name : {"option_Schulter", "option_Knie"}) {
    auto* form = choice->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(form) << name;
    EXPECT_FALSE(form->icon().isNull()) << name;
  }
  auto* scroll = choice->findChild<QScrollArea*>(QStringLiteral("options_scroll"));
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->maximumHeight(), 360);
  tolvane::testing::keepScreenshot(choice, "appointment_page_examination_choice");
  ui::setReduceMotionOverride(std::nullopt);
}

TEST(AppointmentDetailPageActions, TheAnamnesisTabOpensThePatientsQuestionnaires) {
  ui::setReduceMotionOverride(true);
  // The route table is handed a function that gives the signed-in client, and the routes' guards
  // ask it. The client is therefore made first and outlives table and navigator.
  const std::unique_ptr<AuthClient> signedIn = tolvane::testing::signedInClient(1);
  ASSERT_TRUE(signedIn->currentSession().has_value());
  AuthClient& auth = *signedIn;
  const QString formsRoute = QString::fromLatin1(shell::PatientFormOverviewRoute::kName);
  shell::RouteTable table([&auth]() -> const AuthClient* { return &auth; });

  ui::loadApplicationFonts();
  ServiceLocator locator;
  locator.registerSingleton<ui::ToastService>(std::make_shared<RecordingToasts>());
  Feeds feeds;
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));
  a.type = QStringLiteral("sporttherapie");
  {
    shell::Navigator navigator(table, {});
    const NavigatedPage opened = pushDetailPage(navigator, locator, feeds, a);
    AppointmentDetailPage* page = opened.page;
    feedAnnaMueller(feeds);
    settle();
    ASSERT_EQ(page->tabLabels(), (QStringList{"Übersicht", "Anamnese", "Bilder / Videos"}));
    page->showTab(1);
    settle();
    EXPECT_FALSE(page->actionLabels().contains(QStringLiteral("Anamnesebogen öffnen")))
        << "without the questionnaires' page there is nothing to open";

    shell::registerRoutePage(formsRoute, [](const shell::RoutePageRequest& r) { return new QWidget(r.parent); });
    // Registering a page does not tell the open appointment page about it. Going to another tab
    // and back makes it build its bar again, now with a page to open.
    page->showTab(0);
    page->showTab(1);
    settle();
    ASSERT_TRUE(page->actionLabels().contains(QStringLiteral("Anamnesebogen öffnen")));
    EXPECT_TRUE(page->pressAction(QStringLiteral("Anamnesebogen öffnen")));
    // Opening a route is asynchronous, so the test waits for the route to be on top instead of
    // settling once. Until then topRoute() may be the page underneath, and the arguments would be
    // read from the wrong route.
    ASSERT_TRUE(tolvane::testing::runUntil(
        [&navigator] { return navigator.topRoute() && navigator.topRoute()->name == QLatin1String("PatientFormOverviewRoute"); }));
    const auto* args = navigator.topRoute()->argsAs<shell::PatientFormOverviewRouteArgs>();
    ASSERT_TRUE(args);
    ASSERT_TRUE(args->patientWithDetails);
    EXPECT_EQ(args->patientWithDetails->patient.id, std::optional<qint64>(7));
    // The questionnaires are told the kind of this appointment. There is no prescription behind
    // it, so none is passed along.
    EXPECT_EQ(args->appointmentType, std::optional<QString>(QStringLiteral("sporttherapie")));
    EXPECT_FALSE(args->prescriptionId);
  }
  shell::registerRoutePage(formsRoute, {});
  settle();
  ui::setReduceMotionOverride(std::nullopt);
}

// The questionnaires open with the anamnesis step only while the
// appointment still needs it: not for a prescription whose anamnesis is
// done, nor for a follow-up prescription.
TEST(AppointmentDetailPageActions, TheQuestionnairesAskForTheAnamnesisOnlyWhileItIsOutstanding) {
  ui::setReduceMotionOverride(true);
  const std::unique_ptr<AuthClient> signedIn = tolvane::testing::signedInClient(1);
  ASSERT_TRUE(signedIn->currentSession().has_value());
  AuthClient& auth = *signedIn;
  const QString formsRoute = QString::fromLatin1(shell::PatientFormOverviewRoute::kName);
  shell::RouteTable table([&auth]() -> const AuthClient* { return &auth; });
  shell::registerRoutePage(formsRoute, [](const shell::RoutePageRequest& r) { return new QWidget(r.parent); });
  ui::loadApplicationFonts();
  struct Case {
    const char* name;
    bool completed;
    bool followUp;
    bool needsAnamnesis;
  };
  // Each case changes one thing. Neither mark set: the anamnesis is outstanding. A completion
  // date, or the follow-up mark, is enough by itself to make it unnecessary.
  for (const Case& c : {Case{"anamnesis still open", false, false, true}, Case{"anamnesis done", true, false, false},
                        Case{"follow-up prescription", false, true, false}}) {
    SCOPED_TRACE(c.name);
    ServiceLocator locator;
    locator.registerSingleton<ui::ToastService>(std::make_shared<RecordingToasts>());
    Feeds feeds;
    Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));
    a.prescriptionId = 5;
    // Declared after locator and feeds within the loop body, so that each round destroys the
    // navigator and its pages first and the next case starts from nothing.
    shell::Navigator navigator(table, {});
    const NavigatedPage opened = pushDetailPage(navigator, locator, feeds, a);
    AppointmentDetailPage* page = opened.page;
    feedAnnaMueller(feeds);
    PrescriptionWithDetails rx = prescriptionOf(5, {a});
    if (c.completed) rx.prescription.edit().anamnesisCompletedAt = DateTime::local(2025, 3, 5);
    rx.prescription.edit().isFollowUp = c.followUp;
    feeds.prescription(5).add(rx);
    settle();
    // Looked up by its label, since the prescription's tabs move it: it stands at index 3 here and
    // at index 1 on an appointment without prescription.
    const int anamnesisTab = int(page->tabLabels().indexOf(QStringLiteral("Anamnese")));
    ASSERT_GE(anamnesisTab, 0);
    page->showTab(anamnesisTab);
    settle();
    ASSERT_TRUE(page->pressAction(QStringLiteral("Anamnesebogen öffnen")));
    ASSERT_TRUE(tolvane::testing::runUntil(
        [&navigator] { return navigator.topRoute() && navigator.topRoute()->name == QLatin1String("PatientFormOverviewRoute"); }));
    const auto* args = navigator.topRoute()->argsAs<shell::PatientFormOverviewRouteArgs>();
    ASSERT_TRUE(args);
    EXPECT_EQ(args->needsAnamnese, c.needsAnamnesis);
    EXPECT_EQ(args->prescriptionId, std::optional<qint64>(5));
    EXPECT_EQ(args->appointmentType, std::optional<QString>(QStringLiteral("physiotherapie")));
  }
  shell::registerRoutePage(formsRoute, {});
  settle();
  ui::setReduceMotionOverride(std::nullopt);
}

}  // namespace
}  // namespace tolvane::appointmentdetail

namespace tolvane::appointmentdetail {
namespace {

using namespace testing;


// Collects the text of labels, not of buttons or input fields. A null widget gives an empty list,
// so a tab without content fails a check for a text instead of crashing the test.
QStringList labelsIn(const QWidget* w) {
  QStringList out;
  if (!w) return out;
  for (const QLabel* l : w->findChildren<QLabel*>())
    if (!l->text().isEmpty()) out << l->text();
  return out;
}

// Five pictures whose address the test never gives: media_0 … media_4.
QList<PatientImage> fivePicturesOfPatient7() {
  QList<PatientImage> media;
  for (int i = 0; i < 5; ++i) {
    PatientImage image;
    // Ids start at 1 while the tiles are named from 0: the picture with id 5 is tile media_4.
    image.id = i + 1;
    image.patientId = 7;
    image.imagePath = QStringLiteral("patients/1/7/%1.jpg").arg(i);
    media << image;
  }
  return media;
}

TEST(AppointmentDetailPageTabs, ThePrescriptionTabLendsItsEditorOnlyWhileItLives) {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));
  a.prescriptionId = 5;
  PageUnderTest t(a);
  t.show();
  t.feedPatient();
  t.feeds.prescription(5).add(prescriptionOf(5, {a}));
  settle();
  // The section is built when its tab is first shown, so opening the page does not pay for an
  // editor that nobody looks at.
  EXPECT_FALSE(t.page->prescriptionTab()) << "nothing before the tab is first shown";
  t.page->showTab(1);
  settle();
  PrescriptionTabSection* tab = t.page->prescriptionTab();
  ASSERT_TRUE(tab);
  EXPECT_TRUE(tab->isVisible());
  // The same object, not an equal one: the page's view model works on the editor in the tab, so
  // edits made there and actions in the bar meet in one place.
  EXPECT_EQ(t.page->model().attachedPrescriptionViewModel(), &tab->editor());
  snapshot(t.window, QStringLiteral("appointment_detail_prescription_tab.png"));

  // While the tab's editor edits, the bar saves or leaves the edit mode.
  static_cast<PrescriptionDetailViewModel&>(tab->editor()).startEditing();
  settle();
  EXPECT_EQ(t.page->actionLabels(), (QStringList{"Speichern", "Abbrechen"}));
  EXPECT_FALSE(t.page->sendMenu()) << "no send and print menu while the prescription is edited";
  EXPECT_TRUE(t.page->pressAction(QStringLiteral("Abbrechen")));
  settle();
  EXPECT_FALSE(tab->editor().editorState().prescriptionEditMode);
  EXPECT_EQ(t.page->actionLabels().value(0), QStringLiteral("Im Detail öffnen"));

  // Detached from its prescription, the page has no prescription tab and
  // the view model no lent editor.
  Appointment detached = a;
  detached.prescriptionId.reset();
  // The appointment's own row arrives without its prescription, as after an unlinking made
  // elsewhere. The tab and its editor go away, so the view model must let go of its pointer;
  // otherwise it would point at a destroyed object.
  t.feeds.row.add(detached);
  settle();
  EXPECT_FALSE(t.page->tabLabels().contains(QStringLiteral("Rezept")));
  EXPECT_FALSE(t.page->prescriptionTab());
  EXPECT_EQ(t.page->model().attachedPrescriptionViewModel(), nullptr);
}

// The entry `label` of the section `section` of the bar's menu.
const shell::PageMenuEntry* menuEntry(const AppointmentDetailPage& page, const QString& section, const QString& label) {
  // The entry returned lies inside the frame's configuration. Use it before the page sets a new
  // one, for example when the menu turns busy or free again, and look it up afresh afterwards.
  // Null means no frame, no menu or no such entry.
  if (!page.frame() || !page.frame()->config().pageMenu) return nullptr;
  for (const shell::PageMenuSection& s : page.frame()->config().pageMenu->sections)
    for (const shell::PageMenuEntry& e : s.entries)
      if (s.title == section && e.label == label) return &e;
  return nullptr;
}

TEST(AppointmentDetailPageTabs, TheSendAndPrintMenuOfThePrescriptionTabRunsItsEntriesOneAtATime) {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 3, 9, 0));
  a.prescriptionId = 5;
  a.status = QStringLiteral("completed");
  // A second appointment on the same prescription that is still ahead, so that the prescription
  // has one that took place and one to come.
  Appointment next = appointmentAt(12, DateTime::local(2025, 3, 12, 9, 0));
  next.prescriptionId = 5;
  PageUnderTest t(a);
  t.show();
  t.feedPatient();
  Office office;
  office.id = 1;
  office.name = QStringLiteral("Praxis am Markt");
  t.feeds.office.add(office);
  t.feeds.prescription(5).add(prescriptionOf(5, {a, next}));
  // The prescription and its appointments with their details come from two feeds, and both are
  // filled before the menu is used.
  t.feeds.prescriptionAppointmentsOf(5).add(AppointmentItems({withDetails(a), withDetails(next)}));
  settle();
  ASSERT_TRUE(t.page->frame());
  EXPECT_FALSE(t.page->frame()->config().pageMenu) << "only on the prescription tab";
  t.page->showTab(1);
  settle();
  ASSERT_TRUE(t.page->frame()->config().pageMenu);
  QStringList titles;
  for (const shell::PageMenuSection& s : t.page->frame()->config().pageMenu->sections) titles << s.title;
  EXPECT_EQ(titles, (QStringList{"Rezeptscan", "Termine", "Behandlungsbestätigung"}));
  const shell::PageMenuEntry* scanPrint = menuEntry(*t.page, QStringLiteral("Rezeptscan"), QStringLiteral("Drucken"));
  ASSERT_TRUE(scanPrint);
  // The scan's entry stays in the menu but says why it cannot be used, and carries no handler.
  EXPECT_EQ(scanPrint->text, QStringLiteral("Noch kein Rezeptscan vorhanden"));
  EXPECT_FALSE(scanPrint->onPressed) << "a disabled entry runs nothing";

  auto* button = t.page->frame()->findChild<ui::ShareMenuButton*>();
  ASSERT_TRUE(button);
  button->press();
  settle();
  EXPECT_TRUE(button->isPanelOpen());
  snapshot(t.window, QStringLiteral("appointment_detail_send_menu.png"));
  button->hidePanel();

  // While the confirmation prints, the menu is busy and a second request
  // does nothing.
  QPromise<void> gate;
  gate.start();
  // Keeps the output running until finish(), so that the busy state can be looked at.
  t.feeds.outputGate = gate.future();
  const shell::PageMenuEntry* print =
      menuEntry(*t.page, QStringLiteral("Behandlungsbestätigung"), QStringLiteral("Drucken"));
  ASSERT_TRUE(print && print->onPressed);
  print->onPressed();
  settle();
  // First the user ticks the appointments the confirmation lists.
  ui::AppDialog* pick = nullptr;
  for (ui::AppDialog* d : t.window.findChildren<ui::AppDialog*>())
    if (!d->isClosed() && d->params().title == QStringLiteral("Behandlungsbestätigung")) pick = d;
  ASSERT_NE(pick, nullptr);
  // Nothing is printed while the choice of appointments is open; the print starts with its
  // confirmation.
  EXPECT_TRUE(t.feeds.printed.empty());
  pick->confirm();
  settle();
  ASSERT_TRUE(t.page->frame()->config().pageMenu);
  EXPECT_TRUE(t.page->frame()->config().pageMenu->busy);
  snapshot(t.window, QStringLiteral("appointment_detail_send_menu_busy.png"));
  // The return value says that the request was refused, and the single print counted after the
  // gate opens shows that it was not kept for later either.
  EXPECT_FALSE(t.page->runMenuEntry(MenuCall::printConfirmation));
  gate.finish();
  settle();
  ASSERT_EQ(t.feeds.printed.size(), 1u);
  EXPECT_TRUE(t.feeds.printed[0].first.startsWith(QStringLiteral("Behandlungsbestaetigung")));
  EXPECT_FALSE(t.page->frame()->config().pageMenu->busy);
  // With the print done the menu takes requests again. This one ends among the saved files, not
  // among the printed ones.
  EXPECT_TRUE(t.page->runMenuEntry(MenuCall::downloadOverview));
  settle();
  ASSERT_EQ(t.feeds.saved.size(), 1u);
  EXPECT_TRUE(t.feeds.saved[0].first.startsWith(QStringLiteral("Termine")));
}

TEST(AppointmentDetailPageTabs, TheOtherAppointmentsWithoutPrescriptionAndTheOwnRowLeadsBack) {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));
  a.prescriptionId = 9;
  Appointment earlier = appointmentAt(12, DateTime::local(2025, 3, 3, 9, 0));  // past, still planned
  earlier.prescriptionId = 9;
  Appointment cancelled = appointmentAt(13, DateTime::local(2025, 3, 4, 9, 0));
  cancelled.status = QStringLiteral("canceledByPatient");
  Appointment gone = appointmentAt(14, DateTime::local(2025, 3, 5, 9, 0));
  gone.deleted = true;
  PageUnderTest t(a);
  t.show();
  t.feedPatient();
  // The last argument makes this the container for appointments without prescription, which turns
  // the second tab into "Weitere Termine".
  t.feeds.prescription(9).add(prescriptionOf(9, {a, earlier, cancelled, gone}, true));
  AppointmentItems orphanItems({withDetails(a), withDetails(earlier)});
  t.feeds.prescriptionAppointmentsOf(9).add(orphanItems);
  settle();
  ASSERT_EQ(t.page->tabLabels().value(1), QStringLiteral("Weitere Termine"));
  t.page->showTab(1);
  settle();
  QWidget* table = t.page->tabContent(DetailTab::moreAppointments);
  ASSERT_TRUE(table);
  const QStringList texts = labelsIn(table);
  EXPECT_TRUE(texts.contains(QStringLiteral("12.03.2025 09:00")));
  EXPECT_TRUE(texts.contains(QStringLiteral("03.03.2025 09:00")));
  // Appointment 14 is part of the list the prescription was fed with, so it is its deleted mark
  // that keeps it out of the table.
  EXPECT_FALSE(texts.contains(QStringLiteral("05.03.2025 09:00"))) << "a deleted appointment is not listed";
  snapshot(t.window, QStringLiteral("appointment_detail_orphan.png"));
  EXPECT_FALSE(t.page->sendMenu()) << "no send and print menu for appointments without prescription";
  auto* own = table->findChild<QPushButton*>(QStringLiteral("orphan_row_11"));
  ASSERT_TRUE(own);
  // The own row leads with the arrow icon; the others carry none.
  auto* arrow = own->findChild<ui::AppIcon*>(QStringLiteral("orphan-own-arrow"));
  ASSERT_TRUE(arrow);
  EXPECT_EQ(int(arrow->glyph().codePoint), 0xE5C8) << "arrow_forward";
  EXPECT_NE(arrow->effectiveColor(), QColor(Qt::white)) << "seen on the white card";
  auto* other = table->findChild<QPushButton*>(QStringLiteral("orphan_row_12"));
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->findChild<ui::AppIcon*>(QStringLiteral("orphan-own-arrow")));
  own->click();
  settle();
  // The page already shows this appointment, so its own row leads to the overview tab instead of
  // opening the same page again.
  EXPECT_EQ(t.page->model().state().selectedTabIndex, 0);
}

TEST(AppointmentDetailPageActions, TheTreatmentsChoiceScrollsWithin320Pixels) {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));
  a.prescriptionId = 5;
  PageUnderTest t(a);
  t.show();
  t.feedPatient();
  PrescriptionWithDetails rx = prescriptionOf(5, {a});
  // Twelve entries, to give the dialog a list worth scrolling.
  for (qint64 id = 1; id <= 12; ++id) {
    Treatment treatment;
    treatment.id = id;
    treatment.name = QStringLiteral("Behandlung %1").arg(id);
    rx.treatments << treatment;
  }
  t.feeds.prescription(5).add(rx);
  settle();
  // The treatment card's "Behandlungen Hinzufügen" opens the choice.
  auto* add = t.page->findChild<QPushButton*>(QStringLiteral("add_Behandlungen"));
  ASSERT_TRUE(add);
  add->click();
  settle();
  ui::AppDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Behandlungen"));
  auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("treatments_scroll"));
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->maximumHeight(), 320);
  // The last treatment has its box inside the scroll area: a long list is scrolled, not cut off.
  EXPECT_TRUE(scroll->findChild<QCheckBox*>(QStringLiteral("treatment_Behandlung 12")));
  tolvane::testing::keepScreenshot(dialog, "appointment_page_treatments_choice");
  dialog->closeWith(std::nullopt);
  settle();
}

TEST(AppointmentDetailPageTabs, WithoutOtherAppointmentsTheTabSaysSoBesideACalendarIcon) {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));
  a.prescriptionId = 9;
  PageUnderTest t(a);
  t.show();
  t.feedPatient();
  t.feeds.prescription(9).add(prescriptionOf(9, {}, true));
  // The feed does hold one appointment, but it is the one the page shows. It does not count as
  // another, so the tab has to show its empty text.
  t.feeds.prescriptionAppointmentsOf(9).add(AppointmentItems({withDetails(a)}));
  settle();
  ASSERT_EQ(t.page->tabLabels().value(1), QStringLiteral("Weitere Termine"));
  t.page->showTab(1);
  settle();
  QWidget* table = t.page->tabContent(DetailTab::moreAppointments);
  ASSERT_TRUE(table);
  EXPECT_TRUE(labelsIn(table).contains(QStringLiteral("Keine weiteren Termine")));
  auto* icon = table->findChild<ui::AppIcon*>(QStringLiteral("orphan-empty-icon"));
  ASSERT_TRUE(icon);
  EXPECT_EQ(int(icon->glyph().codePoint), 0xEBCC) << "the calendar icon";
}

TEST(AppointmentDetailPageTabs, TheReportsTabListsThePrescriptionsReportsWithThisAppointmentMarked) {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));
  a.prescriptionId = 5;
  a.status = QStringLiteral("completed");
  a.report = QStringLiteral("Heute: Mobilisation LWS");
  Appointment earlier = appointmentAt(12, DateTime::local(2025, 3, 3, 9, 0));  // past, still planned, no report
  earlier.prescriptionId = 5;
  PageUnderTest t(a);
  t.show();
  // Both appointments are listed, although the earlier one has no report; the card of the
  // appointment shown on the page is found by its own name.
  t.feedPatient();
  t.feeds.prescription(5).add(prescriptionOf(5, {a, earlier}));
  t.feeds.prescriptionAppointmentsOf(5).add(AppointmentItems({withDetails(a), withDetails(earlier)}));
  settle();
  const int index = int(t.page->tabLabels().indexOf(QStringLiteral("Berichte")));
  ASSERT_GE(index, 0);
  t.page->showTab(index);
  settle();
  QWidget* tab = t.page->tabContent(DetailTab::reports);
  ASSERT_TRUE(tab);
  const QStringList texts = labelsIn(tab);
  EXPECT_TRUE(texts.contains(QStringLiteral("03.03.2025 09:00"))) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("Heute: Mobilisation LWS")));
  EXPECT_TRUE(tab->findChild<QWidget*>(QStringLiteral("report_card_current")));
  EXPECT_FALSE(tab->findChild<QWidget*>(QStringLiteral("not-built")));
}

TEST(AppointmentDetailPageTabs, HeilpraktikerPositionsListAndRemove) {
  Therapist hp = therapist(3, QStringLiteral("Hanna"));
  hp.roles = QStringLiteral("heilpraktiker");
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));
  a.type = QStringLiteral("heilpraktiker");
  AppointmentHeilpraktikerItem first;
  first.id = 1;
  first.type = QStringLiteral("GOÄ");
  first.code = QStringLiteral("1");
  first.isAnalog = true;
  first.name = QStringLiteral("Beratung");
  first.priceCents = 1234567;
  // Starts as a copy, so everything that differs has to be set again, the analog mark included; it
  // would otherwise be carried over from the first position.
  AppointmentHeilpraktikerItem second = first;
  second.id = 2;
  second.type = QStringLiteral("GebüH");
  second.code = QStringLiteral("4");
  second.isAnalog = false;
  second.name = QStringLiteral("Eingehende Untersuchung");
  second.priceCents = 2050;
  second.sortOrder = 1;

  ServiceLocator locator;
  locator.registerSingleton<ui::ToastService>(std::make_shared<RecordingToasts>());
  Feeds feeds;
  feeds.storedItems = {first, second};
  QWidget window;
  window.resize(1280, 860);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new AppointmentDetailPage(locator, feeds.sources(), withDetails(a, hp));
  layout->addWidget(page);
  window.show();
  settle();
  ASSERT_EQ(page->tabLabels(), (QStringList{"Übersicht", "Anamnese", "Heilpraktiker", "Bilder / Videos"}));
  page->showTab(2);
  settle();
  QWidget* table = page->tabContent(DetailTab::heilpraktiker);
  ASSERT_TRUE(table);
  const QStringList texts = labelsIn(table);
  // Worked examples: the analog mark puts an a behind the code, so GOÄ 1 becomes "GOÄ 1a"; 1234567
  // cents become "12345,67 €", without a separator for the thousands, and 2050 cents "20,50 €".
  for (const char* expected : {"GOÄ 1a", "12345,67 €", "GebüH 4", "20,50 €", "Ziffer", "Bezeichnung", "Preis"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
  snapshot(window, QStringLiteral("appointment_detail_heilpraktiker.png"));
  // "Position bearbeiten": an unreadable price stores 0, the analog box its value.
  page->editPosition(1);
  settle();
  ui::AppDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  auto* price = dialog->findChild<QLineEdit*>(QStringLiteral("fee_position_price"));
  auto* analog = dialog->findChild<QCheckBox*>(QStringLiteral("fee_position_analog"));
  ASSERT_TRUE(price && analog);
  // The field is filled with the stored price in the German form, without the currency sign.
  EXPECT_EQ(price->text(), QStringLiteral("20,50"));
  price->setText(QStringLiteral("zwanzig"));
  analog->setChecked(true);
  dialog->confirm();
  settle();
  ASSERT_EQ(feeds.replacedItems.size(), 1u);
  EXPECT_EQ(feeds.replacedItems[0][1].priceCents, 0);
  EXPECT_TRUE(feeds.replacedItems[0][1].isAnalog);
  // Emptied so that the removal below is counted from zero.
  feeds.replacedItems.clear();
  // The tab's content is fetched again after the edit, because the page may have built it anew;
  // the earlier pointer is not to be relied on.
  table = page->tabContent(DetailTab::heilpraktiker);
  auto* remove = table->findChild<QPushButton*>(QStringLiteral("position_remove_0"));
  ASSERT_TRUE(remove);
  remove->click();
  settle();
  ASSERT_EQ(feeds.replacedItems.size(), 1u);
  ASSERT_EQ(feeds.replacedItems[0].size(), 1);
  EXPECT_EQ(feeds.replacedItems[0][0].code, QStringLiteral("4"));
  // The remaining position had sort order 1 and moves up to 0: the list is numbered again by place
  // when one is removed.
  EXPECT_EQ(feeds.replacedItems[0][0].sortOrder, 0);
  delete page;
}

TEST(AppointmentDetailPageTabs, TheMediaTabShowsItsEmptyStateThenTheGridAndOffersTheUpload) {
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)));
  t.show();
  t.feedPatient();
  t.page->showTab(2);
  settle();
  EXPECT_EQ(t.page->actionLabels(), QStringList{"Hochladen"}) << "capture needs the camera pages";
  EXPECT_TRUE(labelsIn(t.page->tabContent(DetailTab::media))
                  .contains(QStringLiteral("Noch keine Bilder, Videos oder Dokumente vorhanden.")));
  // The pictures arrive while the tab is open, and the tab must change from the empty text to the
  // grid by itself.
  t.feeds.media.add(fivePicturesOfPatient7());
  settle();
  QWidget* gallery = t.page->tabContent(DetailTab::media);
  ASSERT_TRUE(gallery);
  EXPECT_TRUE(gallery->findChild<QPushButton*>(QStringLiteral("media_4")));
  // Pictures whose address is not known load nothing: a pale box of the primary colour.
  auto* first = gallery->findChild<QPushButton*>(QStringLiteral("media_0"));
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->findChild<ui::SupabaseImage*>());
  QWidget* pale = first->findChild<QWidget*>(QStringLiteral("media_no_picture"));
  ASSERT_TRUE(pale);
  // As the window shows it: 20 % of the primary colour over the white card.
  const QImage shown = t.window.grab().toImage();
  // Sampled in the middle of the box but close to its upper edge, 4 pixels down, away from its
  // centre.
  const QColor seen = shown.pixelColor(pale->mapTo(&t.window, QPoint(pale->width() / 2, 4)));
  const QColor primary = ui::primaryColor(pale);
  // Mixes one colour channel at 20 % with white. A channel of 100 gives 0.2 * 100 + 0.8 * 255 =
  // 224, and a channel of 0 gives 204. The tolerance of 6 in the checks leaves room for rounding.
  const auto blended = [](int c) { return int(std::lround(0.2 * c + 0.8 * 255)); };
  EXPECT_NEAR(seen.red(), blended(primary.red()), 6);
  EXPECT_NEAR(seen.green(), blended(primary.green()), 6);
  EXPECT_NEAR(seen.blue(), blended(primary.blue()), 6);
  snapshot(t.window, QStringLiteral("appointment_detail_media.png"));
}

TEST(AppointmentDetailPageTabs, TheMediaGridsColumnsFollowItsOwnWidthWithSquareTiles) {
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)));
  t.show();
  t.feedPatient();
  t.page->showTab(2);
  settle();
  t.feeds.media.add(fivePicturesOfPatient7());
  settle();
  QWidget* grid = t.page->tabContent(DetailTab::media)->findChild<QWidget*>(QStringLiteral("media_grid"));
  ASSERT_TRUE(grid);
  // The grid's own width decides, not the page's: the card may stand beside another.
  for (const auto& [width, columns] : {std::pair{599, 2}, std::pair{600, 3}, std::pair{899, 3}, std::pair{900, 4}}) {
    grid->resize(width, grid->heightForWidth(width));
    QSet<int> lefts;
    for (int i = 0; i < 5; ++i) {
      auto* tile = grid->findChild<QPushButton*>(QStringLiteral("media_%1").arg(i));
      ASSERT_TRUE(tile) << i;
      lefts.insert(tile->x());
      EXPECT_EQ(tile->width(), tile->height()) << width << " " << i;
    }
    EXPECT_EQ(lefts.size(), columns) << width;
    // The side comes from an integer division after the gaps of 12 are taken off. At 599 it is
    // (599 - 12) / 2 = 293, at 600 (600 - 24) / 3 = 192, at 899 (899 - 24) / 3 = 291 and at 900
    // (900 - 36) / 4 = 216. The second tile starts one side and one gap from the left.
    const int side = (width - (columns - 1) * 12) / columns;
    EXPECT_EQ(grid->findChild<QPushButton*>(QStringLiteral("media_1"))->x(), side + 12) << width;
  }
}

TEST(AppointmentDetailPageTabs, WhileTheMediaAreReadTheProgressStandsWhereTheGridWill) {
  QPromise<void> gate;
  gate.start();
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)));
  // Set before show(), because showing the page starts the read that the gate has to hold.
  t.feeds.mediaRefreshGate = gate.future();
  t.show();
  t.feedPatient();
  t.page->showTab(2);
  PatientImage image;
  image.id = 1;
  image.patientId = 7;
  image.imagePath = QStringLiteral("patients/1/7/a.jpg");
  // A picture is already in the feed while the read still runs. The progress must win over it, or
  // the grid would appear and then change under the user's hand.
  t.feeds.media.add(QList<PatientImage>{image});
  settle();
  ASSERT_TRUE(t.page->state().isImagesLoading);
  QWidget* tab = t.page->tabContent(DetailTab::media);
  ASSERT_TRUE(tab);
  EXPECT_TRUE(tab->findChild<QWidget*>(QStringLiteral("media_loading")));
  EXPECT_FALSE(tab->findChild<QWidget*>(QStringLiteral("media_grid"))) << "no grid while the media are read";
  gate.finish();
  settle();
  // The end of the read changes what the tab shows, so its content is fetched again.
  tab = t.page->tabContent(DetailTab::media);
  EXPECT_FALSE(tab->findChild<QWidget*>(QStringLiteral("media_loading")));
  EXPECT_TRUE(tab->findChild<QWidget*>(QStringLiteral("media_grid")));
}

TEST(AppointmentDetailPageTabs, TheMediaTabTellsVideosAndDocumentsByTheirKindAndDecodesNoneAsAPicture) {
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)));
  t.show();
  t.feedPatient();
  t.page->showTab(2);
  settle();
  const auto medium = [](qint64 id, const char* path, const char* type, const char* title) {
    PatientImage m;
    m.id = id;
    m.patientId = 7;
    m.imagePath = QString::fromUtf8(path);
    // Each medium gets an address, unlike those of fivePicturesOfPatient7(). A tile that loads no
    // picture therefore does so because of its kind.
    m.imageUrl = QStringLiteral("http://127.0.0.1:9/storage/v1/object/public/images/") + m.imagePath;
    m.mediaType = QString::fromUtf8(type);
    if (*title) m.title = QString::fromUtf8(title);
    return m;
  };
  // Media 2 and 3 are typed as image although their files are a video and a document; the file
  // name decides for them. Their endings are in capitals, so the comparison must not depend on
  // case.
  t.feeds.media.add(QList<PatientImage>{medium(1, "patients/1/7/a.webm", "video", ""),
                                        medium(2, "patients/1/7/b.MP4", "image", "Gangbild"),
                                        medium(3, "patients/1/7/c.PDF", "image", "Befund"),
                                        medium(4, "patients/1/7/d.jpg", "image", "")});
  settle();
  QWidget* gallery = t.page->tabContent(DetailTab::media);
  ASSERT_TRUE(gallery);
  const auto tile = [&](int i) { return gallery->findChild<QPushButton*>(QStringLiteral("media_%1").arg(i)); };
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(tile(i)) << i;
  // The two videos (one by its type, one by its file name) say what they
  // are; the document (by its file name; rows typed "document" stay off
  // this tab) shows its first page from its stored address, filling the
  // tile; only the picture is loaded as a picture.
  for (int i : {0, 1}) {
    EXPECT_TRUE(tile(i)->findChild<QWidget*>(QStringLiteral("media_kind_video"))) << i;
    EXPECT_FALSE(tile(i)->findChild<ui::SupabaseImage*>()) << i;
    EXPECT_FALSE(tile(i)->findChild<ui::StoredPdfThumbnail*>()) << i;
    EXPECT_TRUE(labelsIn(tile(i)).contains(QStringLiteral("Video"))) << i;
  }
  auto* firstPage = tile(2)->findChild<ui::StoredPdfThumbnail*>();
  ASSERT_TRUE(firstPage);
  EXPECT_EQ(firstPage->address(), QStringLiteral("http://127.0.0.1:9/storage/v1/object/public/images/patients/1/7/c.PDF"));
  EXPECT_EQ(firstPage->geometry(), tile(2)->rect());
  EXPECT_FALSE(tile(2)->findChild<ui::SupabaseImage*>());
  EXPECT_TRUE(tile(3)->findChild<ui::SupabaseImage*>());
  // A title lies over its tile's lower edge, across the whole tile, in white.
  EXPECT_TRUE(labelsIn(tile(1)).contains(QStringLiteral("Gangbild")));
  EXPECT_TRUE(labelsIn(tile(2)).contains(QStringLiteral("Befund")));
  for (int i : {1, 2}) {
    auto* caption = tile(i)->findChild<QLabel*>(QStringLiteral("media_title"));
    ASSERT_TRUE(caption) << i;
    // The caption ends exactly at the tile's lower edge and is as wide as the tile, but stays
    // below half its height, so the picture remains visible.
    EXPECT_EQ(caption->geometry().bottom(), tile(i)->rect().bottom()) << i;
    EXPECT_EQ(caption->width(), tile(i)->width()) << i;
    EXPECT_LT(caption->height(), tile(i)->height() / 2) << i;
    const QImage drawn = caption->grab().toImage();
    // Taken from the lowest row of pixels in the middle. A lightness below 80 of 255 there gives
    // the white title enough contrast on a bright picture too.
    const QColor ink = drawn.pixelColor(drawn.width() / 2, drawn.height() - 1);
    EXPECT_LT(ink.lightness(), 80) << i << ": the shade is darkest at the edge";
  }
  EXPECT_FALSE(tile(0)->findChild<QLabel*>(QStringLiteral("media_title"))) << "no title, no caption";
  snapshot(t.window, QStringLiteral("appointment_detail_media_kinds.png"));
}

// A medium the patient sent carries the mark "Vom Patienten" in its tile's
// top left corner, with the patient's note in its tooltip; the practice's
// own medium, whatever its name holds, does not.
TEST(AppointmentDetailPageTabs, TheMediaTabMarksWhatThePatientSent) {
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)));
  t.show();
  t.feedPatient();
  t.page->showTab(2);
  settle();
  const auto medium = [](qint64 id, const char* path, const char* note) {
    PatientImage m;
    m.id = id;
    m.patientId = 7;
    m.imagePath = QString::fromUtf8(path);
    m.createdAt = DateTime::local(2025, 3, 10, 8, 0);
    // Notes are set if there is one. The first has blanks at both ends, which the tooltip is
    // expected to leave out.
    if (*note) m.note = QString::fromUtf8(note);
    return m;
  };
  // The first and third names begin with patient_upload_ and are marked, picture and document
  // alike. The second holds the same words in another order and is not, so a search for "patient"
  // alone would be wrong.
  t.feeds.media.add(QList<PatientImage>{medium(1, "patients/1/7/patient_upload_knie.jpg", " Nach dem Sturz "),
                                        medium(2, "patients/1/7/upload_patient_1.jpg", ""),
                                        medium(3, "patients/1/7/patient_upload_befund.pdf", "")});
  settle();
  QWidget* gallery = t.page->tabContent(DetailTab::media);
  ASSERT_TRUE(gallery);
  const auto badgeOf = [&](int i) -> ui::Pill* {
    auto* tile = gallery->findChild<QPushButton*>(QStringLiteral("media_%1").arg(i));
    return tile ? tile->findChild<ui::Pill*>(QStringLiteral("patient_upload_badge")) : nullptr;
  };
  // The badge's name, place and size are checked on both marked tiles: 6 pixels from the left and
  // from the top, and really visible, not merely created.
  for (int i : {0, 2}) {
    ui::Pill* badge = badgeOf(i);
    ASSERT_NE(badge, nullptr) << i;
    EXPECT_EQ(badge->params().label, QStringLiteral("Vom Patienten"));
    EXPECT_EQ(badge->pos(), QPoint(6, 6));
    EXPECT_FALSE(badge->size().isEmpty());
    EXPECT_TRUE(badge->isVisible()) << i;
  }
  EXPECT_EQ(badgeOf(0)->params().tooltip,
            std::optional<QString>(QStringLiteral("Vom Patienten über die Patienten-App gesendet am 10.03.2025\n„Nach dem Sturz\"")));
  EXPECT_EQ(badgeOf(1), nullptr);
  snapshot(t.window, QStringLiteral("appointment_detail_media_patient_upload.png"));
}

// The records' views as the appointment page asks for them: the answers
// card is a text the test lets grow, as a card does once its data arrives.
class GrowingAnswersCard : public tolvane::testing::InertRecordStore {
 public:
  // The page may ask for this tab as well; an empty widget is enough, as the test looks at the
  // answers card.
  QWidget* createMediaTab(shell::PatientMediaTabParams) override { return new QWidget; }
  QWidget* createAnamnesisCard(shell::AnamnesisCardParams) override {
    card = new QLabel(QStringLiteral("Anamnese"));
    // With word wrap the height of the label depends on its width, as with a real card of answers,
    // so the layout has to ask for it again when the text changes.
    card->setWordWrap(true);
    return card;
  }
  // The page owns the card and may delete it. The guarded pointer then turns null instead of
  // dangling.
  QPointer<QLabel> card;
};

// The tab "Anamnese" is the appointment's forms column: the answers card
// alone in the form page layout (no section navigation here) and the card
// of the appointment's examinations right under it; the answers card
// growing pushes the examination card down.
TEST(AppointmentDetailPageTabs, TheAnamnesisTabLaysTheFormsOutAboveTheExaminationCard) {
  // Registers the card maker for the length of the test. The destructor takes it away again even
  // if an ASSERT leaves the test early, and since maker is declared before the page, it outlives
  // the page.
  struct CardMaker {
    CardMaker() {
      registerExaminationCard([](QWidget*, Patient, QList<Examination> examinations, QWidget* parent) -> QWidget* {
        auto* card = new QLabel(QStringLiteral("%1 Untersuchung").arg(examinations.size()), parent);
        card->setObjectName(QStringLiteral("examination-card"));
        return card;
      });
    }
    ~CardMaker() { registerExaminationCard({}); }
  } maker;
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)));
  auto views = std::make_shared<GrowingAnswersCard>();
  // Registered in the locator after the page was built but before it is shown and the tab is
  // opened, which is when the views are asked for.
  t.locator.registerSingleton<shell::PatientRecordViews>(views);
  t.show();
  t.feedPatient();
  Examination examination;
  examination.id = 5;
  examination.patientId = 7;
  examination.appointmentId = 11;
  examination.formName = QStringLiteral("Befund Knie");
  examination.createdAt = DateTime::local(2025, 3, 12, 9, 20);
  t.feeds.examinations.add(QList<Examination>{examination});
  settle();
  const int tab = int(t.page->tabLabels().indexOf(QStringLiteral("Anamnese")));
  ASSERT_GE(tab, 0);
  t.page->showTab(tab);
  settle();
  ASSERT_TRUE(views->card);
  auto* layout = qobject_cast<ui::FormPageLayout*>(views->card->parentWidget());
  ASSERT_TRUE(layout) << "the answers card stands in the form page layout";
  EXPECT_EQ(layout->arrangement(), ui::FormPageArrangement::secondOnly);
  EXPECT_EQ(views->card->geometry(), layout->rect());
  QWidget* column = t.page->tabContent(DetailTab::anamnesis);
  ASSERT_TRUE(column);
  EXPECT_EQ(layout->parentWidget(), column);
  auto* examinations = column->findChild<QLabel*>(QStringLiteral("examination-card"));
  ASSERT_TRUE(examinations);
  EXPECT_EQ(examinations->text(), QStringLiteral("1 Untersuchung"));
  // QRect::bottom() is the last row inside the rectangle, so plus 1 is the first one below it: the
  // card follows without a gap.
  EXPECT_EQ(examinations->y(), layout->geometry().bottom() + 1);
  const int before = layout->height();
  // Thirty lines take far more than the 100 pixels asked for below, whatever the font. Layout and
  // card must grow together, and the examination card must move down by as much.
  views->card->setText(QStringList(30, QStringLiteral("Beschwerden seit März")).join(QLatin1Char('\n')));
  settle();
  EXPECT_GT(layout->height(), before + 100);
  EXPECT_EQ(views->card->height(), layout->height());
  EXPECT_EQ(examinations->y(), layout->geometry().bottom() + 1);
}

// A computer whose camera list is empty.
class NoCameras : public capture::CameraFacility {
 public:
  QStringList listCameras() override { return {}; }
  std::unique_ptr<capture::CameraDevice> camera(const QString&) override { return nullptr; }
};

TEST(AppointmentDetailPageActions, PhotoWithoutACameraOffersThePictureFromTheDevice) {
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0)));
  t.locator.registerSingleton<capture::CameraFacility>(std::make_shared<NoCameras>());
  int picks = 0;
  // Takes the place of the system's file dialog, which would block the test. It counts the calls
  // and returns nothing, as if the user had cancelled, so no upload follows.
  ui::setImageFilePickerForTesting([&picks](QWidget*) -> std::optional<ui::PickedImageFile> {
    ++picks;
    return std::nullopt;
  });
  t.show();
  t.feedPatient();
  t.page->showTab(2);
  settle();
  ASSERT_TRUE(t.page->pressAction(QStringLiteral("Fotografieren")));
  settle();
  ui::AppDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(labelsIn(dialog).contains(QStringLiteral("Keine Kamera gefunden.")));
  auto* pick = dialog->findChild<ui::AppButton*>(QStringLiteral("capture_camera_pick_instead"));
  ASSERT_TRUE(pick) << "only the no-camera text, no way on";
  EXPECT_TRUE(pick->isVisibleTo(dialog));
  pick->click();
  settle();
  // The camera's dialog must be gone before the file choice opens, so that the two do not lie over
  // each other.
  EXPECT_FALSE(openDialog()) << "the camera's dialog closes for the file pick";
  EXPECT_EQ(picks, 1);
  // The picker refers to the local counter, so it is removed before that goes out of scope.
  ui::setImageFilePickerForTesting({});
}

TEST(AppointmentDetailPageActions, MoveToAnotherPrescriptionWarnsAboutAnOverfullTargetAndMoves) {
  Appointment a = appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0));
  a.prescriptionId = 5;
  PageUnderTest t(a);
  t.show();
  t.feedPatient();
  QList<Appointment> nine;
  // Ten appointments with the ids 100 to 109, on the first ten days of February. The prescription
  // is for ten, so it is full and the moved appointment would be the eleventh.
  for (int i = 0; i < 10; ++i) nine << appointmentAt(100 + i, DateTime::local(2025, 2, 1 + i, 9, 0));
  const PrescriptionWithDetails full = prescriptionOf(6, nine);
  t.feeds.prescription(5).add(prescriptionOf(5, {a}));
  t.feeds.patientPrescriptions.add(PrescriptionItems({std::make_shared<const PrescriptionWithDetails>(prescriptionOf(5, {a})),
                                                      std::make_shared<const PrescriptionWithDetails>(full)}));
  settle();
  ASSERT_TRUE(t.page->actionLabels().contains(QStringLiteral("Auf anderes Rezept")));
  EXPECT_TRUE(t.page->pressAction(QStringLiteral("Auf anderes Rezept")));
  settle();
  ui::AppDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Auf anderes Rezept verschieben"));
  // A full target is not refused. The dialog warns and names the button accordingly, and
  // confirming it writes the move like any other.
  EXPECT_EQ(dialog->params().confirmLabel, QStringLiteral("Trotzdem verschieben"));
  EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("move_prescription_overflow_warning")));
  snapshot(t.window, QStringLiteral("appointment_detail_move.png"));
  dialog->confirm();
  settle();
  ASSERT_EQ(t.feeds.updates.size(), 1u);
  EXPECT_EQ(t.feeds.updates[0].prescriptionId, std::optional<qint64>(6));
}

}  // namespace
}  // namespace tolvane::appointmentdetail

namespace tolvane::appointmentdetail {
namespace {

using namespace testing;

// Chooses `status` in the open status dialog and saves.
void saveStatus(AppointmentStatus status) {
  // The ASSERTs here leave this helper, not the test that called it. The caller therefore checks
  // for itself what was written.
  ui::AppDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  auto* body = dialog->findChild<ui::AppointmentStatusBody*>();
  ASSERT_TRUE(body);
  body->choose(status);
  settle();
  // Choosing a status may already close the dialog or bring up another one. Confirming is right as
  // long as the same dialog is still open; otherwise the confirmation would answer a question that
  // the test wants to look at.
  if (ui::AppDialog* still = openDialog(); still == dialog) dialog->confirm();
  settle();
}

TEST(AppointmentDetailPageActions, ANoShowAsksForTheNoShowInvoiceOnlyAfterItWasWritten) {
  const Appointment past = appointmentAt(11, DateTime::local(2025, 3, 10, 8, 0));
  {
    SCOPED_TRACE("written");
    PageUnderTest t(past);
    t.show();
    t.page->openStatusChange();
    settle();
    saveStatus(AppointmentStatus::didNotShowUp);
    // The write is checked before the dialog, which fixes the order: first the status is stored,
    // then the page asks about the invoice.
    ASSERT_EQ(t.feeds.updates.size(), 1u);
    ui::AppDialog* question = openDialog();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->params().title, QStringLiteral("Ausfallrechnung erstellen?"));
    question->cancel();
    settle();
  }
  {
    SCOPED_TRACE("refused");
    PageUnderTest t(past);
    t.feeds.writeSucceeds = false;
    t.show();
    t.page->openStatusChange();
    settle();
    saveStatus(AppointmentStatus::didNotShowUp);
    ui::AppDialog* question = openDialog();
    // Allows for no dialog at all or for a different one. What must not appear after a refused
    // write is the question about an invoice for a no-show that was not stored.
    EXPECT_FALSE(question && question->params().title == QStringLiteral("Ausfallrechnung erstellen?"));
  }
}


// The "Hinweise" card of a deleted patient's appointment takes the other
// cards' error accent, with its rows drawn for that dark ground, as long as
// nothing on it needs attention; a card that needs attention keeps its light
// ground whoever the patient is.
TEST(AppointmentDetailPageView, TheHintsCardTakesTheDeletedPatientsAccentUnlessItNeedsAttention) {
  struct Case {
    const char* name;
    bool patientDeleted;
    DateTime start;
    bool accented;
  };
  // The first two cases differ in the start alone: an appointment that is over without a status
  // needs attention, so its card keeps the light ground although the patient is deleted. The third
  // shows that open consents by themselves give no accent.
  const Case cases[] = {
      {"deleted patient, only consents open", true, DateTime::local(2025, 3, 12, 9, 0), true},
      {"deleted patient, past without status", true, DateTime::local(2025, 3, 10, 8, 0), false},
      {"patient kept, only consents open", false, DateTime::local(2025, 3, 12, 9, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The data are shared and const, so the test changes copies: the item is copied, its patient
    // too, and the changed patient is put back as a new object.
    AppointmentWithDetails item = *withDetails(appointmentAt(11, c.start));
    Patient patient = *item.patient;
    patient.deleted = c.patientDeleted;
    item.patient = std::make_shared<const Patient>(patient);
    PageUnderTest t(std::make_shared<const AppointmentWithDetails>(item));
    t.show();
    settle();
    auto* card = t.page->findChild<ui::TintedCard*>(QStringLiteral("card_Hinweise"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->params().color.has_value(), c.accented);
    if (c.accented && card->params().color) EXPECT_EQ(*card->params().color, ui::errorColor(t.page));
    auto* consents = t.page->findChild<ui::DetailRow*>(QStringLiteral("hint-consents"));
    ASSERT_TRUE(consents);
    // Checked in all three cases, since rows drawn for the wrong ground would be hard to read in
    // either direction.
    EXPECT_EQ(consents->params().inverted, c.accented) << "the rows are drawn for the card's ground";
    if (c.accented) snapshot(t.window, QStringLiteral("appointment_detail_deleted_patient_hints.png"));
  }
}

// The open no-show fee's row says whether the practice's fee applies: in
// percent mode it is taken of the treatment prices for the insurance the
// prescription names (as the no-show invoice bills it), the patient's own
// only without a prescription.
TEST(AppointmentDetailPageView, TheNoShowFeeRowWeighsTheTreatmentsByThePrescriptionsInsurance) {
  struct Case {
    const char* name;
    const char* patientInsurance;
    std::optional<const char*> prescriptionInsurance;  // none: no prescription
    bool feeApplies;
  };
  // In the first two cases patient and prescription disagree, so they show which of the two is
  // asked. The last two have no prescription, and the patient's own insurance decides.
  const Case cases[] = {
      {"self payer, prescription of the statutory insurance", "selfPayer", "law", true},
      {"insured patient, self-paid prescription", "law", "selfPayer", false},
      {"self payer without prescription", "selfPayer", std::nullopt, false},
      {"insured patient without prescription", "law", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Appointment missed = appointmentAt(11, DateTime::local(2025, 3, 10, 8, 0));
    missed.status = QStringLiteral("didNotShowUp");
    if (c.prescriptionInsurance) missed.prescriptionId = 5;
    AppointmentWithDetails item = *withDetails(missed);
    Patient patient = *item.patient;
    patient.insuranceType = QString::fromLatin1(c.patientInsurance);
    item.patient = std::make_shared<const Patient>(patient);
    Treatment kg;
    kg.id = 31;
    kg.name = QStringLiteral("Krankengymnastik");
    // With a fee of 10 percent, 5000 cents give 500 for the statutory insurance, so the fee
    // applies. For self payers 10 percent of 0 is 0, which the row treats as no fee on file.
    kg.priceCents = 5000;
    kg.selfPayPriceCents = 0;  // the practice charges self payers nothing for it
    item.treatments = {kg};
    PageUnderTest t(std::make_shared<const AppointmentWithDetails>(item));
    t.show();
    Office office;
    office.id = 1;
    office.noShowFeeMode = QStringLiteral("percent");
    office.noShowFeePercent = 10;
    t.feeds.office.add(office);
    if (c.prescriptionInsurance) {
      // The prescription's own insurance is set on the fed prescription; the appointment merely
      // refers to it by its id.
      PrescriptionWithDetails rx = prescriptionOf(5, {missed});
      rx.prescription.edit().insuredType = QString::fromLatin1(*c.prescriptionInsurance);
      t.feeds.prescription(5).add(rx);
    }
    settle();
    auto* fee = t.page->findChild<ui::DetailRow*>(QStringLiteral("hint-no-show-fee"));
    ASSERT_TRUE(fee);
    EXPECT_EQ(fee->params().subtitle.value_or(QString()), c.feeApplies ? QStringLiteral("Ausfallrechnung stellen oder mit dem Rezept abrechnen")
                                                   : QStringLiteral("Kein Ausfallhonorar hinterlegt — Betrag von Hand"));
  }
}

// "Erstellen" of the open no-show fee opens the invoice editor for this
// appointment's fee.
TEST(AppointmentDetailPageActions, TheOpenNoShowFeeOpensTheInvoiceEditorForThisAppointment) {
  ui::setReduceMotionOverride(true);
  // Signed in with a practice: the guards let the editor's route open.
  const std::unique_ptr<AuthClient> signedIn = tolvane::testing::signedInClient(1);
  ASSERT_TRUE(signedIn->currentSession().has_value());
  AuthClient& auth = *signedIn;
  shell::registerRoutePage(QString::fromLatin1(shell::InvoiceEditorRoute::kName),
                           [](const shell::RoutePageRequest& r) { return new QWidget(r.parent); });
  shell::RouteTable table([&auth]() -> const AuthClient* { return &auth; });

  ui::loadApplicationFonts();
  ServiceLocator locator;
  locator.registerSingleton<ui::ToastService>(std::make_shared<RecordingToasts>());
  Feeds feeds;
  Appointment missed = appointmentAt(11, DateTime::local(2025, 3, 10, 8, 0));
  missed.status = QStringLiteral("didNotShowUp");
  {
    shell::Navigator navigator(table, {});
    const NavigatedPage opened = pushDetailPage(navigator, locator, feeds, missed);
    AppointmentDetailPage* page = opened.page;
    // The plain page and the appointment page. The editor can then be recognised as a new route on
    // top.
    ASSERT_EQ(navigator.depth(), 2);
    ui::DetailRow* fee = page->findChild<ui::DetailRow*>(QStringLiteral("hint-no-show-fee"));
    ASSERT_TRUE(fee);
    ui::Pill* create = rowAction(fee, QStringLiteral("Erstellen"));
    ASSERT_TRUE(create);
    // The action has to be enabled as well as present, or the tap would have no effect and the
    // wait below would run out.
    ASSERT_TRUE(create->isEnabled());
    ui::testing::tap(create);
    ASSERT_TRUE(tolvane::testing::runUntil([&navigator] {
      return navigator.topRoute() && navigator.topRoute()->name == QLatin1String("InvoiceEditorRoute");
    }));
    const auto* args = navigator.topRoute()->argsAs<shell::InvoiceEditorRouteArgs>();
    ASSERT_TRUE(args);
    // The editor gets the missed appointment and nothing else. A prescription or a patient chosen
    // by hand would be other ways into the same editor, so both have to stay empty.
    EXPECT_EQ(args->noShowAppointmentId, std::optional<qint64>(11));
    EXPECT_FALSE(args->prescriptionId);
    EXPECT_FALSE(args->manualPatientId);
  }
  settle();
  ui::setReduceMotionOverride(std::nullopt);
}

// The therapist named in the header opens the therapist's page.
TEST(AppointmentDetailPageActions, TheTherapistInTheHeaderOpensTheTherapistsPage) {
  PageUnderTest t(appointmentAt(11, DateTime::local(2025, 3, 12, 9, 0), 30, 3));
  t.show();
  settle();
  auto* therapist = t.page->findChild<QLabel*>(QStringLiteral("appointment-header-therapist"));
  ASSERT_TRUE(therapist);
  EXPECT_EQ(therapist->text(), QStringLiteral("Eva Thera"));
  // The name is a plain label, so the hand cursor is what tells the user that it can be clicked.
  EXPECT_EQ(therapist->cursor().shape(), Qt::PointingHandCursor);
  ui::testing::tap(therapist);
  settle();
  EXPECT_EQ(t.feeds.openedTherapists, std::vector<qint64>{3});
}

// The header's status chip is the appointment's state chip: red with its
// reminder while a past appointment has no status or one is running, green
// for planned and completed, blue for the cancelled and missed ones.
TEST(AppointmentDetailPageView, TheHeadersStatusChipShowsTheAppointmentsState) {
  struct Case {
    const char* name;
    DateTime start;
    const char* status;
    const char* label;
    const char* colour;
    const char* tooltipStart;
  };
  // The first three cases have the same stored status, planned, and differ in time: over at 8
  // o'clock, running since 11:45, and two days ahead. What the chip says is therefore worked out
  // from status and clock together.
  const Case cases[] = {
      {"past without status", DateTime::local(2025, 3, 10, 8, 0), "planned", "Status fehlt", "#c34a36",
       "Der Termin liegt in der Vergangenheit"},
      {"running", DateTime::local(2025, 3, 10, 11, 45), "planned", "Findet gerade statt", "#c34a36",
       "Der Termin läuft gerade."},
      {"ahead", DateTime::local(2025, 3, 12, 9, 0), "planned", "Geplant", "#318843", "Der Termin ist geplant."},
      {"completed", DateTime::local(2025, 3, 10, 8, 0), "completed", "Stattgefunden", "#318843",
       "Der Termin hat stattgefunden."},
      {"cancelled by the patient", DateTime::local(2025, 3, 12, 9, 0), "canceledByPatient", nullptr, "#008ea8",
       "Der Termin wurde durch den Patienten abgesagt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Appointment a = appointmentAt(11, c.start);
    a.status = QString::fromLatin1(c.status);
    PageUnderTest t(a);
    t.show();
    settle();
    auto* chip = t.page->findChild<QPushButton*>(QStringLiteral("appointment-header-status"));
    ASSERT_TRUE(chip);
    // The cancelled case gives no label, so its text is left unchecked; colour and tooltip are
    // still compared.
    if (c.label) EXPECT_EQ(chip->text(), QString::fromUtf8(c.label));
    EXPECT_TRUE(chip->styleSheet().contains(QString::fromLatin1(c.colour))) << chip->styleSheet().toStdString();
    EXPECT_TRUE(chip->toolTip().startsWith(QString::fromUtf8(c.tooltipStart))) << chip->toolTip().toStdString();
  }
}

// The header's chip of an issued or paid no-show invoice opens that invoice.
TEST(AppointmentDetailPageActions, TheNoShowInvoiceChipOpensTheInvoice) {
  ui::setReduceMotionOverride(true);
  const std::unique_ptr<AuthClient> signedIn = tolvane::testing::signedInClient(1);
  ASSERT_TRUE(signedIn->currentSession().has_value());
  AuthClient& auth = *signedIn;
  shell::registerRoutePage(QString::fromLatin1(shell::InvoiceDetailRoute::kName),
                           [](const shell::RoutePageRequest& r) { return new QWidget(r.parent); });
  shell::RouteTable table([&auth]() -> const AuthClient* { return &auth; });
  ui::loadApplicationFonts();
  struct Case {
    const char* status;
    const char* chipKey;
  };
  // Issued and paid invoices have chips of their own, found by different names, and both must lead
  // to the invoice.
  const Case cases[] = {
      {"issued", "appointment-header-no-show-invoiced"},
      {"paid", "appointment-header-no-show-paid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ServiceLocator locator;
    locator.registerSingleton<ui::ToastService>(std::make_shared<RecordingToasts>());
    Feeds feeds;
    Appointment missed = appointmentAt(11, DateTime::local(2025, 3, 10, 8, 0));
    missed.status = QStringLiteral("didNotShowUp");
    Invoice invoice;
    invoice.id = 77;
    invoice.type = QStringLiteral("no_show");
    invoice.status = QString::fromLatin1(c.status);
    // The invoice names its appointments in this JSON and carries no appointment field here. The
    // 11 is what ties it to the missed appointment; with another number the header would have no
    // chip for it.
    invoice.notes = QStringLiteral(R"({"appointment_ids": [11]})");
    {
      // Ends within the inner block, so that the pages are gone before feeds and locator of this
      // round are destroyed.
      shell::Navigator navigator(table, {});
      const NavigatedPage opened = pushDetailPage(navigator, locator, feeds, missed);
      AppointmentDetailPage* page = opened.page;
      feeds.invoices.add(QList<Invoice>{invoice});
      settle();
      auto* chip = page->findChild<QPushButton*>(QString::fromLatin1(c.chipKey));
      ASSERT_TRUE(chip);
      EXPECT_EQ(chip->cursor().shape(), Qt::PointingHandCursor);
      ui::testing::tap(chip);
      ASSERT_TRUE(tolvane::testing::runUntil([&navigator] {
        return navigator.topRoute() && navigator.topRoute()->name == QLatin1String("InvoiceDetailRoute");
      }));
      const auto* args = navigator.topRoute()->argsAs<shell::InvoiceDetailRouteArgs>();
      ASSERT_TRUE(args);
      // The route carries the invoice's id, 77, and not that of the appointment the chip stands
      // on.
      EXPECT_EQ(args->invoiceId, 77);
    }
    settle();
  }
  ui::setReduceMotionOverride(std::nullopt);
}

}  // namespace
}  // namespace tolvane::appointmentdetail
