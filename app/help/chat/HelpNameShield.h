#pragma once
// The help panel's protection of patient names: the practice's names are
// loaded once per panel (a failed load is not retried), every text that
// leaves the panel is anonymised, a typed message that names a patient is
// refused. When the names could not be read, nothing can be checked, so
// nothing is sent: the panel answers with its failure text instead.
#include "help/chat/HelpAssistantService.h"
#include "help/chat/PatientNameGuard.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvane::help {

class HelpNameShield {
 public:
  // None: the names could not be read.
  using LoadNames = std::function<std::optional<QList<PatientName>>()>;
  explicit HelpNameShield(LoadNames load) : load_(std::move(load)) {}

  enum class Verdict { clear, namesPatient, unchecked };
  Verdict check(const QString& text);
  // The text with the names replaced, or none when it cannot be checked.
  std::optional<QString> anonymise(const QString& text);
  // The same, kept per message for as long as the message lives.
  std::optional<QString> anonymised(const HelpChatMessagePtr& message);

  bool loaded() const { return attempted_; }

 private:
  const PatientNameMatcher* names();

  LoadNames load_;
  bool attempted_ = false;
  // Built once from the names the first check read.
  std::optional<PatientNameMatcher> names_;
  struct Cached {
    std::weak_ptr<const HelpChatMessage> message;
    QString text;
  };
  std::map<const HelpChatMessage*, Cached> cache_;
};

}  // namespace tolvane::help
