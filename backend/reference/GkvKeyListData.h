#pragma once
// The trust centre's key list of the data acceptance offices (`gkv_key_list`),
// shared by every practice and written by no client: the file given to the
// server (tolvane-backend --key-list FILE) is stored at every start as the
// row "annahme-rsa4096.key", its text unchanged. No key list ships with the
// program; without a file the table keeps what it holds.

#include <QString>

namespace tolvane::backend {

class Engine;

// The row's name the billing reads.
inline const QString kGkvKeyListName = QStringLiteral("annahme-rsa4096.key");

// Stores the file's text under that name. A file that cannot be read leaves
// the table as it is and is logged; an empty path does nothing.
void installGkvKeyList(Engine& engine, const QString& path);

}  // namespace tolvane::backend
