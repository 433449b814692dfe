#include "model/Office.h"

#include "core/JsonRead.h"
#include "model/FieldCipher.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

const QString kTestKey = QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// The keys of the backend form, in the order toJson writes them.
const std::vector<std::string> kWrittenKeys = {
    "id", "appointment_slot_length", "name", "street", "house_number", "zip", "city", "phone_number", "fax",
    "email", "website", "image_url", "email_footer_html", "invoice_logo_url", "invoice_owner_name",
    "invoice_tax_number", "invoice_vat_id", "invoice_bank_name", "invoice_iban", "invoice_bic", "brand_color",
    "show_weekends", "appointment_duration_preset", "auto_send_payment_reminders", "payment_reminder_after_days",
    "dunning_after_reminder_days", "invoice_dunning_after_days", "auto_send_dunning", "dunning_fee_cents",
    "patient_salutation", "room_management_enabled", "home_visits_enabled", "home_visit_fee_cents",
    "home_visit_travel_minutes", "appointment_print_format", "no_show_fee_mode", "no_show_fee_cents",
    "no_show_fee_percent", "scan_engine", "questionnaire_pin_hash", "questionnaire_pin_salt",
    "online_booking_enabled", "online_booking_auto_confirm", "first_appointment_from", "first_appointment_until",
    "scheduling_mode", "ik", "gkv_enabled", "insurance_scope", "gkv_co_payment_percent",
    "gkv_prescription_fee_cents", "default_units_per_appointment", "appointment_gap_minutes",
    "booking_background_color", "uses_own_letter_stationery", "google_maps_url", "show_breaks_as_absence",
    "working_time_approval_required", "online_booking_max_per_week", "online_booking_min_gap_days",
    "online_booking_same_day", "examinations_enabled", "gkv_billing_code", "gkv_tariff_code", "gkv_billing_phase",
    "gkv_state", "co_payment_receipt_duplicate", "ask_units_on_slot_click", "no_shows_as_appointments",
    "list_names_last_first", "gkv_bundle_preview", "hide_letter_sender_line", "appointment_gap_enabled",
    "auto_complete_appointments", "data_reset_at", "letter_service_enabled", "letter_service_mode",
    "letter_service_types", "letter_service_dunning_registered", "role_permissions"};

const std::vector<std::string> kEncryptedKeys = {
    "street", "house_number", "zip", "city", "phone_number", "fax", "email", "invoice_owner_name",
    "invoice_tax_number", "invoice_vat_id", "invoice_bank_name", "invoice_iban", "invoice_bic"};

// Written in the backend form exactly as read; the keys that only the
// backend sets follow at the end.
Json officeFullRow() {
  return Json::parse(R"({
    "id": 12, "appointment_slot_length": 15, "name": "Praxis am Markt", "street": "Marktstraße",
    "house_number": "3a", "zip": "04109", "city": "Leipzig", "phone_number": "0341 123456", "fax": "0341 123457",
    "email": "info@praxis.example", "website": "https://praxis.example", "image_url": "https://img.example/p.png",
    "email_footer_html": "<p>Gruß</p>", "invoice_logo_url": "https://img.example/l.png",
    "invoice_owner_name": "Erika Muster", "invoice_tax_number": "231/123/45678", "invoice_vat_id": "DE123456789",
    "invoice_bank_name": "Sparkasse", "invoice_iban": "DE02120300000000202051", "invoice_bic": "BYLADEM1001",
    "brand_color": "#336699", "show_weekends": true, "appointment_duration_preset": "always_20_minutes",
    "auto_send_payment_reminders": false, "payment_reminder_after_days": 14, "dunning_after_reminder_days": 7,
    "invoice_dunning_after_days": 30, "auto_send_dunning": true, "dunning_fee_cents": 500,
    "patient_salutation": "formal", "room_management_enabled": true, "home_visits_enabled": false,
    "home_visit_fee_cents": 1500, "home_visit_travel_minutes": 20, "appointment_print_format": "a5",
    "no_show_fee_mode": "percent", "no_show_fee_cents": 2000, "no_show_fee_percent": 50, "scan_engine": "ocr",
    "questionnaire_pin_hash": "h", "questionnaire_pin_salt": "s", "online_booking_enabled": true,
    "online_booking_auto_confirm": false, "first_appointment_from": "08:30", "first_appointment_until": "17:00",
    "scheduling_mode": "roster", "ik": "123456789", "gkv_enabled": true, "insurance_scope": "both",
    "gkv_co_payment_percent": 10, "gkv_prescription_fee_cents": 1000, "default_units_per_appointment": 2,
    "appointment_gap_minutes": 5, "booking_background_color": "#ffffff", "uses_own_letter_stationery": true,
    "google_maps_url": "https://maps.example/x", "show_breaks_as_absence": false,
    "working_time_approval_required": true, "online_booking_max_per_week": 2, "online_booking_min_gap_days": 3,
    "online_booking_same_day": true, "examinations_enabled": true, "gkv_billing_code": "21",
    "gkv_tariff_code": "AB123", "gkv_billing_phase": "live", "gkv_state": "13",
    "co_payment_receipt_duplicate": true, "ask_units_on_slot_click": false, "no_shows_as_appointments": true,
    "list_names_last_first": true, "gkv_bundle_preview": false, "hide_letter_sender_line": true,
    "appointment_gap_enabled": true, "auto_complete_appointments": true,
    "data_reset_at": "2025-01-10T07:00:00.000Z", "letter_service_enabled": true,
    "letter_service_mode": "auto", "letter_service_types": ["invoice", "dunning"],
    "letter_service_dunning_registered": "second",
    "role_permissions": {"therapist": {"view_history": true}, "receptionist": {"delete_records": false}},
    "created_at": "2023-05-01T10:00:00Z", "bank_connection_status": "connected",
    "bank_connection_started_at": "2024-01-02T03:04:05+02:00", "email_domain": "praxis.example",
    "email_domain_status": "connected", "appointment_window_years": 3, "public_id": "p-12",
    "import_running_since": "2025-02-01T12:00:00+01:00", "onboarding_completed_at": "2023-05-02T09:00:00Z",
    "invoice_number_next": 1042, "messaging_enabled": true
  })");
}

class OfficeTest : public ::testing::Test {
 protected:
  void SetUp() override { FieldCipher::install(kTestKey); }
  static Json plainJson(const Office& o) {
    return FieldCipher::instance().decryptRow(QStringLiteral("office"), o.toJson());
  }
};

TEST_F(OfficeTest, FullRowRoundTripsThroughTheCipher) {
  const Json input = officeFullRow();
  const Json sealedInput = FieldCipher::instance().encryptRow(QStringLiteral("office"), input);
  const Office office = Office::fromJson(sealedInput);
  EXPECT_EQ(office.street, QStringLiteral("Marktstraße"));
  EXPECT_EQ(office.invoiceIban, QStringLiteral("DE02120300000000202051"));

  const Json written = office.toJson();
  std::vector<std::string> keys;
  for (const auto& item : written.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, kWrittenKeys);
  for (const std::string& key : kWrittenKeys) {
    const bool sealed = std::find(kEncryptedKeys.begin(), kEncryptedKeys.end(), key) != kEncryptedKeys.end();
    EXPECT_EQ(FieldCipher::isEncrypted(written[key]), sealed) << key;
    if (sealed) {
      EXPECT_EQ(written[key], sealedInput[key]) << key;  // deterministic
    }
  }
  const Json plain = FieldCipher::instance().decryptRow(QStringLiteral("office"), written);
  for (const std::string& key : kWrittenKeys) EXPECT_EQ(plain[key], input[key]) << key;
}

TEST_F(OfficeTest, BackendOnlyKeysAreReadButNeverWritten) {
  const Office o = Office::fromJson(officeFullRow());
  EXPECT_EQ(o.createdAt, DateTime::utc(2023, 5, 1, 10).toLocal());
  EXPECT_EQ(o.bankConnectionStatus, QStringLiteral("connected"));
  EXPECT_EQ(o.bankConnectionStartedAt, DateTime::utc(2024, 1, 2, 1, 4, 5));  // as parsed: UTC
  EXPECT_EQ(o.appointmentWindowYears, 3);
  EXPECT_EQ(o.publicId, QStringLiteral("p-12"));
  EXPECT_EQ(o.importRunningSince, DateTime::utc(2025, 2, 1, 11));
  EXPECT_EQ(o.onboardingCompletedAt, DateTime::utc(2023, 5, 2, 9).toLocal());
  EXPECT_EQ(o.invoiceNumberNext, 1042);
  const Json written = o.toJson();
  for (const char* key : {"created_at", "bank_connection_status", "bank_connection_started_at", "email_domain",
                          "email_domain_status", "appointment_window_years", "public_id", "import_running_since",
                          "onboarding_completed_at", "invoice_number_next", "messaging_enabled"}) {
    EXPECT_FALSE(written.contains(key)) << key;
  }
}

TEST_F(OfficeTest, EmptyRowTakesDefaultsAndWritesTheNullReplacements) {
  const Office o = Office::fromJson(Json::object());
  EXPECT_FALSE(o.id.has_value());
  EXPECT_FALSE(o.patientSalutation.has_value());
  EXPECT_EQ(o.letterServiceMode, QStringLiteral("manual"));
  EXPECT_EQ(o.letterServiceTypes, QString());
  EXPECT_EQ(o.letterServiceDunningRegistered, QStringLiteral("none"));

  const Json m = plainJson(o);
  EXPECT_EQ(m.size(), kWrittenKeys.size() - 1);
  EXPECT_FALSE(m.contains("hide_letter_sender_line"));
  const Json expected = Json::parse(R"({
    "patient_salutation": "informal", "scheduling_mode": "fixed", "gkv_co_payment_percent": 10,
    "gkv_prescription_fee_cents": 1000, "working_time_approval_required": false,
    "uses_own_letter_stationery": false, "online_booking_same_day": false, "examinations_enabled": false,
    "appointment_gap_enabled": false, "auto_complete_appointments": false, "letter_service_enabled": false,
    "letter_service_mode": "manual", "letter_service_types": [], "letter_service_dunning_registered": "none"})");
  for (const auto& [key, value] : m.items()) {
    if (expected.contains(key)) {
      EXPECT_EQ(value, expected[key]) << key;
    } else {
      EXPECT_TRUE(value.is_null()) << key;
    }
  }
  // Null in a defaulted boolean or text reads as the default too.
  const Office nulls = Office::fromJson(Json::parse(
      R"({"appointment_gap_enabled": null, "letter_service_mode": null, "letter_service_dunning_registered": null})"));
  EXPECT_FALSE(nulls.appointmentGapEnabled);
  EXPECT_EQ(nulls.letterServiceMode, QStringLiteral("manual"));
  EXPECT_EQ(nulls.letterServiceDunningRegistered, QStringLiteral("none"));
}

TEST_F(OfficeTest, NumericTextSettings) {
  struct Case {
    Json value;
    std::optional<qint64> expected;
  };
  const std::vector<Case> cases = {{Json("10"), 10},   {Json(10.0), 10},       {Json(" 12.9 "), 12},
                                   {Json(-2.5), -2},   {Json("zehn"), std::nullopt}, {Json(""), std::nullopt},
                                   {Json(nullptr), std::nullopt}};
  for (const Case& c : cases) {
    const std::vector<std::pair<const char*, std::optional<qint64> Office::*>> fields = {
        {"gkv_co_payment_percent", &Office::gkvCoPaymentPercent},
        {"gkv_prescription_fee_cents", &Office::gkvPrescriptionFeeCents},
        {"default_units_per_appointment", &Office::defaultUnitsPerAppointmentSetting},
        {"appointment_gap_minutes", &Office::appointmentGapMinutes}};
    for (const auto& [key, field] : fields) {
      const Office o = Office::fromJson(Json{{key, c.value}});
      EXPECT_EQ(o.*field, c.expected) << key << " " << c.value.dump();
    }
  }
}

TEST_F(OfficeTest, LetterServiceTypes) {
  struct Case {
    Json value;
    QString held;
    Json written;
  };
  const std::vector<Case> cases = {
      {Json::parse(R"([" a ", "", "b"])"), QStringLiteral("a,b"), Json::parse(R"(["a", "b"])")},
      {Json::parse(R"([1, "  "])"), QStringLiteral("1"), Json::parse(R"(["1"])")},
      {Json("x, ,y"), QStringLiteral("x, ,y"), Json::parse(R"(["x", "y"])")},
      {Json(""), QString(), Json::array()},
      {Json(nullptr), QString(), Json::array()},
  };
  for (const Case& c : cases) {
    const Office o = Office::fromJson(Json{{"letter_service_types", c.value}});
    EXPECT_EQ(o.letterServiceTypes, c.held) << c.value.dump();
    EXPECT_EQ(o.toJson()["letter_service_types"], c.written) << c.value.dump();
  }
}

TEST_F(OfficeTest, RolePermissions) {
  const Json object = Json::parse(R"({"therapist": {"view_history": true}})");
  struct Case {
    Json value;
    std::optional<Json> expected;
  };
  const std::vector<Case> cases = {
      {object, object},
      {Json(R"({"therapist": {"view_history": true}})"), object},
      {Json("[1, 2]"), std::nullopt},
      {Json("   "), std::nullopt},
      {Json("{kein json"), std::nullopt},
      {Json(5), std::nullopt},
      {Json::array(), std::nullopt},
      {Json(nullptr), std::nullopt},
  };
  for (const Case& c : cases) {
    const Office o = Office::fromJson(Json{{"role_permissions", c.value}});
    EXPECT_EQ(o.rolePermissions, c.expected) << c.value.dump();
    EXPECT_EQ(o.toJson()["role_permissions"], c.expected.value_or(Json(nullptr))) << c.value.dump();
  }
}

TEST_F(OfficeTest, TimesAndResetMarker) {
  const Office o = Office::fromJson(Json::parse(
      R"({"first_appointment_from": "7:45", "first_appointment_until": "745",
          "data_reset_at": "2025-01-10T08:00:00+01:00"})"));
  EXPECT_EQ(o.firstAppointmentFrom, QStringLiteral("07:45"));
  EXPECT_EQ(o.firstAppointmentUntil, std::nullopt);
  EXPECT_EQ(o.dataResetAt, DateTime::utc(2025, 1, 10, 7));
  EXPECT_TRUE(o.dataResetAt->isUtc());
  EXPECT_EQ(o.toJson()["data_reset_at"], "2025-01-10T07:00:00.000Z");
  EXPECT_EQ(Office::fromJson(Json{{"data_reset_at", "gestern"}}).dataResetAt, std::nullopt);
}

TEST_F(OfficeTest, WrongTypesRaiseNamingTableAndKey) {
  const std::vector<Json> rows = {
      Json{{"show_weekends", "true"}},  Json{{"name", 5}},     Json{{"id", "42"}},
      Json{{"id", 4.0}},                Json{{"dunning_fee_cents", "500"}}, Json{{"appointment_gap_enabled", 1}},
      Json{{"letter_service_mode", 1}}, Json{{"letter_service_types", 3}},  Json{{"appointment_window_years", 2.5}},
  };
  for (const Json& row : rows) {
    const std::string key = row.begin().key();
    try {
      Office::fromJson(row);
      ADD_FAILURE() << "accepted " << row.dump();
    } catch (const EntityReadError& e) {
      EXPECT_EQ(e.table(), QStringLiteral("office"));
      EXPECT_EQ(e.key().toStdString(), key);
    }
  }
  // Rule 3 accepts any number and truncates it.
  EXPECT_EQ(Office::fromJson(Json{{"dunning_fee_cents", 499.9}}).dunningFeeCents, 499);
}

TEST_F(OfficeTest, UndecryptableColumnRaises) {
  const Json row = {{"street", "enc1:AAAAAAAAAAAAAAAA.AAAAAAAAAAAAAAAAAAAAAA=="}};
  EXPECT_THROW(Office::fromJson(row), FormatError);
}

TEST_F(OfficeTest, CopyWithReplacesClearsAndKeeps) {
  const Office base = Office::fromJson(officeFullRow());
  OfficeChanges changes;
  changes.name = QStringLiteral("Neue Praxis");
  changes.brandColor = std::optional<QString>();  // clear
  changes.examinationsEnabled = false;
  const Office copy = base.copyWith(changes);
  EXPECT_EQ(copy.name, QStringLiteral("Neue Praxis"));
  EXPECT_EQ(copy.brandColor, std::nullopt);
  EXPECT_FALSE(copy.examinationsEnabled);
  EXPECT_EQ(base.brandColor, QStringLiteral("#336699"));

  Json before = plainJson(base);
  Json after = plainJson(copy);
  for (const char* changed : {"name", "brand_color", "examinations_enabled"}) {
    before.erase(changed);
    after.erase(changed);
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(copy.createdAt, base.createdAt);
}

}  // namespace
}  // namespace tolvane
