/*
 * Shows the accident insurers in a searchable table and turns clicks into calls on the view model.
 * Typing goes through setQuery() into the state, and render() rebuilds the rows from that state,
 * so no handler here touches the rows directly. Editing and deleting run as coroutines that ask
 * through a hook, wait, and then hand the answer to save() or remove(). The page can be destroyed
 * while a dialog is open, so these coroutines and the handlers hold a QPointer and test it before
 * they go on.
 */
#include "practice/insurers/AccidentInsurersPage.h"

#include "practice/settings/SettingsTab.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/AppSearchField.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/SectionTabHeader.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kAddIcon{0xE145};
constexpr ui::IconGlyph kTrashIcon{0xE872};
constexpr ui::IconGlyph kInsurerIcon{0xE1DB};
constexpr int kButtonSpace = 44;

// An empty optional compared with true yields false, just as a false answer does, so neither of
// them deletes anything.
QCoro::Task<bool> askDeletion(QWidget* context, AccidentInsurer insurer) {
  ui::AppDialogParams p = ui::confirmDeleteDialogParams(QStringLiteral("Berufsgenossenschaft löschen"),
                                                        accidentInsurerDeleteQuestion(insurer), {});
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(context, std::move(p));
  co_return (co_await std::move(showing)) == true;
}

// The field gets the address of the controller, so the controller has to outlive its use there.
// The hint doubles as the object name: changing a visible label also changes the name by which the
// field is found.
QWidget* field(const QString& hint, ui::TextController& controller, QWidget* parent) {
  ui::LabeledTextFieldParams p;
  p.hint = hint;
  p.controller = &controller;
  auto* f = new ui::LabeledTextField(std::move(p), parent);
  f->setObjectName(hint);
  return f;
}

}  // namespace

QCoro::Task<std::optional<AccidentInsurer>> showAccidentInsurerEditor(QWidget* context, std::optional<AccidentInsurer> insurer) {
  // The texts live as long as this call: the dialog's fields write into them.
  ui::TextController name, ik, street, number, zip, city, email;
  // For a new insurer the fields stay empty. For an existing one a missing value shows as empty
  // text, and accidentInsurerFromForm() turns empty text back into a missing value on the way out.
  if (insurer) {
    name.setText(insurer->name);
    ik.setText(insurer->ik.value_or(QString()));
    street.setText(insurer->street.value_or(QString()));
    number.setText(insurer->houseNumber.value_or(QString()));
    zip.setText(insurer->zip.value_or(QString()));
    city.setText(insurer->city.value_or(QString()));
    email.setText(insurer->email.value_or(QString()));
  }
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(field(QStringLiteral("Name"), name, body));
  column->addWidget(field(QStringLiteral("Institutionskennzeichen (IK)"), ik, body));
  auto* streetRow = new QHBoxLayout;
  streetRow->addWidget(field(QStringLiteral("Straße"), street, body), 3);
  streetRow->addWidget(field(QStringLiteral("Nr."), number, body), 1);
  column->addLayout(streetRow);
  auto* cityRow = new QHBoxLayout;
  cityRow->addWidget(field(QStringLiteral("PLZ"), zip, body), 1);
  cityRow->addWidget(field(QStringLiteral("Ort"), city, body), 2);
  column->addLayout(cityRow);
  column->addWidget(field(QStringLiteral("E-Mail (Rechnungsversand)"), email, body));
  ui::AppDialogParams p;
  p.title = insurer ? QStringLiteral("Berufsgenossenschaft bearbeiten") : QStringLiteral("Berufsgenossenschaft erstellen");
  p.kind = ui::DialogAlertKind::panel;
  p.body = body;
  p.confirmLabel = QStringLiteral("Speichern");
  p.confirmRole = ui::DialogConfirmRole::save;
  p.cancelLabel = QStringLiteral("Abbrechen");
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(context, std::move(p));
  // Without a confirmation the call ends here with no insurer, and the typed texts go with the
  // coroutine frame. The IK is not checked in this function; openEditor() does that with the
  // result.
  if ((co_await std::move(showing)) != true) co_return std::nullopt;
  // The values are matched to AccidentInsurerForm by position, and all seven are QString, so a
  // swapped pair would compile and store, say, the zip as the city. Keep the order name, IK,
  // street, number, zip, city, email.
  AccidentInsurerForm form{name.text(), ik.text(), street.text(), number.text(), zip.text(), city.text(), email.text()};
  co_return accidentInsurerFromForm(insurer, form);
}

AccidentInsurersPage::AccidentInsurersPage(ServiceLocator& locator, Hooks hooks, QWidget* parent)
    : ViewModelPageOf(parent), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("AccidentInsurersPage"));
  // A hook the caller left empty falls back to the dialog. openEditor() and confirmDelete() call
  // the hooks without testing them, and calling an empty std::function throws.
  if (!hooks_.edit) hooks_.edit = showAccidentInsurerEditor;
  if (!hooks_.confirmDelete) hooks_.confirmDelete = askDeletion;
  build([&locator] { return std::make_unique<AccidentInsurersViewModel>(locator); });
  QPointer<AccidentInsurersPage> self(this);
  connect(&search_, &ui::TextController::changed, this, [self] {
    if (self) self->model().setQuery(self->search_.text());
  });

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("accident-insurers"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* tools = new QHBoxLayout;
  ui::AppSearchFieldParams sp;
  sp.controller = &search_;
  sp.explanation = QStringLiteral("Filtert die Berufsgenossenschaften und Unfallkassen nach Name, IK oder Ort.");
  sp.key = QStringLiteral("accident-insurer-search");
  tools->addWidget(new ui::AppSearchField(std::move(sp), content), 1);
  ui::ButtonParams reload;
  reload.label = QStringLiteral("Katalog nachladen");
  reload.onPressed = [self] {
    if (self) ui::launch(self->model().reloadCatalogue(), self.data());
  };
  auto* reloadButton = new ui::AppButton(ui::ButtonKind::outline, std::move(reload), content);
  reloadButton->setObjectName(QStringLiteral("accident-insurer-reload"));
  tools->addWidget(reloadButton, 0, Qt::AlignVCenter);
  column->addLayout(tools);

  ui::ListTableColumn nameColumn;
  nameColumn.label = QStringLiteral("Name");
  nameColumn.flex = 3;
  ui::ListTableColumn ikColumn;
  ikColumn.label = QStringLiteral("IK");
  ui::ListTableColumn cityColumn;
  cityColumn.label = QStringLiteral("Ort");
  ui::ListTableColumn actionColumn;
  actionColumn.flex = 0;
  actionColumn.fixedWidth = 48.0;
  // The order here has to match the cells that render() puts into p.cells: name, IK, city, action.
  // The name's share of 3 is repeated there as well.
  const ui::ListTableCard table =
      ui::makeListTableCard({nameColumn, ikColumn, cityColumn, actionColumn}, QStringLiteral("accident-insurers-card"));
  rows_.setColumn(table.rows);
  column->addWidget(table.card);
  // Leaves 44 pixels free under the card, so that the last row can be scrolled clear of the
  // floating button.
  column->addSpacing(kButtonSpace);
  column->addStretch(1);

  auto* area = new ui::FloatingActionArea(scrollingTabContent(content), QStringLiteral("Berufsgenossenschaft erstellen"),
                                          kAddIcon, [self] {
                                            if (self) ui::launch(self->openEditor(std::nullopt), self.data());
                                          });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(area);
}

QCoro::Task<void> AccidentInsurersPage::openEditor(std::optional<AccidentInsurer> insurer) {
  QPointer<AccidentInsurersPage> self(this);
  QCoro::Task<std::optional<AccidentInsurer>> editing = hooks_.edit(this, std::move(insurer));
  const std::optional<AccidentInsurer> edited = co_await std::move(editing);
  if (!self || !edited) co_return;
  // A refused IK opens the editor again with what was typed, after the
  // save has said why.
  const bool refused = accidentInsurerRefusal(*edited).has_value();
  // The dialog does not wait for the save.
  ui::launch(model().save(*edited), this);
  // Calls itself with the edited copy, which keeps the id of a stored insurer, so the next save is
  // still an update. The rounds end when the user cancels or enters an IK that passes. A save
  // refused for its IK returns before it sets saving_, so it does not block the next one.
  if (refused) co_await self->openEditor(*edited);
}

QCoro::Task<void> AccidentInsurersPage::confirmDelete(AccidentInsurer insurer) {
  QPointer<AccidentInsurersPage> self(this);
  QCoro::Task<bool> asking = hooks_.confirmDelete(this, insurer);
  const bool yes = co_await std::move(asking);
  // remove() works by id, so an insurer without one ends here even after a yes.
  if (!self || !yes || !insurer.id) co_return;
  QCoro::Task<void> removing = model().remove(*insurer.id);
  co_await std::move(removing);
}

QList<QWidget*> AccidentInsurersPage::rows() const {
  if (QWidget* empty = rows_.emptyLine()) return {empty};
  return {rows_.rows().begin(), rows_.rows().end()};
}

void AccidentInsurersPage::render() {
  rows_.clear();
  const QList<AccidentInsurer> shown = filterAccidentInsurers(state());
  QPointer<AccidentInsurersPage> self(this);
  // The same line appears for an empty table and for a search without a match.
  if (shown.isEmpty()) {
    rows_.showEmptyLine(kInsurerIcon, QStringLiteral("Keine Berufsgenossenschaften vorhanden."),
                        QStringLiteral("accident-insurers-empty"));
    return;
  }
  for (const AccidentInsurer& insurer : shown) {
    ui::ListTableRowParams p;
    ui::ListTableCell name;
    name.text = insurer.name;
    name.emphasis = true;
    name.flex = 3;
    ui::ListTableCell ik;
    ik.text = insurer.ik.value_or(QString());
    ui::ListTableCell city;
    city.text = insurer.city.value_or(QString());
    ui::ListTableCell trash;
    trash.icon = kTrashIcon;
    trash.flex = 0;
    trash.tooltip = QStringLiteral("Löschen");
    // Both handlers of a row copy the insurer, because the list in shown ends with this function
    // while the row stays clickable.
    trash.onPressed = [self, insurer] {
      if (self) ui::launch(self->confirmDelete(insurer), self.data());
    };
    p.cells = {name, ik, city, trash};
    p.onTap = [self, insurer] {
      if (self) ui::launch(self->openEditor(insurer), self.data());
    };
    rows_.add(std::move(p), QStringLiteral("accident-insurer-row"));
  }
}

}  // namespace tolvane::practice
