// The practice settings through the view model against the local backend:
// every operation's columns, its change shown at once, its toast and log
// line; the failures that take a change back; the planning mode question;
// the colour check; and the once-checks of the bank import and the sender
// domain.
#include "practice/OfficeViewModel.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/OfficeTest.h"
#include "ui/tests/support/RecordingToasts.h"
#include "data/client/FunctionsClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/UsageEvents.h"
#include "db/TableDaos.h"
#include "model/StoredEnums.h"
#include "practice/masterdata/ConnectionDialogs.h"

#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

namespace tolvane::practice {
namespace {

using tolvane::testing::await;
using tolvane::testing::drainEvents;
using tolvane::testing::runUntil;

using testing::RecordingToasts;
using testing::Shown;

// Fixture for the settings tests. Its hooks write what the view model asks, calls and opens into
// lists, and answer from plain members that a test sets beforehand. The hooks capture the fixture
// and read those members when they run, so a test can change an answer while the view model is
// alive. The view model itself is built by the first viewModel() call.
class OfficeSettingsTest : public tolvane::testing::OfficeTest {
 protected:
  void SetUp() override {
    // A fatal failure in openOffice() ends SetUp here, so no hook is installed on top of an office
    // that could not be opened.
    ASSERT_NO_FATAL_FAILURE(openOffice());
    // Reads the member at the time of the question. Setting admin to false therefore works on a
    // view model that already exists, which the administrator test uses between two calls.
    hooks.isAdmin = [this] { return admin; };
    hooks.confirm = [this](QWidget*, QString title, QString message, QString) -> QCoro::Task<bool> {
      // Title and message are joined into one entry, so one list entry stands for one question and
      // the planning mode test can compare the start of both at once. The fourth argument is not
      // recorded.
      asked << title + QStringLiteral(" | ") + message;
      co_return answer;
    };
    hooks.callFunction = [this](QString name, Json body) -> QCoro::Task<Json> {
      // Recorded before the reply runs. A scripted reply may throw, and a refused call must still
      // be found in the list. An entry is the function name, a space and the body as JSON text, so
      // tests can filter by name and also search the body.
      called << name + QLatin1Char(' ') + jsonText(body);
      // The contains() check comes first because operator[] on a QMap inserts an empty
      // std::function for an unknown name, and calling that would throw. A function without a
      // script answers with an empty object instead, which the tests use as plain success.
      if (replies.contains(name)) co_return replies[name](body);  // may refuse as the backend does
      co_return Json::object();
    };
    hooks.openUrl = [this](const QUrl& url) {
      opened << url.toString();
      return browserOpens;
    };
    // The connection dialogs are replaced as a group. Each replacement notes a short text in the
    // same list as the confirm hook, so a test can check the order of dialogs across both kinds.
    auto prompts = std::make_shared<ConnectionPrompts>();
    prompts->confirmBankDisconnect = [this](QWidget*) -> QCoro::Task<bool> {
      asked << QStringLiteral("Bankverbindung trennen?");
      co_return answer;
    };
    prompts->confirmDomainRemoval = [this](QWidget*) -> QCoro::Task<bool> {
      asked << QStringLiteral("Domain entfernen?");
      co_return answer;
    };
    prompts->oneClickOffer = [this](QWidget*, std::optional<QString> provider) -> QCoro::Task<OneClickChoice> {
      // A missing provider name is noted as "-", so that case can be told apart from a named
      // provider in the list.
      asked << QStringLiteral("Ein-Klick ") + provider.value_or(QStringLiteral("-"));
      co_return oneClick;
    };
    prompts->setupChoice = [this](QWidget*) -> QCoro::Task<DnsSetupChoice> {
      asked << QStringLiteral("Einrichtung");
      co_return setup;
    };
    prompts->ownDomainRequired = [this](QWidget*) -> QCoro::Task<void> {
      asked << QStringLiteral("Eigene Domain nötig");
      co_return;
    };
    prompts->showDnsRecords = [this](QWidget*, QList<Json> records) {
      // Notes the number of records rather than their content: two records give "DNS-Einträge 2".
      asked << QStringLiteral("DNS-Einträge %1").arg(records.size());
    };
    prompts->cloudflareToken = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
      asked << QStringLiteral("Token");
      co_return std::optional<QString>(token);  // a copy: the task's result is moved out
    };
    hooks.connectionPrompts = prompts;
    hooks.lastAddress = [this] { return address; };
    // Hands out the fixture's fixed time instead of the running clock, so the age of a pending
    // bank link is the same however long a test takes.
    hooks.now = [this] { return now; };
  }
  void TearDown() override {
    // The view model has to go before the channels are removed, because the wait below runs
    // further work. It also must not be left to the fixture's own destruction: members are
    // destroyed in reverse order, so pageWidget and the recording lists would be gone before the
    // view model that was given them.
    vm.reset();
    await(client.realtime().removeAllChannels());
  }
  // Builds the view model on first use and returns the same one until vm is reset. Tests rely on
  // both halves: they set hooks, the last address or the local row before the first call, and they
  // call vm.reset() to get a fresh one whose once-only checks have not run yet.
  OfficeViewModel& viewModel() {
    if (!vm) {
      vm = std::make_unique<OfficeViewModel>(locator, hooks);
      vm->setContext(&pageWidget);
    }
    return *vm;
  }
  // Dereferences the office without a check, so it may be used only while a row is loaded: after
  // waitForRow(), and no longer once a test has deleted the local row. Callers that compare with
  // an earlier value copy it before they start the operation.
  const Office& shown() { return *viewModel().state().office; }
  // The condition goes through viewModel(), so this call also builds the view model if there is
  // none. Whatever must be in place at construction has to be set before it.
  void waitForRow() { ASSERT_TRUE(runUntil([&] { return viewModel().state().office != nullptr; })); }
  // Reads the backend's row and not the local database, so it tells what really was written. A
  // column the row lacks reads as JSON null, the same as a column holding null; comparisons with
  // Json() therefore accept both.
  Json stored(const char* column) { return backendRow(QStringLiteral("office"), office()).value(column, Json()); }
  // Changes to the practice go out as PATCH requests on the office table, so this hits the write
  // and leaves reading alone. With times set to 1, one write is refused and the next one goes
  // through, which several tests use to try the same call twice.
  void refuseOfficeWrites(int times = -1) { refuseRequests(QStringLiteral("office"), QStringLiteral("PATCH"), times); }

  OfficeViewModel::Hooks hooks;
  std::unique_ptr<OfficeViewModel> vm;
  QWidget pageWidget;
  bool admin = true;
  bool answer = true;
  QStringList asked;
  QStringList called;
  QString address;
  // Taken once per test. Start times of bank links are computed from this value and the view model
  // gets the same one through the hook, so 47 hours stay exactly 47 hours.
  DateTime now = DateTime::now();
  // Scripted server functions and answers of the connection flows.
  QMap<QString, std::function<Json(const Json&)>> replies;
  // The addresses handed to the browser hook, noted even when browserOpens makes the hook report a
  // failure.
  QStringList opened;
  bool browserOpens = true;
  OneClickChoice oneClick = OneClickChoice::later;
  DnsSetupChoice setup = DnsSetupChoice::later;
  std::optional<QString> token;
};

// A refusal of a server function with that answer.
std::function<Json(const Json&)> refusedWith(int status, Json answer) {
  // Status and answer are captured by value, as the function is kept in replies and runs long
  // after this helper has returned. It throws instead of returning, so the view model meets the
  // refusal as an exception out of its awaited call.
  return [status, answer](const Json&) -> Json {
    FunctionData data;
    data.json = answer;
    throw FunctionException(status, data);
  };
}
// Ignores the request body and returns a fresh copy of the answer each time, so one script serves
// repeated calls.
std::function<Json(const Json&)> answeredWith(Json answer) {
  return [answer](const Json&) { return answer; };
}

// Runs all cases against one view model and one stored row, so the order of the table matters: a
// case that clears a value follows the one that set it. For example, double sessions are first
// written as 2 and then as null, which makes the second step a visible change.
TEST_F(OfficeSettingsTest, EveryOperationWritesItsColumnsShowsItAtOnceAndTellsTheOutcome) {
  waitForRow();
  // The office number as text, since several expected log lines end with it.
  const QString id = QString::number(office());
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>(OfficeViewModel&)> act;
    Json columns;
    std::function<bool(const Office&)> shownAtOnce;  // none: no optimistic step
    std::optional<QString> toast;                     // none: no toast
    QString logLine;                                  // empty: not checked
  };
  // The colour cases show what counts as valid input. Spaces around the value are cut off and the
  // letter case stays, so "  #0b6e4f " is stored as "#0b6e4f". Eight digits without a leading #
  // are accepted as typed. A text of blanks means no colour and is stored as null. Online booking
  // sets two columns in one step: confirm gives enabled true and auto confirm false.
  const std::vector<Case> cases = {
      {"print format a5", [](OfficeViewModel& c) { return c.updateAppointmentPrintFormat(AppointmentPrintFormat::a5); },
       Json{{"appointment_print_format", "a5"}}, [](const Office& o) { return o.appointmentPrintFormat == QStringLiteral("a5"); },
       QStringLiteral("Termine werden in ") + label(AppointmentPrintFormat::a5) + QStringLiteral(" gedruckt."), {}},
      {"print format ask", [](OfficeViewModel& c) { return c.updateAppointmentPrintFormat(std::nullopt); },
       Json{{"appointment_print_format", nullptr}}, [](const Office& o) { return !o.appointmentPrintFormat; },
       QStringLiteral("Beim Drucken der Termine wird gefragt."), {}},
      {"slot length", [](OfficeViewModel& c) { return c.updateSlotLength(SlotLength::minutes15); },
       Json{{"appointment_slot_length", 15}}, nullptr, QStringLiteral("Terminraster wurde aktualisiert."),
       QStringLiteral("✅ Updated appointment slot length to 15 for office ") + id},
      {"duration preset",
       [](OfficeViewModel& c) { return c.updateAppointmentDurationPreset(AppointmentDurationPreset::always25Minutes); },
       Json{{"appointment_duration_preset", "always_25_minutes"}},
       [](const Office& o) { return o.appointmentDurationPreset == QStringLiteral("always_25_minutes"); },
       QStringLiteral("Terminlängen-Voreinstellung wurde aktualisiert."),
       QStringLiteral("✅ Updated appointment_duration_preset to always_25_minutes for office ") + id},
      {"double sessions on", [](OfficeViewModel& c) { return c.updateDoubleSessionsOnly(true); },
       Json{{"default_units_per_appointment", 2}}, [](const Office& o) { return o.defaultUnitsPerAppointmentSetting == 2; },
       QStringLiteral("Neue Termine sind jetzt standardmäßig Doppeltermine."),
       QStringLiteral("✅ Updated default_units_per_appointment to 2 for office ") + id},
      {"double sessions off", [](OfficeViewModel& c) { return c.updateDoubleSessionsOnly(false); },
       Json{{"default_units_per_appointment", nullptr}}, [](const Office& o) { return !o.defaultUnitsPerAppointmentSetting; },
       QStringLiteral("Neue Termine sind jetzt Einzeltermine."),
       QStringLiteral("✅ Updated default_units_per_appointment to null for office ") + id},
      {"ask units, silent", [](OfficeViewModel& c) { return c.updateAskUnitsOnSlotClick(true); },
       Json{{"ask_units_on_slot_click", true}}, [](const Office& o) { return o.askUnitsOnSlotClick == true; }, std::nullopt, {}},
      {"gap", [](OfficeViewModel& c) { return c.updateAppointmentGapEnabled(true); }, Json{{"appointment_gap_enabled", true}},
       [](const Office& o) { return o.appointmentGapEnabled; }, QStringLiteral("Pause nach Terminen: bis zum nächsten Raster."),
       QStringLiteral("✅ Updated appointment_gap_enabled to true for office ") + id},
      {"auto complete", [](OfficeViewModel& c) { return c.updateAutoCompleteAppointments(true); },
       Json{{"auto_complete_appointments", true}}, [](const Office& o) { return o.autoCompleteAppointments; },
       QStringLiteral("Vergangene Termine werden automatisch auf „Stattgefunden\" gesetzt."), {}},
      {"online booking", [](OfficeViewModel& c) { return c.updateOnlineBooking(OnlineBookingOption::confirm); },
       Json{{"online_booking_enabled", true}, {"online_booking_auto_confirm", false}},
       [](const Office& o) { return o.onlineBookingEnabled == true && o.onlineBookingAutoConfirm == false; },
       QStringLiteral("Online-Buchung: Mit Bestätigung."),
       QStringLiteral("✅ Updated online booking: enabled=true, autoConfirm=false for office ") + id},
      {"same day", [](OfficeViewModel& c) { return c.updateOnlineBookingSameDay(true); }, Json{{"online_booking_same_day", true}},
       [](const Office& o) { return o.onlineBookingSameDay; }, QStringLiteral("Online-Buchung: auch heute buchbar."), {}},
      {"brand colour trimmed, case kept", [](OfficeViewModel& c) { return c.updateBrandColor(QStringLiteral("  #0b6e4f ")); },
       Json{{"brand_color", "#0b6e4f"}}, [](const Office& o) { return o.brandColor == QStringLiteral("#0b6e4f"); },
       QStringLiteral("Markenfarbe gespeichert."), QStringLiteral("✅ Updated brand_color to #0b6e4f for office ") + id},
      {"brand colour of eight digits", [](OfficeViewModel& c) { return c.updateBrandColor(QStringLiteral("800B6E4F")); },
       Json{{"brand_color", "800B6E4F"}}, [](const Office& o) { return o.brandColor == QStringLiteral("800B6E4F"); },
       QStringLiteral("Markenfarbe gespeichert."), {}},
      {"background cleared", [](OfficeViewModel& c) { return c.updateBookingBackgroundColor(QStringLiteral("  ")); },
       Json{{"booking_background_color", nullptr}}, [](const Office& o) { return !o.bookingBackgroundColor; },
       QStringLiteral("Hintergrund transparent."), QStringLiteral("✅ Updated booking_background_color to null")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture per case, so a line logged by an earlier case cannot satisfy this one.
    LogCapture logs;
    // Silent operations are checked by this count. Comparing the last toast would not do, as that
    // one still belongs to an earlier case.
    const size_t toastsBefore = toasts->shown.size();
    const std::optional<qint64> slotBefore = shown().slotLength;
    // A QCoro task starts running when it is called and returns at its first suspension. Between
    // this line and await() the backend's answer has not been processed, so what the state shows
    // here is the optimistic change.
    QCoro::Task<void> running = c.act(viewModel());
    if (c.shownAtOnce) {
      EXPECT_TRUE(c.shownAtOnce(shown()));
    } else {
      // The slot length is the one case without an optimistic step. Its old value must still be
      // shown while the write is under way; the check after the loop waits for the new one.
      EXPECT_EQ(shown().slotLength, slotBefore);  // the grid waits for the stored row
    }
    await(std::move(running));
    // Compares the backend's columns once the task has ended. The case lists just the columns it
    // is about; other columns of the row are not looked at.
    for (auto it = c.columns.begin(); it != c.columns.end(); ++it) EXPECT_EQ(stored(it.key().c_str()), it.value()) << it.key();
    if (c.toast) {
      // Success is told with a toast of kind "info". Failed writes use "error", and input or
      // rights that are turned down use "denied".
      EXPECT_EQ(toasts->last(), (Shown{"info", *c.toast}));
    } else {
      EXPECT_EQ(toasts->shown.size(), toastsBefore);
    }
    if (!c.logLine.isEmpty()) {
      // Prints the captured lines on failure, because a missing log line alone would not show what
      // was logged instead.
      EXPECT_TRUE(logs.contains(c.logLine)) << logs.lines().join(QLatin1Char('\n')).toStdString();
    }
  }
  // The slot length reaches the state with the stored row.
  EXPECT_TRUE(runUntil([&] { return viewModel().state().slotLength == 15; }));
}

// Two ways for a write to fail. In the first the backend answers with a refusal. In the second the
// request itself is not refused but matches no row, and that has to count as a failure as well, or
// the user would be told that a colour was saved which exists nowhere.
TEST_F(OfficeSettingsTest, AFailedWriteTakesTheChangeBackWithItsErrorToastAndLogLine) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"backend refuses", [this] { refuseOfficeWrites(1); }},
      {"no row affected",
       [this] {
         // The local row names a practice the backend does not have.
         Office other = shown();
         // Moves the local row to a number unknown to the backend. The old row is deleted first,
         // as inserting under a new number would leave both in the table. The case stands last, so
         // no later one starts from this changed local row.
         other.id = 999999;
         db::officeDao(*database).deleteById(office());
         db::officeDao(*database).insertOrReplace(other);
         ASSERT_TRUE(runUntil([&] { return shown().id == 999999; }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view model for the case, with its row loaded before arrange() runs, because arrange()
    // itself reads shown().
    vm.reset();
    waitForRow();
    c.arrange();
    const std::optional<QString> before = shown().brandColor;
    LogCapture logs;
    QCoro::Task<void> running = viewModel().updateBrandColor(QStringLiteral("#123456"));
    // The new colour is already visible although the write is going to fail. This proves that the
    // later return to the old value is a real step back and not a change that never appeared.
    EXPECT_EQ(shown().brandColor, QStringLiteral("#123456"));
    await(std::move(running));
    EXPECT_EQ(shown().brandColor, before);
    EXPECT_EQ(toasts->last(), (Shown{"error", "Markenfarbe konnte nicht gespeichert werden."}));
    EXPECT_TRUE(logs.contains(QStringLiteral("❌ updateBrandColor failed: ")));
    // stored() still reads the real practice, also in the case with the unknown number. The colour
    // must not have landed there either.
    EXPECT_NE(stored("brand_color"), Json("#123456"));
  }
}

TEST_F(OfficeSettingsTest, WithoutAPracticeRowTheWriteIsReportedAsFailedNotAsSaved) {
  waitForRow();
  // Deletes the local row only. The backend keeps its row, which is what lets the last check look
  // for a write that should not have happened.
  db::officeDao(*database).deleteById(office());
  // The deletion reaches the state through the database, so it has to be waited for. From here on
  // shown() must not be called, as there is no office to dereference.
  ASSERT_TRUE(runUntil([&] { return viewModel().state().office == nullptr; }));
  LogCapture logs;
  await(viewModel().updateAppointmentGapEnabled(true));
  EXPECT_TRUE(logs.contains(QStringLiteral("No office found to update appointment gap.")));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Pause nach Terminen konnte nicht gespeichert werden."}));
  EXPECT_NE(stored("appointment_gap_enabled"), Json(true));
}

TEST_F(OfficeSettingsTest, AFailureTakesBackOnlyItsOwnColumnsSoAnOverlappingChangeStaysShown) {
  waitForRow();
  refuseOfficeWrites(1);  // the first write fails, the second goes through
  // Both operations are started before either is awaited, so their optimistic changes overlap. The
  // refusal set above is meant for the first request.
  QCoro::Task<void> first = viewModel().updateBrandColor(QStringLiteral("#123456"));
  QCoro::Task<void> second = viewModel().updateAppointmentGapEnabled(true);
  EXPECT_EQ(shown().brandColor, QStringLiteral("#123456"));
  EXPECT_TRUE(shown().appointmentGapEnabled);
  await(std::move(first));
  // Taking back the colour must touch nothing but the colour. Putting back a copy of the whole row
  // from before the first change would also switch the gap off, though its own write succeeds; the
  // next line guards against that.
  EXPECT_NE(shown().brandColor, QStringLiteral("#123456"));
  EXPECT_TRUE(shown().appointmentGapEnabled);
  await(std::move(second));
  // Waits for the shown and the stored value together, since the row coming back from the backend
  // reaches the state some time after the task has ended.
  EXPECT_TRUE(runUntil([&] { return shown().appointmentGapEnabled && stored("appointment_gap_enabled") == Json(true); }));
}

TEST_F(OfficeSettingsTest, AColourThatIsNoHexValueIsRefusedAndNothingIsWritten) {
  waitForRow();
  const std::optional<QString> before = shown().brandColor;
  // Five digits, a word and two digits: one digit short of six, no hex digits throughout, and far
  // too short. Each is turned down before any optimistic step, so the shown colour stays what it
  // was.
  for (const char* text : {"#0B6E4", "rot", "#12"}) {
    SCOPED_TRACE(text);
    await(viewModel().updateBrandColor(QString::fromUtf8(text)));
    EXPECT_EQ(toasts->last(), (Shown{"denied", "Bitte eine Farbe als Hex-Wert angeben, z. B. #0B6E4F."}));
    EXPECT_EQ(shown().brandColor, before);
  }
  // The background colour follows the same rule but has its own example in the message, so the two
  // texts cannot be swapped unnoticed.
  await(viewModel().updateBookingBackgroundColor(QStringLiteral("weiß")));
  EXPECT_EQ(toasts->last(), (Shown{"denied", "Bitte eine Farbe als Hex-Wert angeben, z. B. #FFFFFF."}));
  // Both columns start out empty in this office, so a null here proves that none of the refused
  // inputs was written.
  EXPECT_TRUE(stored("brand_color").is_null());
  EXPECT_TRUE(stored("booking_background_color").is_null());
}

TEST_F(OfficeSettingsTest, ThePlanningModeIsAskedForWrittenFirstAndShownOnlyAfterwards) {
  waitForRow();
  // The mode in effect: nothing asked, nothing written.
  await(viewModel().updateSchedulingMode(SchedulingMode::fixed));
  EXPECT_TRUE(asked.isEmpty());
  // The user declines. The question is asked once, and the stored mode must stay as it is.
  answer = false;
  await(viewModel().updateSchedulingMode(SchedulingMode::roster));
  ASSERT_EQ(asked.size(), 1);
  // Compares just the start of the question. The first part is the title, then the separator added
  // by the confirm hook, then the opening of the message.
  EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Planungsart umstellen? | Die Planungsart gilt für alle Therapeuten. Im Dienstplan")));
  EXPECT_NE(stored("scheduling_mode"), Json("roster"));

  answer = true;
  // Now the user agrees but the backend refuses once. The mode must not be shown as changed, as it
  // affects the planning for all therapists.
  refuseOfficeWrites(1);
  LogCapture logs;
  await(viewModel().updateSchedulingMode(SchedulingMode::roster));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Planungsart konnte nicht geändert werden."}));
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ updateSchedulingMode failed: ")));
  EXPECT_NE(shown().schedulingMode, QStringLiteral("roster"));

  // The single refusal is used up, so the same call now succeeds. The failed attempt has left
  // nothing behind that would block it or make the mode count as already in effect.
  QCoro::Task<void> switching = viewModel().updateSchedulingMode(SchedulingMode::roster);
  await(std::move(switching));
  EXPECT_EQ(shown().schedulingMode, QStringLiteral("roster"));
  EXPECT_EQ(stored("scheduling_mode"), Json("roster"));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Praxis auf Dienstplan umgestellt."}));
}

// The check needs no loaded practice row, so there is no waitForRow() here. The name of the
// setting is put into the sentence as it stands, which is why callers pass it with its article.
TEST_F(OfficeSettingsTest, OnlyAdminsChangeThePracticeConnections) {
  EXPECT_TRUE(viewModel().ensureAdminForSetting(QStringLiteral("die Bankverbindung")));
  admin = false;
  EXPECT_FALSE(viewModel().ensureAdminForSetting(QStringLiteral("die Bankverbindung")));
  EXPECT_EQ(toasts->last(), (Shown{"denied", "Nur Admins können die Bankverbindung ändern."}));
}

TEST_F(OfficeSettingsTest, TheBankImportAndTheDomainCheckRunOncePerViewModel) {
  struct Case {
    const char* name;
    QString link;
    Json office;
    int bankImports;
    int verifications;
  };
  // Two start times on either side of the limit up to which a pending link is still imported at
  // start: 47 hours lead to an import, 49 hours do not. Both are written as UTC text in ISO form,
  // the way the column holds them.
  const QString started47 = now.addSeconds(-47 * 3600).toUtc().toIso8601String();
  const QString started49 = now.addSeconds(-49 * 3600).toUtc().toIso8601String();
  const std::vector<Case> cases = {
      {"back from the bank", QStringLiteral("de.velmor.praxis://bank?baReentry=1"), Json::object(), 1, 0},
      {"pending for 47 hours", {}, Json{{"bank_connection_status", "pending"}, {"bank_connection_started_at", toStd(started47)}}, 1, 0},
      {"pending for 49 hours", {}, Json{{"bank_connection_status", "pending"}, {"bank_connection_started_at", toStd(started49)}}, 0, 0},
      {"sender domain pending", {}, Json{{"email_domain_status", "pending"}}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vm.reset();
    called.clear();
    // Set before the view model is built again. In the first case the link back from the bank is
    // enough to start an import, without a pending status in the row.
    address = c.link;
    // Starts from the backend's row, which these cases leave alone, and overlays just the columns
    // of the case. A pending status from the previous case is thereby gone and cannot start a
    // second import.
    Json row = backendRow(QStringLiteral("office"), office());
    for (auto it = c.office.begin(); it != c.office.end(); ++it) row[it.key()] = it.value();
    db::officeDao(*database).insertOrReplace(Office::fromJson(row));
    waitForRow();
    // More rows and page builds: still one run each.
    db::officeDao(*database).insertOrReplace(Office::fromJson(row));
    // Another trigger, as a further build of the page gives it. Together with the row inserted
    // again above it must not add a call: the expected counts are exactly 0 or 1.
    viewModel().checkBankTransactions();
    // Lets work that is already queued run before counting. Without it a second call could still
    // be on its way and the test would pass too early.
    tolvane::testing::drainEvents();
    EXPECT_EQ(called.filter(QStringLiteral("fetch_bank_transactions")).size(), c.bankImports);
    EXPECT_EQ(called.filter(QStringLiteral("verify_email_domain")).size(), c.verifications);
    if (c.bankImports) {
      EXPECT_EQ(toasts->last(), (Shown{"info", "Bankkonto wird geprüft – Umsätze werden importiert."}));
    }
  }
}

TEST_F(OfficeSettingsTest, TheStateHasItsTextFormAndTheFormFollowsEveryPracticeRow) {
  // An empty state spells out missing values as null and lists in brackets. Only the beginning and
  // the end are compared, so fields in between can change without touching this test.
  EXPECT_TRUE(OfficeState{}.toString().startsWith(QStringLiteral("OfficeState(slotLength: null, office: null, inviting: false, ")));
  EXPECT_TRUE(OfficeState{}.toString().endsWith(QStringLiteral("localitySuggestions: [], editWarning: false)")));
  EXPECT_EQ(OfficeState{}, OfficeState{});
  waitForRow();
  Office changed = shown();
  changed.zip = QStringLiteral("10115");
  changed.phoneNumber = std::nullopt;
  db::officeDao(*database).insertOrReplace(changed);
  // The form field is filled when the new row arrives, so its text is waited for. Field number 3
  // belongs to column number 3 of kPracticeFormColumns; the check below ties the two orders
  // together.
  ASSERT_TRUE(runUntil([&] { return viewModel().practiceField(3).text() == QStringLiteral("10115"); }));
  EXPECT_EQ(QString::fromLatin1(kPracticeFormColumns[3]), QStringLiteral("zip"));
  // A column without a value gives an empty field and not the word "null". No wait is needed, as
  // the field above has already taken its text from the same row.
  EXPECT_EQ(viewModel().practiceField(5).text(), QString());  // phone_number without value
}

TEST_F(OfficeSettingsTest, BillingLetterHomeVisitAndFeatureSettingsWriteTheirColumnsAndTellTheOutcome) {
  auto salutation = std::make_shared<SalutationService>();
  // Registered before waitForRow() builds the view model, so the service is there whenever the
  // view model looks for it. The last check of the test reads the same object.
  locator.registerSingleton<SalutationService>(salutation);
  waitForRow();
  const QString id = QString::number(office());
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>(OfficeViewModel&)> act;
    Json columns;
    std::function<bool(const Office&)> shownAtOnce;  // the row as shown before the write ends
    std::optional<QString> toast;                     // none: no toast
    QStringList logLines;                             // in this order
  };
  // Builds the log line that many operations share. For column gkv_state, value 09 and an office
  // with number 7 it gives "✅ Updated gkv_state to 09 for office 7".
  const auto updated = [&id](const char* column, const char* value) {
    return QStringLiteral("✅ Updated %1 to %2 for office %3").arg(QLatin1String(column), QLatin1String(value), id);
  };
  // The cases build on one another. Clearing the federal state still shows "09" from the case
  // before, and clearing the home visit fee still shows 2500, as these two changes appear only
  // with the stored row. A fee of 0 is stored as 0 and told as removed, while a travel time of -5
  // is stored as null. Switching the no-show fee off clears the mode and keeps 1250 and 15.
  const std::vector<Case> cases = {
      {"private only switches statutory billing off",
       [](OfficeViewModel& c) { return c.updateInsuranceScope(InsuranceScope::privateOnly); },
       Json{{"insurance_scope", "private_only"}, {"gkv_enabled", false}},
       [](const Office& o) { return o.insuranceScope == QStringLiteral("private_only") && o.gkvEnabled == false; },
       QStringLiteral("Abrechnung: Nur privat."), {updated("insurance_scope", "private_only")}},
      {"statutory only switches it on", [](OfficeViewModel& c) { return c.updateInsuranceScope(InsuranceScope::statutoryOnly); },
       Json{{"insurance_scope", "statutory_only"}, {"gkv_enabled", true}},
       [](const Office& o) { return o.insuranceScope == QStringLiteral("statutory_only") && o.gkvEnabled == true; },
       QStringLiteral("Abrechnung: Nur gesetzlich."), {}},
      {"federal state", [](OfficeViewModel& c) { return c.updateGkvState(GkvFederalState::bayern); }, Json{{"gkv_state", "09"}},
       [](const Office& o) { return o.gkvState == QStringLiteral("09"); }, QStringLiteral("Bundesland gespeichert."),
       {updated("gkv_state", "09")}},
      {"no federal state keeps the shown code until the row is stored",
       [](OfficeViewModel& c) { return c.updateGkvState(std::nullopt); }, Json{{"gkv_state", nullptr}},
       [](const Office& o) { return o.gkvState == QStringLiteral("09"); }, QStringLiteral("Bundesland gespeichert."),
       {updated("gkv_state", "null")}},
      {"receipt twice", [](OfficeViewModel& c) { return c.updateCoPaymentReceiptDuplicate(true); },
       Json{{"co_payment_receipt_duplicate", true}}, [](const Office& o) { return o.coPaymentReceiptDuplicate == true; },
       QStringLiteral("Quittungen werden zweifach gedruckt."), {}},
      {"receipt once", [](OfficeViewModel& c) { return c.updateCoPaymentReceiptDuplicate(false); },
       Json{{"co_payment_receipt_duplicate", false}}, [](const Office& o) { return o.coPaymentReceiptDuplicate == false; },
       QStringLiteral("Quittungen werden einfach gedruckt."), {}},
      {"bundle preview", [](OfficeViewModel& c) { return c.updateGkvBundlePreview(true); }, Json{{"gkv_bundle_preview", true}},
       [](const Office& o) { return o.gkvBundlePreview == true; },
       QStringLiteral("Kassen-Bündelung steht jetzt in der Abrechnung."), {}},
      {"no-show fee as the triple",
       [](OfficeViewModel& c) { return c.updateNoShowFee(1250, QStringLiteral("fixed"), 15); },
       Json{{"no_show_fee_mode", "fixed"}, {"no_show_fee_cents", 1250}, {"no_show_fee_percent", 15}},
       [](const Office& o) { return o.noShowFeeMode == QStringLiteral("fixed") && o.noShowFeeCents == 1250 && o.noShowFeePercent == 15; },
       QStringLiteral("Ausfallhonorar gespeichert."),
       {QStringLiteral("✅ Updated no_show_fee (fixed, 1250, 15) for office ") + id}},
      {"no-show fee off keeps both amounts", [](OfficeViewModel& c) { return c.updateNoShowFee(1250, std::nullopt, 15); },
       Json{{"no_show_fee_mode", nullptr}, {"no_show_fee_cents", 1250}, {"no_show_fee_percent", 15}},
       [](const Office& o) { return !o.noShowFeeMode && o.noShowFeeCents == 1250 && o.noShowFeePercent == 15; },
       QStringLiteral("Ausfallhonorar deaktiviert."), {}},
      {"no-shows as appointments, silent", [](OfficeViewModel& c) { return c.updateNoShowsAsAppointments(true); },
       Json{{"no_shows_as_appointments", true}}, [](const Office& o) { return o.noShowsAsAppointments == true; }, std::nullopt, {}},
      {"scan engine", [](OfficeViewModel& c) { return c.updateScanEngine(PrescriptionScanEngine::ocr); }, Json{{"scan_engine", "ocr"}},
       [](const Office& o) { return o.scanEngine == QStringLiteral("ocr"); },
       QStringLiteral("Rezept-Scan: ") + label(PrescriptionScanEngine::ocr) + QLatin1Char('.'), {updated("scan_engine", "ocr")}},
      {"salutation formal", [](OfficeViewModel& c) { return c.updatePatientSalutation(SalutationPolicy::formal); },
       Json{{"patient_salutation", "formal"}}, [](const Office& o) { return o.patientSalutation == QStringLiteral("formal"); },
       QStringLiteral("Patienten-Anrede wurde aktualisiert."), {QStringLiteral("✅ Updated patient_salutation to formal")}},
      {"name order, silent", [](OfficeViewModel& c) { return c.updateListNamesLastFirst(true); }, Json{{"list_names_last_first", true}},
       [](const Office& o) { return o.listNamesLastFirst == true; }, std::nullopt, {}},
      {"own stationery", [](OfficeViewModel& c) { return c.updateUsesOwnLetterStationery(true); },
       Json{{"uses_own_letter_stationery", true}}, [](const Office& o) { return o.usesOwnLetterStationery; },
       QStringLiteral("Briefe werden ohne Briefkopf und Fußzeile erstellt (eigenes Briefpapier)."),
       {updated("uses_own_letter_stationery", "true")}},
      {"sender line hidden", [](OfficeViewModel& c) { return c.updateHideLetterSenderLine(true); },
       Json{{"hide_letter_sender_line", true}}, [](const Office& o) { return o.hideLetterSenderLine == true; },
       QStringLiteral("Briefe werden ohne Absenderzeile erstellt."), {}},
      {"home visits", [](OfficeViewModel& c) { return c.updateHomeVisitsEnabled(true); }, Json{{"home_visits_enabled", true}},
       [](const Office& o) { return o.homeVisitsEnabled == true; }, QStringLiteral("Hausbesuche aktiviert."),
       {updated("home_visits_enabled", "true")}},
      {"home visit fee", [](OfficeViewModel& c) { return c.updateHomeVisitFeeCents(2500); }, Json{{"home_visit_fee_cents", 2500}},
       [](const Office& o) { return o.homeVisitFeeCents == 2500; }, QStringLiteral("Hausbesuch-Pauschale gespeichert."),
       {updated("home_visit_fee_cents", "2500")}},
      {"a removed fee shows with the stored row", [](OfficeViewModel& c) { return c.updateHomeVisitFeeCents(std::nullopt); },
       Json{{"home_visit_fee_cents", nullptr}}, [](const Office& o) { return o.homeVisitFeeCents == 2500; },
       QStringLiteral("Hausbesuch-Pauschale entfernt."), {updated("home_visit_fee_cents", "null")}},
      {"a fee of 0 is written and told as removed", [](OfficeViewModel& c) { return c.updateHomeVisitFeeCents(0); },
       Json{{"home_visit_fee_cents", 0}}, [](const Office& o) { return o.homeVisitFeeCents == 0; },
       QStringLiteral("Hausbesuch-Pauschale entfernt."), {}},
      {"travel time", [](OfficeViewModel& c) { return c.updateHomeVisitTravelMinutes(45); }, Json{{"home_visit_travel_minutes", 45}},
       [](const Office& o) { return o.homeVisitTravelMinutes == 45; }, QStringLiteral("Fahrzeit für Hausbesuche: 45 Minuten."),
       {updated("home_visit_travel_minutes", "45")}},
      {"a negative travel time is none", [](OfficeViewModel& c) { return c.updateHomeVisitTravelMinutes(-5); },
       Json{{"home_visit_travel_minutes", nullptr}}, [](const Office& o) { return !o.homeVisitTravelMinutes; },
       QStringLiteral("Keine Fahrzeit mehr für Hausbesuche."), {updated("home_visit_travel_minutes", "null")}},
      {"room management", [](OfficeViewModel& c) { return c.updateRoomManagementEnabled(true); },
       Json{{"room_management_enabled", true}}, [](const Office& o) { return o.roomManagementEnabled == true; },
       QStringLiteral("Raumverwaltung aktiviert."), {updated("room_management_enabled", "true")}},
      {"time sheets approved", [](OfficeViewModel& c) { return c.updateWorkingTimeApprovalRequired(true); },
       Json{{"working_time_approval_required", true}}, [](const Office& o) { return o.workingTimeApprovalRequired == true; },
       QStringLiteral("Stundenzettel werden eingereicht und abgenommen."), {}},
      {"breaks hatched", [](OfficeViewModel& c) { return c.updateShowBreaksAsAbsence(true); }, Json{{"show_breaks_as_absence", true}},
       [](const Office& o) { return o.showBreaksAsAbsence == true; }, QStringLiteral("Pausen werden im Kalender schraffiert."), {}},
      {"weekends hidden", [](OfficeViewModel& c) { return c.updateShowWeekends(false); }, Json{{"show_weekends", false}},
       [](const Office& o) { return o.showWeekends == false; }, QStringLiteral("Wochenenden-Einstellung wurde aktualisiert."),
       {QStringLiteral("📅 Updating show_weekends to false for office %1...").arg(id), updated("show_weekends", "false")}},
      {"billing phase", [](OfficeViewModel& c) { return c.updateGkvBillingPhase(GkvBillingPhase::live); },
       Json{{"gkv_billing_phase", "live"}}, [](const Office& o) { return o.gkvBillingPhase == QStringLiteral("live"); },
       QStringLiteral("Abrechnungsphase gespeichert."), {updated("gkv_billing_phase", "live")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    const size_t toastsBefore = toasts->shown.size();
    QCoro::Task<void> running = c.act(viewModel());
    // Each case of this table has such a check, so it is called without testing for null. For the
    // two values that are cleared without an optimistic step it expects the old value.
    EXPECT_TRUE(c.shownAtOnce(shown()));
    await(std::move(running));
    for (auto it = c.columns.begin(); it != c.columns.end(); ++it) EXPECT_EQ(stored(it.key().c_str()), it.value()) << it.key();
    if (c.toast) {
      EXPECT_EQ(toasts->last(), (Shown{"info", *c.toast}));
    } else {
      EXPECT_EQ(toasts->shown.size(), toastsBefore);
    }
    // Checks presence and order in one go. indexOf() gives -1 for a missing line, which is not
    // greater than the start value of -1 and fails. For the weekend case the "Updating" line may
    // be found at 0 and the "Updated" line at 1; the other way round, 0 would not be greater than
    // 1.
    qsizetype at = -1;
    for (const QString& line : c.logLines) {
      const qsizetype found = logs.lines().indexOf(line);
      EXPECT_GT(found, at) << line.toStdString() << "\n" << logs.lines().join(QLatin1Char('\n')).toStdString();
      at = found;
    }
    // Written together, stored together: the mirrored row carries the same columns.
    ASSERT_TRUE(runUntil([&] {
      // Waits until the shown row holds all columns of the case. The next case may start from
      // these values, such as the "09" that has to be visible when it is cleared. A missing column
      // counts as null, as in stored().
      const Json row = shown().toJson();
      for (auto it = c.columns.begin(); it != c.columns.end(); ++it)
        if (row.value(it.key(), Json()) != it.value()) return false;
      return true;
    }));
  }
  // The running salutation was switched by the case that stored "formal", and none of the later
  // cases changed it back.
  EXPECT_EQ(salutation->salutation(), Salutation::formal);
}

TEST_F(OfficeSettingsTest, ASalutationThatIsNotStoredLeavesTheRunningSalutationAsItWas) {
  auto salutation = std::make_shared<SalutationService>();
  locator.registerSingleton<SalutationService>(salutation);
  waitForRow();
  // The write is refused, so the service must keep its salutation. Otherwise patients would be
  // addressed formally in this session although the setting was not saved.
  refuseOfficeWrites(1);
  await(viewModel().updatePatientSalutation(SalutationPolicy::formal));
  EXPECT_EQ(salutation->salutation(), Salutation::informal);
  EXPECT_EQ(toasts->last(), (Shown{"error", "Patienten-Anrede konnte nicht gespeichert werden."}));
  await(viewModel().updatePatientSalutation(SalutationPolicy::ask));
  // The second write goes through, which separates the two reasons for an unchanged salutation:
  // first a failed write, now a stored policy that leads to the informal form.
  EXPECT_EQ(stored("patient_salutation"), Json("ask"));
  EXPECT_EQ(salutation->salutation(), Salutation::informal);  // "ask" addresses informally
}

TEST_F(OfficeSettingsTest, AFailedBillingOrFeeWriteTakesBackItsOwnColumnsOnly) {
  waitForRow();
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>(OfficeViewModel&)> act;
    std::function<bool(const Office&)> backAsBefore;
    QString error;
    QString logPrefix;
  };
  // A full copy of the row, captured by value in the checks below. One copy serves all three cases
  // because each write fails, so the row is expected to end up the same after each.
  const Office before = shown();
  // Insurance scope and statutory flag are changed by one operation, so both must return together;
  // the scope alone would leave a row that contradicts itself. The removed fee has no optimistic
  // step, so for it the check means that the fee did not disappear in between.
  const std::vector<Case> cases = {
      {"scope and statutory flag go back together",
       [](OfficeViewModel& c) { return c.updateInsuranceScope(InsuranceScope::privateOnly); },
       [before](const Office& o) { return o.insuranceScope == before.insuranceScope && o.gkvEnabled == before.gkvEnabled; },
       QStringLiteral("Abrechnungs-Einstellung konnte nicht gespeichert werden."), QStringLiteral("❌ updateInsuranceScope failed: ")},
      {"a removed fee stays shown", [](OfficeViewModel& c) { return c.updateHomeVisitFeeCents(std::nullopt); },
       [before](const Office& o) { return o.homeVisitFeeCents == before.homeVisitFeeCents; },
       QStringLiteral("Hausbesuch-Pauschale konnte nicht gespeichert werden."), QStringLiteral("❌ updateHomeVisitFeeCents failed: ")},
      {"room switch returns", [](OfficeViewModel& c) { return c.updateRoomManagementEnabled(true); },
       [before](const Office& o) { return o.roomManagementEnabled == before.roomManagementEnabled; },
       QStringLiteral("Raumverwaltung konnte nicht gespeichert werden."), QStringLiteral("❌ updateRoomManagementEnabled failed: ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, as one refusal covers one write.
    refuseOfficeWrites(1);
    LogCapture logs;
    await(c.act(viewModel()));
    EXPECT_TRUE(c.backAsBefore(shown()));
    EXPECT_EQ(toasts->last(), (Shown{"error", c.error}));
    EXPECT_TRUE(logs.contains(c.logPrefix));
  }
}

TEST_F(OfficeSettingsTest, DeletingAFormTemplateNamesItsKindInTheToast) {
  waitForRow();
  AnamnesisForm form;
  form.officeId = office();
  form.name = QStringLiteral("Knie");
  form.formKind = QStringLiteral("examination");
  // add() returns the stored form with its number, while the local object stays without one. The
  // test uses both: the first for the real deletion, the second for the call that must do nothing.
  const std::optional<AnamnesisForm> added = await(entities().add(form));
  ASSERT_TRUE(added && added->id);

  const size_t before = toasts->shown.size();
  await(viewModel().deleteForm(form));  // no id: nothing happens
  EXPECT_EQ(toasts->shown.size(), before);

  await(viewModel().deleteForm(*added));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Untersuchungsbogen gelöscht."}));
  // Deleting marks the row and keeps it, so it can still be read from the backend afterwards. This
  // is also why the refusal below is set on PATCH.
  EXPECT_EQ(backendRow(QStringLiteral("anamnesis_form"), *added->id)["deleted"], Json(true));

  backend::FaultRule refused;
  refused.pathPattern = QStringLiteral("^/rest/v1/anamnesis_form");
  refused.method = QStringLiteral("PATCH");
  refused.status = 500;
  refused.times = 1;
  fx.addFault(refused);
  AnamnesisForm other = *added;
  // A kind that is not recognised is named "Anamnesebogen" in the toast, whereas "examination"
  // gives "Untersuchungsbogen". The number is kept from the copied form, so the request is really
  // sent and meets the refusal.
  other.formKind = QStringLiteral("anything else");
  await(viewModel().deleteForm(other));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Anamnesebogen konnte nicht gelöscht werden."}));
}

TEST_F(OfficeSettingsTest, OnlineBookingLimitsAreShownAtOnceStoredWithoutZerosAndToldInWords) {
  waitForRow();
  struct Case {
    std::optional<qint64> perWeek, gap;
    Json storedPerWeek, storedGap;
    const char* toast;
  };
  // A limit of 0 means no limit: {3, 0} stores 3 and null, and the toast leaves the gap out. With
  // 0 and no value, both columns become null and the toast says that there are no limits. The
  // first case has 1 twice and so checks the singular forms "1 Termin" and "1 freier Tag".
  const Case cases[] = {
      {1, 1, Json(1), Json(1), "Online-Buchung: höchstens 1 Termin pro Woche, 1 freier Tag dazwischen."},
      {3, 0, Json(3), Json(), "Online-Buchung: höchstens 3 Termine pro Woche."},
      {0, std::nullopt, Json(), Json(), "Online-Buchung: keine Grenzen je Patient."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast);
    QCoro::Task<void> running = viewModel().updateOnlineBookingRules(c.perWeek, c.gap);
    // The optimistic step already drops the zero: 3 is shown as 3, while 0 is shown as no value. A
    // null check before the comparison keeps an unset limit from being dereferenced.
    EXPECT_EQ(shown().onlineBookingMaxPerWeek, c.perWeek && *c.perWeek > 0 ? c.perWeek : std::nullopt);
    await(std::move(running));
    EXPECT_EQ(toasts->last(), (Shown{"info", QString::fromUtf8(c.toast)}));
    EXPECT_EQ(stored("online_booking_max_per_week"), c.storedPerWeek);
    EXPECT_EQ(stored("online_booking_min_gap_days"), c.storedGap);
  }
  // A refused write puts the shown limits back.
  await(viewModel().updateOnlineBookingRules(2, 2));
  ASSERT_TRUE(runUntil([&] { return stored("online_booking_max_per_week") == Json(2) && shown().onlineBookingMaxPerWeek == 2; }));
  // Lets updates from the earlier writes arrive before the refused one starts. A late row with 2
  // and 2 could otherwise look like the step back that is to be checked.
  drainEvents();
  refuseOfficeWrites(1);
  LogCapture logs;
  await(viewModel().updateOnlineBookingRules(5, 7));
  // The previous limits return, both of them, and not an empty pair. The values 5 and 7 differ
  // from 2 so that each column shows on its own whether it went back.
  EXPECT_EQ(shown().onlineBookingMaxPerWeek, 2);
  EXPECT_EQ(shown().onlineBookingMinGapDays, 2);
  EXPECT_EQ(toasts->last(), (Shown{"error", "Grenzen konnten nicht gespeichert werden."}));
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ updateOnlineBookingRules failed: ")));
}

TEST_F(OfficeSettingsTest, AFirstAppointmentWindowMustStartBeforeItEnds) {
  waitForRow();
  // Equal times are turned down as well, since such a window would have no length. The refusal is
  // of kind "denied" and comes before any write, so the column is still empty.
  await(viewModel().updateFirstAppointmentWindow(QStringLiteral("08:00"), QStringLiteral("08:00")));
  EXPECT_EQ(toasts->last(), (Shown{"denied", "Das Zeitfenster muss vor seinem Ende beginnen."}));
  EXPECT_EQ(stored("first_appointment_from"), Json());

  // One open side is allowed. The missing end is stored as null and the toast names just the
  // start.
  await(viewModel().updateFirstAppointmentWindow(QStringLiteral("08:00"), std::nullopt));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Ersttermine online: ab 08:00 Uhr."}));
  EXPECT_EQ(stored("first_appointment_from"), Json("08:00"));
  EXPECT_EQ(stored("first_appointment_until"), Json(nullptr));
  // The call describes the whole window and not a change to it: the start of 08:00 from the call
  // before does not appear in the toast any more.
  await(viewModel().updateFirstAppointmentWindow(std::nullopt, QStringLiteral("17:30")));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Ersttermine online: bis 17:30 Uhr."}));
  EXPECT_TRUE(runUntil([&] { return shown().firstAppointmentUntil == QStringLiteral("17:30"); }));
}

TEST_F(OfficeSettingsTest, WithoutAPracticeRowTheBookingChoicesFailInsteadOfReportingSuccess) {
  waitForRow();
  // Only the local row goes away. The backend's row stays readable, so the last line can show that
  // no limit was written to it.
  db::officeDao(*database).deleteById(office());
  ASSERT_TRUE(runUntil([&] { return viewModel().state().office == nullptr; }));
  LogCapture logs;
  await(viewModel().updateOnlineBookingRules(2, 1));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Grenzen konnten nicht gespeichert werden."}));
  // The times are in valid order on purpose. An invalid window would be turned down earlier with
  // another toast, and the missing row would not be what is tested.
  await(viewModel().updateFirstAppointmentWindow(QStringLiteral("09:00"), QStringLiteral("12:00")));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Zeitfenster konnte nicht gespeichert werden."}));
  EXPECT_TRUE(logs.contains(QStringLiteral("No office found to update online booking rules.")));
  EXPECT_TRUE(logs.contains(QStringLiteral("No office found to update first appointment window.")));
  EXPECT_EQ(stored("online_booking_max_per_week"), Json());
}

// ---- outside connections ----

TEST_F(OfficeSettingsTest, TheLocalBackendTellsThatItHasNoBankLinkAndNoConnectionIsFaked) {
  hooks.callFunction = {};  // the real server functions of the local backend
  waitForRow();
  LogCapture logs;
  // The local backend answers with status 503 and a reason. The user gets a readable sentence, the
  // log gets status and reason, and no page is opened.
  await(viewModel().connectBankAccount());
  EXPECT_EQ(toasts->last(), (Shown{"error", "Die Bank-Schnittstelle ist serverseitig nicht konfiguriert."}));
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ connect_bank_account fehlgeschlagen: status=503, reason=bank_api_not_configured")));
  // The flag for a running connection must be cleared on failure too, or the page would go on
  // showing the attempt as under way.
  EXPECT_FALSE(viewModel().state().bankConnecting);
  EXPECT_TRUE(opened.isEmpty());

  await(viewModel().disconnectBankAccount());
  EXPECT_EQ(asked.last(), QStringLiteral("Bankverbindung trennen?"));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Konto konnte nicht entfernt werden. Bitte erneut versuchen."}));

  // The sender domain's functions are not offered either.
  viewModel().practiceField(6).setText(QStringLiteral("info@praxis-sonne.de"));
  await(viewModel().connectEmailDomain());
  EXPECT_EQ(toasts->last(), (Shown{"error", "Domain-Anbindung fehlgeschlagen. Bitte erneut versuchen."}));
  // No value at all, as opposed to an empty list: a failed connection must not look like a domain
  // that has no records to set.
  EXPECT_FALSE(viewModel().state().emailDomainDnsRecords.has_value());
  EXPECT_FALSE(viewModel().state().emailDomainConnecting);
}

TEST_F(OfficeSettingsTest, EveryConnectionActionIsForAdministratorsOnly) {
  admin = false;
  // A pending link too: starting one again hands the account to a bank form.
  Json row = backendRow(QStringLiteral("office"), office());
  row["bank_connection_status"] = "pending";
  row["bank_connection_started_at"] = toStd(now.addSeconds(-3600).toUtc().toIso8601String());
  row["email_domain_status"] = "error";
  db::officeDao(*database).insertOrReplace(Office::fromJson(row));
  waitForRow();
  ASSERT_TRUE(runUntil([&] { return shown().emailDomainStatus == QStringLiteral("error"); }));
  drainEvents();  // the once-import of the pending link
  viewModel().practiceField(6).setText(QStringLiteral("info@praxis-sonne.de"));
  // Cleared after the import that runs at start, so that what is in the list from here on comes
  // from the steps below.
  called.clear();
  struct Step {
    const char* what;
    std::function<QCoro::Task<void>()> run;
  };
  const std::vector<Step> steps = {
      {"die Bankverbindung", [this] { return viewModel().connectBankAccount(); }},
      {"die Bankverbindung", [this] { return viewModel().disconnectBankAccount(); }},
      {"die E-Mail-Domain", [this] { return viewModel().connectEmailDomain(); }},
      {"die E-Mail-Domain", [this] { return viewModel().connectEmailDomainAutomatically(); }},
      {"die E-Mail-Domain", [this] { return viewModel().setUpEmailDomainWithCloudflare(); }},
      {"die E-Mail-Domain", [this] { return viewModel().removeEmailDomain(); }},
  };
  for (const Step& step : steps) {
    toasts->shown.clear();
    await(step.run());
    // Compares the whole list and not just its last entry, so a step that adds a second toast, for
    // example an error after the refusal, fails as well.
    EXPECT_EQ(toasts->shown, (std::vector<Shown>{{"denied", QStringLiteral("Nur Admins können %1 ändern.").arg(QString::fromUtf8(step.what))}}));
  }
  EXPECT_TRUE(asked.isEmpty());
  // The pattern is anchored at the start, where each entry has its function name. Calls that
  // change a connection are thereby caught, while reading ones such as fetch_bank_transactions are
  // left out of the check.
  EXPECT_TRUE(called.filter(QRegularExpression(QStringLiteral("^(connect|disconnect|setup|email_domain)"))).isEmpty()) << called.join('\n').toStdString();
}

TEST_F(OfficeSettingsTest, TheBankFormOpensOnlyAsAnHttpsPageAndItsAnswerIsNeverLogged) {
  waitForRow();
  struct Case {
    const char* name;
    Json answer;
    QStringList opened;
    Shown toast;
  };
  // The address comes from the server's answer and is opened only if it is an https address. Plain
  // http, a local file and a missing address all end in the same error toast and open nothing. The
  // first case expects an empty Shown, which stands for no toast at all.
  const std::vector<Case> cases = {
      {"https form", Json{{"webform_url", "https://bank.example/form?id=1"}}, {"https://bank.example/form?id=1"}, {}},
      {"plain http", Json{{"webform_url", "http://bank.example/form"}, {"iban", "DE02120300000000202051"}}, {},
       {"error", "Bankanbindung konnte nicht gestartet werden."}},
      {"a local file", Json{{"webform_url", "file:///etc/passwd"}}, {}, {"error", "Bankanbindung konnte nicht gestartet werden."}},
      {"no form", Json{{"iban", "DE02120300000000202051"}}, {}, {"error", "Bankanbindung konnte nicht gestartet werden."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    toasts->shown.clear();
    replies[QStringLiteral("connect_bank_account")] = answeredWith(c.answer);
    LogCapture logs;
    await(viewModel().connectBankAccount());
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(toasts->last(), c.toast);
    // The answer can hold an account number, and the address of the form belongs to one
    // connection. Neither may appear in the log, also when the answer is turned down.
    EXPECT_FALSE(logs.contains(QStringLiteral("DE02120300000000202051")));
    EXPECT_FALSE(logs.contains(QStringLiteral("bank.example")));
    EXPECT_FALSE(viewModel().state().bankConnecting);
  }
  EXPECT_TRUE(called.last().contains(QStringLiteral("\"callback_url\"")));

  // A link that is pending already imports its transactions instead of failing.
  vm.reset();
  // One hour old, so well within the time in which a pending link is still imported. The row is
  // placed before waitForRow() builds the new view model.
  Json row = backendRow(QStringLiteral("office"), office());
  row["bank_connection_status"] = "pending";
  row["bank_connection_started_at"] = toStd(now.addSeconds(-3600).toUtc().toIso8601String());
  db::officeDao(*database).insertOrReplace(Office::fromJson(row));
  waitForRow();
  ASSERT_TRUE(runUntil([&] { return shown().bankConnectionStatus == QStringLiteral("pending"); }));
  // The new view model imports once on its own because of the pending link. That call is awaited
  // and then cleared away, so the one counted below is caused by connectBankAccount().
  drainEvents();
  called.clear();
  toasts->shown.clear();
  replies[QStringLiteral("connect_bank_account")] = refusedWith(502, Json{{"error", "upstream"}});
  await(viewModel().connectBankAccount());
  EXPECT_EQ(called.filter(QStringLiteral("fetch_bank_transactions")).size(), 1);
  // One toast in total: the refusal with status 502 is not reported to the user, as the import
  // takes the place of the new connection.
  EXPECT_EQ(toasts->shown, (std::vector<Shown>{{"info", "Bankkonto wird geprüft – Umsätze werden importiert."}}));
}

TEST_F(OfficeSettingsTest, TheDomainComesFromTheFormAndAFreeMailDomainIsRefusedBeforeAnyCall) {
  waitForRow();
  struct Case {
    const char* email;
    const char* website;
    std::optional<Shown> toast;
    QStringList asked;
  };
  // The e-mail field is looked at before the website. "praxis" has no domain and the website is
  // empty, so there is nothing to connect. In the second case the free mail address decides
  // although the website has a domain of its own, and its capital letters make no difference.
  const std::vector<Case> cases = {
      {"praxis", "", Shown{"denied", "Bitte zuerst eine Webseite oder E-Mail mit eigener Domain hinterlegen."}, {}},
      {"Kontakt@GMX.de", "https://www.praxis-sonne.de", std::nullopt, {"Eigene Domain nötig"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    asked.clear();
    toasts->shown.clear();
    viewModel().practiceField(6).setText(QString::fromUtf8(c.email));
    viewModel().practiceField(7).setText(QString::fromUtf8(c.website));
    called.clear();
    await(viewModel().connectEmailDomain());
    EXPECT_TRUE(called.filter(QStringLiteral("connect_email_domain")).isEmpty());
    EXPECT_EQ(asked, c.asked);
    if (c.toast) {
      EXPECT_EQ(toasts->last(), *c.toast);
    }
  }
}

TEST_F(OfficeSettingsTest, TheDomainIsConnectedOnlyWhileTheSettingsPageIsShown) {
  waitForRow();
  viewModel().practiceField(6).setText(QString());
  viewModel().practiceField(7).setText(QStringLiteral("https://www.praxis-sonne.de"));
  replies[QStringLiteral("connect_email_domain")] = answeredWith(Json{{"dns_records", Json::array()}});
  // Without a page there is nothing to show the following dialogs on. The operation then ends
  // quietly, with no call, no toast and no flag left set.
  viewModel().setContext(nullptr);
  called.clear();
  toasts->shown.clear();
  await(viewModel().connectEmailDomain());
  EXPECT_TRUE(called.filter(QStringLiteral("connect_email_domain")).isEmpty()) << "no page, no call";
  EXPECT_TRUE(toasts->shown.empty());
  EXPECT_FALSE(viewModel().state().emailDomainConnecting);
  // With the page set again the same view model connects, so the attempt without a page has not
  // used anything up.
  viewModel().setContext(&pageWidget);
  await(viewModel().connectEmailDomain());
  EXPECT_EQ(called.filter(QStringLiteral("connect_email_domain")).size(), 1);
}

TEST_F(OfficeSettingsTest, AConnectedDomainLeadsToTheManualRecordsOrToTheProvidersOneClickPage) {
  waitForRow();
  viewModel().practiceField(6).setText(QString());
  viewModel().practiceField(7).setText(QStringLiteral("https://www.Praxis-Sonne.de/team"));
  const Json records = Json::array({Json{{"type", "TXT"}, {"name", "_dmarc"}, {"value", "v=DMARC1; p=none"}},
                                    Json{{"type", "MX"}, {"name", "send"}, {"value", "feedback.example"}, {"priority", 10}}});
  replies[QStringLiteral("connect_email_domain")] = answeredWith(Json{{"dns_records", records}});
  replies[QStringLiteral("email_domain_connect_url")] = answeredWith(Json{{"supported", false}});
  setup = DnsSetupChoice::manual;
  await(viewModel().connectEmailDomain());
  EXPECT_TRUE(called.filter(QStringLiteral("connect_email_domain")).first().contains(QStringLiteral("\"domain\":\"praxis-sonne.de\"")));
  // The provider has no one-click page, so the question about the set-up comes directly, without a
  // one-click offer before it. The choice of the manual way then shows the two records from the
  // answer.
  EXPECT_EQ(asked, (QStringList{"Einrichtung", "DNS-Einträge 2"}));
  ASSERT_TRUE(viewModel().state().emailDomainDnsRecords);
  EXPECT_EQ(viewModel().state().emailDomainDnsRecords->size(), 2);
  EXPECT_FALSE(viewModel().state().emailDomainCloudflareUsed);
  EXPECT_FALSE(viewModel().state().emailDomainConnecting);

  // With a one-click page: the provider's confirmation opens.
  asked.clear();
  replies[QStringLiteral("email_domain_connect_url")] =
      answeredWith(Json{{"supported", true}, {"url", "https://dc.example/apply?d=praxis-sonne.de"}, {"provider_name", "IONOS"}});
  oneClick = OneClickChoice::oneClick;
  await(viewModel().connectEmailDomain());
  // The offer names the provider, and accepting it replaces the set-up question and the list of
  // records. The comparison with the whole list shows that neither dialog came up.
  EXPECT_EQ(asked, (QStringList{"Ein-Klick IONOS"}));
  EXPECT_EQ(opened, (QStringList{"https://dc.example/apply?d=praxis-sonne.de"}));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Bitte bei IONOS bestätigen — danach wird die Domain automatisch geprüft."}));

  // "Automatisch verbinden" later: a browser that cannot open says so; no page says why.
  browserOpens = false;
  // The reply script still offers the page, so the failure comes from the browser alone.
  await(viewModel().connectEmailDomainAutomatically());
  EXPECT_EQ(toasts->last(), (Shown{"error", "Der Browser konnte nicht geöffnet werden."}));
  replies[QStringLiteral("email_domain_connect_url")] =
      answeredWith(Json{{"supported", false}, {"reason", "template_not_enabled"}, {"provider_name", "IONOS"}});
  await(viewModel().connectEmailDomainAutomatically());
  // A provider that has not enabled the connection is no technical error, so the toast is of kind
  // "denied" and names the provider. The refused call below has kind "error" and asks the user to
  // try again.
  EXPECT_EQ(toasts->last().kind, QStringLiteral("denied"));
  EXPECT_TRUE(toasts->last().text.startsWith(QStringLiteral("IONOS schaltet die automatische Verbindung")));
  replies[QStringLiteral("email_domain_connect_url")] = refusedWith(500, Json{{"error", "boom"}});
  await(viewModel().connectEmailDomainAutomatically());
  EXPECT_EQ(toasts->last(), (Shown{"error", "Automatische Verbindung nicht möglich. Bitte erneut versuchen."}));
  EXPECT_FALSE(viewModel().state().emailDomainConnecting);
}

TEST_F(OfficeSettingsTest, TheCloudflareTokenReachesTheBackendOnceAndIsNeverLoggedOrKept) {
  waitForRow();
  struct Case {
    const char* name;
    std::function<Json(const Json&)> reply;
    Shown toast;
  };
  // The refusal's code is accepted under "error" as well as under "code". Known codes get their
  // own sentence. A refusal without a code points to the rights of the token, since that is
  // something the user can correct, and an exception that is not an answer of the function gives
  // the general text.
  const std::vector<Case> cases = {
      {"verified", answeredWith(Json{{"status", "connected"}}), {"info", "Domain über Cloudflare eingerichtet und verifiziert."}},
      {"records set", answeredWith(Json{{"status", "pending"}}),
       {"info", "DNS-Einträge in Cloudflare gesetzt — die Domain wird automatisch verifiziert."}},
      {"zone missing", refusedWith(400, Json{{"error", "cloudflare_zone_not_found"}}),
       {"error", "Domain in Cloudflare nicht gefunden. Läuft sie wirklich über Cloudflare und hat der Token Zugriff auf diese Zone?"}},
      {"no mail service", refusedWith(503, Json{{"error", "resend_not_configured"}}),
       {"error", "E-Mail-Versand (Resend) ist noch nicht konfiguriert."}},
      {"other code", refusedWith(400, Json{{"code", "dns_write_failed"}}),
       {"error", "Die Domain konnte nicht eingerichtet werden. Bitte prüfe die DNS-Einträge."}},
      {"no code", refusedWith(400, Json::object()),
       {"error", "Cloudflare-Einrichtung fehlgeschlagen. Verwende die Vorlage \"Edit zone DNS\" (Zone lesen + DNS bearbeiten)."}},
      {"no answer", [](const Json&) -> Json { throw std::runtime_error("SocketException: Connection refused"); },
       {"error", "Cloudflare-Einrichtung fehlgeschlagen. Bitte erneut versuchen."}},
  };
  token = QStringLiteral("cf-geheim-4711");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    called.clear();
    replies[QStringLiteral("setup_email_domain_cloudflare")] = c.reply;
    LogCapture logs;
    await(viewModel().setUpEmailDomainWithCloudflare());
    // Exactly one call per attempt, also for the failing cases: the token is not sent again after
    // an error.
    ASSERT_EQ(called.size(), 1);
    EXPECT_TRUE(called[0].contains(QStringLiteral("\"cloudflare_token\":\"cf-geheim-4711\"")));
    EXPECT_EQ(toasts->last(), c.toast);
    EXPECT_FALSE(logs.contains(QStringLiteral("cf-geheim-4711")));
    // The token must not reach the state either, because the state has a text form that may be
    // printed. Searching for its first part also finds a shortened copy.
    EXPECT_FALSE(viewModel().state().toString().contains(QStringLiteral("cf-geheim")));
    EXPECT_FALSE(viewModel().state().emailDomainConnecting);
  }
  // No token, no call.
  called.clear();
  // A token of blanks counts as none. It is turned down before the call and not sent for the
  // backend to judge.
  token = QStringLiteral("  ");
  await(viewModel().setUpEmailDomainWithCloudflare());
  EXPECT_TRUE(called.isEmpty());
}

TEST_F(OfficeSettingsTest, RemovingTheDomainAsksFirstAndForgetsTheRecords) {
  waitForRow();
  viewModel().practiceField(6).setText(QStringLiteral("info@praxis-sonne.de"));
  replies[QStringLiteral("connect_email_domain")] = answeredWith(Json{{"dns_records", Json::array({Json{{"type", "TXT"}}})}});
  await(viewModel().connectEmailDomain());  // the set-up choice answers "later"
  // The records are remembered although the user puts the set-up off. They are the starting point
  // for the checks on removal below.
  ASSERT_EQ(viewModel().state().emailDomainDnsRecords->size(), 1);

  answer = false;
  called.clear();
  await(viewModel().removeEmailDomain());
  EXPECT_TRUE(called.isEmpty());
  answer = true;
  // Here the server's own text is appended to the toast, so the user learns why the domain cannot
  // be removed.
  replies[QStringLiteral("disconnect_email_domain")] = refusedWith(409, Json{{"error", "Domain wird noch verwendet"}});
  await(viewModel().removeEmailDomain());
  EXPECT_EQ(toasts->last(), (Shown{"error", "Domain konnte nicht entfernt werden: Domain wird noch verwendet"}));
  // After a refused removal the domain is still connected, so its records have to stay visible.
  EXPECT_EQ(viewModel().state().emailDomainDnsRecords->size(), 1);
  // Without a script the hook answers with an empty object, which counts as success.
  replies.remove(QStringLiteral("disconnect_email_domain"));
  await(viewModel().removeEmailDomain());
  EXPECT_EQ(toasts->last(), (Shown{"info", "Domain entfernt."}));
  // The list is emptied but still has a value, unlike the state before a domain was ever
  // connected.
  EXPECT_TRUE(viewModel().state().emailDomainDnsRecords->isEmpty());
  // Asked on each of the three attempts: the declined one, the refused one and the one that
  // succeeded. An earlier yes is not remembered.
  EXPECT_EQ(asked.filter(QStringLiteral("Domain entfernen?")).size(), 3);
}

}  // namespace
}  // namespace tolvane::practice
