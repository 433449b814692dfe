#pragma once
// The tolerant rules recognised text goes through before anything is read
// from it: the letters text recognition takes for digits, dates in German
// and ISO form with two-digit years, the folding of umlauts and accents, and
// the short name a treatment's words stand for. Pure; shared by the
// prescription text parser and the matching of a scan against the practice.

#include "model/StoredEnums.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::scanreading {

// Lower case; ä ö ü ß as ae oe ue ss; the 24 accented letters as their base.
QString normalizeScanText(const QString& text);
// Every blank dropped; O o Q → 0, I l | ! i → 1, S s → 5, B → 8, Z z → 2.
QString fixOcrDigits(const QString& text);
// normalizeScanText, then only a-z and 0-9 kept.
QString treatmentMatchKey(const QString& text);

// 19yy when yy lies more than one year beyond the reference year's last two
// digits, else 20yy (in 2025: 26 → 2026, 27 → 1927).
int expandTwoDigitYear(int yy, int referenceYear);

struct DateCandidate {
  QDate date;
  qsizetype start = 0;
  QString text;
  bool operator==(const DateCandidate&) const = default;
};
// The dates of a text by position: day, month, year separated by "." "," or
// "/" (blanks beside them, O o I l | read as digits, at least 3 real
// digits), and yyyy-MM-dd; only real dates of 1900–2035. The reference year
// is the current one when none is given.
QList<DateCandidate> findDatesInText(const QString& text, std::optional<int> referenceYear = std::nullopt);

// The short name of the first synonym row that fits the text's key; none
// for an empty key or when no row fits.
std::optional<QString> treatmentShortNameFor(const QString& text);

// The status digit (1, 3, 5, alone or before six or seven digits; blanks,
// "/", "." and "-" ignored), else the words "familie", "rentner",
// "mitglied". Case is ignored.
std::optional<GkvInsuredStatus> insuredStatusFromText(const QString& text);

struct TreatmentSynonym {
  QString key;
  QString shortName;
  bool exact = false;
};
// The table, read once from the library's copy of
// assets/data/treatment_synonyms.json; empty (logged) when unreadable.
const QList<TreatmentSynonym>& treatmentSynonyms();

}  // namespace tolvane::scanreading
