#pragma once
// A text drawn in one given text style (font and colour), cut to a number
// of lines with an ellipsis; for page-frame parts whose style is computed
// (breadcrumbs, tab captions, table cells) rather than a family member.
#include "ui/theme/Theme.h"

#include <QWidget>

namespace tolvane::ui {

class StyledText : public QWidget {
  Q_OBJECT
 public:
  StyledText(QString text, TextStyle style, int maxLines = 1, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter,
             QWidget* parent = nullptr);
  QString text() const { return text_; }
  const TextStyle& style() const { return style_; }
  void setStyle(const TextStyle& style);
  // Reserves the width the text needs in this style instead (so a change of
  // weight never changes the widget's width).
  void setReservedStyle(std::optional<TextStyle> style);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  TextStyle style_;
  std::optional<TextStyle> reserved_;
  int maxLines_;
  Qt::Alignment align_;
};

}  // namespace tolvane::ui
