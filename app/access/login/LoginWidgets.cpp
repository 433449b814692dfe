/*
 * Builds the frame and small parts that sign-in pages put together. A page fills a content widget,
 * styles its fields and buttons with the helpers here, then hands the content over to be nested as
 * card, centring grid, scroll area and page layout. Nothing is stored between calls; the busy bar
 * and the hint are returned without a parent, so the caller has to put them into a layout.
 */
#include "access/login/LoginWidgets.h"

#include "ui/cards/Cards.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/theme/Theme.h"
#include "ui/theme/FontScale.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::access {

void setCentredCard(QWidget* page, QWidget* content) {
  content->setFixedWidth(kLoginCardContentWidth);
  ui::AppCardParams params;
  params.padding = QMargins(24, 24, 24, 24);
  params.glass = false;
  params.blur = false;
  auto* card = new ui::AppCard(params, content);

  auto* centre = new QWidget;
  centre->setObjectName(QStringLiteral("signInCentre"));
  auto* grid = new QGridLayout(centre);
  grid->setContentsMargins(16, 16, 16, 16);
  // The card takes the middle cell of a 3 x 3 grid; the empty outer rows and columns share the
  // spare space equally, which keeps it centred.
  grid->addWidget(card, 1, 1);
  grid->setRowStretch(0, 1);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the centre widget grow to the viewport. Without this it would stay at its size hint and
  // the stretches would have no space to share.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The page's surface shows through around the card.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QWidget#signInCentre "
                                       "{ background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(centre);
  // Has to come after setWidget(), which switches the widget's background filling on.
  centre->setAutoFillBackground(false);

  // The page must not have a layout yet, as Qt does not install a second one.
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
}

void styleSignInField(ui::LabeledTextFieldParams& params, const QWidget* context) {
  const QColor primary = ui::primaryColor(context);
  params.fillColor = ui::withOpacity(primary, 0.06);
  params.borderColor = ui::withOpacity(primary, 0.35);
}

void widenButton(QWidget* button) { button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

QProgressBar* busyIndicator() {
  auto* bar = new QProgressBar;
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(4);
  return bar;
}

QLabel* waitHintLabel(const QColor& ink) {
  auto* hint = new QLabel;
  // In the card's ink: the palette's text colour is the dark pages' light one.
  QPalette pal = hint->palette();
  pal.setColor(QPalette::WindowText, ink);
  hint->setPalette(pal);
  hint->setAlignment(Qt::AlignHCenter);
  hint->setWordWrap(true);
  hint->setFont(ui::scaledFont(hint->font(), 0.85, 10));
  // Hidden explicitly, so showing the card does not show it: the caller shows it when there is
  // something to wait for.
  hint->hide();
  return hint;
}

}  // namespace tolvane::access
