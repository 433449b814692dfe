// The functions that need a service this machine does not have answer 503
// with their machine-readable code and a message the application shows to
// the user as it is: German, every one of them.
#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;

namespace {

// One table-driven test posts to each listed function with the fixture's token and compares the
// status, the error code and the message with the table. The code is what a program reads and the
// message is what a person reads, so both are held to the exact text. A function that joins or
// leaves this group, or whose wording changes, needs its row changed here too.
class UnavailableFunctionsTest : public BackendTest {};

TEST_F(UnavailableFunctionsTest, EveryAnswerOfAMissingServiceIsGermanWithItsCodeAsItWas) {
  struct Case {
    const char* function;
    const char* code;
    const char* message;
  };
  // Most rows share the code not_available and differ in the message; connect_bank_account has a
  // code of its own. Its row, for instance, posts to /functions/v1/connect_bank_account and
  // expects 503 with bank_api_not_configured.
  const Case cases[] = {
      {"gemini_text", "not_available", "Der KI-Textdienst ist hier nicht verfügbar."},
      {"fill_examination_form", "not_available", "Der Diktierdienst ist hier nicht verfügbar."},
      {"generate_chart_spec", "not_available", "Der KI-Diagrammdienst ist hier nicht verfügbar."},
      {"gemini_scan", "not_available", "Das Lesen von Dokumenten durch die KI ist hier nicht verfügbar."},
      {"analyze_practice_documents", "not_available", "Das Lesen von Dokumenten durch die KI ist hier nicht verfügbar."},
      {"gemini_detect_mirror", "not_available", "Die Spiegelprüfung durch die KI ist hier nicht verfügbar."},
      {"map_patient_import_columns", "not_available", "Die Spaltenzuordnung durch die KI ist hier nicht verfügbar."},
      {"map_bank_import_columns", "not_available", "Die Spaltenzuordnung durch die KI ist hier nicht verfügbar."},
      {"help_assistant", "not_available", "Der Hilfe-Assistent ist hier nicht verfügbar."},
      {"analyze_anamnesis_form", "not_available", "Das Lesen von Formularen durch die KI ist hier nicht verfügbar."},
      {"verify_signature", "not_available", "Die Prüfung von Unterschriften ist hier nicht verfügbar."},
      {"gemini_avatar", "not_available", "Der KI-Avatardienst ist hier nicht verfügbar."},
      {"flatten_pdf", "not_available", "Das Glätten von PDF-Dateien ist hier nicht verfügbar."},
      {"lookup_address", "not_available", "Für die Adresssuche liegen auf diesem Rechner keine Daten vor."},
      {"verify_email_domain", "not_available", "Hier ist kein Dienst für den E-Mail-Versand angebunden."},
      {"setup_email_domain_cloudflare", "not_available", "Hier ist kein Dienst für den E-Mail-Versand angebunden."},
      {"connect_bank_account", "bank_api_not_configured", "Hier ist kein Dienst für die Bankanbindung eingerichtet."},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the function name in the
  // output tells which row failed.
  for (const Case& c : cases) {
    // The body carries only the office id and none of a function's own fields, so the 503 has to
    // come even for such a bare request.
    const HttpResult r = fx.request("POST", QStringLiteral("/functions/v1/") + QLatin1String(c.function),
                                    jsonText(Json{{"office_id", fx.officeId()}}).toUtf8(), token);
    EXPECT_EQ(r.status, 503) << c.function << ": " << r.body.toStdString();
    EXPECT_EQ(r.json()["error"], Json(c.code)) << c.function;
    // The comparison is by whole string, umlauts and full stop included.
    EXPECT_EQ(r.json()["message"], Json(c.message)) << c.function;
  }
}

}  // namespace
