/*
 * Builds a centred icon message and a table header cell with an optional count badge and sort
 * arrow. The header cell lays out its parts in one row from the parameters given at construction
 * and keeps them for the click, so a new sort order or count takes a new label. Badge and arrow
 * paint themselves in fixed sizes.
 */
#include "ui/text/TextComponents.h"

#include "ui/components/AppTooltip.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Motion.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvane::ui {

IconMessage::IconMessage(IconGlyph icon, QString text, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent) {
  std::optional<QColor> colour = color;
  if (!colour && AppSurface(parent) == Surface::dark) colour = onPrimaryColor(parent);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  // Equal stretches here and at the end keep icon and text in the vertical middle.
  outer->addStretch(1);
  icon_ = new AppIcon(icon, 32, colour.value_or(onPrimaryContainerOf(parent)), this);
  outer->addWidget(icon_, 0, Qt::AlignHCenter);
  outer->addSpacing(8);
  TextOptions o;
  o.align = Qt::AlignHCenter;
  // The colour is still empty only when none was given and the surface is not dark. The text then
  // takes its style's own colour, as the icon took its fallback above.
  o.useColouredStyle = !colour;
  o.color = colour;
  text_ = new SubtitleText(std::move(text), o, this);
  outer->addWidget(text_, 0, Qt::AlignHCenter);
  outer->addStretch(1);
}

ThemedText* makeColumnHeaderText(const QString& text, bool useColouredStyle, bool small, std::optional<QColor> color,
                                 std::optional<int> maxLines, QWidget* parent) {
  TextOptions o;
  o.useColouredStyle = useColouredStyle;
  o.color = color;
  o.maxLines = maxLines;
  o.overflow = TextOverflow::ellipsis;
  if (small) return new SmallTitleText(text, o, parent);
  return new SubtitleText(text, o, parent);
}

QColor columnHeaderArrowColor(const ColumnHeaderParams& p, const QWidget* context) {
  if (p.color) return *p.color;
  if (p.useColouredStyle) return QColor(0, 0, 0, 222);
  return primaryColor(context);
}

namespace {
// The pill badge of a header: error colour, 18 high, at least 18 wide.
class HeaderBadge : public QWidget {
 public:
  HeaderBadge(int count, QWidget* parent) : QWidget(parent), text_(QString::number(count)) {
    TextStyle s = themeSmallBodyStyle(parent);
    s.weight = 700;
    font_ = s.font();
    // Measured with the bold font, so `font_` has to be set first. An advance of 7 gives 17 and is
    // raised to 18, a circle; an advance of 21 gives 31, a pill.
    setFixedSize(std::max(18, QFontMetrics(font_).horizontalAdvance(text_) + 10), 18);
  }
  QString text_;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(errorColor(this));
    p.drawRoundedRect(rect(), 9, 9);
    p.setFont(font_);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QFont font_;
};

// The 14 × 14 arrow slot; empty when the column is not the sort column.
class ArrowSlot : public QWidget {
 public:
  ArrowSlot(bool sorted, bool ascending, QColor color, QWidget* parent)
      : QWidget(parent), sorted_(sorted), ascending_(ascending), color_(color) {
    setFixedSize(14, 14);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // An unsorted column paints nothing but keeps the slot's space, so the label has the same room
    // either way.
    if (!sorted_) return;
    QPainter p(this);
    paintIcon(p, rect(), ascending_ ? icons::arrowUpward : icons::arrowDownward, 14, color_);
  }

 private:
  bool sorted_, ascending_;
  QColor color_;
};
}  // namespace

ColumnHeaderLabel::ColumnHeaderLabel(ColumnHeaderParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Read from `params_`, because `params` was moved from in the initialiser list.
  text_ = makeColumnHeaderText(params_.label, params_.useColouredStyle, params_.small, params_.color,
                               params_.maxLines, this);
  row->addWidget(text_, 1);
  // A count of 0 or less gets no badge, and `badge_` stays null.
  if (params_.count && *params_.count >= 1) {
    row->addSpacing(4);
    badge_ = new HeaderBadge(*params_.count, this);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    if (params_.countTooltip && !params_.countTooltip->trimmed().isEmpty()) {
      TooltipOptions o;
      o.background = errorColor(parent);
      AppTooltip::attach(badge_, *params_.countTooltip, o);
    }
  }
  if (params_.sortable) {
    row->addSpacing(4);
    arrow_ = new ArrowSlot(params_.sorted, params_.ascending, columnHeaderArrowColor(params_, parent), this);
    row->addWidget(arrow_, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
  }
}

QString ColumnHeaderLabel::badgeText() const {
  // The cast holds because the constructor puts only a HeaderBadge here; without a badge the text
  // is empty.
  auto* b = static_cast<HeaderBadge*>(badge_);
  return b ? b->text_ : QString();
}

void ColumnHeaderLabel::mouseReleaseEvent(QMouseEvent* e) {
  // Acts on release inside the cell, so a press that is dragged out before letting go does not run
  // the callback.
  if (params_.sortable && params_.onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    params_.onTap();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

}  // namespace tolvane::ui
