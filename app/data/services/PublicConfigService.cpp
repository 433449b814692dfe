/*
 * Turns the reply of one backend procedure into four yes/no flags and keeps them together with the
 * user who asked; `load()` replaces both only after a complete reply and signals only a
 * difference.
 */
#include "data/services/PublicConfigService.h"

#include "data/client/BackendClient.h"

#include "core/Log.h"
#include <QPointer>

namespace tolvane {
namespace {

// A missing key, null, 1 or the text "true" all give false.
bool exactlyTrue(const Json& map, const char* key) {
  auto it = map.find(key);
  return it != map.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

PublicConfig PublicConfig::fromReply(const Json& reply) {
  Json map = Json::object();
  if (reply.is_array() && !reply.empty() && reply[0].is_object()) map = reply[0];
  PublicConfig c;
  c.hideBankConnection = exactlyTrue(map, "hide_bank_connection");
  c.hideEmailDomain = exactlyTrue(map, "hide_email_domain");
  c.isTestPractice = exactlyTrue(map, "is_test_practice");
  c.autoBillingEnabled = exactlyTrue(map, "auto_billing_enabled");
  return c;
}

PublicConfigService::PublicConfigService(BackendClient& client, QObject* parent)
    : QObject(parent), client_(client) {}

std::optional<QString> PublicConfigService::currentUserId() const {
  auto user = client_.auth().currentUser();
  if (!user || user->id.isEmpty()) return std::nullopt;
  return user->id;
}

QCoro::Task<void> PublicConfigService::load() {
  QPointer<PublicConfigService> self(this);
  // Taken before the request, so the flags are filed under the user who asked even when the
  // session changes meanwhile.
  const std::optional<QString> userId = currentUserId();
  PublicConfig next;
  try {
    Json reply = co_await client_.rpc(QString::fromLatin1(kProcedure));
    next = PublicConfig::fromReply(reply);
  } catch (const std::exception& e) {
    log(QStringLiteral("get_velmor_public_config fehlgeschlagen: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  if (!self) co_return;
  // The first load notifies even when all flags are false, because `loaded_` is still unset.
  if (self->loaded_ && self->userId_ == userId && self->config_ == next) co_return;
  self->config_ = next;
  self->userId_ = userId;
  self->loaded_ = true;
  Q_EMIT self->changed();
}

}  // namespace tolvane
