/*
 * Builds a search field with an optional create button, either as a plain row or inside a panel
 * that adapts to the window width. Both variants fill their field parameters through one helper
 * and wrap the whole row in a NewItemShortcut. The plain row is settled once constructed, while
 * the bar keeps its parameters because a later resize or show event may replace its button.
 * FlexBlock reruns its margin step on the same two events.
 */
#include "ui/layout/SearchToolbars.h"

#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/fields/AppSearchField.h"
#include "ui/fields/FieldIcons.h"
#include "ui/layout/Layout.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {

constexpr int kGap = 16;
constexpr int kLabelledCreateAbove = 700;

AppSearchFieldParams searchParams(QPointer<TextController> controller, std::function<void()> onFilter,
                                  bool actionMode, std::function<void(const QString&)> onSubmitted,
                                  std::optional<QString> help) {
  AppSearchFieldParams p;
  p.controller = std::move(controller);
  p.emptyStateActionMode = actionMode;
  p.emptyStateAction = std::move(onFilter);
  p.onSubmitted = std::move(onSubmitted);
  p.explanation = std::move(help);
  return p;
}

}  // namespace

int flexBlockMargin(int windowWidth) {
  if (windowWidth > 800) return 128;
  if (windowWidth > 500) return 64;
  return 16;
}

FlexBlock::FlexBlock(QWidget* child, QWidget* parent) : QWidget(parent) {
  FrostedPanelParams p;
  p.padding = QMargins(8, 8, 8, 8);
  p.cornerRadius = 44;
  p.alpha = 230;
  p.blurRadius = 4;
  p.darken = true;
  panel_ = new FrostedPanel(p, child, this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel_);
  applyMargins();
}

int FlexBlock::sideMargin() const { return flexBlockMargin(windowSizeOf(this).width()); }

void FlexBlock::applyMargins() {
  const int m = sideMargin();
  // Left and right are only ever set together here, so comparing the left one is enough. The
  // margins sit on the widget itself and add to the layout's own, which are zero.
  if (contentsMargins().left() != m) setContentsMargins(m, 0, m, 0);
}

void FlexBlock::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  applyMargins();
}

void FlexBlock::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  applyMargins();
}

SearchAddRow::SearchAddRow(SearchAddRowParams params, QWidget* parent) : QWidget(parent) {
  auto* content = new QWidget();
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kGap);
  // The row passes action mode as true whatever onFilter holds; the bar below derives it from
  // whether onFilter is set.
  AppSearchFieldParams sp = searchParams(params.searchController, params.onFilter, true, params.onSearchSubmitted,
                                         params.searchHelp);
  sp.autofocus = params.autofocus;
  sp.completer = params.completer;
  search_ = new AppSearchField(sp, content);
  row->addWidget(search_, 1);
  if (params.onCreate) {
    ButtonParams b;
    b.label = params.createLabel;
    b.onPressed = params.onCreate;
    b.icon = fieldicons::add;
    create_ = makeFilledButton(b, content);
    create_->setProperty(kHeroTagProperty, params.heroTag);
    row->addWidget(create_);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, kGap);
  layout->addWidget(new NewItemShortcut(params.onCreate, content, this));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The argument is moved into params_ first, so the body must read params_ and not params.
SearchAddBar::SearchAddBar(SearchAddBarParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  auto* content = new QWidget();
  row_ = new QHBoxLayout(content);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(kGap);
  search_ = new AppSearchField(searchParams(params_.searchController, params_.onFilter, bool(params_.onFilter),
                                            params_.onSearchSubmitted, params_.searchHelp),
                               content);
  row_->addWidget(search_, 1);
  // The shortcut wraps the content before any button exists; syncButton later adds the button to
  // that same content through row_.
  block_ = new FlexBlock(new NewItemShortcut(params_.onCreate, content));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, kGap, 0, kGap);
  layout->addWidget(block_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  syncButton();
}

// Builds the create button on the first call and rebuilds it only when the width crosses the
// limit. Going from 690 to 710 swaps the icon for the label; 710 to 900 changes nothing.
void SearchAddBar::syncButton() {
  if (!params_.onCreate) return;
  const bool labelled = isWiderThan(this, kLabelledCreateAbove);
  // The test for create_ matters on the first call: labelled_ starts false, so a narrow window
  // would otherwise look up to date and get no button.
  if (create_ && labelled == labelled_) return;
  if (create_) {
    row_->removeWidget(create_);
    // Out of the layout at once so the new button takes its slot, but deleted only from the event
    // loop, once the current event is done.
    create_->deleteLater();
  }
  labelled_ = labelled;
  QWidget* parent = row_->parentWidget();
  if (labelled) {
    create_ = makeTextLinkButton(params_.createLabel, params_.onCreate, fieldicons::add, std::nullopt, parent);
  } else {
    IconButtonParams b;
    b.icon = fieldicons::add;
    b.onPressed = params_.onCreate;
    b.size = 40;
    create_ = new IconActionButton(b, parent);
  }
  create_->setProperty(kHeroTagProperty, params_.heroTag);
  row_->addWidget(create_);
}

void SearchAddBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  syncButton();
}

// The constructor's choice was made before the widget was shown, so the width is checked again
// here.
void SearchAddBar::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  syncButton();
}

}  // namespace tolvane::ui
