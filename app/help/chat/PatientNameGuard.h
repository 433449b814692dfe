#pragma once
// Texts the help assistant sends must not carry the names of the
// practice's patients: the guard refuses a typed message that names one,
// the anonymiser puts "der Patient" in place of the usual written forms of
// a name (first and last name either way round, initial and last name,
// title and last name). A last name alone is left. Pure functions.
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QString>

namespace tolvane::help {

struct PatientName {
  QString firstName;
  QString lastName;
  bool operator==(const PatientName&) const = default;
};

QString anonymisePatientNames(const QString& text, const QList<PatientName>& names);
bool containsPatientName(const QString& text, const QList<PatientName>& names);

// The same two answers for a practice's whole list, built once: the names
// are indexed by their last name's first word, so a message is checked
// only against the names whose last name it holds (a practice has tens of
// thousands of patients; a message names one or two).
class PatientNameMatcher {
 public:
  explicit PatientNameMatcher(QList<PatientName> names);
  QString anonymise(const QString& text) const;
  bool contains(const QString& text) const;
  qsizetype size() const { return names_.size(); }

 private:
  QList<int> candidates(const QStringList& keys, const QHash<QString, QList<int>>& index) const;
  // A name's patterns, compiled at its first candidacy and kept.
  const QList<QRegularExpression>& patternsOf(int index) const;

  QList<PatientName> names_;
  QList<std::pair<QString, QString>> normalised_;  // last and first name as the guard compares them
  mutable QHash<int, QList<QRegularExpression>> patterns_;
  QHash<QString, QList<int>> byLetterRun_;  // case-folded first run of letters
  QHash<QString, QList<int>> byWord_;       // first word as the small talk normalises it
};

// Tol's answer instead of sending a message that names a patient.
QString patientNameWarning();
// The question sent in place of one on the user's behalf that still names a patient.
QString neutralFollowUpQuestion();

}  // namespace tolvane::help
