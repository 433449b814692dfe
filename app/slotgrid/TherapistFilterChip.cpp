/*
 * Turns a therapist's stored row into what the calendar filter shows: a palette colour, German
 * role words, help sentences and the two widgets that carry them. The text functions build on one
 * another: the help text ends with the role sentence, which takes its order from badgeRolesOf and
 * its word form from the parsed gender. The chip fixes its label, icons and accessible texts in
 * the constructor, while fill and border are derived from the config at paint time. The link
 * button likewise chooses between outlined and filled once, at construction; later resizes just
 * move the badge.
 */
#include "slotgrid/TherapistFilterChip.h"

#include "appointments/TherapistSchedule.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Badges.h"
#include "ui/fields/TherapistChip.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace tolvane {

namespace {

// Upper bound of the corner radius: paintEvent takes half the box height when that is smaller, so
// a chip 30 px high gets 14.5 px corners.
constexpr int kRadius = 24;
const QColor kErrorColor(0xC3, 0x4A, 0x36);

struct RoleTexts {
  TherapistRole role;
  const char* feminine;
  const char* masculine;
  const char* description;
  ui::IconGlyph icon;
};

// In badge order.
const std::array<RoleTexts, 3> kRoles = {{
    {TherapistRole::physiotherapist, "Physiotherapeutin", "Physiotherapeut", "Physiotherapie & Krankengymnastik",
     ui::IconGlyph{0xE92C}},
    {TherapistRole::sportTherapist, "Sporttherapeutin", "Sporttherapeut", "Reha-Training & Prävention",
     ui::IconGlyph{0xEB43}},
    {TherapistRole::heilpraktiker, "Heilpraktikerin", "Heilpraktiker", "Heilpraktiker-Leistungen (GebüH/GOÄ)",
     ui::IconGlyph{0xEB4C}},
}};

// The search result is dereferenced directly, so the role must have a row in kRoles; a new
// TherapistRole needs its row before it is passed here.
const RoleTexts& textsOf(TherapistRole role) {
  return *std::find_if(kRoles.cbegin(), kRoles.cend(), [role](const RoleTexts& r) { return r.role == role; });
}

struct GenderWord {
  const char* text;
  GenderType gender;
};
// Compared with trimmed, lower-cased input, so a new word matches only when it is stored in lower
// case.
const GenderWord kGenderWords[] = {
    {"female", GenderType::female}, {"f", GenderType::female},        {"w", GenderType::female},
    {"frau", GenderType::female},   {"weiblich", GenderType::female}, {"male", GenderType::male},
    {"m", GenderType::male},        {"mann", GenderType::male},       {"herr", GenderType::male},
    {"maennlich", GenderType::male}, {"männlich", GenderType::male},  {"diverse", GenderType::diverse},
    {"divers", GenderType::diverse}, {"d", GenderType::diverse},
};

}  // namespace

// Clamps while the value is still 64 bits wide: narrowing first could wrap a huge stored number
// into the palette range instead of giving 9.
int calendarColorIndex(qint64 stored) { return int(std::clamp<qint64>(stored, 0, 9)); }

QColor therapistCalendarColor(qint64 stored, bool strong) {
  return ui::therapistColor(calendarColorIndex(stored), strong);
}

QColor tileBackgroundColor(const QColor& color, bool keep) {
  if (keep) return color;
  // rgb() leaves the alpha out, so a translucent error colour still gets the 0.30 mix.
  const double t = color.rgb() == kErrorColor.rgb() ? 0.30 : 0.35;
  // Moves a channel towards 255 by the share t: 0x4A (74) with 0.30 gives 74 + 181 × 0.30 = 128.3,
  // so 128. The alpha is passed on unmixed.
  const auto mix = [t](int c) { return int(std::lround(c + (255 - c) * t)); };
  return QColor(mix(color.red()), mix(color.green()), mix(color.blue()), color.alpha());
}

std::optional<GenderType> parseGenderType(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString t = text->trimmed().toLower();
  if (t.isEmpty()) return std::nullopt;
  for (const GenderWord& word : kGenderWords)
    if (t == QString::fromUtf8(word.text)) return word.gender;
  return GenderType::notSpecified;
}

QString therapistRoleLabel(TherapistRole role, const std::optional<QString>& gender) {
  const RoleTexts& texts = textsOf(role);
  // An empty optional is unequal to female, so a missing gender takes the masculine form, as do
  // diverse and unrecognised texts.
  return QString::fromUtf8(parseGenderType(gender) == GenderType::female ? texts.feminine : texts.masculine);
}

QString therapistRoleDescription(TherapistRole role) { return QString::fromUtf8(textsOf(role).description); }

QList<TherapistRole> badgeRolesOf(const Therapist& therapist) {
  const QList<TherapistRole> roles = therapistRolesOf(therapist);
  QList<TherapistRole> ordered;
  // Walks the table and not the therapist's own list: this gives the badge order and drops a role
  // that is stored twice.
  for (const RoleTexts& r : kRoles)
    if (roles.contains(r.role)) ordered.append(r.role);
  return ordered;
}

QString therapistRoleSentence(const Therapist& therapist) {
  QStringList labels;
  for (TherapistRole role : badgeRolesOf(therapist)) labels.append(therapistRoleLabel(role, therapist.gender));
  const QString name = fullName(therapist);
  if (labels.isEmpty()) return {};
  if (labels.size() == 1) return QStringLiteral(" Das Symbol rechts zeigt: ") + name + QStringLiteral(" ist ") + labels[0] + '.';
  // The last label is taken out before the join, because it follows "und" and not a comma: A, B, C
  // become "A, B und C", and two labels get no comma.
  const QString last = labels.takeLast();
  return QStringLiteral(" Die Symbole rechts zeigen: ") + name + QStringLiteral(" ist ") + labels.join(QStringLiteral(", ")) +
         QStringLiteral(" und ") + last + '.';
}

QString therapistChipHelpText(const Therapist& therapist, bool visible) {
  const QString name = fullName(therapist);
  const QString text =
      visible ? name + QStringLiteral(" ist im Kalender eingeblendet (Häkchen): Spalte und Termine von ") + name +
                    QStringLiteral(" sind zu sehen. Ein Klick blendet sie aus, etwa um nur die eigenen Termine zu sehen.")
              : name + QStringLiteral(" ist im Kalender ausgeblendet: Ein Klick blendet die Spalte und die Termine wieder ein.");
  // The role sentence brings its own leading space and is empty without roles, so it can be
  // appended without a separator.
  return text + therapistRoleSentence(therapist);
}

// ---- the chip ----

TherapistFilterChip::TherapistFilterChip(TherapistFilterChipConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(fullName(config_.therapist));
  // Set once from the config. The class has no setter for config_, so a changed visibility takes a
  // new chip.
  setAccessibleDescription(therapistChipHelpText(config_.therapist, config_.visible));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(4);
  const QColor onPrimary = ui::onPrimaryColor(this);
  if (config_.visible) row->addWidget(new ui::AppIcon(ui::icons::check, 16, onPrimary, this));
  auto* label = new QLabel(fullName(config_.therapist), this);
  label->setFont(ui::titleSmallStyleOf(this).font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, onPrimary);
  label->setPalette(palette);
  label->setObjectName(QStringLiteral("label"));
  // In the wide form the label takes the spare width, which pushes the role badges to the right
  // edge, where the help text says they are.
  row->addWidget(label, config_.wide ? 1 : 0);
  if (config_.wide) {
    const QColor colour = therapistCalendarColor(config_.therapist.color);
    for (TherapistRole role : badgeRolesOf(config_.therapist)) {
      auto* badge = new ui::AppIcon(textsOf(role).icon, 16, onPrimary, this);
      const QString roleLabel = therapistRoleLabel(role, config_.therapist.gender);
      badge->setObjectName(roleLabel);
      badge->setToolTip(roleLabel + QStringLiteral(" — ") + therapistRoleDescription(role));
      badge->setAccessibleDescription(QStringLiteral("Rolle von ") + fullName(config_.therapist) + QStringLiteral(": ") +
                                      roleLabel + QStringLiteral(" — ") + therapistRoleDescription(role));
      badge->setStyleSheet(QStringLiteral("QToolTip { background: %1; }").arg(colour.name()));
      badge->setContentsMargins(4, 0, 0, 0);
      row->addWidget(badge);
    }
  }
  setSizePolicy(config_.wide ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TherapistFilterChip::click() {
  // Clicking leaves config_.visible as it is; the change is up to the callback. An unset callback
  // is skipped, as calling an empty std::function throws.
  const std::function<void()>& action = config_.visible ? config_.onHide : config_.onShow;
  if (action) action();
}

QColor TherapistFilterChip::fillColor() const {
  return config_.visible ? therapistCalendarColor(config_.therapist.color) : QColor(Qt::transparent);
}

QColor TherapistFilterChip::borderColor() const {
  // Independent of visible, so a hidden chip keeps an outline in its therapist's lightened colour.
  return tileBackgroundColor(therapistCalendarColor(config_.therapist.color));
}

QSize TherapistFilterChip::sizeHint() const { return layout()->sizeHint(); }

void TherapistFilterChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards centres the 1-px pen on the outermost pixels, so the outline is not cut
  // at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = std::min<double>(kRadius, box.height() / 2);
  painter.setPen(QPen(borderColor(), 1));
  painter.setBrush(fillColor());
  painter.drawRoundedRect(box, radius, radius);
}

void TherapistFilterChip::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release inside the chip: dragging off it before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

// ---- the sidebar link button ----

SidePanelLinkButton::SidePanelLinkButton(SidePanelLinkButtonConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  auto* column = new QHBoxLayout(this);
  column->setContentsMargins(0, 6, 2, 0);  // room for the badge above and right of the corner
  ui::ButtonParams params;
  params.label = config_.label;
  params.icon = config_.icon;
  params.onPressed = config_.onTap;
  button_ = filled() ? ui::makeFilledButton(params, this) : ui::makeOutlineButton(params, this);
  column->addWidget(button_, 1);
  if (config_.highlightKey) button_->setObjectName(*config_.highlightKey);
  if (filled()) {
    // A child of this widget and not part of the layout, so it can overlap the button and reach
    // into the margins; placeBadge has to position it by hand.
    badge_ = new ui::CountBadge(config_.count, kErrorColor, std::nullopt, false, this);
    if (config_.badgeKey) badge_->setObjectName(*config_.badgeKey);
    placeBadge();
  }
}

void SidePanelLinkButton::resizeEvent(QResizeEvent*) { placeBadge(); }

void SidePanelLinkButton::placeBadge() {
  if (!badge_) return;
  // Comes before the move, which needs the badge's final width.
  badge_->adjustSize();
  // 6 px above and 2 px right of the button's top right corner.
  const QRect b = button_->geometry();
  // QRect::right() is the last pixel inside, hence the + 1: with right() 99 and a badge 18 px
  // wide, x is 84 and the badge ends at 101. The offsets 2 and 6 match the layout's right and top
  // margins; larger ones would be clipped.
  badge_->move(b.right() + 2 - badge_->width() + 1, b.top() - 6);
  badge_->raise();
}

}  // namespace tolvane
