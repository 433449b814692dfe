#pragma once
// The crypto SQLCipher runs for every page of every encrypted file, the
// program's and the embedded backend's: the same AES-256-CBC and HMAC as
// SQLCipher's own OpenSSL provider, so the file format is unchanged, but with
// the cipher and the MAC fetched once per process and a connection's keyed
// cipher and MAC contexts kept while its key stays the same. The stock
// provider fetches both and makes new contexts for every page, which was a
// large share of a page's processor time. Key derivation and random bytes
// stay the stock provider's.
//
// Call usePageCipher() before the first encrypted file is opened (the open
// paths do); later calls return at once. Connections opened before keep the
// stock provider for their lifetime. When the installed SQLCipher is not the
// release whose provider table this was written for, the stock provider stays
// in use (logged once).

namespace tolvane {

void usePageCipher();

// Whether SQLCipher's version text (`sqlcipher_version()`, "4.6.1 community")
// names the release whose provider table the kept provider was written for.
bool pageCipherFitsRelease(const char* version);

// The name `PRAGMA cipher_provider` reports for a connection using it.
inline constexpr const char* kPageCipherProviderName = "openssl-kept-contexts";

}  // namespace tolvane
