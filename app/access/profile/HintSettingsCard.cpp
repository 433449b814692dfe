/*
 * Builds a card whose two switches, hint level and hint sound, are bound to a shared hint service.
 * A change by the user goes from the switch to the service, and follow() then copies the service's
 * values back, so the switches show what the service holds. The service is held weakly and locked
 * anew for each use, so the card does not keep it alive. If it is already gone at construction, no
 * switches are created.
 */
#include "access/profile/HintSettingsCard.h"

#include "shell/ViewLog.h"

#include "ui/cards/Cards.h"
#include "ui/fields/SelectField.h"
#include "ui/guide/TolHint.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/text/ThemedText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvane::access {

namespace {

constexpr ui::IconGlyph kGuideIcon{0xE7F5};
// A level's position here is its segment index. The options, the initial selection, the handler
// and follow() share this order: index 1 stands for rarely.
const QList<TolHintLevel> kLevels = {TolHintLevel::normal, TolHintLevel::rarely, TolHintLevel::off};

}  // namespace

QString HintSettingsCard::title() { return QStringLiteral("Hilfe-Figur Tol"); }

QString HintSettingsCard::explanation() {
  return QString::fromUtf8(
      "Wie oft sich Tol mit Tipps von selbst meldet (roter Punkt und kleine Sprechblase). Fragen kannst du Tol "
      "immer. Gilt für dieses Gerät.");
}

HintSettingsCard::HintSettingsCard(std::weak_ptr<ui::TolHintService> hints, QWidget* parent)
    : QWidget(parent), hints_(std::move(hints)) {
  const std::shared_ptr<ui::TolHintService> service = hints_.lock();
  setObjectName(QStringLiteral("hintSettingsCard"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new ui::BodyText(explanation(), {}, body));
  if (service) {
    column->addSpacing(16);
    QList<ui::SegmentOption> options;
    for (const TolHintLevel level : kLevels) options << ui::SegmentOption{label(level), std::nullopt};
    level_ = new ui::SegmentedChoice(
        options, int(kLevels.indexOf(service->level())),
        [this](int index) {
          // An index outside kLevels sets nothing. follow() runs either way, so the selection goes
          // back to the level the service really holds.
          const auto hints = hints_.lock();
          if (hints && index >= 0 && index < kLevels.size()) hints->setLevel(kLevels[index]);
          follow();
        },
        false, false, body);
    level_->setObjectName(QStringLiteral("tol_hint_level_switch"));
    shell::followViewPlace(level_);  // window tests find the switches by their place
    column->addWidget(level_, 0, Qt::AlignLeft);
    column->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new ui::BodyText(QStringLiteral("Ton bei Tipps"), {}, body), 1);
    sound_ = new ui::AppSwitch(
        service->soundOn(),
        [this](bool on) {
          if (const auto hints = hints_.lock()) hints->setSound(on);
          follow();
        },
        body);
    sound_->setObjectName(QStringLiteral("tol_hint_sound_switch"));
    shell::followViewPlace(sound_);
    row->addWidget(sound_);
    column->addLayout(row);
    service->watchSettings(this, [this] { follow(); });
  }
  ui::AppCardParams card;
  card.title = title();
  card.titleIcon = kGuideIcon;
  card.padding = QMargins(16, 16, 16, 16);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new ui::AppCard(card, body));
}

// Runs after the user's own changes and after the service's notifications. Without the service the
// switches keep their last values.
void HintSettingsCard::follow() {
  const auto hints = hints_.lock();
  if (!hints) return;
  if (level_) level_->setSelectedIndex(int(kLevels.indexOf(hints->level())));
  // The sound switch is touched only when its value differs from the service's.
  if (sound_ && sound_->value() != hints->soundOn()) sound_->setValue(hints->soundOn());
}

}  // namespace tolvane::access
