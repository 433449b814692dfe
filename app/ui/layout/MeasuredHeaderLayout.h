#pragma once
// A page body with a header panel laid over its top edge: the body fills
// the whole area and scrolls beneath the panel, and the builder is told how
// high the panel is. A new panel height calls the builder again; an equal
// one changes nothing. The builder may answer the same widget with new
// insets, or a new one (the old one is then deleted).

#include <QWidget>

#include <functional>

namespace tolvane::ui {

class MeasuredHeaderLayout : public QWidget {
 public:
  using BodyBuilder = std::function<QWidget*(QWidget* parent, int panelHeight)>;

  // The panel takes `panelContent` (in a frosted panel of the secondary
  // colour, 10 % darker, at alpha 200).
  MeasuredHeaderLayout(QWidget* panelContent, BodyBuilder buildBody, QWidget* parent = nullptr);

  // The last measured panel height; 0 until the first measurement.
  int panelHeight() const { return panelHeight_; }
  int builds() const { return builds_; }
  QWidget* panel() const { return panel_; }
  QWidget* body() const { return body_; }
  // Measures the panel again (after its content changed).
  void remeasure();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* panel_ = nullptr;
  QWidget* body_ = nullptr;
  BodyBuilder build_;
  int panelHeight_ = 0;
  int builds_ = 0;
};

}  // namespace tolvane::ui
