#pragma once
// The help centre panel: a card with a header (Tol or the way back, the
// title, close) over one of three views: the help view with the chat (the
// notice that an AI answers, the messages, the question row and the menu
// "Feedback / Fehler melden", "Tastenkürzel", "Erklärvideos"), the videos
// and the feedback form. The conversation and the view choice live in
// `HelpCenterPanelViewModel`; the panel draws them.
#include "help/centre/HelpCenterPanelViewModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QPropertyAnimation;

namespace tolvane::help {

class HelpLoaderAnimation;

// What the window around the panel gives it.
struct HelpChatWindowParams {
  std::function<void()> onClose;    // none: the controller finishes the utterance
  std::function<void()> onSuspend;  // hides the panel without closing it
  std::function<void(QPointF delta)> onHeaderDrag;
  int radius = 24;
  bool compact = false;  // the on-screen keyboard takes the window's bottom
};

class HelpCenterPanel : public QWidget {
  Q_OBJECT
 public:
  HelpCenterPanel(HelpPanelRequest request, HelpCenterPanelViewModel::Services services,
                  std::shared_ptr<ui::ToastService> toast, HelpChatWindowParams window = {}, QWidget* parent = nullptr);
  ~HelpCenterPanel() override;

  HelpCenterPanelViewModel& state() { return *state_; }
  QLineEdit* input() const { return input_; }
  QWidget* sendButton() const { return send_; }
  QWidget* messageList() const;
  // The bubbles and the busy bubble as they stand, for the window tests.
  int bubbleCount() const;
  bool showsBusyBubble() const { return busyBubble_ != nullptr; }
  QColor background() const;
  QColor accent() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  // Escape closes the panel (it never reaches the page underneath).
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildHeader();
  QWidget* buildHelpView();
  void stateChanged();
  void rebuildMessages();
  QWidget* bubbleFor(const HelpChatMessagePtr& message);
  QWidget* extrasUnder(const HelpChatMessagePtr& message);
  void scrollToEnd();
  void jumpToEnd();
  bool nearEnd() const;
  int bubbleWidth() const;
  QWidget* dialogContext() const;

  std::unique_ptr<HelpCenterPanelViewModel> state_;
  HelpChatWindowParams window_;
  QVBoxLayout* root_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* leading_ = nullptr;
  QWidget* titleBox_ = nullptr;
  QStackedLayout* views_ = nullptr;
  QWidget* helpView_ = nullptr;
  QWidget* videosView_ = nullptr;
  QWidget* feedbackView_ = nullptr;
  QScrollArea* list_ = nullptr;
  QVBoxLayout* listColumn_ = nullptr;
  QLineEdit* input_ = nullptr;
  QWidget* send_ = nullptr;
  QWidget* menu_ = nullptr;
  HelpLoaderAnimation* busyBubble_ = nullptr;
  QPropertyAnimation* scroll_ = nullptr;
  // What the list was built from: a change of only the typed-out text
  // updates one label.
  QList<HelpChatMessagePtr> built_;
  bool builtBusy_ = false;
  HelpChatMessagePtr builtTyping_;
  QPointer<QWidget> typingLabel_;
  int shownView_ = -1;
  bool shownBack_ = false;
  std::optional<QPointF> dragFrom_;
};

// A bubble's text as rich text: the runs between "**" marks in bold.
QString bubbleHtml(const QString& text);

}  // namespace tolvane::help
