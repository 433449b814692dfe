// The decoders of encrypted data from outside: a field cipher value
// ("enc1:…" in a backend row) and a file envelope (a downloaded object).
// A value or envelope that does not open raises FormatError; nothing
// crashes or reads beyond the input. The first byte picks the decoder.
#include "core/Json.h"
#include "model/FieldCipher.h"
#include "model/FileCipher.h"

#include "FuzzSupport.h"

#include <exception>

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initialise();
  if (size == 0) return 0;
  const QByteArray input = fuzz::bytes(data + 1, size - 1);
  try {
    switch (data[0] % 3) {
      case 0:
        (void)FieldCipher::instance().decryptText(QString::fromUtf8(input));
        break;
      case 1:
        (void)FieldCipher::instance().decryptText(QString::fromLatin1(FieldCipher::kPrefix) +
                                                  QString::fromLatin1(input.toBase64()));
        break;
      default:
        (void)FileCipher::isEnveloped(input);
        (void)FileCipher::instance().decryptIfEncrypted(input);
        (void)isPlainImage(input);
        break;
    }
  } catch (const std::exception&) {
  }
  return 0;
}
