#pragma once
// Text-based components on the family: an icon message of empty states and
// the header cell of data tables with its count badge and sort arrow.
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

// The icon at 32 over a centred subtitle. Without a colour: on a dark
// surface on-primary; on a light one none (icon on-primary-container, text
// in its coloured style).
class IconMessage : public QWidget {
  Q_OBJECT
 public:
  IconMessage(IconGlyph icon, QString text, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
  AppIcon* icon() const { return icon_; }
  SubtitleText* text() const { return text_; }

 private:
  AppIcon* icon_;
  SubtitleText* text_;
};

// SmallTitleText when small, else SubtitleText, ending in an ellipsis.
ThemedText* makeColumnHeaderText(const QString& text, bool useColouredStyle, bool small,
                                 std::optional<QColor> color, std::optional<int> maxLines, QWidget* parent = nullptr);

struct ColumnHeaderParams {
  QString label;
  bool useColouredStyle = false;
  bool small = false;
  std::optional<QColor> color;
  bool sortable = false;
  bool sorted = false;
  bool ascending = true;
  std::function<void()> onTap;
  std::optional<int> count;
  std::optional<QString> countTooltip;
  std::optional<int> maxLines;
};

// The arrow colour: the given colour; else black at 87 % with the coloured
// style; else primary.
QColor columnHeaderArrowColor(const ColumnHeaderParams& params, const QWidget* context);

class ColumnHeaderLabel : public QWidget {
  Q_OBJECT
 public:
  explicit ColumnHeaderLabel(ColumnHeaderParams params, QWidget* parent = nullptr);
  ThemedText* text() const { return text_; }
  QWidget* badge() const { return badge_; }      // null when count < 1
  QWidget* arrowSlot() const { return arrow_; }  // null when not sortable
  QString badgeText() const;

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  ColumnHeaderParams params_;
  ThemedText* text_ = nullptr;
  QWidget* badge_ = nullptr;
  QWidget* arrow_ = nullptr;
};

}  // namespace tolvane::ui
