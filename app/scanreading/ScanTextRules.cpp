/*
 * Turns noisy recognised text into comparable keys, digits, dates and treatment short names.
 * treatmentMatchKey filters the output of normalizeScanText down to a key, which
 * treatmentShortNameFor looks up in the synonym table. findDatesInText cuts out date-shaped pieces
 * and hands them to buildOcrDate, which repairs digits through fixOcrDigits, widens short years
 * and rejects impossible days. The folding and synonym tables are built on first use and only read
 * afterwards.
 */
#include "scanreading/ScanTextRules.h"

#include "core/Json.h"
#include "core/Log.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace tolvane::scanreading {

namespace {

// Holds lower-case letters only, and no umlauts or ß: normalizeScanText lower-cases the text and
// spells those out before it looks here.
const QHash<QChar, QChar>& accentFolding() {
  static const QHash<QChar, QChar> table = [] {
    QHash<QChar, QChar> t;
    const auto add = [&t](const char* letters, char base) {
      for (const QChar c : QString::fromUtf8(letters)) t.insert(c, QChar::fromLatin1(base));
    };
    add("àáâãå", 'a');
    add("èéêë", 'e');
    add("ìíîï", 'i');
    add("òóôõø", 'o');
    add("ùúû", 'u');
    add("ç", 'c');
    add("ñ", 'n');
    add("ý", 'y');
    return t;
  }();
  return table;
}

// One character that fixOcrDigits leaves as a non-digit voids the whole value: "1O" gives 10, "1x"
// gives none. The date patterns pass at most four characters, so toInt cannot overflow.
std::optional<int> digitsValue(const QString& text) {
  const QString fixed = fixOcrDigits(text);
  if (fixed.isEmpty()) return std::nullopt;
  for (const QChar c : fixed)
    if (c < u'0' || c > u'9') return std::nullopt;
  return fixed.toInt();
}

std::optional<QDate> buildOcrDate(const QString& day, const QString& month, const QString& year, int referenceYear) {
  const std::optional<int> d = digitsValue(day), m = digitsValue(month);
  std::optional<int> y = digitsValue(year);
  if (!d || !m || !y) return std::nullopt;
  // A year is short by its length or by its value, so "24" and "0024" are both widened. A
  // three-digit 961 is not, and falls to the 1900 limit below.
  if (fixOcrDigits(year).size() <= 2 || *y < 100) y = expandTwoDigitYear(*y, referenceYear);
  if (*y < 1900 || *y > 2035 || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
  const QDate date(*y, *m, *d);
  if (!date.isValid()) return std::nullopt;
  return date;
}

}  // namespace

QString normalizeScanText(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  // Lower-casing first lets the cases below catch Ä, Ö and Ü too. The result can be longer than
  // the input, so positions in it do not fit the original text.
  for (const QChar c : text.toLower()) {
    switch (c.unicode()) {
      case 0xE4:
        out += QStringLiteral("ae");
        continue;
      case 0xF6:
        out += QStringLiteral("oe");
        continue;
      case 0xFC:
        out += QStringLiteral("ue");
        continue;
      case 0xDF:
        out += QStringLiteral("ss");
        continue;
      default:
        break;
    }
    out += accentFolding().value(c, c);
  }
  return out;
}

QString fixOcrDigits(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == u' ') continue;
    switch (c.unicode()) {
      case 'O':
      case 'o':
      case 'Q':
        out += u'0';
        break;
      case 'I':
      case 'l':
      case '|':
      case '!':
      case 'i':
        out += u'1';
        break;
      case 'S':
      case 's':
        out += u'5';
        break;
      case 'B':
        out += u'8';
        break;
      case 'Z':
      case 'z':
        out += u'2';
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString treatmentMatchKey(const QString& text) {
  QString out;
  for (const QChar c : normalizeScanText(text))
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) out += c;
  return out;
}

int expandTwoDigitYear(int yy, int referenceYear) {
  const int c = referenceYear % 100;
  return yy > c + 1 ? 1900 + yy : 2000 + yy;
}

QList<DateCandidate> findDatesInText(const QString& text, std::optional<int> referenceYear) {
  static const QRegularExpression german(QStringLiteral(
      R"((?<![0-9A-Za-z])([0-9OoIl|]{1,2})\s?[.,/]\s?([0-9OoIl|]{1,2})\s?[.,/]\s?([0-9OoIl|]{2,4})(?![0-9]))"));
  static const QRegularExpression iso(QStringLiteral(R"((?<![0-9])([0-9]{4})-([0-9]{2})-([0-9]{2})(?![0-9]))"));
  const int reference = referenceYear.value_or(QDate::currentDate().year());
  QList<DateCandidate> out;
  for (auto it = german.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    int digits = 0;
    for (const QChar c : m.captured(0))
      if (c >= u'0' && c <= u'9') ++digits;
    // Letters read as digits give "O1.O1.OO" the shape of a date, but with only two real digits it
    // is dropped as noise.
    if (digits < 3) continue;
    if (const auto date = buildOcrDate(m.captured(1), m.captured(2), m.captured(3), reference))
      out << DateCandidate{*date, m.capturedStart(0), m.captured(0)};
  }
  for (auto it = iso.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (const auto date = buildOcrDate(m.captured(3), m.captured(2), m.captured(1), reference))
      out << DateCandidate{*date, m.capturedStart(0), m.captured(0)};
  }
  // The ISO hits were appended after all German ones, so sorting by start restores the reading
  // order.
  std::stable_sort(out.begin(), out.end(), [](const DateCandidate& a, const DateCandidate& b) { return a.start < b.start; });
  return out;
}

std::optional<GkvInsuredStatus> insuredStatusFromText(const QString& text) {
  // Scans and health cards write the status as the stored patient field is read.
  return gkvInsuredStatusFromStored(text);
}

const QList<TreatmentSynonym>& treatmentSynonyms() {
  static const QList<TreatmentSynonym> table = [] {
    QList<TreatmentSynonym> rows;
    QFile file(QStringLiteral(":/scanreading/treatment_synonyms.json"));
    if (!file.open(QIODevice::ReadOnly)) {
      log(QStringLiteral("❌ Behandlungs-Synonyme nicht lesbar: treatment_synonyms.json"));
      return rows;
    }
    try {
      const Json doc = Json::parse(file.readAll().toStdString());
      for (const Json& row : doc.at("rows"))
        rows << TreatmentSynonym{fromStd(row.at("key").get<std::string>()),
                                 fromStd(row.at("short_name").get<std::string>()), row.value("exact", false)};
    } catch (const std::exception& e) {
      log(QStringLiteral("❌ Behandlungs-Synonyme nicht lesbar: ") + QString::fromUtf8(e.what()));
      // A row that throws halfway must not leave a partial table behind. The empty one then stays
      // for the whole run, as the static is never filled again.
      rows.clear();
    }
    return rows;
  }();
  return table;
}

std::optional<QString> treatmentShortNameFor(const QString& text) {
  const QString key = treatmentMatchKey(text);
  if (key.isEmpty()) return std::nullopt;
  for (const TreatmentSynonym& row : treatmentSynonyms()) {
    // The first fitting row wins, so a longer key must stand before a shorter one it contains, or
    // "Krankengymnastik am Gerät" would end as plain KG. Keys of up to three characters must equal
    // the whole text, since such short runs turn up inside unrelated words.
    const bool whole = row.exact || row.key.size() <= 3;
    if (whole ? key == row.key : key.contains(row.key)) return row.shortName;
  }
  return std::nullopt;
}

}  // namespace tolvane::scanreading
