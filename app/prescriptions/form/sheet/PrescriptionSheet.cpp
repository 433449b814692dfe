/*
 * Draws a prescription as its paper form and lets it be edited in place. refresh() takes a
 * snapshot of the view model (SheetInput), and when something drawn has changed, rebuild()
 * replaces the body: sections, their cells and, in edit mode, the inputs. Inputs and tiles write
 * back through the view model's setters or its text controllers, whose signals lead to refresh()
 * again. The inputs, remedy rows and frequency picker on record belong to the current body and are
 * reset with it, while the focus is carried over. A change of width goes through placeFor(), which
 * rebuilds or just rearranges.
 */
#include "prescriptions/form/sheet/PrescriptionSheet.h"

#include "prescriptions/form/page/PrescriptionTreatmentsSection.h"

#include "appointments/PrescriptionStatus.h"
#include "model/DomainRules.h"
#include "model/Money.h"
#include "prescriptions/PrescriptionFormRules.h"
#include "prescriptions/PrescriptionEditorRules.h"
#include "prescriptions/PrescriptionFormControls.h"
#include "prescriptions/form/sheet/SheetTiles.h"
#include "shell/ProcessState.h"
#include "shell/page/AreaLinks.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/InputSyntax.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/PickerDialogs.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/ValueFields.h"
#include "ui/paper/PaperBlocks.h"
#include "ui/paper/PaperRemedies.h"
#include "ui/routes/Routes.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tolvane::sheet {

namespace {

const QString kCellPrefix = QStringLiteral("sheet-cell-");

std::optional<QDate> dayOf(const std::optional<DateTime>& value) { return calendarDayOf(value); }

DateTime localMidnight(QDate day) { return DateTime::local(day.year(), day.month(), day.day()); }

// The layout comes back through the out parameter, so a caller can go on filling the column
// without a cast. Margins are zero, so the gaps between stacked parts come from `spacing` and from
// the caller's own margins alone.
QWidget* column(QWidget* parent, int spacing, QVBoxLayout** layout) {
  auto* w = new QWidget(parent);
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  *layout = l;
  return w;
}

// Wraps unless the caller turns it off, as is done for "Rp." and the icon, which must stay in one
// piece. The style sheet sets the colour and keeps the label from painting over the tinted boxes
// it is placed in; a caller that sets another style sheet replaces this one and has to repeat the
// colour.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
  return l;
}

QWidget* rule(QWidget* parent) {
  auto* r = new QWidget(parent);
  r->setFixedHeight(1);
  r->setStyleSheet(QStringLiteral("background: %1;").arg(ui::paperFormPaletteOf(parent).grid.name()));
  return r;
}

// The state without what only a suggestion list or a feed of the page's
// other sections brings: those never change what the sheet draws, and a
// rebuild while typing would take the cursor away.
PrescriptionEditorState drawnPart(const PrescriptionEditorState& s) {
  // Works on a copy and blanks what is not drawn, so a field newly added to the state counts as
  // drawn until it is reset here: that costs a rebuild too many rather than leaving an old value
  // on the sheet. Both sides of a comparison have to go through this function, or the blanked
  // fields would make them differ.
  PrescriptionEditorState d = s;
  d.streetSuggestions.clear();
  d.localitySuggestions.clear();
  d.insuranceSuggestions.clear();
  d.firstNameSuggestion.reset();
  d.bankTransactions.clear();
  d.sentEmails.clear();
  d.selectedAppointmentIds.clear();
  d.selectedSection = 0;
  d.warningDialogOpen = false;
  d.editWarning = false;
  d.valuesCardClosing = false;
  d.scanLoading = false;
  d.overviewMailBusy = false;
  d.overviewPrintBusy = false;
  d.confirmationBusy = false;
  d.coPaymentSyncRunning = false;
  d.isSaving = false;
  return d;
}

}  // namespace

// ---- the type header

PrescriptionTypeHeader::PrescriptionTypeHeader(PrescriptionDetailViewModel& viewModel, bool showsCoPaymentPill,
                                               QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("sheet-type-header"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const PrescriptionEditorState& s = viewModel.state();
  const bool edit = s.prescriptionEditMode;
  QPointer<PrescriptionDetailViewModel> editor(&viewModel);
  const auto startEditing = [editor] {
    if (editor) editor->startEditing(false);
  };
  if (viewModel.showTherapyTypeChoice()) {
    ui::SelectField<AppointmentType>::Params p;
    p.options.label = QStringLiteral("Rezepttyp");
    p.options.readOnly = !edit;
    // In read mode the field gets a tap action that starts editing; in edit mode it has none and
    // its choice goes to the setter. The form type below does the same.
    if (!edit) p.options.onTap = startEditing;
    p.items = viewModel.selectableTherapyTypes();
    p.value = s.therapyType.value_or(AppointmentType::physiotherapie);
    p.itemLabel = [](const AppointmentType& t) { return label(t); };
    p.onChanged = [editor](std::optional<AppointmentType> t) {
      if (editor) editor->setTherapyType(t);
    };
    therapy_ = new ui::SelectField<AppointmentType>(p, this);
    therapy_->setObjectName(QStringLiteral("sheet-therapy-type"));
    therapy_->setFixedWidth(200);
    row->addWidget(therapy_);
  }
  {
    ui::SelectField<PrescriptionFormType>::Params p;
    p.options.label = QStringLiteral("Rezeptart");
    p.options.readOnly = !edit;
    if (!edit) p.options.onTap = startEditing;
    p.items = formTypeOptions(s.gkvEnabled, s.formType);
    p.value = s.formType;
    p.itemLabel = [](const PrescriptionFormType& t) { return formTypeLabel(t); };
    p.onChanged = [editor](std::optional<PrescriptionFormType> t) {
      if (editor) editor->setFormType(t);
    };
    formType_ = new ui::SelectField<PrescriptionFormType>(p, this);
    formType_->setObjectName(QStringLiteral("sheet-form-type"));
    formType_->setFixedWidth(220);
    row->addWidget(formType_);
  }
  if (showsCoPaymentPill) {
    if (const std::optional<CoPaymentPillState> pill = viewModel.headerCoPaymentPill()) {
      const StatusChipLook look = coPaymentPillStyle(*pill);
      ui::PillParams p;
      p.label = look.label;
      p.chipColor = look.color;
      p.tooltip = look.tooltip;
      pill_ = new ui::Pill(p, this);
      pill_->setObjectName(QStringLiteral("sheet-co-payment-pill"));
      row->addWidget(pill_, 0, Qt::AlignVCenter);
    }
  }
}

// ---- the sheet

PrescriptionSheet::PrescriptionSheet(PrescriptionDetailViewModel& viewModel, PrescriptionSheetOptions options, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), options_(std::move(options)) {
  setObjectName(QStringLiteral("PrescriptionSheet"));
  // The scopes go in before the first refresh() at the end of the constructor, because the
  // builders look up the palette from the sheet while they create their widgets.
  new ui::PaperFormPaletteScope(this, ui::PaperFormPalette{});
  new ui::PaperFontScope(this, ui::kPaperValueFamily);
  new ui::PaperFormScope(this);
  new ui::PaperFormTextScope(this);
  // White paper: the kit's buttons and fields take their light-surface look,
  // in the sheet's blue and ink with "Lexend" texts; dialogs opened from the
  // sheet keep the page's theme.
  new ui::SurfaceCard(this, ui::Surface::light);
  // Read from the parent before the sheet's own theme is in place, so `outer` is the theme of the
  // page. The paper theme starts as a copy of it and differs in two colours, the faces of the
  // display, headline and body texts, and the text theme built from them.
  const ui::Theme outer = ui::themeOf(parent);
  new ui::OuterThemeScope(this, outer);
  const ui::PaperFormPalette sheetColours;
  ui::Theme paper = outer;
  paper.colors.primary = sheetColours.frame;
  paper.colors.onPrimaryContainer = sheetColours.ink;
  ui::FontFamilies faces = paper.fonts;
  faces.display = faces.headline = faces.body = ui::kPaperLabelFamily;
  paper.text = ui::buildTextTheme(faces, sheetColours.ink);
  new ui::ThemeScope(this, paper);
  outer_ = new QVBoxLayout(this);
  // The sheet takes the width it is given and lays itself out for it: its
  // fixed-width body must not widen the page.
  outer_->setSizeConstraint(QLayout::SetNoConstraint);
  // Ignored takes the width hint out of the page's layout, which is the other half of not widening
  // it; the height still follows the content.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(kSheetGap);
  if (!options_.sidePanels.isEmpty()) {
    QVBoxLayout* l = nullptr;
    // The panels hang on the sheet and not on the body, so a rebuild leaves them and their
    // contents alone. addWidget() hands them to the column, which owns them from then on. With an
    // empty list panels_ stays null, and that is how the placement learns that there are none.
    panels_ = column(this, kSheetGap, &l);
    panels_->setObjectName(QStringLiteral("sheet-side-panels"));
    for (QWidget* p : options_.sidePanels) l->addWidget(p);
    l->addStretch(1);
  }
  connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
  // The request may come together with a change that rebuilds the sheet. Waiting for the frame
  // lets the focus go to the input that is there afterwards, and the QPointer covers a sheet
  // closed in between.
  connect(&viewModel_, &PrescriptionDetailViewModel::focusRequested, this, [this](RxField key) {
    QPointer<PrescriptionSheet> self(this);
    ui::runAfterFrame(this, [self, key] {
      if (self) self->focusField(key);
    });
  });
  // Text changes reach the editor's fields, not its state: the read-only
  // sheet follows them too (a scan, a chosen payer's name).
  for (int i = 0; i < kRxFieldCount; ++i)
    connect(&viewModel_.field(RxField(i)), &ui::TextController::changed, this, [this] {
      // While editing, needsRebuild() leaves the texts out, so typing passes through here without
      // a rebuild. The flag keeps a text changed by the build itself from starting another one.
      if (!building_) refresh();
    });
  // A width to start with until the first resize event brings the real one. The placement has to
  // be set before refresh(), because the builders read placement_.wide. Should the real width be
  // 1000 as well, resizeEvent() sees no difference and the first build stands.
  availableWidth_ = 1000;
  placement_ = sheetPlacement(availableWidth_, panels_ != nullptr);
  refresh();
}

PrescriptionSheet::~PrescriptionSheet() {
  // The picker's listeners on the editor's two fields go first.
  if (frequency_) frequency_->dispose();
}

// Searches by object name below the current body, so cells of a replaced body that still waits for
// its deletion are not found. Null before the first build and for an id this form does not draw.
QWidget* PrescriptionSheet::cell(const QString& id) const {
  if (!body_) return nullptr;
  return body_->findChild<QWidget*>(kCellPrefix + id);
}

void PrescriptionSheet::focusField(RxField key) {
  ui::FormTextField* field = textField(key);
  if (field && field->input()) field->input()->setFocus(Qt::OtherFocusReason);
}

// A tap in read mode starts editing and then puts the cursor into the cell's input. The mode is
// read a second time because startEditing() need not have switched it; in that case no focus is
// set. The input does not exist before the sheet was rebuilt for edit mode, hence the wait for the
// next frame.
void PrescriptionSheet::tapCell(const SheetCellRecord& record) {
  const bool wasEditing = viewModel_.state().prescriptionEditMode;
  if (!wasEditing) viewModel_.startEditing(false);
  if (!viewModel_.state().prescriptionEditMode || !record.focus) return;
  const RxField key = *record.focus;
  QPointer<PrescriptionSheet> self(this);
  ui::runAfterFrame(this, [self, key] {
    if (self) self->focusField(key);
  });
}

// The cheap questions come first: nothing built yet, or a change between wide and narrow. Then the
// drawn part of the state is compared with the one last built. Texts count in read mode alone; a
// scan that fills the diagnosis shows up there through a rebuild, while in edit mode the input
// already follows its controller.
bool PrescriptionSheet::needsRebuild(const SheetInput& in) const {
  if (!shownState_ || !body_) return true;
  if (shownWide_ != placement_.wide) return true;
  if (!(drawnPart(in.state) == *shownState_)) return true;
  // While editing the inputs show the texts themselves.
  if (!in.edit() && in.texts != shownTexts_) return true;
  return false;
}

// Finds a menu or picker that belongs to an input of this body. For a popup the parents are walked
// upwards until body_ is met, so a popup of some other part of the page does not hold the sheet
// back; the date fields are asked for their picker one by one. The result is a QObject because the
// caller needs nothing but its destroyed() signal.
QObject* PrescriptionSheet::openChooserOfInput() const {
  if (!body_) return nullptr;
  if (QWidget* popup = QApplication::activePopupWidget())
    for (QObject* o = popup->parent(); o; o = o->parent())
      if (o == body_) return popup;
  for (ui::DateField* field : body_->findChildren<ui::DateField*>())
    if (field->picking() && field->openPicker()) return field->openPicker();
  return nullptr;
}

void PrescriptionSheet::refresh() {
  if (building_) return;
  const SheetInput in = sheetInputOf(viewModel_);
  if (!needsRebuild(in)) return;
  // A rebuild would take the input whose menu or date picker is open, and
  // the choice the user is about to make with it: the sheet follows once the
  // menu or picker is gone.
  if (QObject* chooser = openChooserOfInput()) {
    // Several changes can arrive while one chooser stays open; the flag makes them share a single
    // connection. Nothing is kept of them, since refresh() takes a new snapshot when the chooser
    // is gone.
    if (refreshAfterChooser_) return;
    refreshAfterChooser_ = true;
    QPointer<PrescriptionSheet> self(this);
    connect(chooser, &QObject::destroyed, this, [self] {
      if (!self) return;
      // Cleared before refresh(), so that a second chooser found open then can be waited for in
      // the same way.
      self->refreshAfterChooser_ = false;
      self->refresh();
    });
    return;
  }
  rebuild(in);
}

void PrescriptionSheet::rebuild(const SheetInput& in) {
  // Closes refresh() for the time of the build: filling and focusing inputs may change texts, and
  // such a change would otherwise start a rebuild inside this one. It is opened again as the last
  // step, after the focus has been restored.
  building_ = true;
  // Keep the cursor where it is: the input that has the focus gets it back.
  std::optional<RxField> focused;
  // Has to run before the old body is hidden: hiding a widget takes the focus from it, and fields_
  // is emptied further down.
  for (auto it = fields_.cbegin(); it != fields_.cend(); ++it)
    if (it.value() && it.value()->input() && it.value()->input()->hasFocus()) focused = RxField(it.key());
  // So does a remedy's count row, its count field with what is typed in it:
  // that count is taken when the user leaves the field, not when the sheet
  // is drawn anew (a count taken in another row, its stepper).
  std::optional<std::pair<QString, RemedyRow::FocusMemo>> remedyFocus;
  for (RemedyRow* row : std::as_const(remedies_)) {
    if (const std::optional<RemedyRow::FocusMemo> memo = row->focusMemo()) remedyFocus = {row->key(), *memo};
    row->release();
  }
  // The old picker lives on until the event loop deletes it and still listens to the two frequency
  // fields, which the new picker uses as well; dispose() ends that now.
  if (frequency_) frequency_->dispose();
  frequency_ = nullptr;
  fields_.clear();
  remedies_.clear();
  addRemedy_ = nullptr;
  treatments_ = nullptr;
  if (body_) {
    // A rebuild can be set off by a tap on a tile or a choice in a field of this very body.
    // Deleting it here would destroy the widget whose callback is still running, so it is hidden
    // and left to deleteLater().
    body_->hide();
    body_->deleteLater();
  }
  layout_ = in.layout;
  body_ = buildBody(in);
  // Remembered from the snapshot that was drawn and not from the view model, so a change that came
  // in during the build still differs at the next refresh().
  shownState_ = drawnPart(in.state);
  shownTexts_ = in.texts;
  shownWide_ = placement_.wide;
  ++rebuilds_;
  arrange();
  body_->show();
  showAddedChildren(body_);
  // Input and row are looked up by their keys, as the widgets themselves are new. If the input or
  // the treatment is gone, the focus is not set.
  if (focused) focusField(*focused);
  if (remedyFocus)
    for (RemedyRow* row : std::as_const(remedies_))
      if (row->key() == remedyFocus->first) {
        row->restoreFocus(remedyFocus->second);
        break;
      }
  building_ = false;
}

// Places the existing body and panels anew and builds nothing. takeAt() hands over the layout
// item, and deleting it leaves the widget itself in place, so the layout can be emptied and
// refilled with another direction and other stretches as often as the width changes.
void PrescriptionSheet::arrange() {
  // The sheet and the panels: side by side (tops aligned) or stacked.
  auto* box = static_cast<QBoxLayout*>(outer_);
  while (box->count() > 0) delete box->takeAt(0);
  box->setDirection(placement_.sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  if (body_) {
    body_->setFixedWidth(placement_.sheetWidth);
    box->addWidget(body_, 0, Qt::AlignTop | Qt::AlignLeft);
  }
  // Beside the sheet the panels have no limit and take a share of the width left over; the limit
  // has to be lifted explicitly, as an earlier stacked placement may have set one. Stacked, they
  // are no wider than the sheet, and the limit is at least 1 so that a sheet width of 0 does not
  // squeeze them to nothing.
  if (panels_) {
    if (placement_.sideBySide)
      panels_->setMaximumWidth(QWIDGETSIZE_MAX);
    else
      panels_->setMaximumWidth(std::max(placement_.sheetWidth, 1));
    box->addWidget(panels_, placement_.sideBySide ? 1 : 0, Qt::AlignTop);
  }
  box->addStretch(1);
}

// Three outcomes: the same placement needs nothing; a change between wide and narrow rebuilds,
// since sections and cells are made differently for the two; another width or position within the
// same kind just moves what is there. The last case keeps the inputs and with them the cursor.
void PrescriptionSheet::placeFor(int availableWidth) {
  availableWidth_ = availableWidth;
  const SheetPlacement next = sheetPlacement(availableWidth, panels_ != nullptr);
  if (next == placement_) return;
  const bool wideChanged = next.wide != placement_.wide;
  placement_ = next;
  if (wideChanged)
    rebuild(sheetInputOf(viewModel_));
  else
    arrange();
}

void PrescriptionSheet::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The sheet's height changes with its own content; reacting to the width alone keeps such a
  // change from leading back into the placement.
  if (e->size().width() != availableWidth_) placeFor(e->size().width());
}

// ---- building

QWidget* PrescriptionSheet::buildBody(const SheetInput& in) {
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("sheet-body"));
  body->setAttribute(Qt::WA_StyledBackground, true);
  const ui::PaperFormPalette pal = ui::paperFormPaletteOf(this);
  // The selector limits white ground, frame and rounding to the body itself. Without it the rule
  // would pass down to the widgets inside, and they would draw frames of their own. The margin of
  // 1 below leaves this frame visible around the header strip.
  body->setStyleSheet(QStringLiteral("#sheet-body { background: white; border: 1px solid %1; border-radius: 10px; }")
                          .arg(pal.grid.name()));
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(1, 1, 1, 16);
  l->setSpacing(0);
  l->addWidget(buildHeader(in, body));
  QVBoxLayout* inner = nullptr;
  QWidget* content = column(body, 14, &inner);
  content->setContentsMargins(18, 10, 18, 0);
  l->addWidget(content);
  if (const std::optional<QString> note = formTypeNote(in.state.formType)) {
    QLabel* n = textLabel(*note, ui::paperLabelFont(11.5), pal.label, content);
    n->setObjectName(QStringLiteral("sheet-form-type-note"));
    inner->addWidget(n);
  }
  const QList<SheetSection> sections = sheetSections(in, placement_.wide);
  // A section may name another one in `beside`, which is then drawn in the same row. byId finds
  // that partner, and `placed` makes the loop pass over it when its own turn comes, so it is not
  // drawn a second time.
  QHash<QString, SheetSection> byId;
  for (const SheetSection& s : sections) byId.insert(s.id, s);
  QSet<QString> placed;
  for (const SheetSection& s : sections) {
    if (placed.contains(s.id)) continue;
    placed.insert(s.id);
    // Muster 13's top row: marking column, cells and title block.
    if (s.id == QStringLiteral("marks")) continue;
    // Each piece is built inside the widget it stays in: a widget moved to
    // another parent later would stay hidden.
    const auto newRow = [&content](int spacing, QHBoxLayout** h) {
      auto* row = new QWidget(content);
      *h = new QHBoxLayout(row);
      (*h)->setContentsMargins(0, 0, 0, 0);
      (*h)->setSpacing(spacing);
      return row;
    };
    QWidget* piece = nullptr;
    if (s.id == QStringLiteral("m13-cells")) {
      QHBoxLayout* h = nullptr;
      // The marks keep a fixed width, and what is left goes to cells and title 150 to 100 on a
      // wide sheet: of 500 pixels the cells get 300 and the title 200. Without a title beside them
      // the cells take the whole rest.
      piece = newRow(placement_.wide ? 16 : 10, &h);
      QWidget* marks = buildMarks(in, piece);
      marks->setFixedWidth(placement_.wide ? 70 : 62);
      h->addWidget(marks, 0, Qt::AlignTop);
      QWidget* cells = buildSection(in, s, piece);
      // Ignored removes the width hints from the calculation, so that the stretch factors alone
      // decide. With the usual policy a long label or a wide input would push the columns out of
      // their ratio. The other two-column rows below do the same.
      cells->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      h->addWidget(cells, placement_.wide ? 150 : 1);
      if (!s.beside.isEmpty()) {
        QWidget* title = buildTitle(in, piece);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(title, 100, Qt::AlignTop);
        placed.insert(s.beside);
      }
    } else if (s.id == QStringLiteral("bw-data")) {
      // The data column: the grid, the kind row, the urgent tile and the
      // injury question, 14 apart; beside the title block when wide.
      QHBoxLayout* h = nullptr;
      piece = newRow(16, &h);
      QVBoxLayout* dataColumn = nullptr;
      QWidget* data = column(piece, 14, &dataColumn);
      data->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      dataColumn->addWidget(buildSection(in, s, data));
      for (const char* part : {"bw-kinds", "urgent", "bw-injury"}) {
        const QString partId = QString::fromLatin1(part);
        // A form without one of these parts has no section of that id and skips it. Those that are
        // there are marked as placed, because they also stand in the list as sections of their
        // own.
        if (!byId.contains(partId)) continue;
        if (QWidget* w = buildSection(in, byId.value(partId), data)) dataColumn->addWidget(w);
        placed.insert(partId);
      }
      h->addWidget(data, s.beside.isEmpty() ? 1 : s.ratioLeft);
      if (!s.beside.isEmpty()) {
        QWidget* title = buildTitle(in, piece);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(title, s.ratioRight, Qt::AlignTop);
        placed.insert(s.beside);
      }
    } else if (!s.beside.isEmpty() && byId.contains(s.beside)) {
      // The plain case of two sections in one row, shared by ratioLeft and ratioRight. It needs
      // the partner to exist: a `beside` without a section of that id falls through to the
      // single-column case. Either half may come back as null and is left out, and the other then
      // has the row to itself.
      QHBoxLayout* h = nullptr;
      piece = newRow(s.id == QStringLiteral("generic-cells") ? 20 : 16, &h);
      if (QWidget* left = buildSection(in, s, piece)) {
        left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(left, s.ratioLeft);
      }
      if (QWidget* right = buildSection(in, byId.value(s.beside), piece)) {
        right->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(right, s.ratioRight);
      }
      placed.insert(s.beside);
    } else {
      piece = buildSection(in, s, content);
    }
    // Null stands for a section with nothing to draw, such as a card group without cells. Leaving
    // here, before the rule is added, keeps a separating line from standing above nothing.
    if (!piece) continue;
    if (s.id == QStringLiteral("diagnosis") || s.id == QStringLiteral("remedies") ||
        s.id == QStringLiteral("further") || s.id == QStringLiteral("goals") || s.id == QStringLiteral("bw-note") ||
        (s.id == QStringLiteral("prescription") && in.layout != SheetLayout::generic))
      inner->addWidget(rule(content));
    inner->addWidget(piece);
  }
  return body;
}

// Chooses the builder by the section's id. Ids with a builder or a bare grid return at once; the
// rest share a column with gaps of 8, which their branch fills. Card groups without cells give
// null. An id that no branch knows gives an empty column, so a new section needs a branch here to
// be seen.
QWidget* PrescriptionSheet::buildSection(const SheetInput& in, const SheetSection& s, QWidget* parent) {
  const ui::PaperFormPalette pal = ui::paperFormPaletteOf(this);
  const QString& id = s.id;
  if (id == QStringLiteral("title")) return buildTitle(in, parent);
  if (id == QStringLiteral("remedies")) return buildRemedies(in, parent);
  if (id == QStringLiteral("stamp")) return buildStamp(in, parent);
  if (id == QStringLiteral("bw-kinds")) return buildKinds(in, parent);
  if (id == QStringLiteral("urgent")) return buildUrgent(in, parent);
  if (id == QStringLiteral("bw-injury")) return buildInjury(in, parent);
  if (id == QStringLiteral("footer")) {
    const QString text = in.layout == SheetLayout::bundeswehr ? QStringLiteral("Heilmittelverordnung Bundeswehr · zuzahlungsfrei")
                                                              : QStringLiteral("Muster 13 (10.2020)");
    QLabel* f = textLabel(text, ui::paperLabelFont(11), pal.hint, parent);
    f->setObjectName(QStringLiteral("sheet-footer"));
    f->setAlignment(Qt::AlignRight);
    return f;
  }
  if (id == QStringLiteral("generic-cells") || id == QStringLiteral("m13-cells") || id == QStringLiteral("bw-data"))
    return buildGrid(in, s, false, parent);
  if (id == QStringLiteral("generic-cards") || id == QStringLiteral("remedy-cards")) {
    if (s.cells.isEmpty()) return nullptr;
    return buildGrid(in, s, true, parent);
  }
  QVBoxLayout* l = nullptr;
  QWidget* w = column(parent, 8, &l);
  if (id == QStringLiteral("prescription")) {
    auto* head = new QWidget(w);
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    QLabel* rp = textLabel(QStringLiteral("Rp."), ui::paperValueFont(28, true), pal.frame, head);
    rp->setWordWrap(false);
    h->addWidget(rp, 0, Qt::AlignBaseline);
    h->addWidget(textLabel(QStringLiteral("Verordnete Heilmittel"), ui::paperLabelFont(13.5, QFont::DemiBold),
                           pal.label, head),
                 1, Qt::AlignBaseline);
    l->addWidget(head);
    l->addWidget(buildRemedies(in, w));
    l->addWidget(sectionHeading(QStringLiteral("Befund / Diagnose"), {}, w));
    l->addWidget(buildGrid(in, s, false, w));
    return w;
  }
  if (id == QStringLiteral("diagnosis")) {
    fillDiagnosis(in, s, w, l);
    return w;
  }
  if (id == QStringLiteral("further")) {
    l->addWidget(sectionHeading(QStringLiteral("Weitere Angaben"), QStringLiteral("§302"), w));
    l->addWidget(buildGrid(in, s, false, w));
    l->addWidget(buildProviderIk(in, w));
    return w;
  }
  if (id == QStringLiteral("goals")) {
    l->addWidget(sectionHeading(QStringLiteral("Spezifizierung der Therapieziele"), {}, w));
    for (const SheetCellRecord& c : s.cells) l->addWidget(buildCell(in, c, w));
    return w;
  }
  if (id == QStringLiteral("bw-note")) {
    l->addWidget(sectionHeading(QStringLiteral("Hinweis"), QStringLiteral("Rückseite"), w));
    l->addWidget(buildNoteTile(in, w));
    l->addWidget(buildGrid(in, s, false, w));
    return w;
  }
  return w;
}

// The diagnosis: its heading by the form, the code beside the clear text
// on a wide sheet, and the diagnosis group.
void PrescriptionSheet::fillDiagnosis(const SheetInput& in, const SheetSection& s, QWidget* w, QVBoxLayout* l) {
  const bool bundeswehr = in.layout == SheetLayout::bundeswehr;
  const bool dentist = in.state.formType == PrescriptionFormType::dentist;
  if (bundeswehr)
    l->addWidget(sectionHeading(QStringLiteral("Diagnose mit Leitsymptomatik"), QStringLiteral("ggf. wesentliche Befunde"), w));
  else if (dentist)
    l->addWidget(sectionHeading(QStringLiteral("Diagnose mit Leitsymptomatik"), {}, w));
  else
    l->addWidget(sectionHeading(QStringLiteral("Behandlungsrelevante Diagnose(n)"), QStringLiteral("ICD-10-Code"), w));
  const SheetCellRecord* icdRecord = nullptr;
  QList<const SheetCellRecord*> rest;
  for (const SheetCellRecord& c : s.cells) {
    if (c.id == QStringLiteral("icd10"))
      icdRecord = &c;
    else
      rest << &c;
  }
  QWidget* group = nullptr;
  // The code gets a column of 200 beside the diagnosis on a wide sheet. On a narrow one, or when
  // the section has no code cell, the cells are stacked, the code first, whatever their order in
  // the section.
  if (icdRecord && placement_.wide) {
    // The code beside the clear text.
    auto* row = new QWidget(w);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    // A cell takes the width its grid gives it; a fixed box holds this one.
    auto* icdBox = new QWidget(row);
    icdBox->setFixedWidth(200);
    auto* boxLayout = new QVBoxLayout(icdBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(buildCell(in, *icdRecord, icdBox));
    h->addWidget(icdBox, 0, Qt::AlignTop);
    for (const SheetCellRecord* c : rest)
      if (c->id == QStringLiteral("diagnosis")) h->addWidget(buildCell(in, *c, row), 1);
    l->addWidget(row);
  } else {
    if (icdRecord) l->addWidget(buildCell(in, *icdRecord, w));
    for (const SheetCellRecord* c : rest)
      if (c->id == QStringLiteral("diagnosis")) l->addWidget(buildCell(in, *c, w));
  }
  // The group follows below in both cases. Code, diagnosis and group are the three ids placed
  // here; a cell with another id in this section would not be drawn until it gets a line of its
  // own.
  for (const SheetCellRecord* c : rest)
    if (c->id == QStringLiteral("diagnosis-group")) group = buildCell(in, *c, w);
  if (group) {
    group->setMaximumWidth(260);
    l->addWidget(group, 0, Qt::AlignLeft);
  }
}

// The cells are made without a parent and handed to the grid. The cast rests on buildCell() ending
// in a single return that gives a PaperFieldCell; whoever adds another kind of return there has to
// change this method too.
QWidget* PrescriptionSheet::buildGrid(const SheetInput& in, const SheetSection& s, bool boxed, QWidget* parent) {
  QList<ui::PaperFieldCell*> cells;
  for (const SheetCellRecord& c : s.cells) cells << static_cast<ui::PaperFieldCell*>(buildCell(in, c, nullptr));
  QWidget* grid = boxed ? static_cast<QWidget*>(new ui::PaperBoxedCellGrid(s.columns, cells, parent))
                        : static_cast<QWidget*>(new ui::PaperCellGrid(s.columns, cells, parent));
  grid->setObjectName(QStringLiteral("sheet-grid-") + s.id);
  return grid;
}

// Builds a cell in three layers: the value as plain text, in read mode a framed or filled box in
// its place for some ids, and in edit mode an input. The later ones are optional, so a cell for
// which editorFor() gives null goes on showing its value while the sheet is edited.
QWidget* PrescriptionSheet::buildCell(const SheetInput& in, const SheetCellRecord& record, QWidget* parent) {
  const ui::PaperFormPalette pal = ui::paperFormPaletteOf(this);
  const SheetCellValue v = record.value(in);
  const bool edit = in.edit();
  QPointer<PrescriptionSheet> self(this);
  ui::PaperFieldCellParams p;
  p.label = record.label;
  p.value = v.value;
  p.lines = v.lines;
  p.suffix = v.note;
  p.large = record.large;
  p.span = record.span;
  p.required = record.missingKey && in.missing.contains(*record.missingKey);
  // The count comes from the remedies where it can: not typed on the sheet.
  const bool countFromRemedies = record.id == QStringLiteral("appointments") && in.appointments.derivable;
  const bool tappable = record.tappable && !countFromRemedies;
  // The record is copied into the callback: the section list it comes from lives only as long as
  // buildBody() runs, the cell much longer.
  if (!edit && tappable)
    p.onTap = [self, record] {
      if (self) self->tapCell(record);
    };
  if (countFromRemedies && !in.appointments.shown) {
    // A derivable count below 1 shows a muted dash, never the add link.
    QLabel* dash = textLabel(QStringLiteral("—"), ui::paperValueFont(18), pal.hint, nullptr);
    p.custom = dash;
  }
  if (!edit && !p.custom && !p.value.isEmpty()) {
    if (record.id == QStringLiteral("icd10")) {
      auto* box = new QWidget;
      box->setFixedHeight(42);
      box->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 6px;")
                             .arg(pal.fill.name(), pal.frame.name()));
      auto* h = new QHBoxLayout(box);
      h->setContentsMargins(10, 0, 10, 0);
      QLabel* code = textLabel(v.value, ui::paperValueFont(18, true), pal.ink, box);
      // The style sheet of the box has no selector, so its border would reach the labels inside as
      // well; both labels therefore take the border back with a style sheet of their own.
      code->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;").arg(pal.ink.name()));
      h->addWidget(code, 1);
      QLabel* caption = textLabel(QStringLiteral("1. Diagnose"), ui::paperLabelFont(10.5), pal.hint, box);
      caption->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;").arg(pal.hint.name()));
      h->addWidget(caption, 0, Qt::AlignRight | Qt::AlignVCenter);
      p.custom = box;
    } else if ((record.id == QStringLiteral("diagnosis") && in.layout != SheetLayout::generic) ||
               record.id == QStringLiteral("therapy-goals")) {
      // The clear text in a tinted, framed box as on the paper form.
      QLabel* box = textLabel(v.value, ui::paperValueFont(17), pal.ink, nullptr);
      box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      box->setMinimumHeight(record.id == QStringLiteral("diagnosis") ? 92 : 64);
      box->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 6px; "
                                        "padding: 8px 10px; line-height: 140%;")
                             .arg(pal.ink.name(), pal.fill.name(), pal.grid.name()));
      p.custom = box;
    } else if (record.id == QStringLiteral("diagnosis-group")) {
      QLabel* badge = textLabel(v.value, ui::paperValueFont(19, true), Qt::white, nullptr);
      badge->setAlignment(Qt::AlignCenter);
      badge->setFixedHeight(40);
      badge->setMinimumWidth(62);
      badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 6px; padding: 0 10px;")
                               .arg(pal.frame.name()));
      p.custom = badge;
    }
  }
  // The same 17 as in the box above, also for the cases without one: edit mode and the diagnosis
  // on the generic sheet.
  if (record.id == QStringLiteral("diagnosis") || record.id == QStringLiteral("therapy-goals")) p.valueSize = 17;
  if (edit) {
    // Built under the sheet so that they find its face; the cell takes them.
    p.editor = editorFor(in, record, this);
    // Editing is claimed only when there is an input. The appointment count derived from the
    // remedies, or a payer kind implied by the form type, comes back as null and stays a read
    // cell.
    p.editing = p.editor != nullptr;
  }
  auto* cell = new ui::PaperFieldCell(std::move(p), parent);
  cell->setObjectName(kCellPrefix + record.id);
  cell->setAccessibleName(record.label);
  return cell;
}

// The input writes straight into the view model's text controller, so the text survives when a
// rebuild replaces the input. The entry in fields_ is what lets rebuild() notice that the input
// has the focus; an input built elsewhere has to make that entry itself. A maximum above one line
// makes it a multi-line input.
ui::FormTextField* PrescriptionSheet::textEditor(RxField key, const QString& label, QWidget* parent, int minLines,
                                                 int maxLines, std::optional<QString> hint) {
  ui::FormTextFieldParams p;
  p.label = label;
  p.controller = &viewModel_.field(key);
  p.minLines = minLines;
  p.maxLines = maxLines;
  p.multiLine = maxLines > 1;
  p.hint = std::move(hint);
  // The completions the editor offers: insurers, and the streets of the
  // address lookup (a picked street moves on to the house number).
  const PrescriptionEditorState& s = viewModel_.state();
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  if (key == RxField::insuranceCompany) p.suggestions = s.insuranceSuggestions;
  if (key == RxField::patientStreet || key == RxField::officeStreet) {
    // Patient and office share one list of found streets. Which address a picked street goes to is
    // settled by the key this input was built for, not by the list.
    for (const ui::StreetSuggestion& street : s.streetSuggestions) p.suggestions << street.name;
    const bool patientSide = key == RxField::patientStreet;
    p.onSuggestionSelected = [editor, patientSide](const QString& name) {
      if (!editor) return;
      if (patientSide)
        editor->takeOverPatientStreet(ui::StreetSuggestion{name});
      else
        editor->takeOverDoctorStreet(ui::StreetSuggestion{name});
    };
  }
  auto* field = new ui::FormTextField(p, parent);
  field->setObjectName(QStringLiteral("sheet-input-") + QString::number(int(key)));
  fields_.insert(int(key), field);
  return field;
}

// Returns the input for a cell, or null when the cell is not to be edited on the sheet. A new kind
// of editor needs a case here, and the caller must be ready for null.
QWidget* PrescriptionSheet::editorFor(const SheetInput& in, const SheetCellRecord& record, QWidget* parent) {
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  QPointer<PrescriptionSheet> self(this);
  const PrescriptionEditorState& s = in.state;
  const QString& id = record.id;
  switch (record.editor) {
    case SheetEditor::none: return nullptr;
    case SheetEditor::text: {
      // The field to write to can differ from the one that a tap focuses; `input` wins, and
      // `focus` serves where it is not set.
      const std::optional<RxField> key = record.input ? record.input : record.focus;
      if (!key) return nullptr;
      if (id == QStringLiteral("diagnosis-group")) {
        ui::FormTextField* group = textEditor(*key, QStringLiteral("Diagnosegruppe"), parent, 1, 1, QStringLiteral("z. B. EX"));
        group->setFixedWidth(120);
        return group;
      }
      if (id == QStringLiteral("icd10"))
        return textEditor(*key, record.label, parent, 1, 1, QStringLiteral("z. B. S72.10"));
      return textEditor(*key, id == QStringLiteral("case-number")
                                  ? QStringLiteral("Aktenzeichen (Unfallversicherungsträger)")
                                  : record.label,
                        parent);
    }
    case SheetEditor::digits: {
      if (!record.focus) return nullptr;
      if (id == QStringLiteral("appointments") && in.appointments.derivable) return nullptr;
      ui::FormTextField* f = textEditor(*record.focus, record.label, parent);
      if (auto* line = qobject_cast<QLineEdit*>(f->input())) {
        line->setInputMethodHints(Qt::ImhDigitsOnly);
        // The pattern also matches an empty text, so the number can be removed again. The input
        // hint asks a touch keyboard for digits but does not refuse letters; the validator does
        // that.
        line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
      }
      return f;
    }
    case SheetEditor::multiLine: {
      // A multi-line cell is either the therapy goals or the diagnosis. The minimum is 2 lines and
      // the maximum 4; the diagnosis on the generic sheet has a minimum of 1, while therapy goals
      // there would still get 2.
      const RxField key = id == QStringLiteral("therapy-goals") ? RxField::therapyGoals : RxField::diagnosis;
      const QString label = id == QStringLiteral("therapy-goals") ? QStringLiteral("Therapieziele")
                            : in.layout == SheetLayout::generic   ? QStringLiteral("Befund")
                                                                  : QStringLiteral("Diagnose im Klartext");
      return textEditor(key, label, parent, in.layout == SheetLayout::generic && key == RxField::diagnosis ? 1 : 2, 4);
    }
    case SheetEditor::date: return dateEditorFor(in, record, parent);
    case SheetEditor::choice: return choiceEditorFor(in, record, parent);
    case SheetEditor::picker: {
      QWidget* field = id == QStringLiteral("accident-insurer") ? accidentInsurerField(parent) : payerField(parent);
      field->setObjectName(QStringLiteral("sheet-picker-") + id);
      return field;
    }
    case SheetEditor::namePair: {
      ui::FormTextField* last = textEditor(RxField::lastName, QStringLiteral("Nachname"), this);
      ui::FormTextFieldParams fp;
      fp.label = QStringLiteral("Vorname");
      fp.controller = &viewModel_.field(RxField::firstName);
      if (s.firstNameSuggestion) fp.suggestions = {*s.firstNameSuggestion};
      fp.onSuggestionSelected = [editor](const QString& name) {
        if (editor) editor->focusLastNameField(name);
      };
      auto* first = new ui::FormTextField(fp, this);
      first->setObjectName(QStringLiteral("sheet-input-") + QString::number(int(RxField::firstName)));
      // This input has a suggestion callback of its own and does not come from textEditor(), so
      // the object name and the entry in fields_ are repeated here. Without the entry the first
      // name would lose the cursor at a rebuild.
      fields_.insert(int(RxField::firstName), first);
      return new ui::PaperFieldPair(last, first, parent);
    }
    case SheetEditor::address: return addressEditor(in, parent);
    case SheetEditor::selfPay: return selfPayEditor(in, record, parent);
  }
  return nullptr;
}

// A date cell's picker; the end of validity with its remove button.
QWidget* PrescriptionSheet::dateEditorFor(const SheetInput& in, const SheetCellRecord& record, QWidget* parent) {
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  const PrescriptionEditorState& s = in.state;
  const QString& id = record.id;
  // Shared by the plain date cells; it captures by reference and is used within this call alone.
  // The fields work with calendar days, and the callbacks turn the picked day into local midnight
  // before it reaches the editor.
  const auto dateEditor = [&](std::optional<DateTime> value, std::function<void(QDate)> set, bool birth = false) {
    ui::DateFieldParams d;
    d.label = record.label;
    d.value = dayOf(value);
    d.birthDateMode = birth;
    d.onChanged = std::move(set);
    return new ui::DateField(d, parent);
  };
  if (id == QStringLiteral("birth-date"))
    return dateEditor(s.birthDate, [editor](QDate d) { if (editor) editor->setBirthDate(localMidnight(d)); }, true);
  if (id == QStringLiteral("date"))
    return dateEditor(s.date, [editor](QDate d) { if (editor) editor->setDate(localMidnight(d)); });
  if (id == QStringLiteral("accident-date"))
    return dateEditor(s.accidentDate, [editor](QDate d) { if (editor) editor->setAccidentDate(localMidnight(d)); });
  if (id == QStringLiteral("approval-date"))
    return dateEditor(s.approvalDate, [editor](QDate d) { if (editor) editor->setApprovalDate(localMidnight(d)); });
  if (id == QStringLiteral("valid-until")) {
    ui::DateFieldParams d;
    d.label = record.label;
    d.value = dayOf(in.validUntil);
    d.lastDate = QDate(viewModel_.now().year() + 3, 12, 31);
    d.onChanged = [editor](QDate day) {
      if (editor) editor->setValidUntil(localMidnight(day));
    };
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new ui::DateField(d, row), 1);
    // The picker shows the snapshot's validUntil, but the button asks the state's own value: there
    // is something to remove only when the state holds a date. Removing it hands the editor an
    // empty value.
    if (s.validUntil)
      h->addWidget(new ui::ValidUntilRemoveButton([editor] { if (editor) editor->setValidUntil(std::nullopt); }, row),
                   0, Qt::AlignVCenter);
    return row;
  }
  return nullptr;
}

// A choice cell's select field, by the cell.
QWidget* PrescriptionSheet::choiceEditorFor(const SheetInput& in, const SheetCellRecord& record, QWidget* parent) {
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  const PrescriptionEditorState& s = in.state;
  const QString& id = record.id;
  if (id == QStringLiteral("payer-kind")) {
    // The form type already settles the kind of payer, so there is nothing to choose and the cell
    // stays a read cell.
    if (impliesInsuranceType(s.formType)) return nullptr;
    ui::SelectField<InsuranceType>::Params p;
    p.options.label = record.label;
    p.items = insuranceTypeOptions(s.privateInsuranceOffered, s.gkvEnabled, s.insuranceType);
    p.value = s.insuranceType;
    p.itemLabel = [](const InsuranceType& t) { return insuranceTypeLabel(t); };
    p.onChanged = [editor](std::optional<InsuranceType> t) { if (editor) editor->setInsuranceType(t); };
    return new ui::SelectField<InsuranceType>(p, parent);
  }
  if (id == QStringLiteral("insured-status")) {
    ui::SelectField<GkvInsuredStatus>::Params p;
    p.options.label = record.label;
    p.items = {GkvInsuredStatus::member, GkvInsuredStatus::family, GkvInsuredStatus::pensioner};
    p.value = s.insuredStatus;
    p.itemLabel = [](const GkvInsuredStatus& t) { return label(t); };
    p.onChanged = [editor](std::optional<GkvInsuredStatus> t) { if (editor) editor->setInsuredStatus(t); };
    return new ui::SelectField<GkvInsuredStatus>(p, parent);
  }
  if (id == QStringLiteral("units")) {
    ui::SelectField<qint64>::Params p;
    p.options.label = record.label;
    p.items = {1, 2};
    p.value = qint64(in.unitsShown);
    p.itemLabel = [](const qint64& u) { return unitsPerAppointmentLabel(int(u)); };
    p.selectedLabel = [](const qint64& u) { return unitsPerAppointmentShown(int(u)); };
    p.onChanged = [editor](std::optional<qint64> u) { if (editor) editor->setUnitsPerAppointment(u); };
    return new ui::SelectField<qint64>(p, parent);
  }
  if (id == QStringLiteral("therapy-type")) {
    if (!in.showsTherapyTypeChoice) return nullptr;
    ui::SelectField<AppointmentType>::Params p;
    p.options.label = record.label;
    p.items = in.therapyTypes;
    p.value = s.therapyType.value_or(AppointmentType::physiotherapie);
    p.itemLabel = [](const AppointmentType& t) { return label(t); };
    p.onChanged = [editor](std::optional<AppointmentType> t) { if (editor) editor->setTherapyType(t); };
    return new ui::SelectField<AppointmentType>(p, parent);
  }
  if (id == QStringLiteral("category")) {
    const auto current = parseCategory(rxform::prescriptionCategoryKey(s));
    ui::SelectField<GkvPrescriptionCategory>::Params p;
    p.options.label = record.label;
    p.items = categoryOptions(current);
    p.value = current;
    p.itemLabel = [](const GkvPrescriptionCategory& c) { return categoryLabel(c); };
    p.onChanged = [editor](std::optional<GkvPrescriptionCategory> c) {
      if (editor) editor->setPrescriptionCategoryKey(c ? std::optional<QString>(storedName(*c)) : std::nullopt);
    };
    return new ui::SelectField<GkvPrescriptionCategory>(p, parent);
  }
  if (id == QStringLiteral("interruption")) {
    // -1 stands for "Keine".
    ui::SelectField<int>::Params p;
    p.options.label = QStringLiteral("Unterbrechung (Kennbuchstabe)");
    p.items = {-1, int(GkvInterruptionMark::therapeutic), int(GkvInterruptionMark::illness),
               int(GkvInterruptionMark::vacation)};
    const auto mark = parseInterruptionMark(s.interruptionMark);
    // No mark, or a text that cannot be parsed, is shown as -1. Back again, -1 and an empty choice
    // both clear the mark, so the -1 stays inside this field and is never handed to the editor.
    p.value = mark ? int(*mark) : -1;
    p.itemLabel = [](const int& m) {
      return interruptionLabel(m < 0 ? std::nullopt : std::optional<GkvInterruptionMark>(GkvInterruptionMark(m)));
    };
    p.onChanged = [editor](std::optional<int> m) {
      if (!editor) return;
      editor->setInterruptionMark(m && *m >= 0 ? std::optional<QString>(storedName(GkvInterruptionMark(*m)))
                                               : std::nullopt);
    };
    return new ui::SelectField<int>(p, parent);
  }
  return nullptr;
}

// The patient's address: street and number, postal code and city.
QWidget* PrescriptionSheet::addressEditor(const SheetInput& in, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  const auto row = [&](RxField a, const QString& la, int sa, RxField b, const QString& lb, int sb) {
    auto* r = new QHBoxLayout;
    r->setSpacing(8);
    r->addWidget(textEditor(a, la, box), sa);
    r->addWidget(textEditor(b, lb, box), sb);
    v->addLayout(r);
  };
  // Street and number 3 : 1, postal code and city 1 : 2; on a wide
  // sheet in one line (a second line of inputs would not fit its row).
  if (placement_.wide && in.layout == SheetLayout::muster13) {
    auto* r = new QHBoxLayout;
    r->setSpacing(8);
    r->addWidget(textEditor(RxField::patientStreet, QStringLiteral("Straße"), box), 6);
    r->addWidget(textEditor(RxField::patientHouseNumber, QStringLiteral("Nr."), box), 2);
    r->addWidget(textEditor(RxField::patientZipCode, QStringLiteral("PLZ"), box), 2);
    r->addWidget(textEditor(RxField::patientCity, QStringLiteral("Ort"), box), 4);
    v->addLayout(r);
    return box;
  }
  row(RxField::patientStreet, QStringLiteral("Straße"), 3, RxField::patientHouseNumber, QStringLiteral("Nr."), 1);
  row(RxField::patientZipCode, QStringLiteral("PLZ"), 1, RxField::patientCity, QStringLiteral("Ort"), 2);
  return box;
}

// The self-pay extra: the treatment and, once one is chosen, its count.
QWidget* PrescriptionSheet::selfPayEditor(const SheetInput& in, const SheetCellRecord& record, QWidget* parent) {
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  const PrescriptionEditorState& s = in.state;
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("sheet-self-pay-extra"));
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  ui::SelectField<qint64>::Params p;
  p.options.label = record.label;
  p.items << -1;
  QHash<qint64, QString> names;
  for (const Treatment& t : s.allTreatments) {
    // A deleted treatment is left out unless it is the chosen one, which has to stay or the field
    // would have a value without an entry. Entries without id could not be stored as a choice.
    if (!t.id || (t.deleted && t.id != s.selfPayTreatmentId)) continue;
    p.items << *t.id;
    names.insert(*t.id, t.name + QStringLiteral(" (") + formatEuroCents(t.selfPayPriceCents.value_or(t.priceCents)) +
                            QLatin1Char(')'));
  }
  p.value = s.selfPayTreatmentId.value_or(-1);
  p.itemLabel = [names](const qint64& id) { return id < 0 ? QStringLiteral("Keine") : names.value(id); };
  p.onChanged = [editor](std::optional<qint64> id) {
    if (editor) editor->setSelfPayExtra(id && *id >= 0 ? id : std::nullopt);
  };
  h->addWidget(new ui::SelectField<qint64>(p, box), 1);
  // The count field appears with the rebuild that follows the choice of a treatment, since the
  // chosen id is part of the compared state. A missing count is shown as 1.
  if (s.selfPayTreatmentId) {
    ui::SelectField<qint64>::Params c;
    c.options.label = QStringLiteral("Anzahl");
    c.items = {1, 2, 3, 4, 5};
    c.value = s.selfPayCount.value_or(1);
    c.itemLabel = [](const qint64& n) { return QString::number(n) + QStringLiteral("×"); };
    c.onChanged = [editor](std::optional<qint64> n) { if (editor) editor->setSelfPayExtraCount(n); };
    auto* count = new ui::SelectField<qint64>(c, box);
    count->setObjectName(QStringLiteral("sheet-self-pay-count"));
    count->setFixedWidth(96);
    h->addWidget(count);
  }
  return box;
}

QWidget* PrescriptionSheet::buildHeader(const SheetInput& in, QWidget* parent) {
  const ui::PaperFormPalette pal = ui::paperFormPaletteOf(this);
  auto* strip = new QWidget(parent);
  strip->setObjectName(QStringLiteral("sheet-header"));
  strip->setAttribute(Qt::WA_StyledBackground, true);
  strip->setStyleSheet(QStringLiteral("#sheet-header { background: %1; border-bottom: 1px solid %2; "
                                      "border-top-left-radius: 10px; border-top-right-radius: 10px; }")
                           .arg(pal.fill.name(), pal.grid.name()));
  auto* h = new QHBoxLayout(strip);
  h->setContentsMargins(18, 10, 18, 10);
  h->setSpacing(10);
  QLabel* icon = textLabel(ui::iconText(ui::IconGlyph{0xE873}), ui::iconFont(ui::IconStyle::outlined, 18), pal.label, strip);
  icon->setWordWrap(false);
  h->addWidget(icon, 0, Qt::AlignVCenter);
  QFont titleFont = ui::paperLabelFont(11.5, QFont::DemiBold);
  titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  QLabel* title = textLabel(sheetTitle(in.state.formType, in.layout).toUpper(), titleFont, pal.label, strip);
  title->setObjectName(QStringLiteral("sheet-title"));
  h->addWidget(title, 1, Qt::AlignVCenter);
  auto* header = new PrescriptionTypeHeader(viewModel_, options_.showsCoPaymentPill, strip);
  // The header's inputs keep the form face.
  new ui::PaperFontScope(header, ui::kPaperLabelFamily);
  h->addWidget(header, 0, Qt::AlignVCenter);
  return strip;
}

QWidget* PrescriptionSheet::buildMarks(const SheetInput& in, QWidget* parent) {
  QVBoxLayout* l = nullptr;
  QWidget* w = column(parent, 7, &l);
  w->setObjectName(QStringLiteral("sheet-marks"));
  const bool edit = in.edit();
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  const auto status = parseCoPaymentStatus(rxform::coPaymentStatusKey(in.state));
  // One missing co-payment answer alerts both tiles, as a tap on either would give it.
  const bool coPayMissing = in.missing.contains(PrescriptionRequiredField::gkvCoPayment);
  // In read mode the tiles get an empty function instead of their action, so they show the marks
  // but change nothing.
  const auto action = [edit](std::function<void()> f) { return edit ? f : std::function<void()>(); };
  const auto add = [&](const QString& name, const QString& label, ui::IconGlyph icon, bool selected, bool alert,
                       std::function<void()> f) {
    auto* t = new SheetToggleTile(label, icon, selected, alert, action(std::move(f)), w);
    t->setObjectName(name);
    l->addWidget(t);
  };
  // U+00AD is a soft hyphen: it is invisible unless the line breaks there, which lets the long
  // word wrap in a column of 62 or 70 pixels.
  add(QStringLiteral("sheet-tile-exempt"), QStringLiteral("Zuzahlungs") + QChar(0x00AD) + QStringLiteral("frei"),
      ui::IconGlyph{0xE8E8}, status == GkvCoPaymentStatus::exempt, coPayMissing,
      [editor] { if (editor) editor->setCoPaymentStatus(QStringLiteral("exempt")); });
  add(QStringLiteral("sheet-tile-liable"), QStringLiteral("Zuzahlungs") + QChar(0x00AD) + QStringLiteral("pflicht"),
      ui::IconGlyph{0xE227}, status == GkvCoPaymentStatus::liable, coPayMissing,
      [editor] { if (editor) editor->setCoPaymentStatus(QStringLiteral("liable")); });
  const std::optional<QString> mark = in.state.accidentMark;
  // An empty text counts as no mark. The callback gets the mark as it was drawn, and
  // accidentMarkAfterTap() works out the next one from it.
  const bool accident = mark && !mark->isEmpty();
  add(QStringLiteral("sheet-tile-accident"), QStringLiteral("Unfall"), ui::IconGlyph{0xE548}, accident, false,
      [editor, mark] { if (editor) editor->setAccidentMark(accidentMarkAfterTap(mark)); });
  // The tile writes the opposite of the value it was drawn with. That holds because bvgSer is part
  // of the compared state: after the change the tile is rebuilt with the new value. The other
  // tiles that switch a flag rely on the same.
  const bool bvg = in.state.bvgSer;
  add(QStringLiteral("sheet-tile-bvg"), QStringLiteral("BVG/SER"), ui::IconGlyph{0xE153}, bvg, false,
      [editor, bvg] { if (editor) editor->setBvgSer(!bvg); });
  l->addStretch(1);
  return w;
}

QWidget* PrescriptionSheet::buildTitle(const SheetInput& in, QWidget* parent) {
  const ui::PaperFormPalette pal = ui::paperFormPaletteOf(this);
  QVBoxLayout* l = nullptr;
  QWidget* w = column(parent, 6, &l);
  w->setObjectName(QStringLiteral("sheet-title-block"));
  const bool bundeswehr = in.layout == SheetLayout::bundeswehr;
  auto* title = new QLabel(w);
  title->setTextFormat(Qt::RichText);
  title->setFont(ui::paperLabelFont(21, QFont::DemiBold));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(pal.frame.name()));
  title->setText(bundeswehr ? QStringLiteral("Heilmittelverordnung")
                            : QStringLiteral("Heilmittelverordnung <span style=\"font-family:'%1'; font-weight:700;\">13</span>")
                                  .arg(ui::kPaperValueFamily));
  title->setWordWrap(true);
  l->addWidget(title);
  if (bundeswehr)
    l->addWidget(textLabel(QStringLiteral("– zuzahlungsfrei –"), ui::paperLabelFont(13.5, QFont::Medium), pal.label, w));
  const bool edit = in.edit();
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  const bool physio = in.physiotherapyOrNone();
  std::function<void()> choosePhysio;
  // The tile can be tapped while editing, with a choice offered and another kind chosen. Once it
  // is ticked it has no action, so it cannot be unticked; another kind is chosen in the type
  // field.
  if (edit && in.showsTherapyTypeChoice && !physio)
    choosePhysio = [editor] { if (editor) editor->setTherapyType(AppointmentType::physiotherapie); };
  const auto add = [&](const QString& label, bool ticked, bool dimmed, std::function<void()> action) {
    auto* t = new SheetCheckTile(label, ticked, dimmed, std::move(action), w);
    t->setObjectName(QStringLiteral("sheet-kind-") + label);
    l->addWidget(t);
  };
  add(QStringLiteral("Physiotherapie"), physio, !physio, choosePhysio);
  if (bundeswehr) {
    const bool eap = in.state.extendedOutpatientPhysio;
    add(QStringLiteral("Erweiterte ambulante Physiotherapie (EAP)"), eap, false,
        edit ? std::function<void()>([editor, eap] { if (editor) editor->setExtendedOutpatientPhysio(!eap); })
             : std::function<void()>());
    // These are drawn unticked, dimmed and without an action in either mode. The names differ
    // between the two forms in wording and order, so the lists stay apart.
    for (const char* kind : {"Podologische Therapie", "Stimm-/Sprech-/Sprach- und Schlucktherapie",
                             "Ernährungstherapie", "Ergotherapie"})
      add(QString::fromUtf8(kind), false, true, {});
  } else {
    for (const char* kind : {"Podologische Therapie", "Stimm-, Sprech-, Sprach- und Schlucktherapie", "Ergotherapie",
                             "Ernährungstherapie"})
      add(QString::fromUtf8(kind), false, true, {});
  }
  l->addStretch(1);
  return w;
}

QWidget* PrescriptionSheet::buildRemedies(const SheetInput& in, QWidget* parent) {
  QVBoxLayout* l = nullptr;
  QWidget* w = column(parent, 8, &l);
  w->setObjectName(QStringLiteral("sheet-remedies"));
  const PrescriptionEditorState& s = in.state;
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  QPointer<PrescriptionSheet> self(this);
  const bool generic = in.layout == SheetLayout::generic;
  if (!generic) {
    if (in.layout == SheetLayout::bundeswehr)
      l->addWidget(sectionHeading(QStringLiteral("Heilmittel nach Maßgabe Verordnungshilfe Physiotherapie Bundeswehr"),
                                  QStringLiteral("Heilmittelkatalog G-BA"), w));
    else
      l->addWidget(sectionHeading(QStringLiteral("Heilmittel nach Maßgabe des Kataloges"), {}, w));
  }
  if (!in.edit()) {
    ui::PaperRemediesParams p;
    for (const Treatment& t : s.selectedTreatments)
      p.remedies << ui::PaperRemedy{t.name, t.shortName.value_or(QString()),
                                    t.id ? std::optional<qint64>(s.selectedTreatmentCounts.value(*t.id, 1)) : std::nullopt,
                                    viewModel_.remedyRoleLabel(t)};
    p.onScan = options_.onScan;
    p.onManual = [editor] { if (editor) editor->startEditing(false); };
    if (generic)
      l->addWidget(new ui::RemedyList(p, w));
    else
      l->addWidget(new ui::RemedyTable(p, w));
  } else {
    // While editing, the treatments section: its picker and count rows work
    // on the editor's selection, as the table above shows it.
    PrescriptionTreatmentsSectionOptions options;
    options.insideSheet = true;
    options.followsChanges = false;  // the sheet rebuilds it
    // The section is made new with each rebuild in edit mode. If it followed the changes as well,
    // one change could build its body twice.
    treatments_ = new PrescriptionTreatmentsSection(viewModel_, options, w);
    l->addWidget(treatments_);
    // Kept so that the next rebuild can ask the rows for their focus and release them before they
    // go; treatments_ and addRemedy_ point into this body too and are reset with it.
    remedies_ = treatments_->rows();
    addRemedy_ = treatments_->picker();
  }
  if (!generic) {
    // The urgent tile and the frequency side by side; on the Bundeswehr
    // form the urgent tile has its own place in the data column.
    auto* row = new QWidget(w);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    if (in.layout == SheetLayout::muster13) h->addWidget(buildUrgent(in, row), 0, Qt::AlignTop);
    if (in.layout == SheetLayout::bundeswehr)
      h->addWidget(textLabel(QStringLiteral("Anzahl pro Woche"), ui::paperLabelFont(12, QFont::Medium),
                             ui::paperFormPaletteOf(this).label, row),
                   0, Qt::AlignTop);
    // The picker works directly on the two text controllers, which outlive it. That is why
    // rebuild() and the destructor call dispose() on it. On the generic sheet there is none and
    // frequency_ stays null.
    frequency_ = new TherapyFrequencyPicker(viewModel_.field(RxField::frequencyMin), viewModel_.field(RxField::frequencyMax),
                                            in.edit(), [editor] { if (editor) editor->startEditing(false); }, row);
    h->addWidget(frequency_, 1);
    l->addWidget(row);
  }
  return w;
}

QWidget* PrescriptionSheet::buildUrgent(const SheetInput& in, QWidget* parent) {
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  // Used from two places: buildRemedies() puts the tile beside the frequency on Muster 13, and
  // buildBody() takes it as a section into the data column of the Bundeswehr form.
  const bool urgent = in.state.urgent;
  auto* t = new SheetCheckTile(QStringLiteral("Dringlicher Behandlungsbedarf"), urgent, false,
                               in.edit() ? std::function<void()>([editor, urgent] { if (editor) editor->setUrgent(!urgent); })
                                         : std::function<void()>(),
                               parent, QStringLiteral("innerhalb von 14 Tagen"));
  t->setObjectName(QStringLiteral("sheet-urgent"));
  return t;
}

QWidget* PrescriptionSheet::buildProviderIk(const SheetInput& in, QWidget* parent) {
  const ui::PaperFormPalette pal = ui::paperFormPaletteOf(this);
  auto* w = new QWidget(parent);
  w->setObjectName(QStringLiteral("sheet-provider-ik"));
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 4, 0, 0);
  h->setSpacing(12);
  QVBoxLayout* texts = nullptr;
  QWidget* labels = column(w, 0, &texts);
  texts->addWidget(textLabel(QStringLiteral("IK des Leistungserbringers"), ui::paperLabelFont(11, QFont::Medium), pal.label, labels));
  texts->addWidget(textLabel(QStringLiteral("aus den Praxis-Einstellungen"), ui::paperLabelFont(10.5), pal.hint, labels));
  h->addWidget(labels);
  // The number comes from the practice and has no input here, not even in edit mode. Without one,
  // a chip takes its place and leads to where it is set.
  if (!in.officeIk.isEmpty()) {
    h->addWidget(new ProviderIkComb(in.officeIk, w));
  } else {
    QPointer<PrescriptionSheet> self(this);
    ui::PillParams p;
    p.isButton = true;
    p.label = QStringLiteral("Nicht hinterlegt");
    p.chipColor = pal.alert;
    p.buttonColor = pal.alert;
    p.tooltip = QStringLiteral("In Praxis › Stammdaten setzen");
    p.onPressed = [self] {
      if (!self) return;
      // The practice page opens its master data for this link.
      shell::pendingAreaLink().setPendingAreaLink(QStringLiteral("praxis:stammdaten"));
      // The link is set before the route is pushed, so that it is waiting when the page opens; the
      // other way round the page could look for it too early.
      ui::launch(shell::pushRouteFrom(self, shell::RouteObject(QStringLiteral("OfficeRoute"))), self);
    };
    auto* chip = new ui::Pill(p, w);
    chip->setObjectName(QStringLiteral("sheet-ik-missing"));
    h->addWidget(chip, 0, Qt::AlignVCenter);
    h->addWidget(textLabel(QStringLiteral("In Praxis › Stammdaten setzen"), ui::paperLabelFont(10.5), pal.hint, w), 0,
                 Qt::AlignVCenter);
  }
  h->addStretch(1);
  return w;
}

QWidget* PrescriptionSheet::buildStamp(const SheetInput& in, QWidget* parent) {
  const QString title = in.layout == SheetLayout::generic      ? QStringLiteral("Arztstempel")
                        : in.layout == SheetLayout::muster13   ? QStringLiteral("Vertragsarztstempel")
                                                               : QStringLiteral("Stempel der verordnenden Stelle");
  QPointer<PrescriptionSheet> self(this);
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  ui::DoctorStampBoxParams p;
  p.label = title;
  p.lines = doctorStampLines(in);
  p.required = in.missing.contains(PrescriptionRequiredField::doctor);
  // The stamp is not a cell, so a record with just an id and a focus field is made for it. With
  // that, tapCell() does for the stamp what it does for a cell: start editing and put the cursor
  // into the doctor's input. The same action serves for adding and for a tap on the box.
  SheetCellRecord focusDoctor;
  focusDoctor.id = QStringLiteral("doctor");
  focusDoctor.focus = RxField::doctor;
  p.onAdd = [self, focusDoctor] { if (self) self->tapCell(focusDoctor); };
  p.onTap = p.onAdd;
  // The number line belongs under a filled stamp: it is left out on the generic sheet and while
  // there is no stamp text. A missing number shows a dash, so the gap stays visible.
  if (in.layout != SheetLayout::generic && !p.lines.isEmpty()) {
    const QString number = in.text(RxField::doctorLanr);
    p.footer = doctorNumberLineLabel(in.state.formType) + QLatin1Char(' ') +
               (number.isEmpty() ? QStringLiteral("—") : number);
  }
  p.editing = in.edit();
  if (p.editing) {
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(textEditor(RxField::doctor, QStringLiteral("Arzt"), box));
    v->addWidget(textEditor(RxField::additionalDoctor, QStringLiteral("Weiterer Arzt"), box));
    v->addWidget(textEditor(RxField::officeName, QStringLiteral("Praxis / Klinik"), box));
    const auto pair = [&](RxField a, const QString& la, int sa, RxField b, const QString& lb, int sb) {
      auto* r = new QHBoxLayout;
      r->setSpacing(8);
      r->addWidget(textEditor(a, la, box), sa);
      r->addWidget(textEditor(b, lb, box), sb);
      v->addLayout(r);
    };
    pair(RxField::officeStreet, QStringLiteral("Straße"), 3, RxField::officeHouseNumber, QStringLiteral("Nr."), 1);
    pair(RxField::officeZipCode, QStringLiteral("PLZ"), 1, RxField::officeCity, QStringLiteral("Ort"), 2);
    pair(RxField::officePhone, QStringLiteral("Telefon"), 1, RxField::officeFax, QStringLiteral("Fax"), 1);
    p.editor = box;
  }
  auto* stamp = new ui::DoctorStampBox(p, parent);
  stamp->setObjectName(QStringLiteral("sheet-stamp"));
  return stamp;
}

QWidget* PrescriptionSheet::tileRow(QList<QWidget*> tiles, int minItemWidth, QWidget* parent) {
  return new SheetTileRow(std::move(tiles), minItemWidth, parent);
}

QWidget* PrescriptionSheet::buildKinds(const SheetInput& in, QWidget* parent) {
  const bool edit = in.edit();
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  const PrescriptionEditorState& s = in.state;
  const bool home = s.homeVisit;
  QList<QWidget*> tiles;
  tiles << new SheetCheckTile(QStringLiteral("Hausbesuch"), home, false,
                              edit ? std::function<void()>([editor, home] { if (editor) editor->setHomeVisit(!home); })
                                   : std::function<void()>());
  const std::optional<QString> key = rxform::prescriptionCategoryKey(s);
  const auto category = parseCategory(key);
  // The three tiles compare themselves with one category, so at most one is ticked. What a tap
  // makes of the current category, a second tap on the ticked tile included, is decided by
  // categoryAfterTap().
  for (const auto& [c, label] : {std::pair{GkvPrescriptionCategory::initial, "Erstverordnung"},
                                 std::pair{GkvPrescriptionCategory::followUp, "Folgeverordnung"},
                                 std::pair{GkvPrescriptionCategory::outsideRegularCase, "Genehmigungspflichtig"}}) {
    const GkvPrescriptionCategory tapped = c;
    tiles << new SheetCheckTile(QString::fromUtf8(label), category == c, false,
                                edit ? std::function<void()>([editor, key, tapped] {
                                  if (editor) editor->setPrescriptionCategoryKey(categoryAfterTap(key, tapped));
                                })
                                     : std::function<void()>());
  }
  QWidget* row = tileRow(tiles, kKindTileMinWidth, parent);
  row->setObjectName(QStringLiteral("sheet-bw-kinds"));
  return row;
}

QWidget* PrescriptionSheet::buildInjury(const SheetInput& in, QWidget* parent) {
  const ui::PaperFormPalette pal = ui::paperFormPaletteOf(this);
  QVBoxLayout* l = nullptr;
  QWidget* w = column(parent, 6, &l);
  w->setObjectName(QStringLiteral("sheet-bw-injury"));
  l->addWidget(textLabel(QStringLiteral("Verletzung/Schaden durch Bw-Angehörige(n) oder Dritte(n) verursacht"),
                         ui::paperLabelFont(12.5), pal.ink, w));
  const bool edit = in.edit();
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  // "Nein" stands for no mark or an empty one, "Ja" for whatever other text is stored, so a mark
  // that was set in another way also shows as "Ja". A tap on "Ja" writes "2", a tap on "Nein"
  // clears the mark. It is the same state field that the accident tile of Muster 13 uses.
  const bool marked = in.state.accidentMark && !in.state.accidentMark->isEmpty();
  auto* no = new SheetCheckTile(QStringLiteral("Nein"), !marked, false,
                                edit ? std::function<void()>([editor] { if (editor) editor->setAccidentMark(std::nullopt); })
                                     : std::function<void()>());
  auto* yes = new SheetCheckTile(QStringLiteral("Ja"), marked, false,
                                 edit ? std::function<void()>([editor] { if (editor) editor->setAccidentMark(QStringLiteral("2")); })
                                      : std::function<void()>());
  l->addWidget(tileRow({no, yes}, kInjuryTileMinWidth, w));
  return w;
}

QWidget* PrescriptionSheet::buildNoteTile(const SheetInput& in, QWidget* parent) {
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  const bool report = in.state.therapyReportRequested;
  auto* t = new SheetCheckTile(QStringLiteral("Kurzer Therapiebericht erforderlich"), report, false,
                               in.edit() ? std::function<void()>([editor, report] {
                                 if (editor) editor->setTherapyReportRequested(!report);
                               })
                                         : std::function<void()>(),
                               parent);
  t->setObjectName(QStringLiteral("sheet-report-tile"));
  return t;
}

// ---- pickers

ui::AppDialog* PrescriptionSheet::openTreatmentPicker() {
  // The section exists in edit mode alone, so outside it there is no dialog and the result is
  // null.
  return treatments_ ? treatments_->openPicker() : nullptr;
}

QWidget* PrescriptionSheet::accidentInsurerField(QWidget* parent) {
  const PrescriptionEditorState& s = viewModel_.state();
  // By id; a deleted insurer stays only while it is the chosen one.
  QMap<qint64, AccidentInsurer> insurers;
  ui::PickerFieldParams<qint64> p;
  p.label = QStringLiteral("Berufsgenossenschaft");
  for (const AccidentInsurer& a : s.accidentInsurers) {
    if (!a.id || (a.deleted && a.id != s.accidentInsurerId)) continue;
    p.items << *a.id;
    insurers.insert(*a.id, a);
  }
  p.itemLabel = [insurers](const qint64& id) { return accidentInsurerLabel(insurers.value(id)); };
  p.searchTerms = [insurers](const qint64& id) { return accidentInsurerSearchTerms(insurers.value(id)); };
  // A chosen id that is not among the offered insurers leaves the field without a value instead of
  // showing an entry with nothing behind it.
  if (s.accidentInsurerId && insurers.contains(*s.accidentInsurerId)) p.value = *s.accidentInsurerId;
  p.noneLabel = QStringLiteral("Keine Berufsgenossenschaft");
  const std::optional<AccidentInsurer> last = lastAccidentInsurerOf(s.accidentInsurers, s.lastAccidentInsurerId);
  // The last insurer is offered as a shortcut only while it is in the list, so a deleted one is
  // not suggested unless it is the chosen one.
  if (last && last->id && insurers.contains(*last->id)) p.lastUsed = *last->id;
  p.lastUsedLabel = QStringLiteral("Letzte BG des Patienten");
  p.searchHint = QStringLiteral(
      "Findet Berufsgenossenschaften und Unfallkassen nach Name, Ort, PLZ, IK, Straße oder E-Mail, auch über gängige "
      "Kurzformen.");
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  p.onChanged = [editor](const std::optional<qint64>& id) {
    if (editor) editor->setAccidentInsurer(id);
  };
  return new ui::PickerField<qint64>(std::move(p), parent);
}

QWidget* PrescriptionSheet::payerField(QWidget* parent) {
  const PrescriptionEditorState& s = viewModel_.state();
  const QString stored = s.insurerIk.value_or(QString()).trimmed();
  const GkvPayerIndex& index = s.payerCatalog ? *s.payerCatalog : GkvPayerIndex::empty();
  // Each payer by its representative IK: its name and that IK, found by
  // every IK that belongs to it.
  QMap<QString, std::pair<QString, QStringList>> payers;
  ui::PickerFieldParams<QString> p;
  p.label = QStringLiteral("Kostenträgerkennung");
  for (const GkvPayerGroup& g : index.groups()) {
    p.items << g.representativeIk;
    payers.insert(g.representativeIk, {g.name + QStringLiteral(" · ") + g.representativeIk, g.memberIks});
  }
  // A stored IK the directory does not know is shown as it is, and no entry
  // is marked.
  p.itemLabel = [payers](const QString& ik) { return payers.contains(ik) ? payers.value(ik).first : ik; };
  p.searchTerms = [payers](const QString& ik) { return payers.value(ik).second; };
  if (!stored.isEmpty()) {
    // The stored IK may be one of several that belong to a payer. If it is a member IK, the field
    // is set to the representative IK of its group, which is the one in the list; an IK without a
    // group is kept as it is.
    const GkvPayerGroup* group = index.groupOfMember(stored);
    p.value = group ? group->representativeIk : stored;
  }
  p.noneLabel = QStringLiteral("Keine Kasse");
  p.searchHint = QStringLiteral(
      "Findet die Krankenkasse nach Name oder nach jedem ihrer IKs, also auch über das IK auf der Verordnung.");
  if (index.groups().isEmpty()) p.notice = payerDirectoryMissingText();
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  p.onChanged = [editor](const std::optional<QString>& ik) {
    if (editor) editor->setPayerIk(ik);
  };
  return new ui::PickerField<QString>(std::move(p), parent);
}

}  // namespace tolvane::sheet
