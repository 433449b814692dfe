/*
 * Runs one summary request for a dialog and shows its progress, its text or its failure. Opening
 * the dialog creates the body in its busy state, connects its close callback and launches a
 * coroutine that awaits the request. The outcome reaches the body through showSummary or
 * showFailure, which set the state and rebuild all its widgets from it. The body can be destroyed
 * while the request is running, so the coroutine holds it through a QPointer.
 */
#include "examinations/ExaminationSummaryDialog.h"

#include "examinations/AiTextClient.h"

#include "examinations/form/ExaminationFormWidgets.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Icons.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QLabel>

namespace tolvane::examinations {

namespace {

QCoro::Task<void> runSummary(QPointer<ExaminationSummaryBody> body, SummaryRequest request, QString input,
                             std::shared_ptr<ui::ToastService> toast) {
  std::optional<QString> summary;
  // The exception is carried out of the catch block so that the check for a closed dialog comes
  // first for both outcomes. A request that fails after closing therefore raises no toast.
  std::exception_ptr error;
  try {
    auto asking = request(std::move(input));
    summary = co_await asking;
  } catch (...) {
    error = std::current_exception();
  }
  // Closed before the reply: the reply is dropped.
  if (!body) co_return;
  if (error) {
    // Without an AI provider the dialog says so; that is no error to report.
    const bool noAiProvider = isAiNotSetUp(error);
    body->showFailure(noAiProvider);
    if (toast && !noAiProvider)
      toast->showError(body.data(), QStringLiteral("Kurzfassung ließ sich nicht erstellen."), error);
    co_return;
  }
  body->showSummary(summary);
}

}  // namespace

ExaminationSummaryBody::ExaminationSummaryBody(std::shared_ptr<ui::ToastService> toast, QWidget* parent)
    : QWidget(parent), toast_(std::move(toast)) {
  setObjectName(QStringLiteral("examination-summary-dialog"));
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void ExaminationSummaryBody::showSummary(const std::optional<QString>& summary) {
  // Trimming comes before the check, so a reply of only blanks or line breaks counts as a failure,
  // just like no reply text at all.
  summary_ = summary ? std::optional<QString>(summary->trimmed()) : std::nullopt;
  failed_ = !summary_ || summary_->isEmpty();
  rebuild();
}

void ExaminationSummaryBody::showFailure(bool noAiProvider) {
  failed_ = true;
  // Must be set before rebuild(), which reads it through failureText() to choose the message.
  noAiProvider_ = noAiProvider;
  rebuild();
}

QString ExaminationSummaryBody::failureText() const {
  if (noAiProvider_)
    return kNoAiProviderText + QStringLiteral(" Darum gibt es keine Kurzfassung. Die Untersuchung selbst lässt sich wie "
                                              "gewohnt ansehen und drucken.");
  return QStringLiteral("Die Kurzfassung ließ sich gerade nicht erstellen. Bitte später erneut versuchen.");
}

// Empties the layout and fills it again from the current state: failure first, then a summary,
// otherwise the busy line. The button row is made anew each time, as copying is offered only with
// a summary.
void ExaminationSummaryBody::rebuild() {
  QLayout* box = layout();
  while (QLayoutItem* item = box->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater() frees the widget only once control is back in the event loop, so it is
      // hidden and detached first; otherwise it would remain a visible child beside the new
      // content.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt() hands over ownership of the layout item, and deleting it does not delete its
    // widget. Spacings have no widget and end here too.
    delete item;
  }
  auto* column = static_cast<QVBoxLayout*>(box);
  const bool hasSummary = summary_ && !summary_->isEmpty();
  if (failed_) {
    auto* text = examinationLabel(failureText(), QFont::Normal, 1.0, this);
    text->setObjectName(QStringLiteral("examination-summary-failed"));
    column->addWidget(text);
  } else if (hasSummary) {
    auto* text = examinationLabel(*summary_, QFont::Normal, 1.0, this);
    text->setObjectName(QStringLiteral("examination-summary-text"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(text);
    column->addSpacing(8);
    column->addWidget(examinationLabel(QStringLiteral("Von einer KI erstellt — bitte vor der Weitergabe prüfen."),
                                       QFont::Normal, 0.75, this));
  } else {
    auto* busy = examinationLabel(QStringLiteral("Kurzfassung wird erstellt …"), QFont::Normal, 0.7, this);
    busy->setObjectName(QStringLiteral("examination-summary-busy"));
    busy->setAlignment(Qt::AlignCenter);
    busy->setContentsMargins(24, 24, 24, 24);
    column->addWidget(busy);
  }
  auto* buttons = new QWidget(this);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 12, 0, 0);
  row->addStretch(1);
  ui::ButtonParams close;
  close.label = QStringLiteral("Schließen");
  if (!hasSummary) close.icon = ui::icons::close;
  close.onPressed = [this] {
    if (onClose) onClose();
  };
  auto* closeButton = new ui::AppButton(ui::ButtonKind::outline, std::move(close), buttons);
  closeButton->setObjectName(QStringLiteral("examination-summary-close"));
  row->addWidget(closeButton);
  if (hasSummary) {
    ui::ButtonParams copy;
    copy.label = QStringLiteral("Kopieren");
    copy.icon = ui::icons::copy;
    copy.onPressed = [this] {
      // Reads the summary at the time of the click. Closing comes last, because the toast is
      // raised with this widget as its context.
      QApplication::clipboard()->setText(summary_.value_or(QString()));
      if (toast_) toast_->showInfo(this, QStringLiteral("Kurzfassung kopiert."));
      if (onClose) onClose();
    };
    auto* copyButton = new ui::AppButton(ui::ButtonKind::filled, std::move(copy), buttons);
    copyButton->setObjectName(QStringLiteral("examination-summary-copy"));
    row->addWidget(copyButton);
  }
  column->addWidget(buttons);
}

ui::AppDialog* openExaminationSummaryDialog(QWidget* context, QString input, SummaryRequest request,
                                            std::shared_ptr<ui::ToastService> toast) {
  auto* body = new ExaminationSummaryBody(toast);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Kurzfassung");
  p.body = body;
  p.width = 560;
  p.hideButtons = true;
  ui::AppDialog* dialog = ui::AppDialog::open(context, std::move(p));
  QPointer<ui::AppDialog> guard(dialog);
  // The callback belongs to the body but refers to the dialog, so it goes through a guard that
  // turns null when the dialog is destroyed.
  body->onClose = [guard] {
    if (guard) guard->closeWith(std::nullopt);
  };
  // The request starts last: a reply that arrives at once finds a body already handed to the
  // dialog, with its close callback set.
  ui::launch(runSummary(body, std::move(request), std::move(input), std::move(toast)), body);
  return dialog;
}

}  // namespace tolvane::examinations
