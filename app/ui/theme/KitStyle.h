#pragma once
// The application's style: Fusion, with what a style sheet cannot say of
// Qt's own controls drawn in the kit's look, so that every plain control
// (a check box, a combo box's list, a calendar) matches the kit's own
// without each screen dressing it. `applyTheme` installs it. UI thread only.
#include <QByteArray>
#include <QProxyStyle>
#include <QString>

class QImage;

namespace tolvane::ui {

// Set by the style on a plain input control that no style sheet dresses:
// the application style sheet gives those the kit's field.
inline constexpr char kKitFieldProperty[] = "kitField";

struct ColorScheme;

// The style sheet rules that draw a marked combo box's, date box's or spin
// box's arrows as the kit's chevrons in the field's text colour (empty
// where no picture could be written: Qt's own arrows then stay).
QString kitFieldArrowRule(const ColorScheme& colors);

// The bytes of a PNG file of the picture (8-bit RGBA, unfiltered rows),
// made without Qt's image writer: that writer asks every image format
// plugin whether it writes the format too, which loads them all and their
// libraries for the rest of the run.
QByteArray pngFileBytes(const QImage& picture);

class KitStyle : public QProxyStyle {
  Q_OBJECT
 public:
  KitStyle();

  // The check box and the radio button: an 18 square with corners of 2 (a
  // circle for the radio) with a 2 wide border in the control's text
  // colour, filled with it when ticked, the tick in the colour that reads
  // on that fill.
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  // Marks the plain input controls (kKitFieldProperty); a combo box's list draws its rows with a styled delegate (so the
  // style sheet's row rules reach them); a calendar's weekend and header
  // texts take the kit's colours instead of Qt's red and black.
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
};

}  // namespace tolvane::ui
