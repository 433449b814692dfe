#pragma once
// The practice key: one 32-byte key per practice that keys the encrypted
// columns ("enc1:" values) and files of all its devices, made when the
// practice is made. The server keeps it in `office_practice_key`, sealed
// with AES-256-GCM under the data folder's `practice_key_wrap` (the
// practice's id as associated data), so that a copy of the database alone
// does not give it. The table is the server's own: no table, realtime,
// storage or feed request reaches it; only the two procedures below hand
// the key out, to a signed-in member of the practice:
// - `get_practice_key` {} → {"key": "<64 lower-case hex digits>"} or
//   {"key": null} for a practice made before it had one;
// - `offer_practice_key` {"p_key": "<64 hex digits>"} → {"key", "adopted"}:
//   a practice without a key takes the offered one (the first offer wins;
//   a later or concurrent one gets adopted false and the key held), so
//   that the data its first device encrypted under that device's own key
//   stays readable. Anything but 64 hex digits is refused (400); a key
//   that opens none of the practice's stored encrypted values is refused
//   with 409 (offeredKeyVerdict).
// The key is never logged.

#include "core/Json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tolvane::backend {

class Engine;
class SqlDb;

// 64 hexadecimal digits, either case, nothing trimmed.
bool isPracticeKeyText(const QString& text);

class PracticeKeys {
 public:
  // `wrapKey`: the 32 bytes of Secrets::practiceKeyWrap.
  PracticeKeys(SqlDb& db, QByteArray wrapKey);
  // The engine's database with the engine's wrapping key.
  explicit PracticeKeys(Engine& engine);

  // The table on the embedded file (PostgreSQL: the versioned schema).
  static void createSchema(SqlDb& db);

  // The practice's key, lower case; nothing when it has none. A stored key
  // that does not open (the wrapping key was replaced) throws
  // std::runtime_error: it is neither handed out nor replaced.
  std::optional<QString> key(qint64 officeId);
  // Stores `hexKey` when the practice has none; answers the key held
  // afterwards and whether it was this one. One statement, so that of two
  // offers at once exactly one is adopted.
  struct Offered {
    QString key;
    bool adopted = false;
  };
  Offered offer(qint64 officeId, const QString& hexKey);
  // A new practice's key: `given` when it is a key (the tests' fixed key),
  // else 32 random bytes. Answers the key held afterwards.
  QString createFor(qint64 officeId, const QString& given = QString());
  // Replaces the practice's key; an empty text removes it (in-process
  // helpers of the tests only).
  void replace(qint64 officeId, const QString& hexKey);

 private:
  QString sealed(qint64 officeId, const QString& hexKey) const;

  SqlDb& db_;
  QByteArray wrapKey_;
};

// The data folder's `practice_key_wrap`, read once the database is open
// (its table made): the 32 bytes the practices' keys are sealed under. The
// file is made (mode 0600) only for a store that holds no sealed key yet;
// when sealed keys exist, a missing file, one that opens none of them, one
// that is not 32 bytes or one that others may read throws
// PracticeKeyWrapError (BackendError.h) and the server does not start: a
// new file would make every practice's key unreadable, and a practice made
// meanwhile would be sealed under a key the restored backup lacks. A file
// that opens some keys but not all is taken (the others are named in the
// log): those practices answer 500 until their key is set anew.
QByteArray loadPracticeKeyWrap(const QString& dataDir, SqlDb& db);

// What the practice's stored encrypted values say of a key offered for a
// practice without one: it opens at least one of them, it opens none (a
// made-up key, another practice's: refused, so that the practice's rows are
// never sealed under it), or the practice holds no encrypted value yet
// (nothing to check: any key serves, the first offer is taken). A sample of
// the first rows of the tables the devices write first.
enum class OfferedKeyVerdict { Opens, OpensNothing, NothingToCheck };
OfferedKeyVerdict offeredKeyVerdict(Engine& engine, qint64 officeId, const QString& hexKey);

// A new practice's key, made where the practice is made: the engine's key
// for new practices (tests) or 32 random bytes.
QString makeNewPracticeKey(Engine& engine, qint64 officeId);

}  // namespace tolvane::backend
