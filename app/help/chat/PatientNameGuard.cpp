/*
 * Finds patients' names in a text in two ways that differ on purpose in reach. The guard compares
 * normalised words and accepts a first and a last name anywhere in the text; the anonymiser
 * replaces fixed written forms by pattern. "A. Meier" therefore passes the guard and is replaced
 * later. PatientNameMatcher gives both answers from indexes, narrowing the list to candidates
 * before the costlier comparison.
 */
#include "help/chat/PatientNameGuard.h"

#include "help/chat/SmallTalk.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvane::help {

namespace {

// Matches only where no letter touches the form on either side.
QRegularExpression bounded(const QString& form) {
  // The inner group keeps alternatives in a form within the bounds. Digits and hyphens are not
  // letters, so "Frau Meier" is also found in "Frau Meier-Lang".
  return QRegularExpression(QStringLiteral("(?<![\\p{L}])(?:") + form + QStringLiteral(")(?![\\p{L}])"),
                            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

QStringList nameForms(const QString& first, const QString& last) {
  // Names are escaped, as a dot or bracket in one would otherwise act as pattern syntax.
  const QString f = QRegularExpression::escape(first);
  const QString l = QRegularExpression::escape(last);
  QStringList forms;
  // For Anna Meier the forms are "Anna Meier", "Meier, Anna" or "Meier Anna", "A. Meier", "Meier,
  // A." and "Frau Meier". A first name of one letter gives only the initial and title forms, an
  // empty one only the title form.
  if (first.size() >= 2) {
    forms << f + QStringLiteral("\\s+") + l;
    forms << l + QStringLiteral("\\s*,?\\s+") + f;
  }
  if (!first.isEmpty()) {
    const QString initial = QRegularExpression::escape(first.left(1));
    forms << initial + QStringLiteral("\\.\\s*") + l;
    forms << l + QStringLiteral("\\s*,\\s*") + initial + QStringLiteral("\\.");
  }
  forms << QStringLiteral("(?:Herrn?|Frau|Hr\\.?|Fr\\.?)\\s+") + l;
  return forms;
}

}  // namespace

namespace {

// One name's written forms, each bounded by non-letters.
QList<QRegularExpression> namePatterns(const PatientName& name) {
  const QString last = name.lastName.trimmed();
  QList<QRegularExpression> patterns;
  // Last names under two characters are passed over here, in the guard and in the indexes; the
  // limits have to agree.
  if (last.size() < 2) return patterns;
  for (const QString& form : nameForms(name.firstName.trimmed(), last)) patterns << bounded(form);
  return patterns;
}

void replaceForms(QString& out, const QList<QRegularExpression>& patterns) {
  for (const QRegularExpression& pattern : patterns) out.replace(pattern, QStringLiteral("der Patient"));
}

// One name's forms replaced in `out`.
void replaceNameForms(QString& out, const PatientName& name) { replaceForms(out, namePatterns(name)); }

// Whether the normalised text `n` (" word word ") names the patient whose
// normalised names are given.
bool namesPatientNormalised(const QString& n, const QString& last, const QString& first) {
  // The blanks around the name make it match whole words only, which relies on the text being
  // padded the same way at both ends.
  if (last.size() < 2 || !n.contains(QLatin1Char(' ') + last + QLatin1Char(' '))) return false;
  for (const char* title : {"herr", "frau", "hr", "fr"})
    if (n.contains(QLatin1Char(' ') + QLatin1String(title) + QLatin1Char(' ') + last + QLatin1Char(' '))) return true;
  if (first.size() < 2) return false;
  // The first name need not stand next to the last name, so two unrelated mentions also count as
  // naming the patient.
  return n.contains(QLatin1Char(' ') + first + QLatin1Char(' '));
}

bool namesPatient(const QString& n, const PatientName& name) {
  return namesPatientNormalised(n, normaliseUtterance(name.lastName).trimmed(),
                                normaliseUtterance(name.firstName).trimmed());
}

// The runs of letters of a text, case-folded: a bounded form of a name
// always holds its last name's first run as one of them.
QStringList letterRuns(const QString& text) {
  // Anything but a letter ends a run: "Meier-Lang" gives "meier" and "lang".
  QStringList runs;
  QString run;
  for (const QChar c : text) {
    if (c.isLetter()) {
      run += c;
    } else if (!run.isEmpty()) {
      runs << run.toCaseFolded();
      run.clear();
    }
  }
  if (!run.isEmpty()) runs << run.toCaseFolded();
  return runs;
}

}  // namespace

QString anonymisePatientNames(const QString& text, const QList<PatientName>& names) {
  QString out = text;
  QString lower = out.toLower();
  for (const PatientName& name : names) {
    const QString last = name.lastName.trimmed();
    // Every form contains the last name, so a text without it needs no patterns compiled. `lower`
    // is renewed after a replacement to keep this test in step with `out`.
    if (last.size() < 2 || !lower.contains(last.toLower())) continue;
    const QString before = out;
    replaceNameForms(out, name);
    if (out != before) lower = out.toLower();
  }
  return out;
}

bool containsPatientName(const QString& text, const QList<PatientName>& names) {
  const QString n = normaliseUtterance(text);
  if (n.trimmed().isEmpty()) return false;
  for (const PatientName& name : names)
    if (namesPatient(n, name)) return true;
  return false;
}

PatientNameMatcher::PatientNameMatcher(QList<PatientName> names) : names_(std::move(names)) {
  // Sized to the full list so that an index means the same patient in names_ and normalised_.
  // Skipped names keep an empty pair and appear in neither index.
  normalised_.resize(names_.size());
  for (int i = 0; i < names_.size(); ++i) {
    const QString last = names_[i].lastName.trimmed();
    if (last.size() < 2) continue;
    const QStringList runs = letterRuns(last);
    // Two indexes are needed because the anonymiser splits a text by letters and the guard by
    // normalised words. Only the first part is the key: "von Berg" is filed under "von" here.
    if (!runs.isEmpty()) byLetterRun_[runs.first()].append(i);
    normalised_[i] = {normaliseUtterance(names_[i].lastName).trimmed(), normaliseUtterance(names_[i].firstName).trimmed()};
    const QStringList words = normalised_[i].first.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty()) byWord_[words.first()].append(i);
  }
}

const QList<QRegularExpression>& PatientNameMatcher::patternsOf(int index) const {
  auto it = patterns_.find(index);
  // Writes to a mutable cache from a const method, so calls must not run concurrently. The
  // returned reference should be used before the next insertion, which may move the entries.
  if (it == patterns_.end()) it = patterns_.insert(index, namePatterns(names_[index]));
  return *it;
}

QList<int> PatientNameMatcher::candidates(const QStringList& keys, const QHash<QString, QList<int>>& index) const {
  QList<int> found;
  for (const QString& key : keys) {
    const auto it = index.constFind(key);
    if (it != index.cend()) found += *it;
  }
  // In the list's order, each once: the same result as going through all.
  std::sort(found.begin(), found.end());
  // unique() removes only neighbours, hence the sort before it. If a text holds "meier" twice and
  // that key lists 2 and 7, the result goes from 2, 7, 2, 7 to 2, 7.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

QString PatientNameMatcher::anonymise(const QString& text) const {
  QString out = text;
  // The order of candidates matters, as a later name's patterns run on text that earlier ones have
  // already changed.
  for (const int i : candidates(letterRuns(text), byLetterRun_)) replaceForms(out, patternsOf(i));
  return out;
}

bool PatientNameMatcher::contains(const QString& text) const {
  const QString n = normaliseUtterance(text);
  if (n.trimmed().isEmpty()) return false;
  // A shared first word only makes a candidate; the comparison below still asks for the complete
  // last name plus a title or first name.
  for (const int i : candidates(n.split(QLatin1Char(' '), Qt::SkipEmptyParts), byWord_))
    if (namesPatientNormalised(n, normalised_[i].first, normalised_[i].second)) return true;
  return false;
}

QString patientNameWarning() {
  return QStringLiteral(
      "Bitte keine Patientennamen in die Hilfe schreiben — aus Datenschutzgründen dürfen Patientendaten nicht an die KI "
      "gehen. Frag allgemein, z. B. „Wie lege ich für einen Patienten ein Rezept an?\"");
}

// Goes through sendMessage() as an injected question, so it passes the name check like other
// texts.
QString neutralFollowUpQuestion() { return QStringLiteral("Es kam eine Fehlermeldung. Was kann ich tun?"); }

}  // namespace tolvane::help
