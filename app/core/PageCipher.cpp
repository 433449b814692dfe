#include "core/PageCipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <array>
#include <cstring>
#include <mutex>

#include "core/Log.h"

// SQLCipher's provider table and the functions around it. The library installs
// no header with them, so they are declared here as the 4.6.1 release declares
// them in its own src/sqlcipher.h: the library copies a registered table by its
// own idea of the size and calls the members by position, so order and number
// must be exactly these. install() below checks the installed release and the
// table's size before registering, and keeps the stock provider otherwise.
namespace {

struct SqlcipherProvider {
  int (*activate)(void* ctx);
  int (*deactivate)(void* ctx);
  const char* (*get_provider_name)(void* ctx);
  int (*add_random)(void* ctx, void* buffer, int length);
  int (*random)(void* ctx, void* buffer, int length);
  int (*hmac)(void* ctx, int algorithm, unsigned char* hmac_key, int key_sz, unsigned char* in, int in_sz,
              unsigned char* in2, int in2_sz, unsigned char* out);
  int (*kdf)(void* ctx, int algorithm, const unsigned char* pass, int pass_sz, unsigned char* salt, int salt_sz,
             int workfactor, int key_sz, unsigned char* key);
  int (*cipher)(void* ctx, int mode, unsigned char* key, int key_sz, unsigned char* iv, unsigned char* in, int in_sz,
                unsigned char* out);
  const char* (*get_cipher)(void* ctx);
  int (*get_key_sz)(void* ctx);
  int (*get_iv_sz)(void* ctx);
  int (*get_block_sz)(void* ctx);
  int (*get_hmac_sz)(void* ctx, int algorithm);
  int (*ctx_init)(void** ctx);
  int (*ctx_free)(void** ctx);
  int (*fips_status)(void* ctx);
  const char* (*get_provider_version)(void* ctx);
};

constexpr int kProviderSlots = int(sizeof(SqlcipherProvider) / sizeof(void*));
static_assert(kProviderSlots == 17);

// The release the table above was read from.
constexpr const char* kLayoutVersion = "4.6.1";

// SQLCipher's constants of that release.
constexpr int kHmacSha1 = 0;
constexpr int kHmacSha256 = 1;
constexpr int kHmacSha512 = 2;
constexpr int kEncrypt = 1;
constexpr int kKeyBytes = 32;  // AES-256
constexpr int kBlockBytes = 16;

}  // namespace

extern "C" {
int sqlcipher_register_provider(SqlcipherProvider* provider);
SqlcipherProvider* sqlcipher_get_provider(void);
int sqlcipher_openssl_setup(SqlcipherProvider* provider);
void* sqlcipher_malloc(sqlite3_uint64 size);
void sqlcipher_free(void* p, sqlite3_uint64 size);
char* sqlcipher_version(void);
}

namespace tolvane {
namespace {

// The stock provider's functions: key derivation, random bytes, the sizes,
// and each connection's stock context they run on.
SqlcipherProvider g_stock{};
EVP_CIPHER* g_aes = nullptr;
EVP_MAC* g_hmac = nullptr;

// One codec's state (per connection and attached file, used by one thread
// at a time). Allocated by SQLCipher's allocator, as its own contexts are, and
// wiped when freed: it holds copies of the keys the cipher contexts were set
// up with, to know when the codec's key changed.
struct KeptContext {
  void* stock;
  EVP_CIPHER_CTX* encrypt;
  EVP_CIPHER_CTX* decrypt;
  EVP_MAC_CTX* mac;
  int macAlgorithm;
  int macKeyLength;
  bool encryptKeyed;
  bool decryptKeyed;
  unsigned char encryptKey[kKeyBytes];
  unsigned char decryptKey[kKeyBytes];
  unsigned char macKey[64];
};

void* stockOf(void* ctx) { return ctx ? static_cast<KeptContext*>(ctx)->stock : nullptr; }

const char* digestName(int algorithm) {
  switch (algorithm) {
    case kHmacSha1: return "SHA1";
    case kHmacSha256: return "SHA256";
    case kHmacSha512: return "SHA512";
    default: return nullptr;
  }
}

size_t digestBytes(int algorithm) {
  switch (algorithm) {
    case kHmacSha1: return 20;
    case kHmacSha256: return 32;
    case kHmacSha512: return 64;
    default: return 0;
  }
}

int keptCtxInit(void** ctx) {
  auto* kept = static_cast<KeptContext*>(sqlcipher_malloc(sizeof(KeptContext)));
  *ctx = nullptr;
  if (!kept) return SQLITE_NOMEM;
  std::memset(kept, 0, sizeof(KeptContext));
  kept->macAlgorithm = -1;
  const int rc = g_stock.ctx_init(&kept->stock);
  if (rc != SQLITE_OK) {
    if (kept->stock) g_stock.ctx_free(&kept->stock);
    sqlcipher_free(kept, sizeof(KeptContext));
    return rc;
  }
  *ctx = kept;
  return SQLITE_OK;
}

int keptCtxFree(void** ctx) {
  auto* kept = static_cast<KeptContext*>(*ctx);
  if (!kept) return SQLITE_OK;
  EVP_CIPHER_CTX_free(kept->encrypt);
  EVP_CIPHER_CTX_free(kept->decrypt);
  EVP_MAC_CTX_free(kept->mac);
  const int rc = kept->stock ? g_stock.ctx_free(&kept->stock) : SQLITE_OK;
  sqlcipher_free(kept, sizeof(KeptContext));
  *ctx = nullptr;
  return rc;
}

int keptCipher(void* ctx, int mode, unsigned char* key, int keySize, unsigned char* iv, unsigned char* in, int inSize,
               unsigned char* out) {
  auto* kept = static_cast<KeptContext*>(ctx);
  if (!kept) return SQLITE_ERROR;
  // Anything but a whole number of blocks under a 256-bit key is not a page
  // of this format: the stock provider answers it as it always did.
  if (keySize != kKeyBytes || inSize < 0 || inSize % kBlockBytes != 0)
    return g_stock.cipher(kept->stock, mode, key, keySize, iv, in, inSize, out);
  const bool encrypt = mode == kEncrypt;
  EVP_CIPHER_CTX*& cipher = encrypt ? kept->encrypt : kept->decrypt;
  bool& keyed = encrypt ? kept->encryptKeyed : kept->decryptKeyed;
  unsigned char* keptKey = encrypt ? kept->encryptKey : kept->decryptKey;
  if (!cipher && !(cipher = EVP_CIPHER_CTX_new())) return SQLITE_NOMEM;
  if (keyed && CRYPTO_memcmp(keptKey, key, kKeyBytes) == 0) {
    // Same key: only the page's IV is new; the key schedule stays.
    if (!EVP_CipherInit_ex2(cipher, nullptr, nullptr, iv, encrypt ? 1 : 0, nullptr)) return SQLITE_ERROR;
  } else {
    keyed = false;
    if (!EVP_CipherInit_ex2(cipher, g_aes, key, iv, encrypt ? 1 : 0, nullptr) || !EVP_CIPHER_CTX_set_padding(cipher, 0))
      return SQLITE_ERROR;
    std::memcpy(keptKey, key, kKeyBytes);
    keyed = true;
  }
  int written = 0;
  int last = 0;
  if (!EVP_CipherUpdate(cipher, out, &written, in, inSize)) return SQLITE_ERROR;
  if (!EVP_CipherFinal_ex(cipher, out + written, &last)) return SQLITE_ERROR;
  return written + last == inSize ? SQLITE_OK : SQLITE_ERROR;
}

int keptHmac(void* ctx, int algorithm, unsigned char* key, int keySize, unsigned char* in, int inSize,
             unsigned char* in2, int in2Size, unsigned char* out) {
  auto* kept = static_cast<KeptContext*>(ctx);
  const char* digest = digestName(algorithm);
  if (!kept || !in || !digest || inSize < 0 || in2Size < 0) return SQLITE_ERROR;
  if (keySize < 0 || size_t(keySize) > sizeof(kept->macKey))
    return g_stock.hmac(kept->stock, algorithm, key, keySize, in, inSize, in2, in2Size, out);
  if (!kept->mac && !(kept->mac = EVP_MAC_CTX_new(g_hmac))) return SQLITE_NOMEM;
  if (kept->macAlgorithm == algorithm && kept->macKeyLength == keySize &&
      CRYPTO_memcmp(kept->macKey, key, size_t(keySize)) == 0) {
    // Same key and digest: start again from the keyed state.
    if (!EVP_MAC_init(kept->mac, nullptr, 0, nullptr)) return SQLITE_ERROR;
  } else {
    kept->macAlgorithm = -1;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
                                 OSSL_PARAM_construct_end()};
    if (!EVP_MAC_init(kept->mac, key, size_t(keySize), params)) return SQLITE_ERROR;
    std::memcpy(kept->macKey, key, size_t(keySize));
    kept->macKeyLength = keySize;
    kept->macAlgorithm = algorithm;
  }
  if (!EVP_MAC_update(kept->mac, in, size_t(inSize))) return SQLITE_ERROR;
  if (in2 && !EVP_MAC_update(kept->mac, in2, size_t(in2Size))) return SQLITE_ERROR;
  size_t written = 0;
  const size_t size = digestBytes(algorithm);
  if (!EVP_MAC_final(kept->mac, out, &written, size)) return SQLITE_ERROR;
  return written == size ? SQLITE_OK : SQLITE_ERROR;
}

// Everything else is the stock provider's, on the codec's stock context.
int keptActivate(void* ctx) { return g_stock.activate(stockOf(ctx)); }
int keptDeactivate(void* ctx) { return g_stock.deactivate(stockOf(ctx)); }
const char* keptProviderName(void*) { return kPageCipherProviderName; }
int keptAddRandom(void* ctx, void* buffer, int length) { return g_stock.add_random(stockOf(ctx), buffer, length); }
int keptRandom(void* ctx, void* buffer, int length) { return g_stock.random(stockOf(ctx), buffer, length); }
int keptKdf(void* ctx, int algorithm, const unsigned char* pass, int passSize, unsigned char* salt, int saltSize,
            int workFactor, int keySize, unsigned char* key) {
  return g_stock.kdf(stockOf(ctx), algorithm, pass, passSize, salt, saltSize, workFactor, keySize, key);
}
const char* keptGetCipher(void* ctx) { return g_stock.get_cipher(stockOf(ctx)); }
int keptKeySize(void* ctx) { return g_stock.get_key_sz(stockOf(ctx)); }
int keptIvSize(void* ctx) { return g_stock.get_iv_sz(stockOf(ctx)); }
int keptBlockSize(void* ctx) { return g_stock.get_block_sz(stockOf(ctx)); }
int keptHmacSize(void* ctx, int algorithm) { return g_stock.get_hmac_sz(stockOf(ctx), algorithm); }
int keptFipsStatus(void* ctx) { return g_stock.fips_status(stockOf(ctx)); }
const char* keptProviderVersion(void* ctx) { return g_stock.get_provider_version(stockOf(ctx)); }

void fillKept(SqlcipherProvider& p) {
  p.activate = keptActivate;
  p.deactivate = keptDeactivate;
  p.get_provider_name = keptProviderName;
  p.add_random = keptAddRandom;
  p.random = keptRandom;
  p.hmac = keptHmac;
  p.kdf = keptKdf;
  p.cipher = keptCipher;
  p.get_cipher = keptGetCipher;
  p.get_key_sz = keptKeySize;
  p.get_iv_sz = keptIvSize;
  p.get_block_sz = keptBlockSize;
  p.get_hmac_sz = keptHmacSize;
  p.ctx_init = keptCtxInit;
  p.ctx_free = keptCtxFree;
  p.fips_status = keptFipsStatus;
  p.get_provider_version = keptProviderVersion;
}

bool installedVersionFits() {
  char* version = sqlcipher_version();
  const bool fits = pageCipherFitsRelease(version);
  sqlite3_free(version);
  return fits;
}

// The stock set-up fills exactly the table's members, no more: one slot
// more or less in the installed library shows here.
bool stockTableFits() {
  std::array<void*, 2 * kProviderSlots> table;
  void* const mark = reinterpret_cast<void*>(&g_stock);
  table.fill(mark);
  if (sqlcipher_openssl_setup(reinterpret_cast<SqlcipherProvider*>(table.data())) != SQLITE_OK) return false;
  for (int i = 0; i < int(table.size()); ++i) {
    const bool written = table[size_t(i)] != mark && table[size_t(i)] != nullptr;
    if (written != (i < kProviderSlots)) return false;
  }
  std::memcpy(&g_stock, table.data(), sizeof(SqlcipherProvider));
  return true;
}

// One page, a page's MAC input and a key, encrypted, decrypted and MACed by
// both providers: the same bytes or the stock provider stays.
bool sameAsStock() {
  unsigned char key[kKeyBytes];
  unsigned char iv[kBlockBytes];
  std::array<unsigned char, 4000> page{};
  if (RAND_bytes(key, sizeof key) != 1 || RAND_bytes(iv, sizeof iv) != 1 ||
      RAND_bytes(page.data(), int(page.size())) != 1)
    return false;
  void* stock = nullptr;
  void* kept = nullptr;
  bool same = g_stock.ctx_init(&stock) == SQLITE_OK && keptCtxInit(&kept) == SQLITE_OK &&
              g_stock.get_key_sz(stock) == kKeyBytes && g_stock.get_iv_sz(stock) == kBlockBytes &&
              g_stock.get_block_sz(stock) == kBlockBytes;
  std::array<unsigned char, 4000> a{};
  std::array<unsigned char, 4000> b{};
  for (int round = 0; same && round < 2; ++round) {  // the second round on the kept contexts
    for (const int mode : {1, 0}) {
      same = same &&
             g_stock.cipher(stock, mode, key, kKeyBytes, iv, page.data(), int(page.size()), a.data()) == SQLITE_OK &&
             keptCipher(kept, mode, key, kKeyBytes, iv, page.data(), int(page.size()), b.data()) == SQLITE_OK && a == b;
    }
    for (const int algorithm : {kHmacSha512, kHmacSha256, kHmacSha1}) {
      unsigned char number[4] = {7, 0, 0, 0};
      same =
          same &&
          g_stock.hmac(stock, algorithm, key, kKeyBytes, page.data(), int(page.size()), number, 4, a.data()) ==
              SQLITE_OK &&
          keptHmac(kept, algorithm, key, kKeyBytes, page.data(), int(page.size()), number, 4, b.data()) == SQLITE_OK &&
          std::memcmp(a.data(), b.data(), digestBytes(algorithm)) == 0;
    }
  }
  if (kept) keptCtxFree(&kept);
  if (stock) g_stock.ctx_free(&stock);
  OPENSSL_cleanse(key, sizeof key);
  return same;
}

// SQLCipher frees its registered provider when its last keyed connection
// closes and registers the stock one again at the next. A keyed in-memory
// connection kept for the process's lifetime holds that count above zero; its
// key is random and it holds no data.
bool holdActivation() {
  static sqlite3* anchor = nullptr;
  if (sqlite3_open_v2(":memory:", &anchor, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(anchor);
    anchor = nullptr;
    return false;
  }
  unsigned char raw[kKeyBytes];
  if (RAND_bytes(raw, sizeof raw) != 1) return false;
  char statement[] = "PRAGMA key = \"x'0000000000000000000000000000000000000000000000000000000000000000'\";";
  static const char kHex[] = "0123456789abcdef";
  char* digits = std::strchr(statement, '\'') + 1;
  for (int i = 0; i < kKeyBytes; ++i) {
    digits[2 * i] = kHex[raw[i] >> 4];
    digits[2 * i + 1] = kHex[raw[i] & 15];
  }
  const bool keyed = sqlite3_exec(anchor, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
  OPENSSL_cleanse(raw, sizeof raw);
  OPENSSL_cleanse(statement, sizeof statement);
  return keyed && sqlcipher_get_provider() != nullptr;
}

void install() {
  const char* reason = nullptr;
  if (!installedVersionFits()) {
    reason = "another SQLCipher release than the one its provider table was written for";
  } else if (!holdActivation()) {
    reason = "no lasting keyed connection";
  } else if (!stockTableFits()) {
    reason = "another provider table size";
  } else if (!(g_aes = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr)) ||
             !(g_hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr))) {
    reason = "AES-256-CBC or HMAC not available";
  } else if (!sameAsStock()) {
    reason = "other bytes than the stock provider's";
  }
  if (!reason) {
    auto* provider = static_cast<SqlcipherProvider*>(sqlcipher_malloc(sizeof(SqlcipherProvider)));
    if (!provider) {
      reason = "no memory";
    } else {
      fillKept(*provider);
      // Frees the stock table SQLCipher registered itself (with its own
      // allocator, as ours came from) and takes ours.
      if (sqlcipher_register_provider(provider) != SQLITE_OK) reason = "refused";
    }
  }
  if (reason) {
    char* version = sqlcipher_version();
    log(QStringLiteral("⚠️ SQLCipher %1: page crypto stays the stock provider's (%2)")
            .arg(QString::fromUtf8(version ? version : "?"), QString::fromUtf8(reason)));
    sqlite3_free(version);
  }
}

}  // namespace

bool pageCipherFitsRelease(const char* version) {
  if (!version) return false;
  const size_t n = std::strlen(kLayoutVersion);
  // "4.6.1 community": the number, then the build's name.
  return std::strncmp(version, kLayoutVersion, n) == 0 && (version[n] == '\0' || version[n] == ' ');
}

void usePageCipher() {
  static std::once_flag once;
  std::call_once(once, install);
}

}  // namespace tolvane
