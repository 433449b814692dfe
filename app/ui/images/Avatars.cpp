/*
 * Builds the round avatars for patients and users from a remote photo or drawn initials. Both
 * widgets choose once, in their constructor: an address gives a photo view from roundPhoto, and no
 * address gives the initials directly. The same small factory builds the initials in either case,
 * so a loading or broken photo looks like an avatar without one. Sizes are fixed before children
 * are placed, because the children take their geometry from the parent's rectangle and not from a
 * layout.
 */
#include "ui/images/Avatars.h"

#include "model/Patient.h"
#include "ui/images/SupabaseImage.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {

// A round photo whose placeholder and error view are both `standIn`.
SupabaseImage* roundPhoto(const QString& url, int size, std::function<QWidget*(QWidget*)> standIn, QWidget* parent) {
  SupabaseImageParams image;
  image.url = url;
  image.width = size;
  image.height = size;
  image.fit = ImageFit::cover;
  // Half the side as corner radius turns the square into a circle: 40 wide gives 20.
  image.borderRadius = size / 2.0;
  image.placeholder = standIn;
  // The error view ignores the error text and builds the same widget as the placeholder.
  image.errorBuilder = [standIn](QWidget* p, const QString&) { return standIn(p); };
  auto* photo = new SupabaseImage(std::move(image), parent);
  photo->move(0, 0);
  return photo;
}

}  // namespace

// A null patient is passed on as it is; callers need no check of their own.
QString patientInitials(const Patient* patient) {
  return appointmentDisplayName(patient, AppointmentNameVariant::initials).toUpper();
}

InitialsTile::InitialsTile(QString initials, QColor background, QColor foreground, qreal fontSize, int fontWeight,
                           bool circular, QWidget* parent)
    : QWidget(parent),
      initials_(std::move(initials)),
      background_(background),
      foreground_(foreground),
      fontSize_(fontSize),
      fontWeight_(fontWeight),
      circular_(circular) {
  // Clicks pass through to the widget beneath, so an avatar inside a clickable row does not
  // swallow them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InitialsTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  if (circular_) {
    shape.addEllipse(QRectF(rect()));
  } else {
    shape.addRect(QRectF(rect()));
  }
  p.fillPath(shape, background_);
  // Without initials the filled shape still stands, so the avatar keeps its place and colour.
  if (initials_.isEmpty()) return;
  QFont font = bodyMediumStyleOf(this).font();
  // QFont accepts only pixel sizes above zero, hence the floor of 1. An avatar of 40 asks for 0.32
  // * 40 = 12.8 and gets 13 pixels.
  font.setPixelSize(std::max(1, int(std::lround(fontSize_))));
  font.setWeight(QFont::Weight(fontWeight_));
  p.setFont(font);
  p.setPen(foreground_);
  p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, initials_);
}

PatientAvatar::PatientAvatar(PatientAvatarParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  const int size = params_.size;
  setFixedSize(size, size);
  const QString text = patientInitials(params_.patient ? &*params_.patient : nullptr);
  const QColor background = params_.background.value_or(secondaryColor(this));
  const QColor foreground = onSecondaryColorOf(this);
  // Captures by value, because the photo view keeps this factory and may call it after the
  // constructor has returned. The colours are therefore those resolved at construction.
  auto tile = [text, background, foreground, size](QWidget* parent) -> QWidget* {
    return new InitialsTile(text, background, foreground, 0.32 * size, 600, true, parent);
  };
  const QString url = params_.patient ? params_.patient->imageUrl.value_or(QString()) : QString();
  if (url.isEmpty()) {
    tile_ = static_cast<InitialsTile*>(tile(this));
    // rect() already has the final size here, since setFixedSize ran above.
    tile_->setGeometry(rect());
    return;
  }
  image_ = roundPhoto(url, size, tile, this);
}

// Exactly one of tile_ and image_ is set by the constructor. With a photo view the answer changes
// over time: its child counts only while the view is not showing the picture, and the cast gives
// null if that child is no InitialsTile.
InitialsTile* PatientAvatar::shownInitials() const {
  if (tile_) return tile_;
  if (image_ && image_->view() != SupabaseImage::View::picture) return qobject_cast<InitialsTile*>(image_->shownChild());
  return nullptr;
}

namespace {

// The 34 × 34 circle: translucent fill, border, content clipped round.
class UserAvatarCircle : public QWidget {
 public:
  UserAvatarCircle(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setFixedSize(UserAvatar::kCircle, UserAvatar::kCircle);
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor on = onPrimaryColor(this);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(on, 0.15));
    p.drawEllipse(QRectF(rect()));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The position is tested on release, so pressing on the circle and letting go outside it
    // cancels the tap. An empty onTap_ must not be called: std::function would throw.
    if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// The border drawn over the circle's content.
class UserAvatarRing : public QWidget {
 public:
  // The ring keeps a plain pointer to its owner. That holds because the ring is a child of the
  // circle, which is a child of the owner, so it does not outlive it.
  UserAvatarRing(const UserAvatar* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Taken as qreal so that w / 2 below is 0.5, not 0, for a border of 1.
    const qreal w = owner_->borderWidth();
    p.setPen(QPen(owner_->borderColor(), w));
    p.setBrush(Qt::NoBrush);
    // A pen draws half its width on each side of the path, so the path moves inward by that half.
    // With width 2 on the 34 circle the path spans 1 to 33 and the stroke 0 to 34, and nothing is
    // cut off at the edge.
    p.drawEllipse(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2));
  }

 private:
  const UserAvatar* owner_;
};

}  // namespace

QColor UserAvatar::borderColor() const {
  return params_.ringColor.value_or(withOpacity(onPrimaryColor(this), 0.35));
}

UserAvatar::UserAvatar(UserAvatarParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  circle_ = new UserAvatarCircle(params_.onTap, this);
  const QString initials = params_.initials;
  auto initialsView = [initials](QWidget* parent) -> QWidget* {
    auto* text = new SmallText(initials, textOptions(onPrimaryColor(parent), Qt::AlignCenter), parent);
    // Lets the mouse release reach the circle below, which handles the tap; the photo view gets
    // the same attribute for that reason.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    return text;
  };
  const QString url = params_.imageUrl.value_or(QString());
  if (!url.isEmpty()) {
    image_ = roundPhoto(url, kCircle, initialsView, circle_);
    image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  } else {
    QWidget* text = initialsView(circle_);
    text->setGeometry(circle_->rect());
  }
  auto* ring = new UserAvatarRing(this, circle_);
  ring->setGeometry(circle_->rect());
  // The ring must stay above the photo or text, which are its siblings in the circle.
  ring->raise();
  row->addWidget(circle_, 0, Qt::AlignVCenter);

  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QColor on = onPrimaryColor(this);
  column->addWidget(new BodyText(params_.name,
                                 textOptions(on, std::nullopt, 1, TextOverflow::ellipsis), this));
  // An empty subtitle adds no label at all, so no blank line takes height under the name.
  if (!params_.subtitle.isEmpty()) {
    column->addWidget(new SmallText(
        params_.subtitle,
        textOptions(withOpacity(on, 0.7), std::nullopt, 1, TextOverflow::ellipsis), this));
  }
  // The stretch gives the text column the width left beside the circle; longer texts end in an
  // ellipsis.
  row->addLayout(column, 1);
}

}  // namespace tolvane::ui
