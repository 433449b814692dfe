#pragma once
// The data folder holds patient data and the keys to it: everything the
// server creates there is readable by its own user only (folders 0700,
// files 0600), whatever the process's umask.

#include <QString>

namespace tolvane::backend {

// Creates the folder (and missing parents) if needed and makes it 0700.
// `privateFrom` limits the change to `path` and the folders below
// `privateFrom` on the way to it (empty: `path` only). False on failure.
bool makePrivateDir(const QString& path, const QString& privateFrom = {});
// Makes an existing file 0600; nothing for a missing one.
void makePrivateFile(const QString& path);
// Creates an empty file with mode 0600 unless it exists; throws
// std::runtime_error when it cannot.
void createPrivateFile(const QString& path);
// Creates the file with mode 0600 and `content` unless it exists, as one
// step: another process sees either no file or the whole content, and of
// several creating it at once exactly one succeeds. False when the file
// existed; throws std::runtime_error when it cannot be written.
bool createPrivateFileWith(const QString& path, const QByteArray& content);
// Sets mode 0600 on an open file (e.g. a temporary file before it is
// renamed into place).
bool makePrivate(int fd);

}  // namespace tolvane::backend
