/*
 * Draws the help panel: a draggable header over a stack of the chat, the videos and the feedback
 * form, with one view model behind them all. Presses and Return call the view model; its changed
 * signal runs stateChanged(), which redoes the header and switches the stack when the view or the
 * back button differs, and then has rebuildMessages() bring the bubbles up to date. In the other
 * direction the view model reads the question field and scrolls the list through the hooks set in
 * the constructor. The widgets of the chat view must exist before the first stateChanged(), which
 * uses them unchecked. Videos and feedback are built at their first visit and kept.
 */
#include "help/centre/HelpCenterPanel.h"

#include "core/Launch.h"
#include "help/centre/HelpFeedbackForm.h"
#include "help/centre/HelpLoaderAnimation.h"
#include "help/centre/HelpVideoTile.h"
#include "help/centre/ShortcutOverview.h"
#include "help/chat/HelpReplyParts.h"
#include "help/figure/TolFigure.h"
#include "shell/ViewLog.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/SmallViews.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::help {

namespace {

constexpr ui::IconGlyph kSendIcon{0xE163};      // send
constexpr ui::IconGlyph kSparklesIcon{0xE65F};  // auto_awesome
constexpr ui::IconGlyph kFeedbackIcon{0xE87F};  // feedback
constexpr ui::IconGlyph kKeyboardIcon{0xE312};  // keyboard
constexpr ui::IconGlyph kVideoIcon{0xE04A};     // video_library
// Distance in pixels from the bottom of the list that still counts as its end in nearEnd().
constexpr int kNearEndPx = 120;

// HexArgb keeps the alpha, which the plain colour name would drop: white at 0.8 becomes #ccffffff.
// The faded texts depend on it.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// The overview is a dialog of the window: a panel that Tol holds up steps
// aside while it is open, so that the two do not stand over each other, and
// comes back once it has closed (only if it was this call that hid it).
QCoro::Task<void> showShortcutsAside(QWidget* context, std::optional<QColor> background,
                                     QPointer<AssistantController> controller) {
  // Noted before the wait, because afterwards it could no longer be told who hid the panel. One
  // that was already hidden stays hidden.
  const bool hid = controller && controller->utterance() && !controller->utteranceHidden();
  if (hid) controller->suspendUtterance();
  co_await showShortcutOverview(context, background);
  // The dialog may stay open for long, and the controller can be gone by then; the QPointer is
  // therefore asked again.
  if (hid && controller) controller->resumeUtterance();
}

// The help view's menu: its entries side by side, centred, or one below
// the other when the row is too narrow for all of them, so that no label
// is cut short.
class HelpMenuRow : public QWidget {
 public:
  HelpMenuRow() {
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(4);
  }
  void addEntry(QWidget* entry) {
    entries_ << entry;
    box_->addWidget(entry, 0, Qt::AlignHCenter);
  }
  // The width is that of the widest entry and the height that of all entries stacked. A minimum as
  // wide as the full row would keep the panel from ever getting narrow enough for the column.
  QSize minimumSizeHint() const override {
    // One entry's width is enough: the others go below it.
    int w = 0, h = 0;
    for (const QWidget* e : entries_) {
      w = std::max(w, e->sizeHint().width());
      h += e->sizeHint().height();
    }
    return {w, h};
  }

 protected:
  // Chooses the direction from the entries' own hints, since the layout's hint depends on the
  // direction it has now. Entries of 100, 120 and 110 with two gaps of 4 need 338: at a width of
  // 338 they stand in a row, at 337 one below the other.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    int row = 0;
    for (const QWidget* e : entries_) row += e->sizeHint().width();
    // Without entries the count of gaps would be -1; the lower bound keeps it at 0.
    row += box_->spacing() * std::max<qsizetype>(0, entries_.size() - 1);
    const auto direction = row <= width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (box_->direction() != direction) box_->setDirection(direction);
  }

 private:
  QBoxLayout* box_;
  // Kept for measuring only; the widgets belong to this row as their parent, through the layout.
  QList<QWidget*> entries_;
};

// Empties a layout but leaves the layout itself in place for refilling. takeAt() hands over the
// item, so it is deleted here; for a nested layout the item is the layout itself, which is emptied
// first. Stretches and spacings have neither widget nor layout and just go.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Deleted later, not at once: the call can come from a press on one of these very widgets,
    // such as the back button, whose handler is still running.
    if (QWidget* w = item->widget()) w->deleteLater();
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

}  // namespace

// Turns a message into rich text, run by run, with the bold ones in a span. The text is escaped
// before any tag is added, so "a < b" is shown as typed and cannot be read as markup.
QString bubbleHtml(const QString& text) {
  QString html;
  for (const TextRun& run : boldRuns(text)) {
    QString escaped = run.text.toHtmlEscaped();
    // Has to follow the escaping, which would otherwise turn the break itself into visible text.
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    html += run.bold ? QStringLiteral("<span style=\"font-weight: 700\">") + escaped + QStringLiteral("</span>")
                     : escaped;
  }
  return html;
}

HelpCenterPanel::HelpCenterPanel(HelpPanelRequest request, HelpCenterPanelViewModel::Services services,
                                 std::shared_ptr<ui::ToastService> toast, HelpChatWindowParams window, QWidget* parent)
    : QWidget(parent), window_(std::move(window)) {
  setObjectName(QStringLiteral("help_center_panel"));
  // paintEvent() fills the rounded card itself; a style sheet background would also fill the
  // corners outside it.
  setAttribute(Qt::WA_StyledBackground, false);
  state_ = std::make_unique<HelpCenterPanelViewModel>(std::move(request), std::move(services), std::move(toast));
  state_->setContext(this);
  shell::noteRootView(this);

  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 8);
  root_->setSpacing(0);
  buildHeader();
  views_ = new QStackedLayout;
  helpView_ = buildHelpView();
  views_->addWidget(helpView_);
  root_->addLayout(views_, 1);

  // The view model's way into the widgets. The lambdas hold this panel, so they may be called only
  // while it lives; the destructor disposes of the view model before the widgets go.
  HelpCenterPanelViewModel::ViewHooks hooks;
  hooks.inputText = [this] { return input_ ? input_->text() : QString(); };
  hooks.clearInput = [this] {
    if (input_) input_->clear();
  };
  hooks.focusInput = [this] {
    if (input_) input_->setFocus();
  };
  hooks.scrollToEnd = [this] { scrollToEnd(); };
  hooks.nearEnd = [this] { return nearEnd(); };
  hooks.jumpToEnd = [this] { jumpToEnd(); };
  hooks.onClose = window_.onClose;
  hooks.onSuspend = window_.onSuspend;
  state_->setViewHooks(std::move(hooks));
  connect(state_.get(), &ui::ViewModelBase::changed, this, [this] { stateChanged(); });
  // Called once by hand, because no signal has yet carried the starting state into the widgets.
  stateChanged();
}

HelpCenterPanel::~HelpCenterPanel() {
  // The state goes first: its conversation stops calling into the widgets.
  if (state_) state_->dispose();
}

// A colour given in the request wins over the theme. Without one the theme is asked at each call,
// so paintEvent() uses the colour valid at that moment, while style sheets keep the one they were
// built with.
QColor HelpCenterPanel::background() const { return state_->request().surface.value_or(ui::primaryColor(this)); }
QColor HelpCenterPanel::accent() const { return state_->request().accent.value_or(ui::secondaryColor(this)); }

// The widget that dialogs are opened on: the host named in the request while it is there, else the
// window around the panel, else the panel itself when it is its own window. The cast is needed
// because the method is const and dialogs take a changeable widget.
QWidget* HelpCenterPanel::dialogContext() const {
  if (state_->request().hostContext) return state_->request().hostContext.data();
  if (QWidget* top = window(); top && top != this) return top;
  return const_cast<HelpCenterPanel*>(this);
}

// Leaves the row empty; stateChanged() fills it and refills it for each view. The event filter
// sits on the header widget, which outlasts these refills, so dragging need not be set up again.
void HelpCenterPanel::buildHeader() {
  header_ = new QWidget;
  header_->setObjectName(QStringLiteral("help_chat_header"));
  header_->setCursor(Qt::OpenHandCursor);
  header_->installEventFilter(this);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(12, 0, 4, 0);
  row->setSpacing(8);
  root_->addWidget(header_);
}

// Builds the chat view from top to bottom: the notice, the message list, the question row and the
// menu. It also sets the members that stateChanged(), the hooks and the event filter work on.
QWidget* HelpCenterPanel::buildHelpView() {
  const QColor text = ui::onPrimaryColor(this);
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("help_view"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(12, 0, 12, 0);
  column->setSpacing(8);

  auto* notice = new QWidget;
  auto* noticeRow = new QHBoxLayout(notice);
  noticeRow->setContentsMargins(0, 0, 0, 0);
  noticeRow->setSpacing(6);
  noticeRow->addStretch(1);
  auto* sparkles = new QLabel(ui::iconText(kSparklesIcon));
  sparkles->setFont(ui::iconFont(kSparklesIcon.style, 14));
  sparkles->setStyleSheet(QStringLiteral("color: %1;").arg(css(text)));
  auto* noticeText = new QLabel(QStringLiteral("Hier antwortet eine KI, kein Mensch."));
  QColor faded = text;
  faded.setAlphaF(0.8);
  noticeText->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(faded)));
  noticeRow->addWidget(sparkles);
  noticeRow->addWidget(noticeText);
  noticeRow->addStretch(1);
  column->addWidget(notice);

  list_ = new QScrollArea;
  list_->setObjectName(QStringLiteral("help_chat_list"));
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } "
                                      "QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* listBody = new QWidget;
  listColumn_ = new QVBoxLayout(listBody);
  listColumn_->setContentsMargins(0, 4, 0, 4);
  listColumn_->setSpacing(8);
  list_->setWidget(listBody);
  // The viewport is watched, not the scroll area, because bubbleWidth() measures the viewport, and
  // its width also changes when the vertical bar comes or goes.
  list_->viewport()->installEventFilter(this);
  column->addWidget(list_, 1);

  auto* question = new QWidget;
  question->setFixedHeight(48);
  auto* questionRow = new QHBoxLayout(question);
  questionRow->setContentsMargins(0, 4, 0, 4);
  questionRow->setSpacing(8);
  input_ = new QLineEdit;
  input_->setObjectName(QStringLiteral("help_chat_input"));
  input_->setPlaceholderText(QStringLiteral("Frage eingeben …"));
  input_->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: #1F2937; border-radius: 12px; "
                                       "padding: 6px 10px; }"));
  // Return and the send button take the same path. Neither passes the text along; the view model
  // has the inputText hook for it.
  connect(input_, &QLineEdit::returnPressed, this, [this] { state_->sendMessage(); });
  questionRow->addWidget(input_, 1);
  ui::ButtonParams sendParams;
  sendParams.label = QStringLiteral("Senden");
  sendParams.icon = kSendIcon;
  sendParams.onPressed = [this] { state_->sendMessage(); };
  sendParams.backgroundColor = accent();
  sendParams.compact = true;
  auto* send = new ui::AppButton(ui::ButtonKind::filled, std::move(sendParams));
  send->setObjectName(QStringLiteral("help_chat_send"));
  send_ = send;
  questionRow->addWidget(send_);
  column->addWidget(question);

  auto* menuRow = new HelpMenuRow;
  menu_ = menuRow;
  menu_->setObjectName(QStringLiteral("help_menu"));
  // Captures by reference, which holds because it is called only inside this function. What the
  // button keeps, the action and the colour, is handed to it as arguments.
  const auto entry = [&](const char* key, const QString& label, ui::IconGlyph icon, std::function<void()> run) {
    auto* button = ui::makeTextLinkButton(label, std::move(run), icon, text);
    button->setObjectName(QString::fromLatin1(key));
    shell::followViewPlace(button);
    menuRow->addEntry(button);
  };
  entry("help_entry_feedback", QStringLiteral("Feedback / Fehler melden"), kFeedbackIcon,
        [this] { state_->showFeedback(); });
  entry("help_entry_shortcuts", QStringLiteral("Tastenkürzel"), kKeyboardIcon,
        [this] {
          // Context, colour and controller are looked up at the press, not when the menu is built,
          // so they fit the moment the dialog opens.
          launch(showShortcutsAside(dialogContext(), state_->request().surface, state_->controller()), this);
        });
  entry("help_entry_videos", QStringLiteral("Erklärvideos"), kVideoIcon, [this] { state_->showVideos(); });
  menu_->setVisible(!window_.compact);
  column->addWidget(menu_);
  return view;
}

// Brings the widgets in line with the state and may be called at any time, also when nothing
// changed: each part compares with what is shown before it touches a widget.
void HelpCenterPanel::stateChanged() {
  const HelpCenterPanelView& v = state_->state();
  // Feedback wins if both flags are set; 2 is the feedback form, 1 the videos, 0 the chat.
  const int view = v.feedbackView ? 2 : v.videosView ? 1 : 0;
  const bool back = state_->showsBackButton();
  // Most calls come from changes within the same view, such as typed-out text; skipping the header
  // then keeps its widgets and leaves the focus where it is.
  if (view != shownView_ || back != shownBack_) {
    shownView_ = view;
    shownBack_ = back;
    // The header: Tol, the way back, or a gap; the title; close.
    auto* row = static_cast<QHBoxLayout*>(header_->layout());
    clearLayout(row);
    const QColor text = ui::onPrimaryColor(this);
    if (back) {
      ui::IconButtonParams p;
      p.icon = ui::icons::arrowBack;
      p.color = text;
      p.tooltip = QStringLiteral("Zurück zur Hilfe");
      p.onPressed = [this] { state_->backToHelp(); };
      auto* button = new ui::IconActionButton(p);
      button->setObjectName(QStringLiteral("help_back"));
      row->addWidget(button);
    } else if (view == 2) {
      row->addSpacing(40);
    } else {
      TolFigureParams figure;
      figure.size = 30;
      figure.animate = false;
      figure.showDot = false;
      if (state_->conversation().messages().size() >= 0 && AssistantController::shared()) {
        figure.inputs = &AssistantController::instance().figure();
        figure.follow = TolFollow::motion;
      }
      auto* tol = new TolFigure(figure);
      tol->setObjectName(QStringLiteral("help_header_tol"));
      auto* box = new QWidget;
      auto* boxLayout = new QVBoxLayout(box);
      const int gap = window_.compact ? 0 : 12;
      boxLayout->setContentsMargins(0, gap, 0, gap);
      boxLayout->addWidget(tol);
      row->addWidget(box);
    }
    auto* titles = new QWidget;
    auto* titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 8, 0, 8);
    titleColumn->setSpacing(0);
    auto* title = new QLabel(state_->title());
    title->setObjectName(QStringLiteral("help_title"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 700;").arg(css(text)));
    titleColumn->addWidget(title);
    // The version stands under the title of the chat view only, and not in the compact window,
    // which has less height to give.
    if (view == 0 && !window_.compact) {
      QColor faded = text;
      faded.setAlphaF(0.7);
      titleColumn->addWidget(new ui::VersionLabel(faded));
    }
    row->addWidget(titles, 1);
    ui::IconButtonParams close;
    close.icon = ui::icons::close;
    close.color = text;
    close.tooltip = QStringLiteral("Schließen");
    close.onPressed = [this] { state_->close(); };
    auto* closeButton = new ui::IconActionButton(close);
    closeButton->setObjectName(QStringLiteral("help_close"));
    row->addWidget(closeButton);

    // The body of the view.
    if (view == 1 && !videosView_) {
      // Made at the first visit; later visits show the same widget from the stack.
      videosView_ = new HelpVideosView(state_->catalogue());
      shell::noteRootView(videosView_);
      views_->addWidget(videosView_);
    }
    if (view == 2 && !feedbackView_) {
      feedbackView_ = new HelpFeedbackForm(*state_);
      shell::noteRootView(feedbackView_);
      views_->addWidget(feedbackView_);
    }
    // The chosen view exists by now, as the two steps above build it when it is missing.
    views_->setCurrentWidget(view == 2 ? feedbackView_ : view == 1 ? videosView_ : helpView_);
    // Before the panel is shown this is left to showEvent(), which sets the focus itself.
    if (view == 0 && isVisible()) input_->setFocus();
  }
  // Equal values mean that button and state disagree: enabled while busy, or disabled while idle.
  // Only then is there something to switch.
  if (send_->isEnabled() == state_->busy()) {
    send_->setEnabled(!state_->busy());
    // Dimmed while disabled: the drawn button has no disabled look of its own.
    auto* dim = new QGraphicsOpacityEffect(send_);
    dim->setOpacity(0.5);
    // The button takes over the effect it is given, and null removes and deletes the earlier one.
    // In the idle case the new effect was never handed over, so it is deleted here.
    send_->setGraphicsEffect(state_->busy() ? dim : nullptr);
    if (!state_->busy()) delete dim;
  }
  rebuildMessages();
}

// 78 % of the visible width, but at least 120: a viewport of 400 gives 312, one of 100 gives 120
// instead of 78.
int HelpCenterPanel::bubbleWidth() const { return std::max(120, int(list_->viewport()->width() * 0.78)); }

QWidget* HelpCenterPanel::messageList() const { return list_; }

// Counts messages; the busy bubble is not among them.
int HelpCenterPanel::bubbleCount() const { return int(built_.size()); }

QWidget* HelpCenterPanel::bubbleFor(const HelpChatMessagePtr& message) {
  auto* label = new QLabel;
  // The "help_chat_" start of the name matters beyond styling: the resize branch of eventFilter()
  // finds the bubbles by it.
  label->setObjectName(message->isUser ? QStringLiteral("help_chat_user") : QStringLiteral("help_chat_tol"));
  shell::noteRootView(label);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setMaximumWidth(bubbleWidth());
  const QColor text = ui::onPrimaryColor(this);
  if (message->isUser) {
    label->setText(bubbleHtml(message->text));
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1.5px solid %2; border-radius: 14px; "
                                        "padding: 8px 12px; }")
                             .arg(css(text), css(accent())));
  } else {
    // While the message is being typed out this is the text shown so far; rebuildMessages() then
    // updates the same label in place.
    label->setText(bubbleHtml(state_->shownText(message)));
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 14px; padding: 8px 12px; }")
                             .arg(css(ui::onSecondaryColorOf(this)), css(accent())));
    // The bubble being typed out takes a click, through eventFilter(), as the wish to stop the
    // typing, so text selection is off. When the typing ends the list is rebuilt and the message
    // gets an ordinary bubble.
    if (state_->isTyping(message)) {
      label->setObjectName(QStringLiteral("help_chat_reveal"));
      label->setCursor(Qt::PointingHandCursor);
      label->setTextInteractionFlags(Qt::NoTextInteraction);
      label->installEventFilter(this);
      typingLabel_ = label;
    }
  }
  return label;
}

// What stands under an answer: video tiles, a link, the question about quieter hints, the error
// report. Null means nothing to add. A message still being typed out gets none; they come with the
// rebuild when the typing ends.
QWidget* HelpCenterPanel::extrasUnder(const HelpChatMessagePtr& message) {
  if (message->isUser || state_->isTyping(message)) return nullptr;
  const HelpChatDisplay parts = state_->display(message);
  const bool quieter = state_->asksQuieter(message);
  const bool report = state_->offersErrorReport(message);
  // A target without a label, or a label without a target, gives no button.
  const bool link = parts.linkTarget && parts.linkLabel;
  if (parts.videos.isEmpty() && !link && !quieter && !report) return nullptr;
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  for (const HelpVideoReference& reference : parts.videos) {
    auto* tile = new HelpVideoTile(state_->catalogue(), reference.video, reference.startSeconds);
    tile->setMaximumWidth(300);
    // 16:9 from the width the tile may take, in whole pixels: a bubble width of 400 is capped at
    // 300 and gives 168, one of 200 gives 112.
    tile->setFixedHeight(std::min(300, bubbleWidth()) * 9 / 16);
    column->addWidget(tile, 0, Qt::AlignLeft);
  }
  const auto button = [&](const char* key, const QString& label, std::optional<ui::IconGlyph> icon,
                          std::function<void()> run) {
    ui::ButtonParams p;
    p.label = label;
    p.icon = icon;
    p.onPressed = std::move(run);
    p.backgroundColor = accent();
    p.compact = true;
    auto* b = new ui::AppButton(ui::ButtonKind::filled, std::move(p));
    if (key) b->setObjectName(QString::fromLatin1(key));
    return b;
  };
  if (link) {
    // Copied for the lambda, since the parts end with this call and the button is pressed later.
    const QString target = *parts.linkTarget;
    column->addWidget(button("help_chat_goto", *parts.linkLabel, ui::icons::arrowForward,
                             [this, target] { state_->followLink(target); }),
                      0, Qt::AlignLeft);
  }
  if (quieter) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(button("help_chat_hints_off", QStringLiteral("Hinweise ausschalten"), std::nullopt, [this] {
      state_->answerQuieterQuestion(HelpConversation::HintQuietness::off);
    }));
    row->addWidget(button("help_chat_hints_rarely", QStringLiteral("Seltener"), std::nullopt, [this] {
      state_->answerQuieterQuestion(HelpConversation::HintQuietness::rarely);
    }));
    row->addStretch(1);
    column->addLayout(row);
  }
  if (report)
    column->addWidget(button("help_chat_report_bug", QStringLiteral("Fehler melden"), std::nullopt,
                             [this] { state_->showFeedback(); }),
                      0, Qt::AlignLeft);
  return box;
}

// Rebuilds the whole list when the messages, the busy flag or the message being typed out differ
// from what was built last. Otherwise it only renews the text of the typing bubble: a full rebuild
// at each typing step would replace every bubble and lose any text selected in them.
void HelpCenterPanel::rebuildMessages() {
  const QList<HelpChatMessagePtr>& messages = state_->messages();
  const HelpChatMessagePtr typing = state_->conversation().reveal().typingMessage();
  if (messages == built_ && state_->busy() == builtBusy_ && typing == builtTyping_) {
    // Only the typed-out text moved on.
    if (typing && typingLabel_) static_cast<QLabel*>(typingLabel_.data())->setText(bubbleHtml(state_->shownText(typing)));
    return;
  }
  built_ = messages;
  builtBusy_ = state_->busy();
  builtTyping_ = typing;
  // Cleared before the old widgets go, because those live on until the event loop deletes them;
  // the old label would otherwise still count as the typing bubble. bubbleFor() sets it anew if a
  // message is being typed out.
  typingLabel_ = nullptr;
  busyBubble_ = nullptr;
  clearLayout(listColumn_);
  for (const HelpChatMessagePtr& message : messages) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the bubble to the far side: before a question, so it stands right, and
    // after an answer, so it stands left.
    if (message->isUser) row->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(bubbleFor(message), 0, message->isUser ? Qt::AlignRight : Qt::AlignLeft);
    if (QWidget* extras = extrasUnder(message)) column->addWidget(extras);
    row->addLayout(column);
    if (!message->isUser) row->addStretch(1);
    listColumn_->addLayout(row);
  }
  if (builtBusy_) {
    auto* row = new QHBoxLayout;
    auto* bubble = new QWidget;
    bubble->setObjectName(QStringLiteral("help_chat_busy"));
    // Bound to the object name, so that the background does not pass on to the animation inside.
    bubble->setStyleSheet(QStringLiteral("#help_chat_busy { background: %1; border-radius: 14px; }").arg(css(accent())));
    bubble->setAttribute(Qt::WA_StyledBackground);
    auto* inner = new QVBoxLayout(bubble);
    inner->setContentsMargins(8, 2, 8, 2);
    busyBubble_ = new HelpLoaderAnimation(ui::reduceMotion());
    shell::noteRootView(bubble);
    inner->addWidget(busyBubble_);
    row->addWidget(bubble);
    row->addStretch(1);
    listColumn_->addLayout(row);
  }
  // Takes up the spare height, so that a few messages stay at the top instead of spreading over
  // the list.
  listColumn_->addStretch(1);
}

// With a maximum of 1000 a value of 880 is still near the end, 879 is not. A list too short to
// scroll has maximum and value 0 and always counts as near.
bool HelpCenterPanel::nearEnd() const {
  const QScrollBar* bar = list_->verticalScrollBar();
  return bar->maximum() - bar->value() <= kNearEndPx;
}

void HelpCenterPanel::jumpToEnd() {
  // Put off to the next turn of the event loop, because the bar's maximum does not yet include
  // bubbles that were only just added. With the panel as context the call lapses if the panel is
  // deleted first.
  QTimer::singleShot(0, this, [this] { list_->verticalScrollBar()->setValue(list_->verticalScrollBar()->maximum()); });
}

void HelpCenterPanel::scrollToEnd() {
  // After the frame: the new bubbles are laid out by then.
  QTimer::singleShot(0, this, [this] {
    QScrollBar* bar = list_->verticalScrollBar();
    if (!scroll_) {
      // Made at the first use and then kept, so there is one animation moving the bar and never
      // two against each other.
      scroll_ = new QPropertyAnimation(bar, "value", this);
      scroll_->setDuration(250);
      QEasingCurve ease(QEasingCurve::BezierSpline);
      // The ease-out curve known from CSS: quick at first, slowing towards the end.
      ease.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
      scroll_->setEasingCurve(ease);
    }
    // A scroll may still be running; it is stopped and begun again from where the bar stands now
    // towards the new maximum, without a jump back.
    scroll_->stop();
    scroll_->setStartValue(bar->value());
    scroll_->setEndValue(bar->maximum());
    scroll_->start();
  });
}

void HelpCenterPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  shell::followViewPlace(input_);
  state_->activate();
  // Only in the chat view; elsewhere the question field is out of sight and would take the keys
  // from the view that is shown.
  if (shownView_ == 0) input_->setFocus();
}

// Escape closes and is accepted, so it does not travel on to a parent; other keys take the usual
// way.
void HelpCenterPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    state_->close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Watches three widgets: the header for dragging, the typing bubble for a click, the list's
// viewport for its width. Only the click is swallowed; the other events go on as usual.
bool HelpCenterPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == header_) {
    if (event->type() == QEvent::MouseButtonPress) {
      // Global positions, because the header can move along with the drag and positions within it
      // would shift under the pointer.
      dragFrom_ = static_cast<QMouseEvent*>(event)->globalPosition();
      header_->setCursor(Qt::ClosedHandCursor);
    } else if (event->type() == QEvent::MouseMove && dragFrom_) {
      const QPointF now = static_cast<QMouseEvent*>(event)->globalPosition();
      // Reports the step since the last move, not the way from the start: a press at x 100 and
      // moves to 110 and 125 report 10 and 15.
      if (window_.onHeaderDrag) window_.onHeaderDrag(now - *dragFrom_);
      dragFrom_ = now;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      dragFrom_.reset();
      header_->setCursor(Qt::OpenHandCursor);
    }
  } else if (watched == typingLabel_ && event->type() == QEvent::MouseButtonRelease) {
    // This may rebuild the list and discard the clicked label; clearLayout() only deletes it
    // later, so it still stands while its event is handled.
    state_->stopTyping();
    return true;
  } else if (list_ && watched == list_->viewport() && event->type() == QEvent::Resize) {
    // Bubbles keep to 78 % of the list's width.
    const int width = bubbleWidth();
    // The maximum was fixed when each bubble was built, so it has to be set again here. The name
    // check leaves out other labels in the list, such as any inside the extras.
    for (QLabel* label : list_->widget()->findChildren<QLabel*>())
      if (label->objectName().startsWith(QStringLiteral("help_chat_"))) label->setMaximumWidth(width);
  }
  return QWidget::eventFilter(watched, event);
}

void HelpCenterPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()), window_.radius, window_.radius);
  // The corners outside the rounded card stay unpainted, so whatever lies behind the panel shows
  // there.
  p.fillPath(card, background());
}

}  // namespace tolvane::help
