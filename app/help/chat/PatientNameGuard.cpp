#include "help/chat/PatientNameGuard.h"

#include "help/chat/SmallTalk.h"

#include <QRegularExpression>

namespace tolvane::help {

namespace {

// Matches only where no letter touches the form on either side.
QRegularExpression bounded(const QString& form) {
  return QRegularExpression(QStringLiteral("(?<![\\p{L}])(?:") + form + QStringLiteral(")(?![\\p{L}])"),
                            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

QStringList nameForms(const QString& first, const QString& last) {
  const QString f = QRegularExpression::escape(first);
  const QString l = QRegularExpression::escape(last);
  QStringList forms;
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

QString anonymisePatientNames(const QString& text, const QList<PatientName>& names) {
  QString out = text;
  QString lower = out.toLower();
  for (const PatientName& name : names) {
    const QString last = name.lastName.trimmed();
    if (last.size() < 2 || !lower.contains(last.toLower())) continue;
    const QString before = out;
    for (const QString& form : nameForms(name.firstName.trimmed(), last))
      out.replace(bounded(form), QStringLiteral("der Patient"));
    if (out != before) lower = out.toLower();
  }
  return out;
}

bool containsPatientName(const QString& text, const QList<PatientName>& names) {
  const QString n = normaliseUtterance(text);
  if (n.trimmed().isEmpty()) return false;
  for (const PatientName& name : names) {
    const QString last = normaliseUtterance(name.lastName).trimmed();
    if (last.size() < 2 || !n.contains(QLatin1Char(' ') + last + QLatin1Char(' '))) continue;
    for (const char* title : {"herr", "frau", "hr", "fr"})
      if (n.contains(QLatin1Char(' ') + QLatin1String(title) + QLatin1Char(' ') + last + QLatin1Char(' '))) return true;
    const QString first = normaliseUtterance(name.firstName).trimmed();
    if (first.size() < 2) continue;
    if (n.contains(QLatin1Char(' ') + first + QLatin1Char(' '))) return true;
  }
  return false;
}

QString patientNameWarning() {
  return QStringLiteral(
      "Bitte keine Patientennamen in die Hilfe schreiben — aus Datenschutzgründen dürfen Patientendaten nicht an die KI "
      "gehen. Frag allgemein, z. B. „Wie lege ich für einen Patienten ein Rezept an?\"");
}

QString neutralFollowUpQuestion() { return QStringLiteral("Es kam eine Fehlermeldung. Was kann ich tun?"); }

}  // namespace tolvane::help
