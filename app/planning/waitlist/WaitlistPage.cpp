/*
 * Lists the live waitlist entries and starts booking, editing or deleting from a row. Streams of
 * entries, patients, therapists and matched ids feed the view model, whose callbacks copy the
 * state, replace one part and emit; a change makes the page rebuild its rows from that state. The
 * row actions hold a guarded pointer to the page and their own copy of the entry, since both page
 * and state can change while a dialog is open. The constructor sets up the row layout before the
 * view model, because render needs both.
 */
#include "planning/waitlist/WaitlistPage.h"

#include "appointments/BookingFollowUps.h"
#include "booking/BookSlot.h"
#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/Invoice.h"
#include "planning/waitlist/WaitlistEntryRemoval.h"
#include "shell/WindowCaptionBar.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/TherapistChip.h"
#include "ui/images/Avatars.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane {

namespace {

// Uses the navigator found from the widget and falls back to the root one; with neither, the route
// is dropped without a message.
void pushRoute(const QWidget* context, shell::RouteObject route) {
  shell::Navigator* navigator = shell::navigatorOf(context);
  if (!navigator) navigator = shell::rootNavigator();
  if (navigator) navigator->navigate(std::move(route));
}

QColor statusColour(WaitlistEntryStatus status) {
  switch (status) {
    case WaitlistEntryStatus::expired: return QColor(0xE0, 0x6A, 0x3B);
    case WaitlistEntryStatus::free: return QColor(0x3C, 0x9A, 0x5F);
    case WaitlistEntryStatus::waiting: return QColor(0x3B, 0x7D, 0xD8);
  }
  // Reached for a value outside the three enumerators; the result is then an invalid colour.
  return {};
}

// A row that reports taps outside its buttons.
class WaitlistRow : public QWidget {
 public:
  WaitlistRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The tap counts on release and inside the row, so a press that is dragged off the row before
    // letting go does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

WaitlistViewModel::WaitlistViewModel(WaitlistSources sources, ServiceLocator& locator)
    : BaseViewModel(WaitlistState{}, locator.get<ui::ToastService>()), sources_(std::move(sources)) {
  listen<QList<WaitlistEntry>>(
      sources_.entries,
      [this](const QList<WaitlistEntry>& entries) {
        WaitlistState next = state();
        // Deleted entries are dropped and the order is set here, so render can walk the list as it
        // stands.
        next.entries = orderedWaitlistEntries(entries, today());
        emit(next);
      },
      [this](std::exception_ptr e) {
        toast().showError(page(), QStringLiteral("Laden der Warteliste fehlgeschlagen."), e);
      });
  listen<QList<Patient>>(sources_.patients, [this](const QList<Patient>& patients) {
    WaitlistState next = state();
    next.patients.clear();
    for (const Patient& p : patients) {
      // Deleted patients are left out, so patientOf returns null for their entries: the row then
      // shows "Patient", and a tap ends in an error toast instead of a booking.
      if (!p.deleted) next.patients << p;
    }
    emit(next);
  });
  listen<QList<Therapist>>(sources_.therapists, [this](const QList<Therapist>& therapists) {
    WaitlistState next = state();
    next.therapists = therapists;
    emit(next);
  });
  listen<QSet<qint64>>(sources_.matched, [this](const QSet<qint64>& matched) {
    WaitlistState next = state();
    next.matchedEntryIds = matched;
    emit(next);
  });
}

// The conversion to local time comes before the cut to the date. At two hours ahead of UTC, 22:30
// UTC is already 00:30 of the next day, and that next day is the one wanted for expiry.
DateTime WaitlistViewModel::today() const { return (sources_.now ? sources_.now() : DateTime::now()).toLocal().dateOnly(); }

// The pointer leads into the current state's list, so it must not be kept across an emit or a
// co_await; look the patient up again or copy the record first.
const Patient* WaitlistViewModel::patientOf(const WaitlistEntry& entry) const {
  for (const Patient& p : state().patients) {
    if (p.id == entry.patientId) return &p;
  }
  return nullptr;
}

const Therapist* WaitlistViewModel::therapistById(std::optional<qint64> id) const {
  // An unset id ends here, so the comparison below runs with a real id. The returned pointer has
  // the same short life as the one from patientOf.
  if (!id) return nullptr;
  for (const Therapist& t : state().therapists) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

WaitlistPage::WaitlistPage(ServiceLocator& locator, QWidget* parent, std::function<DateTime()> now)
    : QWidget(parent), locator_(locator) {
  setObjectName(QStringLiteral("waitlist"));
  // The page's frame, as the other pages have it: the title bar with the way
  // back, and the main action in the action bar.
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(24, 0, 24, 16);

  auto* header = new QHBoxLayout();
  // The stretches 2, 2, 1, 1, 1 of the header cells must match those render gives the cells of a
  // row, or the columns no longer line up. The two empty headings hold the places of the edit and
  // delete columns.
  const auto head = [&](const QString& text, int stretch) {
    auto* label = new QLabel(text, content);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    header->addWidget(label, stretch);
  };
  head(QStringLiteral("Patient"), 2);
  head(QStringLiteral("Verfügbarkeit"), 2);
  head(QStringLiteral("Status"), 1);
  head(QString(), 1);
  head(QString(), 1);
  layout->addLayout(header);

  auto* scroll = new QScrollArea(content);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } "
                                       "QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* body = new QWidget();
  rows_ = new QVBoxLayout(body);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);

  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("WaitlistRoute");
  config.pageTitle = QStringLiteral("Warteliste");
  config.pageBody = content;
  config.primaryLabel = QStringLiteral("Warteeintrag erstellen");
  config.primaryIcon = ui::IconGlyph{0xE145};  // add
  config.onPrimary = [this] {
    shell::PatientSelectionRouteArgs args;
    args.forWaitlist = true;
    pushRoute(this, shell::PatientSelectionRoute(std::move(args)));
  };
  auto* frame = new shell::PageFrame(std::move(config), nullptr, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);

  WaitlistSources sources;
  auto entities = locator.get<EntityRepository>();
  sources.entries = entities->watchAll<WaitlistEntry>();
  sources.patients = entities->watchAll<Patient>();
  sources.therapists = entities->watchAll<Therapist>();
  // Without the service attention_ stays null, and tapRow then opens the finder for every row. The
  // pointer owns nothing, so the service has to outlive the page.
  if (locator.isRegistered<PatientAttentionService>()) {
    attention_ = locator.get<PatientAttentionService>().get();
    sources.matched = attention_->watch();
  }
  sources.now = now ? std::move(now) : [] { return DateTime::now(); };
  viewModel_ = std::make_unique<WaitlistViewModel>(std::move(sources), locator);
  viewModel_->setContext(this);
  connect(viewModel_.get(), &ui::ViewModelBase::changed, this, [this] { render(); });
  // The names follow the practice's order when it changes.
  nameOrder_ = shell::lastNameFirst().changes().listen([self = QPointer<WaitlistPage>(this)](const bool&) {
    if (self) self->render();
  });
  // Draws the first state directly, because anything the view model emitted in its constructor
  // came before the connection above.
  render();
}

// Rebuilds the whole list on each change; no row is updated in place. Statuses are worked out anew
// here from the matched ids and the current day, so nothing about a row needs to be stored between
// calls.
void WaitlistPage::render() {
  while (QLayoutItem* item = rows_->takeAt(0)) {
    // takeAt hands over the layout item but not its widget, so both are disposed of here.
    // deleteLater keeps a row alive until an event handler still running in it has returned. The
    // closing stretch is an item without a widget, hence the check.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const WaitlistState& st = viewModel_->state();
  const DateTime today = viewModel_->today();
  if (st.entries.isEmpty()) {
    auto* empty = new QLabel(QStringLiteral("Noch keine Warteeinträge."), rows_->parentWidget());
    empty->setAlignment(Qt::AlignCenter);
    rows_->addWidget(empty);
  }
  QPointer<WaitlistPage> self(this);
  for (const WaitlistEntry& entry : st.entries) {
    auto* row = new WaitlistRow(
        [self, entry] {
          if (self) (void)self->tapRow(entry);
        },
        rows_->parentWidget());
    row->setObjectName(QStringLiteral("waitlist_row"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 8, 0, 8);
    h->setSpacing(8);
    const WaitlistEntryStatus status = waitlistEntryStatus(entry, st.matchedEntryIds, today);
    const Patient* known = viewModel_->patientOf(entry);
    QString name = waitlistPatientText(entry, known, shell::lastNameFirst().state());
    // A free entry gets a coloured dot, which needs HTML. Escaping comes first, so that characters
    // of a name are not read as markup and the "&" of the added "&nbsp;" is not escaped in turn.
    // HTML folds runs of spaces, so "  •  Dringend" becomes "&nbsp;&nbsp;•&nbsp;&nbsp;Dringend" to
    // keep its gaps.
    if (status == WaitlistEntryStatus::free) name = QStringLiteral("<span style='color:#E06A3B'>●</span> ") +
                                                         name.toHtmlEscaped().replace(QStringLiteral("  "), QStringLiteral("&nbsp;&nbsp;"));
    // The patient's picture (or initials) beside the name; the cell is a
    // place to tap the row like any other.
    auto* patientCell = new QWidget(row);
    patientCell->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* cellRow = new QHBoxLayout(patientCell);
    cellRow->setContentsMargins(0, 0, 0, 0);
    cellRow->setSpacing(8);
    ui::PatientAvatarParams avatar;
    // For an unknown patient the avatar's patient is left unset.
    if (known) avatar.patient = *known;
    avatar.size = 32;
    auto* picture = new ui::PatientAvatar(std::move(avatar), patientCell);
    picture->setObjectName(QStringLiteral("waitlist_avatar"));
    cellRow->addWidget(picture);
    auto* patient = new QLabel(name, patientCell);
    patient->setObjectName(QStringLiteral("waitlist_patient"));
    // Names that were not escaped above are set as plain text; with QLabel's automatic detection a
    // name that looks like markup would be rendered as such.
    patient->setTextFormat(status == WaitlistEntryStatus::free ? Qt::RichText : Qt::PlainText);
    // A rich-text label takes the presses on it (for its links).
    patient->setAttribute(Qt::WA_TransparentForMouseEvents);
    cellRow->addWidget(patient, 1);
    h->addWidget(patientCell, 2);
    auto* availability = new QLabel(waitlistAvailabilityText(entry, st.therapists), row);
    availability->setWordWrap(true);
    h->addWidget(availability, 2);
    // The status chip, left-aligned in its column (a tap on it is a tap on the row).
    auto* statusCell = new QWidget(row);
    auto* statusRow = new QHBoxLayout(statusCell);
    statusRow->setContentsMargins(0, 0, 0, 0);
    ui::Pill* chip = ui::makeStatusChip(waitlistStatusLabel(status), statusColour(status), std::nullopt, false, false,
                                        waitlistStatusTooltip(status), 1, statusCell);
    chip->setObjectName(QStringLiteral("waitlist_status"));
    statusRow->addWidget(chip);
    statusRow->addStretch(1);
    h->addWidget(statusCell, 1);
    // The edit and delete icon buttons, each in its column.
    const auto iconCell = [&](ui::IconGlyph icon, const QString& tooltip, const char* name, std::function<void()> onPressed) {
      auto* cell = new QWidget(row);
      auto* cellLayout = new QHBoxLayout(cell);
      cellLayout->setContentsMargins(0, 0, 0, 0);
      ui::IconButtonParams p;
      p.icon = icon;
      p.tooltip = tooltip;
      p.onPressed = std::move(onPressed);
      auto* button = new ui::IconActionButton(p, cell);
      button->setObjectName(QString::fromLatin1(name));
      // The button shows just an icon, so the tooltip text also serves as its name for screen
      // readers.
      button->setAccessibleName(tooltip);
      cellLayout->addWidget(button);
      cellLayout->addStretch(1);
      h->addWidget(cell, 1);
    };
    iconCell(ui::IconGlyph{0xE3C9}, QStringLiteral("Bearbeiten"), "waitlist_edit", [self, entry] {  // edit
      if (!self) return;
      shell::WaitlistEntryRouteArgs args;
      args.entryId = entry.id;
      pushRoute(self, shell::WaitlistEntryRoute(std::move(args)));
    });
    iconCell(ui::icons::deleteIcon, QStringLiteral("Löschen"), "waitlist_delete", [self, entry] {
      if (self) (void)self->deleteEntry(entry);
    });
    rows_->addWidget(row);
    auto* line = new QFrame(rows_->parentWidget());
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#E2E2E6;"));
    // The separator sits in the same layout as the rows, so the clearing loop at the top removes
    // it with them.
    rows_->addWidget(line);
  }
  // Takes up the spare height, so that a short list stays at the top.
  rows_->addStretch(1);
}

// Takes the entry by value because the coroutine runs on after the caller's own copy may be gone.
// It books the free slot directly if the patient and a prescription are found; otherwise it leads
// to the finder, the planning hook or an error toast.
QCoro::Task<void> WaitlistPage::tapRow(WaitlistEntry entry) {
  QPointer<WaitlistPage> self(this);
  const bool matched = entry.id && viewModel_->state().matchedEntryIds.contains(*entry.id);
  // The matched set only says that a slot was found at some point; the slot itself is asked for
  // now and may come back empty. The condition groups as (matched && attention_) ? ... : ..., so
  // the service is not touched when it is null.
  const std::optional<WaitlistSlot> slot = matched && attention_ ? attention_->nextFreeSlot(entry) : std::nullopt;
  if (!slot) {
    openFinder(entry);
    co_return;
  }
  ui::AppDialogParams params;
  params.title = QStringLiteral("Termin erstellen?");
  // An unknown patient or therapist is allowed here; the question then uses general words or
  // leaves the therapist out.
  params.message = waitlistBookingQuestion(viewModel_->patientOf(entry), *slot, viewModel_->therapistById(slot->therapistId));
  params.confirmLabel = QStringLiteral("Termin erstellen");
  params.confirmIcon = ui::icons::check;
  const auto answer = co_await ui::showAppDialog(this, std::move(params));
  // The page may have been destroyed while the dialog was open, so self is tested before any
  // member is used. Both a "no" and a dialog closed without an answer end the flow.
  if (!self || answer != std::optional<bool>(true)) co_return;
  // Looked up after the dialog, since the patient list may have been replaced in the meantime.
  const Patient* known = viewModel_->patientOf(entry);
  if (!known) {
    viewModel_->toastService().showError(this, QStringLiteral("Patient konnte nicht geladen werden."), nullptr);
    co_return;
  }
  // A copy, so the steps after the next co_await do not depend on the state's list.
  const PatientWithDetails patient = withDetails(*known);
  std::optional<PrescriptionWithDetails> prescription;
  if (attention_) {
    QList<PrescriptionWithDetails> own;
    for (const Shared<PrescriptionWithDetails>& p : attention_->snapshot().prescriptions) {
      // Narrows the snapshot to this patient's prescriptions that are not deleted; the choice
      // below is made among these.
      if (p->prescription->patientId == entry.patientId && !p->prescription->deleted) own << *p;
    }
    const DateTime now = DateTime::now();
    prescription = activePrescriptionOfType(attention_->snapshot().invoices, own, AppointmentType::physiotherapie, now);
    // Physiotherapy is tried first; only if that gives nothing is the search repeated without
    // naming a type.
    if (!prescription) prescription = activePrescriptionOfType(attention_->snapshot().invoices, own, std::nullopt, now);
  }
  if (!prescription) {
    // Without a bookable prescription the prescription page comes first,
    // carrying the slot on to the finder.
    shell::PatientPlanningRequest request;
    request.preSelectedStart = slot->start;
    request.preSelectedTherapistId = slot->therapistId;
    request.initialAvailability = entry.availabilityText;
    request.waitlistEntryId = entry.id;
    planFor(patient, request);
    co_return;
  }
  BookingContext context{this, &locator_, {}, {}};
  QSet<qint64> prescriptionIds;
  prescriptionIds.insert(prescription->prescription->id.value_or(0));
  const bool goOn = co_await confirmOpenCoPayments(context, known->id, prescriptionIds);
  // Another wait lies behind this line, so the page is checked again before locator_ and window()
  // are read.
  if (!self || !goOn) co_return;
  const QString origin = QString::fromLatin1("waitlist");
  SlotBooking booking{*prescription, patient, slot->therapistId, slot->start, std::nullopt, false};
  // A booking closes the pages above the navigator's first one, this page
  // among them: what follows it reads nothing of the page.
  ServiceLocator& locator = locator_;
  const QPointer<QWidget> root = window();
  const std::optional<qint64> entryId = entry.id;
  const bool booked = co_await bookSlotOnce(context, std::move(booking), origin);
  // The entry goes only after a completed booking; a booking that was broken off leaves the
  // patient on the waitlist. There is deliberately no test of self here, as the page may be gone
  // and the removal must still run.
  if (booked) co_await removeWaitlistEntryAfterBooking(locator, entryId, root);
}

PatientWithDetails WaitlistPage::withDetails(const Patient& patient) const {
  PatientWithDetails out;
  out.patient = patient;
  if (const Therapist* assigned = viewModel_->therapistById(patient.therapistId)) {
    // The therapist is copied into its own shared record, so the result stays valid when the state
    // changes. It stays unset if the patient has no therapist or the id is not in the list.
    out.therapist = std::make_shared<const Therapist>(*assigned);
  }
  return out;
}

void WaitlistPage::planFor(const PatientWithDetails& patient, const shell::PatientPlanningRequest& request) {
  // The opener is a replaceable hook; while none is set, the request is logged and no page opens.
  if (!shell::patientPlanningOpener()) {
    log(QStringLiteral("⚠️ Terminplanung des Patienten nicht verfügbar."));
    return;
  }
  shell::patientPlanningOpener()(this, patient, request);
}

void WaitlistPage::openFinder(const WaitlistEntry& entry) {
  const Patient* known = viewModel_->patientOf(entry);
  if (!known) {
    viewModel_->toastService().showError(this, QStringLiteral("Patient konnte nicht geladen werden."), nullptr);
    return;
  }
  // The finder with the patient's bookable prescription (of the preferred
  // therapist's kind), the first proposal chosen; without one the
  // prescription page first.
  shell::PatientPlanningRequest request;
  request.initialAvailability = entry.availabilityText;
  request.preSelectedTherapistId = entry.preferredTherapistId;
  // One or two weeks, depending on whether the entry's validity runs past this Sunday.
  request.waitlistWeeks = finderWeeksForEntry(entry, viewModel_->today());
  request.waitlistEntryId = entry.id;
  planFor(withDetails(*known), request);
}

QCoro::Task<void> WaitlistPage::deleteEntry(WaitlistEntry entry) {
  // An entry without an id cannot be addressed in the repository, so not even the question is
  // asked.
  if (!entry.id) co_return;
  QPointer<WaitlistPage> self(this);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Warteeintrag löschen");
  params.message = QStringLiteral("Eintrag wirklich von der Warteliste löschen?");
  params.confirmLabel = QStringLiteral("Löschen");
  params.destructive = true;
  const auto answer = co_await ui::showAppDialog(this, std::move(params));
  if (!self || answer != std::optional<bool>(true)) co_return;
  const bool deleted = co_await locator_.get<EntityRepository>()->softDelete<WaitlistEntry>(*entry.id);
  // Checked before the result is looked at, because both outcomes show a toast through the page's
  // view model.
  if (!self) co_return;
  if (!deleted) {
    viewModel_->toastService().showError(this, QStringLiteral("Warteeintrag konnte nicht gelöscht werden."), nullptr);
    co_return;
  }
  try {
    // Runs only after the soft delete succeeded, so a failed delete leaves the local row in place.
    // An exception here is logged and the success message still follows.
    locator_.get<db::WaitlistEntryDao>()->deleteByIds({*entry.id});
  } catch (...) {
    log(QStringLiteral("⚠️ Lokaler Warteeintrag nicht gelöscht: ") + errorText(std::current_exception()));
    // The entry is deleted on the server, which is what counts; the local copy's delete changes nothing of that.
  }
  // Nothing here takes the row off the screen; the list changes when the watched entries emit
  // again.
  viewModel_->toastService().showInfo(this, QStringLiteral("Warteeintrag gelöscht."), std::nullopt);
}

}  // namespace tolvane
