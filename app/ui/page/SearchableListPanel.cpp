/*
 * Builds a list panel once, in its constructor: either scrolling rows or an empty state, with a
 * column header over the top and a search bar over the bottom. Those two sit in no layout, so
 * arrange() places them again whenever the panel or the header's host is resized. The rows are not
 * rebuilt later; a changed list needs a new panel.
 */
#include "ui/page/SearchableListPanel.h"

#include "ui/buttons/Buttons.h"
#include "ui/fields/AppSearchField.h"
#include "ui/layout/Layout.h"
#include "ui/page/FloatingFooterPage.h"
#include "ui/page/SectionTabHeader.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {
constexpr IconGlyph kListAddIcon{0xE145};
}

ListSearchBar::ListSearchBar(ListSearchBarParams params, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("list_search_bar"));
  auto* content = new QWidget();
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 16, 0, 16);
  row->setSpacing(16);
  AppSearchFieldParams sp;
  sp.controller = params.searchController;
  sp.explanation = params.searchHelp;
  search_ = new AppSearchField(sp, content);
  row->addWidget(search_, 1);
  IconButtonParams ip;
  ip.icon = kListAddIcon;
  ip.onPressed = params.onAdd;
  ip.tooltip = params.addLabel;
  ip.size = 40;
  ip.fillColor = primaryColor(this);
  ip.color = onPrimaryColor(this);
  add_ = new IconActionButton(ip, content);
  // The button shows only an icon, so its name for assistive tools is set here.
  add_->setAccessibleName(params.addLabel);
  row->addWidget(add_);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  // The shortcut gets the same callback as the button, so both ways of adding do the same.
  l->addWidget(new NewItemShortcut(params.onAdd, content, this));
}

SearchableListPanel::SearchableListPanel(SearchableListPanelParams params, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("searchable_list_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addSpacing(int(sectionHeaderOffsetOf(this)) + 16);
  // Exactly one of scroll_ and empty_ is set from here on, and the code below picks the header's
  // host by that. A count of 0 or less gives the empty state.
  if (params.count > 0) {
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget();
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, kSpaceAboveRows, 0, kSpaceBelowRows);
    rowsColumn->setSpacing(0);
    for (int i = 0; i < params.count; ++i) {
      QWidget* row = params.rowBuilder ? params.rowBuilder(i) : nullptr;
      if (!row) continue;
      // The divider goes before a row that has a predecessor, so skipped rows leave no stray line:
      // with row 0 null and rows 1 and 2 built there is one divider.
      if (!rows_.isEmpty()) {
        auto* divider = new QFrame(rows);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        rowsColumn->addWidget(divider);
      }
      rowsColumn->addWidget(row);
      rows_ << row;
    }
    // The scroll area stretches the content to its view; this takes the surplus, so a few rows
    // stay at the top.
    rowsColumn->addStretch(1);
    scroll_->setWidget(rows);
    // Must follow setWidget, which turns the widget's background filling on.
    rows->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
  } else {
    empty_ = new QWidget;
    auto* e = new QVBoxLayout(empty_);
    e->setContentsMargins(16, kSpaceAboveRows, 16, 16);
    e->setSpacing(16);
    auto* icon = new AppIcon(params.emptyIcon, 40, primaryColor(this), empty_);
    e->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = new QLabel(params.emptyText, empty_);
    text->setAlignment(Qt::AlignCenter);
    text->setObjectName(QStringLiteral("searchable_list_empty"));
    e->addWidget(text);
    if (params.emptyAction) e->addWidget(params.emptyAction, 0, Qt::AlignHCenter);
    e->addStretch(1);
  }
  // The header row stays at the top over the rows (over the list's view,
  // not its scroll bar), also with no row.
  QWidget* content = scroll_ ? static_cast<QWidget*>(scroll_) : empty_;
  headerHost_ = scroll_ ? scroll_->viewport() : empty_;
  header_ = new ListTableHeader(params.columns, headerHost_);
  header_->raise();
  // A scroll bar that appears narrows the viewport without resizing the panel, so the viewport is
  // watched itself.
  headerHost_->installEventFilter(this);
  // The rows (or the empty state) on the list frame's card, below the room
  // kept for the pinned section header.
  body_ = new FloatingHeaderPage(content, nullptr, std::nullopt, false, this);
  column->addWidget(body_, 1);
  bar_ = new ListSearchBar(params.bar, this);
  bar_->raise();
  arrange();
}

void SearchableListPanel::resizeEvent(QResizeEvent*) { arrange(); }

bool SearchableListPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == headerHost_ && event->type() == QEvent::Resize) arrange();
  return QWidget::eventFilter(watched, event);
}

// Needs header_, headerHost_ and bar_, hence the call at the constructor's end.
void SearchableListPanel::arrange() {
  header_->setGeometry(0, 0, headerHost_->width(), header_->sizeHint().height());
  const int barHeight = bar_->sizeHint().height();
  // A panel 1000 wide gives a bar of 968, 340 gives 320, and 300 gives 300: the minimum never
  // exceeds the panel.
  const int barWidth = std::min(width(), std::max(320, width() - 32));
  bar_->setGeometry((width() - barWidth) / 2, height() - barHeight, barWidth, barHeight);
}

}  // namespace tolvane::ui
