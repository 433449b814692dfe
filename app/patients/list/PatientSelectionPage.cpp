/*
 * Lets the user pick a patient from a searchable table and passes the pick on according to the
 * route's arguments: to an invoice, a waitlist entry, the planning, or the booking of a
 * preselected slot. The constructor first stores the steps that leave the page, then builds the
 * view model, then the widgets that use it. render() carries the model's state into filter bar,
 * header and rows; buildEntry() makes the rows from that same state, and a tap ends in
 * selectPatient(). If nobody is found, a create button or a submitted search opens the patient
 * wizard with the search text and the slot.
 */
#include "patients/list/PatientSelectionPage.h"

#include "booking/CalendarBooking.h"
#include "booking/PendingSlot.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "patients/FirstNameDirectory.h"
#include "patients/planning/PatientPlanning.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "ui/ActiveViewTracker.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/AppSearchField.h"
#include "ui/fields/FieldIcons.h"
#include "ui/page/ListTableHeader.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tolvane::patients {

namespace {

constexpr int kSelectionRowHeight = 56;
// Window width in pixels: 599 counts as narrow, 600 does not. Decides which of the two create
// buttons shows.
constexpr int kNarrowBelow = 600;


PreselectedSlot slotOf(const shell::PatientSelectionRouteArgs& args) {
  return {args.preSelectedDateTime, args.preSelectedTherapistId, args.preSelectedDurationMinutes};
}

}  // namespace

PatientSelectionPage::PatientSelectionPage(ServiceLocator& locator, shell::PatientSelectionRouteArgs args,
                                           PatientSelectionViewModel::Sources sources, QWidget* parent)
    : ViewModelPageOf(parent), locator_(locator), args_(std::move(args)) {
  setObjectName(QStringLiteral("PatientSelectionRoute"));
  // The callbacks below may run after the page is gone, so they hold this guarded pointer and test
  // it before use.
  QPointer<PatientSelectionPage> self(this);
  pushRoute = [self](const shell::RouteObject& route) {
    if (self) ui::launch(shell::pushRouteFrom(self, route), self);
  };
  replaceRoute = [self](const shell::RouteObject& route) {
    if (!self) return;
    shell::Navigator* nav = shell::navigatorOf(self);
    if (!nav) return;
    // pop() can destroy this page, so the navigator gets a guard of its own and nothing of the
    // page is touched afterwards. The push is tied to the navigator for the same reason.
    QPointer<shell::Navigator> guard(nav);
    nav->pop();
    if (guard) ui::launch(guard->push(route), guard);
  };
  // Hands the booking flow the page as its UI, a clock and a way to open routes. The clock is a
  // function, so the flow gets the time at the moment it asks, not the time the booking began.
  bookSlot = [self, &locator](const Patient& patient, DateTime start, qint64 therapistId) -> QCoro::Task<void> {
    BookingContext context;
    context.ui = self.data();
    context.locator = &locator;
    context.now = [] { return DateTime::now(); };
    context.pushRoute = [self](const shell::RouteObject& route) {
      if (self) self->pushRoute(route);
    };
    return startBookingForPatient(std::move(context), self ? self->args_.preSelectedDurationMinutes : std::nullopt,
                                  patient, start, therapistId);
  };
  planFor = [self, &locator](const PatientWithDetails& patient) {
    if (!self) return;
    PlanningSteps steps;
    steps.context = self.data();
    steps.locator = &locator;
    steps.openRoute = [self](const shell::RouteObject& route) {
      if (self) self->pushRoute(route);
    };
    ui::launch(openPatientWizard(std::move(steps), patient), self);
  };
  // Must come after args_ is set, since the slot is read from it, and before the widgets, since
  // the search field takes its controller from model().
  build([&locator, slot = slotOf(args_), sources] {
    return std::make_unique<PatientSelectionViewModel>(slot, sources, locator);
  });

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  // The way back is the frame's title bar's arrow.
  ui::AppSearchFieldParams sp;
  sp.controller = model().searchController();
  sp.hint = QStringLiteral("Suchen");
  sp.explanation = patientSearchHelp();
  sp.emptyStateActionMode = true;
  sp.emptyStateAction = [self] {
    if (self) self->model().toggleFilterPanel();
  };
  // The submitted text is ignored, because submitSearch() reads it from the controller that field
  // and model share.
  sp.onSubmitted = [self](const QString&) {
    if (self) self->submitSearch();
  };
  // Name suggestions are optional: without a registered source the field gets no completer. The
  // lambda shares ownership of the source, so it lives as long as the completer does.
  if (locator.isRegistered<ui::FirstNameSource>()) {
    std::shared_ptr<ui::FirstNameSource> names = locator.get<ui::FirstNameSource>();
    sp.completer = [names](const QString& text) { return ui::NameSuggestions(*names).completeLastWord(text); };
  }
  sp.key = QStringLiteral("patient_selection_search");
  search_ = new ui::AppSearchField(sp, body);
  top->addWidget(search_, 1);
  // Called twice, for the button beside the search field and the one below the rows. Both do the
  // same and have the same object name; createTop_ and createBottom_ tell them apart.
  const auto createButton = [self, body] {
    ui::ButtonParams b;
    b.label = QStringLiteral("Patient erstellen");
    b.icon = ui::fieldicons::add;
    b.onPressed = [self] {
      if (self) self->createPatientForSlot();
    };
    QWidget* button = ui::makeFilledButton(b, body);
    button->setObjectName(QStringLiteral("patient_null"));
    return button;
  };
  createTop_ = createButton();
  top->addWidget(createTop_);
  column->addLayout(top);
  filterHost_ = new QVBoxLayout;
  column->addLayout(filterHost_);
  headerHost_ = new QVBoxLayout;
  column->addLayout(headerHost_);
  empty_ = new EmptyListNotice(body);
  empty_->setObjectName(QStringLiteral("patient_selection_empty"));
  empty_->setText(QStringLiteral("Keine Patienten gefunden."));
  empty_->hide();
  column->addWidget(empty_);
  rows_ = new PatientRowsView(body);
  column->addWidget(rows_, 1);
  createBottom_ = createButton();
  column->addWidget(createBottom_, 0, Qt::AlignHCenter);

  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("PatientSelectionRoute");
  config.pageTitle = QStringLiteral("Patientenauswahl");
  config.pageBody = body;
  config.breadcrumbKey = QStringLiteral("patient_selection");
  config.breadcrumbLabel = QStringLiteral("Patientenauswahl");
  std::shared_ptr<ui::ActiveViewTracker> tracker =
      locator.isRegistered<ui::ActiveViewTracker>() ? locator.get<ui::ActiveViewTracker>() : nullptr;
  auto* frame = new shell::PageFrame(std::move(config), tracker, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
}

// isVisibleTo() asks whether the notice would show if the page did, so the answer is also right
// while the page itself is not on screen.
QString PatientSelectionPage::emptyText() const { return empty_->isVisibleTo(this) ? empty_->text() : QString(); }

// The order of the checks decides when several arguments are set: the invoice comes before the
// waitlist, and both before a slot. With forManualInvoice and a preselected time, the invoice
// editor opens and the time is not used.
void PatientSelectionPage::selectPatient(const Shared<PatientWithDetails>& patient) {
  if (!patient) return;
  const std::optional<qint64> id = patient->patient.id;
  if (args_.forManualInvoice) {
    // The target route refers to the patient by id alone, so a patient without one cannot be
    // passed on. Planning and booking get the patient's data instead and have no such check here.
    if (!id) return;
    shell::InvoiceEditorRouteArgs a;
    a.manualPatientId = id;
    replaceRoute(shell::InvoiceEditorRoute(std::move(a)));
    return;
  }
  if (args_.forWaitlist) {
    if (!id) return;
    shell::WaitlistEntryRouteArgs a;
    a.patientId = id;
    replaceRoute(shell::WaitlistEntryRoute(std::move(a)));
    return;
  }
  if (!args_.preSelectedDateTime) {
    if (planFor) planFor(*patient);
    return;
  }
  // A further tap while a booking is running is dropped; bookOnce() sets and clears this flag.
  if (model().booking()) return;
  ui::launch(bookOnce(patient), this);
}

// Needs args_.preSelectedDateTime to be set, which selectPatient() has checked. The patient is
// taken by value, so the coroutine keeps it alive during the wait even if the list is replaced
// meanwhile.
QCoro::Task<void> PatientSelectionPage::bookOnce(Shared<PatientWithDetails> patient) {
  QPointer<PatientSelectionPage> self(this);
  QPointer<PatientSelectionViewModel> model(&this->model());
  if (!args_.preSelectedTherapistId) {
    // A slot without its therapist cannot be booked; the calendar always hands one over.
    log(QStringLiteral("Patientenauswahl: Termin ohne Therapeut kann nicht gebucht werden."));
    co_return;
  }
  model->setBooking(true);
  // The exception is kept until the booking flag is cleared and then thrown on. Without this, a
  // failed booking would leave the flag set and block later taps.
  std::exception_ptr failure;
  try {
    co_await bookSlot(patient->patient, *args_.preSelectedDateTime, *args_.preSelectedTherapistId);
  } catch (...) {
    failure = std::current_exception();
  }
  // The page may have been closed during the wait, taking the model with it.
  if (model) model->setBooking(false);
  if (failure) std::rethrow_exception(failure);
}

void PatientSelectionPage::createPatientForSlot() {
  // The duration travels this way alone, as the wizard's arguments below carry just start and
  // therapist.
  rememberPendingSlot(args_.preSelectedDurationMinutes, args_.preSelectedDateTime);
  shell::PatientWizardRouteArgs a;
  a.initialName = model().searchController()->text();
  a.preSelectedStart = args_.preSelectedDateTime;
  a.preSelectedTherapistId = args_.preSelectedTherapistId;
  // Pushed, not replaced: this page stays below the wizard in the navigator.
  pushRoute(shell::PatientWizardRoute(std::move(a)));
}

// Enter creates a patient only if the search surely found nobody: before the patients are loaded,
// an empty list says nothing yet. With hits, or with nothing but spaces typed, Enter has no
// effect.
void PatientSelectionPage::submitSearch() {
  if (!model().patientsLoaded()) return;
  if (!state().filteredPatients.isEmpty()) return;
  if (model().searchController()->text().trimmed().isEmpty()) return;
  createPatientForSlot();
}

// Called by the rows view as cells come into sight. An index outside the current list gives no
// widget. No badge is set, so rows here show the bare avatar.
QWidget* PatientSelectionPage::buildEntry(int index, QWidget* parent) {
  const PatientItems& list = state().filteredPatients;
  if (index < 0 || index >= list.size()) return nullptr;
  const Shared<PatientWithDetails> item = list[index];
  QPointer<PatientSelectionPage> self(this);
  PatientRowInputs in;
  in.patient = item;
  in.nextAppointment = appointmentStartLabel(item->nextAppointment ? std::optional<DateTime>(item->nextAppointment->start)
                                                                   : std::nullopt);
  in.withTherapist = withTherapist_;
  in.today = QDate::currentDate();
  // The callback holds the patient itself, not the index, so a tap means the patient shown even if
  // the list has changed since.
  in.onTap = [self, item] {
    if (self) self->selectPatient(item);
  };
  return buildPatientRow(in, parent);
}

void PatientSelectionPage::resizeEvent(QResizeEvent* event) {
  ViewModelPageOf::resizeEvent(event);
  // Resizing does not go through render(), so the choice of button is made here as well.
  const bool narrow = ui::windowSizeOf(this).width() < kNarrowBelow;
  createTop_->setVisible(!narrow);
  createBottom_->setVisible(narrow);
}

void PatientSelectionPage::render() {
  const PatientSelectionState& s = state();
  // Set first, because the header and buildEntry() both go by it: with a single therapist the
  // column is left out of both.
  withTherapist_ = !onlyTherapistOrNull(s.therapists).has_value();
  const bool narrow = ui::windowSizeOf(this).width() < kNarrowBelow;
  createTop_->setVisible(!narrow);
  createBottom_->setVisible(narrow);
  // Cleared before the old bar is dropped, so that the member does not point to a deleted widget
  // while the filter is closed.
  filterBar_ = nullptr;
  dropLayoutWidgets(filterHost_);
  QPointer<PatientSelectionPage> self(this);
  if (s.showFilter) {
    // The model is both guard and receiver of the actions. The final false leaves out the close
    // button; here the search field's action toggles the panel.
    filterBar_ = new PatientFilterBar(patientFilterBarInputs(&model(), &model(), s.therapists, s.filteredBirthday,
                                                             s.filteredHasNextAppointment, s.selectedTherapistIds,
                                                             false));
    filterHost_->addWidget(filterBar_);
  }
  // Unlike the filter bar, the header is kept from one render to the next and rebuilt only when
  // the therapist column comes or goes.
  if (!header_ || headerWithTherapist_ != withTherapist_) {
    dropLayoutWidgets(headerHost_);
    header_ = new ui::ListTableHeader(patientTableColumns(withTherapist_, [self](const QString& key, bool ascending) {
      if (self) self->model().setSort(key, ascending);
    }));
    headerHost_->addWidget(header_);
    headerWithTherapist_ = withTherapist_;
  }
  const bool empty = s.filteredPatients.isEmpty();
  empty_->setVisible(empty);
  rows_->setVisible(!empty);
  // Runs for an empty list too, so that cells of the former result go. The builder may hold a
  // plain `this`, since the rows view is a descendant of the page.
  rows_->setRows(int(s.filteredPatients.size()), kSelectionRowHeight, 1,
                 [this](int i, QWidget* parent) { return buildEntry(i, parent); });
}

}  // namespace tolvane::patients
