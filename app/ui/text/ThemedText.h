#pragma once
// The text family: every member names one theme text style and its coloured
// variant (the same style in on-primary-container, for text on light cards);
// `ThemedText` draws them all. Styles are resolved at paint time from the
// theme of the widget's place, so a ThemeScope above answers for it.
#include "ui/theme/Theme.h"

#include <QWidget>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

namespace tolvane::ui {

// headline (headline-small) is no family member; metric values use it.
enum class TextRole { title, subtitle, smallTitle, body, app, small, display, headline };
enum class TextOverflow { clip, ellipsis, visible };
enum class TextDecoration { none, underline, strikeThrough };

struct TextOptions {
  std::optional<Qt::Alignment> align;
  std::optional<int> maxLines;
  std::optional<TextOverflow> overflow;
  bool useColouredStyle = false;
  std::optional<QColor> color;
  TextDecoration decoration = TextDecoration::none;
  std::optional<int> fontWeight;  // smallTitle, app, small
  std::optional<bool> italic;     // app
};

// Options of the common kinds, without naming every member.
inline TextOptions textOptions(std::optional<QColor> color, std::optional<Qt::Alignment> align = std::nullopt,
                               std::optional<int> maxLines = std::nullopt,
                               std::optional<TextOverflow> overflow = std::nullopt) {
  TextOptions o;
  o.color = std::move(color);
  o.align = align;
  o.maxLines = maxLines;
  o.overflow = overflow;
  return o;
}

// The base and coloured styles of a member in a theme.
TextStyle baseStyleFor(TextRole role, const Theme& theme);
TextStyle colouredStyleFor(TextRole role, const Theme& theme);
// Steps 1-3: choose the style, apply the colour and the decoration.
TextStyle resolveTextStyle(const TextStyle& base, const TextStyle& coloured, const TextOptions& options);
// Step 4: the given overflow; none given and maxLines set: an ellipsis.
TextOverflow resolveOverflow(const TextOptions& options);

// Lines of `text` laid out in `width`, cut to maxLines with an ellipsis on
// the last kept line when the overflow says so. Used for painting and size.
struct TextLines {
  QStringList lines;
  bool cut = false;
};
TextLines layoutText(const QString& text, const QFont& font, int width, std::optional<int> maxLines,
                     TextOverflow overflow);

class ThemedText : public QWidget {
  Q_OBJECT
 public:
  ThemedText(TextRole role, QString text, TextOptions options = {}, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return text_; }
  const TextOptions& options() const { return options_; }
  void setOptions(const TextOptions& options);
  TextRole role() const { return role_; }

  TextStyle effectiveStyle() const;
  TextOverflow effectiveOverflow() const { return resolveOverflow(options_); }
  // Whether the text does not fit the current width (cut or elided).
  bool isCut() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int lineHeight() const;
  static int lineHeightOf(const TextStyle& s);
  TextRole role_;
  QString text_;
  TextOptions options_;
  // The last heights asked for, with the style they were laid out in: a
  // layout asks for the same width several times, and each answer lays the
  // text out anew. Forgotten when the text or the options change.
  struct MeasuredHeight {
    int width = -1;
    int height = 0;
    TextStyle style;
  };
  mutable MeasuredHeight measured_[2];
  mutable int nextMeasured_ = 0;
  // The text's width on one line (its widest paragraph's), in the style it
  // was laid out in.
  struct NaturalWidth {
    int width = 0;
    TextStyle style;
  };
  mutable std::optional<NaturalWidth> natural_;
  // The one-line layout the natural width was measured with, kept for the
  // paint of a text of one paragraph that fits its width: drawn as it is,
  // the text is not laid out again at every paint. Given back when the
  // text is hidden.
  mutable std::shared_ptr<QTextLayout> naturalLine_;
  // The longest word's width (the least a wrapping text may be given).
  mutable std::optional<NaturalWidth> longestWord_;
  // The style's line height: its font's metrics are looked up anew each
  // time, and every measure and paint asks.
  mutable std::optional<NaturalWidth> lineHeight_;
  int naturalWidth(const TextStyle& s) const;
  int lineHeightFor(const TextStyle& s) const;
  bool fitsOnOneLine(const TextStyle& s, int width) const;
  // Draws a text that fits its width from its kept one-line layout, where
  // that paints what QPainter::drawText would; false where it does not.
  bool paintKeptLine(QPainter& p, const TextStyle& s, const QRect& box, Qt::Alignment h) const;
};

// The members of the family.
class TitleText : public ThemedText {
 public:
  explicit TitleText(QString text, TextOptions o = {}, QWidget* parent = nullptr)
      : ThemedText(TextRole::title, std::move(text), o, parent) {}
};
class SubtitleText : public ThemedText {
 public:
  explicit SubtitleText(QString text, TextOptions o = {}, QWidget* parent = nullptr)
      : ThemedText(TextRole::subtitle, std::move(text), o, parent) {}
};
class SmallTitleText : public ThemedText {
 public:
  explicit SmallTitleText(QString text, TextOptions o = {}, QWidget* parent = nullptr)
      : ThemedText(TextRole::smallTitle, std::move(text), o, parent) {}
};
class BodyText : public ThemedText {
 public:
  explicit BodyText(QString text, TextOptions o = {}, QWidget* parent = nullptr)
      : ThemedText(TextRole::body, std::move(text), o, parent) {}
};
class AppText : public ThemedText {
 public:
  explicit AppText(QString text, TextOptions o = {}, QWidget* parent = nullptr)
      : ThemedText(TextRole::app, std::move(text), o, parent) {}
};
class SmallText : public ThemedText {
 public:
  explicit SmallText(QString text, TextOptions o = {}, QWidget* parent = nullptr)
      : ThemedText(TextRole::small, std::move(text), o, parent) {}
};
class DisplayText : public ThemedText {
 public:
  explicit DisplayText(QString text, TextOptions o = {}, QWidget* parent = nullptr)
      : ThemedText(TextRole::display, std::move(text), o, parent) {}
};

// A TitleText; with maxLines it ends in an ellipsis.
class HeadingText : public TitleText {
 public:
  explicit HeadingText(QString text, std::optional<int> maxLines = std::nullopt,
                       std::optional<Qt::Alignment> align = std::nullopt, QWidget* parent = nullptr);
};

}  // namespace tolvane::ui
