#pragma once
// What every fuzz target shares: the process set up once (a Qt application
// object, the Berlin time zone, the ciphers keyed with a fixed test key)
// and the input as a byte array of its own.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace tolvane::fuzz {

// The key the targets' ciphers use; the seed corpora were made with it.
inline const QString kFuzzKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// Idempotent; call at the start of every input.
void initialise();

inline QByteArray bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

}  // namespace tolvane::fuzz
