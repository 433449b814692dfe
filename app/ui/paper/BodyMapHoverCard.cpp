/*
 * Shows the complaints under the pointer as a small card that appears at once and then glides
 * after the pointer. Calling show with an empty list hides it.
 */
#include "ui/paper/BodyMapHoverCard.h"

#include "ui/paper/PaperBlocks.h"
#include "ui/scopes/Scopes.h"

#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tolvane::ui {

QStringList bodyMapHoverLines(const QList<PainArea>& complaints) {
  QStringList out;
  for (const PainArea& c : complaints) {
    // Trimming only decides whether a text counts as blank; the text itself is shown untrimmed.
    // "Knie" with the duration "3 Wochen" gives "Knie · seit 3 Wochen".
    QString line = c.description.trimmed().isEmpty() ? QStringLiteral("Ohne Beschreibung") : c.description;
    if (!c.complaintDuration.trimmed().isEmpty())
      line += QStringLiteral(" · ") + QStringLiteral("seit ") + c.complaintDuration;
    out << line;
  }
  return out;
}

QPoint bodyMapHoverPosition(QPoint pointer) { return pointer + QPoint(14, -10); }

BodyMapHoverCard::BodyMapHoverCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("body-map-hover-card"));
  // Mouse events go past the card to what lies beneath, so it can't interrupt the hovering that
  // shows it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 6, 10, 6);
  text_ = new QLabel(this);
  text_->setTextFormat(Qt::PlainText);
  text_->setFont(paperLabelFont(12, QFont::Medium));
  text_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  column->addWidget(text_);
  // An explicit hide keeps the card from appearing together with its parent.
  QWidget::hide();
}

void BodyMapHoverCard::show(const QList<PainArea>& complaints, QPoint pointer) {
  lines_ = bodyMapHoverLines(complaints);
  if (lines_.isEmpty()) {
    QWidget::hide();
    return;
  }
  text_->setText(lines_.join(QLatin1Char('\n')));
  // Takes the new size at once, so the glide below starts from it.
  adjustSize();
  target_ = QRect(bodyMapHoverPosition(pointer), sizeHint());
  if (!isVisible()) {
    setGeometry(target_);
    QWidget::show();
    raise();
    return;
  }
  // Two running animations would both set the geometry. The new one starts from wherever the
  // stopped one left the card.
  if (animation_) animation_->stop();
  auto* a = new QVariantAnimation(this);
  a->setDuration(kAnimationMs);
  a->setStartValue(geometry());
  a->setEndValue(target_);
  connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setGeometry(v.toRect()); });
  a->start(QAbstractAnimation::DeleteWhenStopped);
  animation_ = a;
  raise();
}

void BodyMapHoverCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(paperFormPaletteOf(this).alert);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace tolvane::ui
