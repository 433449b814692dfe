#pragma once
// The card a section of the patient page stands in.

#include "ui/theme/Icons.h"

#include <QString>

class QVBoxLayout;
class QWidget;

namespace tolvane::patients {

// The section's card over its whole widget: title, subtitle and icon over
// the content; answers the content's column.
QVBoxLayout* addSectionCard(QWidget* section, const QString& title, const QString& subtitle, ui::IconGlyph icon);

}  // namespace tolvane::patients
