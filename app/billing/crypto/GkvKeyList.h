#pragma once
// The trust centre's key list of the data acceptance offices: PEM blocks
// (CERTIFICATE or PKCS7) or bare Base64 blocks between blank lines, each a
// certificate or a signed-data structure carrying certificates. A block that
// cannot be read is left out with a log line, so one broken entry never
// costs the practice every other office's key.
//
// An office's certificate is only used when it chains to the trust centre's
// root that the practice configured (no root ships with the program) and is
// valid now by its own dates: whoever can change the list could otherwise
// put in a key of their own and read the billing data.

#include "billing/crypto/Der.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

QList<ParsedCertificate> parsePemCertificates(const QString& text);
// The certificates of one block; format errors for an unreadable structure.
QList<ParsedCertificate> readKeyListCertificates(const QByteArray& der);

// The nine digits of the first OU "IK" + nine digits of the subject.
std::optional<QString> certificateIk(const ParsedCertificate& certificate);

// Among the certificates of the IK valid at `now`, the one valid longest
// (the first of equals).
std::optional<ParsedCertificate> latestValidCertificateFor(const QList<ParsedCertificate>& certificates,
                                                           const QString& ik, const DateTime& now);

// The trust anchors of a file: PEM certificates, or one DER certificate.
// Empty when the file cannot be read.
QList<QByteArray> readTrustAnchors(const QString& path);

// True when `certificate` chains to one of `anchors` (the other certificates
// of the key list may serve as intermediates) and every link is valid at `now`.
bool chainsToTrustAnchor(const ParsedCertificate& certificate, const QList<ParsedCertificate>& intermediates,
                         const QList<QByteArray>& anchors, const DateTime& now);

// The root file of the trust centre: TOLVANE_GKV_TRUST_ROOT, else
// `gkv_trust_root` of the settings file; empty when none is set.
QString configuredGkvTrustRootFile(const QString& settingsFile = QString());

}  // namespace tolvane
