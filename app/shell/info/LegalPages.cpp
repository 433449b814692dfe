/*
 * Shows one of two legal texts in a scrolling card; the text itself comes from a renderer
 * registered from outside and shared by all pages. rebuild() discards the content and makes it
 * anew for the current orientation, and resizeEvent calls it again when the orientation flips. In
 * landscape the title is a row above the card, in portrait a translucent panel floating over it.
 */
#include "shell/info/LegalPages.h"

#include "core/Log.h"
#include "shell/page/PageFlight.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/layout/Layout.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::shell {

namespace {

// Created on first use, so a renderer can be registered at any time, independent of initialisation
// order.
LegalTextRenderer& renderer() {
  static LegalTextRenderer value;
  return value;
}

// Leaves room for the floating title, which is 64 high: 116 - 64 = 52 pixels lie between it and
// the text.
constexpr int kPortraitTextTop = 116;

// Qt Widgets has no backdrop blur: a translucent fill stands in for the
// frosted panel.
class FrostedPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(path, ui::withOpacity(ui::secondaryColor(this), 0.85));
  }
};

QWidget* backAndTitle(const QString& title, QWidget* into) {
  auto* row = new QHBoxLayout(into);
  row->setContentsMargins(8, 8, 16, 8);
  row->setSpacing(8);
  row->addWidget(new ui::BackIconButton);
  row->addWidget(new ui::HeadingText(title), 1);
  return into;
}

}  // namespace

QString legalPageFlightTag(LegalText which) {
  return which == LegalText::privacy ? QStringLiteral("privacy") : QStringLiteral("terms");
}

// Pages already built are not refreshed; they ask for the renderer again at their next rebuild.
void setLegalTextRenderer(LegalTextRenderer value) { renderer() = std::move(value); }

LegalTextPage::LegalTextPage(LegalText which, QWidget* parent) : QWidget(parent), which_(which) {
  setObjectName(QString::fromLatin1(which == LegalText::privacy ? PrivacyRoute::kName : TermsRoute::kName));
  // The page grows out of the profile's entry tagged like it.
  declarePageFlightTag(this, legalPageFlightTag(which));
  // Stays for the page's whole life while rebuild() swaps what is inside. It needs its layout
  // right away, since rebuild() casts and uses it without a check.
  content_ = new QWidget;
  new QVBoxLayout(content_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new ui::PageBackground(content_, std::nullopt, true));
  rebuild();
}

QString LegalTextPage::title() const {
  return which_ == LegalText::privacy ? QStringLiteral("Datenschutzerklärung") : QStringLiteral("Nutzungsbedingungen");
}

// Has to match the top margin that rebuild() gives the text column, where the 24 is written out
// again.
int LegalTextPage::textTop() const { return floating_ ? kPortraitTextTop : 24; }

void LegalTextPage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Rebuilding only on a flip keeps the scroll position during ordinary resizes.
  if (builtPortrait_ && *builtPortrait_ != ui::isPortrait(this)) rebuild();
  if (floating_ && card_) floating_->setGeometry(0, 0, card_->width(), 64);
}

void LegalTextPage::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(content_->layout());
  // takeAt() hands over the item, so it is deleted here; spacers have no widget. The widgets go
  // through deleteLater() because this can run inside a resize event.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const bool portrait = ui::isPortrait(this);
  builtPortrait_ = portrait;
  column->setContentsMargins(portrait ? QMargins() : QMargins(16, 0, 16, 0));
  column->setSpacing(0);
  // The old widgets are about to be deleted. Afterwards just one of the two is set, and textTop()
  // and resizeEvent() read floating_ to tell the layouts apart.
  titleRow_ = nullptr;
  floating_ = nullptr;
  if (!portrait) {
    column->addSpacing(32);
    titleRow_ = backAndTitle(title(), new QWidget);
    titleRow_->setObjectName(QStringLiteral("legalTitleRow"));
    column->addWidget(titleRow_);
    column->addSpacing(16);
  }
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  auto* text = new QWidget;
  text->setAutoFillBackground(false);
  auto* textColumn = new QVBoxLayout(text);
  // The margin belongs to the scrolled widget, not the card, so in portrait the text starts below
  // the title but slides under it when scrolled.
  textColumn->setContentsMargins(16, portrait ? kPortraitTextTop : 24, 16, 32);
  QWidget* blocks = nullptr;
  // A renderer that is unset, returns null or throws a std::exception leaves an empty card; the
  // page and its back button still appear.
  try {
    if (renderer()) blocks = renderer()(which_);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Rechtstext nicht lesbar: ") + QString::fromUtf8(e.what()));
  }
  if (blocks) textColumn->addWidget(blocks);
  textColumn->addStretch(1);
  scroll->setWidget(text);
  ui::AppCardParams params;
  params.padding = QMargins();
  auto* card = new ui::AppCard(params, scroll);
  card->setObjectName(QStringLiteral("legalCard"));
  card_ = card;
  column->addWidget(card, 1);
  if (portrait) {
    auto* panel = new FrostedPanel(card);
    panel->setObjectName(QStringLiteral("legalFloatingTitle"));
    backAndTitle(title(), panel);
    // Provisional: a new card has not been laid out yet, so its width is not final and 320 is the
    // least used. The panel is in no layout; resizeEvent() sets it to the card's width.
    panel->setGeometry(0, 0, std::max(card->width(), 320), 64);
    panel->raise();
    // A child added to an already visible parent stays hidden until shown, which is the case after
    // a flip.
    panel->show();
    floating_ = panel;
  }
}

RoutePageBuilder privacyPageBuilder() {
  return [](const RoutePageRequest& r) -> QWidget* { return new LegalTextPage(LegalText::privacy, r.parent); };
}

RoutePageBuilder termsPageBuilder() {
  return [](const RoutePageRequest& r) -> QWidget* { return new LegalTextPage(LegalText::terms, r.parent); };
}

}  // namespace tolvane::shell
