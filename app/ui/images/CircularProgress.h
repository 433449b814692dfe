#pragma once
// A spinning arc: the kit's circular progress indicator (loading pictures,
// busy buttons). It turns only while visible; under reduce motion it stands.

#include <QColor>
#include <QWidget>

#include <optional>

class QTimer;

namespace tolvane::ui {

class CircularProgress : public QWidget {
  Q_OBJECT
 public:
  // `diameter` 0: as large as the widget allows, at most 36.
  explicit CircularProgress(int diameter = 0, std::optional<QColor> color = std::nullopt, qreal stroke = 4,
                            QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  int diameter_;
  std::optional<QColor> color_;
  qreal stroke_;
  int angle_ = 0;
  QTimer* timer_;
};

}  // namespace tolvane::ui
