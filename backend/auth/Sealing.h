#pragma once
// AES-256-GCM sealing of the small secrets the server keeps at rest under a
// key of its data folder (the readable PIN copies, the practice keys): a
// fresh 12-byte nonce per seal, the owner of the secret as associated data,
// so that a sealed value copied onto another row does not open there.

#include <QByteArray>

#include <optional>

namespace tolvane::backend {

// nonce ‖ cipher text ‖ 16-byte tag; `key` is 32 bytes. Throws
// std::runtime_error when the cipher fails.
QByteArray sealWithKey(const QByteArray& key, const QByteArray& aad, const QByteArray& plain);
// The plain bytes; nothing when the value is too short, the key or the
// associated data differ, or the value was changed.
std::optional<QByteArray> openWithKey(const QByteArray& key, const QByteArray& aad, const QByteArray& sealed);

}  // namespace tolvane::backend
