#pragma once
// The device's local preferences (last signed-in user, when a notice was last
// shown, …): texts and text lists in a settings file of their own in the
// application's config folder. Nothing secret belongs here; secrets go to the
// secure key store.
//
// Texts and removals reach the file at once. A text list (the calendar's
// shown therapists, written at every click) is read back at once but written
// to the file a moment later on a thread of its own, several changes in one
// write; `flush()`, the application's quit and the store's end write what is
// still waiting.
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
  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  static QString defaultFile();

  std::optional<QString> text(const QString& key) const;
  void setText(const QString& key, const QString& value);
  // A text reads as a list of one (the file writes a list of one like a text).
  std::optional<QStringList> textList(const QString& key) const;
  void setTextList(const QString& key, const QStringList& values);
  bool contains(const QString& key) const;
  void remove(const QString& key);
  // Removes every key that starts with the prefix (e.g. all keys of one user).
  void removeWithPrefix(const QString& prefix);
  // The keys that start with the prefix, as they were written.
  QStringList keysWithPrefix(const QString& prefix) const;

  QString filePath() const;

  // Writes the lists still waiting and returns once they are in the file.
  void flush();

 private:
  struct LaterWrites;
  // Before a write of its own: what is waiting goes first, in order.
  void settle();

  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<LaterWrites> later_;
};

}  // namespace tolvane::shell
