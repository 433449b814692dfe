#pragma once
// Shows the help panel for Tol's current utterance: a fresh panel for
// every opening, laid over the window it was opened from at the figure's
// corner (bottom left), dragged by its header, hidden while the utterance
// is suspended and gone when it ends. UI thread only.
#include "help/assistant/AssistantController.h"
#include "help/centre/HelpCenterPanel.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace tolvane::help {

class HelpPanelHost : public QObject {
  Q_OBJECT
 public:
  using MakeServices = std::function<HelpCenterPanelViewModel::Services()>;
  HelpPanelHost(AssistantController& controller, MakeServices services, std::shared_ptr<ui::ToastService> toast,
                QObject* parent = nullptr);
  ~HelpPanelHost() override;

  HelpCenterPanel* panel() const { return panel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  void place();

  AssistantController& controller_;
  MakeServices services_;
  std::shared_ptr<ui::ToastService> toast_;
  QPointer<HelpCenterPanel> panel_;
  int shownSequence_ = 0;
  QPointF offset_;
};

// The host of the running program (on the locator's services).
void installHelpPanelHost(AssistantController& controller);

}  // namespace tolvane::help
