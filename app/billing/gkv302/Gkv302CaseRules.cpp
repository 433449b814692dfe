/*
 * Turns stored prescription texts into billing codes and decides the prescription kind "03", "04"
 * or "05" with the help of a diagnosis list. The list is parsed from JSON, and a practice's own
 * rows can be laid over the built-in ones. For a decision the ICD fields are split into tokens,
 * normalised and held against the rows by code and diagnosis group; codes known without their row
 * are reported as undecided. The list is passed into each call, and no state is kept apart from
 * constant patterns. Comparisons are case-sensitive, so both sides have to arrive in upper case.
 */
#include "billing/gkv302/Gkv302CaseRules.h"

#include "core/Json.h"
#include "model/StoredEnums.h"

#include <QFile>
#include <QSet>

#include <QRegularExpression>

#include <algorithm>

namespace tolvane {

namespace {

// ASCII only, on purpose narrower than QChar::isDigit, which also accepts the digits of other
// scripts.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isAsciiUpper(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

// A missing key, a value that is not a string and a blank text all come back as no value, so
// callers need a single test.
std::optional<QString> textOf(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  const QString text = fromStd(it->get<std::string>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Only a JSON true counts; the text "true" or the number 1 gives false.
bool flagOf(const Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

QString digitsOnly(const std::optional<QString>& text) {
  QString out;
  for (const QChar c : text.value_or(QString()))
    if (isAsciiDigit(c)) out += c;
  return out;
}

// Keeps the first five digits and fills up on the right: "1" becomes "10000". Without any digit
// there is no code.
std::optional<QString> gkvInsuredStatusCode(const std::optional<QString>& stored) {
  const QString digits = digitsOnly(stored).left(5);
  if (digits.isEmpty()) return std::nullopt;
  return digits.leftJustified(5, QLatin1Char('0'));
}

// An absent number and a wrong one differ: nothing left after removing separators gives the
// substitute "999999999", while a letter or more than nine digits gives no value. "12-34 567"
// becomes "1234567"; shorter numbers are not filled up.
std::optional<QString> gkvDoctorNumber(const std::optional<QString>& stored) {
  QString number;
  for (const QChar c : stored.value_or(QString()))
    if (!c.isSpace() && c != QLatin1Char('/') && c != QLatin1Char('.') && c != QLatin1Char('-')) number += c;
  if (number.isEmpty()) return QStringLiteral("999999999");
  if (number.size() > 9 || !std::all_of(number.begin(), number.end(), isAsciiDigit)) return std::nullopt;
  return number;
}

// "ws 2 a" becomes "WS2A". An empty field gives the substitute "9999", more than four characters
// give no value.
std::optional<QString> gkvDiagnosisGroupCode(const std::optional<QString>& stored) {
  QString code;
  for (const QChar c : stored.value_or(QString()).toUpper())
    if (isAsciiUpper(c) || isAsciiDigit(c)) code += c;
  if (code.isEmpty()) return QStringLiteral("9999");
  if (code.size() > 4) return std::nullopt;
  return code;
}

QStringList splitIcdField(const std::optional<QString>& stored) {
  static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
  QStringList tokens;
  // Longer tokens are words of free text, such as "Rückenschmerzen" with 15 letters. Shorter words
  // get through and are dropped later, when they do not match the form of a code.
  for (const QString& token : stored.value_or(QString()).toUpper().split(separators, Qt::SkipEmptyParts))
    if (token.size() <= 12) tokens << token;
  return tokens;
}

QStringList normalizeIcdCodes(const QStringList& tokens) {
  // Splits only where a letter and a digit follow, so "M54 .5, G81.1" gives "M54 .5" and "G81.1";
  // the blank inside the first is removed afterwards.
  static const QRegularExpression before(QStringLiteral("[,;\\s]+(?=[A-Za-z][0-9])"));
  // Anchored at the start only, so what follows the digits is ignored: "M54.5G" and "M545" both
  // give "M54.5", and "M54.-" gives "M54".
  static const QRegularExpression code(QStringLiteral("^([A-Z][0-9]{2})(?:\\.?([0-9]{1,2}))?"));
  static const QRegularExpression space(QStringLiteral("\\s+"));
  QStringList codes;
  for (const QString& token : tokens) {
    for (QString piece : token.split(before, Qt::SkipEmptyParts)) {
      piece = piece.toUpper().remove(space);
      const QRegularExpressionMatch m = code.match(piece);
      if (!m.hasMatch()) continue;
      codes << (m.captured(2).isEmpty() ? m.captured(1) : m.captured(1) + QLatin1Char('.') + m.captured(2));
    }
  }
  return codes;
}

namespace {

// The code test of a row: equal, below it with the prefix flag, or within
// its range by the first three characters.
bool rowCodeMeets(const GkvSpecialNeedDiagnosis& row, const QString& code) {
  if (row.rangeEnd) {
    // Both ends belong to the range. For M50 to M54 the code "M54.5" is cut to "M54" and fits;
    // compared in full it would sort after "M54" and fall out.
    const QString head = code.left(3);
    return head >= row.code && head <= *row.rangeEnd;
  }
  return code == row.code || (row.prefix && code.startsWith(row.code));
}

}  // namespace

// Takes a bare array of rows or an object with "rows" and, if present, "codes_without_row".
// Unreadable JSON or another shape gives no value, whereas a single unusable row is skipped, so an
// empty list is a valid result.
std::optional<QList<GkvSpecialNeedDiagnosis>> parseGkvSpecialNeedList(const QByteArray& json) {
  const std::optional<Json> parsed = parseJsonBytes(json);
  if (!parsed) return std::nullopt;
  // Points into parsed and is valid only as long as that lives.
  const Json* list = &*parsed;
  const Json* codesOnly = nullptr;
  if (parsed->is_object()) {
    const auto r = parsed->find("rows");
    if (r == parsed->end() || !r->is_array()) return std::nullopt;
    list = &*r;
    if (const auto c = parsed->find("codes_without_row"); c != parsed->end() && c->is_array()) codesOnly = &*c;
  }
  if (!list->is_array()) return std::nullopt;
  QList<GkvSpecialNeedDiagnosis> rows;
  for (const Json& row : *list) {
    if (!row.is_object()) continue;
    const std::optional<QString> code = textOf(row, "code");
    if (!code) continue;
    GkvSpecialNeedDiagnosis d;
    d.code = code->toUpper();
    d.prefix = flagOf(row, "prefix");
    d.rangeEnd = textOf(row, "range_end");
    d.secondCode = textOf(row, "second_code");
    d.furtherFlag = flagOf(row, "further_flag");
    // Upper case is needed here, because diagnosisGroupMatchesRow raises only the prescription's
    // group and compares the row's group as it stands.
    if (const auto groups = row.find("groups"); groups != row.end() && groups->is_array())
      for (const Json& g : *groups)
        if (g.is_string()) d.groups << fromStd(g.get<std::string>()).trimmed().toUpper();
    // Anything but "longTermNeed", a missing kind included, counts as specialPrescriptionNeed.
    d.kind = textOf(row, "kind") == QStringLiteral("longTermNeed") ? GkvSpecialNeedKind::longTermNeed
                                                                   : GkvSpecialNeedKind::specialPrescriptionNeed;
    d.description = textOf(row, "description").value_or(QString());
    d.note = textOf(row, "note");
    if (const auto missing = row.find("missing"); missing != row.end() && missing->is_array())
      for (const Json& m : *missing)
        if (m.is_string()) d.missing << fromStd(m.get<std::string>()).trimmed();
    rows << d;
  }
  if (codesOnly)
    for (const Json& code : *codesOnly) {
      if (!code.is_string()) continue;
      // Such an entry has no groups, so matchSpecialNeedDiagnoses can never return it; it serves
      // undecidedSpecialNeedCodes.
      GkvSpecialNeedDiagnosis d;
      d.code = fromStd(code.get<std::string>()).trimmed().toUpper();
      d.missing = {QStringLiteral("row")};
      if (!d.code.isEmpty()) rows << d;
    }
  return rows;
}

QList<GkvSpecialNeedDiagnosis> overlayGkvSpecialNeedList(const QList<GkvSpecialNeedDiagnosis>& builtIn,
                                                         const QList<GkvSpecialNeedDiagnosis>& practice) {
  QSet<QString> rowCodes;
  for (const GkvSpecialNeedDiagnosis& r : practice) rowCodes.insert(r.code);
  // A code the practice's rows speak of, as row code, within a range or
  // below a prefix, or as a second code.
  const auto named = [&](const QString& code) {
    // Entries of the practice that are themselves only a code do not count as speaking of it.
    return std::any_of(practice.begin(), practice.end(), [&](const GkvSpecialNeedDiagnosis& r) {
      return !r.codeOnly() && (rowCodeMeets(r, code) || r.rangeEnd == code || r.secondCode == code);
    });
  };
  // The practice's rows come first and all stay. A built-in code without row, say "M54.5", is
  // dropped once a practice row "M54" with the prefix flag covers it; a built-in full row gives
  // way only to the same row code.
  QList<GkvSpecialNeedDiagnosis> out = practice;
  for (const GkvSpecialNeedDiagnosis& r : builtIn)
    if (r.codeOnly() ? !named(r.code) : !rowCodes.contains(r.code)) out << r;
  return out;
}

std::optional<QList<GkvSpecialNeedDiagnosis>> readGkvSpecialNeedFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened and one that cannot be parsed look the same to the caller.
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return parseGkvSpecialNeedList(file.readAll());
}

bool diagnosisGroupMatchesRow(const QString& diagnosisGroup, const QString& rowGroup) {
  QString group;
  for (const QChar c : diagnosisGroup.toUpper())
    if (isAsciiUpper(c) || isAsciiDigit(c)) group += c;
  if (group.isEmpty() || rowGroup.isEmpty()) return false;
  if (group == rowGroup) return true;
  if (!group.startsWith(rowGroup)) return false;
  const QString rest = group.mid(rowGroup.size());
  // After a digit only a letter may follow, so row group "WS1" takes "WS1A" but not "WS10". A row
  // group of letters alone, such as "WS", takes digits with or without a letter, as in "WS1" or
  // "WS2A".
  if (isAsciiDigit(rowGroup.back()))
    return rest == QLatin1String("A") || rest == QLatin1String("B") || rest == QLatin1String("C");
  static const QRegularExpression digitsThenLetter(QStringLiteral("^[0-9]+[ABC]?$"));
  return digitsThenLetter.match(rest).hasMatch();
}


// A row counts only if its group, its code and, where it has one, its second code all fit. Rows
// without groups never match.
QList<GkvSpecialNeedDiagnosis> matchSpecialNeedDiagnoses(const QList<GkvSpecialNeedDiagnosis>& list,
                                                         const QStringList& tokens, const QString& diagnosisGroup) {
  const QStringList codes = normalizeIcdCodes(tokens);
  QList<GkvSpecialNeedDiagnosis> rows;
  if (codes.isEmpty()) return rows;
  for (const GkvSpecialNeedDiagnosis& row : list) {
    const bool group = std::any_of(row.groups.begin(), row.groups.end(),
                                   [&](const QString& g) { return diagnosisGroupMatchesRow(diagnosisGroup, g); });
    if (!group) continue;
    if (!std::any_of(codes.begin(), codes.end(), [&](const QString& c) { return rowCodeMeets(row, c); })) continue;
    // The second code must be among the codes exactly; prefix and range do not apply to it.
    if (row.secondCode && !codes.contains(*row.secondCode)) continue;
    rows << row;
  }
  return rows;
}

QStringList undecidedSpecialNeedCodes(const QList<GkvSpecialNeedDiagnosis>& list, const QStringList& tokens) {
  QStringList out;
  for (const QString& c : normalizeIcdCodes(tokens))
    for (const GkvSpecialNeedDiagnosis& row : list) {
      if (!row.codeOnly()) continue;
      // A row code without a dot also covers the codes below it: "M54" takes "M54.5", while
      // "M54.5" takes only itself.
      const bool category = !row.code.contains(QLatin1Char('.'));
      if (c == row.code || (category && c.startsWith(row.code + QLatin1Char('.')))) {
        if (!out.contains(c)) out << c;
        break;
      }
    }
  return out;
}

GkvPrescriptionKindDecision decideGkvPrescriptionKind(const QList<GkvSpecialNeedDiagnosis>& list,
                                                      const GkvPrescriptionKindInputs& in) {
  GkvPrescriptionKindDecision d;
  const std::optional<PrescriptionFormType> form = prescriptionFormTypeFromStored(in.formType);
  const std::optional<GkvPrescriptionCategory> category = gkvPrescriptionCategoryFromStored(in.prescriptionCategory);
  d.blanko = form == PrescriptionFormType::statutoryBlanko || category == GkvPrescriptionCategory::blanko;
  const bool approved = !in.approvalMark.value_or(QString()).trimmed().isEmpty();
  // Both fields are searched for codes. A diagnosis group such as "WS1" does no harm there, as it
  // lacks the letter and two digits of a code.
  const QStringList tokens = splitIcdField(in.icd10Code) + splitIcdField(in.indicationKey);
  d.matched = matchSpecialNeedDiagnoses(list, tokens, in.indicationKey.value_or(QString()));
  // Tested first, so blanko gives "05" even when a row matches or an approval is noted; the
  // matched rows are still reported.
  if (d.blanko) {
    d.kind = QStringLiteral("05");
  } else if (category != GkvPrescriptionCategory::outsideRegularCase && !approved && d.matched.isEmpty()) {
    d.kind = QStringLiteral("03");
    // Undecided codes are reported for "03" only, since they could no longer change the other two
    // kinds.
    d.undecided = undecidedSpecialNeedCodes(list, tokens);
  } else {
    // One reason is enough: the category outside the regular case, an approval mark that is not
    // blank, or a matched row.
    d.kind = QStringLiteral("04");
  }
  return d;
}

// Meant for at least one code, as an empty list would leave empty brackets in the text. Marking
// the prescription as the message suggests leads to "04", and the codes are then no longer
// reported.
QString undecidedSpecialNeedMessage(const QStringList& codes) {
  QStringList quoted;
  for (const QString& c : codes) quoted << QString::fromUtf8("„") + c + QLatin1Char('"');
  return QString::fromUtf8("Diagnose steht auf der Liste des besonderen Verordnungsbedarfs — Diagnosegruppe prüfen (") +
         quoted.join(QStringLiteral(", ")) +
         QString::fromUtf8("). Die Zeile der Diagnoseliste ist nicht hinterlegt: die vollständige Liste laden "
                           "(docs/statutory-billing.md) oder das Rezept als „Außerhalb des Regelfalls\" kennzeichnen.");
}

}  // namespace tolvane
