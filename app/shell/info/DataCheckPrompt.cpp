/*
 * Builds an icon beside a title and a hint, once, in the constructor. The salutation service
 * chooses between informal and formal wording, and the chosen texts are also kept as members, so
 * the accessors return what was handed to the labels. The choice is not repeated, so a later
 * change of the form of address does not alter an existing prompt.
 */
#include "shell/info/DataCheckPrompt.h"

#include "core/ServiceLocator.h"
#include "data/services/UsageEvents.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvane::shell {

namespace {
constexpr ui::IconGlyph kCheckDataIcon{0xF0C5, ui::IconStyle::rounded};
}

DataCheckPrompt::DataCheckPrompt(std::shared_ptr<SalutationService> salutation, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DataCheckPrompt"));
  if (!salutation) {
    ServiceLocator& locator = ServiceLocator::instance();
    // Asked only when the caller passed none, and only after the registration check, so a missing
    // service leads to the informal wording.
    if (locator.isRegistered<SalutationService>()) salutation = locator.get<SalutationService>();
  }
  const auto pick = [&](const char* informal, const char* formal) {
    return salutation ? salutation->pick(QString::fromUtf8(informal), QString::fromUtf8(formal))
                      : QString::fromUtf8(informal);
  };
  title_ = pick("Stimmen deine Daten noch?", "Stimmen Ihre Daten noch?");
  hint_ = pick("Bitte sieh kurz drüber und ändere, was nicht mehr passt.",
               "Bitte sehen Sie kurz drüber und ändern Sie, was nicht mehr passt.");
  const QColor onPrimary = ui::onPrimaryColor(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new ui::AppIcon(kCheckDataIcon, 24, onPrimary), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  ui::TextOptions titleStyle;
  titleStyle.color = onPrimary;
  column->addWidget(new ui::SubtitleText(title_, titleStyle));
  ui::TextOptions hintStyle;
  hintStyle.color = ui::withOpacity(onPrimary, 0.8);
  column->addWidget(new ui::SmallText(hint_, hintStyle));
  // The stretch gives the texts all width left beside the icon.
  row->addLayout(column, 1);
}

}  // namespace tolvane::shell
