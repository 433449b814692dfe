#include "billing/gkv302/Gkv302CaseRules.h"

#include "core/Json.h"

#include <QFile>

#include <QRegularExpression>

#include <algorithm>

namespace tolvane {

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isAsciiUpper(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

std::optional<QString> textOf(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  const QString text = fromStd(it->get<std::string>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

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

std::optional<QString> gkvInsuredStatusCode(const std::optional<QString>& stored) {
  const QString digits = digitsOnly(stored).left(5);
  if (digits.isEmpty()) return std::nullopt;
  return digits.leftJustified(5, QLatin1Char('0'));
}

std::optional<QString> gkvDoctorNumber(const std::optional<QString>& stored) {
  QString number;
  for (const QChar c : stored.value_or(QString()))
    if (!c.isSpace() && c != QLatin1Char('/') && c != QLatin1Char('.') && c != QLatin1Char('-')) number += c;
  if (number.isEmpty()) return QStringLiteral("999999999");
  if (number.size() > 9 || !std::all_of(number.begin(), number.end(), isAsciiDigit)) return std::nullopt;
  return number;
}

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
  for (const QString& token : stored.value_or(QString()).toUpper().split(separators, Qt::SkipEmptyParts))
    if (token.size() <= 12) tokens << token;
  return tokens;
}

QStringList normalizeIcdCodes(const QStringList& tokens) {
  static const QRegularExpression before(QStringLiteral("[,;\\s]+(?=[A-Za-z][0-9])"));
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

std::optional<QList<GkvSpecialNeedDiagnosis>> parseGkvSpecialNeedList(const QByteArray& json) {
  const std::optional<Json> parsed = parseJsonBytes(json);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  QList<GkvSpecialNeedDiagnosis> rows;
  for (const Json& row : *parsed) {
    if (!row.is_object()) continue;
    const std::optional<QString> code = textOf(row, "code");
    if (!code) continue;
    GkvSpecialNeedDiagnosis d;
    d.code = code->toUpper();
    d.prefix = flagOf(row, "prefix");
    d.rangeEnd = textOf(row, "range_end");
    d.secondCode = textOf(row, "second_code");
    d.furtherFlag = flagOf(row, "further_flag");
    if (const auto groups = row.find("groups"); groups != row.end() && groups->is_array())
      for (const Json& g : *groups)
        if (g.is_string()) d.groups << fromStd(g.get<std::string>()).trimmed().toUpper();
    d.kind = textOf(row, "kind") == QStringLiteral("longTermNeed") ? GkvSpecialNeedKind::longTermNeed
                                                                   : GkvSpecialNeedKind::specialPrescriptionNeed;
    d.description = textOf(row, "description").value_or(QString());
    d.note = textOf(row, "note");
    rows << d;
  }
  return rows;
}

std::optional<QList<GkvSpecialNeedDiagnosis>> readGkvSpecialNeedFile(const QString& path) {
  QFile file(path);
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
  if (isAsciiDigit(rowGroup.back()))
    return rest == QLatin1String("A") || rest == QLatin1String("B") || rest == QLatin1String("C");
  static const QRegularExpression digitsThenLetter(QStringLiteral("^[0-9]+[ABC]?$"));
  return digitsThenLetter.match(rest).hasMatch();
}

QList<GkvSpecialNeedDiagnosis> matchSpecialNeedDiagnoses(const QList<GkvSpecialNeedDiagnosis>& list,
                                                         const QStringList& tokens, const QString& diagnosisGroup) {
  const QStringList codes = normalizeIcdCodes(tokens);
  QList<GkvSpecialNeedDiagnosis> rows;
  if (codes.isEmpty()) return rows;
  for (const GkvSpecialNeedDiagnosis& row : list) {
    const bool group = std::any_of(row.groups.begin(), row.groups.end(),
                                   [&](const QString& g) { return diagnosisGroupMatchesRow(diagnosisGroup, g); });
    if (!group) continue;
    bool code = false;
    for (const QString& c : codes) {
      if (row.rangeEnd) {
        const QString head = c.left(3);
        code = head >= row.code && head <= *row.rangeEnd;
      } else {
        code = c == row.code || (row.prefix && c.startsWith(row.code));
      }
      if (code) break;
    }
    if (!code) continue;
    if (row.secondCode && !codes.contains(*row.secondCode)) continue;
    rows << row;
  }
  return rows;
}

}  // namespace tolvane
