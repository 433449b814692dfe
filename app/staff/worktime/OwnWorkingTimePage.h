#pragma once
// "Meine Arbeitszeit" (OwnWorkingTimeRoute): the acting person's own month
// in one tab "Arbeitszeit", the month buttons as the page's primary and
// secondary action. UI thread only.

#include <QWidget>

#include <memory>

namespace tolvane {
class ServiceLocator;
}
namespace tolvane::shell {
class PageFrame;
}

namespace tolvane::staff {

class WorkingTimeViewModel;

class OwnWorkingTimePage : public QWidget {
  Q_OBJECT
 public:
  OwnWorkingTimePage(std::unique_ptr<WorkingTimeViewModel> viewModel, QWidget* parent = nullptr);
  ~OwnWorkingTimePage() override;
  WorkingTimeViewModel& model() const { return *viewModel_; }
  shell::PageFrame* frame() const { return frame_; }
  QStringList actionLabels() const { return actions_; }
  bool pressAction(const QString& label);

 private:
  void rebuild();
  std::unique_ptr<WorkingTimeViewModel> viewModel_;
  shell::PageFrame* frame_ = nullptr;
  QStringList actions_;
};

}  // namespace tolvane::staff
