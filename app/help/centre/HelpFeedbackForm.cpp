/*
 * Lays out the feedback page and keeps it in step with the view model. Input goes out through
 * `state_`: the text on each change, the screenshot choice from the switch, sending from the
 * button. What comes back arrives by the view model's `changed` signal, and `refresh` adjusts the
 * switch, the preview and the button. The form holds a plain reference to the view model, which
 * must outlive it.
 */
#include "help/centre/HelpFeedbackForm.h"

#include "help/centre/CentreScroll.h"
#include "help/centre/HelpCenterPanelViewModel.h"
#include "shell/ViewLog.h"
#include "shell/info/FeedbackSendFlow.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/fields/SelectField.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::help {

namespace {
constexpr ui::IconGlyph kSendIcon{0xE163};   // send
constexpr ui::IconGlyph kImageIcon{0xE3F4};  // image
constexpr int kPreviewMaxHeight = 260;
}  // namespace

QString feedbackPrompt(const QString& screen) {
  return QStringLiteral("Beschreibe kurz, was auf „") + screen + QStringLiteral("\" nicht stimmt oder besser sein könnte.");
}

HelpFeedbackForm::HelpFeedbackForm(HelpCenterPanelViewModel& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("help_feedback_form"));
  const QColor text = ui::onPrimaryColor(this);
  QVBoxLayout* column = scrollingCentreColumn(this, 12);

  auto* prompt = new QLabel(feedbackPrompt(state_.request().screen));
  prompt->setWordWrap(true);
  prompt->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
  column->addWidget(prompt);

  field_ = new ui::PlainTextEdit;
  field_->setObjectName(QStringLiteral("help_feedback_text"));
  field_->setPlaceholderText(QStringLiteral("Feedback oder Fehlerbeschreibung …"));
  field_->setTabChangesFocus(true);
  // Four lines at least, eight at most; beyond that it scrolls.
  const int line = field_->fontMetrics().lineSpacing();
  // Margin and border count twice, for top and bottom. A margin of 4 and a frame width of 1 give 2
  // * (4 + 1) + 4 = 14.
  const int frame = 2 * (int(field_->document()->documentMargin()) + field_->frameWidth()) + 4;
  field_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  const auto fit = [this, line, frame] {
    // The document layout of a `QPlainTextEdit` reports its height in lines, not pixels, with
    // wrapped lines counted. 2 lines are raised to 4, 6 stay 6 and 12 are cut to 8.
    const int lines = std::clamp(int(field_->document()->size().height()), 4, 8);
    field_->setFixedHeight(lines * line + frame);
  };
  fit();
  connect(field_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, fit);
  field_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: #1F2937; border-radius: 12px; "
                                       "padding: 6px; }"));
  // The kept text goes in before `textChanged` is connected, so restoring it is not written back
  // as an edit.
  if (auto* flow = state_.feedbackFlow()) field_->setPlainText(flow->text());
  connect(field_, &QPlainTextEdit::textChanged, this, [this] { state_.setFeedbackText(field_->toPlainText()); });
  column->addWidget(field_);

  // Without a screenshot `switch_` and `preview_` stay null, which `refresh` tests for.
  if (state_.request().screenshot) {
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(ui::iconText(kImageIcon));
    icon->setFont(ui::iconFont(kImageIcon.style, 20));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    auto* label = new QLabel(QStringLiteral("Screenshot anhängen"));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    switch_ = new ui::AppSwitch(state_.state().attachScreenshot, [this](bool on) { state_.setAttachScreenshot(on); });
    switch_->setObjectName(QStringLiteral("help_feedback_screenshot"));
    row->addWidget(icon);
    row->addWidget(label, 1);
    row->addWidget(switch_);
    column->addLayout(row);
    auto* preview = new QLabel;
    preview->setObjectName(QStringLiteral("help_feedback_preview"));
    QPixmap picture;
    picture.loadFromData(*state_.request().screenshot, "PNG");
    // Data that cannot be read as PNG leaves the picture null and the label empty. Otherwise it is
    // fitted into 400 x 260 with its proportions kept: 1920 x 1080 becomes 400 x 225.
    if (!picture.isNull())
      preview->setPixmap(picture.scaled(QSize(400, kPreviewMaxHeight), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    preview->setAlignment(Qt::AlignCenter);
    preview->setMaximumHeight(kPreviewMaxHeight);
    preview_ = preview;
    column->addWidget(preview_);
  }

  sendRow_ = new QWidget;
  auto* sendLayout = new QHBoxLayout(sendRow_);
  sendLayout->setContentsMargins(0, 0, 0, 0);
  sendLayout->addStretch(1);
  column->addWidget(sendRow_);
  column->addStretch(1);

  placeSendButton(state_.state().sendingFeedback);
  connect(&state_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
  refresh();
}

// Label and handler are set when a button is built, so a change of the sending state swaps the
// whole button. The old one is deleted later because its own click can lead here: `submitFeedback`
// starts the sending, the state changes and `refresh` swaps the button while the old handler may
// still be running.
void HelpFeedbackForm::placeSendButton(bool sending) {
  if (send_) send_->deleteLater();
  ui::ButtonParams p;
  p.label = sending ? QStringLiteral("Sendet …") : QStringLiteral("Absenden");
  p.icon = kSendIcon;
  if (!sending) p.onPressed = [this] { state_.submitFeedback(); };
  if (state_.request().accent) p.backgroundColor = *state_.request().accent;
  auto* button = new ui::AppButton(ui::ButtonKind::filled, std::move(p));
  button->setObjectName(QStringLiteral("help_feedback_send"));
  shell::noteRootView(button);
  button->setEnabled(!sending);
  send_ = button;
  sendRow_->layout()->addWidget(send_);
  shownSending_ = sending;
}

void HelpFeedbackForm::refresh() {
  const HelpCenterPanelView& v = state_.state();
  // The switch's own callback comes back here through `setAttachScreenshot`. By then both values
  // agree, so the comparison ends the round.
  if (switch_ && switch_->value() != v.attachScreenshot) switch_->setValue(v.attachScreenshot);
  if (preview_) preview_->setVisible(v.attachScreenshot);
  if (v.sendingFeedback != shownSending_) placeSendButton(v.sendingFeedback);
}

void HelpFeedbackForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  field_->setFocus();
}

}  // namespace tolvane::help
