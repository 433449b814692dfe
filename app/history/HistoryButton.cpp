#include "history/HistoryButton.h"

#include "history/ChangeHistoryView.h"
#include "shell/ViewLog.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tolvane::history {

namespace {
constexpr ui::IconGlyph kHistoryIcon{0xE889};
}

QWidget* makeHistoryButton(bool mayViewHistory, HistorySources sources, const QString& tableName,
                           std::optional<qint64> recordId, QWidget* parent) {
  if (!mayViewHistory || !recordId) return nullptr;
  ui::ButtonParams p;
  p.label = QStringLiteral("Historie");
  p.icon = kHistoryIcon;
  // The dialog opens over the button's page; the button exists only after
  // its handler, so the handler reads it through this holder.
  auto self = std::make_shared<QPointer<QWidget>>();
  p.onPressed = [self, sources = std::move(sources), tableName, id = *recordId] {
    if (*self) openHistoryDialog(*self, sources, tableName, id);
  };
  auto* button = new ui::AppButton(ui::ButtonKind::outline, std::move(p), parent);
  *self = button;
  button->setObjectName(QStringLiteral("history-button"));
  shell::noteRootView(button);
  return button;
}

QWidget* openHistoryDialog(QWidget* context, HistorySources sources, const QString& tableName, qint64 recordId) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("change-history"));
  body->setFixedHeight(560);
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(0, 0, 0, 0);
  auto* view = new ChangeHistoryView(std::move(sources), tableName, recordId, true, body);
  l->addWidget(view);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Historie");
  p.kind = ui::DialogAlertKind::panel;
  p.body = body;
  // One button that only closes, outlined in the secondary colour; there is
  // nothing to confirm.
  p.showConfirm = false;
  p.cancelLabel = QStringLiteral("Schließen");
  ui::AppDialog::open(context, std::move(p));
  return view;
}

}  // namespace tolvane::history
