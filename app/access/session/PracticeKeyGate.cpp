#include "access/session/PracticeKeyGate.h"

#include "core/Launch.h"
#include "core/ServiceLocator.h"
#include "data/services/PracticeKeyService.h"
#include "data/sync/SyncManager.h"
#include "shell/AppRoot.h"
#include "shell/ViewLog.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tolvane::access {

namespace {

constexpr ui::IconGlyph kKeyIcon{0xE73C};  // key_off

QLabel* centredLabel(const QString& text, const ui::TextStyle& style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(style.font());
  label->setStyleSheet(QStringLiteral("color:%1;").arg(style.color.name()));
  return label;
}

}  // namespace

PracticeKeyGate::PracticeKeyGate(std::shared_ptr<PracticeKeyService> keys, std::function<void()> reload,
                                 QWidget* parent)
    : QWidget(parent), keys_(std::move(keys)), reload_(std::move(reload)) {
  setObjectName(QStringLiteral("PracticeKeyGate"));
  const ui::Theme& theme = ui::themeOf(this);
  const QColor text = theme.colors.onSurface;
  auto* outer = new QHBoxLayout(this);
  outer->addStretch(1);
  auto* panel = new QWidget(this);
  panel->setMaximumWidth(560);
  panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(panel);
  column->setSpacing(16);
  column->addStretch(1);
  auto* icon = new QLabel(ui::iconText(kKeyIcon), panel);
  icon->setFont(ui::iconFont(kKeyIcon.style, 64));
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("color:%1;").arg(text.name()));
  column->addWidget(icon);
  column->addWidget(centredLabel(kPracticeKeyUnreadableTitle, theme.text.headlineSmall.withColor(text), panel));
  column->addWidget(centredLabel(kPracticeKeyUnreadableText, theme.text.bodyLarge.withColor(text), panel));
  ui::ButtonParams load;
  load.label = kPracticeKeyLoadButton;
  load.icon = ui::icons::download;
  load.backgroundColor = ui::onPrimaryColor(this);
  load.foregroundColor = ui::primaryColor(this);
  load.onPressed = [this] {
    tried_ = true;
    if (attempt_) attempt_->clear();
    if (reload_) reload_();
  };
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ui::makeFilledButton(load, panel));
  row->addStretch(1);
  column->addLayout(row);
  attempt_ = centredLabel(QString(), theme.text.bodyMedium.withColor(text), panel);
  column->addWidget(attempt_);
  column->addStretch(1);
  outer->addWidget(panel, 8);
  outer->addStretch(1);
  if (keys_) {
    QPointer<PracticeKeyGate> self(this);
    subscription_ = keys_->holder().changes().listen([self](const PracticeKeyState&) {
      if (self) self->follow();
    });
  }
  follow();
  shell::noteRootView(this);  // the window test finds the page by its name
}

QString PracticeKeyGate::attemptText() const { return attempt_ ? attempt_->text() : QString(); }

void PracticeKeyGate::follow() {
  const bool unreadable = keys_ && keys_->status() == PracticeKeyStatus::Unreadable;
  if (attempt_) attempt_->setText(unreadable && tried_ ? kPracticeKeyStillUnreadable : QString());
  // The window's layers keep their order: the caption's buttons stay above.
  setVisible(unreadable);
  // Values of another device's key that stayed unreadable: told once per
  // count, where the user is.
  const int values = keys_ ? keys_->holder().state().unreadableValues : 0;
  if (values > 0 && values != toldUnreadable_) {
    toldUnreadable_ = values;
    if (ui::ToastService* toasts = ui::toastServiceOrNull())
      toasts->showWarning(QPointer<QWidget>(window()), ownKeyUnreadableText(values));
  }
}

void PracticeKeyGate::paintEvent(QPaintEvent*) {
  // Covers the empty practice behind it completely.
  QPainter p(this);
  p.fillRect(rect(), ui::themeOf(this).colors.surface);
}

void installPracticeKeyGate() {
  shell::setShellLayer(shell::ShellLayer::PracticeKeyGate, [](QWidget* parent) -> QWidget* {
    ServiceLocator& locator = ServiceLocator::instance();
    if (!locator.isRegistered<PracticeKeyService>()) return nullptr;
    std::weak_ptr<SyncManager> sync;
    if (locator.isRegistered<SyncManager>()) sync = locator.get<SyncManager>();
    return new PracticeKeyGate(locator.get<PracticeKeyService>(), [sync] {
      if (auto manager = sync.lock()) launch(manager->initialLoad(false), manager.get());
    }, parent);
  });
}

}  // namespace tolvane::access
