/*
 * Lays out a fixed-size code card above a wrapping hint, once, in the constructor; the link and
 * the reason do not change afterwards. Later only the hint's minimum height moves, as the widget
 * is resized.
 */
#include "questionnaires/flow/PersonalQrCode.h"

#include "questionnaires/flow/FlowRules.h"
#include "questionnaires/flow/FormLinks.h"
#include "ui/layout/Layout.h"
#include "ui/text/ThemedText.h"

#include <QResizeEvent>
#include <QVBoxLayout>

namespace tolvane::questionnaires {

PersonalQrCode::PersonalQrCode(const QString& url, const QString& reason, QWidget* parent)
    : QWidget(parent), codeText_(qrMarkedLink(url)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  // The kit draws its codes light on clear ground: a dark card under it.
  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("personalQrCard"));
  card_->setAttribute(Qt::WA_StyledBackground, true);
  card_->setStyleSheet(QStringLiteral("#personalQrCard { background: #000000; border-radius: 12px; }"));
  auto* cardLayout = new QVBoxLayout(card_);
  cardLayout->setContentsMargins(16, 16, 16, 16);
  auto* code = new ui::QrCodeBox(codeText_, kCodeSize, card_);
  code->setFixedSize(kCodeSize, kCodeSize);
  cardLayout->addWidget(code, 0, Qt::AlignCenter);
  // The code's 200 plus the 16 margin on both sides makes a 232 square; being fixed, it keeps the
  // layout from stretching or squeezing the code.
  card_->setFixedSize(kCodeSize + 32, kCodeSize + 32);
  column->addWidget(card_, 0, Qt::AlignHCenter);
  ui::TextOptions centred;
  centred.align = Qt::AlignHCenter;
  hint_ = new ui::ThemedText(ui::TextRole::small, personalCodeHint(reason), centred, this);
  // A fixed key: automated runs find the hint by it.
  hint_->setObjectName(QStringLiteral("practice_qr_unavailable_hint"));
  column->addWidget(hint_);
}

void PersonalQrCode::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int needed = hint_->heightForWidth(event->size().width());
  // heightForWidth answers -1 when a widget's height does not depend on its width, so only
  // positive values count. A new minimum can bring on another resize, and skipping an equal value
  // lets that settle.
  if (needed > 0 && needed != hint_->minimumHeight()) hint_->setMinimumHeight(needed);
}

QWidget* PersonalQrCode::hintWidget() const { return hint_; }

QString PersonalQrCode::hintText() const { return hint_->text(); }

}  // namespace tolvane::questionnaires
