#pragma once
// Tab contents that one area shows and another builds: a page offers a tab
// under a slot key, the area that builds its content registers a builder
// for that key when it lands, and neither includes the other. Until a
// builder is registered the tab shows "Diese Ansicht ist noch nicht gebaut.".
//
// Slot keys in use:
//   "invoices.buendelung"     the statutory bundling preview of the invoices page
//   "invoices.gkv"            the statutory billing runs of the invoices page
//   "invoices.kontoeingaenge" the incoming bank payments of the invoices page
//   "settings.gkv-certificate" the practice's billing key and certificate card
//   "settings.questionnaire-pin" the questionnaire PIN card of the practice
//                             settings (none without an access session)
//   "invoices.bankApiLog"     the bank call log card under the invoice settings
//                             (built for the current practice; none for whom
//                             it is not meant)
//
// UI thread only.

#include <QString>
#include <QWidget>

#include <functional>

namespace tolvane::shell {

using TabSlotBuilder = std::function<QWidget*(QWidget* parent)>;

// Registers (or replaces) the builder of a slot; an empty builder removes it.
void registerTabSlot(const QString& slotKey, TabSlotBuilder builder);
bool hasTabSlot(const QString& slotKey);
// The registered content, else a widget with kNotBuiltText. Never null.
QWidget* buildTabSlot(const QString& slotKey, QWidget* parent);
// The registered content, or null without a builder or when the builder
// answers none (a card shown only to some).
QWidget* buildTabSlotOrNull(const QString& slotKey, QWidget* parent);

}  // namespace tolvane::shell
