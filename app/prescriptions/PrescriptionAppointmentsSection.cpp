/*
 * Builds the list of a prescription's appointments as a column of widgets and rebuilds it
 * completely whenever the view model reports a change or the sorting changes. A refresh reads the
 * view model's state, computes the summary, sorts the rows and then builds the header, the rows,
 * the empty text and the plan button from that one reading. Taps go back either to the view model,
 * which holds the selection, or through a single routing method that opens other pages. The widget
 * pointers are valid only until the next refresh, and callbacks hold a guarded pointer because
 * they can outlive the section.
 */
#include "prescriptions/PrescriptionAppointmentsSection.h"

#include "appointments/AppointmentTileTexts.h"
#include "appointments/GkvPositions.h"
#include "appointments/TherapistSchedule.h"
#include "appointments/TimeFormats.h"
#include "core/ServiceLocator.h"
#include "data/services/UsageEvents.h"
#include "model/DomainRules.h"
#include "appointmentviews/AppointmentOpening.h"
#include "appointmentviews/AppointmentSelection.h"
#include "prescriptions/PrescriptionFormControls.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/SelectField.h"
#include "ui/page/ListTableRow.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane {

namespace {

const QColor kDoubleGreen(0x31, 0x88, 0x43);
const QColor kReportOrange(0xE0, 0x5A, 0x2B);
// Window width in pixels from which the therapist column appears: 1900 shows it, 1899 does not.
constexpr int kTherapistFromWidth = 1900;

// The label only looks clickable. It handles no mouse events itself, so a press on it passes to
// the button it sits in, and that button does the sorting.
QLabel* clickableHeader(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setCursor(Qt::PointingHandCursor);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

}  // namespace

PrescriptionAppointmentsSection::PrescriptionAppointmentsSection(PrescriptionDetailViewModel& viewModel,
                                                                 PrescriptionAppointmentsOptions options,
                                                                 QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), options_(std::move(options)) {
  setObjectName(QStringLiteral("PrescriptionAppointmentsSection"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(6);
  // The section is the connection's context object, so Qt drops the connection when the section is
  // destroyed.
  connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
  refresh();
}

QList<Shared<AppointmentWithDetails>> PrescriptionAppointmentsSection::sortedRows() const {
  QList<Shared<AppointmentWithDetails>> rows = viewModel_.allAppointments();
  // Null entries go before the sort, because the comparison dereferences both sides. The code that
  // builds header and rows relies on this too and does not test for null again.
  rows.removeIf([](const Shared<AppointmentWithDetails>& r) { return !r; });
  // Read once, so that all comparisons of one sort use the same instant. A clock moving on during
  // the sort could change a time-dependent order halfway through.
  const DateTime now = viewModel_.now();
  // Being stable, the sort leaves appointments that compare as equal in the view model's order, so
  // they do not swap places from one refresh to the next.
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& x, const auto& y) {
    return compareAppointmentRows(*x, *y, sortColumn_, ascending_, now) < 0;
  });
  return rows;
}

// Stores the order and rebuilds the section, since header and rows are not rearranged in place.
void PrescriptionAppointmentsSection::sortBy(RxSortColumn column, bool ascending) {
  sortColumn_ = column;
  ascending_ = ascending;
  refresh();
}

void PrescriptionAppointmentsSection::open(const shell::RouteObject& route) {
  // A given pushRoute takes over the navigation completely. Without one the route is pushed from
  // this widget's place, and the result of that push is deliberately dropped.
  if (options_.pushRoute) {
    options_.pushRoute(route);
    return;
  }
  [[maybe_unused]] auto pushed = shell::pushRouteFrom(this, route);
}

void PrescriptionAppointmentsSection::planMissingAppointments() {
  ServiceLocator& locator = ServiceLocator::instance();
  // Tracking is optional: without a registered service the finder opens just the same. The source
  // is set before the route is opened, so that it is already pending when the finder starts.
  if (locator.isRegistered<TrackingService>())
    locator.get<TrackingService>()->setPendingSource(QStringLiteral("missing_appointments"));
  shell::AddAppointmentFinderRouteArgs args;
  // The route gets its own constant copies of patient and prescription, so it does not depend on
  // the view model's state staying as it is while the finder is open.
  args.selectedPatient = std::make_shared<const Patient>(viewModel_.state().patient->patient);
  if (viewModel_.state().prescription)
    args.selectedPrescription = std::make_shared<const Prescription>(viewModel_.state().prescription->prescription);
  open(shell::AddAppointmentFinderRoute(std::move(args)));
}

void PrescriptionAppointmentsSection::openReport(const Appointment& appointment) {
  // An appointment without an id has not been stored, so there is nothing a report could refer to,
  // and the call ends silently.
  if (!appointment.id) return;
  // Once a billed invoice exists, the rule may return a refusal text. It is shown as a toast if a
  // toast service is available, and the report stays closed either way.
  if (const std::optional<QString> refusal = reportEditRefusal(viewModel_.state().hasBilledInvoice)) {
    if (ui::ToastService* toasts = ui::toastServiceOrNull()) toasts->showInfo(this, *refusal);
    return;
  }
  const auto& prescription = viewModel_.state().prescription;
  // The prescription may be absent, in which case the route is built with a null pointer instead.
  open(reportRouteFor(appointment, prescription ? &*prescription : nullptr));
}

void PrescriptionAppointmentsSection::refresh() {
  // The column is emptied first and every pointer into it is reset at once. Parts that are not
  // rebuilt below, such as the plan button or the select-all box, therefore read as null from the
  // accessors instead of pointing at old widgets.
  clearLayout(column_);
  rows_.clear();
  title_ = summary_ = empty_ = nullptr;
  plan_ = nullptr;
  selectAll_ = nullptr;
  const PrescriptionDetailState& s = viewModel_.state();
  const DateTime now = viewModel_.now();
  // The summary counts the appointments in the state, while the rows come from allAppointments().
  // The two lists are separate inputs, so the number of rows need not equal the number the summary
  // works with.
  QList<Appointment> active;
  for (const auto& item : s.appointments)
    if (item) active << item->appointment;
  // Without a loaded prescription a default one stands in, so that the summary can still be
  // computed.
  const Prescription prescription = s.prescription ? *s.prescription->prescription : Prescription{};
  bool ok = false;
  // The number comes from the form field's text, so an unsaved entry already counts. " 6 " gives
  // 6, while an empty text or "6x" fails to parse and counts as 0.
  const int typed = viewModel_.text(RxField::numberOfAppointments).trimmed().toInt(&ok);
  const RxAppointmentsSummary summary =
      appointmentsSummary(prescription, active, ok ? typed : 0, viewModel_.unitsPerAppointmentShown(), now);
  const QList<Shared<AppointmentWithDetails>> rows = sortedRows();
  // A billed prescription has no selection: the null pointer passed on from here removes the tick
  // boxes from the rows and the select-all box from the header.
  const bool selectable = !viewModel_.state().hasBilledInvoice;
  AppointmentSelection* selection = selectable ? &viewModel_.appointmentSelection() : nullptr;
  // The callback has priority over the real window width, which lets the owner decide the column
  // rule.
  const int windowWidth = options_.windowWidth ? options_.windowWidth()
                                               : (window() ? window()->width() : 0);
  // Decided once per refresh and handed to header and rows alike. If they decided separately,
  // their columns could stop lining up.
  const bool showTherapist = windowWidth >= kTherapistFromWidth;
  // Title and empty text share this colour: a lightened primary colour without warnings, the
  // stronger contrast colour as soon as there is one.
  const QColor calm = summary.warnings() == 0 ? ui::primaryColor(this).lighter(160) : ui::onPrimaryColor(this);

  QPointer<PrescriptionAppointmentsSection> self(this);
  // With no rows there is nothing to sort or select, so the header is left out and only the empty
  // text stands in the column.
  if (!rows.isEmpty()) column_->addWidget(buildHeader(summary, rows, selection, showTherapist, calm));
  for (const auto& item : rows) {
    ui::ListTableRow* row = buildRow(item, now, selection, showTherapist);
    column_->addWidget(row);
    rows_ << row;
  }
  if (rows.isEmpty()) {
    empty_ = new QLabel(QStringLiteral("Noch keine Termine"), this);
    empty_->setContentsMargins(16, 12, 16, 12);
    empty_->setStyleSheet(QStringLiteral("color: %1;").arg(calm.name()));
    column_->addWidget(empty_);
  }
  // The optional both decides whether the button exists and carries its label.
  if (summary.planButton) {
    ui::ButtonParams b;
    b.label = *summary.planButton;
    b.icon = ui::IconGlyph{0xE145};
    b.onPressed = [self] {
      if (self) self->planMissingAppointments();
    };
    plan_ = ui::makeFilledButton(b, this);
    auto* line = new QHBoxLayout;
    line->addStretch(1);
    line->addWidget(plan_);
    column_->addLayout(line);
  }
  showAddedChildren(this);
}

// The header: the title with the warnings and the summary, the sortable
// column heads and the box that selects all.
QWidget* PrescriptionAppointmentsSection::buildHeader(const RxAppointmentsSummary& summary,
                                                      const QList<Shared<AppointmentWithDetails>>& rows,
                                                      AppointmentSelection* selection, bool showTherapist,
                                                      const QColor& calm) {
  QPointer<PrescriptionAppointmentsSection> self(this);
  auto* header = new QWidget(this);
  auto* h = new QHBoxLayout(header);
  h->setContentsMargins(8, 4, 8, 4);
  // Shared by all sortable heads. The list starts by date, ascending, so the first tap on the date
  // turns it to descending, a tap on the status then sorts by status descending, and a second tap
  // there makes it ascending.
  const auto sortTap = [self](RxSortColumn column) {
    if (!self) return;
    // The header's rule: another column starts descending, the same one flips.
    const bool asc = self->sortColumn_ == column ? !self->ascending_ : false;
    self->sortBy(column, asc);
  };
  // A flat button around a header cell: a tap sorts by its column.
  const auto sortCell = [this, header, sortTap](RxSortColumn column, const QString& name) {
    auto* button = new QPushButton(header);
    button->setFlat(true);
    // A stable object name per column, such as "sort-date", by which the button can be found
    // although it is recreated on each refresh.
    button->setObjectName(QStringLiteral("sort-") + name);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; }"));
    connect(button, &QPushButton::clicked, this, [sortTap, column] { sortTap(column); });
    auto* inner = new QVBoxLayout(button);
    inner->setContentsMargins(8, 4, 8, 4);
    inner->setSpacing(2);
    // The caller gets the button for placing it in the header and its inner layout for filling it.
    // The inner layout already belongs to the button.
    return std::pair{button, inner};
  };
  auto [firstCell, first] = sortCell(RxSortColumn::date, QStringLiteral("date"));
  auto* titleRow = new QHBoxLayout;
  title_ = clickableHeader(summary.title, firstCell);
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(calm.name()));
  titleRow->addWidget(title_);
  if (summary.warnings() > 0) {
    auto* badge = new QLabel(QString::number(summary.warnings()), firstCell);
    badge->setObjectName(QStringLiteral("warningsBadge"));
    badge->setContentsMargins(7, 0, 7, 0);
    badge->setStyleSheet(QStringLiteral("QLabel { color: white; border-radius: 9px; background: %1; }")
                             .arg(ui::errorColor(this).name()));
    titleRow->addWidget(badge);
  }
  titleRow->addStretch(1);
  first->addLayout(titleRow);
  if (!summary.summary.isEmpty()) {
    summary_ = new QLabel(summary.summary, firstCell);
    first->addWidget(summary_);
  }
  // A QPushButton computes its size from its own text and icon and ignores a layout placed inside
  // it. Without this minimum the cell would have the height of an empty button and cut off the
  // title or summary. It has to come after the content is added, and the other cells do the same.
  firstCell->setMinimumHeight(first->sizeHint().height());
  h->addWidget(firstCell, 1);
  if (showTherapist) {
    auto [cell, inner] = sortCell(RxSortColumn::therapist, QStringLiteral("therapist"));
    inner->addWidget(clickableHeader(QStringLiteral("Therapeut"), cell));
    cell->setMinimumHeight(inner->sizeHint().height());
    h->addWidget(cell, 1);
  }
  {
    auto [cell, inner] = sortCell(RxSortColumn::status, QStringLiteral("status"));
    inner->addWidget(clickableHeader(QStringLiteral("Status"), cell));
    // Must equal the fixed width of the status cell in buildRow, otherwise the head no longer
    // stands above its column.
    cell->setFixedWidth(224);
    cell->setMinimumHeight(inner->sizeHint().height());
    h->addWidget(cell);
  }
  // The select-all box appears only after at least one appointment has been chosen. Until then a
  // fixed gap takes its place at the end of the header.
  if (selection && selection->count() > 0) {
    int withId = 0;
    int chosen = 0;
    for (const auto& r : rows)
      if (r->appointment->id) {
        // Only rows with an id can be ticked, so only they count. With 5 rows, 4 of them with an
        // id and 2 chosen, the box is unticked and its tooltip speaks of a partial selection. With
        // all 4 chosen it is ticked, although the fifth row is not.
        ++withId;
        if (selection->contains(*r->appointment->id)) ++chosen;
      }
    // The box's new value is ignored. The view model decides what toggling means, and its change
    // signal then redraws the box.
    selectAll_ = new ui::CheckboxRow(chosen == withId, [self](bool) {
      if (self) self->viewModel_.toggleAllAppointmentsSelection();
    }, false, std::nullopt, header);
    selectAll_->setToolTip(chosen == withId ? QString() : QStringLiteral("Teilweise ausgewählt"));
    h->addWidget(selectAll_);
  } else {
    h->addSpacing(40);
  }
  return header;
}

// One appointment's row; a tap opens it, or goes back to it when it is the
// one the page was opened from.
ui::ListTableRow* PrescriptionAppointmentsSection::buildRow(const Shared<AppointmentWithDetails>& item,
                                                           const DateTime& now, AppointmentSelection* selection,
                                                           bool showTherapist) {
  QPointer<PrescriptionAppointmentsSection> self(this);
  const Appointment& a = item->appointment;
  ui::ListTableRowParams params;
  // Both ids must be present. Two missing ids would compare as equal as optionals and would mark
  // an unsaved appointment as the current one.
  const bool current = options_.currentAppointmentId && a.id && *options_.currentAppointmentId == *a.id;
  ui::ListTableCell date;
  auto* dateLabel = new QLabel((current ? QStringLiteral("▶ ") : QString()) + formatDateTime(a.start));
  QFont f = dateLabel->font();
  f.setStrikeOut(isCanceledStatus(a));
  if (current) f.setWeight(QFont::ExtraBold);
  dateLabel->setFont(f);
  date.child = dateLabel;
  date.flex = 1;
  // The cells must be added in the header's order: date, therapist if shown, status, tick box.
  params.cells << date;
  if (showTherapist) {
    ui::ListTableCell therapist;
    // An unknown therapist gives an empty text, but the cell is still added so that the status
    // stays in its column.
    therapist.text = item->therapist ? fullName(*item->therapist) : QString();
    params.cells << therapist;
  }
  QWidget* statusBox = statusPills(a, now);
  ui::ListTableCell status;
  status.child = statusBox;
  status.fixedWidth = 224;
  params.cells << status;
  ui::ListTableCell check;
  if (selection && a.id) {
    check.checkboxCell = true;
    check.checkboxAlwaysVisible = true;
    check.ticked = selection->contains(*a.id);
    // The handler keeps its own copy of the row, since it runs long after this method has
    // returned.
    const AppointmentWithDetails row = *item;
    check.onTicked = [self, row](bool) {
      if (self) self->viewModel_.toggleAppointmentSelection(row);
    };
  } else {
    // Without a selection or an id a spacer takes the tick box's place, so that rows with and
    // without a box stay aligned.
    check.spacer = true;
  }
  params.cells << check;
  const Shared<AppointmentWithDetails> shared = item;
  params.onTap = [self, shared, current] {
    if (!self) return;
    // The way back is used only if the owner has supplied it. Otherwise the marked row opens the
    // appointment's page like the others.
    if (current && self->options_.onCurrentAppointment) {
      self->options_.onCurrentAppointment();
      return;
    }
    shell::AppointmentDetailRouteArgs args;
    args.appointment = shared;
    self->open(shell::AppointmentDetailRoute(std::move(args)));
  };
  auto* row = new ui::ListTableRow(params, this);
  if (current) row->setToolTip(QStringLiteral("Aktuell geöffneter Termin"));
  return row;
}

// The row's status pill, "Doppeltermin" and "Bericht fehlt".
QWidget* PrescriptionAppointmentsSection::statusPills(const Appointment& a, const DateTime& now) {
  QPointer<PrescriptionAppointmentsSection> self(this);
  // Created without a parent. The caller hands it to the row through the status cell.
  auto* statusBox = new QWidget;
  auto* sl = new QHBoxLayout(statusBox);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->setSpacing(4);
  ui::PillParams pill;
  pill.label = appointmentStateLabel(a, now);
  pill.chipColor = AppointmentHintBadge::color(a, now);
  pill.tooltip = AppointmentHintBadge::tooltipText(a, now);
  sl->addWidget(new ui::Pill(pill, statusBox));
  const int units = appointmentUnits(a);
  // An appointment that uses one unit gets no extra pill. From two units on the pill appears, and
  // its tooltip is made from the actual number, so 3 units carry the same label with a different
  // hint.
  if (units > 1) {
    ui::PillParams dbl;
    dbl.label = QStringLiteral("Doppeltermin");
    dbl.chipColor = kDoubleGreen;
    dbl.tooltip = unitsConsumedHint(units);
    sl->addWidget(new ui::Pill(dbl, statusBox));
  }
  if (isReportMissing(a, now)) {
    ui::PillParams rep;
    rep.label = QStringLiteral("Bericht fehlt");
    rep.chipColor = kReportOrange;
    rep.tooltip = QStringLiteral(
        "Für den stattgefundenen Termin wurde noch kein Bericht erfasst — tippen, um ihn jetzt zu erfassen.");
    // The pill reacts to taps only when the appointment has an id, matching the check at the start
    // of openReport.
    rep.isButton = a.id.has_value();
    rep.buttonColor = kReportOrange;
    // Copied, because the reference belongs to the caller's row data and may no longer be valid
    // when the pill is pressed.
    const Appointment copy = a;
    rep.onPressed = [self, copy] {
      if (self) self->openReport(copy);
    };
    sl->addWidget(new ui::Pill(rep, statusBox));
  }
  sl->addStretch(1);
  return statusBox;
}

}  // namespace tolvane
