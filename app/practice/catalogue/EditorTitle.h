#pragma once
// The title line of the catalogue's editor pages.

#include "ui/theme/FontScale.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

namespace tolvane::practice {

// The page's title: its font 1.4 times as large, demibold.
inline QLabel* editorTitleLabel(QWidget* page) {
  auto* title = new QLabel(page);
  QFont f = title->font();
  f = ui::scaledFont(f, 1.4);
  f.setWeight(QFont::DemiBold);
  title->setFont(f);
  return title;
}

}  // namespace tolvane::practice
