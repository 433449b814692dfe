/*
 * Turns a failed backend request into one German sentence for the user. backendErrorText()
 * rethrows the stored exception to learn its type: refusals by the table service, a server
 * function or the sign-in service are reduced to a code and a status for backendRefusalText(), a
 * missing answer goes to networkText(), and anything else keeps its own text from errorText().
 * backendRefusalText() looks for the most specific sentence first: the code's entry in
 * knownTexts(), then the bare status, then a general sentence that quotes the code for support.
 */
#include "data/client/BackendErrorText.h"

#include "core/ErrorText.h"
#include "data/client/BackendErrors.h"
#include "data/client/FunctionsClient.h"

#include <QHash>

namespace tolvane {
namespace {

// The sentences named here are shared, so a change of wording shows in several places. This one
// answers the codes 42501 and forbidden and also a 403 without a code; kSignInAgain, kNotFound,
// kTooMany and kTooLarge likewise serve both table entries and a bare status.
const QString kNoRight = QStringLiteral(
    "Dafür fehlt Ihrer Rolle das Recht. Ein Administrator vergibt es in den Rollenrechten der Praxis.");
const QString kSignInAgain = QStringLiteral("Die Anmeldung ist abgelaufen. Bitte melden Sie sich erneut an.");
const QString kBadRequest =
    QStringLiteral("Die Anfrage war unvollständig oder ungültig. Bitte prüfen Sie die Eingaben.");
const QString kNotFound = QStringLiteral("Der Eintrag wurde nicht gefunden; vielleicht wurde er inzwischen gelöscht.");
const QString kMembersOnly = QStringLiteral("Das kann nur ein Benutzer dieser Praxis.");
const QString kTooMany = QStringLiteral("Zu viele Versuche in kurzer Zeit. Bitte versuchen Sie es später noch einmal.");
const QString kTooLarge = QStringLiteral("Die Anfrage ist zu groß. Bitte in kleineren Teilen senden.");
// Reached through codes only, never through a status: a 404 that brings no code reads as a missing
// entry (kNotFound), while a 404 with PGRST202 reads as a function the server lacks.
const QString kNotOffered =
    QStringLiteral("Diese Funktion bietet der Server nicht an; vielleicht ist er älter als das Programm.");

// By code: PostgreSQL's SQLSTATE and PostgREST's codes as the table service
// sends them, then the codes of the server functions and of the sign-in
// service. The texts of the functions' refusals that a user meets on a
// page are the server's own sentences.
const QHash<QString, QString>& knownTexts() {
  // Built once, at the first call, from copies of the constants above, which must be initialised
  // by then; a call from another file's static initialiser could come too early. Keys are compared
  // exactly, including case, so they must be spelled as the services send them. An entry added
  // here takes precedence over the status texts in backendRefusalText(): a code listed here no
  // longer reaches the sentence that quotes it.
  static const QHash<QString, QString> texts{
      {QStringLiteral("42501"), kNoRight},
      {QStringLiteral("23505"), QStringLiteral("Diesen Eintrag gibt es bereits.")},
      {QStringLiteral("23503"),
       QStringLiteral("Der Eintrag hängt an einem anderen, der fehlt oder der ihn noch braucht.")},
      {QStringLiteral("23502"), QStringLiteral("Eine Pflichtangabe fehlt.")},
      {QStringLiteral("23514"), QStringLiteral("Eine Angabe liegt außerhalb dessen, was erlaubt ist.")},
      {QStringLiteral("22001"), QStringLiteral("Ein Text ist zu lang.")},
      {QStringLiteral("22003"), QStringLiteral("Eine Zahl ist zu groß.")},
      {QStringLiteral("22023"), QStringLiteral("Eine Angabe ist ungültig.")},
      {QStringLiteral("22P02"), QStringLiteral("Eine Angabe hat nicht die erwartete Form.")},
      {QStringLiteral("54000"), kTooLarge},
      {QStringLiteral("PGRST003"), QStringLiteral("Der Server ist gerade ausgelastet. Bitte versuchen Sie es gleich noch einmal.")},
      {QStringLiteral("PGRST100"), kBadRequest},
      {QStringLiteral("PGRST102"), kBadRequest},
      {QStringLiteral("PGRST103"), kBadRequest},
      {QStringLiteral("PGRST108"), kBadRequest},
      {QStringLiteral("PGRST117"), kBadRequest},
      {QStringLiteral("PGRST116"), kNotFound},
      {QStringLiteral("PGRST200"), kNotOffered},
      {QStringLiteral("PGRST202"), kNotOffered},
      {QStringLiteral("PGRST204"), kNotOffered},
      {QStringLiteral("PGRST205"), kNotOffered},
      {QStringLiteral("PGRST301"), kSignInAgain},
      {QStringLiteral("PGRST303"), kSignInAgain},
      {QStringLiteral("PGRST413"), kTooLarge},
      // The server functions.
      {QStringLiteral("not_found"), kNotFound},
      {QStringLiteral("patient_not_found"), QStringLiteral("Der Patient wurde nicht gefunden.")},
      {QStringLiteral("method_not_allowed"), kBadRequest},
      {QStringLiteral("invalid_json"), kBadRequest},
      {QStringLiteral("invalid_text"), kBadRequest},
      {QStringLiteral("invalid_request"), kBadRequest},
      {QStringLiteral("unauthorized"), QStringLiteral("Dafür ist eine Anmeldung nötig. Bitte melden Sie sich an.")},
      {QStringLiteral("forbidden"), kNoRight},
      {QStringLiteral("admin_required"), QStringLiteral("Das kann nur ein Administrator der Praxis.")},
      {QStringLiteral("not_member"), kMembersOnly},
      {QStringLiteral("practice_required"), kMembersOnly},
      {QStringLiteral("pin_mismatch"), QStringLiteral("Die PIN stimmt nicht.")},
      {QStringLiteral("over_request_rate_limit"), kTooMany},
      {QStringLiteral("rate_limited"), kTooMany},
      {QStringLiteral("not_available"), QStringLiteral("Diese Funktion ist auf dem Server nicht eingerichtet.")},
      {QStringLiteral("reminder_sent"), QStringLiteral("Zu dieser Rechnung wurde bereits eine Zahlungserinnerung gesendet.")},
      {QStringLiteral("not_due"), QStringLiteral("Die Rechnung ist noch nicht fällig.")},
      {QStringLiteral("no_email"), QStringLiteral("Für den Patienten ist keine E-Mail-Adresse hinterlegt.")},
      {QStringLiteral("invoice_paid"), QStringLiteral("Die Rechnung ist bereits bezahlt.")},
      {QStringLiteral("invoice_cancelled"),
       QStringLiteral("Die Rechnung wurde storniert; die E-Mail wird nicht versendet.")},
      {QStringLiteral("invoice_not_open"),
       QStringLiteral("Eine Zahlungserinnerung gibt es nur zu einer gestellten Rechnung, die noch offen ist.")},
      {QStringLiteral("invoice_not_issued"), QStringLiteral("Die Rechnung ist noch nicht gestellt.")},
      {QStringLiteral("daily_run_running"), QStringLiteral("Der tägliche Versand läuft bereits.")},
      {QStringLiteral("too_many_ids"), QStringLiteral("Höchstens 1000 Rechnungen oder Rezepte auf einmal.")},
      {QStringLiteral("too_many_rows"), QStringLiteral("Höchstens 500 Buchungen auf einmal.")},
      {QStringLiteral("pdf_too_large"), QStringLiteral("Das PDF ist größer als 10 MB.")},
      {QStringLiteral("already_member"), QStringLiteral("Die Adresse gehört schon einem Benutzer dieser Praxis.")},
      {QStringLiteral("last_admin"),
       QStringLiteral("Der letzte Administrator der Praxis kann sein Konto nicht löschen, solange es andere Konten gibt.")},
      {QStringLiteral("self_delete_forbidden"), QStringLiteral("Das eigene Profil lässt sich hier nicht löschen.")},
      {QStringLiteral("messaging_disabled"), QStringLiteral("Die Praxis versendet keine Nachrichten.")},
      {QStringLiteral("no_recipient"), QStringLiteral("Die Adresse des Empfängers fehlt.")},
      {QStringLiteral("invalid_email"), QStringLiteral("Die E-Mail-Adresse ist ungültig.")},
      {QStringLiteral("invalid_role"), QStringLiteral("Die Rolle muss Administrator, Therapeut oder Empfang sein.")},
      {QStringLiteral("bank_import_failed"), QStringLiteral("Die Buchungen konnten nicht eingelesen werden.")},
      {QStringLiteral("prescription_not_found"), QStringLiteral("Das Rezept wurde nicht gefunden.")},
      {QStringLiteral("internal"), QStringLiteral("Auf dem Server ist ein Fehler aufgetreten. Bitte versuchen Sie es später noch einmal.")},
      {QStringLiteral("rows_required"), kBadRequest},
      {QStringLiteral("confirmation_required"), QStringLiteral("Das Bestätigungswort fehlt.")},
      {QStringLiteral("invalid_message"), QStringLiteral("Die Nachricht muss 1 bis 4000 Zeichen lang sein.")},
      {QStringLiteral("invalid_date"), QStringLiteral("Das Datum ist ungültig.")},
      {QStringLiteral("invalid_reason"), QStringLiteral("Der Grund fehlt oder ist länger als 200 Zeichen.")},
      {QStringLiteral("invalid_file"), QStringLiteral("Die Datei ist unlesbar oder noch verschlüsselt.")},
      {QStringLiteral("invalid_pdf"), QStringLiteral("Die Datei ist kein PDF.")},
      {QStringLiteral("invalid_attachment"), QStringLiteral("Der Anhang ist kein PDF.")},
      {QStringLiteral("attachment_missing"), QStringLiteral("Der Anhang ist nicht gespeichert.")},
      {QStringLiteral("attachment_encrypted"),
       QStringLiteral("Der Anhang ist verschlüsselt gespeichert; der Server kann ihn nicht lesen.")},
      {QStringLiteral("no_scan"), QStringLiteral("Zum Rezept ist kein Scan gespeichert.")},
      {QStringLiteral("no_file"), QStringLiteral("Die Datei des Mediums ist nicht gespeichert.")},
      {QStringLiteral("not_demo"), QStringLiteral("Das ist nicht die Demo-Praxis.")},
      {QStringLiteral("not_pending"), QStringLiteral("Die E-Mail wartet nicht auf Freigabe.")},
      {QStringLiteral("not_failed"), QStringLiteral("Die E-Mail ist nicht fehlgeschlagen.")},
      {QStringLiteral("ai_timeout"), QStringLiteral("Der KI-Dienst hat nicht rechtzeitig geantwortet. Bitte erneut versuchen.")},
      {QStringLiteral("ai_unavailable"), QStringLiteral("Der KI-Dienst ist gerade nicht erreichbar. Bitte später erneut versuchen.")},
      {QStringLiteral("ai_refused"), QStringLiteral("Der KI-Dienst hat die Anfrage abgelehnt.")},
      {QStringLiteral("ai_bad_answer"), QStringLiteral("Die Antwort der KI war unvollständig. Bitte erneut versuchen.")},
      {QStringLiteral("bank_api_not_configured"), QStringLiteral("Hier ist kein Dienst für die Bankanbindung eingerichtet.")},
      // The sign-in service.
      {QStringLiteral("invalid_credentials"), QStringLiteral("E-Mail-Adresse oder Passwort stimmen nicht.")},
      {QStringLiteral("refresh_token_not_found"), kSignInAgain},
      {QStringLiteral("session_not_found"), kSignInAgain},
      {QStringLiteral("session_expired"), kSignInAgain},
      {QStringLiteral("user_banned"), QStringLiteral("Dieses Konto ist gesperrt.")},
  };
  return texts;
}

// A function's refusal names its code in "error" ({"ok": false, "error",
// "message"}); a table error in "code".
QString functionCode(const FunctionData& data) {
  // A reply that is an array, a plain value or null carries no named code; the empty result lets
  // backendRefusalText() judge by the status alone.
  if (!data.json.is_object()) return {};
  // The order matters when a reply has both fields: {"error": "not_due", "code": "23505"} yields
  // not_due. A field that is not a string is passed over, so an object under "error" still leaves
  // "code" to be read, and get<std::string>() is not called on a value of another type.
  for (const char* key : {"error", "code"}) {
    const auto it = data.json.find(key);
    if (it != data.json.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
  }
  return {};
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind. Until it has a sentence of its own, such a kind falls through to the general one at
// the end, as Other does.
QString networkText(NetworkException::Kind kind) {
  switch (kind) {
    case NetworkException::Kind::ConnectionRefused: return QStringLiteral("Der Server nimmt keine Verbindung an.");
    case NetworkException::Kind::Timeout: return QStringLiteral("Der Server hat nicht rechtzeitig geantwortet.");
    case NetworkException::Kind::ConnectionClosed: return QStringLiteral("Die Verbindung zum Server brach ab.");
    case NetworkException::Kind::HostLookup: return QStringLiteral("Die Adresse des Servers wurde nicht gefunden.");
    case NetworkException::Kind::Unreachable: return QStringLiteral("Der Server ist nicht erreichbar.");
    case NetworkException::Kind::Tls: return QStringLiteral("Die sichere Verbindung zum Server kam nicht zustande.");
    case NetworkException::Kind::Other: break;
  }
  return QStringLiteral("Die Verbindung zum Server ist gestört.");
}

}  // namespace

// The 401 case has to come before the table, which would answer both codes with kNoRight. So 42501
// with status 401 asks the user to sign in, while 42501 with status 403 says that the role lacks
// the right.
QString backendRefusalText(const QString& code, int status) {
  // A missing right answered with 401 is a request without a sign-in.
  if (status == 401 && (code == QLatin1String("42501") || code == QLatin1String("forbidden")))
    return knownTexts().value(QStringLiteral("unauthorized"));
  // The code outranks the status: invalid_credentials with status 401 says that address or
  // password are wrong, not that the sign-in has expired as a bare 401 would.
  const auto known = knownTexts().constFind(code);
  if (known != knownTexts().cend()) return *known;
  // Without a code of its own a refusal is known by its status alone.
  const bool onlyStatus = code.isEmpty() || code == QString::number(status);
  // A code that merely repeats the status counts as none, so "404" with status 404 gives
  // kNotFound. An unknown code with a name of its own skips these sentences even for a listed
  // status, because quoting it tells support more than the status text would.
  if (onlyStatus) {
    if (status == 401) return kSignInAgain;
    if (status == 403) return kNoRight;
    if (status == 404) return kNotFound;
    if (status == 413) return kTooLarge;
    if (status == 429) return kTooMany;
  }
  // What is quoted depends on what is known: an unlisted code "abc" with status 400 shows as
  // "abc", an empty code with status 500 as "HTTP 500", and an empty code with status 0 as "ohne
  // Code".
  const QString shown = !onlyStatus ? code : status > 0 ? QStringLiteral("HTTP %1").arg(status) : QStringLiteral("ohne Code");
  return QStringLiteral("Der Server hat die Anfrage abgelehnt (Fehlercode %1). Bitte nennen Sie dem Support diesen Code.")
      .arg(shown);
}

// A null pointer must not reach std::rethrow_exception(), whose behaviour is undefined for it, so
// it goes straight to errorText().
QString backendErrorText(const std::exception_ptr& error) {
  if (!error) return errorText(error);
  try {
    std::rethrow_exception(error);
  } catch (const PostgrestException& e) {
    return backendRefusalText(e.code(), e.status());
  } catch (const FunctionException& e) {
    // A function's exception is judged by the code in its reply body, which functionCode() digs
    // out, together with the HTTP status.
    return backendRefusalText(functionCode(e.data()), e.status());
  } catch (const AuthException& e) {
    // The status is optional here. Without one, 0 matches none of the status sentences, so the
    // code decides, and without a code the text says "ohne Code".
    return backendRefusalText(e.code(), e.status().value_or(0));
  } catch (const NetworkException& e) {
    return networkText(e.kind());
  } catch (...) {
    // The program's own failure: its text is already meant to be read.
  }
  // Only the catch-all gets here, since the other handlers return. The original pointer is passed
  // on, so errorText() can examine the exception itself.
  return errorText(error);
}

}  // namespace tolvane
