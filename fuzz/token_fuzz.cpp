// The backend's token verifier. The first byte picks the form: the input as
// a bearer token as it arrives, or the input as the claims of a token that
// the backend signs itself, so that the claims' checks (expiry, session,
// role, practice) meet malformed values behind a valid signature.
// In claims, "$USER" and "$SESSION" stand for a real account and session.
#include "core/Json.h"

#include "BackendFuzzSupport.h"
#include "FuzzSupport.h"


using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BackendHarness& backend = fuzz::BackendHarness::forInput();
  if (size == 0) return 0;
  const QByteArray input = fuzz::bytes(data + 1, size - 1);
  bool expired = false;
  if (data[0] % 2 == 0) {
    (void)backend.auth().verifyAccessToken(input, &expired);
    return 0;
  }
  // "$USER" and "$SESSION" stand for the real account and its session.
  QString text = QString::fromUtf8(input);
  text.replace(QLatin1String("$USER"), backend.member().userId);
  text.replace(QLatin1String("$SESSION"), backend.member().sessionId);
  const std::optional<Json> claims = parseJsonText(text);
  if (!claims) return 0;
  (void)backend.auth().verifyAccessToken(backend.auth().signJwt(*claims), &expired);
  return 0;
}
