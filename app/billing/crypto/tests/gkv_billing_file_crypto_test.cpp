// The signed and encrypted billing file: checked by the openssl tool from
// outside (decrypt, verify, the algorithm identifiers), the trust centre's
// key list, the practice's key container, and the encryption over the
// local backend with the practice's certificate row.

#include "../../../data/tests/RepositoryFixture.h"
#include "TestPki.h"

#include "billing/crypto/GkvBillingFileCrypto.h"
#include "billing/crypto/GkvKeyContainer.h"
#include "billing/crypto/GkvKeyList.h"
#include "billing/crypto/GkvPracticeKeys.h"
#include "billing/crypto/Pkcs7Envelope.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// The content is chosen to show any change on the way: a CRLF that a text conversion would alter,
// a run long enough to span many cipher blocks, and three closing bytes that are not valid UTF-8.
// The explicit length 3 belongs to that last literal.
const QByteArray kFile = QByteArray("UNB+UNOC:3+300000001+109900001+260105:1000+00007++SL0'\r\n") + QByteArray(1000, 'X') +
                         QByteArray("\xE4\xF6\xFC", 3);

// A key container as the practice's key creation would write it.
QString sealKeyContainer(const QByteArray& pkcs8, const QString& password, qint64 m = 64 * 1024, qint64 t = 3,
                         int saltBytes = 16, int version = 1, const char* kdf = "argon2id") {
  // The salt takes the requested length, so that a test can also write a container with a salt the
  // reader refuses.
  QByteArray salt(saltBytes, '\0');
  randombytes_buf(salt.data(), size_t(salt.size()));
  QByteArray key(32, '\0');
  const QByteArray secret = password.toUtf8();
  // Containers the reader must refuse anyway are sealed under a random key.
  if (saltBytes == 16 && m >= 64 * 1024 && m <= 1024 * 1024 && t >= 3) {
    // libsodium wants the memory in bytes while m counts KiB, so 64 * 1024 becomes 64 MiB. It
    // reads exactly 16 bytes of salt whatever the array holds, so the condition above also keeps a
    // shorter salt from being read past its end.
    EXPECT_EQ(crypto_pwhash(reinterpret_cast<unsigned char*>(key.data()), 32, secret.constData(), quint64(secret.size()),
                            reinterpret_cast<const unsigned char*>(salt.constData()), quint64(t), size_t(m) * 1024,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
  }
  const QByteArray iv = randomBytes(12);
  // GCM yields as many bytes as it is given, so the extra 16 are just room; the array is cut to
  // the written length below.
  QByteArray ct(pkcs8.size() + 16, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  int last = 0;
  // The cipher is chosen first without key or IV, because the IV length has to be set before the
  // IV itself is handed over in the second call.
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
  EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                     reinterpret_cast<const unsigned char*>(iv.constData()));
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(ct.data()), &n,
                    reinterpret_cast<const unsigned char*>(pkcs8.constData()), int(pkcs8.size()));
  // Final writes behind the n bytes already there and completes the tag, which can be fetched from
  // the context only after this call.
  EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(ct.data()) + n, &last);
  ct.truncate(n + last);
  QByteArray tag(16, '\0');
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
  EVP_CIPHER_CTX_free(ctx);
  // The tag travels appended to the ciphertext, not in a field of its own: 23 bytes of key give a
  // ct of 39 bytes before Base64. m and t are written as passed in, so a refused cost reaches the
  // reader unchanged.
  const Json o = {{"v", version},  {"kdf", kdf}, {"salt", salt.toBase64().toStdString()},
                  {"m", m},        {"t", t},     {"iv", iv.toBase64().toStdString()},
                  {"ct", (ct + tag).toBase64().toStdString()}};
  return QString::fromStdString(o.dump());
}

// The way back runs in two steps that depend on each other: the tool decrypts the envelope into
// signed.der, then verifies that file and writes the content out. Each step asserts its exit code,
// since the next one would otherwise work on a missing file.
TEST(GkvEnvelope, TheOpensslToolDecryptsItAndVerifiesTheSignatureOverTheExactFile) {
  NEED_PKI();
  // The recipient comes before the signer in the argument list, and both have the same type, so
  // the compiler would not notice a swap.
  const QByteArray envelope = signAndEnvelope(kFile, parseCertificate(pki.certificateDer(QStringLiteral("office"))),
                                              parseCertificate(pki.certificateDer(QStringLiteral("practice"))),
                                              parsePkcs8RsaPrivateKey(pki.keyDer(QStringLiteral("practice"))));
  testing::writeAllTo(pki.path(QStringLiteral("envelope.p7m")), envelope);
  const testing::ToolResult decrypted =
      testing::runOpenssl({"cms", "-decrypt", "-inform", "DER", "-in", "envelope.p7m", "-recip", "office.pem", "-inkey",
                           "office.key", "-out", "signed.der"},
                          pki.dir.path());
  ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err.toStdString();
  // The practice certificate is taken from the signed data itself and checked against the test
  // root. -binary keeps the tool from translating line ends, without which the byte comparison
  // below would not be reliable.
  const testing::ToolResult verified =
      testing::runOpenssl({"cms", "-verify", "-inform", "DER", "-in", "signed.der", "-binary", "-CAfile", "ca.pem", "-out",
                           "content.bin"},
                          pki.dir.path());
  ASSERT_EQ(verified.exitCode, 0) << verified.err.toStdString();
  EXPECT_EQ(testing::readAllOf(pki.path(QStringLiteral("content.bin"))), kFile);

  // The other office's key opens nothing.
  EXPECT_NE(testing::runOpenssl({"cms", "-decrypt", "-inform", "DER", "-in", "envelope.p7m", "-recip", "other-office.pem",
                                 "-inkey", "other-office.key", "-out", "nothing.der"},
                                pki.dir.path())
                .exitCode,
            0);

  // The outer structure is read from the envelope and the inner one from the decrypted file,
  // because the signature's identifiers are hidden inside the ciphertext of the envelope.
  const QByteArray outer =
      testing::runOpenssl({"asn1parse", "-inform", "DER", "-in", "envelope.p7m"}, pki.dir.path()).out;
  for (const char* name : {"pkcs7-envelopedData", "rsaesOaep", "mgf1", "sha256", "aes-256-cbc", "pkcs7-data"})
    EXPECT_NE(outer.indexOf(name), -1) << name << "\n" << outer.toStdString();
  const QByteArray inner = testing::runOpenssl({"asn1parse", "-inform", "DER", "-in", "signed.der"}, pki.dir.path()).out;
  for (const char* name : {"pkcs7-signedData", "rsassaPss", "mgf1", "sha256", "pkcs7-data"})
    EXPECT_NE(inner.indexOf(name), -1) << name;
  // No signed attributes: the signer info ends with the signature itself.
  EXPECT_EQ(inner.indexOf("contentType"), -1);
  // CMS demands both contentType and messageDigest as soon as there are signed attributes, so the
  // absence of the two names shows there are none and that the signature covers the content
  // directly.
  EXPECT_EQ(inner.indexOf("messageDigest"), -1);
}

ParsedCertificate withOu(const char* ou) {
  ParsedCertificate c;
  c.subject = {{QStringLiteral("2.5.4.3"), QStringLiteral("IK111111111")}, {QStringLiteral("2.5.4.11"), QString::fromLatin1(ou)}};
  return c;
}

// The whole OU has to match, with capital letters: eight digits, ten digits or a letter in front
// give no IK, not a shortened or trimmed one.
TEST(GkvKeyList, TheIkIsTheOuOfIkAndNineDigits) {
  const struct {
    const char* ou;
    std::optional<QString> ik;
  } cases[] = {
      {"IK123456789", QStringLiteral("123456789")},
      {"IK12345678", std::nullopt},
      {"ik123456789", std::nullopt},
      {"IK1234567890", std::nullopt},
      {"XIK123456789", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(certificateIk(withOu(c.ou)), c.ik) << c.ou;
}

TEST(GkvKeyList, ReadsPemPkcs7AndBareBase64BlocksAndSkipsAnUnreadableOne) {
  NEED_PKI();
  // crl2pkcs7 with -nocrl packs the two certificates into one PKCS #7 block without a signature,
  // so a single PEM block has to yield two certificates.
  const testing::ToolResult bundle = testing::runOpenssl(
      {"crl2pkcs7", "-nocrl", "-certfile", "office-short.pem", "-certfile", "other-office.pem"}, pki.dir.path());
  ASSERT_EQ(bundle.exitCode, 0);
  // A block that is no certificate of the profile.
  const QByteArray broken = QByteArray("-----BEGIN CERTIFICATE-----\n") +
                            derSequence({derSequence({derInteger(qint64(1))})}).toBase64() +
                            "\n-----END CERTIFICATE-----\n";
  // The unreadable block stands in the middle, so the test also notices a reader that stops at it
  // and loses what follows.
  const QString pemList = QString::fromLatin1(pki.pem(QStringLiteral("office")) + broken + bundle.out);
  const QList<ParsedCertificate> fromPem = parsePemCertificates(pemList);
  // One certificate from the office block and two from the bundle; the broken block adds nothing.
  // This has to be an ASSERT because the list is indexed right after it.
  ASSERT_EQ(fromPem.size(), 3);
  EXPECT_EQ(certificateIk(fromPem[0]), QStringLiteral("123456789"));
  EXPECT_EQ(certificateIk(fromPem[2]), QStringLiteral("987654321"));

  // Blocks without PEM markers are told apart by blank lines. The separator here uses CRLF and a
  // line of spaces, and the trailing empty lines must not count as further blocks.
  const QString bare = QString::fromLatin1(pki.certificateDer(QStringLiteral("office")).toBase64()) +
                       QStringLiteral("\r\n   \r\n") +
                       QString::fromLatin1(pki.certificateDer(QStringLiteral("other-office")).toBase64()) +
                       QStringLiteral("\n\n\n");
  EXPECT_EQ(parsePemCertificates(bare).size(), 2);

  // Of the IK's certificates the one valid longest; an expired one never.
  const DateTime now = DateTime::now();
  // Entries 0 and 1 both carry this IK and are valid now, one for 365 days and the other for 30,
  // so the first has to win.
  const std::optional<ParsedCertificate> chosen = latestValidCertificateFor(fromPem, QStringLiteral("123456789"), now);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->der, pki.certificateDer(QStringLiteral("office")));
  // Alone, the 30-day certificate is good enough today; 60 days on it has run out and there is no
  // answer at all.
  const QList<ParsedCertificate> shortOnly = {fromPem[1]};
  EXPECT_TRUE(latestValidCertificateFor(shortOnly, QStringLiteral("123456789"), now));
  EXPECT_FALSE(latestValidCertificateFor(shortOnly, QStringLiteral("123456789"), now.addDays(60)));
}

// The second password differs in the case of one letter. It derives another key, under which the
// GCM tag does not match, and that must surface as the exception for a wrong password, distinct
// from the one for a bad format.
TEST(GkvKeyContainer, OpensWithTheRightPasswordOnly) {
  const QByteArray pkcs8 = "ein privater Schlüssel";
  const QString container = sealKeyContainer(pkcs8, QStringLiteral("Abrechnung-2026!"));
  EXPECT_EQ(decryptKeyContainer(container, QStringLiteral("Abrechnung-2026!")), pkcs8);
  EXPECT_THROW(decryptKeyContainer(container, QStringLiteral("abrechnung-2026!")), WrongBillingPasswordException);
}

// Each sealed case departs from an acceptable container in one value, so a refusal can be pinned
// to that value. The upper bound is tested one KiB above 1 GiB, the lower ones with half the
// memory, one pass less and half the salt.
TEST(GkvKeyContainer, RefusesOtherFormatsAndCostsOutsideTheFloors) {
  const QByteArray pkcs8 = "Schlüssel";
  const struct {
    const char* what;
    QString container;
  } cases[] = {
      {"version 2", sealKeyContainer(pkcs8, QStringLiteral("pw"), 64 * 1024, 3, 16, 2)},
      {"another derivation", sealKeyContainer(pkcs8, QStringLiteral("pw"), 64 * 1024, 3, 16, 1, "scrypt")},
      {"a salt of 8 bytes", sealKeyContainer(pkcs8, QStringLiteral("pw"), 64 * 1024, 3, 8)},
      {"32 MiB", sealKeyContainer(pkcs8, QStringLiteral("pw"), 32 * 1024, 3)},
      {"two passes", sealKeyContainer(pkcs8, QStringLiteral("pw"), 64 * 1024, 2)},
      {"more than 1 GiB", sealKeyContainer(pkcs8, QStringLiteral("pw"), 1024 * 1024 + 1, 3)},
      {"no JSON", QStringLiteral("v=1")},
  };
  // All cases share one message, including the text that is not JSON, so a parse error must not
  // escape as an exception of the JSON library.
  for (const auto& c : cases) {
    try {
      decryptKeyContainer(c.container, QStringLiteral("pw"));
      ADD_FAILURE() << c.what;
    } catch (const DerFormatError& e) {
      EXPECT_STREQ(e.what(), "Unbekanntes Schlüsselcontainer-Format") << c.what;
    }
  }
}

// The fixture feeds the encryption through callbacks, so a test moves the trust root or the clock
// by setting a field. A wrong state is then read off as the text of the exception.
class GkvFileEncryptionTest : public testing::RepositoryTest {
 protected:
  // Path of the root certificate file; it starts out empty, which the tests use as "no trust root
  // configured".
  QString trustRoot;
  std::optional<DateTime> now;  // none: the clock's
  void SetUp() override { signIn(); }

  GkvBillingFileCrypto crypto() {
    // The callbacks capture the fixture and read its fields when called, so a change to trustRoot
    // or now also reaches an object built earlier. The object must not outlive the test for the
    // same reason.
    return GkvBillingFileCrypto(QPointer<BackendClient>(&client), [this] { return office(); },
                                [this] { return trustRoot; }, [this] { return now.value_or(DateTime::now()); });
  }
  // The row goes straight into the test backend under the list's fixed name; content is the text
  // of the PEM blocks.
  void storeKeyList(const QByteArray& content) {
    fx.backend().insertRow(QStringLiteral("gkv_key_list"),
                           Json{{"name", "annahme-rsa4096.key"}, {"content", content.toStdString()}});
  }
  // Status and end date describe the row alone: the certificate inside is the same 365-day one
  // whatever notAfter says, which lets a test set the two against each other. Tests that call this
  // repeatedly rely on the row saved last being the one that counts.
  void storeCertificate(const testing::TestPki& pki, const char* status, const DateTime& notAfter) {
    Json row = {{"office_id", office()},
                {"status", status},
                {"key_container", sealKeyContainer(pki.keyDer(QStringLiteral("practice")), QStringLiteral("richtig"))
                                      .toStdString()},
                {"certificate_der", pki.certificateDer(QStringLiteral("practice")).toBase64().toStdString()},
                {"certificate_not_before", DateTime::now().addDays(-1).toUtc().toIso8601String().toStdString()},
                {"certificate_not_after", notAfter.toUtc().toIso8601String().toStdString()}};
    await(crypto().store().save(row));
  }
  // Returns the message of the failure, or an empty string if the encryption went through. Each
  // call builds a new object, so a key list held by an earlier one cannot influence the result.
  QString failureOf(const QString& ik, const QString& password = QStringLiteral("richtig")) {
    GkvBillingFileCrypto c = crypto();
    try {
      await(c.encryptForAcceptanceOffice(kFile, password, ik));
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }
};

// Every step repairs one cause and expects the next message, so the sequence of the checks is
// itself under test and the statements cannot be reordered freely.
TEST_F(GkvFileEncryptionTest, ChecksTheCertificateTheTrustAnchorAndTheKeyListBeforeThePassword) {
  NEED_PKI();
  const QString ik = QStringLiteral("123456789");
  EXPECT_EQ(failureOf(ik), QStringLiteral("Die Praxis hat noch kein Zertifikat — erst Schlüssel erzeugen, Antrag stellen "
                                          "und das Zertifikat einspielen."));
  const QString expired = QStringLiteral("Das Zertifikat der Praxis ist abgelaufen oder gesperrt — ein Folgeantrag ist nötig.");
  // Here the date is fine and the status is not; the next row turns that around. Both have to lead
  // to the same message.
  storeCertificate(pki, "requested", DateTime::now().addDays(300));
  EXPECT_EQ(failureOf(ik), expired);
  storeCertificate(pki, "certified", DateTime::now().addDays(-1));
  EXPECT_EQ(failureOf(ik), expired);
  // The row says "valid for years", the certificate itself ran out after 365 days.
  storeCertificate(pki, "certified", DateTime::now().addDays(900));
  // Day 400 lies within the row's 900 days but beyond the certificate's 365, so a check of the row
  // alone would let it pass.
  now = DateTime::now().addDays(400);
  EXPECT_EQ(failureOf(ik), expired);
  // Back to the real clock, or every expectation below would stop at the expired certificate.
  now.reset();

  // What is missing is named with where it is loaded.
  EXPECT_EQ(failureOf(ik), QString::fromUtf8(gkvpracticekeys::kNoTrustRoot));
  EXPECT_TRUE(failureOf(ik).contains(QStringLiteral("gkv_trust_root")));
  trustRoot = pki.path(QStringLiteral("ca.pem"));
  // With the root in place the missing key list is the next obstacle, although the password has
  // not been looked at yet.
  EXPECT_EQ(failureOf(ik), QString::fromUtf8("Die Schlüsselliste des Trust Centers (annahme-rsa4096.key) ist nicht "
                                             "geladen — sie gehört nach assets/data des Programms oder an die Option "
                                             "--key-list des Servers, siehe docs/statutory-billing.md."));
  const QString noKey = QStringLiteral("Für die Datenannahmestelle 123456789 steht kein gültiger Schlüssel in der "
                                       "Schlüsselliste des Trust Centers.");
  // A certificate of the office's IK that the trust centre did not sign is never used.
  storeKeyList(pki.pem(QStringLiteral("other-office")));
  // The list can be read now, but the certificate in it belongs to 987654321, so there is none for
  // the IK asked for.
  EXPECT_EQ(failureOf(ik), noKey);
  // For this IK the list does hold a certificate signed by the root. All earlier checks pass, and
  // the wrong password is at last what fails.
  EXPECT_EQ(failureOf(QStringLiteral("987654321"), QStringLiteral("falsch")), QStringLiteral("Das Abrechnungs-Passwort ist falsch."));
}

TEST_F(GkvFileEncryptionTest, AnOfficeKeyNobodyVouchesForIsRefused) {
  NEED_PKI();
  trustRoot = pki.path(QStringLiteral("ca.pem"));
  storeCertificate(pki, "certified", DateTime::now().addDays(300));
  // This certificate is in date and carries the IK asked for, but it signed itself and does not
  // lead to the test root. The message is the same as for an office that is not in the list.
  storeKeyList(pki.pem(QStringLiteral("stranger")));
  EXPECT_EQ(failureOf(QStringLiteral("555555555")),
            QStringLiteral("Für die Datenannahmestelle 555555555 steht kein gültiger Schlüssel in der Schlüsselliste des "
                           "Trust Centers."));
}

TEST_F(GkvFileEncryptionTest, EncryptsForTheOfficeOfTheKeyListThatTheToolThenOpens) {
  NEED_PKI();
  trustRoot = pki.path(QStringLiteral("ca.pem"));
  storeCertificate(pki, "certified", DateTime::now().addDays(300));
  // One object serves the whole test, unlike in failureOf, because the holding of the key list
  // between calls is part of what is checked.
  GkvBillingFileCrypto c = crypto();
  // No list yet: nothing is held, so the list stored afterwards is read.
  EXPECT_TRUE(await(c.loadKeyList()).isEmpty());
  // The first block is far too short to be a certificate and has to be skipped. The 30-day
  // certificate stands before the 365-day one, so taking the first match would encrypt for the
  // wrong key and the tool could not open the result with office.key.
  storeKeyList(QByteArray("-----BEGIN CERTIFICATE-----\nMAMCAQE=\n-----END CERTIFICATE-----\n") +
               pki.pem(QStringLiteral("office-short")) + pki.pem(QStringLiteral("office")));
  const QByteArray envelope = await(c.encryptForAcceptanceOffice(kFile, QStringLiteral("richtig"), QStringLiteral("123456789")));
  testing::writeAllTo(pki.path(QStringLiteral("service.p7m")), envelope);
  // The longer valid of the office's two certificates is the recipient.
  ASSERT_EQ(testing::runOpenssl({"cms", "-decrypt", "-inform", "DER", "-in", "service.p7m", "-recip", "office.pem",
                                 "-inkey", "office.key", "-out", "service-signed.der"},
                                pki.dir.path())
                .exitCode,
            0);
  // Decrypting shows the right recipient; verifying shows that the private key from the stored
  // container fits the practice certificate in the row.
  const testing::ToolResult verified = testing::runOpenssl(
      {"cms", "-verify", "-inform", "DER", "-in", "service-signed.der", "-binary", "-CAfile", "ca.pem", "-out", "service.bin"},
      pki.dir.path());
  ASSERT_EQ(verified.exitCode, 0) << verified.err.toStdString();
  EXPECT_EQ(testing::readAllOf(pki.path(QStringLiteral("service.bin"))), kFile);
  // The list, once it held certificates, stays held as read.
  EXPECT_EQ(await(c.loadKeyList()).size(), 2);
  // Two are the office's short and long certificates; the unreadable first block is not counted,
  // and asking again gives the same number.
  EXPECT_EQ(await(c.loadKeyList()).size(), 2);
}

}  // namespace
}  // namespace tolvane
