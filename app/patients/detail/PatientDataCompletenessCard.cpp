/*
 * Keeps a card of missing master data in step with two sources, the view model's state and the
 * form's text controllers. A change in either runs refresh(), which recomputes the entries,
 * decides whether the card shows, waits or starts its success timer, and passes the counts to
 * rebuildContent() for texts and chips. The chips and the button both end in editMissing(), which
 * switches the view model to editing. wasIncomplete_ is the card's memory: it tells a patient who
 * was complete from the start from one whose gaps were filled while the card was there.
 */
#include "patients/detail/PatientDataCompletenessCard.h"

#include "ui/components/CompletenessRing.h"
#include "patients/detail/FocusTarget.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/TextController.h"
#include "ui/motion/FadeCollapse.h"
#include "ui/theme/Icons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace tolvane::patients {

namespace {

const QColor kMissingRed(195, 74, 54);
constexpr ui::IconGlyph kEditIcon{0xE3C9};

// Combined entries lead to one field: phoneOrEmail to the phone number, zipAndCity to the zip even
// when just the city is empty. The insured entry maps to no focus, so editMissing() stops after
// opening edit mode.
std::optional<PatientFocus> focusOf(RequiredField field) {
  switch (field) {
    case RequiredField::firstName: return PatientFocus::firstName;
    case RequiredField::lastName: return PatientFocus::lastName;
    case RequiredField::phoneOrEmail: return PatientFocus::phoneNumber;
    case RequiredField::streetAndNumber: return PatientFocus::street;
    case RequiredField::zipAndCity: return PatientFocus::zip;
    case RequiredField::insured: return std::nullopt;
    case RequiredField::insurer: return PatientFocus::insuranceCompany;
    case RequiredField::insuranceNumber: return PatientFocus::insuranceNumber;
  }
  // Reached just by a value outside the enumerators; without a default case the compiler can warn
  // when an enumerator is added.
  return std::nullopt;
}

ui::IconGlyph iconOf(RequiredField field) {
  switch (field) {
    case RequiredField::firstName:
    case RequiredField::lastName: return ui::icons::person;
    case RequiredField::phoneOrEmail: return ui::icons::call;
    case RequiredField::streetAndNumber:
    case RequiredField::zipAndCity: return ui::icons::map;
    case RequiredField::insured:
    case RequiredField::insurer:
    case RequiredField::insuranceNumber: return ui::icons::info;
  }
  return ui::icons::info;
}

}  // namespace

// Reads the texts as typed, not the stored patient, so an unsaved entry already counts and the
// card changes while the user types.
CompletenessInput completenessInputOf(const PatientDetailViewModel& c) {
  CompletenessInput in;
  in.firstName = c.text(PatientTextField::firstName);
  in.lastName = c.text(PatientTextField::lastName);
  in.phoneNumber = c.text(PatientTextField::phoneNumber);
  in.email = c.text(PatientTextField::email);
  in.street = c.text(PatientTextField::street);
  in.houseNumber = c.text(PatientTextField::houseNumber);
  in.zip = c.text(PatientTextField::zip);
  in.city = c.text(PatientTextField::city);
  in.insuranceCompany = c.text(PatientTextField::insuranceCompany);
  in.insuranceNumber = c.text(PatientTextField::insuranceNumber);
  in.insuranceType = c.state().insuranceType;
  return in;
}

// The widgets are built first, refresh() then fills them, and the view model's signals are
// connected last, so no change reaches refresh() before ring_, fade_ and the labels exist. The
// button gets no place here: arrange() puts it into one of two layouts by the card's width.
PatientDataCompletenessCard::PatientDataCompletenessCard(PatientDetailViewModel& viewModel, CompletenessCardOptions options,
                                                         QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), options_(std::move(options)) {
  setObjectName(QStringLiteral("completenessCard"));
  successTimer_.setObjectName(QStringLiteral("completenessSuccess"));
  successTimer_.setSingleShot(true);
  successTimer_.setInterval(kSuccessDelayMs);
  connect(&successTimer_, &QTimer::timeout, this, &PatientDataCompletenessCard::successTimerElapsed);

  content_ = new QWidget;
  main_ = new QVBoxLayout(content_);
  main_->setContentsMargins(0, 0, 0, 0);
  main_->setSpacing(10);
  textRow_ = new QHBoxLayout;
  textRow_->setSpacing(16);
  ring_ = new ui::CompletenessRing(content_);
  textRow_->addWidget(ring_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(8);
  title_ = new QLabel(content_);
  title_->setStyleSheet(QStringLiteral("color: white; font-weight: 600; font-size: 16px;"));
  count_ = new QLabel(content_);
  count_->setObjectName(QStringLiteral("missingCount"));
  count_->setStyleSheet(QStringLiteral("color: white; background: rgba(195,74,54,220); border-radius: 9px; padding: 1px 8px;"));
  titleLine->addWidget(title_);
  titleLine->addWidget(count_);
  titleLine->addStretch(1);
  texts->addLayout(titleLine);
  subtitle_ = new QLabel(content_);
  subtitle_->setWordWrap(true);
  subtitle_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,178);"));
  texts->addWidget(subtitle_);
  textRow_->addLayout(texts, 1);
  button_ = new QPushButton(ui::iconText(kEditIcon) + QStringLiteral("  Jetzt vervollständigen"), content_);
  button_->setObjectName(QStringLiteral("completeNow"));
  button_->setCursor(Qt::PointingHandCursor);
  button_->setStyleSheet(QStringLiteral("QPushButton { color: #06675F; background: white; border-radius: 16px; padding: 6px 14px; }"));
  connect(button_, &QPushButton::clicked, this, [this] {
    // Takes the first unfilled entry in the order of entries_: a filled first name followed by an
    // empty phone and an empty zip leads to the phone number.
    for (const RequiredFieldEntry& e : entries_)
      if (!e.filled) {
        editMissing(e.field);
        return;
      }
  });
  main_->addLayout(textRow_);
  chipBox_ = new QWidget(content_);
  chipLayout_ = new QHBoxLayout(chipBox_);
  chipLayout_->setContentsMargins(0, 0, 0, 0);
  chipLayout_->setSpacing(6);
  chipLayout_->addStretch(1);
  main_->addWidget(chipBox_);

  ui::AppCardParams card;
  card.padding = QMargins(16, 14, 16, 14);
  auto* frame = new ui::AppCard(card, content_);
  fade_ = new ui::FadeCollapse(frame, this);
  if (options_.nowMs) fade_->setClock(options_.nowMs);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(fade_);

  refresh();
  connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
  for (PatientTextField f : {PatientTextField::firstName, PatientTextField::lastName, PatientTextField::phoneNumber,
                             PatientTextField::email, PatientTextField::street, PatientTextField::houseNumber,
                             PatientTextField::zip, PatientTextField::city, PatientTextField::insuranceCompany,
                             PatientTextField::insuranceNumber})
    connect(&viewModel_.controller(f), &ui::TextController::changed, this, [this] { refresh(); });
}

// Derived on each call from the widget and entries_. A card held back during editing that has not
// yet shown a gap reads as nothing, although entries_ already holds missing fields.
PatientDataCompletenessCard::Shown PatientDataCompletenessCard::shown() const {
  if (isHidden() || fade_->collapsed()) return wasIncomplete_ ? Shown::gone : Shown::nothing;
  int missing = 0;
  for (const auto& e : entries_) missing += e.filled ? 0 : 1;
  return missing > 0 ? Shown::incomplete : Shown::success;
}

void PatientDataCompletenessCard::refresh() {
  entries_ = requiredPatientFields(completenessInputOf(viewModel_));
  int missing = 0;
  for (const auto& e : entries_) missing += e.filled ? 0 : 1;
  const bool editing = viewModel_.state().patientEditMode;
  if (missing > 0) {
    // A card coming in above the form while it is edited would push the
    // fields down, and the next click would land in another field: it
    // waits for the end of editing (a shown card changes in place).
    if (editing && (isHidden() || fade_->collapsed())) return;
    wasIncomplete_ = true;
    // With gaps back, a pending success timer must not fade the card out, and restore() brings it
    // back from a fade that is running or finished.
    successTimer_.stop();
    fade_->restore();
    setVisible(true);
    rebuildContent(missing, int(entries_.size()));
    return;
  }
  if (!wasIncomplete_) {
    // Complete from the start: the card takes no space at all.
    setVisible(false);
    return;
  }
  // Once the fade has begun, more changes with complete data leave the card alone; otherwise the
  // success form would be rebuilt and the timer started again for a card on its way out.
  if (fade_->collapsed() || fade_->leaving()) return;
  setVisible(true);
  rebuildContent(0, int(entries_.size()));
  // Editing stops the timer, so the card stays while the form is open. Outside editing a running
  // timer is not restarted: the delay counts from the first complete refresh, and later changes do
  // not prolong it.
  if (editing) {
    successTimer_.stop();
  } else if (!successTimer_.isActive()) {
    successTimer_.start();
  }
}

void PatientDataCompletenessCard::successTimerElapsed() {
  successTimer_.stop();
  // refresh() stops the timer in edit mode; this check also covers a direct call of the public
  // method.
  if (viewModel_.state().patientEditMode) return;
  fade_->dismiss();
}

void PatientDataCompletenessCard::editMissing(RequiredField field) {
  viewModel_.startEditing(true);
  const std::optional<PatientFocus> focus = focusOf(field);
  if (!focus) return;
  // options_.later may run the task after the card is gone, so the task holds a guarded pointer
  // and does nothing then.
  QPointer<PatientDataCompletenessCard> self(this);
  auto task = [self, focus] {
    if (self) self->viewModel_.focusTarget(*focus).request();
  };
  if (options_.later) options_.later(kFocusDelayMs, std::move(task));
  else QTimer::singleShot(kFocusDelayMs, this, std::move(task));
}

void PatientDataCompletenessCard::rebuildContent(int missing, int total) {
  const bool complete = missing == 0;
  // The cast keeps the division from being done in integers: 8 entries with 3 missing give 5 / 8 =
  // 0.625, not 0.
  ring_->setShare(complete || total == 0 ? 1.0 : double(total - missing) / total);
  title_->setText(complete ? QStringLiteral("Daten vollständig") : QStringLiteral("Daten unvollständig"));
  count_->setVisible(!complete);
  count_->setText(QString::number(missing));
  subtitle_->setText(complete ? QStringLiteral("Alle wichtigen Felder sind ausgefüllt.")
                              : QStringLiteral("Vollständige Angaben werden für Rechnungen & Terminerinnerungen benötigt."));
  // A chip's own click can lead here through editMissing() and the state change, so the chips are
  // deleted later, not under their running handler. Taking the parent away removes them from
  // chipBox_ at once.
  for (QWidget* chip : chips_) {
    chip->hide();
    chip->setParent(nullptr);
    chip->deleteLater();
  }
  chips_.clear();
  for (const RequiredFieldEntry& e : entries_) {
    if (e.filled) continue;
    const QString tip = QStringLiteral("„") + e.label + QStringLiteral("“ fehlt noch — tippen, um das Feld auszufüllen.");
    ui::PillParams p;
    p.isButton = true;
    p.buttonColor = kMissingRed;
    p.chipColor = kMissingRed;
    p.label = e.label;
    p.icon = iconOf(e.field);
    p.tooltip = tip;
    // Copied by value, because entries_ is replaced on the next refresh while the chip may still
    // be pressed.
    const RequiredField field = e.field;
    p.onPressed = [this, field] { editMissing(field); };
    auto* chip = new ui::Pill(p, chipBox_);
    chip->setToolTip(tip);
    // Inserts before the trailing stretch, which has to stay last so that the chips keep to the
    // left in entry order.
    chipLayout_->insertWidget(chipLayout_->count() - 1, chip);
    chips_.append(chip);
  }
  chipBox_->setVisible(!complete);
  button_->setVisible(!complete && !viewModel_.state().patientEditMode);
  arrange();
}

void PatientDataCompletenessCard::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  arrange();
}

void PatientDataCompletenessCard::arrange() {
  const bool wide = width() >= kWideFrom;
  // wide_ starts as true although the button is in no layout yet, so comparing the width alone
  // would skip the first placement. At 700 pixels the button stands beside the texts, at 699 below
  // them.
  if (wide == wide_ && button_->parentWidget() && (textRow_->indexOf(button_) >= 0 || main_->indexOf(button_) >= 0))
    return;
  wide_ = wide;
  textRow_->removeWidget(button_);
  main_->removeWidget(button_);
  if (wide) textRow_->addWidget(button_, 0, Qt::AlignVCenter);
  else main_->addWidget(button_, 0, Qt::AlignRight);
}

}  // namespace tolvane::patients
