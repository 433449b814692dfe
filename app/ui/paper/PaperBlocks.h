#pragma once
// The building blocks of the paper-like forms: the labelled cell, the two
// grids that arrange cells (ruled, or one box per cell), the add link, the
// choice chip, the empty-state card, the doctor's stamp, the field pair and
// the button that clears a valid-until date. They take plain values and
// actions, hold no state of their own and read their colours from the
// nearest PaperFormPalette (ui/scopes/Scopes.h). UI thread only.

#include "ui/paper/PaperRows.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Icons.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvane::ui {

// Values in the typewriter face, labels, headers and hints in the form face.
inline const QString kPaperValueFamily = QStringLiteral("Courier Prime");
inline const QString kPaperLabelFamily = QStringLiteral("Lexend");
QFont paperValueFont(double pixelSize, bool bold = false);
QFont paperLabelFont(double pixelSize, QFont::Weight weight = QFont::Normal);

// "+ Hinzufügen" in italics: the alert colour for a required value, else
// the frame colour.
class PaperAddLink : public QWidget {
  Q_OBJECT
 public:
  PaperAddLink(bool required, std::function<void()> onAdd, QWidget* parent = nullptr);
  bool required() const { return required_; }
  QColor textColor() const;
  void trigger();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  bool required_;
  std::function<void()> onAdd_;
};

struct PaperFieldCellParams {
  QString label;
  QString value;
  QStringList lines;   // a value of several lines
  QString suffix;      // after the value, in the hint colour
  QWidget* custom = nullptr;  // shown in place of the value (the cell takes it)
  QWidget* editor = nullptr;  // shown while editing (the cell takes it)
  bool editing = false;
  bool required = false;
  std::function<void()> onAdd;
  // A tap on the value area outside editing; none: the cell does not react.
  std::function<void()> onTap;
  bool large = false;
  int span = 1;
  double valueSize = 18;  // the large size is 2 more
};

class PaperFieldCell : public QWidget {
  Q_OBJECT
 public:
  explicit PaperFieldCell(PaperFieldCellParams params, QWidget* parent = nullptr);
  const PaperFieldCellParams& params() const { return params_; }
  int span() const { return params_.span; }
  bool missing() const;
  bool alerting() const;
  QColor backgroundColor() const;
  // The outline a boxed grid draws; none inside a ruled grid.
  std::optional<QColor> outlineColor() const;
  bool outlineDashed() const { return boxed_ && alerting(); }
  QLabel* labelWidget() const { return label_; }
  QLabel* valueLabel() const { return value_; }  // the shown value, if any
  PaperAddLink* addLink() const { return add_; }
  QWidget* editor() const { return params_.editing ? params_.editor : nullptr; }
  void setBoxed(bool boxed);
  // What a tap on the cell does (the value area's action).
  void tap();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  // The room beside the cell's padding.
  int contentRoom() const;
  void fitValue();
  void fitLabel();

  PaperFieldCellParams params_;
  QLabel* label_ = nullptr;
  QLabel* value_ = nullptr;
  PaperAddLink* add_ = nullptr;
  bool boxed_ = false;
};

// The packed rows in one frame-coloured box, grid-coloured rules between
// the cells of a row and above every row but the first.
class PaperCellGrid : public QWidget {
  Q_OBJECT
 public:
  PaperCellGrid(int columns, QList<PaperFieldCell*> cells, QWidget* parent = nullptr);
  const QList<PaperRow>& rows() const { return rows_; }
  const QList<PaperFieldCell*>& cells() const { return cells_; }

 protected:
  PaperCellGrid(int columns, QList<PaperFieldCell*> cells, int spacing, QWidget* parent);
  void paintEvent(QPaintEvent*) override;

 private:
  QList<PaperFieldCell*> cells_;
  QList<PaperRow> rows_;
  QList<QList<QWidget*>> placed_;  // per row: the cells and fillers in order
  bool ruled_ = true;
};

// The packed rows with gaps, each cell in its own box (see PaperFieldCell's
// outline).
class PaperBoxedCellGrid : public PaperCellGrid {
  Q_OBJECT
 public:
  PaperBoxedCellGrid(int columns, QList<PaperFieldCell*> cells, QWidget* parent = nullptr);
};

struct PaperChoiceChipParams {
  QString label;
  std::optional<IconGlyph> icon;
  std::function<void()> action;
  bool primary = false;
};

class PaperChoiceChip : public QWidget {
  Q_OBJECT
 public:
  explicit PaperChoiceChip(PaperChoiceChipParams params, QWidget* parent = nullptr);
  const PaperChoiceChipParams& params() const { return params_; }
  void trigger();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  PaperChoiceChipParams params_;
};

struct PaperEmptyStateParams {
  IconGlyph icon{0xE873};
  QString title;
  QString description;
  std::function<void()> onAdd;  // none: no add link
  QList<PaperChoiceChipParams> chips;
  bool highlighted = false;
  bool alerting = false;
};

class PaperEmptyState : public QWidget {
  Q_OBJECT
 public:
  explicit PaperEmptyState(PaperEmptyStateParams params, QWidget* parent = nullptr);
  const PaperEmptyStateParams& params() const { return params_; }
  QLabel* titleLabel() const { return title_; }
  PaperAddLink* addLink() const { return add_; }
  QList<PaperChoiceChip*> chips() const { return chips_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  PaperEmptyStateParams params_;
  QLabel* title_ = nullptr;
  PaperAddLink* add_ = nullptr;
  QList<PaperChoiceChip*> chips_;
};

struct DoctorStampBoxParams {
  QString label;
  QStringList lines;  // doctor, practice, address, phone …
  QString footer;
  bool editing = false;
  QWidget* editor = nullptr;  // the box takes it
  std::function<void()> onAdd;
  std::function<void()> onTap;  // a tap on the filled stamp
  bool required = false;
};

// The doctor's rubber stamp with its caption on the top edge.
class DoctorStampBox : public QWidget {
  Q_OBJECT
 public:
  explicit DoctorStampBox(DoctorStampBoxParams params, QWidget* parent = nullptr);
  const DoctorStampBoxParams& params() const { return params_; }
  bool blank() const;
  PaperEmptyState* emptyState() const { return empty_; }
  // The shown non-blank lines, the first of them bold.
  QList<QLabel*> lineLabels() const { return lineLabels_; }
  QWidget* editor() const { return params_.editing ? params_.editor : nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  DoctorStampBoxParams params_;
  PaperEmptyState* empty_ = nullptr;
  QList<QLabel*> lineLabels_;
};

// Two fields side by side with equal widths.
class PaperFieldPair : public QWidget {
  Q_OBJECT
 public:
  PaperFieldPair(QWidget* first, QWidget* second, QWidget* parent = nullptr);
};

// The small round button beside "Gültig bis" that clears the stored date.
class ValidUntilRemoveButton : public QWidget {
  Q_OBJECT
 public:
  explicit ValidUntilRemoveButton(std::function<void()> onPressed, QWidget* parent = nullptr);
  void trigger();
  QSize sizeHint() const override { return {24, 24}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  std::function<void()> onPressed_;
};

}  // namespace tolvane::ui
