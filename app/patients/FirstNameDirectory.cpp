/*
 * Loads a male and a female first-name list from JSON, or takes both from the caller, and answers
 * whether a typed word is in one of them. Both constructors keep the ordered lists as given and
 * derive a lower-cased set from each. The membership tests reduce the word with firstNameKey
 * before asking a set, so entries and typed words meet in lower case.
 */
#include "patients/FirstNameDirectory.h"

#include "core/Log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tolvane::patients {

namespace {

QSet<QString> lowerSet(const QStringList& names) {
  QSet<QString> out;
  out.reserve(names.size());
  for (const QString& name : names) out.insert(name.toLower());
  return out;
}

// Appends while it checks, so a false result can leave entries in `out`; readLists therefore hands
// in local lists. An empty array is accepted.
bool readList(const QJsonValue& value, QStringList& out) {
  if (!value.isArray()) return false;
  for (const QJsonValue& entry : value.toArray()) {
    if (!entry.isString()) return false;
    out << entry.toString();
  }
  return true;
}

}  // namespace

QString firstNameKey(const QString& word) {
  QString key = word.trimmed();
  const qsizetype dash = key.indexOf(QLatin1Char('-'));
  if (dash >= 0) key.truncate(dash);
  // The dash cut can leave a blank at the end: "Hans -Peter" becomes "Hans " there and "Hans"
  // here.
  const qsizetype blank = key.indexOf(QLatin1Char(' '));
  if (blank >= 0) key.truncate(blank);
  return key.toLower();
}

FirstNameDirectory::FirstNameDirectory() {
  if (!readLists(QString::fromLatin1(kResource), male_, female_))
    log(QStringLiteral("First-name directory: the compiled-in lists are missing or malformed."));
  maleLower_ = lowerSet(male_);
  femaleLower_ = lowerSet(female_);
}

// The sets are built from the members, since the parameters have been moved from; this relies on
// male_ and female_ being declared before the sets.
FirstNameDirectory::FirstNameDirectory(QStringList male, QStringList female)
    : male_(std::move(male)), female_(std::move(female)), maleLower_(lowerSet(male_)),
      femaleLower_(lowerSet(female_)) {}

bool FirstNameDirectory::isMaleFirstName(const QString& word) const {
  if (word.isEmpty()) return false;
  const QString key = firstNameKey(word);
  // A word like "-" is not empty, yet its key is.
  return !key.isEmpty() && maleLower_.contains(key);
}

bool FirstNameDirectory::isFemaleFirstName(const QString& word) const {
  if (word.isEmpty()) return false;
  const QString key = firstNameKey(word);
  return !key.isEmpty() && femaleLower_.contains(key);
}

bool FirstNameDirectory::readLists(const QString& path, QStringList& male, QStringList& female) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
  if (!doc.isObject()) return false;
  QStringList m;
  QStringList f;
  if (!readList(doc.object().value(QStringLiteral("male")), m) ||
      !readList(doc.object().value(QStringLiteral("female")), f))
    return false;
  male = std::move(m);
  female = std::move(f);
  return true;
}

}  // namespace tolvane::patients
