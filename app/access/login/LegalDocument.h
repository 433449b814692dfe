#pragma once
// Documents as lists of blocks (heading, paragraph, bullet) and their
// renderer: a column of headings, paragraphs and bullet items. The built-in
// privacy policy and terms of use are such lists, kept as data in
// assets/legal/privacy.json and assets/legal/terms.json; the developer's
// firm and postal address come from the settings. UI thread only.

#include "model/FeatureEnums.h"

#include <QList>
#include <QString>
#include <QWidget>

class QScrollArea;

namespace tolvane::access {

struct DocumentBlock {
  DocumentBlockKind kind = DocumentBlockKind::paragraph;
  QString text;
  int level = 1;  // headings
  bool operator==(const DocumentBlock&) const = default;
};

// The developer a document's texts name as "{developer}": firm and postal
// address from the settings.
struct LegalPlaceholders {
  QString developerFirm;
  QString developerAddress;
};

// Reads a JSON list of {"kind": "heading"|"paragraph"|"bullet", "text",
// "level"}; throws std::runtime_error on anything else (a broken built-in
// file must not show half a document).
QList<DocumentBlock> parseDocumentBlocks(const QByteArray& json, const LegalPlaceholders& names);

// The built-in documents, from the assets folder and the settings.
QList<DocumentBlock> privacyPolicyBlocks();
QList<DocumentBlock> termsOfUseBlocks();
// The same from a given file (tests).
QList<DocumentBlock> loadDocumentBlocks(const QString& path, const LegalPlaceholders& names);

// The column of the rendered blocks.
QWidget* renderDocumentBlocks(const QList<DocumentBlock>& blocks, QWidget* parent = nullptr);

// "Rechtliches": the built-in privacy policy and terms of use in a tinted
// box at most 380 high that scrolls on the wizard's scroll area.
class LegalConsentCard : public QWidget {
  Q_OBJECT
 public:
  // `scroll` is the wizard's scroll view of the text box; the card puts the
  // documents into it and places it.
  explicit LegalConsentCard(QScrollArea* scroll, QWidget* parent = nullptr);
  QScrollArea* scrollArea() const { return scroll_; }

 private:
  QScrollArea* scroll_;
};

}  // namespace tolvane::access
