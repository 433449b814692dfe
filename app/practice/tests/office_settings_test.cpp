// The practice settings through the view model against the local backend:
// every operation's columns, its change shown at once, its toast and log
// line; the failures that take a change back; the planning mode question;
// the colour check; and the once-checks of the bank import and the sender
// domain.
#include "practice/OfficeCubit.h"

#include "../../data/tests/RepositoryFixture.h"
#include "RecordingToasts.h"
#include "data/repositories/CurrentPracticeService.h"
#include "db/TableDaos.h"
#include "model/StoredEnums.h"

#include <QWidget>

namespace tolvane::practice {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

using testing::RecordingToasts;
using testing::Shown;

class OfficeSettingsTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    toasts = std::make_shared<RecordingToasts>();
    locator.registerSingleton<ui::ToastService>(toasts);
    ASSERT_TRUE(await(offices().loadOffice()).has_value());
    hooks.isAdmin = [this] { return admin; };
    hooks.confirm = [this](QWidget*, QString title, QString message, QString) -> QCoro::Task<bool> {
      asked << title + QStringLiteral(" | ") + message;
      co_return answer;
    };
    hooks.callFunction = [this](QString name, Json body) -> QCoro::Task<void> {
      called << name + QLatin1Char(' ') + jsonText(body);
      co_return;
    };
    hooks.lastAddress = [this] { return address; };
    hooks.now = [this] { return now; };
  }
  void TearDown() override {
    vm.reset();
    await(client.realtime().removeAllChannels());
  }
  OfficeCubit& cubit() {
    if (!vm) {
      vm = std::make_unique<OfficeCubit>(locator, hooks);
      vm->setContext(&pageWidget);
    }
    return *vm;
  }
  const Office& shown() { return *cubit().state().office; }
  void waitForRow() { ASSERT_TRUE(runUntil([&] { return cubit().state().office != nullptr; })); }
  Json stored(const char* column) { return backendRow(QStringLiteral("office"), office()).value(column, Json()); }
  void refuseOfficeWrites(int times = -1) {
    backend::FaultRule refused;
    refused.pathPattern = QStringLiteral("^/rest/v1/office");
    refused.method = QStringLiteral("PATCH");
    refused.status = 500;
    refused.times = times;
    fx.addFault(refused);
  }

  std::shared_ptr<RecordingToasts> toasts;
  OfficeCubit::Hooks hooks;
  std::unique_ptr<OfficeCubit> vm;
  QWidget pageWidget;
  bool admin = true;
  bool answer = true;
  QStringList asked;
  QStringList called;
  QString address;
  DateTime now = DateTime::now();
};

TEST_F(OfficeSettingsTest, EveryOperationWritesItsColumnsShowsItAtOnceAndTellsTheOutcome) {
  waitForRow();
  const QString id = QString::number(office());
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>(OfficeCubit&)> act;
    Json columns;
    std::function<bool(const Office&)> shownAtOnce;  // none: no optimistic step
    std::optional<QString> toast;                     // none: no toast
    QString logLine;                                  // empty: not checked
  };
  const std::vector<Case> cases = {
      {"print format a5", [](OfficeCubit& c) { return c.updateAppointmentPrintFormat(AppointmentPrintFormat::a5); },
       Json{{"appointment_print_format", "a5"}}, [](const Office& o) { return o.appointmentPrintFormat == QStringLiteral("a5"); },
       QStringLiteral("Termine werden in ") + label(AppointmentPrintFormat::a5) + QStringLiteral(" gedruckt."), {}},
      {"print format ask", [](OfficeCubit& c) { return c.updateAppointmentPrintFormat(std::nullopt); },
       Json{{"appointment_print_format", nullptr}}, [](const Office& o) { return !o.appointmentPrintFormat; },
       QStringLiteral("Beim Drucken der Termine wird gefragt."), {}},
      {"slot length", [](OfficeCubit& c) { return c.updateSlotLength(SlotLength::minutes15); },
       Json{{"appointment_slot_length", 15}}, nullptr, QStringLiteral("Terminraster wurde aktualisiert."),
       QStringLiteral("✅ Updated appointment slot length to 15 for office ") + id},
      {"duration preset",
       [](OfficeCubit& c) { return c.updateAppointmentDurationPreset(AppointmentDurationPreset::always25Minutes); },
       Json{{"appointment_duration_preset", "always_25_minutes"}},
       [](const Office& o) { return o.appointmentDurationPreset == QStringLiteral("always_25_minutes"); },
       QStringLiteral("Terminlängen-Voreinstellung wurde aktualisiert."),
       QStringLiteral("✅ Updated appointment_duration_preset to always_25_minutes for office ") + id},
      {"double sessions on", [](OfficeCubit& c) { return c.updateDoubleSessionsOnly(true); },
       Json{{"default_units_per_appointment", 2}}, [](const Office& o) { return o.defaultUnitsPerAppointmentSetting == 2; },
       QStringLiteral("Neue Termine sind jetzt standardmäßig Doppeltermine."),
       QStringLiteral("✅ Updated default_units_per_appointment to 2 for office ") + id},
      {"double sessions off", [](OfficeCubit& c) { return c.updateDoubleSessionsOnly(false); },
       Json{{"default_units_per_appointment", nullptr}}, [](const Office& o) { return !o.defaultUnitsPerAppointmentSetting; },
       QStringLiteral("Neue Termine sind jetzt Einzeltermine."),
       QStringLiteral("✅ Updated default_units_per_appointment to null for office ") + id},
      {"ask units, silent", [](OfficeCubit& c) { return c.updateAskUnitsOnSlotClick(true); },
       Json{{"ask_units_on_slot_click", true}}, [](const Office& o) { return o.askUnitsOnSlotClick == true; }, std::nullopt, {}},
      {"gap", [](OfficeCubit& c) { return c.updateAppointmentGapEnabled(true); }, Json{{"appointment_gap_enabled", true}},
       [](const Office& o) { return o.appointmentGapEnabled; }, QStringLiteral("Pause nach Terminen: bis zum nächsten Raster."),
       QStringLiteral("✅ Updated appointment_gap_enabled to true for office ") + id},
      {"auto complete", [](OfficeCubit& c) { return c.updateAutoCompleteAppointments(true); },
       Json{{"auto_complete_appointments", true}}, [](const Office& o) { return o.autoCompleteAppointments; },
       QStringLiteral("Vergangene Termine werden automatisch auf „Stattgefunden\" gesetzt."), {}},
      {"online booking", [](OfficeCubit& c) { return c.updateOnlineBooking(OnlineBookingOption::confirm); },
       Json{{"online_booking_enabled", true}, {"online_booking_auto_confirm", false}},
       [](const Office& o) { return o.onlineBookingEnabled == true && o.onlineBookingAutoConfirm == false; },
       QStringLiteral("Online-Buchung: Mit Bestätigung."),
       QStringLiteral("✅ Updated online booking: enabled=true, autoConfirm=false for office ") + id},
      {"same day", [](OfficeCubit& c) { return c.updateOnlineBookingSameDay(true); }, Json{{"online_booking_same_day", true}},
       [](const Office& o) { return o.onlineBookingSameDay; }, QStringLiteral("Online-Buchung: auch heute buchbar."), {}},
      {"brand colour trimmed, case kept", [](OfficeCubit& c) { return c.updateBrandColor(QStringLiteral("  #0b6e4f ")); },
       Json{{"brand_color", "#0b6e4f"}}, [](const Office& o) { return o.brandColor == QStringLiteral("#0b6e4f"); },
       QStringLiteral("Markenfarbe gespeichert."), QStringLiteral("✅ Updated brand_color to #0b6e4f for office ") + id},
      {"brand colour of eight digits", [](OfficeCubit& c) { return c.updateBrandColor(QStringLiteral("800B6E4F")); },
       Json{{"brand_color", "800B6E4F"}}, [](const Office& o) { return o.brandColor == QStringLiteral("800B6E4F"); },
       QStringLiteral("Markenfarbe gespeichert."), {}},
      {"background cleared", [](OfficeCubit& c) { return c.updateBookingBackgroundColor(QStringLiteral("  ")); },
       Json{{"booking_background_color", nullptr}}, [](const Office& o) { return !o.bookingBackgroundColor; },
       QStringLiteral("Hintergrund transparent."), QStringLiteral("✅ Updated booking_background_color to null")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    const size_t toastsBefore = toasts->shown.size();
    const std::optional<qint64> slotBefore = shown().slotLength;
    QCoro::Task<void> running = c.act(cubit());
    if (c.shownAtOnce)
      EXPECT_TRUE(c.shownAtOnce(shown()));
    else
      EXPECT_EQ(shown().slotLength, slotBefore);  // the grid waits for the stored row
    await(std::move(running));
    for (auto it = c.columns.begin(); it != c.columns.end(); ++it) EXPECT_EQ(stored(it.key().c_str()), it.value()) << it.key();
    if (c.toast)
      EXPECT_EQ(toasts->last(), (Shown{"info", *c.toast}));
    else
      EXPECT_EQ(toasts->shown.size(), toastsBefore);
    if (!c.logLine.isEmpty()) EXPECT_TRUE(logs.contains(c.logLine)) << logs.lines().join(QLatin1Char('\n')).toStdString();
  }
  // The slot length reaches the state with the stored row.
  EXPECT_TRUE(runUntil([&] { return cubit().state().slotLength == 15; }));
}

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
         other.id = 999999;
         db::officeDao(*database).deleteById(office());
         db::officeDao(*database).insertOrReplace(other);
         ASSERT_TRUE(runUntil([&] { return shown().id == 999999; }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vm.reset();
    waitForRow();
    c.arrange();
    const std::optional<QString> before = shown().brandColor;
    LogCapture logs;
    QCoro::Task<void> running = cubit().updateBrandColor(QStringLiteral("#123456"));
    EXPECT_EQ(shown().brandColor, QStringLiteral("#123456"));
    await(std::move(running));
    EXPECT_EQ(shown().brandColor, before);
    EXPECT_EQ(toasts->last(), (Shown{"error", "Markenfarbe konnte nicht gespeichert werden."}));
    EXPECT_TRUE(logs.contains(QStringLiteral("❌ updateBrandColor failed: ")));
    EXPECT_NE(stored("brand_color"), Json("#123456"));
  }
}

TEST_F(OfficeSettingsTest, WithoutAPracticeRowTheWriteIsReportedAsFailedNotAsSaved) {
  waitForRow();
  db::officeDao(*database).deleteById(office());
  ASSERT_TRUE(runUntil([&] { return cubit().state().office == nullptr; }));
  LogCapture logs;
  await(cubit().updateAppointmentGapEnabled(true));
  EXPECT_TRUE(logs.contains(QStringLiteral("No office found to update appointment gap.")));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Pause nach Terminen konnte nicht gespeichert werden."}));
  EXPECT_NE(stored("appointment_gap_enabled"), Json(true));
}

TEST_F(OfficeSettingsTest, AFailureTakesBackOnlyItsOwnColumnsSoAnOverlappingChangeStaysShown) {
  waitForRow();
  refuseOfficeWrites(1);  // the first write fails, the second goes through
  QCoro::Task<void> first = cubit().updateBrandColor(QStringLiteral("#123456"));
  QCoro::Task<void> second = cubit().updateAppointmentGapEnabled(true);
  EXPECT_EQ(shown().brandColor, QStringLiteral("#123456"));
  EXPECT_TRUE(shown().appointmentGapEnabled);
  await(std::move(first));
  EXPECT_NE(shown().brandColor, QStringLiteral("#123456"));
  EXPECT_TRUE(shown().appointmentGapEnabled);
  await(std::move(second));
  EXPECT_TRUE(runUntil([&] { return shown().appointmentGapEnabled && stored("appointment_gap_enabled") == Json(true); }));
}

TEST_F(OfficeSettingsTest, AColourThatIsNoHexValueIsRefusedAndNothingIsWritten) {
  waitForRow();
  const std::optional<QString> before = shown().brandColor;
  for (const char* text : {"#0B6E4", "rot", "#12"}) {
    SCOPED_TRACE(text);
    await(cubit().updateBrandColor(QString::fromUtf8(text)));
    EXPECT_EQ(toasts->last(), (Shown{"denied", "Bitte eine Farbe als Hex-Wert angeben, z. B. #0B6E4F."}));
    EXPECT_EQ(shown().brandColor, before);
  }
  await(cubit().updateBookingBackgroundColor(QStringLiteral("weiß")));
  EXPECT_EQ(toasts->last(), (Shown{"denied", "Bitte eine Farbe als Hex-Wert angeben, z. B. #FFFFFF."}));
  EXPECT_TRUE(stored("brand_color").is_null());
  EXPECT_TRUE(stored("booking_background_color").is_null());
}

TEST_F(OfficeSettingsTest, ThePlanningModeIsAskedForWrittenFirstAndShownOnlyAfterwards) {
  waitForRow();
  // The mode in effect: nothing asked, nothing written.
  await(cubit().updateSchedulingMode(SchedulingMode::fixed));
  EXPECT_TRUE(asked.isEmpty());
  answer = false;
  await(cubit().updateSchedulingMode(SchedulingMode::roster));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Planungsart umstellen? | Die Planungsart gilt für alle Therapeuten. Im Dienstplan")));
  EXPECT_NE(stored("scheduling_mode"), Json("roster"));

  answer = true;
  refuseOfficeWrites(1);
  LogCapture logs;
  await(cubit().updateSchedulingMode(SchedulingMode::roster));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Planungsart konnte nicht geändert werden."}));
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ updateSchedulingMode failed: ")));
  EXPECT_NE(shown().schedulingMode, QStringLiteral("roster"));

  QCoro::Task<void> switching = cubit().updateSchedulingMode(SchedulingMode::roster);
  await(std::move(switching));
  EXPECT_EQ(shown().schedulingMode, QStringLiteral("roster"));
  EXPECT_EQ(stored("scheduling_mode"), Json("roster"));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Praxis auf Dienstplan umgestellt."}));
}

TEST_F(OfficeSettingsTest, OnlyAdminsChangeThePracticeConnections) {
  EXPECT_TRUE(cubit().ensureAdminForSetting(QStringLiteral("die Bankverbindung")));
  admin = false;
  EXPECT_FALSE(cubit().ensureAdminForSetting(QStringLiteral("die Bankverbindung")));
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
    address = c.link;
    Json row = backendRow(QStringLiteral("office"), office());
    for (auto it = c.office.begin(); it != c.office.end(); ++it) row[it.key()] = it.value();
    db::officeDao(*database).insertOrReplace(Office::fromJson(row));
    waitForRow();
    // More rows and page builds: still one run each.
    db::officeDao(*database).insertOrReplace(Office::fromJson(row));
    cubit().checkBankTransactions();
    tolvane::testing::drainEvents();
    EXPECT_EQ(called.filter(QStringLiteral("fetch_bank_transactions")).size(), c.bankImports);
    EXPECT_EQ(called.filter(QStringLiteral("verify_email_domain")).size(), c.verifications);
    if (c.bankImports) EXPECT_EQ(toasts->last(), (Shown{"info", "Bankkonto wird geprüft – Umsätze werden importiert."}));
  }
}

TEST_F(OfficeSettingsTest, TheStateHasItsTextFormAndTheFormFollowsEveryPracticeRow) {
  EXPECT_TRUE(OfficeState{}.toString().startsWith(QStringLiteral("OfficeState(slotLength: null, office: null, inviting: false, ")));
  EXPECT_TRUE(OfficeState{}.toString().endsWith(QStringLiteral("localitySuggestions: [], editWarning: false)")));
  EXPECT_EQ(OfficeState{}, OfficeState{});
  waitForRow();
  Office changed = shown();
  changed.zip = QStringLiteral("10115");
  changed.phoneNumber = std::nullopt;
  db::officeDao(*database).insertOrReplace(changed);
  ASSERT_TRUE(runUntil([&] { return cubit().practiceField(3).text() == QStringLiteral("10115"); }));
  EXPECT_EQ(QString::fromLatin1(kPracticeFormColumns[3]), QStringLiteral("zip"));
  EXPECT_EQ(cubit().practiceField(5).text(), QString());  // phone_number without value
}

}  // namespace
}  // namespace tolvane::practice
