/*
 * Shows one card per legal text of the practice, with a line telling whether an own wording or the
 * standard one applies and a button into the editor. legalTextCards works out the facts of the
 * cards without touching widgets; the constructor builds the cards from it with no documents, and
 * setDocuments runs it again to rewrite the subtitles. The two runs are matched by position, so
 * the order of the cards must not depend on the documents. A press goes through openEditor to the
 * opener given to the constructor, or to a default that pushes a route.
 */
#include "officedocuments/lists/LegalTextList.h"

#include "model/PracticeDocumentText.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/buttons/Buttons.h"
#include "ui/theme/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvane::officedocs {

namespace {

constexpr ui::IconGlyph kEditIcon{0xE3C9};

QString cardDescription(const QString& type) {
  if (type == QLatin1String(kFeeAgreementType))
    return QStringLiteral("Bedingungen unter der Preistabelle jeder Honorarvereinbarung. Bereits unterschriebene "
                          "Vereinbarungen bleiben bei einer Änderung gültig.");
  return QStringLiteral("Wird beim Fragebogen angezeigt und unterschrieben. Eine Textänderung bedeutet: alle Patienten "
                        "unterschreiben neu.");
}

}  // namespace

QList<LegalTextCardFacts> legalTextCards(const QList<OfficeDocument>& documents) {
  QList<LegalTextCardFacts> out;
  for (const char* t : {kPrivacyType, kConsentType, kFeeAgreementType}) {
    const QString type = QString::fromLatin1(t);
    const QList<OfficeDocument> rows = documentsOfType(type, documents);
    // The emptiness check comes first because first() needs a non-empty list. A row without
    // content counts like an empty one, and later rows of the type are not looked at: a blank
    // first row before a filled second one still gives "Standardtext".
    const bool own = !rows.isEmpty() && !trimText(rows.first().content.value_or(QString())).isEmpty();
    out << LegalTextCardFacts{type, documentTypeTitle(type),
                              own ? QStringLiteral("Eigener Text") : QStringLiteral("Standardtext"),
                              cardDescription(type)};
  }
  return out;
}

LegalTextList::LegalTextList(OpenEditor opener, QWidget* parent)
    : QWidget(parent), openEditor_(std::move(opener)) {
  setObjectName(QStringLiteral("legal-text-list"));
  if (!openEditor_) {
    openEditor_ = [](QWidget* context, QString type) {
      shell::PracticeDocumentEditorRouteArgs args;
      args.docType = std::move(type);
      [[maybe_unused]] auto pushed =
          shell::pushRouteFrom(context, shell::PracticeDocumentEditorRoute(std::move(args)));
    };
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // Built without documents, so the three subtitles start as "Standardtext" until setDocuments
  // brings the real rows.
  for (const LegalTextCardFacts& facts : legalTextCards({})) {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("legal-text-") + facts.type);
    // The selector names this one frame. A rule without a selector would reach the labels inside
    // as well and draw a border round each of them, so the name here has to match the object name
    // set above.
    card->setStyleSheet(QStringLiteral("#legal-text-%1 { background: white; border: 1px solid #D8E2E0; "
                                       "border-radius: 12px; }")
                            .arg(facts.type));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    auto* texts = new QVBoxLayout();
    // The page's text colour is white (its band is teal); on the white card
    // the name and the description take the theme's dark ink.
    const ui::ColorScheme& colours = ui::themeOf(this).colors;
    const QString ink = colours.onPrimaryContainer.value_or(colours.primary).name();
    auto* title = new QLabel(facts.title, card);
    title->setObjectName(QStringLiteral("legal-text-title-") + facts.type);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(ink));
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    texts->addWidget(title);
    auto* subtitle = new QLabel(facts.subtitle, card);
    subtitle->setObjectName(QStringLiteral("legal-text-subtitle-") + facts.type);
    subtitle->setStyleSheet(QStringLiteral("color: #088177;"));
    subtitles_ << subtitle;
    texts->addWidget(subtitle);
    auto* description = new QLabel(facts.description, card);
    description->setObjectName(QStringLiteral("legal-text-description-") + facts.type);
    description->setStyleSheet(QStringLiteral("color: %1;").arg(ink));
    description->setWordWrap(true);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    ui::ButtonParams edit;
    edit.label = QStringLiteral("Text bearbeiten");
    edit.icon = kEditIcon;
    // On the white card: the primary colour (the kit's outline is white).
    edit.foregroundColor = ui::themeOf(this).colors.primary;
    edit.borderColor = edit.foregroundColor;
    // A copy for the handler: facts refers into a list that is gone after the loop, while the
    // button lives on.
    const QString type = facts.type;
    edit.onPressed = [this, type] { openEditor(type); };
    QWidget* button = ui::makeOutlineButton(edit, card);
    button->setObjectName(QStringLiteral("legal-text-edit-") + facts.type);
    row->addWidget(button, 0, Qt::AlignVCenter);
    column->addWidget(card);
  }
}

void LegalTextList::setDocuments(const QList<OfficeDocument>& documents) {
  const QList<LegalTextCardFacts> cards = legalTextCards(documents);
  // Title and description depend on the type alone, so the subtitle is the one text that documents
  // can change. subtitles_ was filled in the same card order.
  for (qsizetype i = 0; i < cards.size() && i < subtitles_.size(); ++i) subtitles_[i]->setText(cards[i].subtitle);
}

void LegalTextList::openEditor(const QString& type) {
  if (openEditor_) openEditor_(this, type);
}

}  // namespace tolvane::officedocs
