#include "BackendFuzzSupport.h"

#include "FuzzSupport.h"

#include <QTemporaryDir>

namespace tolvane::fuzz {

BackendHarness& BackendHarness::instance() {
  static BackendHarness harness;
  return harness;
}

BackendHarness::BackendHarness() {
  initialise();
  static QTemporaryDir dir;
  backend::Secrets secrets = backend::Secrets::loadOrCreate(dir.path());
  db_.open(dir.filePath(QStringLiteral("backend.sqlite")));
  auth_ = std::make_unique<backend::Auth>(db_, std::move(secrets), true, 3600);
  auth_->createSchema();
  engine_ = std::make_unique<backend::Engine>(db_);
  engine_->createSchema();
  const backend::Actor actor{QStringLiteral("fuzz"), QStringLiteral("service"), QStringLiteral("fuzz")};
  const Json office = engine_->serviceInsert(QStringLiteral("office"), Json{{"name", "Praxis A"}}, actor);
  member_.role = backend::Caller::Role::User;
  member_.userId = QStringLiteral("00000000-0000-4000-8000-000000000001");
  member_.email = QStringLiteral("admin@praxis-a.test");
  member_.sessionId = QStringLiteral("00000000-0000-4000-8000-000000000002");
  member_.officeId = office.at("id").get<qint64>();
  engine_->serviceInsert(QStringLiteral("user_profile"),
                         Json{{"id", toStd(member_.userId)}, {"office_id", *member_.officeId}, {"role", "admin"}},
                         actor);
  service_.role = backend::Caller::Role::Service;
}

}  // namespace tolvane::fuzz
