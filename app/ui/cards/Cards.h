#pragma once
// The frosted card every screen groups its content on (AppCard), and the
// small display components that live on such cards: icon tiles, notices,
// pills and chips, metric cards, card rows, the letter footer preview and
// the birthday marker. Qt Widgets blurs no backdrop: frosted fills are drawn
// at their alpha without the blur, which keeps the look on the flat teal
// page.
#include "ui/scopes/Scopes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvane::ui {

// The four corner radii of a card (not the shape painters' CornerRadii, whose
// fields come in another order).
struct CardCornerRadii {
  double topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
  bool operator==(const CardCornerRadii&) const = default;
};

struct AppCardParams {
  std::optional<QString> title;
  QMargins padding;
  std::optional<QColor> color;
  bool glass = true;
  bool roundBottom = true;
  bool roundTop = true;
  bool roundEnd = true;
  std::function<void()> onTap;
  bool blur = true;
  double blurSigma = 6;
  int level = 1;
  std::optional<int> alpha;
  std::optional<IconGlyph> titleIcon;
  std::optional<QString> subtitle;
  bool outlined = true;
  std::optional<QColor> outlineColor;
  std::optional<int> badgeCount;
  std::optional<QColor> badgeColor;
  std::optional<double> radius;
};

// What a card draws, decided from its parameters and its place.
struct AppCardLook {
  Surface surface = Surface::dark;
  bool flat = false;
  CardCornerRadii corners;
  QColor background;  // with its final alpha
  double blurSigma = 0;  // what a blurring toolkit would use
  QColor headerColor;
  QColor outlineColor;
  bool showBadge = false;
  bool operator==(const AppCardLook&) const = default;
};
AppCardLook appCardLook(const AppCardParams& params, const QWidget* context);

class AppCard : public QWidget {
  Q_OBJECT
 public:
  AppCard(AppCardParams params, QWidget* child, QWidget* trailing = nullptr, QWidget* parent = nullptr);
  AppCardLook look() const { return appCardLook(params_, parentWidget()); }
  const AppCardParams& params() const { return params_; }
  QWidget* child() const { return child_; }
  QWidget* badge() const { return badge_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  AppCardParams params_;
  QWidget* child_;
  QWidget* badge_ = nullptr;
  SurfaceCard* surfaceScope_;
};

// A soft shadow under a rounded box, painted in layers: graphics effects
// nested in one another do not render in Qt Widgets (grab, opacity fades).
void paintSoftShadow(QPainter& p, const QRectF& box, double radius, const QColor& color, double offsetY, double blur);

// A plain white card (a QFrame styled by its object name): white ground, a
// light border and corners of 12. The program's palette writes white on its
// teal pages, and a style sheet's widgets take no palette from the frame, so
// the sheet also gives the card's labels and check boxes the dark ink of
// light cards, and the frame is marked a light surface for the kit's
// buttons and fields. Labels with a colour of their own keep it.
void styleAsWhiteCard(QWidget* frame);

// A rounded rectangle path with the given corners.
QPainterPath roundedPath(const QRectF& r, const CardCornerRadii& c);

// A square of the size's edge with the size's radius, the text or the icon
// centred in the foreground colour.
class IconTile : public QWidget {
  Q_OBJECT
 public:
  IconTile(std::optional<IconGlyph> icon, std::optional<QString> text, QColor background, QColor foreground,
           IconTileSize size, std::optional<QColor> border = std::nullopt, QWidget* parent = nullptr);
  void setColours(const QColor& background, const QColor& foreground);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<IconGlyph> icon_;
  std::optional<QString> text_;
  QColor background_, foreground_;
  IconTileMetrics metrics_;
  std::optional<QColor> border_;
};

// Pills: the chip form (label with colour) and the button form.
struct PillParams {
  bool isButton = false;
  std::optional<QColor> buttonColor;
  std::function<void()> onPressed;
  bool onDarkSurface = false;
  bool iconOnly = false;
  QString label;
  QColor chipColor;
  std::optional<QString> tooltip;
  int maxLines = 1;
  bool ellipsis = false;
  std::optional<IconGlyph> icon;
  bool outlined = false;
  bool plainBorder = false;
};
struct PillLook {
  QColor fill;
  QColor foreground;
  std::optional<QColor> border;
  int height = 0;  // 0: from the content
  QMargins padding;
  int iconSize = 14;
  bool mayShrink = false;
  bool operator==(const PillLook&) const = default;
};
PillLook pillLook(const PillParams& params, const QWidget* context, bool enabled = true);

class Pill : public QWidget {
  Q_OBJECT
 public:
  explicit Pill(PillParams params, QWidget* parent = nullptr);
  PillLook look() const { return pillLook(params_, this, isEnabled()); }
  const PillParams& params() const { return params_; }
  // The size of one line; a chip of more lines than one grows in height
  // where its width makes the label wrap.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  // The label as drawn in a pill of that width: one line (elided when too
  // long) or, for a chip of more lines, wrapped at words into at most
  // maxLines, the last one elided when text is left over.
  QStringList labelLines(int width) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QFont labelFont() const;
  // The label's width on one line in its font.
  int labelAdvance() const;
  bool wraps() const { return !params_.isButton && params_.maxLines > 1; }
  int iconSpace() const;
  PillParams params_;
  bool hovered_ = false;
  // The label's font for the theme's style it was made from, and the
  // label's width in it (-1 until asked): the layouts ask for the hint at
  // every pass, and each answer shaped the label anew.
  struct KeptFont {
    TextStyle style;
    QFont font;
    int advance = -1;
  };
  mutable std::optional<KeptFont> font_;
};

// The chip form of Pill.
Pill* makeStatusChip(const QString& label, const QColor& color, std::optional<IconGlyph> icon = std::nullopt,
                     bool outlined = false, bool plainBorder = false, std::optional<QString> tooltip = std::nullopt,
                     int maxLines = 1, QWidget* parent = nullptr);

struct NoticeAction {
  QString label;
  IconGlyph icon;
  std::function<void()> onPressed;
  std::optional<QColor> color;
};

struct NoticeRowParams {
  IconGlyph icon;
  QColor color;
  QString title;
  std::optional<QString> subtitle;
  QList<NoticeAction> actions;
  bool inverted = false;
  std::function<void()> onTap;
  bool bold = false;
  std::optional<bool> resolved;
};
// Resolved when set so, or when not given and the colour is #318843.
bool noticeRowResolved(const NoticeRowParams& row);

class NoticeRow : public QWidget {
  Q_OBJECT
 public:
  explicit NoticeRow(NoticeRowParams params, QWidget* parent = nullptr);
  const NoticeRowParams& params() const { return params_; }
  bool resolved() const { return noticeRowResolved(params_); }
  QList<Pill*> actionPills() const { return pills_; }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  NoticeRowParams params_;
  QList<Pill*> pills_;
};

// Rows not resolved first, then the resolved ones, each in its given order
// (an element that is no NoticeRow counts as not resolved).
QList<int> noticeListOrder(const QList<bool>& resolved);

class NoticeList : public QWidget {
  Q_OBJECT
 public:
  NoticeList(QList<QWidget*> rows, bool onDarkSurface, QWidget* parent = nullptr);
  QList<QWidget*> orderedRows() const { return rows_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QList<QWidget*> rows_;
  bool onDark_;
};

class MetricCard : public QWidget {
  Q_OBJECT
 public:
  MetricCard(IconGlyph icon, QString label, QString value, QString caption, std::optional<QColor> accent, int width,
             QWidget* parent = nullptr);
};

class NavigationCardRow : public QWidget {
  Q_OBJECT
 public:
  NavigationCardRow(QString title, std::function<void()> onTap, QWidget* parent = nullptr);
  AppCard* card() const { return card_; }

 private:
  AppCard* card_;
};

class LetterFooterPreview : public QWidget {
  Q_OBJECT
 public:
  LetterFooterPreview(QList<QStringList> columns, QColor dividerColor, QColor emphasisColor, QColor textColor,
                      QString extra, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QList<QStringList> columns_;
  QColor divider_, emphasis_, text_;
  QString extra_;
};

class BirthdayBadge : public QWidget {
  Q_OBJECT
 public:
  explicit BirthdayBadge(bool primaryTint, QWidget* parent = nullptr);
  QColor color() const;

 private:
  bool primaryTint_;
};

}  // namespace tolvane::ui
