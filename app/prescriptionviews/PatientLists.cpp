/*
 * Draws the two tables and opens a record's page when its row is tapped. `setInputs` stores the
 * inputs, makes a new header if the columns changed and calls the subclass's `rebuild`, which
 * computes the rows, turns each into a widget and hands them to `setRows`. A tap on a header
 * changes `sort_` and goes straight to `rebuild`, leaving the header in place. The base
 * constructor builds only the frame; each subclass calls `setInputs({})` in its own constructor,
 * where its overrides can be reached.
 */
#include "prescriptionviews/PatientLists.h"

#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "ui/cards/Cards.h"
#include "ui/fields/FieldIcons.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/ListTableRows.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvane {

namespace {

std::optional<ui::IconGlyph> glyphOf(std::optional<StatusChipIcon> icon) {
  if (!icon) return std::nullopt;
  switch (*icon) {
    case StatusChipIcon::check:
      return ui::icons::check;
    case StatusChipIcon::warning:
      return ui::icons::warningRounded;
  }
  return std::nullopt;
}

// The chips one below the other: the status column is narrow, a long label
// takes a second line.
QWidget* chipsCell(const QList<StatusChipLook>& chips) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 6, 0, 6);
  column->setSpacing(4);
  for (const StatusChipLook& look : chips) {
    column->addWidget(ui::makeStatusChip(look.label, look.color, glyphOf(look.icon), false, false, look.tooltip, 2), 0,
                      Qt::AlignLeft);
  }
  return box;
}

// Flex, fixed width and minimum window width are the same three values `setColumns` gives the
// header, so a cell follows the same sizes as its column's heading.
ui::ListTableCell textCell(const ListColumn& column, const QString& text) {
  ui::ListTableCell cell;
  cell.text = text;
  cell.flex = column.flex;
  cell.fixedWidth = column.width;
  cell.minScreenWidth = column.minWindowWidth;
  return cell;
}

}  // namespace

PatientListTable::PatientListTable(PatientListHooks hooks, TableSort initial, QString emptyText,
                                   ui::IconGlyph emptyIcon, QWidget* parent)
    : QWidget(parent), sort_(std::move(initial)), hooks_(std::move(hooks)), layout_(new QVBoxLayout(this)),
      empty_(new QLabel(emptyText, this)), rowsBox_(new QWidget(this)), rowsLayout_(new QVBoxLayout(rowsBox_)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(0);
  empty_->setAlignment(Qt::AlignCenter);
  QPalette palette = empty_->palette();
  palette.setColor(QPalette::WindowText, ui::onPrimaryColor(this));
  empty_->setPalette(palette);
  emptyIcon_ = new ui::AppIcon(emptyIcon, 32, std::nullopt, this);
  emptyIcon_->setObjectName(QStringLiteral("patient-list-empty-icon"));
  layout_->addWidget(rowsBox_);
  layout_->addSpacing(16);
  layout_->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
  layout_->addWidget(empty_);
  layout_->addStretch(1);
}

// Asked once per rebuild, so statuses that depend on the time change only when the rows are built
// again.
DateTime PatientListTable::now() const { return hooks_.now ? hooks_.now() : DateTime::now(); }

void PatientListTable::open(const shell::RouteObject& route) {
  if (hooks_.pushRoute) {
    hooks_.pushRoute(route);
    return;
  }
  [[maybe_unused]] auto pushed = shell::pushRouteFrom(this, route);
}

// The inputs must be stored first, as `rebuild` reads `inputs_`. Equal columns keep the header,
// and `sort_` is untouched by new inputs.
void PatientListTable::setInputs(PatientListInputs inputs) {
  inputs_ = std::move(inputs);
  const QList<ListColumn> columns = columnsFor(inputs_);
  if (!header_ || columns != columns_) setColumns(columns);
  rebuild();
}

void PatientListTable::setColumns(const QList<ListColumn>& columns) {
  columns_ = columns;
  QList<ui::ListTableColumn> headerColumns;
  // The header starts from the list's own sort: a first tap on the column
  // sorted already flips it, and a header made anew keeps the arrow.
  ui::ListTableHeaderParams params;
  for (const ListColumn& c : columns) {
    // The test for `c.sortKey` is needed: with no key chosen, `sort_.key` would otherwise equal
    // the empty key of a column that cannot be sorted, such as "Behandlungen", and the sort mark
    // would land there.
    if (c.sortKey && sort_.key == c.sortKey) {
      params.sortColumn = int(headerColumns.size());
      params.sortAscending = sort_.ascending;
    }
    ui::ListTableColumn column;
    column.label = c.label;
    column.flex = c.flex;
    column.fixedWidth = c.width;
    column.minScreenWidth = c.minWindowWidth;
    column.sortable = c.sortKey.has_value();
    if (c.sortKey) {
      const QString key = *c.sortKey;
      // Only the rows are rebuilt here. Calling `setColumns` would delete the header while its own
      // callback is running.
      column.onSort = [this, key](bool ascending) {
        sort_ = TableSort{key, ascending};
        rebuild();
      };
    }
    headerColumns.append(column);
  }
  delete header_;
  header_ = new ui::ListTableHeader(headerColumns, params, this);
  layout_->insertWidget(0, header_);
}

// Takes over the widgets, which must all be ListTableRow, as the cast below is not checked. Old
// rows go through deleteLater, so one that is still handling an event is not destroyed in the
// middle of it.
void PatientListTable::setRows(const QList<QWidget*>& rows) {
  for (ui::ListTableRow* old : rowWidgets_) old->deleteLater();
  rowWidgets_.clear();
  for (QWidget* old : dividers_) {
    // deleteLater works only once control is back in the event loop; hiding keeps the old line off
    // the screen until then.
    old->hide();
    old->deleteLater();
  }
  dividers_.clear();
  for (QWidget* w : rows) {
    // An empty `rowWidgets_` marks the first row, which gets no divider: three rows have two.
    if (dividedRows_ && !rowWidgets_.isEmpty()) {
      QWidget* divider = ui::makeListTableDivider();
      divider->setObjectName(QStringLiteral("patient-list-divider"));
      rowsLayout_->addWidget(divider);
      dividers_.append(divider);
    }
    rowsLayout_->addWidget(w);
    rowWidgets_.append(static_cast<ui::ListTableRow*>(w));
  }
  empty_->setVisible(rows.isEmpty());
  emptyIcon_->setVisible(rows.isEmpty());
}

// With no key the rows are sorted by date, oldest first and undated ones last, but no sort column
// is handed to the header.
PatientPrescriptionList::PatientPrescriptionList(PatientListHooks hooks, QWidget* parent)
    : PatientListTable(std::move(hooks), TableSort{std::nullopt, true}, QStringLiteral("Noch keine Rezepte vorhanden."),
                       ui::icons::infoOutline, parent) {
  setInputs({});
}

QList<ListColumn> PatientPrescriptionList::columnsFor(const PatientListInputs& inputs) const {
  return prescriptionListColumns(showsTherapyTypeColumn(inputs.therapists));
}

void PatientPrescriptionList::rebuild() {
  rows_ = prescriptionListRows(inputs_, sort_, now());
  const QList<ListColumn> columns = columnsFor(inputs_);
  QList<QWidget*> widgets;
  for (const PrescriptionListRow& row : rows_) {
    ui::ListTableRowParams params;
    // A column whose label matches none of the names, such as the narrow last one, still gets an
    // empty cell, so a row has as many cells as there are columns.
    for (const ListColumn& column : columns) {
      const QString key = column.sortKey.value_or(column.label);
      if (column.label == QLatin1String("Rezept vom")) params.cells.append(textCell(column, row.date));
      else if (column.label == QLatin1String("Rezepttyp")) params.cells.append(textCell(column, row.therapyType));
      else if (column.label == QLatin1String("Behandlungen")) params.cells.append(textCell(column, row.treatments));
      else if (column.label == QLatin1String("Arzt")) params.cells.append(textCell(column, row.doctor));
      else if (column.label == QLatin1String("Termine")) params.cells.append(textCell(column, row.appointments));
      else if (column.label == QLatin1String("Status")) {
        ui::ListTableCell cell = textCell(column, QString());
        cell.child = chipsCell(row.chips);
        params.cells.append(cell);
      } else {
        params.cells.append(textCell(column, QString()));
      }
      Q_UNUSED(key);
    }
    // `source` is copied, as `row` lives in `rows_`, which the next rebuild replaces. It is the
    // index into the inputs: after sorting, the first row may well have source 3.
    const qsizetype source = row.source;
    params.onTap = [this, source] {
      // An old row can still exist for a moment after the inputs have shrunk, so its index is
      // checked against the current list.
      if (source >= inputs_.prescriptions.size()) return;
      shell::PrescriptionDetailRouteArgs args;
      args.patient = std::make_shared<const PatientWithDetails>(inputs_.patient);
      args.prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(inputs_.prescriptions[source]);
      open(shell::PrescriptionDetailRoute(std::move(args)));
    };
    widgets.append(new ui::ListTableRow(params));
  }
  setRows(widgets);
}

// Starts with the latest appointment on top, and since the key is set, the header is told the
// sorted column. The divider choice must come before rows are built, because `setRows` reads it.
PatientAppointmentList::PatientAppointmentList(PatientListHooks hooks, QWidget* parent)
    : PatientListTable(std::move(hooks), TableSort{QStringLiteral("date"), false},
                       QStringLiteral("Noch keine Termine vorhanden."), ui::fieldicons::calendar, parent) {
  setDividedRows(true);
  setInputs({});
}

QList<ListColumn> PatientAppointmentList::columnsFor(const PatientListInputs&) const {
  return appointmentListColumns();
}

void PatientAppointmentList::rebuild() {
  rows_ = appointmentListRows(inputs_, sort_, now());
  const QList<ListColumn> columns = appointmentListColumns();
  QList<QWidget*> widgets;
  for (const AppointmentListRow& row : rows_) {
    ui::ListTableRowParams params;
    ui::ListTableCell start = textCell(columns[0], row.start);
    // A canceled appointment's time is drawn by a label with a struck-out font; the cell keeps the
    // plain text as well.
    if (row.struckThrough) {
      auto* label = new QLabel;
      QFont f = label->font();
      f.setStrikeOut(true);
      label->setFont(f);
      label->setText(row.start);
      start.child = label;
    }
    params.cells.append(start);
    params.cells.append(textCell(columns[1], row.prescription));
    params.cells.append(textCell(columns[2], row.treatments));
    params.cells.append(textCell(columns[3], row.therapist));
    ui::ListTableCell status = textCell(columns[4], QString());
    status.child = chipsCell({StatusChipLook{row.statusLabel, row.statusColor, row.statusTooltip, std::nullopt}});
    params.cells.append(status);
    // Sorting may have moved the row, so the record is looked up by its input index.
    const qsizetype source = row.source;
    params.onTap = [this, source] {
      if (source >= inputs_.appointments.size()) return;
      shell::AppointmentDetailRouteArgs args;
      args.appointment = std::make_shared<const AppointmentWithDetails>(inputs_.appointments[source]);
      open(shell::AppointmentDetailRoute(std::move(args)));
    };
    widgets.append(new ui::ListTableRow(params));
  }
  setRows(widgets);
}

}  // namespace tolvane
