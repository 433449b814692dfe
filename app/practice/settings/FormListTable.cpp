/*
 * Shows the stored forms of one kind as a table, or an empty line when there are none. The
 * constructor fills in the open and confirm hooks left unset, builds the card with its columns and
 * header, and setForms then replaces all rows at each call. A tap on a row goes to the open hook;
 * a press on its trash button goes through askAndDelete to the delete hook. The table does not
 * remove the row of a deleted form itself: the rows change only when setForms is called again.
 */
#include "practice/settings/FormListTable.h"

#include "appointments/TherapistRoles.h"
#include "model/AnamnesisField.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/cards/Cards.h"
#include "ui/page/ListTableHeader.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kTrashIcon{0xE872};
constexpr ui::IconGlyph kAnamnesisIcon{0xF1C3};
constexpr ui::IconGlyph kExaminationIcon{0xE85D};

// The default for the confirmDelete hook. The dialog's answer is optional, and only an explicit
// true counts as consent: a dialog that ends without an answer compares unequal to true and
// deletes nothing.
QCoro::Task<bool> askInDialog(QWidget* context, QString title, QString message) {
  ui::AppDialogParams p = ui::confirmDeleteDialogParams(std::move(title), std::move(message), {});
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(context, std::move(p));
  const std::optional<bool> answer = co_await std::move(showing);
  co_return answer == true;
}

}  // namespace

// The route gets its own shared copy of the form, so the caller's reference need not outlive this
// call.
void openFormInEditor(QWidget* context, const AnamnesisForm& form, AnamnesisFormKind kind) {
  shell::AnamnesisFormEditorRouteArgs args;
  args.form = std::make_shared<const AnamnesisForm>(form);
  args.formKind = kind;
  [[maybe_unused]] auto pushed = shell::pushRouteFrom(context, shell::AnamnesisFormEditorRoute(std::move(args)));
}

// Must stay in step with formListColumns: with the trash cell added by setForms, an anamnesis row
// has four cells for four titles, any other kind three for three.
QStringList formListCells(const AnamnesisForm& form, AnamnesisFormKind kind) {
  QStringList cells{form.name, QString::number(parseAnamnesisFields(form.fields).size())};
  if (kind == AnamnesisFormKind::anamnesis)
    cells << (form.defaultForType ? label(therapyKindFromText(form.defaultForType)) : QStringLiteral("-"));
  return cells;
}

QStringList formListColumns(AnamnesisFormKind kind) {
  QStringList columns{QStringLiteral("Name"), QStringLiteral("Felder")};
  if (kind == AnamnesisFormKind::anamnesis) columns << QStringLiteral("Standard-Typ");
  columns << QString();
  return columns;
}

QString deleteFormQuestion(const AnamnesisForm& form) {
  return QStringLiteral("Bogen \"") + form.name + QStringLiteral("\" wirklich löschen?");
}

FormListTable::FormListTable(AnamnesisFormKind kind, FormListHooks hooks, QWidget* parent)
    : QWidget(parent), kind_(kind), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("form-list-") + storedName(kind));
  // Only hooks left unset are replaced, so a caller can answer the question or take over the
  // opening without a dialog or a route.
  if (!hooks_.confirmDelete) hooks_.confirmDelete = askInDialog;
  if (!hooks_.open) {
    const AnamnesisFormKind k = kind;
    hooks_.open = [k](QWidget* context, const AnamnesisForm& form) { openFormInEditor(context, form, k); };
  }
  QList<ui::ListTableColumn> columns;
  const QStringList titles = formListColumns(kind);
  for (int i = 0; i < titles.size(); ++i) {
    ui::ListTableColumn c;
    c.label = titles[i];
    c.flex = i == 0 ? 2 : 1;
    if (i == titles.size() - 1) {  // above the trash buttons, as wide as they are
      c.flex = 0;
      c.fixedWidth = 48.0;
    }
    columns << c;
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 0, 96);  // the floating button never covers the last row
  column->setSpacing(0);
  const ui::ListTableCard table = ui::makeListTableCard(columns, QStringLiteral("form-list-card"));
  header_ = table.card->findChild<ui::ListTableHeader*>();
  rows_.setColumn(table.rows, [] { return static_cast<QWidget*>(ui::makeListTableDivider()); });
  column->addWidget(table.card);
  column->addStretch(1);
  // Starts in the empty state, so the table is complete before the first forms arrive. It must
  // come after setColumn, which gives rows_ the layout it fills.
  setForms({});
}

void FormListTable::setForms(const QList<AnamnesisForm>& forms) {
  rows_.clear();
  // Without forms the empty state stands in place of the table, header
  // included.
  if (header_) header_->setVisible(!forms.isEmpty());
  if (forms.isEmpty()) {
    rows_.showEmptyLine(kind_ == AnamnesisFormKind::anamnesis ? kAnamnesisIcon : kExaminationIcon,
                        QStringLiteral("Noch keine ") + pluralLabel(kind_) + QStringLiteral("."),
                        QStringLiteral("form-list-empty"));
    return;
  }
  // The row callbacks can be called long after this method has returned, so they hold a guarded
  // pointer and their own copy of the form, not the loop's reference.
  QPointer<FormListTable> self(this);
  for (const AnamnesisForm& form : forms) {
    ui::ListTableRowParams p;
    const QStringList texts = formListCells(form, kind_);
    for (int i = 0; i < texts.size(); ++i) {
      ui::ListTableCell cell;
      cell.text = texts[i];
      cell.flex = i == 0 ? 2 : 1;
      cell.emphasis = i == 0;
      p.cells << cell;
    }
    ui::ListTableCell trash;
    trash.icon = kTrashIcon;
    trash.tooltip = QStringLiteral("Löschen");
    trash.onPressed = [self, form] {
      if (self) ui::launch(self->askAndDelete(form), self.data());
    };
    p.cells << trash;
    p.onTap = [self, form] {
      if (self && self->hooks_.open) self->hooks_.open(self, form);
    };
    rows_.add(std::move(p), QStringLiteral("form-row"))->setAccessibleName(form.name);
  }
}

// Takes the form by value: the coroutine is suspended while the question is open, and setForms may
// clear the row it came from in the meantime.
QCoro::Task<void> FormListTable::askAndDelete(AnamnesisForm form) {
  QPointer<FormListTable> self(this);
  auto asking = hooks_.confirmDelete(this, label(kind_) + QStringLiteral(" löschen"), deleteFormQuestion(form));
  const bool confirmed = co_await std::move(asking);
  // self is tested first, because hooks_ is gone if the table was destroyed while the question was
  // open.
  if (!self || !confirmed) co_return;
  if (hooks_.deleteForm) hooks_.deleteForm(std::move(form));
}

}  // namespace tolvane::practice
