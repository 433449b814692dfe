/*
 * Builds a filled strip with an icon, a wrapping text and a cancel button, and switches it on and
 * off with the held appointment. The constructor sets up everything once, in the theme's primary
 * colours, and leaves the strip hidden. After that setHeld alone drives it: a value shows the
 * strip with fresh text, an empty optional hides it.
 */
#include "calendar/MoveBanner.h"

#include "calendarevents/CalendarFormats.h"
#include "calendar/CalendarScreenParts.h"
#include "calendar/CalendarScreenRules.h"
#include "ui/buttons/Buttons.h"
#include "ui/guide/TolObstruction.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tolvane {

namespace {

constexpr ui::IconGlyph kMoveIcon{0xE89F};      // open_with

}  // namespace

MoveBanner::MoveBanner(std::function<void()> onCancel, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("calendar-move-banner"));
  // A plain child widget does not paint its palette's Window colour by itself; without this the
  // primary colour set below would not appear.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ui::primaryColor(this));
  setPalette(palette);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 8, 6);
  auto* icon = new QLabel(this);
  icon->setFont(ui::iconFont(ui::IconStyle::outlined, 20));
  icon->setText(QString::fromUcs4(&kMoveIcon.codePoint, 1));
  QPalette iconPalette = icon->palette();
  iconPalette.setColor(QPalette::WindowText, ui::onPrimaryColor(this));
  icon->setPalette(iconPalette);
  row->addWidget(icon);
  ui::TextStyle style = ui::bodyMediumStyleOf(this);
  style.color = ui::onPrimaryColor(this);
  text_ = makeCalendarLabel({}, style, this);
  text_->setWordWrap(true);
  row->addWidget(text_, 1);
  ui::ButtonParams cancel;
  cancel.label = QStringLiteral("Abbrechen");
  cancel.icon = ui::icons::close;
  cancel.onPressed = std::move(onCancel);
  row->addWidget(ui::makeOutlineButton(cancel, this));
  // The guide figure keeps clear of the banner while it shows.
  (new ui::TolObstructionReporter(ui::TolObstructionKind::bottomBar, this))
      ->setColors(ui::primaryColor(this), ui::onPrimaryColor(this));
  hide();
}

void MoveBanner::setHeld(const std::optional<AppointmentWithDetails>& held) {
  setVisible(held.has_value());
  if (held) text_->setText(moveBannerText(*held));
}

// isVisibleTo ignores whether the parent itself is on screen, so a shown banner on a hidden page
// still reports its text. A hidden banner reports an empty string, although the label keeps the
// last one.
QString MoveBanner::text() const { return isVisibleTo(parentWidget()) ? text_->text() : QString(); }

}  // namespace tolvane
