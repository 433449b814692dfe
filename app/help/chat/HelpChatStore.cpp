/*
 * Keeps one entry per key with its messages, its device-only marks and the time of saving; load()
 * filters what loadShown() returns, so both drop an old entry in the same way.
 */
#include "help/chat/HelpChatStore.h"

namespace tolvane::help {

std::optional<HelpChatStore::Shown> HelpChatStore::loadShown(const QString& key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  // Strictly after: an entry saved at 10:00:00 still loads at 11:00:00 and is erased by a later
  // read. Loading does not renew savedAt; only save() does.
  if (now_().isAfter(it->savedAt.addSeconds(kHelpChatKeepSeconds))) {
    entries_.erase(it);
    return std::nullopt;
  }
  return it->shown;
}

std::optional<QList<HelpChatMessagePtr>> HelpChatStore::load(const QString& key) {
  const std::optional<Shown> shown = loadShown(key);
  if (!shown) return std::nullopt;
  QList<HelpChatMessagePtr> sent;
  for (const HelpChatMessagePtr& m : shown->messages)
    if (!shown->deviceOnly.contains(m.get())) sent.append(m);
  return sent;
}

void HelpChatStore::save(const QString& key, const QList<HelpChatMessagePtr>& messages,
                         const QSet<const HelpChatMessage*>& deviceOnly) {
  Shown shown{messages, {}};
  // Only the listed messages' marks: the set holds no pointer of a message gone.
  for (const HelpChatMessagePtr& m : messages)
    if (deviceOnly.contains(m.get())) shown.deviceOnly.insert(m.get());
  entries_.insert(key, Entry{std::move(shown), now_()});
}

}  // namespace tolvane::help
