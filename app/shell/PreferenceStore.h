#pragma once
// The device's local preferences (last signed-in user, when a notice was last
// shown, …): texts and text lists in a settings file of their own in the
// application's config folder. Nothing secret belongs here; secrets go to the
// secure key store.
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolvane::shell {

class PreferenceStore {
 public:
  // The file is created on the first write.
  explicit PreferenceStore(const QString& filePath = defaultFile());

  static QString defaultFile();

  std::optional<QString> text(const QString& key) const;
  void setText(const QString& key, const QString& value);
  std::optional<QStringList> textList(const QString& key) const;
  void setTextList(const QString& key, const QStringList& values);
  bool contains(const QString& key) const;
  void remove(const QString& key);
  // Removes every key that starts with the prefix (e.g. all keys of one user).
  void removeWithPrefix(const QString& prefix);

  QString filePath() const;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace tolvane::shell
