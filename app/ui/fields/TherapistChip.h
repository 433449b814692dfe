#pragma once
// The coloured pill that names a therapist in the therapist's own colour,
// its optional form, and the weighted section divider with faded ends.
// UI thread only.
#include "model/FeatureEnums.h"
#include "model/Staff.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace tolvane::ui {

class Pill;

// First name, a blank, last name, trimmed.
QString therapistFullName(const Therapist& therapist);
// The colour at the therapist's index, normal or strong. An index outside
// 0 … 9 takes the first colour: a stored value we do not know still draws
// a chip.
QColor therapistColor(qint64 index, bool strong);
// "Behandelnde Therapeutin" for gender "female" exactly, else "Behandelnder
// Therapeut".
QString treatingRoleTitle(const std::optional<QString>& gender);

class TherapistChip : public QWidget {
  Q_OBJECT
 public:
  TherapistChip(const Therapist& therapist, bool showTreatingRole = false, bool shrinkable = false,
                bool strongColours = false, QWidget* parent = nullptr);
  Pill* pill() const { return pill_; }

 private:
  Pill* pill_;
};

// A chip of the therapist, or an empty box of zero size.
class OptionalTherapistChip : public QWidget {
  Q_OBJECT
 public:
  explicit OptionalTherapistChip(const std::optional<Therapist>& therapist, QWidget* parent = nullptr);
  TherapistChip* chip() const { return chip_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  TherapistChip* chip_ = nullptr;
};

// The application's one divider weight (model/FeatureEnums.h), named in the
// kit. `light` is the finer line between rows, `regular` separates
// sections; the rules below go by the name, never by the value's index.
using tolvane::DividerWeight;
// The drawn line's box: the height of the space the divider takes and its
// default indent at both ends, 9 and 32 for `light`, 16 and 16 for `regular`
// (the weight's metrics, model/FeatureEnums.h).
struct DividerLineBox {
  int lineBoxHeight;
  int defaultIndent;
};
DividerLineBox dividerLineBox(DividerWeight weight);
// d = 16 / width, within 0 … 0.5; 0 for a width of 0 or less.
double dividerFadeFraction(double width);
// Without a colour: light weight primary at 20 % on a light surface outside
// the paper form, else on-primary at 12 %; regular weight
// on-primary-container at 15 %, else on-primary at 9 %.
QColor dividerColor(DividerWeight weight, bool onLight, const QColor& primary, const QColor& onPrimary,
                    const QColor& onPrimaryContainer);

class WeightedDivider : public QWidget {
  Q_OBJECT
 public:
  WeightedDivider(DividerWeight weight = DividerWeight::light, std::optional<QColor> color = std::nullopt,
                  std::optional<int> indent = std::nullopt, bool faded = false, bool fixedHeight = false,
                  QWidget* parent = nullptr);
  QColor lineColor() const;
  int indent() const;
  QRectF lineRect() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  DividerWeight weight_;
  std::optional<QColor> color_;
  std::optional<int> indent_;
  bool faded_;
  bool fixedHeight_;
};

}  // namespace tolvane::ui
