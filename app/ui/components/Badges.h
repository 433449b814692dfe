#pragma once
// Count badges, status dots and the badge laid over an icon.
#include "ui/theme/Theme.h"

#include <QWidget>

#include <optional>

namespace tolvane::ui {

// The count in decimal below 100, else "99+".
QString countBadgeText(int count);

// A rounded box (radius 10) in the fill colour with an optional 1.5 wide
// ring, showing the count in white bold; minimum width 18, padding 6 by 2
// (compact: 16 × 16, padding 4 by 0, size 9).
class CountBadge : public QWidget {
  Q_OBJECT
 public:
  CountBadge(int count, QColor fill, std::optional<QColor> ring = std::nullopt, bool compact = false,
             QWidget* parent = nullptr);
  QString text() const { return countBadgeText(count_); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QFont font() const;
  int count_;
  QColor fill_;
  std::optional<QColor> ring_;
  bool compact_;
};

// A filled circle of 8 × 8, or 12 × 12 with a 2 wide ring.
class StatusDot : public QWidget {
  Q_OBJECT
 public:
  explicit StatusDot(QColor fill, std::optional<QColor> ring = std::nullopt, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor fill_;
  std::optional<QColor> ring_;
};

struct NavBadge {
  MainNavBadgeTone tone = MainNavBadgeTone::error;
  std::optional<int> count;
  std::optional<QString> message;
  bool operator==(const NavBadge&) const = default;
};

// What a BadgedIcon shows, decided from its inputs.
struct BadgeMark {
  bool dot = true;  // else a count badge
  QColor fill;
  std::optional<QColor> ring;
  QPoint offset;  // from the child's top-right corner: (right, up) as (x, -y)
  bool tooltip = false;
  bool operator==(const BadgeMark&) const = default;
};
BadgeMark badgeMarkFor(const QWidget* context, const NavBadge& badge, std::optional<QColor> ring);

// The child with the badge's mark at its top-right corner (a dot 2 up and 2
// right, a count 6 up and 8 right), not clipped; without a child the mark
// alone; without a badge the child (or nothing).
class BadgedIcon : public QWidget {
  Q_OBJECT
 public:
  BadgedIcon(std::optional<NavBadge> badge, QWidget* child = nullptr, std::optional<QColor> ring = std::nullopt,
             QWidget* parent = nullptr);
  QWidget* mark() const { return mark_; }
  QWidget* child() const { return child_; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void place();
  QWidget* child_ = nullptr;
  QWidget* mark_ = nullptr;
  QPoint offset_;
};

}  // namespace tolvane::ui
