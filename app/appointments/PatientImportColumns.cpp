/*
 * Two independent ways lead from header texts to patient fields: a local synonym table, and a
 * backend call whose JSON answer is read back. Both results are keyed by the header text exactly
 * as the file has it, and an entry without a value means that the column has no known field. The
 * backend way returns no map at all on failure, which callers can tell apart from a map without
 * any fields.
 */
#include "appointments/PatientImportColumns.h"

#include "appointments/TextFolding.h"
#include "core/Json.h"
#include "core/Log.h"
#include "data/client/FunctionsClient.h"

#include <QSet>

#include <array>
#include <initializer_list>

namespace tolvane {

namespace {

using ImportField = PatientImportField;

struct Synonyms {
  ImportField field;
  std::initializer_list<const char*> headers;
};

// Words are compared for equality with the normalised header, so they must be written as
// normalizeImportHeader leaves them: "strasse", not "Straße", and without spaces or hyphens. The
// row count is part of the array type and has to change with the table.
const std::array<Synonyms, 18>& synonymTable() {
  static const std::array<Synonyms, 18> table{{
      {ImportField::firstName, {"vorname", "firstname", "givenname"}},
      {ImportField::lastName, {"nachname", "familienname", "lastname", "surname", "zuname"}},
      {ImportField::fullName, {"name", "patient", "patientenname", "fullname"}},
      {ImportField::birthDate,
       {"geburtsdatum", "geburtstag", "gebdatum", "geb", "gebdat", "geboren", "birthdate", "dateofbirth", "dob"}},
      {ImportField::street, {"strasse", "street"}},
      {ImportField::houseNumber, {"hausnummer", "hausnr", "housenumber", "nr"}},
      {ImportField::streetAndNumber,
       {"strassehausnummer", "strassenr", "strasseundhausnummer", "adresse", "anschrift", "address"}},
      {ImportField::zip, {"plz", "postleitzahl", "zip", "zipcode", "postalcode"}},
      {ImportField::city, {"ort", "stadt", "wohnort", "city"}},
      {ImportField::phoneNumber,
       {"telefon", "telefonnummer", "telefonnr", "tel", "telnr", "handy", "handynummer", "mobil", "mobilnummer",
        "mobile", "phone", "phonenumber"}},
      {ImportField::email, {"email", "emailadresse", "mail", "mailadresse"}},
      {ImportField::insuranceType,
       {"versicherungsart", "versicherungstyp", "versicherungsstatus", "kassenart", "kostentraegerart",
        "insurancetype"}},
      {ImportField::insuranceCompany,
       {"krankenkasse", "kasse", "versicherung", "krankenversicherung", "kostentraeger", "insurance",
        "insurancecompany"}},
      {ImportField::insuranceNumber,
       {"versichertennummer", "versicherungsnummer", "versichertennr", "versnr", "kvnr", "insurancenumber"}},
      {ImportField::doctor, {"arzt", "hausarzt", "verordner", "behandelnderarzt", "doctor"}},
      {ImportField::notes,
       {"notizen", "notiz", "bemerkung", "bemerkungen", "anmerkung", "anmerkungen", "kommentar", "notes", "memo"}},
      {ImportField::gender, {"geschlecht", "gender", "sex"}},
      {ImportField::title, {"anrede", "titel", "title"}},
  }};
  return table;
}

bool isImportSynonym(const QString& word, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (word == QString::fromUtf8(w)) return true;
  return false;
}

}  // namespace

// "E-Mail-Adresse" becomes "emailadresse" and "Straße / Hausnummer" becomes "strassehausnummer".
// Folding has to come first, since the loop drops capitals and umlauts. A header made up of
// symbols alone becomes empty and matches no synonym.
QString normalizeImportHeader(const QString& header) {
  const QString lower = foldUmlauts(header);
  QString out;
  out.reserve(lower.size());
  for (const QChar ch : lower) {
    if ((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9')) out.append(ch);
  }
  return out;
}

QMap<QString, std::optional<PatientImportField>> mapImportColumnsByHeader(const QStringList& headers) {
  QMap<QString, std::optional<PatientImportField>> result;
  QSet<int> given;
  for (const QString& header : headers) {
    const QString normalised = normalizeImportHeader(header);
    std::optional<PatientImportField> found;
    for (const Synonyms& row : synonymTable()) {
      if (isImportSynonym(normalised, row.headers)) {
        found = row.field;
        break;
      }
    }
    // With "Telefon" followed by "Handy", both name the phone number: the first gets the field and
    // the second is entered without one.
    if (found && given.contains(int(*found))) found.reset();
    if (found) given.insert(int(*found));
    // A header text met twice keeps what its first column got.
    if (!result.contains(header)) result.insert(header, found);
  }
  return result;
}

// The parameters are taken by value so that they live in the coroutine's frame and are still there
// after the wait. The QPointer turns null if the client is destroyed in the meantime.
QCoro::Task<std::optional<QMap<QString, std::optional<PatientImportField>>>> requestPatientImportColumns(
    QPointer<BackendClient> client, QStringList headers) {
  using Answer = std::optional<QMap<QString, std::optional<PatientImportField>>>;
  Json body = Json::object();
  Json list = Json::array();
  for (const QString& header : headers) list.push_back(header.toStdString());
  body["headers"] = list;
  FunctionResponse response;
  try {
    response = co_await invokeEdgeFunction(client, QStringLiteral("map_patient_import_columns"), body);
  } catch (const FunctionException& e) {
    log(QStringLiteral("❌ map_patient_import_columns failed: ") + QString::number(e.status()));
    co_return Answer();
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ map_patient_import_columns error: ") + QString::fromUtf8(e.what()));
    co_return Answer();
  }
  // A call that returns normally can still carry an error status, so this is checked apart from
  // the exceptions.
  if (response.status != 200) {
    log(QStringLiteral("❌ map_patient_import_columns failed: ") + QString::number(response.status));
    co_return Answer();
  }
  const Json& data = response.data.json;
  // The order of the tests matters: the key may be read from the const object only once it is
  // known to be an object that contains it.
  if (response.data.kind != FunctionData::Kind::Json || !data.is_object() || !data.contains("mapping") ||
      !data["mapping"].is_object())
    co_return Answer();
  const Json& mapping = data["mapping"];
  QMap<QString, std::optional<PatientImportField>> result;
  // Walking the requested headers gives each of them an entry and ignores extra keys in the
  // answer. Unlike the local guess, several headers may receive the same field.
  for (const QString& header : headers) {
    std::optional<PatientImportField> field;
    for (const QString& key : {header, header.trimmed()}) {
      const auto it = mapping.find(key.toStdString());
      if (it == mapping.end()) continue;
      if (it->is_string()) field = enumFromName<PatientImportField>(QString::fromStdString(it->get<std::string>()));
      // The first key present ends the search, even if its value is not a string. A null stored
      // under " Name " therefore leaves that header without a field, and "Name" is not tried.
      break;
    }
    result.insert(header, field);
  }
  co_return result;
}

}  // namespace tolvane
