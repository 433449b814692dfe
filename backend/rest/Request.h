#pragma once
// What travels between the engine's parts and its callers: one request, its
// answer, an error in the protocol's form, the acting person and a
// committed change.

#include "auth/Auth.h"
#include "core/Json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace tolvane::backend {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// An error in PostgREST's form {code, message, details, hint}.
struct ApiError {
  int status = 400;
  QString code;
  QString message;
  Json details = nullptr;
  Json hint = nullptr;
  Json body() const;
};

struct HttpReply {
  int status = 200;
  HeaderList headers;
  QByteArray body;
  bool noBody = false;  // HEAD
};

// The acting person as the client states it; recorded, never trusted.
struct Actor {
  QString name;
  QString role;
  QString source;
};

struct ChangeEvent {
  QString table;
  QString type;
  qint64 officeId = 0;
  Json record;
  Json oldRecord;
  Json oldRow;  // the whole row before an update or delete (for filters; never sent)
};

// One request as the engine's parts see it.
struct Request {
  Caller caller;
  Actor actor;
  QByteArray method;
  QString path;
  QList<QPair<QString, QString>> query;
  HeaderList headers;
  QByteArray body;
  bool isService() const { return caller.role == Caller::Role::Service; }
};

}  // namespace tolvane::backend
