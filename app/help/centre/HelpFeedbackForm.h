#pragma once
// The help panel's feedback page: what is wrong or could be better on the
// screen the panel was opened from, optionally with the picture of that
// screen, sent through the shell's feedback flow (the text into the
// backend's feedback table, the picture into the practice's private
// folder).
#include <QWidget>

class QPlainTextEdit;

namespace tolvane::ui {
class AppSwitch;
}

namespace tolvane::help {

class HelpCenterPanelViewModel;

// "Beschreibe kurz, was auf „<screen>" nicht stimmt oder besser sein könnte."
QString feedbackPrompt(const QString& screen);

class HelpFeedbackForm : public QWidget {
  Q_OBJECT
 public:
  explicit HelpFeedbackForm(HelpCenterPanelViewModel& state, QWidget* parent = nullptr);
  QPlainTextEdit* field() const { return field_; }
  ui::AppSwitch* screenshotSwitch() const { return switch_; }
  QWidget* preview() const { return preview_; }
  QWidget* sendButton() const { return send_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void placeSendButton(bool sending);

  HelpCenterPanelViewModel& state_;
  QPlainTextEdit* field_ = nullptr;
  ui::AppSwitch* switch_ = nullptr;
  QWidget* preview_ = nullptr;
  QWidget* sendRow_ = nullptr;
  QWidget* send_ = nullptr;
  bool shownSending_ = false;
};

}  // namespace tolvane::help
