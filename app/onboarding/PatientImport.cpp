/*
 * Turns the rows of a list file into patients and saves those the practice doesn't have yet. A
 * column mapping says which cell feeds which field, buildPatientImportPreview runs each row
 * through the cell readers into unsaved patients, and importPatients stores them batch by batch.
 * The readers answer nullopt for text they can't place, so an odd cell leaves its field empty and
 * doesn't stop the import. patientImportDuplicateKey decides what counts as the same patient,
 * against the stored patients as well as within the file.
 */
#include "onboarding/PatientImport.h"

#include "appointments/TextFolding.h"
#include "core/Log.h"
#include "data/client/FunctionsClient.h"
#include "data/repositories/EntityRepository.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <array>

namespace tolvane::onboarding {

namespace {

using ImportField = PatientImportField;

std::optional<QString> nonEmpty(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

// The cell text trimmed and lower-cased; none when missing or empty.
std::optional<QString> wordOf(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString t = text->trimmed().toLower();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

// Compares the whole word, case included. The callers pass words already lower-cased by wordOf, so
// new entries in their lists have to be lower case too.
bool isOneOf(const QString& word, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (word == QString::fromUtf8(w)) return true;
  }
  return false;
}

}  // namespace

// ---- column mapping ----

QMap<int, PatientImportField> mappingByColumn(const QStringList& headers,
                                             const QMap<QString, std::optional<PatientImportField>>& byHeader) {
  QMap<int, PatientImportField> mapping;
  for (int i = 0; i < headers.size(); ++i) {
    const auto it = byHeader.constFind(headers[i]);
    // A header can be missing from the map or be there with an empty optional; both leave its
    // column unmapped. Two columns with the same header text both get the field, and the preview
    // then settles which cell counts.
    if (it != byHeader.cend() && it->has_value()) mapping.insert(i, **it);
  }
  return mapping;
}

// One cell that looks like data is enough to refuse the row. Blank cells say nothing either way,
// so a row of blanks or an empty list passes as labels.
bool headerLooksLikeLabels(const QStringList& headers) {
  // Without an end anchor, "12.03.1980 10:15" counts as a date as well.
  static const QRegularExpression date(QStringLiteral("^\\d{1,4}[./-]\\d{1,2}[./-]\\d{1,4}"));
  static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  // Also covers phone numbers and postal codes, for example "(030) 12-34". A single letter after
  // the digits breaks the match, so "1. Name" stays a label.
  static const QRegularExpression number(QStringLiteral("^[+(]?\\d[\\d\\s./()+,-]*$"));
  for (const QString& header : headers) {
    const QString cell = header.trimmed();
    if (cell.isEmpty()) continue;
    if (date.match(cell).hasMatch() || email.match(cell).hasMatch() || number.match(cell).hasMatch()) return false;
  }
  return true;
}

// ---- cell readers ----

std::optional<DateTime> parseImportDate(const std::optional<QString>& text, DateTime now) {
  if (!text) return std::nullopt;
  // The end is left open so that a timestamp such as "1980-03-12T00:00:00" is read by its date
  // part; the day-first form below has to fill the whole cell.
  static const QRegularExpression isoForm(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})"));
  static const QRegularExpression germanForm(QStringLiteral("^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{2,4})$"));
  const QString t = text->trimmed();
  int year = 0;
  int month = 0;
  int day = 0;
  if (const QRegularExpressionMatch m = isoForm.match(t); m.hasMatch()) {
    year = m.captured(1).toInt();
    month = m.captured(2).toInt();
    day = m.captured(3).toInt();
  } else if (const QRegularExpressionMatch g = germanForm.match(t); g.hasMatch()) {
    day = g.captured(1).toInt();
    month = g.captured(2).toInt();
    year = g.captured(3).toInt();
    // With now in 2025, "80" would give 2080 and so becomes 1980, while "25" stays 2025.
    // Three-digit years get past the pattern but end at the 1899 check below.
    if (year < 100) year = 2000 + year > now.year() ? 1900 + year : 2000 + year;
  } else {
    return std::nullopt;
  }
  // QDate knows the month lengths and leap years, so 30 February or 29 February 1981 gives nullopt
  // and isn't moved into March.
  if (month < 1 || month > 12 || day < 1 || day > 31 || !QDate::isValid(year, month, day)) return std::nullopt;
  if (year <= 1899) return std::nullopt;
  const DateTime date = DateTime::local(year, month, day);
  // Today's date still passes, because its midnight doesn't lie after now.
  if (date.isAfter(now)) return std::nullopt;
  return date;
}

// Whitespace is removed before the comparison, so "Dr. med." and "Prof. Dr." meet the joined forms
// "dr.med." and "prof.dr.". The whole cell has to match: a combination that isn't listed, such as
// "Herr Dr.", gives nullopt and not its first part.
std::optional<TitleType> parseImportTitle(const std::optional<QString>& text) {
  std::optional<QString> word = wordOf(text);
  if (!word) return std::nullopt;
  word->remove(QRegularExpression(QStringLiteral("\\s")));
  if (isOneOf(*word, {"herr", "hr", "hr."})) return TitleType::herr;
  if (isOneOf(*word, {"frau", "fr", "fr."})) return TitleType::frau;
  if (isOneOf(*word, {"dr", "dr."})) return TitleType::dr;
  if (isOneOf(*word, {"dr.med.", "drmed", "drmed."})) return TitleType::drMed;
  if (isOneOf(*word, {"prof", "prof."})) return TitleType::prof;
  if (isOneOf(*word, {"prof.dr.", "profdr", "profdr."})) return TitleType::profDr;
  return std::nullopt;
}

std::optional<GenderType> parseImportGender(const std::optional<QString>& text) {
  const std::optional<QString> word = wordOf(text);
  if (!word) return std::nullopt;
  if (isOneOf(*word, {"m", "mann", "maennlich", "männlich", "male", "herr"})) return GenderType::male;
  if (isOneOf(*word, {"w", "f", "frau", "weiblich", "female"})) return GenderType::female;
  if (isOneOf(*word, {"d", "divers", "diverse"})) return GenderType::diverse;
  return std::nullopt;
}

// Second source for the gender, read from the title column. "Frau" gives female, while "Dr." says
// nothing about it and gives nullopt.
std::optional<GenderType> genderFromSalutation(const std::optional<QString>& text) {
  const std::optional<QString> word = wordOf(text);
  if (!word) return std::nullopt;
  if (isOneOf(*word, {"herr", "hr", "hr."})) return GenderType::male;
  if (isOneOf(*word, {"frau", "fr", "fr."})) return GenderType::female;
  return std::nullopt;
}

// The first hit from top to bottom wins, so the place of a new check matters. The short codes gkv,
// pkv and bg must be the whole cell, since such letters could turn up inside other words; the long
// words may stand anywhere, so "gesetzlich versichert" gives law.
std::optional<InsuranceType> parseImportInsuranceType(const std::optional<QString>& text) {
  const std::optional<QString> word = wordOf(text);
  if (!word) return std::nullopt;
  const QString& w = *word;
  if (w.contains(QStringLiteral("gesetzlich"))) return InsuranceType::law;
  if (w == u"gkv" || w.contains(QStringLiteral("kasse"))) return InsuranceType::law;
  if (w.contains(QStringLiteral("privat"))) return InsuranceType::private_;
  if (w == u"pkv") return InsuranceType::private_;
  if (w == u"bg") return InsuranceType::professionalAssociation;
  if (w.contains(QStringLiteral("berufsgenossenschaft")) || w.contains(QStringLiteral("unfall")))
    return InsuranceType::professionalAssociation;
  if (w.contains(QStringLiteral("selbstzahler")) || w.contains(QStringLiteral("selbst"))) return InsuranceType::selfPayer;
  return std::nullopt;
}

// The number part has to run to the end of the text and may hold letters, digits, blanks, hyphens
// and slashes, but no dot. "Straße des 17. Juni 135" therefore splits before 135, not before 17.
// Without a match the whole text is the street; blank text gives two empty optionals.
std::pair<std::optional<QString>, std::optional<QString>> splitStreetAndNumber(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^(.+?)[,\\s]+(\\d+[\\w\\-/ ]*)$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  const QString t = text.trimmed();
  if (const QRegularExpressionMatch m = pattern.match(t); m.hasMatch())
    return {m.captured(1).trimmed(), m.captured(2).trimmed()};
  return {nonEmpty(t), std::nullopt};
}

// The first comma splits, and what follows it is the first name. Without a comma the last word is
// the last name, so "Hans Peter Müller" gives "Hans Peter" and "Müller". A single word counts as
// the last name with an empty first name.
std::pair<QString, QString> splitFullName(const QString& text) {
  const QString t = text.trimmed();
  const qsizetype comma = t.indexOf(u',');
  if (comma >= 0) return {t.mid(comma + 1).trimmed(), t.left(comma).trimmed()};
  const QStringList parts = t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  if (parts.size() < 2) return {QString(), t};
  return {parts.mid(0, parts.size() - 1).join(u' '), parts.last()};
}

// ---- preview and saving ----

PatientImportPreview buildPatientImportPreview(const QMap<int, PatientImportField>& mapping, qint64 officeId,
                                               const ImportTable& table, DateTime now) {
  PatientImportPreview preview;
  preview.patients.reserve(table.rows.size());
  for (const QStringList& row : table.rows) {
    QMap<PatientImportField, QString> values;
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
      // QMap runs through the columns in ascending order, so when two feed the same field, the
      // leftmost one with text wins. Rows shorter than the mapping simply lack the later cells.
      if (it.key() < 0 || it.key() >= row.size() || values.contains(it.value())) continue;
      const QString cell = row[it.key()].trimmed();
      if (!cell.isEmpty()) values.insert(it.value(), cell);
    }
    const auto value = [&](ImportField field) -> std::optional<QString> {
      const auto it = values.constFind(field);
      return it == values.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    QString first = values.value(ImportField::firstName);
    QString last = values.value(ImportField::lastName);
    // The full name only fills gaps: a first or last name from its own column is kept as it is.
    if ((first.isEmpty() || last.isEmpty()) && values.contains(ImportField::fullName)) {
      const auto [splitFirst, splitLast] = splitFullName(values.value(ImportField::fullName));
      if (first.isEmpty()) first = splitFirst;
      if (last.isEmpty()) last = splitLast;
    }
    // One of the two names is enough to take the patient over.
    if (first.isEmpty() && last.isEmpty()) {
      ++preview.skippedWithoutName;
      continue;
    }
    Patient p;
    p.firstName = first;
    p.lastName = last;
    p.street = value(ImportField::street);
    p.houseNumber = value(ImportField::houseNumber);
    // The combined column is read only when neither the street nor the number column gave
    // anything. A house number without a street is left alone.
    if (!p.street && !p.houseNumber) {
      if (const auto combined = value(ImportField::streetAndNumber)) std::tie(p.street, p.houseNumber) = splitStreetAndNumber(*combined);
    } else if (p.street && !p.houseNumber) {
      // Many lists keep the number in the street column ("Birkenallee 7");
      // left there, every such patient would lack a house number.
      std::tie(p.street, p.houseNumber) = splitStreetAndNumber(*p.street);
    }
    if (const auto title = parseImportTitle(value(ImportField::title))) p.title = storedName(*title);
    // An understood gender cell wins over the salutation, so "w" beside "Herr" stays female.
    std::optional<GenderType> gender = parseImportGender(value(ImportField::gender));
    if (!gender) gender = genderFromSalutation(value(ImportField::title));
    if (gender) p.gender = storedName(*gender);
    p.birthDate = parseImportDate(value(ImportField::birthDate), now);
    if (const auto insurance = parseImportInsuranceType(value(ImportField::insuranceType))) p.insuranceType = storedName(*insurance);
    p.zip = value(ImportField::zip);
    p.city = value(ImportField::city);
    p.phoneNumber = value(ImportField::phoneNumber);
    p.email = value(ImportField::email);
    p.insuranceCompany = value(ImportField::insuranceCompany);
    p.insuranceNumber = value(ImportField::insuranceNumber);
    p.doctor = value(ImportField::doctor);
    p.notes = value(ImportField::notes);
    p.officeId = officeId;
    preview.patients.append(std::move(p));
  }
  return preview;
}

// Two entries with the same name and no birth date share a key, since both end with the bar. The
// same name once with and once without a date gives two keys and counts as two patients.
QString patientImportDuplicateKey(const Patient& patient) {
  const QString birth = patient.birthDate ? QString::number(patient.birthDate->millisecondsSinceEpoch()) : QString();
  return patient.firstName.trimmed().toLower() + u'|' + patient.lastName.trimmed().toLower() + u'|' + birth;
}

SpreadsheetReader::SpreadsheetReader(std::shared_ptr<EntityRepository> entities, QPointer<BackendClient> client)
    : entities_(std::move(entities)), client_(std::move(client)) {}

QCoro::Task<std::optional<QMap<QString, std::optional<PatientImportField>>>> SpreadsheetReader::mapPatientImportColumns(
    QStringList headers) {
  return requestPatientImportColumns(client_, std::move(headers));
}

QCoro::Task<PatientImportResult> SpreadsheetReader::importPatients(PatientImportPreview preview) {
  // This copy lives in the coroutine's frame and keeps the repository alive across the awaits,
  // even if the reader is destroyed meanwhile.
  const std::shared_ptr<EntityRepository> entities = entities_;
  QSet<QString> known;
  for (const Patient& existing : entities->getAll<Patient>()) known.insert(patientImportDuplicateKey(existing));
  PatientImportResult result;
  int duplicates = 0;
  // The step counts rows of the preview, not saved patients: 250 rows are taken as 0–99, 100–199
  // and 200–249, and a batch shrinks by its duplicates.
  for (qsizetype from = 0; from < preview.patients.size(); from += kBatchSize) {
    QList<Patient> batch;
    QStringList keys;
    // Catches repeats among the rows of this batch, whose keys join known only once the batch is
    // saved.
    QSet<QString> inBatch;
    for (qsizetype i = from; i < std::min<qsizetype>(from + kBatchSize, preview.patients.size()); ++i) {
      const QString key = patientImportDuplicateKey(preview.patients[i]);
      if (known.contains(key) || inBatch.contains(key)) {
        ++duplicates;
        continue;
      }
      inBatch.insert(key);
      keys << key;
      batch << preview.patients[i];
    }
    if (batch.isEmpty()) continue;
    const QList<Patient> saved = co_await entities->addAll<Patient>(batch);
    // Counts what the repository hands back, not what was sent.
    result.imported += int(saved.size());
    for (const QString& key : keys) known.insert(key);
  }
  if (result.imported > 0) {
    // One reload after the last batch, not one per batch. The loader is tested first, as there may
    // be none for the table.
    if (const auto reload = entities->tableLoader(QString::fromUtf8(Patient::kTable))) co_await reload();
  }
  result.skipped = preview.skippedWithoutName + duplicates;
  co_return result;
}

}  // namespace tolvane::onboarding
