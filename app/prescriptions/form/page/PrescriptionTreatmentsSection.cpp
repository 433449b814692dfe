/*
 * Draws the treatments of a prescription as one of three heads (picker, caption or empty prompt)
 * with an optional list of count rows. Unless the host does the rebuilding, a change of the view
 * model leads to refresh(), which compares a text key of what is drawn and calls rebuild() when it
 * differs. rebuild() decides the shape, drops the old body and builds a new one from the current
 * state. The widgets' callbacks call the view model's setters, and what they changed comes back by
 * the same path. They hold the view model through a QPointer, as they may run after it is gone.
 */
#include "prescriptions/form/page/PrescriptionTreatmentsSection.h"

#include "appointments/PrescriptionNotices.h"
#include "prescriptions/PrescriptionDetailViewModel.h"
#include "prescriptions/PrescriptionFormControls.h"
#include "prescriptions/form/page/PrescriptionTreatments.h"
#include "ui/cards/Cards.h"
#include "ui/fields/MultiPickerField.h"
#include "ui/fields/ValueFields.h"
#include "ui/layout/Layout.h"
#include "ui/text/ThemedText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvane {

namespace {

const QString kTitle = QStringLiteral("Behandlungen");

QString shortNameOf(const Treatment& t) { return t.shortName.value_or(QString()).trimmed(); }

QVariant keyOf(const Treatment& t) { return t.id ? QVariant(qlonglong(*t.id)) : QVariant(); }

QLabel* captionLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setWeight(QFont::DemiBold);
  label->setFont(f);
  return label;
}

ui::MultiPickerFieldParams<Treatment> pickerParams(PrescriptionDetailViewModel& viewModel, bool readOnly) {
  const PrescriptionDetailState& s = viewModel.state();
  ui::MultiPickerFieldParams<Treatment> p;
  p.label = kTitle;
  p.items = fittingTreatments(s.allTreatments, s.selectedTreatments, {s.therapyType, s.formType, s.insuranceType});
  p.selected = s.selectedTreatments;
  p.itemLabel = treatmentPickerLabel;
  p.displayLabel = treatmentDisplayName;
  p.searchTerms = treatmentSearchKeys;
  p.itemKey = keyOf;
  p.searchHint = kTreatmentsSearchHint;
  p.readOnly = readOnly;
  QPointer<PrescriptionDetailViewModel> editor(&viewModel);
  p.onChanged = [editor](const QList<Treatment>& chosen) {
    if (editor) editor->setSelectedTreatments(chosen);
  };
  return p;
}

}  // namespace

QString treatmentPickerLabel(const Treatment& t) {
  const QString shortName = shortNameOf(t);
  // A short name that repeats the name would give "Massage – Massage"; with "massage" and
  // "Massage" the comparison ignores case and the name stands alone.
  if (shortName.isEmpty() || shortName.compare(t.name, Qt::CaseInsensitive) == 0) return t.name;
  return shortName + QString::fromUtf8(" – ") + t.name;
}

QStringList treatmentSearchKeys(const Treatment& t) {
  QStringList keys;
  const QString shortName = shortNameOf(t);
  if (!shortName.isEmpty()) keys << shortName;
  keys << t.name;
  return keys;
}

QList<Treatment> selectionWithoutRow(const QList<Treatment>& selection, int row) {
  if (row < 0 || row >= selection.size()) return selection;
  QList<Treatment> rest = selection;
  const std::optional<qint64> id = selection[row].id;
  // Rows without id cannot be told apart by id, and comparing empty ids would take all of them out
  // at once, so the position decides here.
  if (!id) {
    rest.removeAt(row);
    return rest;
  }
  rest.removeIf([&id](const Treatment& t) { return t.id == id; });
  return rest;
}

// Reading with nothing chosen gives the prompt and no list. With two treatments chosen, reading
// inside the sheet gives the caption and the list, reading on the page a read-only picker and the
// list; editing gives the open picker in both places, and the list from the first treatment on.
TreatmentsSectionShape treatmentsSectionShape(bool editing, bool insideSheet, int selectedCount) {
  TreatmentsSectionShape shape;
  if (!editing && selectedCount == 0) {
    shape.head = TreatmentsSectionShape::Head::addPrompt;
    return shape;
  }
  if (!editing && insideSheet)
    shape.head = TreatmentsSectionShape::Head::caption;
  else
    shape.pickerReadOnly = !editing;
  shape.countList = selectedCount > 0;
  return shape;
}

// ---- TreatmentCountList

TreatmentCountList::TreatmentCountList(PrescriptionDetailViewModel& viewModel, bool insideSheet, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("treatment-count-list"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  if (!insideSheet) {
    caption_ = captionLabel(QStringLiteral("Anzahl pro Behandlung"), this);
    l->addWidget(caption_);
  }
  const PrescriptionDetailState& s = viewModel.state();
  QPointer<PrescriptionDetailViewModel> editor(&viewModel);
  for (int i = 0; i < s.selectedTreatments.size(); ++i) {
    // A copy, since the row's callbacks outlive this loop and the state's list may have changed by
    // the time they run.
    const Treatment t = s.selectedTreatments[i];
    RemedyRowParams p;
    p.treatment = t;
    p.position = i;
    p.roleLabel = viewModel.remedyRoleLabel(t);
    p.onToggleRole = [editor, t] {
      if (editor) editor->toggleRemedyRole(t);
    };
    // A treatment with no stored count, or without id, is shown with 1; without id a changed count
    // has no key to be stored under and is dropped below.
    p.count = t.id ? s.selectedTreatmentCounts.value(*t.id, 1) : 1;
    p.editMode = s.prescriptionEditMode;
    p.onCountChanged = [editor, t](qint64 count) {
      if (editor && t.id) editor->setTreatmentCount(*t.id, count);
    };
    // The position is the one drawn, the selection the one at the time of the tap; a position past
    // its end leaves the selection as it is.
    p.onDelete = [editor, i] {
      if (editor) editor->setSelectedTreatments(selectionWithoutRow(editor->state().selectedTreatments, i));
    };
    auto* row = new RemedyRow(std::move(p), this);
    l->addWidget(row);
    rows_ << row;
  }
}

// ---- PrescriptionTreatmentsSection

PrescriptionTreatmentsSection::PrescriptionTreatmentsSection(PrescriptionDetailViewModel& viewModel,
                                                             PrescriptionTreatmentsSectionOptions options,
                                                             QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), options_(options) {
  setObjectName(QStringLiteral("prescription-treatments-section"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  if (options_.followsChanges) connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
  rebuild();
}

QList<RemedyRow*> PrescriptionTreatmentsSection::rows() const {
  return countList_ ? countList_->rows() : QList<RemedyRow*>{};
}

// A text of what the body is built from, so that other changes of the view model leave an open
// picker or a focused row alone. Whatever new value the rows or the picker come to show has to be
// added here, or the section keeps showing the old one. U+001F parts the pieces, and the "|" ends
// the catalogue and begins the selection.
QString PrescriptionTreatmentsSection::shapeKey() const {
  const PrescriptionDetailState& s = viewModel_.state();
  QStringList key;
  const auto number = [](const auto& value) { return value ? QString::number(int(*value)) : QStringLiteral("-"); };
  key << QString::number(s.prescriptionEditMode) << number(s.therapyType) << number(s.formType)
      << number(s.insuranceType);
  for (const Treatment& t : s.allTreatments)
    key << QString::number(t.id.value_or(-1)) + t.name + t.shortName.value_or(QString());
  key << QStringLiteral("|");
  for (const Treatment& t : s.selectedTreatments) {
    key << QString::number(t.id.value_or(-1)) + t.name << QString::number(t.id ? s.selectedTreatmentCounts.value(*t.id, 1) : 1)
        << viewModel_.remedyRoleLabel(t).value_or(QString());
  }
  return key.join(QChar(0x1F));
}

void PrescriptionTreatmentsSection::refresh() {
  if (shapeKey() != shownKey_) rebuild();
}

void PrescriptionTreatmentsSection::rebuild() {
  shownKey_ = shapeKey();
  const PrescriptionDetailState& s = viewModel_.state();
  shape_ = treatmentsSectionShape(s.prescriptionEditMode, options_.insideSheet, int(s.selectedTreatments.size()));
  // rebuild() may be running inside a callback of a row or the picker in this body, so the body is
  // hidden now and deleted once control is back in the event loop.
  if (body_) {
    body_->hide();
    body_->deleteLater();
  }
  picker_ = addPrompt_ = nullptr;
  countList_ = nullptr;

  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  switch (shape_.head) {
    case TreatmentsSectionShape::Head::addPrompt: {
      ui::DisplayValueRowParams p;
      p.label = kTitle;
      p.onEdit = [editor] {
        if (editor) editor->startEditing(false);
      };
      addPrompt_ = new ui::DisplayValueRow(std::move(p), content);
      col->addWidget(addPrompt_);
      break;
    }
    case TreatmentsSectionShape::Head::caption:
      col->addWidget(captionLabel(kTitle, content));
      break;
    case TreatmentsSectionShape::Head::picker:
      picker_ = new ui::MultiPickerField<Treatment>(pickerParams(viewModel_, shape_.pickerReadOnly), content);
      picker_->setObjectName(QStringLiteral("treatments-picker"));
      col->addWidget(picker_);
      break;
  }
  if (shape_.countList) {
    countList_ = new TreatmentCountList(viewModel_, options_.insideSheet, content);
    col->addWidget(countList_);
  }

  if (options_.insideSheet) {
    body_ = content;
  } else {
    ui::AppCardParams p;
    p.title = kTitle;
    p.padding = QMargins(16, 12, 16, 16);
    p.glass = false;
    body_ = new ui::AppCard(std::move(p), content, nullptr, this);
  }
  body_->setParent(this);
  layout()->addWidget(body_);
  // A widget added to a visible parent stays hidden until it is shown.
  body_->show();
  showAddedChildren(body_);
}

ui::AppDialog* PrescriptionTreatmentsSection::openPicker() {
  if (!picker_ || shape_.pickerReadOnly) return nullptr;
  return ui::openSearchSelectDialog<Treatment>(picker_, pickerParams(viewModel_, false));
}

}  // namespace tolvane
