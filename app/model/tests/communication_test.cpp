#include "core/JsonRead.h"
#include "model/Communication.h"
#include "model/FieldCipher.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

class CommunicationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FieldCipher::install(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
  }
};

TEST_F(CommunicationTest, TemplateIdentifierForTitle) {
  struct Case {
    const char* title;
    const char* identifier;
  };
  const std::vector<Case> cases = {
      {"Geburtstagsgruß", "birthday"},
      {"Neue Termine", "new_appointments"},
      {"Terminänderung", "appointment_changes"},
      {"Errinnerung offene Termine", "open_appointments_reminder"},
      {"Falscher Zahlbetrag", "invoice_wrong_amount"},
      {"neue termine", "neue_termine"},  // titles match exactly, else a slug
      {"  Grüße & Größe!! 2024 ", "gruesse_groesse_2024"},
      {"Ärztliche Überweisung", "aerztliche_ueberweisung"},
      {"***", "template"},
      {"", "template"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(templateIdentifierForTitle(QString::fromUtf8(c.title)), QString::fromUtf8(c.identifier));
  }
}

TEST_F(CommunicationTest, EmailTemplateRead) {
  const auto derived = EmailTemplate::fromJson(Json{{"office_id", 1}, {"title", "Geburtstagsgruß"}, {"body", "x"}});
  EXPECT_EQ(derived.identifier, "birthday");
  const auto given = EmailTemplate::fromJson(
      Json{{"office_id", 1}, {"identifier", "custom"}, {"title", "Geburtstagsgruß"}, {"body", "x"}});
  EXPECT_EQ(given.identifier, "custom");
  EXPECT_EQ(EmailTemplate::fromJson(Json{{"office_id", 1}, {"body", "x"}}).identifier, "template");
  EXPECT_THROW(EmailTemplate::fromJson(Json{{"office_id", 1}}), EntityReadError);
  EXPECT_THROW(EmailTemplate::fromJson(Json{{"body", "x"}}), EntityReadError);
}

TEST_F(CommunicationTest, SentEmailToleratesEverythingAndEncrypts) {
  const auto e = SentEmail::fromJson(Json{{"office_id", "7"}, {"metadata", Json::array({1})}, {"subject", "Termin"}});
  EXPECT_EQ(e.officeId, 7);
  EXPECT_EQ(e.status, "sent");
  EXPECT_EQ(e.provider, "resend");
  EXPECT_EQ(e.metadata, Json::object());
  EXPECT_FALSE(e.sentAt.has_value());
  EXPECT_NO_THROW(SentEmail::fromJson(Json::object()));

  SentEmail m = e;
  m.metadata = Json{{"invoice_id", 12}, {"kind", "invoice"}};
  m.recipientEmail = QStringLiteral("a@b.de");
  const Json out = m.toJson();
  EXPECT_EQ(out.size(), 20u);
  EXPECT_TRUE(out["sent_at"].is_null());
  for (const char* key : {"recipient_email", "subject", "metadata"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(FieldCipher::isEncrypted(out[key]));
  }
  EXPECT_EQ(out["body"], "");  // an empty text stays as it is
  const auto back = SentEmail::fromJson(out);
  EXPECT_EQ(back.metadata, m.metadata);
  EXPECT_EQ(back.subject, "Termin");
  EXPECT_EQ(back.recipientEmail, "a@b.de");
}

TEST_F(CommunicationTest, InvoiceIdOfMailItem) {
  struct Case {
    Json metadata;
    std::optional<qint64> id;
  };
  const std::vector<Case> cases = {
      {Json{{"invoice_id", 12}}, 12},
      {Json{{"invoice_id", " 13 "}}, 13},
      {Json{{"invoice_id", "12.5"}}, std::nullopt},
      {Json{{"invoice_id", 12.0}}, std::nullopt},
      {Json{{"invoice_id", nullptr}}, std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.metadata.dump());
    SentEmail e;
    e.metadata = c.metadata;
    EXPECT_EQ(invoiceIdOfMailItem(e), c.id);
  }
}

TEST_F(CommunicationTest, HeldForReleaseKindAndAppointmentIds) {
  auto mail = [](const char* status, const char* provider, Json metadata, bool deleted = false) {
    SentEmail m;
    m.status = QString::fromLatin1(status);
    m.provider = QString::fromLatin1(provider);
    m.metadata = std::move(metadata);
    m.deleted = deleted;
    return m;
  };
  struct Case {
    const char* name;
    SentEmail message;
    bool held;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"pending appointment mail", mail(" Pending ", "resend", {{"hold_kind", " new_appointments "}}), true,
       "new_appointments"},
      {"sent", mail("sent", "resend", {{"hold_kind", "invoice"}}), false, "invoice"},
      {"a letter is never held", mail("pending", "letter", {{"hold_kind", "invoice"}}), false, "invoice"},
      {"deleted", mail("pending", "resend", {{"hold_kind", "dunning"}}, true), false, "dunning"},
      {"unknown kind", mail("pending", "resend", {{"hold_kind", "newsletter"}}), false, "newsletter"},
      {"kind not a text", mail("pending", "resend", {{"hold_kind", 3}}), false, ""},
      {"no kind", mail("pending", "resend", Json::object()), false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.message.isHeldForRelease(), c.held) << c.name;
    EXPECT_EQ(c.message.heldKind(), QString::fromLatin1(c.kind)) << c.name;
  }
  EXPECT_TRUE(isAppointmentMessageKind(QStringLiteral("booking_decision")));
  EXPECT_FALSE(isAppointmentMessageKind(QStringLiteral("invoice")));

  SentEmail ids;
  ids.metadata = Json{{"appointment_ids", Json::array({7, "3", "x", 2.5})},
                      {"rescheduled_appointment_ids", Json::array({" 9 ", 7})},
                      {"cancelled_appointment_ids", "12"}};
  EXPECT_EQ(ids.appointmentIds(), (QList<qint64>{3, 7, 9}));
}

TEST_F(CommunicationTest, LetterDispatchDefaultsAndStrictness) {
  const auto l = LetterDispatch::fromJson(Json{{"office_id", 2}, {"recipient_name", "Erika Muster"}});
  EXPECT_EQ(l.createdAt.microsecondsSinceEpoch(), 0);
  EXPECT_FALSE(l.createdAt.isUtc());
  EXPECT_EQ(l.createdAt.hour(), 1);  // 01:00 local on 1 January 1970
  EXPECT_EQ(l.letterType, "other");
  EXPECT_EQ(l.registered, "none");
  EXPECT_EQ(l.status, "queued");
  EXPECT_EQ(l.providerMode, "live");

  const Json out = l.toJson();
  EXPECT_EQ(out.size(), 19u);
  EXPECT_EQ(out["created_at"], "1970-01-01T00:00:00.000Z");
  EXPECT_TRUE(FieldCipher::isEncrypted(out["recipient_name"]));
  EXPECT_EQ(LetterDispatch::fromJson(out).recipientName, "Erika Muster");

  EXPECT_THROW(LetterDispatch::fromJson(Json::object()), EntityReadError);
  EXPECT_THROW(LetterDispatch::fromJson(Json{{"office_id", 2}, {"pages", "3"}}), EntityReadError);
  EXPECT_THROW(LetterDispatch::fromJson(Json{{"office_id", 2}, {"created_at", "heute"}}), EntityReadError);
}

TEST_F(CommunicationTest, OfficeDocumentConsentBlocksAndContent) {
  struct Case {
    const char* name;
    Json value;  // the row's consent_blocks; discarded = key missing
    std::optional<QString> held;
    Json written;
  };
  const Json blocks = Json::array({Json{{"title", "Datenschutz"}}});
  const std::vector<Case> cases = {
      {"list", blocks, QString::fromStdString(blocks.dump()), blocks},
      {"map", Json{{"a", 1}}, QStringLiteral(R"({"a":1})"), Json{{"a", 1}}},
      {"json text", Json(R"([1,2])"), QStringLiteral("[1,2]"), Json::array({1, 2})},
      {"blank text", Json("  "), std::nullopt, nullptr},
      {"text that is no JSON", Json("Einwilligung"), QStringLiteral("Einwilligung"), nullptr},
      {"null", nullptr, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = OfficeDocument::fromJson(Json{{"office_id", "12"}, {"consent_blocks", c.value}});
    EXPECT_EQ(d.consentBlocks, c.held);
    EXPECT_EQ(d.toJson()["consent_blocks"], c.written);
  }

  const auto d = OfficeDocument::fromJson(Json{{"office_id", 12}, {"id", "abc"}});
  EXPECT_EQ(d.officeId, 12);
  EXPECT_FALSE(d.id.has_value());
  EXPECT_EQ(d.version, "1.0");
  const Json out = d.toJson();
  EXPECT_EQ(out.size(), 12u);
  EXPECT_EQ(out["content"], "");
  EXPECT_THROW(OfficeDocument::fromJson(Json{{"office_id", 1.5}}), EntityReadError);
}

TEST_F(CommunicationTest, SyncStateWritesItsThreeColumns) {
  SyncState s{std::nullopt, QStringLiteral("__global__"), QStringLiteral("2024-03-01T09:15:00.000Z")};
  EXPECT_EQ(s.toJson().dump(), R"({"id":null,"table_name":"__global__","last_sync_at":"2024-03-01T09:15:00.000Z"})");
}

}  // namespace
}  // namespace tolvane
