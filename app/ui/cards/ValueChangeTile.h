#pragma once
// One proposed change of a stored value: icon, label, the value on file
// ("nicht hinterlegt" in italics when there is none), an arrow, the new
// value, and two icon buttons to take it over or decline it. From 520
// logical pixels the parts stand in one row; narrower, the values wrap
// under the label. UI thread only.

#include "ui/theme/Icons.h"

#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;

namespace tolvane::ui {

class IconActionButton;

struct ValueChangeTileParams {
  IconGlyph icon;
  QString label;
  QString oldValue;  // "" or "–": none on file
  QString newValue;
  QString newValueTooltip;
  std::function<void()> onAccept;
  std::function<void()> onDecline;
};

class ValueChangeTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kOneRowFrom = 520;
  explicit ValueChangeTile(ValueChangeTileParams params, QWidget* parent = nullptr);

  const ValueChangeTileParams& params() const { return params_; }
  QLabel* oldValueLabel() const { return old_; }
  QLabel* newValueLabel() const { return new_; }
  IconActionButton* acceptButton() const { return accept_; }
  IconActionButton* declineButton() const { return decline_; }
  bool oneRow() const { return oneRow_; }
  // "nicht hinterlegt" for "" and "–".
  static bool oldValueMissing(const QString& value);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void arrange(bool oneRow);
  ValueChangeTileParams params_;
  QBoxLayout* outer_ = nullptr;
  QLabel* old_ = nullptr;
  QLabel* new_ = nullptr;
  IconActionButton* accept_ = nullptr;
  IconActionButton* decline_ = nullptr;
  bool oneRow_ = true;
};

}  // namespace tolvane::ui
