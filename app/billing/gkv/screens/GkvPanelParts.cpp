/*
 * Builds plain Qt widgets without a parent, so the caller takes them over by placing them in a
 * layout or container. gkvScrollingColumn sets a panel up once; the column it returns is then
 * filled, and emptied with gkvClearColumn before it is filled again. gkvConfirm stands apart as a
 * coroutine that suspends until its dialog is answered.
 */
#include "billing/gkv/screens/GkvPanelParts.h"

#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/images/CircularProgress.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QLabel>

namespace tolvane {

QLabel* gkvPanelText(const QString& text, bool bold, bool wrap) {
  auto* l = new QLabel(text);
  l->setWordWrap(wrap);
  if (bold) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  return l;
}

QWidget* gkvPanelCard(const QString& title, const std::optional<QString>& subtitle, QWidget* body, QWidget* trailing,
                      std::optional<ui::IconGlyph> icon) {
  ui::AppCardParams p;
  p.title = title;
  p.titleIcon = icon;
  p.subtitle = subtitle;
  p.padding = QMargins(16, 12, 16, 16);
  return new ui::AppCard(p, body ? body : new QWidget, trailing);
}

// The panel must not have a layout yet, since the outer one installs itself on it. The returned
// column belongs to the inner content widget, so cards added to it scroll instead of stretching
// the panel.
QVBoxLayout* gkvScrollingColumn(QWidget* panel) {
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setSpacing(16);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  return column;
}

void gkvClearColumn(QVBoxLayout* column) {
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt hands the item over to the caller, and deleting it leaves the widget it wrapped
    // alive, hence the separate deleteLater above.
    delete item;
  }
}

QWidget* gkvLoadingRow(const QString& text) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("gkv-loading"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 8, 0, 8);
  h->setSpacing(12);
  h->addWidget(new ui::CircularProgress(24));
  h->addWidget(gkvPanelText(text, false, false));
  h->addStretch(1);
  return row;
}

QCoro::Task<bool> gkvConfirm(QPointer<QWidget> context, QString title, QString text, QString confirm, bool destructive) {
  if (!context) co_return false;
  ui::AppDialogParams p;
  p.title = title;
  p.message = text;
  p.confirmLabel = confirm;
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.destructive = destructive;
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(context.data(), p);
  const std::optional<bool> answer = co_await std::move(showing);
  // An empty answer and false both compare unequal to true, so both count as no.
  co_return answer == std::optional<bool>(true);
}

}  // namespace tolvane
