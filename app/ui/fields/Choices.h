#pragma once
// Choice components that report a choice and never change their own value:
// the labelled chip group (and, given filter entries, the filter panel of
// list pages), the option grid, the checkbox line and the yes/no toggle.
// The caller sets the new value; only then does the shown state change.
// UI thread only.
#include "ui/fields/ChoiceRules.h"

#include <QLayout>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace tolvane::ui {

class IconActionButton;

// Children in lines, wrapped at the width.
class FlowLayout : public QLayout {
 public:
  FlowLayout(int hGap, int vGap, QWidget* parent = nullptr);
  ~FlowLayout() override;
  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int i) const override { return items_.value(i); }
  QLayoutItem* takeAt(int i) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& r) override;
  Qt::Orientations expandingDirections() const override { return {}; }

 private:
  int doLayout(const QRect& r, bool apply) const;
  QList<QLayoutItem*> items_;
  int hGap_, vGap_;
};

struct FilterChipEntry {
  QString label;
  bool selected = false;
  std::function<void(bool)> onSelected;  // with the new selected state
};

// One chip: plain (radius 20), pill (fully rounded, check mark when
// selected) or filter (radius 24, small-title text).
class ChoiceChip : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { plain, pill, filter };
  ChoiceChip(Kind kind, QString label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const { return label_; }
  bool selected() const { return selected_; }
  QColor fillColor() const;
  QColor textColor() const;
  QColor borderColor() const;
  void click();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QFont chipFont() const;
  Kind kind_;
  QString label_;
  bool selected_;
  std::function<void()> onTap_;
};

struct ChoiceChipsParams {
  QString label;
  QStringList options;
  QSet<QString> selected;
  std::function<void(const QString&)> onToggle;
  bool pillStyle = false;
  std::optional<QList<FilterChipEntry>> filters;  // set: the filter panel
  bool visible = true;                            // filter panel only
  std::function<void()> onClose;                  // filter panel only
};

class ChoiceChipsField : public QWidget {
  Q_OBJECT
 public:
  explicit ChoiceChipsField(ChoiceChipsParams params, QWidget* parent = nullptr);
  // The caller's rebuild with a new selection, entries or visibility.
  void setSelected(const QSet<QString>& selected);
  void setFilters(const QList<FilterChipEntry>& filters);
  void setPanelVisible(bool visible);
  const ChoiceChipsParams& params() const { return params_; }
  QList<ChoiceChip*> chips() const { return chips_; }
  ChoiceChip* chip(const QString& label) const;
  IconActionButton* closeButton() const { return close_; }
  QVariantAnimation* sizeAnimation() const { return animation_; }
  int targetHeight() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void build();
  void animateTo(int height);
  ChoiceChipsParams params_;
  QWidget* content_ = nullptr;
  QList<ChoiceChip*> chips_;
  IconActionButton* close_ = nullptr;
  QVariantAnimation* animation_ = nullptr;
  int shownHeight_ = -1;  // filter panel: the animated height
};

class OptionCell;

// Options in as many equal columns as fit, rows as tall as their tallest
// cell, 4 apart.
class OptionGrid : public QWidget {
  Q_OBJECT
 public:
  OptionGrid(QStringList options, std::function<bool(const QString&)> isSelected,
             std::function<void(const QString&)> onTap, int maxColumns, double minCellWidth, QWidget* parent = nullptr);
  int columns() const { return columns_; }
  int rows() const;
  // Cells by row and column; null for the empty cells of a short last row.
  OptionCell* cellAt(int row, int column) const;
  // The caller's rebuild after its selection changed.
  void refresh();
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void relayout(int columns);
  QStringList options_;
  std::function<bool(const QString&)> isSelected_;
  std::function<void(const QString&)> onTap_;
  int maxColumns_;
  double minCellWidth_;
  int columns_ = 0;
  QList<QList<OptionCell*>> cells_;
};

// One checkbox line; a tap anywhere calls onTap (the new value is not
// passed: the caller decides).
class ChoiceOption : public QWidget {
  Q_OBJECT
 public:
  ChoiceOption(QString text, bool ticked, std::function<void()> onTap, QWidget* parent = nullptr);
  bool ticked() const { return ticked_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString text_;
  bool ticked_;
  std::function<void()> onTap_;
};

// "Ja" / "Nein"; a tap reports the segment's value, also when selected.
class YesNoToggle : public QWidget {
  Q_OBJECT
 public:
  YesNoToggle(std::optional<bool> value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  std::optional<bool> value() const { return value_; }
  void setValue(std::optional<bool> value);
  QWidget* segment(bool value) const { return value ? yes_ : no_; }
  bool segmentSelected(bool value) const { return yesNoSegmentSelected(value_, value); }
  QColor segmentTargetFill(bool value) const;
  void tap(bool segmentValue);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<bool> value_;
  std::function<void(bool)> onChanged_;
  QWidget* yes_;
  QWidget* no_;
};

}  // namespace tolvane::ui
