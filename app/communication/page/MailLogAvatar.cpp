/*
 * Shows a 32 by 32 round avatar for a group of sent messages. The constructor decides once between
 * a picture, shown by a child widget, and initials, which the avatar paints itself. The same
 * painting routine serves the picture's placeholder and error widgets, so all cases look alike.
 */
#include "communication/page/MailLogAvatar.h"

#include "ui/images/SupabaseImage.h"
#include "ui/theme/Theme.h"

#include <QPainter>

namespace tolvane::communication {

namespace {

// The initials on a circle in the secondary colour: the avatar without a
// picture, and the stand-in while one loads or when it fails.
void paintInitials(QWidget& w, const QString& text) {
  QPainter p(&w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::secondaryColor(&w));
  p.drawEllipse(w.rect());
  // The pen was switched off for a circle without outline; text needs one again, or nothing would
  // be drawn.
  p.setPen(ui::onSecondaryColorOf(&w));
  QFont f = w.font();
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  p.drawText(w.rect(), Qt::AlignCenter, text);
}

// The initials circle, as the picture's placeholder and fallback.
class InitialsCircle : public QWidget {
 public:
  InitialsCircle(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) { setFixedSize(32, 32); }

 protected:
  void paintEvent(QPaintEvent*) override { paintInitials(*this, text_); }

 private:
  QString text_;
};

}  // namespace

MailLogAvatar::MailLogAvatar(const SentMessageGroup& group, QWidget* parent)
    : QWidget(parent), text_(mailLogAvatarText(group)) {
  setFixedSize(32, 32);
  // A bulk group gets no picture, as one patient's face would not stand for several recipients; an
  // empty group has no row to ask.
  const std::optional<QString> url = !group.isBulk() && !group.rows.isEmpty() ? group.rows.first().pictureUrl
                                                                                : std::nullopt;
  if (url && !url->trimmed().isEmpty()) {
    ui::SupabaseImageParams params;
    params.url = url->trimmed();
    params.width = 32;
    params.height = 32;
    params.fit = ui::ImageFit::cover;
    // Half the side length, 16 of 32, turns the square into a circle.
    params.borderRadius = 16;
    // The builders capture this copy of the text, so they do not depend on the avatar itself.
    const QString text = text_;
    params.placeholder = [text](QWidget* p) -> QWidget* { return new InitialsCircle(text, p); };
    params.errorBuilder = [text](QWidget* p, const QString&) -> QWidget* { return new InitialsCircle(text, p); };
    picture_ = new ui::SupabaseImage(params, this);
    picture_->setGeometry(0, 0, 32, 32);
  }
}

void MailLogAvatar::paintEvent(QPaintEvent*) {
  // With a picture, the child fills the whole area and brings its own initials when needed.
  if (!picture_) paintInitials(*this, text_);
}

}  // namespace tolvane::communication
