/*
 * Keeps one process-wide table from slot key to builder and makes a tab's content from it on
 * demand. Registering fills the table; building looks the key up and either returns null or falls
 * back to a placeholder.
 */
#include "shell/page/TabSlots.h"

#include "shell/routing/RoutePages.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvane::shell {

namespace {
QHash<QString, TabSlotBuilder>& slotBuilders() {
  // Created on first use, so registration also works during static initialisation.
  static QHash<QString, TabSlotBuilder> builders;
  return builders;
}
}  // namespace

// Registering a key again replaces its builder; an empty builder removes the key.
void registerTabSlot(const QString& slotKey, TabSlotBuilder builder) {
  if (builder)
    slotBuilders().insert(slotKey, std::move(builder));
  else
    slotBuilders().remove(slotKey);
}

bool hasTabSlot(const QString& slotKey) { return slotBuilders().contains(slotKey); }

// Null means either an unknown key or a builder that returned null.
QWidget* buildTabSlotOrNull(const QString& slotKey, QWidget* parent) {
  auto it = slotBuilders().constFind(slotKey);
  return it != slotBuilders().constEnd() ? (*it)(parent) : nullptr;
}

QWidget* buildTabSlot(const QString& slotKey, QWidget* parent) {
  auto it = slotBuilders().constFind(slotKey);
  if (it != slotBuilders().constEnd()) {
    if (QWidget* built = (*it)(parent)) return built;
  }
  auto* placeholder = new QWidget(parent);
  // The key stays readable in the object name: "notes" gives "tab_slot_notes".
  placeholder->setObjectName(QStringLiteral("tab_slot_") + slotKey);
  auto* column = new QVBoxLayout(placeholder);
  column->setContentsMargins(16, 16, 16, 16);
  auto* text = new QLabel(QString::fromUtf8(kNotBuiltText), placeholder);
  text->setObjectName(QStringLiteral("not_built_text"));
  column->addWidget(text);
  column->addStretch(1);
  return placeholder;
}

}  // namespace tolvane::shell
