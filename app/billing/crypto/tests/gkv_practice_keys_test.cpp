// The practice's own key pair, certificate request and certificate import:
// the request checked by the openssl tool, signed by a test trust centre
// made in the test, imported back and then used to sign a billing file that
// the tool opens and verifies.

#include "../../../data/tests/RepositoryFixture.h"
#include "TestPki.h"

#include "billing/crypto/GkvBillingFileCrypto.h"
#include "billing/crypto/GkvKeyList.h"
#include "billing/crypto/GkvPracticeCertificates.h"
#include "billing/crypto/GkvPracticeKeys.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// The first test looks for all three texts unchanged in the tool's output, so the umlauts and the
// ampersand also prove the character encoding of the request. The first text has the nine digits
// that generatePracticeKeys demands.
const GkvRequestSubject kSubject{QStringLiteral("300000001"), QStringLiteral("Praxis Müller & Söhne"),
                                 QStringLiteral("Jörg Müller")};

// One key for the tests that need no fresh one (2048 bits keeps them quick).
const RsaPrivateKey& sharedKey() {
  // Made on the first call and kept until the process ends, so the tests here that call it work
  // with the same key. A test that needs two different keys has to generate its own.
  static const RsaPrivateKey key = generateRsaPrivateKey(2048);
  return key;
}

// The request signed by a CA of the test world; the certificate's path.
QString signRequest(testing::TestPki& pki, const QByteArray& requestDer, const QString& name, const char* ca = "ca",
                    int days = 365) {
  // The name serves for the request file and the certificate, and openssl runs inside pki.dir, so
  // relative names suffice there. Two calls with one name in the same directory overwrite each
  // other, which is why the import test uses "own" and "own-foreign".
  testing::writeAllTo(pki.path(name + QStringLiteral(".p10")), requestDer);
  const testing::ToolResult r = testing::runOpenssl(
      {"x509", "-req", "-inform", "DER", "-in", name + ".p10", "-CA", QString::fromLatin1(ca) + ".pem", "-CAkey",
       QString::fromLatin1(ca) + ".key", "-set_serial", "4711", "-days", QString::number(days), "-out", name + ".pem"},
      pki.dir.path());
  // An ASSERT would not compile in a function that returns a value. After a failure the path is
  // still returned, and the caller goes on with whatever it finds there.
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return pki.path(name + QStringLiteral(".pem"));
}

// The tool's own verdict: its exit code stays 0 on a bad self-signature.
bool selfSignatureOk(const testing::ToolResult& r) {
  // Both output streams are searched, so it does not matter which one the tool writes its verdict
  // to.
  return r.exitCode == 0 && (r.out + r.err).contains("verify OK") && !(r.out + r.err).contains("verify failure");
}

TEST(GkvPracticeKeys, TheRequestIsSignedByTheNewKeyAndNamesThePractice) {
  NEED_PKI();
  const QByteArray request = buildCertificationRequest(kSubject, sharedKey());
  testing::writeAllTo(pki.path(QStringLiteral("request.p10")), request);
  // The utf8 name option keeps the umlauts readable instead of escaped, and sep_comma_plus prints
  // no blanks around the equals sign. The searches for "C=DE" and the other parts below depend on
  // both.
  const testing::ToolResult verified = testing::runOpenssl(
      {"req", "-verify", "-inform", "DER", "-in", "request.p10", "-noout", "-subject", "-nameopt", "utf8,sep_comma_plus"},
      pki.dir.path());
  ASSERT_EQ(verified.exitCode, 0) << verified.err.toStdString();
  EXPECT_TRUE(selfSignatureOk(verified));
  const QString subject = QString::fromUtf8(verified.out + verified.err);
  EXPECT_TRUE(subject.contains(QStringLiteral("C=DE"))) << subject.toStdString();
  EXPECT_TRUE(subject.contains(QStringLiteral("O=Praxis Müller & Söhne"))) << subject.toStdString();
  EXPECT_TRUE(subject.contains(QStringLiteral("OU=IK300000001"))) << subject.toStdString();
  EXPECT_TRUE(subject.contains(QStringLiteral("CN=Jörg Müller"))) << subject.toStdString();
  const QByteArray parsed = testing::runOpenssl({"asn1parse", "-inform", "DER", "-in", "request.p10"}, pki.dir.path()).out;
  EXPECT_NE(parsed.indexOf("sha256WithRSAEncryption"), -1) << parsed.toStdString();

  // A changed byte in the signed part breaks the signature.
  QByteArray broken = request;
  // The text stands in the DER as plain bytes, so it can be found directly. Two bytes further on
  // is the first digit: "IK300000001" becomes "IK900000001". The length stays the same, so the
  // structure can still be parsed and the signature is what no longer fits.
  broken[broken.indexOf("IK300000001") + 2] = '9';
  testing::writeAllTo(pki.path(QStringLiteral("broken.p10")), broken);
  EXPECT_FALSE(
      selfSignatureOk(testing::runOpenssl({"req", "-verify", "-inform", "DER", "-in", "broken.p10", "-noout"}, pki.dir.path())));
}

TEST(GkvPracticeKeys, TheNewKeyIsAReadablePkcs8KeyAndItsContainerOpensWithThePasswordOnly) {
  NEED_PKI();
  testing::writeAllTo(pki.path(QStringLiteral("made.der")), sharedKey().pkcs8);
  // The tool gets no password, so it also shows that pkcs8 is the plain key. The check option
  // tests the numbers of the key against each other, beyond mere parsing.
  const testing::ToolResult checked = testing::runOpenssl(
      {"pkey", "-inform", "DER", "-in", "made.der", "-check", "-noout"}, pki.dir.path());
  EXPECT_EQ(checked.exitCode, 0) << checked.err.toStdString();

  const QString container = encryptKeyContainer(sharedKey().pkcs8, QStringLiteral("Abrechnung 2026!"));
  const Json o = Json::parse(container.toStdString());
  EXPECT_EQ(o.at("m").get<qint64>(), 64 * 1024);
  EXPECT_EQ(o.at("t").get<qint64>(), 3);
  // The 12 counts decoded bytes; the base64 text in the container has 16 characters.
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(o.at("iv").get<std::string>())).size(), 12);
  EXPECT_EQ(decryptKeyContainer(container, QStringLiteral("Abrechnung 2026!")), sharedKey().pkcs8);
  // The password lacks just the final exclamation mark. A near miss must end in the dedicated
  // exception, never in returned bytes.
  EXPECT_THROW(decryptKeyContainer(container, QStringLiteral("Abrechnung 2026")), WrongBillingPasswordException);
  // Two sealings of one key share neither salt nor nonce.
  const Json again = Json::parse(encryptKeyContainer(sharedKey().pkcs8, QStringLiteral("x")).toStdString());
  // The one-character password is accepted here: the minimum of 8 characters is enforced by
  // generatePracticeKeys, not by encryptKeyContainer.
  EXPECT_NE(again.at("salt"), o.at("salt"));
  EXPECT_NE(again.at("iv"), o.at("iv"));
}

// Each case spoils one input and leaves the others valid, so the message names the rule that was
// broken. The texts are compared whole, and a reworded message has to be changed here too.
TEST(GkvPracticeKeys, BadSubjectsAndShortPasswordsAreRefusedBeforeAnyKeyIsMade) {
  struct Case {
    GkvRequestSubject subject;
    QString password;
    QString message;
  };
  // The edges covered are eight digits, nine characters with a letter at the end, a practice name
  // of blanks only, a null contact name, and a password of seven characters, one below the
  // minimum.
  const QList<Case> cases{
      {{QStringLiteral("30000001"), QStringLiteral("P"), QStringLiteral("K")}, QStringLiteral("langes Passwort"),
       QStringLiteral("Das IK der Praxis muss aus neun Ziffern bestehen.")},
      {{QStringLiteral("30000000a"), QStringLiteral("P"), QStringLiteral("K")}, QStringLiteral("langes Passwort"),
       QStringLiteral("Das IK der Praxis muss aus neun Ziffern bestehen.")},
      {{QStringLiteral("300000001"), QStringLiteral("  "), QStringLiteral("K")}, QStringLiteral("langes Passwort"),
       QStringLiteral("Der Name der Praxis fehlt.")},
      {{QStringLiteral("300000001"), QStringLiteral("P"), QString()}, QStringLiteral("langes Passwort"),
       QStringLiteral("Bitte den Namen der Ansprechperson angeben.")},
      {kSubject, QStringLiteral("1234567"), QStringLiteral("Das Abrechnungs-Passwort braucht mindestens 8 Zeichen.")},
  };
  for (const Case& c : cases) {
    try {
      generatePracticeKeys(c.subject, c.password, 2048);
      // Reached when nothing was thrown. It records the failure without leaving the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << c.message.toStdString();
    } catch (const GkvCertificateException& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
    }
  }
}

TEST(GkvPracticeKeys, AnImportedCertificateMustCarryTheRequestsKeyAndChainToTheRoot) {
  NEED_PKI();
  // The check gets the public half only; the private key is not needed to recognise the
  // certificate that belongs to it.
  const QByteArray spki = rsaSubjectPublicKeyInfo(sharedKey().modulus, sharedKey().publicExponent);
  const QByteArray request = buildCertificationRequest(kSubject, sharedKey());
  // Both certificates come from the same request and so carry the right key. The second differs in
  // its signer, which lets the case below fail on the chain and not on the key.
  const QByteArray good = testing::readAllOf(signRequest(pki, request, QStringLiteral("own")));
  const QByteArray foreign = testing::readAllOf(signRequest(pki, request, QStringLiteral("own-foreign"), "stranger"));
  const QList<QByteArray> root = readTrustAnchors(pki.path(QStringLiteral("ca.pem")));
  // With an empty list the cases that pass root would run without any anchor and report the wrong
  // reason, so the test stops here.
  ASSERT_FALSE(root.isEmpty());
  const DateTime now = DateTime::now();
  struct Case {
    const char* what;
    QByteArray file;
    QList<QByteArray> anchors;
    DateTime at;
    const char* message;
  };
  // signRequest gives the certificate 365 days from now. At now plus 400 it ended about 35 days
  // before, and at now minus 2 it has not begun.
  const QList<Case> cases{
      {"not a certificate", QByteArray("hallo"), root, now, gkvpracticekeys::kNoCertificateInFile},
      {"another practice's certificate", pki.pem(QStringLiteral("practice")), root, now, gkvpracticekeys::kKeyMismatch},
      {"no root configured", good, {}, now, gkvpracticekeys::kNoTrustRoot},
      {"signed by someone else", foreign, root, now, gkvpracticekeys::kUntrusted},
      {"expired", good, root, now.addDays(400), gkvpracticekeys::kNotValidNow},
      {"not yet valid", good, root, now.addDays(-2), gkvpracticekeys::kNotValidNow},
  };
  for (const Case& c : cases) {
    try {
      checkPracticeCertificate(spki, c.file, c.anchors, c.at);
      ADD_FAILURE() << c.what;
    } catch (const GkvCertificateException& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.message)) << c.what;
    }
  }

  // PEM and DER of the right certificate both import; the file may carry
  // the trust centre's certificates besides.
  const QByteArray der = testing::pemBody(good);
  // In the third file the CA certificate comes first, yet the practice's own must be returned.
  // Taking the first certificate of a file would therefore fail here.
  for (const QByteArray& file : {good, der, pki.pem(QStringLiteral("ca")) + good}) {
    const GkvImportedCertificate imported = checkPracticeCertificate(spki, file, root, now);
    EXPECT_EQ(imported.certificate.der, der);
    EXPECT_EQ(imported.rowChanges.at("status"), "certified");
    // The serial is stored in hexadecimal: signRequest sets 4711, which is 0x1267.
    EXPECT_EQ(imported.rowChanges.at("certificate_serial"), "1267");
    EXPECT_EQ(imported.rowChanges.at("certificate_der"), der.toBase64().toStdString());
  }
}

class GkvPracticeCertificateFlowTest : public testing::RepositoryTest {
 protected:
  // Read through a lambda at the time of use, so a test can set it after it has created the flow
  // object. It starts empty, which stands for no configured root.
  QString trustRoot;
  void SetUp() override { signIn(); }
  GkvPracticeCertificates certificates() {
    // The lambdas capture the fixture, so the returned object must not outlive it. The last
    // argument keeps the generated keys at 2048 bits.
    return GkvPracticeCertificates(QPointer<BackendClient>(&client), [this] { return office(); },
                                   [this] { return trustRoot; }, {}, 2048);
  }
};

// Walks one stored row through its states: no row, key generated, requested, certified, and back
// to key generated. The steps build on each other and cannot be reordered.
TEST_F(GkvPracticeCertificateFlowTest, FromKeyToRequestToCertificateToASignedBillingFile) {
  NEED_PKI();
  GkvPracticeCertificates flow = certificates();
  EXPECT_FALSE(await(flow.load()).has_value());
  EXPECT_THROW(await(flow.markRequested()), GkvCertificateException);

  const GkvKeyContainer made = await(flow.generate(kSubject, QStringLiteral("richtig und lang")));
  EXPECT_EQ(made.status, GkvCertificateStatus::keyGenerated);
  EXPECT_EQ(made.contactName, QStringLiteral("Jörg Müller"));
  // The fingerprint is taken over the public key alone, so it can be compared before a certificate
  // exists.
  EXPECT_EQ(made.fingerprint, sha256Fingerprint(made.publicKeyDer));
  EXPECT_FALSE(made.keyContainer.contains(QStringLiteral("PRIVATE")));

  const GkvKeyContainer requested = await(flow.markRequested());
  EXPECT_EQ(requested.status, GkvCertificateStatus::requested);
  EXPECT_TRUE(requested.requestedAt.has_value());
  EXPECT_EQ(requested.requestDer, made.requestDer);

  const QByteArray answer = testing::readAllOf(signRequest(pki, requested.requestDer, QStringLiteral("flow")));
  // Without a configured root nothing is stored.
  EXPECT_THROW(await(flow.importCertificate(answer)), GkvCertificateException);
  // Loaded afresh to show that the refused import left the stored status as it was.
  EXPECT_EQ(await(flow.load())->status, GkvCertificateStatus::requested);
  trustRoot = pki.path(QStringLiteral("ca.pem"));
  const GkvKeyContainer certified = await(flow.importCertificate(answer));
  EXPECT_EQ(certified.status, GkvCertificateStatus::certified);
  EXPECT_TRUE(certified.isValidAt(DateTime::now()));
  EXPECT_EQ(certified.certificateDer, testing::pemBody(answer));

  // The stored key and certificate sign a file the tool opens and verifies.
  fx.backend().insertRow(QStringLiteral("gkv_key_list"),
                         Json{{"name", "annahme-rsa4096.key"}, {"content", pki.pem(QStringLiteral("office")).toStdString()}});
  // This object is not handed the key or the certificate. It shares just the backend, the office
  // and the trust root with the flow, so it has to work from what the flow stored.
  GkvBillingFileCrypto crypto(QPointer<BackendClient>(&client), [this] { return office(); }, [this] { return trustRoot; });
  const QByteArray content("UNB+UNOC:3+300000001+123456789'");
  testing::writeAllTo(pki.path(QStringLiteral("flow.p7m")),
                      await(crypto.encryptForAcceptanceOffice(content, QStringLiteral("richtig und lang"),
                                                              QStringLiteral("123456789"))));
  // The layers come off from the outside in: the office's key opens the encryption and leaves the
  // signed file, whose signature is then verified against the CA.
  ASSERT_EQ(testing::runOpenssl({"cms", "-decrypt", "-inform", "DER", "-in", "flow.p7m", "-recip", "office.pem", "-inkey",
                                 "office.key", "-out", "flow-signed.der"},
                                pki.dir.path())
                .exitCode,
            0);
  const testing::ToolResult verified = testing::runOpenssl(
      {"cms", "-verify", "-inform", "DER", "-in", "flow-signed.der", "-binary", "-CAfile", "ca.pem", "-out", "flow.bin"},
      pki.dir.path());
  ASSERT_EQ(verified.exitCode, 0) << verified.err.toStdString();
  EXPECT_EQ(testing::readAllOf(pki.path(QStringLiteral("flow.bin"))), content);

  // A new key makes the old certificate useless: the row is back at the start.
  const GkvKeyContainer renewed = await(flow.generate(kSubject, QStringLiteral("ein neues Passwort")));
  EXPECT_EQ(renewed.status, GkvCertificateStatus::keyGenerated);
  // The old certificate belongs to the replaced key, so it must go together with it.
  EXPECT_FALSE(renewed.certificateDer.has_value());
  EXPECT_NE(renewed.publicKeyDer, made.publicKeyDer);
}

}  // namespace
}  // namespace tolvane
