#pragma once
// Icons are code points of the Material Symbols font (outlined, or the
// rounded variant where named), drawn as text. One table names every glyph
// the kit uses; `paintIcon` and the `AppIcon` widget draw them.
#include <QColor>
#include <QFont>
#include <QList>
#include <QWidget>

#include <optional>

class QPainter;

namespace tolvane::ui {

enum class IconStyle { outlined, rounded };

struct IconGlyph {
  char32_t codePoint = 0;
  IconStyle style = IconStyle::outlined;
  bool operator==(const IconGlyph&) const = default;
};

namespace icons {
inline constexpr IconGlyph close{0xE5CD};
inline constexpr IconGlyph check{0xE668};
inline constexpr IconGlyph arrowForward{0xE5C8};
inline constexpr IconGlyph arrowBack{0xE5C4};
inline constexpr IconGlyph moreHoriz{0xE5D3};
inline constexpr IconGlyph deleteIcon{0xE92E};
inline constexpr IconGlyph save{0xE161};
inline constexpr IconGlyph info{0xE88E};
inline constexpr IconGlyph infoOutline{0xE90F};
inline constexpr IconGlyph warningRounded{0xF8B6, IconStyle::rounded};
inline constexpr IconGlyph warning{0xF083};
inline constexpr IconGlyph block{0xE615};
inline constexpr IconGlyph download{0xF090};
inline constexpr IconGlyph mail{0xE159};
inline constexpr IconGlyph print{0xE8AD};
inline constexpr IconGlyph attachFile{0xE226};
inline constexpr IconGlyph share{0xE80D};
// The chevron of the output menu: it points up at the panel above it.
inline constexpr IconGlyph expandLess{0xE5CE};
inline constexpr IconGlyph arrowUpward{0xE5D8, IconStyle::rounded};
inline constexpr IconGlyph arrowDownward{0xE5DB, IconStyle::rounded};
inline constexpr IconGlyph chevronRight{0xE5CC};
inline constexpr IconGlyph chevronLeft{0xE5CB};
inline constexpr IconGlyph cake{0xE7E9};
inline constexpr IconGlyph muteHint{0xE7F6};
inline constexpr IconGlyph lock{0xE897};
inline constexpr IconGlyph copy{0xE14D};
inline constexpr IconGlyph call{0xF0D4};
inline constexpr IconGlyph chat{0xE0CA};
inline constexpr IconGlyph map{0xE55B};
inline constexpr IconGlyph copyRounded{0xE14D, IconStyle::rounded};
inline constexpr IconGlyph chatRounded{0xE0C9, IconStyle::rounded};
inline constexpr IconGlyph externalMail{0xF0D2};
inline constexpr IconGlyph callRounded{0xF0D4, IconStyle::rounded};
// The pen of the drawing surfaces' pointer.
inline constexpr IconGlyph pen{0xF097};
inline constexpr IconGlyph person{0xE7FD};
inline constexpr IconGlyph logout{0xE9BA};
inline constexpr IconGlyph password{0xF042};  // a PIN or a password being set
}  // namespace icons

// Every entry of the table (for the glyph check).
QList<IconGlyph> allIconGlyphs();

QString iconFontFamily(IconStyle style);
QFont iconFont(IconStyle style, int pixelSize);
QString iconText(IconGlyph glyph);

// Draws the glyph centred in `box` at `pixelSize` in `color`.
void paintIcon(QPainter& p, const QRectF& box, IconGlyph glyph, int pixelSize, const QColor& color);

// The icon at size in color, or in onPrimaryColor when no colour is given.
class AppIcon : public QWidget {
  Q_OBJECT
 public:
  AppIcon(IconGlyph glyph, int size, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
  // The cake of size 16 (BirthdayBadge) and the chevron of size 20
  // (NavigationCardRow); German only, so the chevron never mirrors.
  static AppIcon* cake(QWidget* parent = nullptr, std::optional<QColor> color = std::nullopt);
  static AppIcon* chevron(QWidget* parent = nullptr, std::optional<QColor> color = std::nullopt);

  void setGlyph(IconGlyph glyph);
  void setColor(std::optional<QColor> color);
  IconGlyph glyph() const { return glyph_; }
  QColor effectiveColor() const;
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  IconGlyph glyph_;
  int size_;
  std::optional<QColor> color_;
};

}  // namespace tolvane::ui
