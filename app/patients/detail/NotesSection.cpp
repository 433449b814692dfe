/*
 * Shows the notes as an input in edit mode and as a value row otherwise, swapping a single content
 * widget in the card's body. refresh runs at construction and on each change of the view model: it
 * keeps an input that is already there, but builds the value row anew. The input works on the view
 * model's text controller, and the row's edit callback starts edit mode.
 */
#include "patients/detail/NotesSection.h"

#include "patients/detail/FocusTarget.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/SectionCard.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/ValueFields.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvane::patients {

namespace {
constexpr ui::IconGlyph kNotesIcon{0xF1FC};  // sticky note

}  // namespace

NotesSection::NotesSection(PatientDetailViewModel& viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
  setObjectName(QStringLiteral("notesSection"));
  body_ = addSectionCard(this, QStringLiteral("Notizen"), QStringLiteral("Interne Vermerke"), kNotesIcon);
  refresh();
  connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
}

void NotesSection::refresh() {
  // Replacing the input on each change would take the focus and cursor away from someone typing.
  // The row gets its value only when it is built, so it has to be replaced to show new text.
  const bool editing = viewModel_.state().patientEditMode;
  // Outside edit mode the row shows the notes as they stand now.
  if (built_ && editing == builtEditMode_ && editing) return;
  built_ = true;
  builtEditMode_ = editing;
  if (content_) {
    // Out of the tree at once; deleted later, as the tap that led here may
    // still be running inside it.
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  if (editing) {
    ui::FormTextFieldParams p;
    p.label = QStringLiteral("Notizen");
    // The controller belongs to the view model, so the typed text outlasts this input when the
    // mode changes.
    p.controller = &viewModel_.controller(PatientTextField::notes);
    p.hint = QStringLiteral("Hinzufügen");
    p.multiLine = true;
    p.minLines = 2;
    p.maxLines = 6;
    p.textColor = ui::onPrimaryColor(this);
    p.cursorColor = p.textColor;
    auto* field = new ui::FormTextField(p);
    field->setObjectName(QStringLiteral("notesInput"));
    FocusTarget& target = viewModel_.focusTarget(PatientFocus::notes);
    bindFocusTarget(field->input(), target);
    if (QWidget* input = field->input()) input->setProperty("focusOrder", 19);
    content_ = field;
  } else {
    ui::DisplayValueRowParams p;
    p.label = QStringLiteral("Notizen");
    p.value = viewModel_.text(PatientTextField::notes);
    p.prompt = QStringLiteral("Notiz erstellen");
    p.onEdit = [this] { viewModel_.startEditing(); };
    auto* row = new ui::DisplayValueRow(p);
    row->setObjectName(QStringLiteral("notesRow"));
    content_ = row;
  }
  body_->addWidget(content_);
}

}  // namespace tolvane::patients
