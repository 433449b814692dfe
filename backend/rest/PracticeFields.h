#pragma once
// The practice's encrypted columns ("enc1:" values, the application's field
// cipher) opened with the practice's key, where the server reads a row for
// its own work: the names, addresses and birth dates of the automatic
// mails, the practice's own lines. A value that does not open (the
// practice has no key, or it was written under another one) stays as it
// is stored, so that every reader keeps leaving it out as unreadable
// (MailRender.h `readableText`); it is never printed encrypted. An opened
// row is for reading only: what the server writes back takes the stored
// values, never the opened ones.

#include "core/Json.h"

#include <QHash>
#include <QString>

#include <memory>

namespace tolvane {
class FieldCipher;
}

namespace tolvane::backend {

class Engine;

// The field cipher of a practice's key, or none: the practice has no key,
// the engine holds no wrapping key (a tool on the database), or the stored
// key does not open (logged). Each caller keeps what it needs of it.
std::shared_ptr<const FieldCipher> practiceCipherOf(Engine& engine, qint64 officeId);

class PracticeFields {
 public:
  explicit PracticeFields(Engine& engine);
  ~PracticeFields();
  PracticeFields(const PracticeFields&) = delete;
  PracticeFields& operator=(const PracticeFields&) = delete;

  // The row of `table` with the values its practice's key opens opened;
  // the practice is the row's `office_id` (an `office` row's own id).
  Json opened(const QString& table, const Json& row);
  // One stored row by id, opened (null when there is none).
  Json row(const QString& table, qint64 id);
  // One member of a stored row, opened: for a reader that looks at one
  // column of many rows (a mail's metadata) and need not open the rest.
  Json member(const QString& table, const Json& row, const char* column);

 private:
  const FieldCipher* cipherOf(qint64 officeId);

  Engine& engine_;
  // One cipher per practice met, made once; none: the practice has no key.
  QHash<qint64, std::shared_ptr<const FieldCipher>> ciphers_;
};

}  // namespace tolvane::backend
