#pragma once
// The local backend's parts the backend targets drive, without the HTTP
// server: its database in a temporary folder, the accounts and tokens
// (`Auth`) and the REST engine, with one practice and a member of it.

#include "auth/Auth.h"
#include "core/Log.h"
#include "engines/Sql.h"
#include "rest/Engine.h"

#include <memory>

namespace tolvane::fuzz {

class BackendHarness {
 public:
  // Made once per process; each call starts an input with an empty log
  // (what the backend logs is kept quiet, see log()).
  static BackendHarness& forInput();

  // The lines the backend logged for the current input.
  QStringList log() const { return quiet_.lines(); }

  backend::Auth& auth() { return *auth_; }
  backend::Engine& engine() { return *engine_; }
  const backend::Caller& member() const { return member_; }
  const backend::Caller& service() const { return service_; }

 private:
  BackendHarness();
  LogCapture quiet_;
  backend::SqlDb db_;
  std::unique_ptr<backend::Auth> auth_;
  std::unique_ptr<backend::Engine> engine_;
  backend::Caller member_;
  backend::Caller service_;
};

}  // namespace tolvane::fuzz
