/*
 * Chooses the app text that follows a practice document by the document's type and converts its
 * blocks to the type the document view renders. The fee agreement gets no blocks, the privacy text
 * gets the patient notice, and any other type, an unknown one included, gets the terms of use.
 */
#include "officedocuments/DocumentAppendix.h"

#include "access/login/LegalDocument.h"
#include "core/SecureKeyStore.h"
#include "shell/StartupSettings.h"
#include "ui/theme/Assets.h"

#include <QProcessEnvironment>

namespace tolvane::officedocs {

namespace {

// Kind, text and level are carried over in the same order; the optional member between them stays
// empty.
QList<DocumentBlock> converted(const QList<access::DocumentBlock>& blocks) {
  QList<DocumentBlock> out;
  for (const access::DocumentBlock& b : blocks) out << DocumentBlock{b.kind, b.text, std::nullopt, b.level};
  return out;
}

access::LegalPlaceholders providerNames() {
  const shell::SignInSettings s =
      shell::signInSettings(QProcessEnvironment::systemEnvironment(), SecureKeyStore::defaultConfigFile());
  return access::LegalPlaceholders{s.developerFirm, s.developerAddress};
}

}  // namespace

QList<DocumentBlock> documentAppendixBlocks(const QString& type) {
  if (type == QLatin1String(kFeeAgreementType)) return {};
  if (type == QLatin1String(kPrivacyType))
    return converted(
        access::loadDocumentBlocks(ui::assetPath(QStringLiteral("legal/patient-privacy.json")), providerNames()));
  return converted(access::termsOfUseBlocks());
}

// The fee agreement would get the terms title here although it has no blocks. DocumentView avoids
// that by showing the title just when the appendix has content.
QString appendixTitle(const QString& type) {
  return type == QLatin1String(kPrivacyType) ? QStringLiteral("Anhang: Datenschutz für Patienten der Tolvane-App")
                                             : QStringLiteral("Anhang: Nutzungsbedingungen der Tolvane-App");
}

}  // namespace tolvane::officedocs
