#pragma once
// Values read off a scanned document and matched against what the practice
// has: folding for comparison, the accident insurer named, the first date
// of a text, the treatment a scanned name means and misread birth years.
// Pure; shared by the prescription editor and the patient page.

#include "model/Catalogue.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// Lower case, umlauts spelt out, every run of other characters than a-z and
// 0-9 one blank, trimmed.
QString normalizeForMatch(const QString& text);
// By an IK of nine or more characters in the text, else the one insurer of
// that exact name, else the one whose name (6+ characters) is in the text or
// holds it; none when several fit.
std::optional<AccidentInsurer> findAccidentInsurer(const QString& text, const QList<AccidentInsurer>& insurers);

// The first date (by position) in a text: day, month and year separated by
// ".", "," or "/" (a two-digit year counts from 2000), or an ISO date
// "yyyy-MM-dd"; none when there is none.
std::optional<QDate> firstDateInText(const QString& text);

// The practice's treatment a scanned name (lower case) stands for: the
// live treatments whose short name or position number equals it ignoring
// case, else the one treatment whose name contains it. For a professional
// association prescription, treatments with a BG position number are
// preferred among several, and a BG position number also counts as a
// position number. None for an empty name or several name matches.
std::optional<Treatment> matchScannedTreatment(const QString& name, const QList<Treatment>& treatments,
                                               bool professionalAssociation);

// A year before 1900 or after `currentYear` is a misread two-digit year:
// 2000 + (year mod 100), or 1900 + it when that lies in the future.
int fixScannedBirthYear(int year, int currentYear);
QDate fixScannedBirthYear(const QDate& date, int currentYear);

}  // namespace tolvane
