#pragma once
// The small rules that turn a prescription's stored texts into the values
// of a billing case (digits of an IK, the insured status code, doctor
// numbers, the diagnosis group, ICD-10 codes) and the diagnosis list of
// special prescription need and long-term need, read from its data file,
// with the match of a prescription's codes against it. Pure but for
// reading the file.

#include "model/FeatureEnums.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// Every character that is not 0-9 removed.
QString digitsOnly(const std::optional<QString>& text);
// The first five digits, padded with "0" on the right; none without digits.
std::optional<QString> gkvInsuredStatusCode(const std::optional<QString>& stored);
// Blanks, "/", "." and "-" removed; empty gives "999999999"; 1 to 9
// digits as they are; anything else none.
std::optional<QString> gkvDoctorNumber(const std::optional<QString>& stored);
// Upper case, A-Z and 0-9 only; empty gives "9999"; longer than 4 none.
std::optional<QString> gkvDiagnosisGroupCode(const std::optional<QString>& stored);
// Upper case, split at runs of commas, semicolons and white space; tokens
// longer than 12 characters are dropped.
QStringList splitIcdField(const std::optional<QString>& stored);
// Letter, two digits and optionally a dot with one or two digits, the dot
// added where it was missing; other pieces dropped.
QStringList normalizeIcdCodes(const QStringList& tokens);

struct GkvSpecialNeedDiagnosis {
  QString code;
  bool prefix = false;
  std::optional<QString> rangeEnd;
  std::optional<QString> secondCode;
  bool furtherFlag = false;
  QStringList groups;
  GkvSpecialNeedKind kind = GkvSpecialNeedKind::specialPrescriptionNeed;
  QString description;
  std::optional<QString> note;
  bool operator==(const GkvSpecialNeedDiagnosis&) const = default;
};

// The rows of the data file in their order; none when it is not a list of
// rows (a row without code is passed over).
std::optional<QList<GkvSpecialNeedDiagnosis>> parseGkvSpecialNeedList(const QByteArray& json);
std::optional<QList<GkvSpecialNeedDiagnosis>> readGkvSpecialNeedFile(const QString& path);

// Whether a prescription's diagnosis group falls under a row's group.
bool diagnosisGroupMatchesRow(const QString& diagnosisGroup, const QString& rowGroup);
// The rows, in list order, that the codes of the tokens and the group meet.
QList<GkvSpecialNeedDiagnosis> matchSpecialNeedDiagnoses(const QList<GkvSpecialNeedDiagnosis>& list,
                                                         const QStringList& tokens, const QString& diagnosisGroup);

}  // namespace tolvane
