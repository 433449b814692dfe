/*
 * Decides whether a text may leave the chat, and in what form. check() and anonymise() both go
 * through names(), which loads on first use; an unreadable list or an exception while matching
 * becomes `unchecked` or none, never "clear".
 */
#include "help/chat/HelpNameShield.h"

#include "core/Log.h"

namespace tolvane::help {

const PatientNameMatcher* HelpNameShield::names() {
  if (!attempted_) {
    // Set before the load, so a load that throws is not tried again either.
    attempted_ = true;
    try {
      // No load function counts as an empty list, where texts pass as clear; a load returning none
      // counts as unreadable.
      std::optional<QList<PatientName>> loaded =
          load_ ? load_() : std::optional<QList<PatientName>>(QList<PatientName>{});
      if (loaded) names_.emplace(std::move(*loaded));
    } catch (const std::exception& e) {
      log(QStringLiteral("help chat: patient names not readable: ") + QString::fromUtf8(e.what()));
      names_.reset();
    }
    if (!names_) log(QStringLiteral("help chat: patient names not readable, nothing is sent"));
  }
  return names_ ? &*names_ : nullptr;
}

HelpNameShield::Verdict HelpNameShield::check(const QString& text) {
  const PatientNameMatcher* list = names();
  if (!list) return Verdict::unchecked;
  try {
    return list->contains(text) ? Verdict::namesPatient : Verdict::clear;
  } catch (const std::exception&) {
    return Verdict::unchecked;
  }
}

std::optional<QString> HelpNameShield::anonymise(const QString& text) {
  const PatientNameMatcher* list = names();
  if (!list) return std::nullopt;
  try {
    return list->anonymise(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<QString> HelpNameShield::anonymised(const HelpChatMessagePtr& message) {
  if (!message) return std::nullopt;
  // Entries of messages that are gone make room first (an address may be
  // taken again by a new message).
  for (auto it = cache_.begin(); it != cache_.end();) it = it->second.message.expired() ? cache_.erase(it) : std::next(it);
  if (const auto it = cache_.find(message.get()); it != cache_.end()) return it->second.text;
  std::optional<QString> text = anonymise(message->text);
  // Only successes are kept. A message's text must not change afterwards, since the cached version
  // would still be returned.
  if (text) cache_[message.get()] = Cached{message, *text};
  return text;
}

}  // namespace tolvane::help
