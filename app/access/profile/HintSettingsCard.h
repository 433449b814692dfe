#pragma once
// The profile's card "Hilfe-Figur Tol": how often the guide offers hints on
// its own on this device ("Normal", "Seltener", "Aus") and whether a sound
// plays with them. Both follow the hint service, also when the help chat
// changes the level; without a hint service only the explanation shows.
// UI thread only.
#include <QWidget>

#include <memory>

namespace tolvane::ui {
class AppSwitch;
class SegmentedChoice;
class TolHintService;
}  // namespace tolvane::ui

namespace tolvane::access {

class HintSettingsCard : public QWidget {
  Q_OBJECT
 public:
  explicit HintSettingsCard(std::weak_ptr<ui::TolHintService> hints, QWidget* parent = nullptr);

  static QString title();
  static QString explanation();
  // Null without a hint service.
  ui::SegmentedChoice* levelSwitch() const { return level_; }
  ui::AppSwitch* soundSwitch() const { return sound_; }

 private:
  void follow();

  std::weak_ptr<ui::TolHintService> hints_;
  ui::SegmentedChoice* level_ = nullptr;
  ui::AppSwitch* sound_ = nullptr;
};

}  // namespace tolvane::access
