#pragma once
// Reads the text recognised on a German remedy prescription (the statutory
// form and the blank, discharge, dental, accident-insurance, armed-forces
// and private ones) into the value map the AI reading of a prescription
// returns, with a plausibility score. Stateless; every pattern is compiled
// once; lines are cut at 500 characters so no pattern can run long.

#include "core/Json.h"
#include "scanreading/OcrText.h"

#include <QDateTime>
#include <QStringList>

namespace tolvane::scanreading {

inline constexpr int kPlausibleScore = 24;
inline constexpr qsizetype kMaxLineLength = 500;

struct PrescriptionOcrResult {
  Json values = Json::object();  // keys and value forms of the AI reading
  int score = 0;
  bool plausible = false;  // score ≥ 24
  QStringList keywords;    // in the order of the keyword list
};

// `now` dates the classification of dates (the current time when none).
PrescriptionOcrResult parsePrescriptionOcr(const OcrResult& result, std::optional<QDateTime> now = std::nullopt);

// The working view of one page: the non-blank lines, their normalised
// texts, and the full text with its normalised form.
struct ScanText {
  QList<OcrLine> lines;
  QStringList normalised;
  QString full;
  QString normalisedFull;
};
ScanText buildScanText(const OcrResult& result);

// 2 × keywords + round(10 × letter share) − round(20 × share of one-character
// tokens) + 3 for each of: date, last name or birth date, a treatment; ≥ 0.
int scorePrescriptionOcr(const ScanText& text, bool dateFound, bool nameOrBirthFound, bool treatmentFound,
                         int keywordCount);

// The layout operations, exposed for their tests.
std::optional<QString> cleanValue(const QString& text);
bool sameColumn(const OcrLine& a, const OcrLine& b);
QStringList findLabelValues(const ScanText& text, const QString& labelPattern);
std::optional<QString> findDigitRun(const QString& text, int digits);
QString digitToken(const QString& token);

// An ECMAScript pattern as PCRE2 reads it the same way: `\s` with the
// blanks ECMAScript counts (no-break space, line and paragraph separators,
// the byte order mark) and `$` as the end of the input only.
QString ecmaPattern(const QString& pattern);

}  // namespace tolvane::scanreading
