/*
 * Builds one in-process backend on first use and hands the same instance to each input. Rows that
 * one input writes can therefore still be there for the next; only the captured log is emptied
 * between them.
 */
#include "BackendFuzzSupport.h"

#include "FuzzSupport.h"

#include <QTemporaryDir>

namespace tolvane::fuzz {

BackendHarness& BackendHarness::forInput() {
  static BackendHarness harness;
  harness.quiet_.clear();
  return harness;
}

BackendHarness::BackendHarness() {
  initialise();
  // Finishes construction before the harness does, so at exit it is destroyed after it and the
  // folder outlives the open database.
  static QTemporaryDir dir;
  backend::Secrets secrets = backend::Secrets::loadOrCreate(dir.path());
  db_.open(dir.filePath(QStringLiteral("backend.sqlite")));
  auth_ = std::make_unique<backend::Auth>(db_, std::move(secrets), true, 3600);
  auth_->createSchema();
  engine_ = std::make_unique<backend::Engine>(db_);
  engine_->createSchema();
  const backend::Actor actor{QStringLiteral("fuzz"), QStringLiteral("service"), QStringLiteral("fuzz")};
  // Inserted first because its id goes into both the account's claims and the profile row.
  const Json office = engine_->serviceInsert(QStringLiteral("office"), Json{{"name", "Praxis A"}}, actor);
  // A real account with a session, so that signed claims naming them get
  // past the session check.
  const qint64 officeId = office.at("id").get<qint64>();
  const Json user = auth_->createUser(QStringLiteral("admin@praxis-a.test"), QStringLiteral("Passwort-a-123"),
                                      Json::object(), Json{{"office_id", officeId}});
  const QString userId = fromStd(user.at("id").get<std::string>());
  engine_->serviceInsert(QStringLiteral("user_profile"),
                         Json{{"uuid", toStd(userId)}, {"office_id", officeId}, {"email", "admin@praxis-a.test"},
                              {"role", "admin"}},
                         actor);
  const Json session = auth_->newSession(userId);
  // The member comes from verifying a freshly issued token; value() throws if that is refused.
  member_ = auth_->verifyAccessToken(QByteArray::fromStdString(session.at("access_token").get<std::string>())).value();
  service_.role = backend::Caller::Role::Service;
}

}  // namespace tolvane::fuzz
