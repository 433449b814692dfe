// The first working day of a new practice, end to end in process: the real
// start-up with every area's registrations, the main window offscreen, the
// local backend on a loopback port, the real navigator, pages and view
// models. Each step waits on the screens and the streams with an upper
// bound that only ends a hung test.
//
// Every step is a test of its own: it walks the steps before it as its
// setting (their checks hold there too, and a failure names the step it
// belongs to), then checks what it adds.

#include "first_day_fixture.h"

#include "../../app/data/tests/RepositoryFixture.h"

#include "AreaRegistrations.h"
#include "MainWindow.h"
#include "access/session/SessionFrame.h"
#include "access/session/SessionHandling.h"
#include "appointmentdetail/AppointmentDetailPage.h"
#include "booking/CalendarBooking.h"
#include "booking/SlotBookingGuard.h"
#include "calendarevents/CalendarNotifiers.h"
#include "calendar/CalendarSlotActions.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarQuickView.h"
#include "calendar/CalendarScreen.h"
#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/sync/SyncProgress.h"
#include "db/DatabaseFile.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"
#include "onboarding/OnboardingFlags.h"
#include "onboarding/OnboardingPage.h"
#include "patients/detail/PatientDetailPage.h"
#include "patients/list/PatientSelectionPage.h"
#include "patients/list/PatientsPage.h"
#include "patients/wizard/PatientWizardPage.h"
#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"
#include "shell/StartupSequence.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RoutePages.h"
#include "staff/TherapistDetailPage.h"
#include "staff/TherapistsPage.h"
#include "staff/WorkingHoursEditor.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/AppointmentStatusDialog.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/FormTextField.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvane {
namespace {

using testing::kTestKey;
using testing::runUntil;

// Each step's upper bound, only to end a hung test.
constexpr int kStepLimitMs = 30000;

// The rows of a backend table as a list, their encrypted fields read.
QList<Json> rowsOf(backend::LocalBackendFixture& fx, const QString& table) {
  // The cipher uses the same key that SetUp gives the fixture as the practice's key, so names,
  // phones and notes come back as plain text and can be compared with what the test typed. Rows
  // marked as deleted are still in this list; activeRows leaves them out.
  const FieldCipher cipher(kTestKey);
  QList<Json> out;
  for (const Json& row : fx.backend().rows(table)) out << cipher.decryptRow(table, row);
  return out;
}

// Deletion is a flag on the row, so a deleted row still sits in the backend's table. A row without
// the flag counts as active. The steps that count rows, such as "exactly one appointment", go
// through here.
QList<Json> activeRows(backend::LocalBackendFixture& fx, const QString& table) {
  QList<Json> out;
  for (const Json& row : rowsOf(fx, table))
    if (!row.value("deleted", false)) out << row;
  return out;
}

// A field that is missing, null or not a string reads as an empty text instead of throwing. A poll
// can therefore compare it at any time and simply goes on until the expected text is there.
QString textOf(const Json& row, const char* field) {
  const auto it = row.find(field);
  return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// 0 stands for "no id": the field is missing, null or not an integer. The ids in FirstDayPractice
// start at 0 as well, so a value other than 0 is the sign that something was really stored.
qint64 idOf(const Json& row, const char* field = "id") {
  const auto it = row.find(field);
  return it != row.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// The latest hour of working time (8:00 to 18:00) on a weekday that has
// begun by now: the slot can be booked and, being under way or over, marked
// as taken place; the calendar shows it without its weekend.
DateTime latestBegunWorkingHour() {
  // The clock is read once and both day and hour come from that one reading, so they cannot fall
  // on two sides of midnight. Wednesday 14:35 gives Wednesday 14:00, Wednesday 21:10 gives
  // Wednesday 17:00, and both Saturday 11:00 and Monday 7:30 give the Friday before at 17:00.
  const QDateTime now = QDateTime::currentDateTime();
  QDate day = now.date();
  // 17 is the last full hour that starts before working time ends at 18:00, so an evening hour
  // such as 21 is brought down to it.
  int hour = std::min(now.time().hour(), 17);
  // Qt counts weekdays from 1 for Monday to 7 for Sunday, so anything above 5 is the weekend.
  // Before 8:00 no working hour of today has begun yet.
  if (day.dayOfWeek() > 5 || now.time().hour() < 8) {
    // The first step back is needed on a weekday morning too, where the loop alone would not move.
    // On a Monday at 7:30 it lands on Sunday, and the loop then walks over Saturday to Friday.
    day = day.addDays(-1);
    while (day.dayOfWeek() > 5) day = day.addDays(-1);
    // On an earlier day the whole working time is over, so its last hour is the latest one begun,
    // whatever the clock says now.
    hour = 17;
  }
  return DateTime::local(day.year(), day.month(), day.day(), hour, 0);
}

// The enabled, shown button of the kit with this label under `root`.
ui::AppButton* buttonLabelled(QWidget* root, const QString& label) {
  // Callers pass the result of a page lookup, which is null while another page is on top or the
  // page is being built. Null in gives null out, so a waiting condition can call this without a
  // check of its own.
  if (!root) return nullptr;
  for (ui::AppButton* b : root->findChildren<ui::AppButton*>())
    if (b->params().label == label && b->isVisibleTo(root->window()) && b->isEnabled()) return b;
  return nullptr;
}

// Types into a field as a person does: the field's own edit handler runs.
// A person types once the synchronisation's card has gone (the first load's,
// or one a long synchronisation shows later): it takes every key while it
// stands over the window, and the steps before reach the field by calls
// that pass under it.
void typeInto(QLineEdit* line, const QString& text) {
  // The notifier tells whether the synchronisation's card is active. As this helper asserts, a
  // failure leaves only this function; callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as
  // well.
  const auto progress = ServiceLocator::instance().get<SyncProgressNotifier>();
  // runUntil lets events run, and in that time the page may be rebuilt and its fields deleted. The
  // guarded pointer turns null then, where the plain one would dangle, so it is checked before the
  // field is touched.
  const QPointer<QLineEdit> field(line);
  ASSERT_TRUE(runUntil([&] { return !progress->isActive(); }, kStepLimitMs))
      << "the synchronisation's card stays over the window";
  ASSERT_TRUE(field) << "the field went while the synchronisation's card showed";
  line->setFocus();
  // With everything selected the typed text replaces what the field held. Step 6 depends on this:
  // the new phone takes the place of the old one instead of being added to it.
  line->selectAll();
  // One key press carries the whole text, which the line edit inserts as user input. Unlike
  // setText, this emits textEdited, so handlers that listen for a person's edits run. sendEvent
  // delivers at once, so the text is in the field when this function returns.
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QCoreApplication::sendEvent(line, &typed);
}

// Unlike buttonLabelled, this also returns a field that is disabled or read-only. A caller that
// needs to type must ask for that itself, as step 6 does.
ui::FormTextField* fieldLabelled(QWidget* root, const QString& label) {
  if (!root) return nullptr;
  for (ui::FormTextField* f : root->findChildren<ui::FormTextField*>())
    if (f->params().label == label && f->isVisibleTo(root->window())) return f;
  return nullptr;
}

// The practice the day starts in: seeded as a new practice looks once its
// first therapist is set up, or made only through the program's own pages
// (the first-start wizard, then the therapist and the working hours on the
// staff area's page).
enum class Practice { seeded, madeOnItsPages };

// GoogleTest puts this text into the test's name, where only letters, digits and underscores may
// stand. The readable wording with spaces is therefore kept apart in PrintTo.
std::string practiceName(const ::testing::TestParamInfo<Practice>& info) {
  return info.param == Practice::seeded ? "seeded" : "madeOnItsPages";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Practice. Without it a failure would show the parameter as a bare value.
void PrintTo(Practice practice, std::ostream* out) {
  *out << (practice == Practice::seeded ? "the seeded practice" : "a practice made on its pages");
}

// The log lines that hold one of the words of the journey's patients
// (whole words: "Muster" is not "Mustervorlage").
QStringList linesNamingJourneyPatients(const QStringList& lines) {
  // The search runs word by word over all lines. A line that holds both a first and a last name
  // matches twice, so it is added only if it is not in the list yet.
  QStringList out;
  for (const QString& word : testing::journeyPatientData()) {
    // A match needs the start or end of the line, or a character that is no word character, on
    // both sides: "name=Muster," matches, "Mustervorlage" does not. The Unicode option makes
    // letters such as "ö" count as word characters, and escaping keeps the dots of a date from
    // matching any character.
    const QRegularExpression whole(QStringLiteral("(^|[^\\w])") + QRegularExpression::escape(word) +
                                   QStringLiteral("($|[^\\w])"),
                                   QRegularExpression::UseUnicodePropertiesOption);
    for (const QString& line : lines)
      if (whole.match(line).hasMatch() && !out.contains(line)) out << line;
  }
  return out;
}

// The helpers form a chain, each calling the one before: the week, the free slot, the patient
// selection, the wizard, the booking, then the tile or the patient list. An ASSERT returns only
// from the function it stands in, so each call in the chain is wrapped in ASSERT_NO_FATAL_FAILURE;
// without that, a failed step would run on and fail again somewhere unrelated. `slot` and `booked`
// carry the chain's results to the checks.
class FirstDay : public ::testing::TestWithParam<Practice> {
 protected:
  // The order matters: folders and environment first, then the practice's key and data, then the
  // start-up. The program must find its settings, the backend's address and the key in place when
  // it runs. Sign-in is not part of this; reachTheWeek does it, so a test can still add data to
  // the backend before the first load.
  void SetUp() override {
    ASSERT_TRUE(folders.isValid());
    // Paths that come from the home and XDG variables now lie in this test's temporary directory,
    // so settings from the machine or from an earlier test cannot leak in. This stands before the
    // preference store is first used.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"}) {
      const QString path = folders.filePath(QString::fromLatin1(name));
      QDir().mkpath(path);
      qputenv(name, path.toUtf8());
    }
    // The key goes into the process environment here and into the start-up's own environment
    // further down. TearDown takes this one out again.
    qputenv("TOLVANE_APP_KEY", kTestKey.toUtf8());
    // The practice's key, which the program takes at sign-in: the one the
    // walk reads the backend's rows with.
    fx.setPracticeKey(fx.officeId(), kTestKey);
    db::clearDatabaseResetForTesting();
    // Without a booked appointment the seeded practice starts with no patient and no appointment,
    // and the later waits for exactly one appointment row count on that. In the other case
    // `practice` keeps its zero ids and empty treatment list until createTherapistOnTheStaffPage
    // fills in the therapist.
    if (GetParam() == Practice::seeded) practice = testing::seedFirstDayPractice(fx, false);
    // This device has accepted the current privacy text: the first-start
    // wizard is the onboarding's own test.
    shell::PreferenceStore().setText(QString::fromLatin1(onboarding::kPrivacyAcceptedKey),
                                     QString::fromLatin1(onboarding::kPrivacyVersion));

    // The key store writes to files inside the temporary directory. The test thus needs no keyring
    // of the desktop, and its keys go away with the folder.
    SecureKeyStore::Options store;
    store.folder = folders.filePath(QStringLiteral("secure"));
    store.configFile = folders.filePath(QStringLiteral("tolvane.conf"));
    store.backend = SecureKeyStore::Backend::File;
    keyStore = std::make_unique<SecureKeyStore>(store);

    host::installAreaRegistrations();
    shell::StartupOptions options;
    // A default-constructed QProcessEnvironment is empty, so the start-up gets exactly the three
    // values set below and none of the machine's variables through it.
    options.environment = QProcessEnvironment();
    options.environment.insert(QStringLiteral("TOLVANE_BACKEND_URL"), fx.baseUrl());
    options.environment.insert(QStringLiteral("TOLVANE_BACKEND_KEY"), fx.anonKey());
    options.environment.insert(QStringLiteral("TOLVANE_APP_KEY"), kTestKey);
    options.settingsFile = store.configFile;
    // The options take a plain pointer and the fixture keeps the ownership. The key store
    // therefore has to outlive the start-up, which the order of the members ensures.
    options.keyStore = keyStore.get();
    options.databaseLocation.supportFolder = folders.filePath(QStringLiteral("support"));
    options.databaseLocation.workingFolder = folders.filePath(QStringLiteral("work"));
    // The test sizes and shows the window itself at the end of SetUp, and registering the URL
    // protocol is turned off because a test run should leave the desktop's settings alone.
    options.setUpWindow = false;
    options.registerUrlProtocol = false;
    shell::StartupHooks hooks;
    hooks.applyTheme = [] { ui::applyTheme(*qApp); };
    hooks.installSessionHandling = [](ServiceLocator& locator) { access::startSessionHandling(locator); };
    startup = std::make_unique<shell::Startup>(window, hooks, options);
    // The start-up is a coroutine that needs the event loop to get on. Its task is kept in a
    // member so that runUntil can let events run and ask whether it has ended.
    running.emplace(startup->run());
    ASSERT_TRUE(runUntil([&] { return running->isReady(); }, kStepLimitMs)) << "the start-up did not end";
    // Having ended is not the same as having succeeded: the outcome must be Running, and otherwise
    // the start-up's own failure text explains why.
    ASSERT_EQ(startup->outcome(), shell::Startup::Outcome::Running) << startup->failureText().toStdString();
    window.resize(1280, 720);
    window.show();
  }

  void TearDown() override {
    // The screen is emptied first, while the services its pages and view models use are still
    // registered. Only then is the locator reset and the start-up shut down. The log is looked at
    // last, so lines written during the shutdown are checked too.
    window.putOnScreen(nullptr);
    ServiceLocator::instance().reset();
    // GoogleTest calls TearDown even when SetUp stopped at a failed assertion, and in that case
    // there may be no start-up yet.
    if (startup) startup->shutdown();
    access::endSessionHandling();
    qunsetenv("TOLVANE_APP_KEY");
    // Toasts may name the patient on screen; no log line of the whole walk
    // names the journey's patients, their address or birth date.
    const QStringList naming = linesNamingJourneyPatients(journeyLog.lines());
    EXPECT_TRUE(naming.isEmpty()) << "log lines with patient data:\n" << naming.join('\n').toStdString();
  }

  shell::Navigator* navigator() const { return shell::appRouter().navigator(); }
  // An empty name means that there is no navigator or no route yet. The waiting conditions and the
  // failure messages can use it at any moment.
  QString topRoute() const {
    const shell::Navigator* n = navigator();
    return n && n->topRoute() ? n->topRoute()->name : QString();
  }
  // The page on top of the navigator, when it is of that kind. Looked up
  // each time: pages are built anew as routes come and go.
  template <class Page>
  Page* topPageAs() const {
    // The cast gives null when a page of another kind is on top. "This page has opened" is
    // therefore tested throughout by waiting until this lookup is no longer null.
    const shell::Navigator* n = navigator();
    return n ? qobject_cast<Page*>(n->topPage()) : nullptr;
  }
  template <class Args>
  const Args* topArgs() const {
    const shell::Navigator* n = navigator();
    return n && n->topRoute() ? n->topRoute()->argsAs<Args>() : nullptr;
  }
  CalendarScreen* calendarScreen() const { return window.findChild<CalendarScreen*>(); }
  // The page is looked up each time: the scaffold may build its area anew
  // while the first load arrives.
  QList<Therapist> shownTherapists() const {
    // The list is handed out by value, so a caller keeps a valid copy even if the calendar is
    // rebuilt right after. No screen and no loaded therapist look the same: an empty list.
    CalendarScreen* screen = calendarScreen();
    return screen ? screen->model().state().selectedTherapists : QList<Therapist>();
  }
  QStringList toastTexts() const {
    QStringList texts;
    // Only an overlay that already exists is asked, so reading the toasts does not create one. The
    // const_cast is there because the lookup wants a non-const window while this method is const.
    // A toast can be read only as long as its card is in the overlay, which is why checks wait for
    // the text soon after the action.
    if (ui::ToastOverlay* overlay = ui::ToastOverlay::existing(const_cast<host::MainWindow*>(&window)))
      for (const ui::ToastCard* card : overlay->cards()) texts << card->content().text;
    return texts;
  }

  // Signs the administrator in as the login page does.
  void signIn() {
    auto client = ServiceLocator::instance().get<BackendClient>();
    bool done = false;
    // Everything the coroutine needs comes as a parameter, since parameters are copied into its
    // frame. Captures would live in the lambda object, which is gone at the end of this statement
    // while the sign-in is still waiting. The pointer to `done` stays valid because the function
    // does not return normally before the flag is set.
    auto signingIn = [](std::shared_ptr<BackendClient> c, QString email, QString password,
                        bool* finished) -> QCoro::Task<void> {
      co_await c->auth().signInWithPassword(email, password);
      *finished = true;
    }(client, fx.admin().email, fx.admin().password, &done);
    // The flag says only that the call has ended. Whether the sign-in worked shows in the next
    // wait, for the calendar or for the first-start wizard.
    ASSERT_TRUE(runUntil([&] { return done; }, kStepLimitMs)) << "step 1: the sign-in did not end";
  }

  onboarding::OnboardingPage* shownOnboarding() const {
    for (onboarding::OnboardingPage* page : window.findChildren<onboarding::OnboardingPage*>())
      if (page->isVisible()) return page;
    return nullptr;
  }

  // The first-start wizard of a new practice, as a person passes it:
  // "Einrichtung starten", the privacy step, then each set-up step skipped
  // or moved on from, up to "Jetzt loslegen".
  void passFirstStartWizard() {
    ASSERT_TRUE(runUntil([&] { return shownOnboarding() != nullptr; }, kStepLimitMs))
        << "step 1: a new practice shows no first-start wizard (top route: " << topRoute().toStdString() << ")";
    // Each round presses one button and then waits up to five seconds for the step to change. The
    // limit of 60 rounds ends the loop when a step cannot be left; the assertion after the loop
    // then names the step it got stuck on.
    for (int round = 0; round < 60 && shownOnboarding(); ++round) {
      onboarding::OnboardingPage* page = shownOnboarding();
      // The step is copied before anything is pressed, because the action may replace or delete
      // the page. The wait at the end of the round compares with this copy and looks the page up
      // anew.
      const OnboardingStep step = page->model().currentStep();
      if (step == OnboardingStep::welcome) {
        auto* start = page->findChild<ui::AppButton*>(QStringLiteral("welcome_start_setup"));
        ASSERT_TRUE(start) << "step 1: the welcome page offers no \"Einrichtung starten\"";
        start->click();
      } else {
        // The plan lists the buttons that the current step offers in its footer. It must live to
        // the end of this branch, since `chosen` points into its list.
        const onboarding::FooterPlan plan = onboarding::footerPlan(page->model(), false);
        // Past the step as a new practice's person does on the first day:
        // what can wait ("Später …", "Ohne …", "Überspringen") waits, a
        // file choice or an outside connection is not made; else on with
        // the step's own button, else any other than "Zurück".
        const auto waits = [](const onboarding::FooterButton& b) {
          return b.label.startsWith(QStringLiteral("Später")) || b.label.startsWith(QStringLiteral("Ohne")) ||
                 b.label == QStringLiteral("Überspringen");
        };
        const auto choosesAFile = [](const onboarding::FooterButton& b) {
          return b.label.contains(QStringLiteral("Datei")) && b.label.endsWith(QStringLiteral("auswählen"));
        };
        // Three passes set the priority, and a pass does nothing once a button is chosen. With
        // "Zurück", "Später …" and a primary "Weiter", the first pass takes "Später …". With
        // "Zurück" and "Weiter" only, the second takes "Weiter". The third is for a step whose
        // primary button is disabled or wants a file. If nothing fits, the round just waits and
        // tries again.
        const onboarding::FooterButton* chosen = nullptr;
        for (const onboarding::FooterButton& b : plan.buttons)
          if (!chosen && b.enabled && waits(b)) chosen = &b;
        for (const onboarding::FooterButton& b : plan.buttons)
          if (!chosen && b.primary && b.enabled && !choosesAFile(b)) chosen = &b;
        for (const onboarding::FooterButton& b : plan.buttons)
          if (!chosen && !b.primary && b.enabled && b.label != QStringLiteral("Zurück")) chosen = &b;
        if (chosen && chosen->action) chosen->action();
      }
      // On when the step has changed, the page is gone, or the run is saving.
      runUntil(
          [&] {
            // The page is fetched again on each poll, as the one from the start of the round may
            // be gone. The result of this wait is not checked: a step that is still saving simply
            // gets another round.
            onboarding::OnboardingPage* now = shownOnboarding();
            return !now || now->model().currentStep() != step;
          },
          5000);
    }
    ASSERT_TRUE(runUntil([&] { return shownOnboarding() == nullptr; }, kStepLimitMs))
        << "step 1: the first-start wizard does not end (at step "
        << (shownOnboarding() ? enumText(shownOnboarding()->model().currentStep()).toStdString() : std::string()) << ")";
    // The calendar's start video is offered only where it can be watched:
    // the shipped help catalogue publishes none, so no dialog stands in the
    // way of the first day.
    QCoreApplication::processEvents();
    EXPECT_FALSE(openDialog() && openDialog()->params().title == QStringLiteral("Dein Start mit Tolvane"))
        << "step 1: the finished wizard offers a start video that cannot be watched here";
  }

  staff::TherapistDetailPage* shownTherapistPage() const {
    for (staff::TherapistDetailPage* page : window.findChildren<staff::TherapistDetailPage*>())
      if (page->isVisible()) return page;
    return nullptr;
  }

  // "Therapeuten" › "Therapeut erstellen", the name, "Speichern"; then on
  // "Arbeitszeiten" the week from 8 to 18 on every day, saved.
  void createTherapistOnTheStaffPage() {
    navigator()->navigate(shell::MainScaffold({shell::TherapistsRoute()}));
    staff::TherapistsPage* list = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
          // The page is looked up on every poll, and the button has to be there too, so the click
          // below does not hit a page that is still loading.
          list = window.findChild<staff::TherapistsPage*>();
          return list && list->isVisible() && buttonLabelled(list, QStringLiteral("Therapeut erstellen"));
        },
        kStepLimitMs))
        << "step 1: the therapists page offers no \"Therapeut erstellen\" (top route: " << topRoute().toStdString()
        << ")";
    buttonLabelled(list, QStringLiteral("Therapeut erstellen"))->click();
    staff::TherapistDetailPage* page = nullptr;
    // The assignment inside the condition is intended: `page` always holds the page found by the
    // latest poll. Saving may put another page object in its place, and an older pointer would
    // then dangle.
    ASSERT_TRUE(runUntil([&] { return (page = shownTherapistPage()) && page->model().isCreateMode(); }, kStepLimitMs))
        << "step 1: \"Therapeut erstellen\" opened no page for a new therapist";
    page->model().firstName()->setText(QStringLiteral("Lea"));
    page->model().lastName()->setText(QStringLiteral("Sommer"));
    ASSERT_TRUE(page->pressAction(QStringLiteral("Speichern")));
    // The page leaving its create mode is the sign that the save went through. Only after that
    // does it have an id to read.
    ASSERT_TRUE(runUntil([&] { return (page = shownTherapistPage()) && !page->model().isCreateMode(); }, kStepLimitMs))
        << "step 1: the new therapist was not saved; the toasts read: "
        << toastTexts().join(QStringLiteral(" | ")).toStdString();
    // From here on this run knows its therapist. The later steps compare the slot's, the
    // appointment's and the schedule's therapist with this id, just as they do with the seeded
    // one.
    practice.therapistId = page->model().shownId().value_or(0);
    practice.therapistName = QStringLiteral("Lea Sommer");

    ASSERT_TRUE(runUntil(
        [&] { return (page = shownTherapistPage()) && page->tabLabels().contains(QStringLiteral("Arbeitszeiten")); },
        kStepLimitMs))
        << "step 1: the new therapist's page has no tab \"Arbeitszeiten\"";
    // The tab is found by its label and not by a fixed number, so a change in the order of the
    // tabs does not open the wrong one.
    page->showTab(int(page->tabLabels().indexOf(QStringLiteral("Arbeitszeiten"))));
    ui::AppButton* edit = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
          page = shownTherapistPage();
          edit = page ? page->findChild<ui::AppButton*>(QStringLiteral("editWorkingHours")) : nullptr;
          return edit && page->model().state().selectedTab ==
                             int(page->tabLabels().indexOf(QStringLiteral("Arbeitszeiten")));
        },
        kStepLimitMs))
        << "step 1: the tab \"Arbeitszeiten\" offers no way to edit the hours (tabs: "
        << (shownTherapistPage() ? shownTherapistPage()->tabLabels().join(QStringLiteral(",")).toStdString() : std::string())
        << "; button " << (edit ? "there" : "missing") << "; texts: "
        << (shownTherapistPage() ? shownTherapistPage()->contentTexts().join(QStringLiteral(",")).left(300).toStdString() : std::string()) << ")";
    edit->click();
    staff::WorkingHoursEditor* editor = nullptr;
    ASSERT_TRUE(runUntil([&] { return (editor = window.findChild<staff::WorkingHoursEditor*>()) != nullptr; },
                         kStepLimitMs))
        << "step 1: no working-hours editor opened";
    // All seven days get the same window, as in the seeded practice. Both variants of the test
    // thus offer the same free slots, whatever day it runs on.
    for (int weekday = 0; weekday < 7; ++weekday)
      ASSERT_TRUE(editor->addWindowTo(0, weekday, staff::TimeWindow{{8, 0}, {18, 0}}));
    // The save is started and not awaited here; the wait below watches the backend instead. One
    // stored row for each weekday makes seven, so a partly stored week does not pass.
    ui::launch(editor->save(), editor);
    ASSERT_TRUE(runUntil([&] { return activeRows(fx, QStringLiteral("therapist_working_hours")).size() == 7; },
                         kStepLimitMs))
        << "step 1: the working hours were not stored; the toasts read: "
        << toastTexts().join(QStringLiteral(" | ")).toStdString();
  }

  // What the day shows must be built: no page's placeholder in sight.
  void expectNothingUnbuiltShown(const char* step) {
    // The text is looked for in plain labels and in the kit's own text widgets, and only where it
    // is visible in the window. The finding is an EXPECT, so the step goes on and can report more.
    const QString unbuilt = QString::fromUtf8(shell::kNotBuiltText);
    QStringList seen;
    for (const QLabel* label : window.findChildren<QLabel*>())
      if (label->isVisibleTo(&window) && label->text().contains(unbuilt)) seen << label->objectName();
    for (const ui::ThemedText* text : window.findChildren<ui::ThemedText*>())
      if (text->isVisibleTo(&window) && text->text().contains(unbuilt)) seen << text->objectName();
    EXPECT_TRUE(seen.isEmpty()) << step << ": a placeholder of a page still to come shows on " << topRoute().toStdString();
  }

  // Step 1: sign in and wait for the therapist's week.
  void reachTheWeek() {
    ASSERT_NO_FATAL_FAILURE(signIn());
    // The wizard shows up only when there is no practice data yet. Creating the therapist leaves
    // the staff area on screen, so this run has to go to the calendar itself, while the seeded one
    // arrives there after the sign-in.
    if (GetParam() == Practice::madeOnItsPages) {
      ASSERT_NO_FATAL_FAILURE(passFirstStartWizard());
      ASSERT_NO_FATAL_FAILURE(createTherapistOnTheStaffPage());
      navigator()->navigate(shell::MainScaffold({shell::CalendarRoute()}));
    }
    ASSERT_TRUE(runUntil([&] { return calendarScreen() && calendarScreen()->isVisible(); }, kStepLimitMs))
        << "step 1: the calendar is not the screen after sign-in (top route: " << topRoute().toStdString() << ")";
    // The calendar can be visible before its data has arrived. The therapist and then the working
    // hours are waited for one after the other, so that a failure tells which of them is missing.
    ASSERT_TRUE(runUntil([&] { return !shownTherapists().isEmpty(); }, kStepLimitMs))
        << "step 1: the calendar shows no therapist";
    ASSERT_TRUE(runUntil(
        [&] {
          CalendarScreen* screen = calendarScreen();
          if (!screen) return false;
          // A schedule entry may be null or still without hours while loading goes on. Only a
          // filled schedule of this practice's therapist counts; the click on a free slot comes
          // after that.
          for (const auto& schedule : screen->model().schedules())
            if (schedule && schedule->therapist.id == practice.therapistId && !schedule->workingHours.isEmpty())
              return true;
          return false;
        },
        kStepLimitMs))
        << "step 1: the calendar does not know the therapist's working hours";
  }

  // Step 2, first half: a click on a free slot of the therapist opens the
  // patient selection with that slot.
  void clickFreeSlot() {
    ASSERT_NO_FATAL_FAILURE(reachTheWeek());
    // The slot is computed once and kept for the whole test. Computed again later it could differ:
    // a walk that starts at 13:59 has the slot 13:00, while a minute later the function would
    // answer 14:00.
    slot = latestBegunWorkingHour();
    CalendarViewModel& calendar = calendarScreen()->model();
    // The slot may lie in the week before, for example on Friday when the test runs on a Monday
    // before 8:00, so the calendar is moved to its day first.
    calendar.goToDate(slot.dateOnly());
    const Therapist therapist = shownTherapists().first();
    // The slot's action is called directly in place of a mouse click, with the duration currently
    // set in the calendar. It runs on its own, and the wait below sees its result as the new page
    // on top.
    ui::launch(calendar.slotActions().handleSlotAction(slot, therapist, calendar.state().appointmentDurationMinutes, false),
               &calendar);
    ASSERT_TRUE(runUntil([&] { return topPageAs<patients::PatientSelectionPage>() != nullptr; }, kStepLimitMs))
        << "step 2: a free slot's click did not open \"Patientenauswahl\" (top route: " << topRoute().toStdString()
        << ", open dialog: " << (openDialog() ? openDialog()->params().title.toStdString() : std::string("none"))
        << "; toasts: " << toastTexts().join(QStringLiteral(" | ")).toStdString() << "; local hours: "
        << ServiceLocator::instance().get<db::TherapistWorkingHoursDao>()->findAll().size() << ")";
    // The slot and the therapist travel as route arguments. They are checked at every handover,
    // here and at the wizard, so that a lost value is reported where it got lost and not at the
    // booking.
    const auto* args = topArgs<shell::PatientSelectionRouteArgs>();
    ASSERT_TRUE(args) << "step 2: the patient selection has no arguments";
    EXPECT_EQ(args->preSelectedDateTime, std::optional<DateTime>(slot)) << "step 2: the selection lost the slot";
    EXPECT_EQ(args->preSelectedTherapistId, therapist.id) << "step 2: the selection lost the slot's therapist";
    expectNothingUnbuiltShown("step 2");
  }

  // Step 2, second half: "Patient erstellen" with the search text opens the
  // wizard with the slot.
  void createPatientFromSelection(const QString& name) {
    ASSERT_NO_FATAL_FAILURE(clickFreeSlot());
    patients::PatientSelectionPage* selection = topPageAs<patients::PatientSelectionPage>();
    // The search finds nobody, and its text goes on to the wizard as the new patient's name.
    selection->model().searchController()->setText(name);
    ui::AppButton* create = buttonLabelled(selection, QStringLiteral("Patient erstellen"));
    ASSERT_TRUE(create) << "step 2: the selection offers no \"Patient erstellen\"";
    create->click();
    ASSERT_TRUE(runUntil([&] { return topPageAs<patients::PatientWizardPage>() != nullptr; }, kStepLimitMs))
        << "step 2: \"Patient erstellen\" did not open the wizard (top route: " << topRoute().toStdString() << ")";
    const auto* args = topArgs<shell::PatientWizardRouteArgs>();
    ASSERT_TRUE(args) << "step 2: the wizard has no arguments";
    EXPECT_EQ(args->initialName, std::optional<QString>(name)) << "step 2: the wizard lost the search text";
    EXPECT_EQ(args->preSelectedStart, std::optional<DateTime>(slot)) << "step 2: the wizard lost the slot's start";
    EXPECT_EQ(args->preSelectedTherapistId, std::optional<qint64>(practice.therapistId))
        << "step 2: the wizard lost the slot's therapist";
    expectNothingUnbuiltShown("step 2");
  }

  // Presses the wizard's action with that label once it is offered.
  void pressWizardAction(const QString& label, const char* step) {
    // The button is searched again on each poll, because every step of the wizard has its own
    // actions. No events run between the last successful poll and the click, so the button found
    // is still valid when it is pressed.
    ui::AppButton* button = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
          button = buttonLabelled(topPageAs<patients::PatientWizardPage>(), label);
          return button != nullptr;
        },
        kStepLimitMs))
        << step << ": the wizard offers no \"" << label.toStdString() << "\" (its actions: "
        << (topPageAs<patients::PatientWizardPage>()
                ? topPageAs<patients::PatientWizardPage>()->actionLabels().join(QStringLiteral(", ")).toStdString()
                : std::string("no wizard"))
        << ")";
    button->click();
  }

  // Step 3 up to the last press: the name from the search, the phone, and
  // the way to "Ohne Rezept".
  void fillWizardWithoutPrescription() {
    ASSERT_NO_FATAL_FAILURE(createPatientFromSelection(QStringLiteral("Anna Beispiel")));
    patients::PatientWizardPage* wizard = topPageAs<patients::PatientWizardPage>();
    using patients::WizardField;
    // The wizard splits the search text into its fields: "Anna Beispiel" gives the first name
    // "Anna" and the last name "Beispiel". The wait gives it time to do so after the page has
    // opened.
    ASSERT_TRUE(runUntil([&] { return wizard->model().text(WizardField::lastName) == QLatin1String("Beispiel"); },
                         kStepLimitMs))
        << "step 3: the wizard did not take the name from the search";
    EXPECT_EQ(wizard->model().text(WizardField::firstName), QStringLiteral("Anna"));
    ASSERT_NO_FATAL_FAILURE(pressWizardAction(QStringLiteral("Weiter"), "step 3"));
    ui::FormTextField* phone = nullptr;
    // Only the current step's page is searched, so a field with the same label on another step
    // cannot be taken by mistake.
    ASSERT_TRUE(runUntil([&] { return (phone = fieldLabelled(wizard->stepPage(), QStringLiteral("Telefon"))); },
                         kStepLimitMs))
        << "step 3: the wizard's contact step has no \"Telefon\"";
    ASSERT_NO_FATAL_FAILURE(typeInto(phone->lineEdit(), kFirstPhone));
    // No wait is needed here: the key event was delivered at once and the field's edit handler
    // passes the text to the model.
    ASSERT_EQ(wizard->model().text(WizardField::phone), kFirstPhone) << "step 3: the typed phone did not arrive";
    // On to the prescriptions' step, where "Ohne Rezept" is offered.
    for (int i = 0; i < 4 && !buttonLabelled(wizard, QStringLiteral("Ohne Rezept")); ++i) {
      // Where the form step has no type chosen yet, one is picked before going on. Which one does
      // not matter for the result, since "Ohne Rezept" drops the prescription's steps; step 3
      // later expects the type "orphan" and not a private prescription.
      if (wizard->model().state().step == PatientWizardStep::prescriptionForm &&
          !wizard->model().chosenFormType())
        wizard->model().chooseFormType(PrescriptionFormType::private_);
      ASSERT_NO_FATAL_FAILURE(pressWizardAction(QStringLiteral("Weiter"), "step 3"));
    }
  }

  // "Ohne Rezept" leaves out the prescription's steps and goes back to the
  // last one left, whose primary button finishes the wizard.
  void skipPrescription(const char* step) {
    ASSERT_NO_FATAL_FAILURE(pressWizardAction(QStringLiteral("Ohne Rezept"), step));
    patients::PatientWizardPage* wizard = topPageAs<patients::PatientWizardPage>();
    ASSERT_TRUE(wizard && wizard->model().isLastStep()) << step << ": \"Ohne Rezept\" did not lead to the last step";
  }

  // Step 3: "Ohne Rezept", then the finish books the slot.
  void bookNewPatientWithoutPrescription() {
    ASSERT_NO_FATAL_FAILURE(fillWizardWithoutPrescription());
    ASSERT_NO_FATAL_FAILURE(skipPrescription("step 3"));
    ASSERT_NO_FATAL_FAILURE(pressWizardAction(QStringLiteral("Patient und Termin erstellen"), "step 3"));
    // The practice started without appointments, so exactly one active row means that this booking
    // was stored, once. The wizard's closing is waited for separately, because the row can be
    // there before the page has gone.
    ASSERT_TRUE(runUntil([&] { return activeRows(fx, QStringLiteral("appointment")).size() == 1; }, kStepLimitMs))
        << "step 3: no appointment was booked (top route: " << topRoute().toStdString() << ")";
    ASSERT_TRUE(runUntil([&] { return topRoute() == QLatin1String("MainScaffold"); }, kStepLimitMs))
        << "step 3: the wizard did not close after the booking (top route: " << topRoute().toStdString() << ")";
    // This is a snapshot of the row right after the booking. Later steps use it for its id and
    // read the current state through appointmentRow.
    booked = activeRows(fx, QStringLiteral("appointment")).first();
  }


  // The calendar's tile of an appointment, once the event store has it.
  std::optional<AppointmentEvent> tileOf(qint64 appointmentId) const {
    // Only the slot's day is searched, so an appointment on another day gives no tile. The payload
    // is an optional that holds a pointer, and both are checked; a caller that gets a tile may
    // therefore follow both without checking again.
    if (!ServiceLocator::instance().isRegistered<CalendarNotifiers>()) return std::nullopt;
    auto notifiers = ServiceLocator::instance().get<CalendarNotifiers>();
    for (const AppointmentEvent& e : notifiers->calendarEventStore.eventsOnDay(slot, false))
      if (e.payload && *e.payload && (*e.payload)->appointment->id == appointmentId) return e;
    return std::nullopt;
  }

  // The backend's row of an appointment.
  Json appointmentRow(qint64 id) {
    // Deleted rows are searched as well. If there is no such row the result is an empty Json, from
    // which textOf reads an empty text, so the polls on status and note just continue.
    for (const Json& row : rowsOf(fx, QStringLiteral("appointment")))
      if (idOf(row) == id) return row;
    return Json();
  }

  // Step 5, first part: the tile opens the appointment's page.
  void openBookedTile() {
    ASSERT_NO_FATAL_FAILURE(bookNewPatientWithoutPrescription());
    std::optional<AppointmentEvent> tile;
    ASSERT_TRUE(runUntil([&] { return (tile = tileOf(idOf(booked))).has_value(); }, kStepLimitMs))
        << "step 5: the calendar has no tile of the booked appointment";
    CalendarViewModel& calendar = calendarScreen()->model();
    // The first star opens the optional and the second follows the pointer; tileOf returned this
    // tile only after checking both. The tap is started as a coroutine and the page it opens is
    // waited for below.
    ui::launch(calendar.quickView().onAppointmentTap(**tile->payload, false), &calendar);
    ASSERT_TRUE(runUntil(
        [&] {
          auto* screen = topPageAs<appointmentdetail::AppointmentDetailScreen>();
          return screen && screen->currentPage() && screen->currentPage()->isVisible();
        },
        kStepLimitMs))
        << "step 5: opening the tile did not show the appointment's page (top route: " << topRoute().toStdString()
        << ")";
  }
  appointmentdetail::AppointmentDetailPage* detailPage() const {
    auto* screen = topPageAs<appointmentdetail::AppointmentDetailScreen>();
    return screen ? screen->currentPage() : nullptr;
  }
  ui::AppDialog* openDialog() const {
    // Dialogs are looked for under every top-level widget, not only the main window. A closed
    // dialog may stay in the widget tree for a while and is skipped; otherwise step 5, which opens
    // two dialogs in a row, could get the first one when it waits for the second.
    for (QWidget* w : QApplication::topLevelWidgets())
      for (auto* d : w->findChildren<ui::AppDialog*>())
        if (!d->isClosed()) return d;
    return nullptr;
  }

  // Step 6, first part: the patient list finds the patient by a part of
  // the name and opens the patient's page.
  void openPatientFromList() {
    ASSERT_NO_FATAL_FAILURE(bookNewPatientWithoutPrescription());
    navigator()->navigate(shell::MainScaffold({shell::PatientsRoute()}));
    patients::PatientsPage* list = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
          list = window.findChild<patients::PatientsPage*>();
          return list && list->isVisible();
        },
        kStepLimitMs))
        << "step 6: the patient list did not open (top route: " << topRoute().toStdString() << ")";
    // Lower case and only a part of the name: the search has to ignore the case and match within
    // "Beispiel".
    list->model().searchController()->setText(QStringLiteral("beisp"));
    ASSERT_TRUE(runUntil(
        [&] {
          list = window.findChild<patients::PatientsPage*>();
          if (!list) return false;
          const PatientItems& found = list->model().state().filteredPatients;
          return found.size() == 1 && found.first()->patient.lastName == QLatin1String("Beispiel");
        },
        kStepLimitMs))
        << "step 6: \"beisp\" does not find exactly the new patient";
    list->openPatientFromList(list->model().state().filteredPatients.first());
    ASSERT_TRUE(runUntil([&] { return shownPatientPage() != nullptr; }, kStepLimitMs))
        << "step 6: the patient's page did not open (top route: " << topRoute().toStdString() << ")";
  }
  patients::PatientDetailPage* shownPatientPage() const {
    // A page can be visible before its patient is loaded. It counts only once the patient is
    // there, so callers can work with its content straight away.
    for (patients::PatientDetailPage* page : window.findChildren<patients::PatientDetailPage*>())
      if (page->isVisible() && page->model().state().patient) return page;
    return nullptr;
  }

  // The two numbers differ, so step 6 can tell a stored change from the phone that the wizard had
  // saved.
  inline static const QString kFirstPhone = QStringLiteral("0301112233");
  inline static const QString kNewPhone = QStringLiteral("0309998877");

  // First: it hears the whole walk, from the start-up to the shutdown.
  LogCapture journeyLog{true};
  // Members are destroyed in reverse order, and the order here relies on that. The folder outlives
  // everything that keeps files in it, the key store and the window outlive the start-up that was
  // given them, and the start-up outlives the task running its coroutine.
  QTemporaryDir folders;
  backend::LocalBackendFixture fx;
  testing::FirstDayPractice practice;
  std::unique_ptr<SecureKeyStore> keyStore;
  host::MainWindow window;
  std::unique_ptr<shell::Startup> startup;
  std::optional<QCoro::Task<void>> running;
  DateTime slot;
  Json booked;
};

TEST_P(FirstDay, Step1TheSignedInPracticeSeesItsTherapistsWeek) {
  ASSERT_NO_FATAL_FAILURE(reachTheWeek());
  EXPECT_EQ(topRoute(), QStringLiteral("MainScaffold"));
  // Exactly one therapist is expected in both variants. In the run made on the pages this also
  // shows that passing the first-start wizard did not create one of its own.
  ASSERT_EQ(shownTherapists().size(), 1);
  EXPECT_EQ(shownTherapists().first().id, practice.therapistId);
  EXPECT_EQ(calendarScreen()->model().state().selectedViewMode, CalendarViewMode::week);
  // No first-start wizard over the calendar of a practice with a therapist.
  for (const QWidget* page : window.findChildren<QWidget*>(QStringLiteral("OnboardingPage")))
    EXPECT_FALSE(page->isVisible()) << "step 1: the first-start wizard shows over the calendar";
}

TEST_P(FirstDay, Step2AFreeSlotLeadsThroughThePatientSelectionToTheWizard) {
  ASSERT_NO_FATAL_FAILURE(createPatientFromSelection(QStringLiteral("Anna Beispiel")));
  patients::PatientWizardPage* wizard = topPageAs<patients::PatientWizardPage>();
  // The route's arguments were checked in the helper already. This looks at the wizard's own
  // inputs, that is, whether the values made it from the arguments into the state that the booking
  // is later made from.
  EXPECT_EQ(wizard->model().inputs().preSelectedStart, std::optional<DateTime>(slot))
      << "step 2: the wizard's state holder lost the slot's start";
  EXPECT_EQ(wizard->model().inputs().preSelectedTherapistId, std::optional<qint64>(practice.therapistId))
      << "step 2: the wizard's state holder lost the slot's therapist";
}

TEST_P(FirstDay, Step3TheWizardWithoutPrescriptionBooksTheSlot) {
  ASSERT_NO_FATAL_FAILURE(bookNewPatientWithoutPrescription());
  const QList<Json> patientRows = activeRows(fx, QStringLiteral("patient"));
  ASSERT_EQ(patientRows.size(), 1) << "step 3: the backend holds not exactly one patient";
  EXPECT_EQ(textOf(patientRows[0], "first_name"), QStringLiteral("Anna"));
  EXPECT_EQ(textOf(patientRows[0], "last_name"), QStringLiteral("Beispiel"));
  EXPECT_EQ(textOf(patientRows[0], "phone_number"), kFirstPhone) << "step 3: the patient lacks the typed phone";
  const QList<Json> prescriptions = activeRows(fx, QStringLiteral("prescription"));
  // A booking without a prescription still creates a prescription row, of the type "orphan". The
  // appointment refers to it by `prescription_id` as it would to a real one, so there is one rule
  // for all appointments.
  ASSERT_EQ(prescriptions.size(), 1) << "step 3: the backend holds not exactly one prescription";
  EXPECT_EQ(textOf(prescriptions[0], "type"), QStringLiteral("orphan"))
      << "step 3: the booking's prescription is not the patient's one without prescription";
  EXPECT_EQ(idOf(prescriptions[0], "patient_id"), idOf(patientRows[0]));
  EXPECT_EQ(idOf(booked, "patient_id"), idOf(patientRows[0])) << "step 3: the appointment is not the patient's";
  EXPECT_EQ(idOf(booked, "prescription_id"), idOf(prescriptions[0]));
  EXPECT_EQ(idOf(booked, "therapist_id"), practice.therapistId) << "step 3: the appointment is not the therapist's";
  // The two times are compared as moments and not as texts. The backend may write the same instant
  // with another offset: 14:00 at +02:00 and 12:00 in UTC are equal here.
  EXPECT_TRUE(DateTime::parse(textOf(booked, "start")).isAtSameMomentAs(slot))
      << "step 3: the appointment does not start at the slot (" << textOf(booked, "start").toStdString() << ")";
  EXPECT_EQ(textOf(booked, "status"), QStringLiteral("planned"));
  // The calendar's tile.
  auto notifiers = ServiceLocator::instance().get<CalendarNotifiers>();
  // The row in the backend does not mean that the calendar has heard of it yet, so the event store
  // gets its own wait.
  ASSERT_TRUE(runUntil(
      [&] {
        for (const AppointmentEvent& e : notifiers->calendarEventStore.eventsOnDay(slot, false))
          if (e.payload && *e.payload && (*e.payload)->appointment->id == idOf(booked)) return true;
        return false;
      },
      kStepLimitMs))
      << "step 3: the calendar has no tile of the booked appointment";
  EXPECT_TRUE(toastTexts().contains(QStringLiteral("Termin wurde erstellt (Termine ohne Rezept).")))
      << "step 3: the toasts read: " << toastTexts().join(QStringLiteral(" | ")).toStdString();
}

TEST_P(FirstDay, Step4TwoQuickFinishesAndTwoGuardedBookingsTogetherBookOnce) {
  ASSERT_NO_FATAL_FAILURE(fillWizardWithoutPrescription());
  // Finishing the wizard removes its page. The guarded pointer turns null at that moment, which
  // makes the second finish below conditional and lets the wait recognise the closing.
  QPointer<patients::PatientWizardPage> wizard = topPageAs<patients::PatientWizardPage>();
  ASSERT_NO_FATAL_FAILURE(skipPrescription("step 4"));
  ASSERT_NO_FATAL_FAILURE(pressWizardAction(QStringLiteral("Patient und Termin erstellen"), "step 4"));
  if (wizard) wizard->finish();  // a second finish at once, as a double press or Enter does
  ASSERT_TRUE(runUntil([&] { return !wizard && topRoute() == QLatin1String("MainScaffold"); }, kStepLimitMs))
      << "step 4: the wizard did not close after its finish (top route: " << topRoute().toStdString() << ")";
  // The counts below are taken only after the guard is free. Counted earlier, a second booking
  // still under way would not show up and the check would pass too soon.
  ASSERT_TRUE(runUntil([] { return !SlotBookingGuard::instance().isBusy(); }, kStepLimitMs))
      << "step 4: the booking did not end";
  EXPECT_EQ(activeRows(fx, QStringLiteral("patient")).size(), 1) << "step 4: two finishes made two patients";
  ASSERT_EQ(activeRows(fx, QStringLiteral("appointment")).size(), 1) << "step 4: two finishes booked twice";

  // Two bookings of the same patient, slot and therapist started together,
  // as two paths finishing at once would.
  auto& locator = ServiceLocator::instance();
  ASSERT_TRUE(locator.isRegistered<AppointmentBookingGuard>()) << "step 4: no booking guard is registered";
  QList<Prescription> stored;
  QList<Patient> patients;
  // The guarded booking takes its patient and prescription from the local database, not from the
  // backend. These copies arrive by synchronisation, so they are waited for.
  ASSERT_TRUE(runUntil(
      [&] {
        stored = locator.get<db::PrescriptionDao>()->findAll();
        patients = locator.get<db::PatientDao>()->findAll();
        return stored.size() == 1 && patients.size() == 1;
      },
      kStepLimitMs))
      << "step 4: the local copy does not hold the patient and the prescription";
  GuardedBooking booking;
  booking.prescription.prescription = stored.first();
  booking.patient = patients.first();
  booking.therapistId = practice.therapistId;
  // One week after the first slot is the same weekday and hour, so it lies within working hours
  // again and is still free. Wednesday 14:00 becomes the next Wednesday at 14:00, and the first
  // appointment does not disturb the count.
  booking.start = slot.addDays(7);
  booking.ui = &window;
  int ended = 0;
  // As in signIn, the coroutine gets all it needs as parameters and captures nothing. The booking
  // is passed by value, so each call owns its copy, and the counter tells when both have ended,
  // whether they booked or were turned away.
  const auto book = [](std::shared_ptr<AppointmentBookingGuard> guard, GuardedBooking b, int* done) -> QCoro::Task<void> {
    co_await guard->bookAppointmentGuarded(std::move(b));
    ++*done;
  };
  // A QCoro task starts running when it is called and goes on until its first suspension. The
  // second call is therefore made while the first is normally still waiting, which is the overlap
  // that the guard has to handle.
  auto first = book(locator.get<AppointmentBookingGuard>(), booking, &ended);
  auto second = book(locator.get<AppointmentBookingGuard>(), booking, &ended);
  ASSERT_TRUE(runUntil([&] { return ended == 2; }, kStepLimitMs)) << "step 4: the two guarded bookings did not end";
  // Only rows at the new start are counted. The appointment from the first half of the test is
  // still active, so the table as a whole holds two rows when all is well.
  int atThatStart = 0;
  for (const Json& row : activeRows(fx, QStringLiteral("appointment")))
    if (DateTime::parse(textOf(row, "start")).isAtSameMomentAs(booking.start)) ++atThatStart;
  EXPECT_EQ(atThatStart, 1) << "step 4: two guarded bookings started together did not book exactly once";
  EXPECT_EQ(activeRows(fx, QStringLiteral("patient")).size(), 1);
}

TEST_P(FirstDay, Step5TheTileOpensTheAppointmentWhichIsMarkedTakenPlaceWithANote) {
  ASSERT_NO_FATAL_FAILURE(openBookedTile());
  EXPECT_EQ(topRoute(), QStringLiteral("AppointmentDetailRoute"));
  expectNothingUnbuiltShown("step 5");
  // The page can be on screen before its actions are offered, so the label is waited for before it
  // is pressed.
  ASSERT_TRUE(runUntil([&] { return detailPage() && detailPage()->actionLabels().contains(QStringLiteral("Status ändern")); },
                       kStepLimitMs))
      << "step 5: the appointment's page offers no \"Status ändern\"";
  ASSERT_TRUE(detailPage()->pressAction(QStringLiteral("Status ändern")));
  ui::AppDialog* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] { return (dialog = openDialog()) != nullptr; }, kStepLimitMs))
      << "step 5: \"Status ändern\" opened no dialog";
  auto* body = dialog->findChild<ui::AppointmentStatusBody*>();
  ASSERT_TRUE(body && body->tileFor(AppointmentStatus::completed))
      << "step 5: the status dialog offers no \"Stattgefunden\"";
  body->tileFor(AppointmentStatus::completed)->click();
  // The backend's row is what counts here, not the dialog. It is read anew on each poll, as
  // `booked` still holds the status "planned".
  ASSERT_TRUE(runUntil([&] { return textOf(appointmentRow(idOf(booked)), "status") == QLatin1String("completed"); },
                       kStepLimitMs))
      << "step 5: \"Stattgefunden\" did not store \"completed\" (status: "
      << textOf(appointmentRow(idOf(booked)), "status").toStdString() << ")";

  // What the person sees before the next tap: the dialog gone, the change confirmed.
  ASSERT_TRUE(runUntil([&] { return toastTexts().contains(QStringLiteral("Status erfolgreich geändert.")); }, kStepLimitMs))
      << "step 5: no toast of the status change; the toasts read: "
      << toastTexts().join(QStringLiteral(" | ")).toStdString();
  // The first dialog has to be gone before the note card is pressed. Otherwise the next wait for
  // an open dialog could be met by the status dialog, which has no note editor.
  ASSERT_TRUE(runUntil([&] { return !openDialog() && detailPage(); }, kStepLimitMs)) << "step 5: the dialog stays";
  ASSERT_TRUE(detailPage()->press(QStringLiteral("Notiz Hinzufügen"))) << "step 5: the note card offers no way to add";
  ASSERT_TRUE(runUntil([&] { return (dialog = openDialog()) != nullptr; }, kStepLimitMs))
      << "step 5: the note card opened no dialog";
  auto* editor = dialog->findChild<QPlainTextEdit*>(QStringLiteral("note-editor"));
  ASSERT_TRUE(editor) << "step 5: the note dialog has no editor";
  // The blanks around the text and the line break at its end are there on purpose: the stored note
  // must equal the text without them.
  editor->setPlainText(QStringLiteral("  Erster Termin, gut verlaufen.  \n"));
  dialog->confirm();
  ASSERT_TRUE(runUntil(
      [&] { return textOf(appointmentRow(idOf(booked)), "note") == QLatin1String("Erster Termin, gut verlaufen."); },
      kStepLimitMs))
      << "step 5: the note was not stored trimmed (note: \"" << textOf(appointmentRow(idOf(booked)), "note").toStdString()
      << "\")";
  // The calendar's tile follows both changes.
  ASSERT_TRUE(runUntil(
      [&] {
        // The tile is fetched again on each poll, because the event store hands out copies and an
        // earlier one would keep the old status and note.
        const std::optional<AppointmentEvent> tile = tileOf(idOf(booked));
        return tile && (*tile->payload)->appointment->status == QLatin1String("completed") &&
               (*tile->payload)->appointment->note == QLatin1String("Erster Termin, gut verlaufen.");
      },
      kStepLimitMs))
      << "step 5: the calendar's tile does not follow the status and the note (tile: "
      << (tileOf(idOf(booked)) ? ((*tileOf(idOf(booked))->payload)->appointment->status.text() + QStringLiteral(", ") +
                                   (*tileOf(idOf(booked))->payload)->appointment->note.value_or(QString()))
                                      .toStdString()
                                : std::string("none"))
      << ")";
}

TEST_P(FirstDay, Step6ThePatientListFindsThePatientWhosePageStoresANewPhone) {
  ASSERT_NO_FATAL_FAILURE(openPatientFromList());
  patients::PatientDetailPage* page = shownPatientPage();
  ASSERT_TRUE(runUntil([&] { return (page = shownPatientPage()) && page->actionLabels().contains(QStringLiteral("Bearbeiten")); },
                       kStepLimitMs))
      << "step 6: the patient's page offers no \"Bearbeiten\"";
  expectNothingUnbuiltShown("step 6");
  ASSERT_TRUE(page->pressAction(QStringLiteral("Bearbeiten")));
  ui::FormTextField* phone = nullptr;
  ASSERT_TRUE(runUntil(
      [&] {
        // Switching to edit mode may rebuild the form, so page and field are both looked up on
        // each poll. The field also has to be enabled and writable, since fieldLabelled does not
        // ask for that and typing into a read-only field would change nothing.
        page = shownPatientPage();
        return page && (phone = fieldLabelled(page, QStringLiteral("Telefonnummer"))) && phone->lineEdit() &&
               phone->lineEdit()->isEnabled() && !phone->lineEdit()->isReadOnly();
      },
      kStepLimitMs))
      << "step 6: \"Bearbeiten\" shows no phone field to edit";
  ASSERT_NO_FATAL_FAILURE(typeInto(phone->lineEdit(), kNewPhone));
  ASSERT_TRUE(page->pressAction(QStringLiteral("Speichern"))) << "step 6: the edit form offers no \"Speichern\"";
  // The success toast is taken as the sign that the update has ended. That is why the backend's
  // row is read below without another wait.
  ASSERT_TRUE(runUntil([&] { return toastTexts().contains(QStringLiteral("Patient erfolgreich aktualisiert: Anna Beispiel")); },
                       kStepLimitMs))
      << "step 6: no toast of the update; the toasts read: " << toastTexts().join(QStringLiteral(" | ")).toStdString();
  const QList<Json> patientRows = activeRows(fx, QStringLiteral("patient"));
  ASSERT_EQ(patientRows.size(), 1);
  EXPECT_EQ(textOf(patientRows[0], "phone_number"), kNewPhone) << "step 6: the backend row lacks the new phone";
}

// A returning patient needs a running prescription with its treatments: the
// seeded practice holds them; a practice made on its pages has neither yet.
using FirstDayOfTheSeededPractice = FirstDay;

TEST_P(FirstDayOfTheSeededPractice, Step7AReturningPatientsSlotIsBookedOntoTheRunningPrescription) {
  // The returning patient is added after the start-up but before the sign-in, which happens inside
  // clickFreeSlot. The first load therefore brings the patient and the prescription along with the
  // rest of the practice.
  const testing::ReturningPatient returning = testing::seedReturningPatient(fx, practice.treatmentIds);
  ASSERT_NO_FATAL_FAILURE(clickFreeSlot());
  patients::PatientSelectionPage* selection = topPageAs<patients::PatientSelectionPage>();
  selection->model().searchController()->setText(QStringLiteral("Muster"));
  ASSERT_TRUE(runUntil(
      [&] {
        // The filter works on the list some time after the text is set. The page is looked up
        // again on each poll and must show exactly one match before the first entry is selected.
        selection = topPageAs<patients::PatientSelectionPage>();
        return selection && selection->model().state().filteredPatients.size() == 1;
      },
      kStepLimitMs))
      << "step 7: the selection does not find the returning patient";
  selection->selectPatient(selection->model().state().filteredPatients.first());
  ui::AppDialog* question = nullptr;
  // With a running prescription the booking does not go through at once; it first asks whether the
  // appointment belongs to it. Nothing is stored until the dialog is confirmed.
  ASSERT_TRUE(runUntil([&] { return (question = openDialog()) != nullptr; }, kStepLimitMs))
      << "step 7: the booking does not ask to add the appointment to the running prescription";
  EXPECT_EQ(question->params().title, QStringLiteral("Dem aktiven Rezept hinzufügen?"));
  question->confirm();  // "Termin erstellen"
  ASSERT_TRUE(runUntil([&] { return activeRows(fx, QStringLiteral("appointment")).size() == 1; }, kStepLimitMs))
      << "step 7: no appointment was booked (top route: " << topRoute().toStdString() << ", open dialog: "
      << (openDialog() ? openDialog()->params().title.toStdString() : std::string("none"))
      << "; toasts: " << toastTexts().join(QStringLiteral(" | ")).toStdString() << ")";
  const Json row = activeRows(fx, QStringLiteral("appointment")).first();
  EXPECT_EQ(idOf(row, "patient_id"), returning.patientId);
  EXPECT_EQ(idOf(row, "prescription_id"), returning.prescriptionId)
      << "step 7: the appointment is not booked onto the running prescription";
  EXPECT_EQ(idOf(row, "therapist_id"), practice.therapistId);
  EXPECT_TRUE(DateTime::parse(textOf(row, "start")).isAtSameMomentAs(slot));
  // The seeded prescription must remain the only one. A second row would mean that the booking
  // went the way of step 3 and made one of its own.
  EXPECT_EQ(activeRows(fx, QStringLiteral("prescription")).size(), 1) << "step 7: the booking made a prescription";
  QList<qint64> linked;
  ASSERT_TRUE(runUntil(
      [&] {
        // The list is built anew on each poll; without clearing it the ids would pile up and never
        // match. The links are stored in rows of their own and may arrive after the appointment.
        linked.clear();
        for (const Json& link : rowsOf(fx, QStringLiteral("appointment_treatment")))
          if (idOf(link, "appointment_id") == idOf(row)) linked << idOf(link, "treatment_id");
        // The table promises no order, so the ids are sorted before the comparison. This fits as
        // long as `treatmentIds` is in ascending order itself.
        std::sort(linked.begin(), linked.end());
        return linked == practice.treatmentIds;
      },
      kStepLimitMs))
      << "step 7: the appointment does not carry the prescription's treatments (" << linked.size() << " links)";
  // The toast names the prescription's date in the German form, so 5 March 2024 would read
  // "05.03.2024".
  const QString expected = QStringLiteral("Termin wurde für das Rezept vom %1 erstellt.")
                               .arg(returning.prescriptionDate.toString(QStringLiteral("dd.MM.yyyy")));
  ASSERT_TRUE(runUntil(
      [&] {
        // Only the beginning is compared, as the toast may go on after this sentence.
        for (const QString& text : toastTexts())
          if (text.startsWith(expected)) return true;
        return false;
      },
      kStepLimitMs))
      << "step 7: no toast \"" << expected.toStdString()
      << "\"; the toasts read: " << toastTexts().join(QStringLiteral(" | ")).toStdString();
  ASSERT_TRUE(runUntil([&] { return topRoute() == QLatin1String("MainScaffold"); }, kStepLimitMs))
      << "step 7: the selection did not close after the booking (top route: " << topRoute().toStdString() << ")";
}

// Every test of this suite runs twice, once for each way the practice comes about, and the name
// shows which one, for example with "seeded" at its end.
INSTANTIATE_TEST_SUITE_P(first_day, FirstDay, ::testing::Values(Practice::seeded, Practice::madeOnItsPages),
                         practiceName);
// The alias is the same class but gives GoogleTest a suite name of its own. Step 7 is registered
// under that name and so runs only with the seeded practice, whose treatments it needs.
INSTANTIATE_TEST_SUITE_P(first_day, FirstDayOfTheSeededPractice, ::testing::Values(Practice::seeded), practiceName);

}  // namespace
}  // namespace tolvane
