/*
 * Shows two cards above a prescription: one for required fields that are still missing, one for
 * values that differ from the patient's master data. Both listen to the view model, work out in
 * refresh() whether they should be visible, and rebuild their content only if what they show has
 * changed. When the last gap or difference is settled, a card stays briefly and then fades out
 * through a shared surface and collapse wrapper. Delayed steps check the current state again
 * before they act, because the user may have changed something in the meantime. A card that has
 * had nothing to report since it was created stays hidden.
 */
#include "prescriptions/PrescriptionCards.h"

#include "prescriptions/form/page/PrescriptionPageContent.h"
#include "prescriptions/PrescriptionFormControls.h"

#include "appointments/PrescriptionCompleteness.h"
#include "model/DomainRules.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/cards/ValueChangeTile.h"
#include "ui/components/CompletenessRing.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/Choices.h"
#include "ui/motion/FadeCollapse.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>


namespace tolvane {

namespace {

const QColor kComplete(49, 136, 67);

QLabel* headingLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setPixelSize(17);
  f.setBold(true);
  l->setFont(f);
  return l;
}

QWidget* countPill(int count, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(QString::number(count), parent);
  l->setContentsMargins(8, 1, 8, 1);
  l->setStyleSheet(QStringLiteral("QLabel { color: white; border-radius: 9px; background: %1; }").arg(color.name()));
  return l;
}

// The card's surface: a rounded, slightly lighter box.
class CardSurface : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colours are read on each paint, so a change of theme shows with the next repaint.
    QColor fill = ui::onPrimaryColor(this);
    fill.setAlphaF(0.08);
    QColor line = ui::onPrimaryColor(this);
    line.setAlphaF(0.18);
    QPainterPath path;
    // The half pixel inset puts the 1 pixel outline on pixel centres and keeps it inside the
    // widget. On the bare rectangle half of the line would be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    p.fillPath(path, fill);
    p.setPen(QPen(line, 1));
    p.drawPath(path);
  }
};

// The focus target of a required field; none for the fields without one.
std::optional<RxField> focusTargetOf(PrescriptionRequiredField field) {
  switch (field) {
    case PrescriptionRequiredField::numberOfAppointments: return RxField::numberOfAppointments;
    case PrescriptionRequiredField::insuranceCompany: return RxField::insuranceCompany;
    case PrescriptionRequiredField::diagnosis: return RxField::diagnosis;
    case PrescriptionRequiredField::patientName: return RxField::lastName;
    case PrescriptionRequiredField::patientAddress: return RxField::patientStreet;
    case PrescriptionRequiredField::doctor: return RxField::doctor;
    case PrescriptionRequiredField::doctorPhone: return RxField::officePhone;
    case PrescriptionRequiredField::doctorAddress: return RxField::officeStreet;
    case PrescriptionRequiredField::gkvBsnr: return RxField::doctorBsnr;
    case PrescriptionRequiredField::gkvLanr: return RxField::doctorLanr;
    case PrescriptionRequiredField::gkvIcd10: return RxField::icd10Code;
    // The scan and the dates, among others, have no text field to focus. Editing then starts
    // without moving the cursor.
    default: return std::nullopt;
  }
}

ui::IconGlyph requiredFieldIcon(PrescriptionRequiredField field) {
  switch (field) {
    case PrescriptionRequiredField::scan: return ui::IconGlyph{0xE3AF};  // photo camera
    case PrescriptionRequiredField::date:
    case PrescriptionRequiredField::birthDate: return ui::IconGlyph{0xE916};  // calendar
    case PrescriptionRequiredField::patientName: return ui::icons::person;
    case PrescriptionRequiredField::patientAddress:
    case PrescriptionRequiredField::doctorAddress: return ui::IconGlyph{0xE0C8};  // place
    case PrescriptionRequiredField::doctorPhone: return ui::icons::call;
    default: return ui::icons::pen;
  }
}

ui::IconGlyph differenceIcon(const QString& key) {
  if (key == QLatin1String("first_name") || key == QLatin1String("last_name")) return ui::icons::person;
  if (key == QLatin1String("birth_date")) return ui::icons::cake;
  if (key == QLatin1String("insurance_type") || key == QLatin1String("insurance_company"))
    return ui::IconGlyph{0xE32A};  // shield
  // Also the fallback for keys not named above.
  return ui::IconGlyph{0xE0C8};     // place
}

// The card's surface (its content) inside the fade that lets it go.
ui::FadeCollapse* wrapInFadingSurface(QWidget* card, QWidget*& content, const PrescriptionCardOptions& options) {
  auto* outer = new QVBoxLayout(card);
  outer->setContentsMargins(0, 0, 0, 0);
  // Handed back through the reference parameter, so the card can fill the surface later while the
  // fade wraps it.
  content = new CardSurface;
  // The layout installs itself on the surface. The cards fetch it again with content_->layout()
  // and cast it to QVBoxLayout, so its type must not change here alone.
  new QVBoxLayout(content);
  auto* fade = new ui::FadeCollapse(content, card);
  // A clock from the options replaces the fade's own, which makes its progress controllable from
  // outside.
  if (options.nowMs) fade->setClock(options.nowMs);
  outer->addWidget(fade);
  return fade;
}

}  // namespace

// ---- completeness card ----

PrescriptionCompletenessCard::PrescriptionCompletenessCard(PrescriptionDetailViewModel& viewModel, Actions actions,
                                                           PrescriptionCardOptions options, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), actions_(std::move(actions)), options_(std::move(options)) {
  setObjectName(QStringLiteral("PrescriptionCompletenessCard"));
  fade_ = wrapInFadingSurface(this, content_, options_);
  connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
  // It follows every keystroke of the form, not only the published states.
  for (int i = 0; i < kRxFieldCount; ++i)
    connect(&viewModel_.field(RxField(i)), &ui::TextController::changed, this, [this] { refresh(); });
  refresh();
}

PrescriptionCompletenessCard::Shown PrescriptionCompletenessCard::shown() const {
  // The order matters: a card that never appeared or is hidden reports nothing, even if its fade
  // or completeness flag has a value. isHidden() asks only about the card itself, so a parent that
  // is not yet shown does not count as hidden.
  if (!hasShown_ || isHidden()) return Shown::nothing;
  if (fade_->collapsed()) return Shown::gone;
  return complete_ ? Shown::complete : Shown::incomplete;
}

// Runs a task after a delay, through the scheduler in the options if there is one. The built-in
// timer is bound to the card and dies with it. A foreign scheduler gives no such promise, so the
// tasks passed in guard their access to the card themselves.
void PrescriptionCompletenessCard::later(int ms, std::function<void()> task) {
  if (options_.later) {
    options_.later(ms, std::move(task));
    return;
  }
  QTimer::singleShot(ms, this, std::move(task));
}

void PrescriptionCompletenessCard::refresh() {
  const Prescription* shownRx = viewModel_.state().prescription ? viewModel_.state().prescription->prescription.get() : nullptr;
  // Without a prescription, or with an orphaned one, there is nothing to complete and the card
  // hides.
  if (!shownRx || isOrphanPrescription(*shownRx)) {
    setVisible(false);
    return;
  }
  const QList<PrescriptionFieldState> items = viewModel_.currentCompleteness().fields();
  QList<PrescriptionFieldState> missing;
  for (const PrescriptionFieldState& item : items)
    if (!item.filled) missing << item;
  const bool editMode = viewModel_.state().prescriptionEditMode;
  complete_ = missing.isEmpty();
  if (!complete_) {
    hasShown_ = true;
    // A gap has opened again while the card was leaving or already gone. Raising the generation
    // makes pending fade steps void, and restore() brings the card back.
    if (fadeScheduled_ || fade_->leaving() || fade_->collapsed()) {
      fadeScheduled_ = false;
      ++timerGeneration_;
      fade_->restore();
    }
  } else if (!hasShown_) {
    // The prescription was complete from the start, so no success message is shown for something
    // the user did not do here.
    setVisible(false);
    return;
  } else if (!editMode) {
    // refresh() runs on every keystroke and state change. This check keeps a repeated run from
    // scheduling a second fade or restarting the waiting time.
    if (!fadeScheduled_ && !fade_->leaving() && !fade_->collapsed()) {
      fadeScheduled_ = true;
      // Each scheduled fade remembers its own number. If it was started with 5 and a field is
      // emptied before it is due, the counter stands at 6 and the old step ends without effect.
      const int generation = ++timerGeneration_;
      QPointer<PrescriptionCompletenessCard> self(this);
      ui::runAfterFrame(this, [self, generation] {
        if (!self || generation != self->timerGeneration_) return;
        self->later(ui::motionDuration(kSuccessDelayMs), [self, generation] {
          // Checked again after the delay, since the card may have been destroyed, overtaken by a
          // newer generation or hidden while waiting.
          if (!self || generation != self->timerGeneration_ || !self->isVisible()) return;
          self->fade_->dismiss();
        });
      });
    }
  } else if (fadeScheduled_ || fade_->leaving()) {
    // The confirmation stays while the user edits; a collapsed card stays collapsed.
    fadeScheduled_ = false;
    ++timerGeneration_;
    if (fade_->leaving()) fade_->restore();
  }
  setVisible(true);
  const bool beside = width() >= kButtonsBesideFrom;
  // A key for everything the content depends on. With 12 fields in edit mode, a narrow card and
  // missing fields numbered 3 and 7 it reads "12,e,,3,7". As long as it stays the same, typing
  // leaves the widgets alone, and chips and buttons are not replaced under the user's pointer.
  QStringList keyParts{QString::number(items.size()), editMode ? QStringLiteral("e") : QString(),
                       beside ? QStringLiteral("w") : QString()};
  for (const PrescriptionFieldState& m : missing) keyParts << QString::number(int(m.field));
  const QString key = keyParts.join(QLatin1Char(','));
  if (key != contentKey_) {
    contentKey_ = key;
    buttonsBeside_ = beside;
    rebuildContent(missing, int(items.size()), editMode);
  }
}

void PrescriptionCompletenessCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool beside = event->size().width() >= kButtonsBesideFrom;
  // Only crossing the width limit matters, and only after content has been built once. The changed
  // layout flag then alters the key in refresh() and so forces the rebuild.
  if (beside != buttonsBeside_ && !contentKey_.isEmpty()) refresh();
}

void PrescriptionCompletenessCard::rebuildContent(const QList<PrescriptionFieldState>& missing, int total,
                                                  bool editMode) {
  QLayout* column = content_->layout();
  // The ring stays, so that it moves from its last share.
  if (ring_) ring_->setParent(nullptr);
  // The ring must be detached before this call, or it would be cleared away with the rest of the
  // old content.
  clearLayout(column);
  // These pointers refer to widgets of the old content and are reset before the new ones are made.
  chips_.clear();
  scanButton_ = nullptr;
  completeButton_ = nullptr;
  column->setContentsMargins(20, 16, 20, 16);
  const bool complete = missing.isEmpty();
  const QColor accent = complete ? kComplete : ui::errorColor(this);

  auto* top = new QWidget(content_);
  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  if (!ring_) ring_ = new ui::CompletenessRing;
  ring_->setParent(top);
  ring_->setOpenColor(ui::errorColor(this));
  ring_->setCountText(QString::number(total - int(missing.size())) + QLatin1Char('/') + QString::number(total));
  // With 12 fields and 3 missing the text reads 9/12 and the share is 0.75. A total of 0 counts as
  // full and avoids a division by zero.
  ring_->setShare(complete || total == 0 ? 1.0 : double(total - int(missing.size())) / total);
  row->addWidget(ring_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  auto* headline = new QHBoxLayout;
  headline->setSpacing(8);
  headline->addWidget(headingLabel(complete ? QStringLiteral("Rezept vollständig") : QStringLiteral("Rezept unvollständig"), top));
  if (!complete) headline->addWidget(countPill(int(missing.size()), accent, top));
  headline->addStretch(1);
  texts->addLayout(headline);
  auto* text = new QLabel(complete ? QStringLiteral("Alle wichtigen Felder sind ausgefüllt.")
                                   : QStringLiteral("Scanne das Rezept, um die fehlenden Daten automatisch zu übernehmen."),
                          top);
  text->setWordWrap(true);
  texts->addWidget(text);
  if (!complete) {
    texts->addWidget(missingChips(missing, accent, top));
  }
  row->addLayout(texts, 1);
  // Beside the texts the buttons stand one above the other, so that the
  // texts and chips keep most of the row.
  QBoxLayout* buttons = buttonsBeside_ ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
  buttons->setSpacing(8);
  // If only the scan is missing, completing by hand would not help, so that button is left out and
  // scanning remains.
  const bool onlyScan = missing.size() == 1 && missing.first().field == PrescriptionRequiredField::scan;
  QPointer<PrescriptionCompletenessCard> self(this);
  if (!complete && !editMode && !onlyScan) {
    ui::ButtonParams b;
    b.label = QStringLiteral("Manuell vervollständigen");
    b.icon = ui::icons::pen;
    // Copied out, because the list of missing fields belongs to the caller and is gone when the
    // button is pressed. Without an action of its own the button starts editing at this first gap.
    const PrescriptionRequiredField first = missing.first().field;
    b.onPressed = [self, first] {
      if (!self) return;
      if (self->actions_.completeByHand)
        self->actions_.completeByHand();
      else
        self->startEditingAt(first);
    };
    completeButton_ = ui::makeOutlineButton(b, top);
    buttons->addWidget(completeButton_);
  }
  // Unlike the button for completing by hand, this one also stays in edit mode, provided that a
  // scan action was supplied.
  if (!complete && actions_.scan) {
    ui::ButtonParams b;
    b.label = QStringLiteral("Rezept scannen");
    b.icon = ui::IconGlyph{0xE3AF};
    b.onPressed = [self] {
      if (self && self->actions_.scan) self->actions_.scan();
    };
    scanButton_ = ui::makeFilledButton(b, top);
    buttons->addWidget(scanButton_);
  }
  column->addWidget(top);
  if (buttons->count() > 0 && buttonsBeside_) {
    // Their labels stay whole; the texts wrap instead.
    for (QWidget* button : {completeButton_, scanButton_})
      if (button) {
        button->setMinimumWidth(button->sizeHint().width());
        buttons->setAlignment(button, Qt::AlignRight);
      }
    row->addLayout(buttons);
    row->setAlignment(buttons, Qt::AlignTop | Qt::AlignRight);
  } else if (buttons->count() > 0) {
    // On a narrow card the buttons stand side by side below the texts, and the stretch pushes them
    // to the right edge.
    auto* end = new QHBoxLayout;
    end->addStretch(1);
    end->addLayout(buttons);
    static_cast<QVBoxLayout*>(column)->addLayout(end);
  } else {
    // The layout was never added anywhere and so has no owner that would delete it.
    delete buttons;
  }
  showAddedChildren(content_);
}

// A chip per missing field: a tap starts the scan or the editing at the
// field.
QWidget* PrescriptionCompletenessCard::missingChips(const QList<PrescriptionFieldState>& missing, const QColor& accent,
                                                    QWidget* top) {
  auto* chipBox = new QWidget(top);
  auto* flow = new ui::FlowLayout(6, 6, chipBox);
  for (const PrescriptionFieldState& m : missing) {
    // Copied for the handler below, which must not refer to the loop's list.
    const PrescriptionRequiredField field = m.field;
    ui::PillParams pill;
    pill.isButton = true;
    pill.label = label(field);
    pill.chipColor = accent;
    pill.icon = requiredFieldIcon(field);
    pill.tooltip = field == PrescriptionRequiredField::scan
                       ? QStringLiteral("Das Rezept wurde noch nicht gescannt — tippen, um es jetzt zu scannen.")
                       : QStringLiteral("„") + label(field) + QStringLiteral("“ fehlt noch — tippen, um das Feld auszufüllen.");
    QPointer<PrescriptionCompletenessCard> self(this);
    pill.onPressed = [self, field] {
      if (!self) return;
      // If no scan action exists, the scan chip falls back to opening the edit mode.
      if (field == PrescriptionRequiredField::scan && self->actions_.scan)
        self->actions_.scan();
      else
        self->startEditingAt(field);
    };
    auto* chip = new ui::Pill(pill, chipBox);
    flow->addWidget(chip);
    chips_ << chip;
  }
  return chipBox;
}

void PrescriptionCompletenessCard::startEditingAt(PrescriptionRequiredField field) {
  // A billed prescription is not edited. The view model handles the blocked attempt, and neither
  // edit mode nor focus changes.
  if (viewModel_.state().hasBilledInvoice) {
    viewModel_.blockIfBilled();
    return;
  }
  viewModel_.startEditing(true);
  const std::optional<RxField> target = focusTargetOf(field);
  if (!target || !actions_.focusField) return;
  QPointer<PrescriptionCompletenessCard> self(this);
  const RxField f = *target;
  // The focus follows with a delay after editing has been switched on, not in the same step. The
  // action is tested again when the time comes, as is the card itself.
  later(kFocusDelayMs, [self, f] {
    if (self && self->actions_.focusField) self->actions_.focusField(f);
  });
}

// ---- values card ----

int valuesCardColumns(int width) {
  // The limits belong to the wider layout: 1100 gives three columns, 1099 and 700 give two, 699
  // gives one.
  if (width >= 1100) return 3;
  if (width >= 700) return 2;
  return 1;
}

PrescriptionValuesCard::PrescriptionValuesCard(PrescriptionDetailViewModel& viewModel, PrescriptionCardOptions options,
                                               QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), options_(std::move(options)) {
  setObjectName(QStringLiteral("PrescriptionValuesCard"));
  fade_ = wrapInFadingSurface(this, content_, options_);
  connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
  refresh();
}

void PrescriptionValuesCard::refresh() {
  const auto& state = viewModel_.state();
  const Prescription* shown = state.prescription ? state.prescription->prescription.get() : nullptr;
  // A prescription without an id has not been stored, and its values are not offered for the
  // patient yet.
  if (!shown || !shown->id) {
    setVisible(false);
    return;
  }
  const QList<PatientDifference> diffs = patientDifferences(state.patient->patient, *shown);
  // Nothing differs and nothing was shown before, so there is no card to let go.
  if (diffs.isEmpty() && !hasShown_) {
    setVisible(false);
    return;
  }
  setVisible(true);
  if (!diffs.isEmpty()) {
    hasShown_ = true;
    // A new difference brings back a card that is fading or already collapsed.
    if (fade_->leaving() || fade_->collapsed()) fade_->restore();
    // Unchanged differences keep their tiles. last_ also keeps its value when all differences are
    // settled, so the card still has its content while it waits and fades.
    if (diffs != last_) {
      last_ = diffs;
      rebuildContent();
    }
    return;
  }
  // holding_ stands for one pending dismissal. Without it each further change signal during the
  // wait would start another one.
  if (fade_->leaving() || fade_->collapsed() || holding_) return;
  // The settled card stays a moment (kComparisonHoldMs) before it fades;
  // under reduce motion it goes at once.
  QPointer<PrescriptionValuesCard> self(this);
  const auto dismiss = [self] {
    if (!self) return;
    // Cleared before any of the checks, so that a later refresh can schedule again even if this
    // dismissal is called off.
    self->holding_ = false;
    if (!self->isVisible() || self->fade_->leaving() || self->fade_->collapsed()) return;
    const auto& s = self->viewModel_.state();
    // New differences may have come up during the wait. They are computed afresh from the current
    // state, and the card stays if there are any.
    if (!s.prescription || !patientDifferences(s.patient->patient, s.prescription->prescription).isEmpty()) return;
    self->fade_->dismiss();
  };
  holding_ = true;
  if (ui::reduceMotion())
    ui::runAfterFrame(this, dismiss);
  else if (options_.later)
    options_.later(int(kComparisonHoldMs), dismiss);
  else
    QTimer::singleShot(int(kComparisonHoldMs), this, dismiss);
}

void PrescriptionValuesCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int columns = valuesCardColumns(event->size().width());
  const bool narrow = event->size().width() < kShortLabelsBelow;
  // Content is rebuilt only if the number of columns or the label length changes, not for each
  // pixel of a resize. An empty last_ means that no tiles have been built yet.
  if ((columns != columns_ || narrow != narrow_) && !last_.isEmpty()) rebuildContent();
}

void PrescriptionValuesCard::rebuildContent() {
  QLayout* column = content_->layout();
  clearLayout(column);
  tiles_.clear();
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(10);
  // The values used for building are stored here, so that resizeEvent compares against what is
  // really on display.
  columns_ = valuesCardColumns(width());
  narrow_ = width() < kShortLabelsBelow;
  auto* headline = new QHBoxLayout;
  headline->setSpacing(8);
  headline->addWidget(headingLabel(QStringLiteral("Werte aus dem Rezept übernehmen"), content_));
  headline->addWidget(countPill(int(last_.size()), ui::primaryColor(this).darker(130), content_));
  headline->addStretch(1);
  auto* box = static_cast<QVBoxLayout*>(column);
  box->addLayout(headline);
  auto* intro = new QLabel(
      QStringLiteral("Diese Werte stehen im Rezept und können auf die Stammdaten des Patienten übertragen werden."),
      content_);
  intro->setWordWrap(true);
  box->addWidget(intro);
  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  QPointer<PrescriptionValuesCard> self(this);
  for (int i = 0; i < last_.size(); ++i) {
    const PatientDifference& d = last_[i];
    ui::ValueChangeTileParams params;
    params.icon = differenceIcon(d.key);
    params.label = d.label;
    params.oldValue = d.patientValue;
    params.newValue = d.prescriptionValue;
    params.newValueTooltip = QStringLiteral("Wert aus dem Rezept");
    // A copy of the key, since last_ may be replaced before the tile is answered.
    const QString key = d.key;
    params.onAccept = [self, key] {
      if (self) ui::launch(self->viewModel_.applyPrescriptionFieldToPatient(key), self.data());
    };
    params.onDecline = [self, key] {
      if (self) ui::launch(self->viewModel_.dismissPatientDiffKeys(QStringList{key}), self.data());
    };
    auto* tile = new ui::ValueChangeTile(std::move(params), content_);
    // Fills the grid row by row: with 3 columns the tile at index 4 lands in row 1, column 1, both
    // counted from 0.
    grid->addWidget(tile, i / columns_, i % columns_);
    tiles_ << tile;
  }
  // Equal stretch keeps the columns the same width whatever their values contain. Columns without
  // a tile keep their share too, so a single tile does not fill the whole row.
  for (int c = 0; c < columns_; ++c) grid->setColumnStretch(c, 1);
  box->addLayout(grid);
  // The keys of the differences on display. Both buttons for all values act on exactly this list,
  // so a difference that arises later is not accepted or declined unseen.
  QStringList keys;
  for (const PatientDifference& d : last_) keys << d.key;
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ui::ButtonParams decline;
  // Below the width limit the shorter labels are used so that both buttons fit side by side. Their
  // effect is the same.
  decline.label = narrow_ ? QStringLiteral("Ablehnen") : QStringLiteral("Alle ablehnen");
  decline.onPressed = [self, keys] {
    if (self) ui::launch(self->viewModel_.dismissPatientDiffKeys(keys), self.data());
  };
  declineAll_ = ui::makeOutlineButton(decline, content_);
  ui::ButtonParams accept;
  accept.label = narrow_ ? QStringLiteral("Übernehmen") : QStringLiteral("Alle übernehmen");
  accept.icon = ui::icons::check;
  accept.onPressed = [self, keys] {
    if (self) ui::launch(self->viewModel_.applyPrescriptionFieldsToPatient(keys), self.data());
  };
  acceptAll_ = ui::makeFilledButton(accept, content_);
  buttons->addWidget(declineAll_);
  buttons->addWidget(acceptAll_);
  box->addLayout(buttons);
  showAddedChildren(content_);
}

}  // namespace tolvane
