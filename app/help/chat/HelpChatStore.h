#pragma once
// The help chat's history per assistant key, kept in memory only for an
// hour after its last save, so a panel opened again goes on with the
// conversation. Sign-out clears it. UI thread only.
#include "core/DateTime.h"
#include "help/chat/HelpAssistantService.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane::help {

inline constexpr qint64 kHelpChatKeepSeconds = 60 * 60;

class HelpChatStore {
 public:
  explicit HelpChatStore(std::function<DateTime()> now = &DateTime::now) : now_(std::move(now)) {}

  // The chat as it was shown: every message, and those that stay on this
  // device (never sent to the backend: a failure text, small talk).
  struct Shown {
    QList<HelpChatMessagePtr> messages;
    QSet<const HelpChatMessage*> deviceOnly;
  };

  // A copy of the messages saved at most an hour ago, without those that
  // stay on the device; an older entry is removed.
  std::optional<QList<HelpChatMessagePtr>> load(const QString& key);
  // The same with the device's own messages, as the chat showed them.
  std::optional<Shown> loadShown(const QString& key);
  void save(const QString& key, const QList<HelpChatMessagePtr>& messages,
            const QSet<const HelpChatMessage*>& deviceOnly = {});
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    Shown shown;
    DateTime savedAt;
  };
  std::function<DateTime()> now_;
  QHash<QString, Entry> entries_;
};

}  // namespace tolvane::help
