/*
 * Builds the therapist card and the smaller tile once, in their constructors, from the data handed
 * in; a change in the data needs a new widget. Each piece of text goes both into a child widget
 * and into texts_, in the order shown, so the two have to be extended together. The coloured
 * background is painted by the widget itself beneath its children, and a left click is passed on
 * to onTap. Both also declare themselves as the start of the flight into the therapist's page,
 * using a tag made from the therapist's id.
 */
#include "staff/TherapistCard.h"

#include "appointments/TherapistPredicates.h"
#include "appointments/TherapistSchedule.h"
#include "shell/page/PageFlight.h"
#include "staff/StaffIcons.h"
#include "staff/TherapistRules.h"
#include "ui/cards/Cards.h"
#include "ui/images/SupabaseImage.h"
#include "ui/layout/Layout.h"
#include "ui/text/ThemedText.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvane::staff {

namespace {

const QColor kInactiveGrey(0x9E9E9E);
const QColor kInactiveChip(0x008EA8);
const QColor kAttentionChip(0xC34A36);
constexpr double kCardRadius = 20;
constexpr double kTileRadius = 16;

// Returns one of two widget types, and addPicture tells them apart: an icon of half the given
// height when there is no picture address, otherwise an image of fixed height and flexible width.
// An empty address counts as none.
QWidget* picture(const Therapist& t, int height, QWidget* parent) {
  ui::SupabaseImageParams p;
  if (t.imageUrl && !t.imageUrl->isEmpty()) p.url = t.imageUrl;
  p.height = height;
  p.fit = ui::ImageFit::cover;
  p.borderRadius = 12;
  p.fallbackIcon = ui::icons::person;
  p.fallbackColor = QColor(255, 255, 255, 200);
  if (!p.url) {
    auto* icon = new ui::AppIcon(ui::icons::person, height / 2, QColor(255, 255, 255, 220), parent);
    icon->setMinimumHeight(height);
    return icon;
  }
  // The portrait spans the card's width (cover crops it): at its own hint
  // width it would be a narrow strip.
  auto* image = new ui::SupabaseImage(p, parent);
  image->setFixedHeight(height);
  image->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  image->setObjectName(QStringLiteral("therapist_portrait"));
  return image;
}

// The person icon stands centred; a portrait fills the row. The picture is
// the avatar of the card's flight into the therapist's page, which draws
// its own moving copy of it.
void addPicture(QVBoxLayout& column, QWidget* picture, int stretch) {
  // The type decides the layout: picture() returns a SupabaseImage only for a real portrait.
  const bool portrait = qobject_cast<ui::SupabaseImage*>(picture) != nullptr;
  auto* avatar = new ui::HideInScopeChild(picture, 0, true);
  // The layout sees the wrapper, not the picture, so without the picture's size policy a portrait
  // would not spread over the width.
  avatar->setSizePolicy(picture->sizePolicy());
  // An empty alignment lets the widget fill its cell, while AlignHCenter keeps it at its hint
  // width in the middle.
  column.addWidget(avatar, stretch, portrait ? Qt::Alignment() : Qt::AlignHCenter);
}

// The page at the other end of the flight has to use the same tag. Id 7 gives "therapist_7";
// therapists not yet stored share "therapist_null".
QString flightTagOf(const Therapist& t) {
  return QStringLiteral("therapist_") + (t.id ? QString::number(*t.id) : QStringLiteral("null"));
}

ui::ThemedText* whiteText(ui::TextRole role, const QString& text, QWidget* parent, std::optional<int> maxLines = {},
                          Qt::Alignment align = Qt::AlignLeft) {
  ui::TextOptions o = ui::textOptions(QColor(Qt::white), align, maxLines);
  auto* t = new ui::ThemedText(role, text, o, parent);
  return t;
}

void paintRounded(QWidget* w, const QColor& color, double radius) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half pixel inset on each side keeps the smoothed edge inside the widget, where it is not
  // cut off.
  path.addRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.fillPath(path, color);
}

}  // namespace

TherapistCard::TherapistCard(TherapistCardData data, QWidget* parent) : QWidget(parent), data_(std::move(data)) {
  // The reference points into data_, not into the constructor's parameter, which has been moved
  // from by now. The therapist pointer must not be null.
  const TherapistWithDetails& t = *data_.therapist;
  const Therapist& row = t.therapist;
  // A therapist without an id is named "therapist_0" here, whereas the flight tag says "null".
  setObjectName(QStringLiteral("therapist_%1").arg(row.id.value_or(0)));
  setCursor(Qt::PointingHandCursor);
  // background() reads data_, which the initialiser list has already filled.
  shell::declareHeroEnd(this, flightTagOf(row), kCardRadius, background());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  addPicture(*column, picture(row, 200, this), 0);

  const QColor dark = staffTherapistColor(row.color, true);
  auto* professions = new QHBoxLayout;
  professions->setSpacing(6);
  // One therapist can hold several professions, so each check stands alone and may add its own
  // chip. Chip and text are added together to keep texts_ true to the screen.
  const auto addProfession = [&](bool has, const QString& label, ui::IconGlyph icon) {
    if (!has) return;
    professions->addWidget(ui::makeStatusChip(label, dark, icon));
    texts_ << label;
  };
  addProfession(isPhysiotherapist(row), QStringLiteral("Physiotherapie"), icons::physiotherapy);
  addProfession(isSportTherapist(row), QStringLiteral("Sporttherapie"), icons::sportTherapy);
  addProfession(isHeilpraktiker(row), QStringLiteral("Heilpraktiker"), icons::heilpraktiker);
  professions->addStretch(1);
  column->addLayout(professions);

  const QString name = fullName(row);
  texts_ << name;
  column->addWidget(whiteText(ui::TextRole::title, name, this, 2));

  auto* chips = new QHBoxLayout;
  chips->setSpacing(6);
  // The three chips are independent and can appear side by side. With none of them the row holds
  // just the stretch.
  if (!row.active) {
    chips->addWidget(ui::makeStatusChip(
        QStringLiteral("Inaktiv"), kInactiveChip, icons::inactive, false, false,
        QStringLiteral("Dieser Therapeut ist inaktiv — er erscheint nicht im Kalender und nicht im Therapeuten-Filter.")));
    texts_ << QStringLiteral("Inaktiv");
  }
  if (data_.noWorkingTimes) {
    chips->addWidget(ui::makeStatusChip(QStringLiteral("Keine Arbeitszeiten"), kAttentionChip, std::nullopt, false, false,
                                        QStringLiteral("Für diesen Therapeuten sind noch keine Arbeitszeiten hinterlegt — "
                                                       "ohne sie kann der Terminplaner keine Termine vorschlagen.")));
    texts_ << QStringLiteral("Keine Arbeitszeiten");
  }
  // Zero open requests show no chip; otherwise the label is built from the count.
  if (data_.pendingRequests > 0) {
    const QString label = absenceRequestChipText(data_.pendingRequests);
    chips->addWidget(ui::makeStatusChip(
        label, kAttentionChip, icons::absence, false, false,
        QStringLiteral("Der Therapeut hat Abwesenheit beantragt — im Therapeuten-Detail übernehmen oder ablehnen.")));
    texts_ << label;
  }
  chips->addStretch(1);
  column->addLayout(chips);

  const TherapistOfferText offer = therapistOfferText(t, data_.serviceBlockNames, data_.narrow);
  column->addWidget(whiteText(ui::TextRole::smallTitle, offer.heading, this));
  column->addWidget(whiteText(ui::TextRole::body, offer.text, this, 4));
  texts_ << offer.heading << offer.text;

  // The week is chosen by the date handed in, not by the system clock, so a card left open past
  // midnight keeps its old week.
  const WeekSummary week = weekSummaryOf(t, data_.today);
  column->addWidget(whiteText(ui::TextRole::smallTitle, week.heading, this));
  texts_ << week.heading;
  for (const QString& line : week.lines) {
    column->addWidget(whiteText(ui::TextRole::small, line, this, 1));
    texts_ << line;
  }
  // Takes up the spare height, so the texts stay together at the top when the card is taller than
  // its content.
  column->addStretch(1);
}

QColor TherapistCard::background() const {
  const Therapist& row = data_.therapist->therapist;
  // An inactive therapist's own colour gives way to grey, both on the painted card and in the
  // declared flight.
  return row.active ? staffTherapistColor(row.color) : kInactiveGrey;
}

void TherapistCard::paintEvent(QPaintEvent*) { paintRounded(this, background(), kCardRadius); }

void TherapistCard::mouseReleaseEvent(QMouseEvent* e) {
  // Qt sends the release to the widget that was pressed, even when the pointer has left it. The
  // position check lets the user drag off the card to cancel the click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && data_.onTap) data_.onTap();
}

// The tile takes the same data as the card but uses less of it: professions, offer and week are
// left out, and the background is the therapist's colour whether active or not.
TherapistTile::TherapistTile(TherapistCardData data, QWidget* parent) : QWidget(parent), data_(std::move(data)) {
  const Therapist& row = data_.therapist->therapist;
  setObjectName(QStringLiteral("therapist_%1").arg(row.id.value_or(0)));
  setCursor(Qt::PointingHandCursor);
  shell::declareHeroEnd(this, flightTagOf(row), kTileRadius, staffTherapistColor(row.color));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(4);
  // The picture's row has the only stretch factor in the column, so spare height goes there first
  // and not between the texts.
  addPicture(*column, picture(row, 96, this), 1);
  const QString name = fullName(row);
  texts_ << name;
  column->addWidget(whiteText(ui::TextRole::smallTitle, name, this, 2, Qt::AlignHCenter));
  // These chips have neither icon nor explanation, unlike those on the card, and stand below each
  // other in the narrow column.
  if (data_.noWorkingTimes) {
    column->addWidget(ui::makeStatusChip(QStringLiteral("Keine Arbeitszeiten"), kAttentionChip), 0, Qt::AlignHCenter);
    texts_ << QStringLiteral("Keine Arbeitszeiten");
  }
  if (data_.pendingRequests > 0) {
    const QString label = absenceRequestChipText(data_.pendingRequests);
    column->addWidget(ui::makeStatusChip(label, kAttentionChip), 0, Qt::AlignHCenter);
    texts_ << label;
  }
}

void TherapistTile::paintEvent(QPaintEvent*) {
  paintRounded(this, staffTherapistColor(data_.therapist->therapist.color), kTileRadius);
}

void TherapistTile::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && data_.onTap) data_.onTap();
}

}  // namespace tolvane::staff
