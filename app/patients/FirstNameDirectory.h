#pragma once
// The built-in directory of male and female first names: whether a typed
// word is a known first name, from which the forms suggest salutation and
// gender and the search field leaves finished first names alone. Two
// ordered lists (German names first, then the other origins common among
// patients here; not deduplicated), compiled in as
// ":/patients/first_names.json" ({"male": [...], "female": [...]}).
//
// Membership: the word trimmed, cut at the first "-", then at the first
// blank, lower-cased (diacritics kept) and compared with the lower-cased
// entries; so "Hans-Peter" is tested as "Hans" and a hyphenated entry is
// reached by nothing. Callers ask the male list first: a name in both
// counts as male.

#include "ui/fields/NameCompletion.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace tolvane::patients {

class FirstNameDirectory : public ui::FirstNameSource {
 public:
  static constexpr const char* kResource = ":/patients/first_names.json";

  // The compiled-in lists; empty lists (and a logged error) when the
  // resource is missing or malformed.
  FirstNameDirectory();
  // Lists of one's own (tests, small forms).
  FirstNameDirectory(QStringList male, QStringList female);

  const QStringList& maleFirstNames() const override { return male_; }
  const QStringList& femaleFirstNames() const override { return female_; }
  bool isMaleFirstName(const QString& word) const override;
  bool isFemaleFirstName(const QString& word) const override;

  // Reads the two lists of a directory file; false (lists untouched) when
  // the file is missing or not of that shape.
  static bool readLists(const QString& path, QStringList& male, QStringList& female);

 private:
  QStringList male_;
  QStringList female_;
  QSet<QString> maleLower_;
  QSet<QString> femaleLower_;
};

// The part of a word the directory compares: trimmed, cut at "-" and then
// at " ", lower-cased.
QString firstNameKey(const QString& word);

}  // namespace tolvane::patients
