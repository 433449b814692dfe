#pragma once
// "Kurzfassung": the assistant's short summary of one examination, asked
// for once when the dialog opens and shown to be copied; nothing is stored.
// UI thread only.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvane::ui {
class AppDialog;
class ToastService;
}

namespace tolvane::examinations {

using SummaryRequest = std::function<QCoro::Task<std::optional<QString>>(QString input)>;

// The dialog's body: a spinner line until the reply, then the summary with
// the AI notice and "Kopieren", or the failure text; "Schließen" always.
class ExaminationSummaryBody : public QWidget {
  Q_OBJECT
 public:
  ExaminationSummaryBody(std::shared_ptr<ui::ToastService> toast, QWidget* parent = nullptr);
  void showSummary(const std::optional<QString>& summary);
  // `noAiProvider`: the backend has no AI provider set up.
  void showFailure(bool noAiProvider = false);
  const std::optional<QString>& summary() const { return summary_; }
  bool failed() const { return failed_; }
  // The text shown after a failure.
  QString failureText() const;
  std::function<void()> onClose;

 private:
  void rebuild();
  std::shared_ptr<ui::ToastService> toast_;
  std::optional<QString> summary_;
  bool failed_ = false;
  bool noAiProvider_ = false;
};

// Opens the dialog over `context` and runs the request with `input`.
ui::AppDialog* openExaminationSummaryDialog(QWidget* context, QString input, SummaryRequest request,
                                            std::shared_ptr<ui::ToastService> toast);

}  // namespace tolvane::examinations
