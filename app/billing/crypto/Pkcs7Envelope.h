#pragma once
// The signed and enveloped structures a billing file travels in: the file
// signed with the practice's key (RSASSA-PSS, SHA-256, salt 32, no signed
// attributes, the signer's certificate only), then encrypted for one data
// acceptance office (AES-256-CBC under a fresh key, the key wrapped with
// RSAES-OAEP/SHA-256). The layout is written by our own DER writer so every
// byte is the profile's; the crypto library only computes.

#include "billing/crypto/Der.h"

#include <QByteArray>

namespace tolvane {

// A failure of the crypto library, with its own error text.
class CryptoLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

QByteArray buildSignedData(const QByteArray& content, const ParsedCertificate& signer, const RsaPrivateKey& key);
QByteArray buildEnvelopedData(const QByteArray& content, const ParsedCertificate& recipient);
QByteArray signAndEnvelope(const QByteArray& content, const ParsedCertificate& recipient,
                           const ParsedCertificate& signer, const RsaPrivateKey& key);

// n bytes of the platform's secure random generator.
QByteArray randomBytes(int n);

// The algorithm identifiers as the profile writes them.
QByteArray sha256Identifier();
QByteArray mgf1Sha256Identifier();
QByteArray rsaesOaepIdentifier();
QByteArray rsassaPssIdentifier();
QByteArray aes256CbcIdentifier(const QByteArray& iv);
QByteArray issuerAndSerialNumber(const ParsedCertificate& certificate);

}  // namespace tolvane
