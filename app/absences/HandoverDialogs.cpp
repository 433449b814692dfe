/*
 * Puts the questions of a hand-over on screen and turns the clicks into the values the flow
 * awaits. DialogHandoverPrompts forwards each question to a free function, which fills
 * AppDialogParams, waits for the dialog and returns the choice. In the first two dialogs the
 * button handlers write into a shared optional, which stays empty when none of them runs; the
 * misfit question uses the dialog's own answer. TransferTherapistList is the body of the colleague
 * dialog and holds the marked candidate.
 */
#include "absences/HandoverDialogs.h"

#include "appointments/TherapistSchedule.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/TherapistChip.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvane {

namespace {

// Staff screens take the stored colour modulo the palette's ten.
QColor paletteColor(qint64 stored) { return ui::therapistColor(((stored % 10) + 10) % 10, false); }

class ColorDot : public QWidget {
 public:
  ColorDot(QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(14, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(rect());
  }

 private:
  QColor color_;
};

class ClickRow : public QWidget {
 public:
  ClickRow(std::function<void()> onClick, QWidget* parent) : QWidget(parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    // A QWidget subclass without its own paintEvent draws a style sheet background only with this
    // attribute; without it the selection veil from restyle would not show.
    setAttribute(Qt::WA_StyledBackground, true);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A press dragged off the row and released elsewhere does not count as a click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

QCoro::Task<std::optional<AppointmentConflictAction>> showHandoverChoiceDialog(QWidget* context, HandoverPlan plan,
                                                                               Therapist absent) {
  // Shared with the handlers, so they have a valid target for as long as the dialog keeps them.
  // Abbrechen stores abort, while a dialog that runs no handler leaves none; the hand-over flow
  // stops on both.
  auto chosen = std::make_shared<std::optional<AppointmentConflictAction>>();
  ui::AppDialogParams params;
  params.title = QStringLiteral("Termine betroffen");
  params.kind = ui::DialogAlertKind::panel;
  params.message = handoverChoiceText(absent, plan);
  params.confirmLabel = handoverTransferLabel(plan);
  params.onConfirm = [chosen] { *chosen = AppointmentConflictAction::transfer; };
  params.cancelLabel = QStringLiteral("Abbrechen");
  params.onCancel = [chosen] { *chosen = AppointmentConflictAction::abort; };
  params.extraLabel = QStringLiteral("Ignorieren");
  params.onExtra = [chosen] { *chosen = AppointmentConflictAction::ignore; };
  params.secondExtraLabel = QStringLiteral("Alle absagen");
  params.onSecondExtra = [chosen] { *chosen = AppointmentConflictAction::cancelAll; };
  params.submitOnEnter = false;
  auto shown = ui::showAppDialog(context, std::move(params));
  co_await std::move(shown);
  co_return *chosen;
}

TransferTherapistList::TransferTherapistList(const Therapist& absent, int count, QList<Therapist> candidates,
                                             QWidget* parent)
    : QWidget(parent), candidates_(std::move(candidates)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  text_ = new QLabel(transferTherapistText(absent, count), this);
  text_->setWordWrap(true);
  column->addWidget(text_);
  column->addSpacing(12);
  const QColor onPanel = ui::onPrimaryColor(this);
  for (int i = 0; i < candidates_.size(); ++i) {
    const Therapist& c = candidates_[i];
    // The row index doubles as the candidate index, so candidates_ and rows_ must keep the same
    // order and length.
    auto* row = new ClickRow([this, i] { select(i); }, this);
    // restyle uses this name as its style sheet selector, so the background applies to the row and
    // not to the labels and icons inside it.
    row->setObjectName(QStringLiteral("therapist_") + QString::number(c.id.value_or(0)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(12);
    // paletteColor also takes negative values: a stored -3 gives (-3 + 10) % 10 = 7, and 23 gives
    // 3.
    line->addWidget(new ColorDot(paletteColor(c.color), row));
    auto* name = new QLabel(fullName(c), row);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(onPanel.name()));
    line->addWidget(name, 1);
    auto* check = new ui::AppIcon(ui::icons::check, 20, onPanel, row);
    check->setObjectName(QStringLiteral("selected"));
    auto* arrow = new ui::AppIcon(ui::icons::arrowForward, 20, onPanel, row);
    arrow->setObjectName(QStringLiteral("other"));
    line->addWidget(check);
    line->addWidget(arrow);
    rows_.append(row);
    column->addWidget(row);
  }
  // Set directly and not through select, so no selectionChanged is sent during construction.
  // Without candidates the selection stays empty.
  if (!candidates_.isEmpty()) selected_ = candidates_.first();
  restyle();
}

void TransferTherapistList::select(int index) {
  // An index outside the list changes nothing and sends no signal; a click on the row already
  // selected still sends one.
  if (index < 0 || index >= candidates_.size()) return;
  selected_ = candidates_[index];
  restyle();
  Q_EMIT selectionChanged();
}

void TransferTherapistList::restyle() {
  for (int i = 0; i < rows_.size(); ++i) {
    const bool on = selected_ && selected_->id == candidates_[i].id;
    // The panel itself is the primary colour: the selection shows as a
    // light veil of the text colour on it.
    QColor veil = ui::onPrimaryColor(this);
    // 0.18 comes out as an alpha of 46 out of 255 in the style sheet; 0 leaves the row's
    // background fully transparent.
    veil.setAlphaF(on ? 0.18 : 0.0);
    rows_[i]->setStyleSheet(QStringLiteral("QWidget#%1 { background: rgba(%2,%3,%4,%5); border-radius: 10px; }")
                                .arg(rows_[i]->objectName())
                                .arg(veil.red())
                                .arg(veil.green())
                                .arg(veil.blue())
                                .arg(veil.alpha()));
    // A layout gives hidden widgets no room, so the tick and the arrow take turns in the same
    // place.
    if (auto* w = rows_[i]->findChild<QWidget*>(QStringLiteral("selected"))) w->setVisible(on);
    if (auto* w = rows_[i]->findChild<QWidget*>(QStringLiteral("other"))) w->setVisible(!on);
  }
}

QCoro::Task<std::optional<Therapist>> showTransferTherapistDialog(QWidget* context, Therapist absent, int count,
                                                                   QList<Therapist> candidates) {
  auto* list = new TransferTherapistList(absent, count, std::move(candidates));
  auto chosen = std::make_shared<std::optional<Therapist>>();
  // Should the list be destroyed before the confirm handler runs, the guard turns null and no
  // choice is taken over.
  QPointer<TransferTherapistList> guard(list);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Termine übergeben an…");
  params.kind = ui::DialogAlertKind::panel;
  params.body = list;
  params.confirmLabel = QStringLiteral("Übergeben");
  params.cancelLabel = QStringLiteral("Abbrechen");
  // With no candidates nothing is selected and no confirm handler is set, so the result stays
  // empty.
  if (list->selected()) {
    params.onConfirm = [guard, chosen] {
      // Read at the moment of confirming, so the row marked last counts, not the one marked at
      // opening.
      if (guard) *chosen = guard->selected();
    };
  }
  auto shown = ui::showAppDialog(context, std::move(params));
  co_await std::move(shown);
  co_return *chosen;
}

QCoro::Task<bool> showHandoverMisfitDialog(QWidget* context, Therapist chosen, int misfits, int handedOver) {
  ui::AppDialogParams params;
  params.title = QStringLiteral("Termine passen nicht");
  params.kind = ui::DialogAlertKind::message;
  params.message = handoverMisfitText(chosen, misfits, handedOver);
  params.confirmLabel = QStringLiteral("Trotzdem übergeben");
  params.cancelLabel = QStringLiteral("Abbrechen");
  params.onConfirm = [] {};
  auto shown = ui::showAppDialog(context, std::move(params));
  // A dialog that gives no answer counts as a refusal.
  const std::optional<bool> answer = co_await std::move(shown);
  co_return answer.value_or(false);
}

DialogHandoverPrompts::DialogHandoverPrompts(QWidget* context, std::shared_ptr<ui::ToastService> toasts)
    : context_(context), toasts_(std::move(toasts)) {}

QCoro::Task<std::optional<AppointmentConflictAction>> DialogHandoverPrompts::chooseAction(Therapist absent,
                                                                                          HandoverPlan plan) {
  // The context is a QPointer that turns null with its widget, so a vanished page answers like a
  // dismissed dialog.
  if (!context_) co_return std::nullopt;
  auto asking = showHandoverChoiceDialog(context_, std::move(plan), std::move(absent));
  co_return co_await std::move(asking);
}

QCoro::Task<std::optional<Therapist>> DialogHandoverPrompts::chooseColleague(Therapist absent, int count,
                                                                             QList<Therapist> candidates) {
  if (!context_) co_return std::nullopt;
  auto asking = showTransferTherapistDialog(context_, std::move(absent), count, std::move(candidates));
  co_return co_await std::move(asking);
}

QCoro::Task<bool> DialogHandoverPrompts::confirmMisfits(Therapist chosen, int misfits, int handedOver) {
  if (!context_) co_return false;
  auto asking = showHandoverMisfitDialog(context_, std::move(chosen), misfits, handedOver);
  co_return co_await std::move(asking);
}

void DialogHandoverPrompts::showError(const QString& text) {
  // Without a toast service or a page the error is dropped.
  if (toasts_ && context_) toasts_->showError(context_, text);
}

}  // namespace tolvane
