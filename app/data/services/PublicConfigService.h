#pragma once
// The backend's public configuration flags of the signed-in practice,
// loaded after each sign-in from `get_velmor_public_config`.

#include "core/Json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace tolvane {

class BackendClient;

struct PublicConfig {
  bool hideBankConnection = false;
  bool hideEmailDomain = false;
  bool isTestPractice = false;
  bool autoBillingEnabled = false;

  bool operator==(const PublicConfig&) const = default;
  // From the reply of the procedure: the first element of the list, when
  // it is a map; a flag is set only by the boolean true.
  static PublicConfig fromReply(const Json& reply);
};

class PublicConfigService : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kProcedure = "get_velmor_public_config";

  explicit PublicConfigService(BackendClient& client, QObject* parent = nullptr);

  const PublicConfig& config() const { return config_; }
  bool hideBankConnection() const { return config_.hideBankConnection; }
  bool hideEmailDomain() const { return config_.hideEmailDomain; }
  bool isTestPractice() const { return config_.isTestPractice; }
  bool autoBillingEnabled() const { return config_.autoBillingEnabled; }
  // The user the flags were loaded for.
  const std::optional<QString>& userId() const { return userId_; }
  bool loaded() const { return loaded_; }

  // The backend session's user id; none without a session.
  std::optional<QString> currentUserId() const;

  // Reads the configuration; notifies (changed) unless a previous load for
  // the same user gave the same flags. A failure is logged and changes nothing.
  QCoro::Task<void> load();

 Q_SIGNALS:
  void changed();

 private:
  BackendClient& client_;
  PublicConfig config_;
  std::optional<QString> userId_;
  bool loaded_ = false;
};

}  // namespace tolvane
