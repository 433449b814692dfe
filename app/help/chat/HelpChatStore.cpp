#include "help/chat/HelpChatStore.h"

namespace tolvane::help {

std::optional<QList<HelpChatMessagePtr>> HelpChatStore::load(const QString& key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  if (now_().isAfter(it->savedAt.addSeconds(kHelpChatKeepSeconds))) {
    entries_.erase(it);
    return std::nullopt;
  }
  return it->messages;
}

void HelpChatStore::save(const QString& key, const QList<HelpChatMessagePtr>& messages) {
  entries_.insert(key, Entry{messages, now_()});
}

}  // namespace tolvane::help
