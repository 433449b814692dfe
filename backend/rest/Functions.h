#pragma once
// Server functions: a registry of named handlers reached with
// POST /functions/v1/<name> and a JSON body. Every function the backend
// offers is registered here by name; an unknown name answers 404 with a JSON
// error. A function that needs a service outside this machine answers
// `{"ok": false, "error": "not_available", "message": …}`.

#include "auth/Auth.h"
#include "rest/Engine.h"

#include <QHash>
#include <QString>

#include <functional>

namespace tolvane::backend {

// Whether a text or key anywhere in the value holds a NUL character, which
// no function takes and PostgreSQL cannot store in a row.
bool holdsNul(const Json& value);

struct FunctionCall {
  Caller caller;
  Actor actor;
  QString name;
  Json body;           // the parsed body (null when there was none)
  QByteArray rawBody;  // as received
  HeaderList headers;
};

using FunctionHandler = std::function<HttpReply(const FunctionCall&)>;

struct FunctionEntry {
  FunctionHandler handler;
  bool allowAnonymous = false;  // else a signed-in user (or the service) is required
  // Waits on a service outside this machine (for minutes at worst): the
  // server answers it on a thread of its own, never on the thread that
  // receives every request. Its handler must not touch the server's engine.
  bool outside = false;
  // Only an administrator of the caller's practice may call it: checked by
  // the server before the handler runs (also before an outside one is
  // handed to its thread).
  bool adminOnly = false;
};

// A function's handler with the engine it is to use.
using PracticeWriteHandler = std::function<HttpReply(Engine&, const FunctionCall&)>;

class FunctionRegistry {
 public:
  FunctionRegistry();

  void add(const QString& name, FunctionEntry entry);
  // A function that needs an outside service this machine does not have.
  void addUnavailable(const QString& name, const QString& message);
  bool contains(const QString& name) const { return functions_.contains(name); }
  bool isAdminOnly(const QString& name) const {
    auto it = functions_.constFind(name);
    return it != functions_.constEnd() && it->adminOnly;
  }
  bool isOutside(const QString& name) const {
    auto it = functions_.constFind(name);
    return it != functions_.constEnd() && it->outside;
  }

  // A registered function that writes many rows of the caller's practice
  // in one transaction: the server answers it on the practice's writer
  // thread with that thread's engine, as a table write, so that the thread
  // receiving every request and the other practices go on meanwhile. Its
  // entry's handler answers it where the server runs no writer threads.
  void setPracticeWrite(const QString& name, PracticeWriteHandler handler) {
    practiceWrites_.insert(name, std::move(handler));
  }
  bool isPracticeWrite(const QString& name) const { return practiceWrites_.contains(name); }

  // `writer`: the engine of the writer thread answering a practice write.
  HttpReply handle(const Caller& caller, const Actor& actor, const QByteArray& method, const QString& name,
                   const HeaderList& headers, const QByteArray& body, Engine* writer = nullptr) const;

  // {"ok": false, "error": <code>, "message": <message>} with that status.
  static HttpReply errorReply(int status, const QString& code, const QString& message);
  // A call without a sign-in of a function that needs one, also of one that
  // needs a right: 401, as for any request that lacks the sign-in, so that
  // a client signs in (again) before it tries once more.
  static HttpReply signInRequiredReply();
  static HttpReply jsonReply(int status, const Json& body);

 private:
  QHash<QString, FunctionEntry> functions_;
  QHash<QString, PracticeWriteHandler> practiceWrites_;
};

}  // namespace tolvane::backend
