// The patient-mail settings of the practice, read from and written to the
// backend row directly: the defaults and types of the reads, the messaging
// switch that never answers on for a stored off, the writes' columns and
// their failures, and who may write them.
#include "data/repositories/CurrentPracticeService.h"

#include "RepositoryFixture.h"

namespace tolvane {
namespace {

using testing::await;

// Checks the practice service's mail settings against the office row held by the backend. A test
// picks the practice by putting an office into the local database, then either plants values in
// the backend row and reads them through the service, or writes through the service and looks the
// columns up in the backend row. The messaging switch also has a flag that outlives a single read,
// so the order of reads, writes and failures within a test matters for it.
class OfficeMailSettingsTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
  }
  // Makes this office the one the service works for. The row is built from just an id and a name,
  // so the settings a test plants are found in the backend row alone.
  void localOffice(qint64 id) { db::officeDao(*database).insertOrReplace(Office::fromJson(Json{{"id", id}, {"name", "P"}})); }
  void store(const Json& fields) { fx.backend().updateRow(QStringLiteral("office"), office(), fields); }
  // Gives null for a missing column as well as for one stored as null, so a comparison with Json()
  // means that the column holds no value.
  Json stored(const char* column) { return backendRow(QStringLiteral("office"), office()).value(column, Json()); }
};

TEST_F(OfficeMailSettingsTest, WithoutPracticeEveryReadAnswersItsDefault) {
  EXPECT_TRUE(await(offices().isMessagingEnabled()));
  EXPECT_EQ(await(offices().readAlwaysOnMailSettings()), AlwaysOnMailSettings{});
  EXPECT_EQ(await(offices().readAutoSendMailSettings()).kinds, QSet<QString>{QStringLiteral("invoice")});
  EXPECT_FALSE(await(offices().readOpenAppointmentsReminder()));
  EXPECT_EQ(await(offices().readPatientMailAutomation()), (PatientMailAutomation{false, 3, false, 14}));
  EXPECT_FALSE(await(offices().readAvvAcceptance()).version);
  try {
    // Passing true makes the read strict: the same missing practice that gave the invoice default
    // above now raises.
    await(offices().readAutoSendMailSettings(true));
    ADD_FAILURE() << "the strict read must raise";
  } catch (const OfficeStateError& e) {
    EXPECT_STREQ(e.what(), "No office for auto send mail settings.");
  }
}

TEST_F(OfficeMailSettingsTest, TheReadsTakeOnlyExactValuesAndFallBackOnTheOthers) {
  localOffice(office());
  // Wrong types sit beside right ones: the text "false" does not switch the greeting off, the text
  // "true" does not add recall, the number 1 does not turn the reminder on, and null leaves
  // invoice at its default, on.
  store(Json{{"appointment_reminder_enabled", false},
             {"birthday_greeting_enabled", "false"},
             {"auto_send_invoice_mails", nullptr},
             {"auto_send_dunning_mails", true},
             {"auto_send_recall_mails", "true"},
             {"open_appointments_reminder_enabled", 1},
             {"review_request_enabled", true},
             {"review_request_after_days", 7.9},
             {"recall_after_days", nullptr},
             {"avv_accepted_version", "2024-05"},
             {"avv_accepted_at", "kein Datum"}});
  EXPECT_EQ(await(offices().readAlwaysOnMailSettings()).switchedOff, QSet<QString>{QStringLiteral("appointment_reminder")});
  EXPECT_EQ(await(offices().readAutoSendMailSettings()).kinds,
            (QSet<QString>{QStringLiteral("invoice"), QStringLiteral("dunning")}));
  EXPECT_FALSE(await(offices().readOpenAppointmentsReminder()));
  // The day count 7.9 is cut to 7, not rounded to 8, and the null recall count gives the default
  // 14.
  EXPECT_EQ(await(offices().readPatientMailAutomation()), (PatientMailAutomation{true, 7, false, 14}));
  const AvvAcceptance avv = await(offices().readAvvAcceptance());
  EXPECT_EQ(avv.version, QStringLiteral("2024-05"));
  EXPECT_FALSE(avv.acceptedAt);

  store(Json{{"auto_send_invoice_mails", false}, {"auto_send_dunning_mails", false}, {"avv_accepted_at", "2025-03-01T09:30:00Z"}});
  // A stored false beats the invoice default, which null did not, so the set can become empty.
  EXPECT_TRUE(await(offices().readAutoSendMailSettings()).kinds.isEmpty());
  // The stored time is UTC, so the expected value is built in UTC and then converted, which keeps
  // the check independent of the machine's time zone.
  EXPECT_EQ(await(offices().readAvvAcceptance()).acceptedAt, DateTime::utc(2025, 3, 1, 9, 30).toLocal());

  // A day count or a version of another type is a failed read: the defaults.
  store(Json{{"recall_after_days", "zwei Wochen"}, {"avv_accepted_version", 3}});
  LogCapture logs;
  // One bad day count costs the whole answer: the review switch and its 7.9 days are still in the
  // row, yet the result is the plain default.
  EXPECT_EQ(await(offices().readPatientMailAutomation()), PatientMailAutomation{});
  EXPECT_FALSE(await(offices().readAvvAcceptance()).version);
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ Failed to read patient mail automation settings: ")));
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ Failed to read AVV acceptance: ")));
}

TEST_F(OfficeMailSettingsTest, AStoredOffIsAlwaysOffAndAnUnreadableAnswerKeepsTheLastKnownValue) {
  localOffice(office());
  store(Json{{"messaging_enabled", "nein"}});
  EXPECT_TRUE(await(offices().isMessagingEnabled()));  // text: the last known value, at first on
  store(Json{{"messaging_enabled", false}});
  EXPECT_FALSE(await(offices().isMessagingEnabled()));
  EXPECT_FALSE(offices().messagingEnabledFlag().state());

  // Neither a failed read nor an unreadable value turns sending on again.
  {
    refuseRequests(QStringLiteral("office"), QStringLiteral("GET"));
    LogCapture logs;
    // The off must have been read before the requests are refused: from a fresh start the last
    // known value would be on.
    EXPECT_FALSE(await(offices().isMessagingEnabled()));
    EXPECT_TRUE(logs.contains(QStringLiteral("❌ Failed to read messaging_enabled: ")));
    fx.clearFaults();
  }
  store(Json{{"messaging_enabled", 1}});
  // The row no longer says false, so this answer comes from the remembered value; a number counts
  // as unreadable, even 1.
  EXPECT_FALSE(await(offices().isMessagingEnabled()));
  // Each call reads: a switch made elsewhere is seen at the next one.
  store(Json{{"messaging_enabled", true}});
  EXPECT_TRUE(await(offices().isMessagingEnabled()));
}

TEST_F(OfficeMailSettingsTest, TheWritesStoreTheirColumnsOnTheBackendRowOnly) {
  localOffice(office());
  LogCapture logs;
  await(offices().updateMessagingEnabled(false));
  await(offices().updateAutoSendMail(QStringLiteral("invoice"), false));
  await(offices().updateAutoSendMail(QStringLiteral("review_request"), true));
  await(offices().updateAlwaysOnMail(QStringLiteral("birthday_greeting"), false));
  await(offices().updateOpenAppointmentsReminder(true));
  await(offices().updatePatientMailAutomation(PatientMailAutomation{true, 5, true, 21}));
  EXPECT_EQ(stored("messaging_enabled"), Json(false));
  EXPECT_EQ(stored("auto_send_invoice_mails"), Json(false));
  EXPECT_EQ(stored("auto_send_review_request_mails"), Json(true));
  EXPECT_EQ(stored("birthday_greeting_enabled"), Json(false));
  EXPECT_EQ(stored("open_appointments_reminder_enabled"), Json(true));
  EXPECT_EQ(stored("review_request_after_days"), Json(5));
  EXPECT_EQ(stored("recall_after_days"), Json(21));
  // The write moves the flag itself; the switch has not been read in between.
  EXPECT_FALSE(offices().messagingEnabledFlag().state());
  const QString id = QString::number(office());
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ Updated messaging_enabled to false for office ") + id));
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ Updated patient mail automation settings for office ") + id));
  // And they read back as written.
  EXPECT_EQ(await(offices().readAutoSendMailSettings(true)).kinds, QSet<QString>{QStringLiteral("review_request")});
  EXPECT_EQ(await(offices().readPatientMailAutomation()), (PatientMailAutomation{true, 5, true, 21}));
  EXPECT_FALSE(await(offices().readAlwaysOnMailSettings()).isOn(QStringLiteral("birthday_greeting")));
}

TEST_F(OfficeMailSettingsTest, AWriteWithoutPracticeWithoutRowOrForAnUnknownKindFails) {
  // Takes a callable, not a started task, so that the call and the await both lie inside the try.
  // A write that succeeds gives the text "no failure", which the checks below compare against
  // where just the fact of failing matters.
  const auto message = [](const std::function<QCoro::Task<void>()>& write) -> std::string {
    try {
      await(write());
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no failure";
  };
  // The kind is checked first: without a practice it is still the kind's error.
  EXPECT_NE(message([&] { return offices().updateAutoSendMail(QStringLiteral("prescription_scan"), true); })
                .find("Unknown auto send mail kind"),
            std::string::npos);
  EXPECT_EQ(message([&] { return offices().updateAutoSendMail(QStringLiteral("invoice"), true); }),
            "No office found to update auto send mail settings.");
  {
    LogCapture logs;
    EXPECT_EQ(message([&] { return offices().updateMessagingEnabled(false); }), "No office found to update messaging_enabled.");
    // A failed write must not move the flag: the call asked for off, the flag stays on.
    EXPECT_TRUE(offices().messagingEnabledFlag().state());
    EXPECT_NE(message([&] { return offices().updatePatientMailAutomation({}); }), "no failure");
    EXPECT_NE(message([&] { return offices().updateOpenAppointmentsReminder(true); }), "no failure");
    EXPECT_NE(message([&] { return offices().updateAlwaysOnMail(QStringLiteral("appointment_reminder"), false); }),
              "no failure");
    EXPECT_TRUE(logs.contains(QStringLiteral("No office found to update patient mail automation.")));
  }
  // A practice row this account cannot see: no row changes.
  const auto other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // With this office in the local database the service does find a practice, so the failure now
  // comes from a backend update that matches no row.
  localOffice(other.officeId);
  EXPECT_EQ(message([&] { return offices().updateAutoSendMail(QStringLiteral("invoice"), false); }),
            "Auto send mail setting not saved for office " + std::to_string(other.officeId) + ".");
  EXPECT_NE(message([&] { return offices().updateMessagingEnabled(false); }), "no failure");
  EXPECT_EQ(backendRow(QStringLiteral("office"), other.officeId).value("auto_send_invoice_mails", Json()), Json());
  EXPECT_EQ(backendRow(QStringLiteral("office"), other.officeId).value("messaging_enabled", Json()), Json());
}

TEST_F(OfficeMailSettingsTest, AnotherPracticesRowIsNeverRead) {
  const auto other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // These values differ from the defaults, messaging off and the reminder on, so a leak from this
  // row would change an answer below.
  fx.backend().updateRow(QStringLiteral("office"), other.officeId,
                         Json{{"messaging_enabled", false}, {"open_appointments_reminder_enabled", true},
                              {"avv_accepted_version", "v9"}});
  localOffice(other.officeId);
  EXPECT_TRUE(await(offices().isMessagingEnabled()));
  EXPECT_FALSE(await(offices().readOpenAppointmentsReminder()));
  EXPECT_FALSE(await(offices().readAvvAcceptance()).version);
  // For the strict read a row the account cannot see ends like a missing practice, with the same
  // error type.
  EXPECT_THROW(await(offices().readAutoSendMailSettings(true)), OfficeStateError);
}

TEST_F(OfficeMailSettingsTest, AMemberWithoutTheSettingsRightCannotSwitchMessaging) {
  // The receptionist belongs to the same practice, so the row can be read and only the right to
  // change it is lacking.
  const auto reception =
      fx.backend().createUser(office(), QStringLiteral("empfang@praxis-a.test"), QStringLiteral("passwort-e-123"),
                              QStringLiteral("receptionist"));
  await(client.auth().signInWithPassword(reception.email, reception.password));
  localOffice(office());
  EXPECT_ANY_THROW(await(offices().updateMessagingEnabled(false)));
  EXPECT_ANY_THROW(await(offices().updatePatientMailAutomation(PatientMailAutomation{true, 5, true, 21})));
  // Neither refused write leaves a trace: the column still holds no value and the flag is still
  // on.
  EXPECT_EQ(stored("messaging_enabled"), Json());
  EXPECT_TRUE(offices().messagingEnabledFlag().state());
  // Reading is every member's.
  store(Json{{"messaging_enabled", false}});
  EXPECT_FALSE(await(offices().isMessagingEnabled()));
}

}  // namespace
}  // namespace tolvane
