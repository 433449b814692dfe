/*
 * Turns JSON block lists into the scrolling legal card. A file is read whole, checked block by
 * block and has its developer placeholder filled from the settings; the resulting list is then
 * rendered as a column of text widgets. The loaders report trouble by throwing, and the card's
 * constructor is where those exceptions are caught and logged. The card fills a scroll area it is
 * given and wraps it in a tinted box of limited height.
 */
#include "access/login/LegalDocument.h"

#include "core/Json.h"
#include "core/Log.h"
#include "shell/StartupSettings.h"
#include "core/SecureKeyStore.h"
#include "ui/components/Components.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Assets.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProcessEnvironment>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvane::access {

namespace {

// Joins whichever names are set: firm "A" and address "B" read "A, B", a firm alone reads "A"
// without a trailing comma.
QString fill(QString text, const LegalPlaceholders& names) {
  QStringList developer;
  if (!names.developerFirm.isEmpty()) developer << names.developerFirm;
  if (!names.developerAddress.isEmpty()) developer << names.developerAddress;
  // Unset settings read as the neutral wording, never as a raw placeholder.
  text.replace(QStringLiteral("{developer}"), developer.isEmpty() ? QStringLiteral("der Entwickler der Software")
                                                                  : developer.join(QStringLiteral(", ")));
  return text;
}

LegalPlaceholders configuredNames() {
  const shell::SignInSettings s =
      shell::signInSettings(QProcessEnvironment::systemEnvironment(), SecureKeyStore::defaultConfigFile());
  return LegalPlaceholders{s.developerFirm, s.developerAddress};
}

constexpr ui::IconGlyph kLegalIcon{0xE90E};  // gavel

// The tinted, bordered and rounded box of the legal texts; clips them.
class LegalTextBox : public QWidget {
 public:
  explicit LegalTextBox(QWidget* content) {
    setMaximumHeight(380);
    auto* layout = new QVBoxLayout(this);
    // The margin of one pixel keeps the content off the border painted below.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = ui::primaryColor(this);
    QPainterPath box;
    // The half-pixel inset puts the middle of the 1 wide pen on pixel centres, so the border stays
    // inside the widget and is not cut at its edge.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(box, ui::withOpacity(primary, 0.06));
    p.setPen(QPen(primary, 1));
    p.drawPath(box);
  }
};

}  // namespace

QList<DocumentBlock> parseDocumentBlocks(const QByteArray& json, const LegalPlaceholders& names) {
  // With exceptions switched off, malformed JSON gives a discarded value, which is no array, so
  // bad syntax and a wrong top-level type end in the same error below.
  const Json list = Json::parse(json.toStdString(), nullptr, false);
  if (!list.is_array()) throw std::runtime_error("document: not a list of blocks");
  QList<DocumentBlock> blocks;
  for (const Json& item : list) {
    // The contains checks must come first: item is const, and operator[] on a const object must
    // not be asked for a missing key.
    if (!item.is_object() || !item.contains("kind") || !item["kind"].is_string() || !item.contains("text") ||
        !item["text"].is_string())
      throw std::runtime_error("document: a block without kind or text");
    const std::string kind = item["kind"].get<std::string>();
    DocumentBlock block;
    if (kind == "heading")
      block.kind = DocumentBlockKind::heading;
    else if (kind == "paragraph")
      block.kind = DocumentBlockKind::paragraph;
    else if (kind == "bullet")
      block.kind = DocumentBlockKind::bullet;
    else
      throw std::runtime_error("document: unknown block kind " + kind);
    // Filled after parsing, so quotes or backslashes in a firm's name cannot break the JSON.
    block.text = fill(QString::fromStdString(item["text"].get<std::string>()), names);
    // A missing or non-integer level keeps the default: 2 is taken, while 2.0 or "2" leaves the
    // block at 1.
    if (item.contains("level") && item["level"].is_number_integer()) block.level = item["level"].get<int>();
    blocks << block;
  }
  return blocks;
}

// Throws when the file cannot be opened; errors from the parser pass through unchanged, so callers
// need one handler for both.
QList<DocumentBlock> loadDocumentBlocks(const QString& path, const LegalPlaceholders& names) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("document: cannot read " + path.toStdString());
  return parseDocumentBlocks(file.readAll(), names);
}

QList<DocumentBlock> privacyPolicyBlocks() {
  return loadDocumentBlocks(ui::assetPath(QStringLiteral("legal/privacy.json")), configuredNames());
}

QList<DocumentBlock> termsOfUseBlocks() {
  return loadDocumentBlocks(ui::assetPath(QStringLiteral("legal/terms.json")), configuredNames());
}

// Without a parent the caller has to place the returned column in a layout or widget that takes
// ownership. An empty list gives an empty column.
QWidget* renderDocumentBlocks(const QList<DocumentBlock>& blocks, QWidget* parent) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout adds no spacing of its own, so the gaps added per block are the whole distance.
  // They add up: a heading after a paragraph stands 16 + 24 = 40 below it, and its own text
  // follows 8 further down.
  layout->setSpacing(0);
  // The surface's own text colour: the documents stand on the wizard's
  // card and on the shell's pages alike.
  const ui::TextOptions coloured;
  // Spaced as a practice's documents are: room above every heading but a
  // first one, and after each block the gap of its kind.
  for (qsizetype i = 0; i < blocks.size(); ++i) {
    const DocumentBlock& block = blocks.at(i);
    switch (block.kind) {
      case DocumentBlockKind::heading: {
        // The theme's heading roles, never smaller than the body text.
        const ui::TextRole role = block.level <= 1 ? ui::TextRole::title : ui::TextRole::subtitle;
        if (i > 0) layout->addSpacing(24);
        layout->addWidget(new ui::ThemedText(role, block.text, coloured));
        layout->addSpacing(8);
        break;
      }
      case DocumentBlockKind::bullet: {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 0, 0, 0);
        line->setSpacing(8);
        // Aligned to the top so that the dot stays beside the first line when the item's text runs
        // over several; the text takes all remaining width.
        line->addWidget(new ui::ThemedText(ui::TextRole::body, QStringLiteral("•"), coloured), 0, Qt::AlignTop);
        line->addWidget(new ui::ThemedText(ui::TextRole::body, block.text, coloured), 1);
        layout->addWidget(row);
        layout->addSpacing(4);
        break;
      }
      default:
        layout->addWidget(new ui::ThemedText(ui::TextRole::body, block.text, coloured));
        layout->addSpacing(16);
        break;
    }
  }
  return column;
}

LegalConsentCard::LegalConsentCard(QScrollArea* scroll, QWidget* parent) : QWidget(parent), scroll_(scroll) {
  auto* documents = new QWidget;
  // The tint of the box shows through, whatever the page around it paints.
  documents->setObjectName(QStringLiteral("legal_documents"));
  // The selector names this one widget, so the transparent background is not handed down to the
  // widgets inside it.
  documents->setStyleSheet(QStringLiteral("QWidget#legal_documents { background: transparent; }"));
  auto* column = new QVBoxLayout(documents);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(0);
  QList<DocumentBlock> privacy, terms;
  try {
    // Each list is assigned only after its file has loaded completely, so a document that fails
    // stays empty rather than partly filled.
    privacy = privacyPolicyBlocks();
    terms = termsOfUseBlocks();
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Rechtstexte nicht ladbar: ") + QString::fromUtf8(e.what()));
  }
  column->addWidget(renderDocumentBlocks(privacy));
  column->addSpacing(32);
  column->addWidget(renderDocumentBlocks(terms));
  column->addStretch(1);

  // The scroll area takes ownership of the documents here. Their layout has to be installed before
  // this call, as QScrollArea requires.
  scroll_->setWidget(documents);
  // Resizable lets the documents follow the viewport's width; with the horizontal bar switched off
  // there is no way to scroll sideways to anything wider.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // An unfilled viewport lets the tint that the box paints show behind the text.
  scroll_->viewport()->setAutoFillBackground(false);
  // The box's layout reparents the scroll area, so from here on it belongs to this widget tree and
  // no longer to whatever parent it came with.
  auto* box = new LegalTextBox(scroll_);
  box->setMinimumHeight(200);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new ui::SectionCard(
      kLegalIcon, QStringLiteral("Rechtliches"), QStringLiteral("Datenschutz und Nutzungsbedingungen"),
      QStringLiteral("Um Tolvane zu nutzen, ist die Zustimmung zu beiden erforderlich. Der vollständige Text steht "
                     "im Feld unten."),
      box));
}

}  // namespace tolvane::access
