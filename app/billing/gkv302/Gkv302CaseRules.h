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
  // The columns this row does not know (unknown, not empty): "kind",
  // "note", …; "row" for a code the list names whose row is not given at all.
  QStringList missing;
  bool complete() const { return missing.isEmpty(); }
  // Only the code is known: whether it applies cannot be decided from here.
  bool codeOnly() const { return missing.contains(QStringLiteral("row")); }
  bool operator==(const GkvSpecialNeedDiagnosis&) const = default;
};

// The rows of the data file in their order: either a list of rows, or an
// object with "rows" and "codes_without_row" (codes named by the list whose
// rows are not given; each becomes a code-only row). None when it is
// neither (a row without code is passed over).
std::optional<QList<GkvSpecialNeedDiagnosis>> parseGkvSpecialNeedList(const QByteArray& json);
std::optional<QList<GkvSpecialNeedDiagnosis>> readGkvSpecialNeedFile(const QString& path);
// The practice's list over the built-in one: the practice's rows in their
// order, then the built-in rows whose code none of them has, leaving out
// the code-only rows whose code a practice row names (as row code, range
// end or second code).
QList<GkvSpecialNeedDiagnosis> overlayGkvSpecialNeedList(const QList<GkvSpecialNeedDiagnosis>& builtIn,
                                                         const QList<GkvSpecialNeedDiagnosis>& practice);

// Whether a prescription's diagnosis group falls under a row's group.
bool diagnosisGroupMatchesRow(const QString& diagnosisGroup, const QString& rowGroup);
// The rows, in list order, that the codes of the tokens and the group meet.
QList<GkvSpecialNeedDiagnosis> matchSpecialNeedDiagnoses(const QList<GkvSpecialNeedDiagnosis>& list,
                                                         const QStringList& tokens, const QString& diagnosisGroup);
// The prescription's codes that meet a code-only row (equal to it, or below
// a three-character code), in the order of the codes.
QStringList undecidedSpecialNeedCodes(const QList<GkvSpecialNeedDiagnosis>& list, const QStringList& tokens);

// The kind of a prescription ("03" regular, "04" outside the regular case
// or special need, "05" blanko) and what decided it.
struct GkvPrescriptionKindInputs {
  std::optional<QString> icd10Code;
  std::optional<QString> indicationKey;
  std::optional<QString> formType;
  std::optional<QString> prescriptionCategory;
  std::optional<QString> approvalMark;
};
struct GkvPrescriptionKindDecision {
  QString kind;
  bool blanko = false;
  QList<GkvSpecialNeedDiagnosis> matched;
  // Listed codes whose rows are not known, when nothing else decided the
  // kind: "03" stands only until a person decides (the billing withholds it).
  QStringList undecided;
  bool operator==(const GkvPrescriptionKindDecision&) const = default;
};
GkvPrescriptionKindDecision decideGkvPrescriptionKind(const QList<GkvSpecialNeedDiagnosis>& list,
                                                      const GkvPrescriptionKindInputs& inputs);
// The finding of an undecided prescription, naming its codes and the ways out.
QString undecidedSpecialNeedMessage(const QStringList& codes);

}  // namespace tolvane
