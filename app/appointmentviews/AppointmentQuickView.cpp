/*
 * Shows an appointment with its hints, the other appointments of its prescription and the action
 * buttons, once as a frosted quick view and once as a dialog body. The quick view creates its
 * widgets a single time in build; after that setParams stores new parameters and fill brings
 * texts, hints, buttons and list up to date. Button handlers read the stored parameters when
 * pressed, so most buttons survive an update. The dialog body instead follows a stream of the
 * prescription and refills itself on each value. Callbacks can close or refill these widgets while
 * they still run, which is why copies, guarded pointers and deferred deletion are used.
 */
#include "appointmentviews/AppointmentQuickView.h"

#include "appointmentviews/AppointmentHintsPanel.h"

#include "appointmentviews/AppointmentOpening.h"
#include "core/StoredCall.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/components/Components.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Icons.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace tolvane {

namespace {

constexpr ui::IconGlyph kPersonIcon{0xE616};
constexpr ui::IconGlyph kCloseIcon{0xE5CD};
constexpr ui::IconGlyph kStatusIcon{0xEF85};
constexpr ui::IconGlyph kMoveIcon{0xE14E, ui::IconStyle::rounded};
constexpr ui::IconGlyph kOpenIcon{0xE89E};
constexpr ui::IconGlyph kPrintIcon{0xE8AD};
// The frosted panel's padding on every side.
constexpr int kPanelPadding = 20;
const QColor kQuickViewTint(0x07, 0x7A, 0x6F);
const QColor kLightText(Qt::white);
const QColor kCriticalHint(255, 214, 153);

// A wrapping label is never made narrower than its longest word: the line
// breaker would split the word itself ("Geburtsdatu" over "m").
void keepWordsWhole(QLabel* label) {
  // Measures with the label's current font, so this has to run after the font is set and again
  // after each change of text.
  const QFontMetricsF metrics(label->font());
  qreal longest = 0;
  for (const QString& word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
    longest = std::max(longest, metrics.horizontalAdvance(word));
  // Rounds up and adds one pixel, so a longest word of 83.2 gives a minimum of 85. An empty text
  // gives 1.
  label->setMinimumWidth(int(std::ceil(longest)) + 1);
}

QLabel* lightLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, kLightText);
  label->setPalette(palette);
  label->setWordWrap(true);
  // Comes last because it depends on the font set above. Labels created with an empty text need
  // another call once their text is known.
  keepWordsWhole(label);
  return label;
}

void setTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

using ItemAction = std::function<void(const AppointmentWithDetails&)>;

// The list under the quick view and in the dialog: opening a row first runs `beforeOpen`.
PrescriptionAppointmentListParams listParams(const AppointmentWithDetails& viewed,
                                             const PrescriptionWithDetails& prescription,
                                             const QList<Therapist>& therapists, const StatusCircleFacts& facts,
                                             ItemAction onOpen, ItemAction onStatus, std::function<void()> beforeOpen,
                                             std::function<void(QWidget*)> revealRow) {
  // onDarkSurface is not set here; both callers set it on the result before handing it to the
  // list.
  PrescriptionAppointmentListParams list;
  list.viewed = viewed;
  list.prescription = prescription;
  list.therapists = therapists;
  list.circleFacts = facts;
  list.onOpen = std::move(onOpen);
  list.onStatus = std::move(onStatus);
  list.beforeOpen = std::move(beforeOpen);
  list.revealRow = std::move(revealRow);
  return list;
}

}  // namespace

QString quickViewPatientName(const AppointmentWithDetails& appointment) {
  if (!appointment.patient) return QString();
  // Trimming removes the joining blank when one of the two names is empty, so no stray space is
  // left at either end.
  return (appointment.patient->firstName + QLatin1Char(' ') + appointment.patient->lastName).trimmed();
}

// ---- the quick view ----

AppointmentQuickView::AppointmentQuickView(AppointmentQuickViewParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("appointment-quick-view"));
  build();
  fill();
}

QSize AppointmentQuickView::minimumSizeHint() const {
  QSize size = QWidget::minimumSizeHint();
  // Before build has created the scroll area there is no content to measure, and the plain hint is
  // returned.
  if (!scroll_ || !scroll_->widget()) return size;
  // A scroll area asks for little of its own; its content is not cut at the
  // side, so the view holds the content's width, the bar and 20 each side.
  const int bar = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
  // Content 280 wide with a 14 wide bar gives 280 + 14 + 40 = 334. The bar is counted even while
  // hidden, so the content still fits when it appears.
  const int content = scroll_->widget()->minimumSizeHint().width() + bar + 2 * kPanelPadding;
  size.setWidth(std::max(size.width(), content));
  return size;
}

// Runs once, from the constructor, and sets up widgets without appointment data; fill must follow
// before the view is shown. The order matters for the button row, whose resize handling needs the
// three fixed buttons to exist.
void AppointmentQuickView::build() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(new ui::AppIcon(kPersonIcon, 28, kLightText, content), 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  name_ = lightLabel(QString(), 18, QFont::Bold, content);
  summary_ = lightLabel(QString(), 13, QFont::Normal, content);
  titles->addWidget(name_);
  titles->addWidget(summary_);
  header->addLayout(titles, 1);
  ui::IconButtonParams close;
  close.icon = kCloseIcon;
  close.color = kLightText;
  close.tooltip = QStringLiteral("Schließen (Esc) · Pfeiltasten wechseln");
  // Looks up params_.close at the time of the press, so a later setParams takes effect without a
  // new button.
  close.onPressed = [this] { callStored(params_.close); };
  close_ = new ui::IconActionButton(close, content);
  header->addWidget(close_, 0, Qt::AlignTop);
  column->addLayout(header);

  scroll_ = new QScrollArea(content);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Sideways scrolling is off, so content wider than the area could not be reached.
  // minimumSizeHint makes up for this by asking for the full content width.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The tint shows through: neither the area nor its content paints.
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  hints_ = new QWidget(body);
  hints_->setObjectName(QStringLiteral("quick-view-hints"));
  hintsLayout_ = new QVBoxLayout(hints_);
  hintsLayout_->setContentsMargins(0, 0, 0, 0);
  hintsLayout_->setSpacing(4);
  bodyLayout->addWidget(hints_);
  // A widget rather than layout spacing, so that rebuildHints can hide the gap together with the
  // hints.
  gap_ = new QWidget(body);
  gap_->setFixedHeight(16);
  bodyLayout->addWidget(gap_);
  PrescriptionAppointmentListParams list;
  list.onDarkSurface = true;
  list_ = new PrescriptionAppointmentList(list, body);
  bodyLayout->addWidget(list_);
  bodyLayout->addStretch(1);
  scroll_->setWidget(body);
  column->addWidget(scroll_, 1);

  buttonRow_ = new QWidget(content);
  auto* buttons = new QGridLayout(buttonRow_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  // Creates the light outlined buttons. The row is their parent, but their place in the grid is
  // left to arrangeButtons.
  const auto outlined = [this](QString label, ui::IconGlyph icon, std::function<void()> run) {
    ui::ButtonParams p;
    p.label = std::move(label);
    p.icon = icon;
    p.foregroundColor = kLightText;
    p.borderColor = kLightText;
    p.onPressed = std::move(run);
    return new ui::AppButton(ui::ButtonKind::outline, p, buttonRow_);
  };
  status_ = outlined(QStringLiteral("Status ändern"), kStatusIcon,
                     [this] { callStored(params_.changeStatus, params_.appointment); });
  move_ = outlined(QStringLiteral("Termin verschieben"), kMoveIcon,
                   [this] { callStored(params_.moveAppointment, params_.appointment); });
  move_->setToolTip(
      QStringLiteral("Termin aufnehmen und per Klick auf eine freie Zeit ablegen — auch an einem anderen Tag"));
  ui::ButtonParams open;
  open.label = QStringLiteral("Termin öffnen");
  open.icon = kOpenIcon;
  open.backgroundColor = kLightText;
  open.foregroundColor = kQuickViewTint;
  open.onPressed = [this] {
    // Copies: closing destroys this panel.
    const auto openAppointment = params_.openAppointment;
    const AppointmentWithDetails item = params_.appointment;
    // Closes first and opens second. After this call the members must not be touched, so only the
    // two local copies are used from here on.
    callStored(params_.close);
    if (openAppointment) openAppointment(item);
  };
  open_ = new ui::AppButton(ui::ButtonKind::filled, open, buttonRow_);
  open_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Installed only now because arrangeButtons, which a resize triggers, reads the size hints of
  // the status and move buttons and places all three.
  buttonRow_->installEventFilter(this);
  column->addWidget(buttonRow_);

  ui::FrostedPanelParams frost;
  frost.color = kQuickViewTint;
  frost.alpha = 215;
  frost.blurRadius = 12;
  frost.cornerRadius = 24;
  frost.padding = QMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
  auto* panel = new ui::FrostedPanel(frost, content, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);
}

void AppointmentQuickView::setParams(AppointmentQuickViewParams params) {
  params_ = std::move(params);
  fill();
}

// Brings every part in line with params_, from the constructor as well as from setParams. The
// print button is settled before the buttons are arranged, since a replaced one has to be placed
// in the grid again.
void AppointmentQuickView::fill() {
  name_->setText(quickViewPatientName(params_.appointment));
  summary_->setText(prescriptionSummaryLine(params_.appointment, params_.prescription));
  // The labels were created empty with a minimum width of 1, so the width is worked out again for
  // the new name and summary.
  keepWordsWhole(name_);
  keepWordsWhole(summary_);
  rebuildHints();
  move_->setVisible(bool(params_.moveAppointment));
  refreshPrintButton();
  arrangeButtons();

  PrescriptionAppointmentListParams list =
      listParams(params_.appointment, params_.prescription, params_.therapists, params_.circleFacts,
                 params_.openAppointment, params_.changeStatus, params_.close, params_.revealRow);
  // listParams starts from fresh parameters, so the setting made in build has to be repeated with
  // each update.
  list.onDarkSurface = true;
  list_->setParams(std::move(list));
}

bool AppointmentQuickView::eventFilter(QObject* watched, QEvent* event) {
  // Whether two buttons fit side by side depends on the row's width, so each resize checks again.
  // The event itself is passed on.
  if (watched == buttonRow_ && event->type() == QEvent::Resize) arrangeButtons();
  return QWidget::eventFilter(watched, event);
}

void AppointmentQuickView::refreshPrintButton() {
  const bool offered = bool(params_.printAppointments);
  // Three states in one value: empty for no button, false for ready, true for printing.
  const std::optional<bool> busy = offered ? std::optional<bool>(params_.printInProgress) : std::nullopt;
  // An unchanged state keeps the existing button, so ordinary updates do not replace it. When a
  // print starts, false turns into true and the button is exchanged for a disabled one with
  // another label.
  if (busy == printShownBusy_ && (print_ != nullptr) == offered) return;
  printShownBusy_ = busy;
  // The old button may be the one whose handler led here, so it is hidden at once but deleted only
  // when control is back in the event loop.
  if (print_) {
    buttonRow_->layout()->removeWidget(print_);
    print_->hide();
    print_->deleteLater();
    print_ = nullptr;
  }
  // The grid is laid out anew with or without the button.
  arrangedStacked_.reset();
  // Leaves after the old button is gone and the arrangement is reset, so the following
  // arrangeButtons closes the gap in the grid.
  if (!offered) return;
  ui::ButtonParams p;
  p.label = *busy ? QStringLiteral("Druckt...") : QStringLiteral("Termine drucken");
  p.icon = kPrintIcon;
  p.foregroundColor = kLightText;
  p.borderColor = kLightText;
  if (!*busy)
    p.onPressed = [this] {
      // Starting the print emits the busy state, which hands this view new
      // parameters while the callback still runs.
      if (!params_.printInProgress) callStored(params_.printAppointments);
    };
  print_ = new ui::AppButton(ui::ButtonKind::outline, p, buttonRow_);
  print_->setObjectName(QStringLiteral("quickViewPrint"));
  print_->setEnabled(!*busy);
  print_->show();
}

void AppointmentQuickView::arrangeButtons() {
  // The cast relies on build having given the row a QGridLayout.
  auto* grid = static_cast<QGridLayout*>(buttonRow_->layout());
  const bool withMove = bool(params_.moveAppointment);
  const int room = buttonRow_->width();
  // With hints of 150 and 190 and a spacing of 8 the pair needs 348, so a row 320 wide stacks them
  // and one 360 wide does not. A width of 0 says nothing yet and counts as not stacked.
  const bool stacked = withMove && room > 0 &&
                       status_->sizeHint().width() + grid->horizontalSpacing() + move_->sizeHint().width() > room;
  // Skips the work when nothing changed. After a reset arrangedStacked_ is empty and equals
  // neither true nor false, so the grid is always laid out then.
  if (arrangedStacked_ == stacked && arrangedWithMove_ == withMove) return;
  arrangedStacked_ = stacked;
  arrangedWithMove_ = withMove;
  buttonsStacked_ = stacked;
  for (QWidget* b : {static_cast<QWidget*>(status_), static_cast<QWidget*>(move_), static_cast<QWidget*>(open_)})
    grid->removeWidget(b);
  // Rows are counted as they are used. Stacked with a print button, status is in row 0, move in 1,
  // print in 2 and open in 3; side by side, the first two share row 0 and the others move up by
  // one.
  int row = 0;
  if (!withMove) {
    grid->addWidget(status_, row++, 0, 1, 2);
  } else if (stacked) {
    grid->addWidget(status_, row++, 0, 1, 2);
    grid->addWidget(move_, row++, 0, 1, 2);
  } else {
    grid->addWidget(status_, row, 0);
    grid->addWidget(move_, row++, 1);
  }
  if (print_) grid->addWidget(print_, row++, 0, 1, 2);
  grid->addWidget(open_, row, 0, 1, 2);
}

void AppointmentQuickView::rebuildHints() {
  if (!params_.hintActions && params_.hints == shownHints_ && hintsLayout_->count() > 0) return;
  shownHints_ = params_.hints;
  // takeAt hands over the layout item but not its widget, which remains a child of hints_. Each
  // widget is therefore hidden and scheduled for deletion separately, or old rows would stay
  // visible under the new ones.
  while (QLayoutItem* item = hintsLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    // The heading is a nested layout whose label and pill the outer loop does not see, so it is
    // emptied the same way. Its stretch has no widget and only the item is deleted.
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        if (QWidget* w = inner->widget()) {
          w->hide();
          w->deleteLater();
        }
        delete inner;
      }
    }
    delete item;
  }
  if (params_.hintActions) {
    // The panel is rebuilt with the quick view: its hints and buttons follow
    // the current appointment.
    auto* panel = new AppointmentHintsPanel(
        AppointmentHintsPanelParams{params_.appointment, params_.viewer, *params_.hintActions}, hints_);
    // A panel without hints hides itself; the container and the gap go with it, so no empty space
    // is left above the list. The panel is still added to the layout, so the next rebuild removes
    // it.
    const bool shown = !panel->indicators().isEmpty();
    hints_->setVisible(shown);
    gap_->setVisible(shown);
    hintsLayout_->addWidget(panel);
    return;
  }
  const bool any = !shownHints_.isEmpty();
  hints_->setVisible(any);
  gap_->setVisible(any);
  if (!any) return;
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  heading->addWidget(lightLabel(QStringLiteral("Hinweise"), 14, QFont::DemiBold, hints_));
  ui::PillParams count;
  count.label = QString::number(shownHints_.size());
  // White at 60 of 255, about a quarter opaque, so the tint stays visible behind the number.
  count.chipColor = QColor(255, 255, 255, 60);
  count.onDarkSurface = true;
  auto* pill = new ui::Pill(count, hints_);
  pill->setObjectName(QStringLiteral("quick-view-hint-count"));
  heading->addWidget(pill);
  heading->addStretch(1);
  hintsLayout_->addLayout(heading);
  for (const QuickViewHintRow& hint : shownHints_) {
    // Without a title the short label stands alone, which avoids a leading separator.
    const QString text = hint.title.isEmpty() ? hint.shortLabel : hint.title + QStringLiteral(" · ") + hint.shortLabel;
    QLabel* row = lightLabel(text, 13, QFont::Normal, hints_);
    setTextColor(row, hint.critical ? kCriticalHint : kLightText);
    row->setObjectName(QStringLiteral("quick-view-hint"));
    hintsLayout_->addWidget(row);
  }
}

// ---- the dialog ----

PrescriptionAppointmentsBody::PrescriptionAppointmentsBody(PrescriptionAppointmentsDialogParams params,
                                                           std::function<void()> closeDialog, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), closeDialog_(std::move(closeDialog)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  name_ = new QLabel(quickViewPatientName(params_.appointment), this);
  QFont bold = name_->font();
  bold.setWeight(QFont::Bold);
  name_->setFont(bold);
  summary_ = new QLabel(this);
  summary_->setWordWrap(true);
  column->addWidget(name_);
  column->addWidget(summary_);
  column->addSpacing(8);
  list_ = new PrescriptionAppointmentList(PrescriptionAppointmentListParams{}, this);
  column->addWidget(list_);
  // The source's latest value is preferred over the one given at opening, which may be older by
  // now. Without a source, or before it has a value, the initial prescription is shown.
  const std::optional<PrescriptionWithDetails> current = params_.latest ? params_.latest->latest() : std::nullopt;
  fill(current ? *current : params_.initial);
  if (params_.latest) {
    // Subscribes only after the labels and the list exist and have been filled once, since each
    // value goes straight into fill. The guarded pointer turns a late delivery to a destroyed body
    // into nothing.
    latest_ = params_.latest->stream().listen(
        [self = QPointer<PrescriptionAppointmentsBody>(this)](const PrescriptionWithDetails& latest) {
          if (self) self->fill(latest);
        });
  }
}

// Ends the subscription with the body, so the stream does not keep a listener for a closed dialog.
PrescriptionAppointmentsBody::~PrescriptionAppointmentsBody() { latest_.cancel(); }

// Only the prescription changes between calls. The viewed appointment, therapists and circle facts
// stay as they were when the dialog opened, and so does the name above the summary.
void PrescriptionAppointmentsBody::fill(const PrescriptionWithDetails& prescription) {
  summary_->setText(prescriptionSummaryLine(params_.appointment, prescription));
  PrescriptionAppointmentListParams list =
      listParams(params_.appointment, prescription, params_.therapists, params_.circleFacts, params_.openAppointment,
                 params_.changeStatus, closeDialog_, params_.revealRow);
  // The dialog's panel is drawn in the primary colour as well.
  list.onDarkSurface = true;
  list_->setParams(std::move(list));
}

ui::AppDialog* openPrescriptionAppointmentsDialog(QWidget* context, PrescriptionAppointmentsDialogParams params) {
  // The body needs a way to close the dialog before the dialog exists. Both share this holder,
  // which is empty at first and filled after opening; being a guarded pointer, it is empty again
  // once the dialog is destroyed, and closing then does nothing.
  auto dialog = std::make_shared<QPointer<ui::AppDialog>>();
  // Copied before params is moved into the body below; reading them from params afterwards would
  // give moved-from values.
  const AppointmentWithDetails appointment = params.appointment;
  const auto openAppointment = params.openAppointment;
  const auto moveAppointment = params.moveAppointment;
  ui::AppDialogParams d;
  d.kind = ui::DialogAlertKind::panel;
  d.title = QStringLiteral("Termine des Rezepts");
  d.body = new PrescriptionAppointmentsBody(std::move(params), [dialog] {
    if (*dialog) (*dialog)->closeWith(std::nullopt);
  });
  d.confirmLabel = QStringLiteral("Termin öffnen");
  d.confirmIcon = kOpenIcon;
  // The dialog's own button opens the appointment that was being viewed, while a row in the list
  // opens the row's appointment.
  d.onConfirm = [openAppointment, appointment] {
    if (openAppointment) openAppointment(appointment);
  };
  d.cancelLabel = QStringLiteral("Schließen");
  // Without a move callback the extra label and handler stay unset, so there is no button that
  // leads nowhere.
  if (moveAppointment) {
    d.extraLabel = QStringLiteral("Termin verschieben");
    d.extraIcon = kMoveIcon;
    d.onExtra = [moveAppointment, appointment] { moveAppointment(appointment); };
  }
  *dialog = ui::AppDialog::open(context, std::move(d));
  return *dialog;
}

}  // namespace tolvane
