/*
 * Turns a stream of appointments plus the calendar's therapists, search text and clock into a
 * list, and lets that list be exported or printed. New items, a host change, a new insurance scope
 * and the start or end of a print all lead to render(), which recomputes listed_, hands the list
 * view fresh parameters and updates the buttons. exportCsv() and printList() are coroutines that
 * copy listed_ before they wait and check a QPointer afterwards, because the page may be destroyed
 * meanwhile. buildAllAppointmentsRow() makes one row's widgets from its arguments and the shared
 * name order, and keeps no link to the page.
 */
#include "planning/list/AllAppointmentsPage.h"

#include "calendarevents/CalendarFormats.h"
#include "calendarevents/CalendarNotifiers.h"
#include "daylist/AppointmentListView.h"
#include "hooks/CalendarHooks.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "planning/finder/PlannerGrid.h"
#include "planning/list/AppointmentPrintService.h"
#include "appointments/AppointmentTileTexts.h"
#include "model/DomainRules.h"
#include "shell/ProcessState.h"
#include "tiles/AppointmentTileModel.h"
#include "ui/theme/Icons.h"
#include "ui/feedback/FileSaving.h"
#include "ui/components/Components.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/TherapistChip.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/Launch.h"
#include "ui/routes/Routes.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// Sizes in pixels, as the kit's texts are given.
QLabel* rowText(const QString& text, double pixels, int weight, QWidget* parent, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont f = label->font();
  // Pixel sizes are whole numbers, so 13.5 becomes 14; lround rounds halves away from zero.
  f.setPixelSize(int(std::lround(pixels)));
  f.setWeight(QFont::Weight(weight));
  label->setFont(f);
  return label;
}

// At most two lines of `label`'s text, the rest cut with an ellipsis.
void atMostTwoLines(QLabel* label, int width) {
  label->setWordWrap(true);
  const QFontMetrics m(label->font());
  label->setMaximumHeight(2 * m.lineSpacing() + 2);
  // A width of 0 means the final width is unknown: only the height is capped then and the text
  // stays whole.
  if (width > 0) {
    const QString full = label->text();
    QString shown = full;
    // Drops one character at a time until the wrapped text is no higher than two lines; at least
    // one character stays. The tall rectangle only gives the wrapping room and sets no limit
    // itself.
    while (shown.size() > 1 && m.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown).height() >
                                   2 * m.lineSpacing() + 1)
      shown.chop(1);
    if (shown != full) label->setText(shown.trimmed() + QString::fromUtf8("…"));
  }
}

// Keeps a one-line label's text cut to its width with an ellipsis, the
// whole text as tooltip while cut: every row of the list is as high as one.
class ElideToWidth : public QObject {
 public:
  // The label is the parent, so the filter lives exactly as long as the label and callers need not
  // keep the pointer.
  ElideToWidth(QLabel* label, QString full) : QObject(label), full_(std::move(full)) {
    label->setWordWrap(false);
    label->setMinimumWidth(0);
    // With the Ignored policy the text's own width no longer drives the layout. Otherwise a long
    // text would claim its full width, and each cut text would change the size hint it was cut
    // for.
    label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    label->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      auto* label = static_cast<QLabel*>(watched);
      // Cuts from the stored full text rather than from the label's current one, so a label that
      // grows again gets its words back.
      const QString shown = label->fontMetrics().elidedText(full_, Qt::ElideRight, label->width());
      // Setting the text only when it differs avoids a needless layout pass on every resize.
      if (label->text() != shown) label->setText(shown);
      label->setToolTip(shown == full_ ? QString() : full_);
    }
    // The event is only observed; the label still has to handle its own resize.
    return false;
  }

 private:
  QString full_;
};

}  // namespace

QWidget* buildAllAppointmentsRow(const Shared<AppointmentWithDetails>& item, const DateTime& now, bool compact,
                                 std::optional<InsuranceScope> scope, const QString& cardHelp) {
  const Appointment& a = item->appointment;
  // Read once, so that patient and therapist follow the same name order within a row.
  const bool lastFirst = shell::lastNameFirst().state();
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("all_appointments_row"));
  row->setAccessibleName(QStringLiteral("Termin in der Liste"));

  // The time block.
  auto* time = new QWidget(row);
  time->setObjectName(QStringLiteral("all_appointments_time"));
  time->setAccessibleName(QStringLiteral("Uhrzeit"));
  auto* timeColumn = new QVBoxLayout(time);
  timeColumn->setContentsMargins(0, compact ? 0 : 11, 0, 0);
  timeColumn->setSpacing(2);
  const DateTime start = a.start.toLocal();
  const DateTime end = a.end.toLocal();
  timeColumn->addWidget(
      rowText(tileTimeText(start) + QStringLiteral(" – ") + tileTimeText(end), 14, 500, time, "all_appointments_span"));
  // Whole minutes from microseconds: 09:00 to 09:30 is 1,800,000,000 / 60,000,000 = 30. Part
  // minutes are dropped, and an end before the start gives 0 instead of a negative length.
  const qint64 minutes = std::max<qint64>(0, (a.end.microsecondsSinceEpoch() - a.start.microsecondsSinceEpoch()) / 60000000);
  QLabel* length = rowText(QString::number(minutes) + QStringLiteral(" Min."), 12, 400, time, "all_appointments_minutes");
  length->setStyleSheet(QStringLiteral("color:#6B7772;"));
  timeColumn->addWidget(length);
  if (!compact) timeColumn->addStretch(1);
  // The spoken form leaves the hour unpadded and pads the minute to two digits, as in "9:05".
  const auto clock = [](const DateTime& t) { return QStringLiteral("%1:%2").arg(t.hour()).arg(t.minute(), 2, 10, QLatin1Char('0')); };
  time->setAccessibleDescription(formatWeekdayDate(start) + QStringLiteral(", ") + clock(start) + QStringLiteral(" bis ") +
                                 clock(end) + QString::fromUtf8(" — ") + QString::number(minutes) +
                                 QStringLiteral(" Minuten Behandlungszeit."));

  // The card on the therapist's colour.
  auto* card = new QFrame(row);
  card->setObjectName(QStringLiteral("all_appointments_card"));
  card->setCursor(Qt::PointingHandCursor);
  card->setAccessibleName(QStringLiteral("Termin in der Liste"));
  card->setAccessibleDescription(cardHelp);
  const QColor colour = finderTherapistColor(item->therapist ? std::optional<Therapist>(*item->therapist) : std::nullopt);
  // The object-name selector keeps the coloured background and the rounding on the card itself. A
  // plain QFrame rule would also match its labels, since QLabel is a QFrame. Labels that need
  // other colours set their own style sheet, which wins over this inherited one.
  card->setStyleSheet(QStringLiteral("#all_appointments_card{background:%1;border-radius:10px;} "
                                     "#all_appointments_card QLabel{color:white;background:transparent;}")
                          .arg(colour.name()));
  const QString patientName =
      item->patient ? personNameInOrder(item->patient->firstName, item->patient->lastName, lastFirst) : QString();
  auto* patientLine = new QWidget(card);
  patientLine->setObjectName(QStringLiteral("all_appointments_patient_line"));
  auto* patientRow = new QHBoxLayout(patientLine);
  patientRow->setContentsMargins(0, 0, 0, 0);
  patientRow->setSpacing(8);
  // Statutory is the rule in such a practice: only the others are marked.
  const std::optional<InsuranceBadge> insurance =
      insuranceBadgeFor(item->patient ? item->patient->insuranceType : std::nullopt, item->prescriptionFormType(),
                        item->prescriptionInsuredType(), scope);
  // No badge at all and the letter "G" both leave the name without a mark; the width chosen for
  // the name further down repeats this condition and must change with it.
  if (insurance && insurance->letter != QLatin1String("G")) {
    QLabel* mark = rowText(insurance->letter, 11, 600, patientLine, "all_appointments_insurance");
    // 20 px square with the 10 px radius of the style sheet below makes a full circle.
    mark->setFixedSize(20, 20);
    mark->setAlignment(Qt::AlignCenter);
    mark->setToolTip(insurance->label);
    mark->setStyleSheet(QStringLiteral("#all_appointments_insurance{background:white;border-radius:10px;color:%1;}")
                            .arg(insurance->color.name()));
    patientRow->addWidget(mark, 0, Qt::AlignVCenter);
  }
  QLabel* patient = rowText(patientName, 15, 500, patientLine, "all_appointments_patient");
  patientRow->addWidget(patient, 1);
  const QString full = treatmentNamesText(*item);
  // The full names are kept beside the shown ones, because the compact text may be shorter and
  // then needs the full one as its tooltip.
  const QString shown = treatmentNamesText(*item, compact);
  QLabel* treatments = rowText(shown == QLatin1String("-") ? QStringLiteral("Keine Behandlung hinterlegt") : shown, 13.5,
                               400, card, "all_appointments_treatments");
  // "-" is the text for an appointment without treatments; it is compared before being replaced,
  // so the italics follow the same test as the wording.
  if (shown == QLatin1String("-")) {
    QFont f = treatments->font();
    f.setItalic(true);
    treatments->setFont(f);
  }
  treatments->setStyleSheet(QStringLiteral("color:rgba(255,255,255,230);"));
  if (compact && shown != full) treatments->setToolTip(full);
  treatments->setWordWrap(true);

  auto* therapistLine = new QWidget(card);
  therapistLine->setObjectName(QStringLiteral("all_appointments_therapist_line"));
  auto* therapistRow = new QHBoxLayout(therapistLine);
  therapistRow->setContentsMargins(0, 0, 0, 0);
  therapistRow->setSpacing(4);
  auto* personIcon = new QLabel(QString::fromUcs4(&ui::icons::person.codePoint, 1), therapistLine);
  personIcon->setFont(ui::iconFont(ui::icons::person.style, 16));
  therapistRow->addWidget(personIcon, 0, Qt::AlignTop);
  const QString therapistName =
      item->therapist ? personNameInOrder(item->therapist->firstName, item->therapist->lastName, lastFirst) : QString();
  QLabel* therapist = rowText(therapistName, 13, 400, therapistLine, "all_appointments_therapist");
  therapistRow->addWidget(therapist, 1);

  QLabel* badge = rowText(appointmentStateLabel(a, now), 10, 600, card, "all_appointments_badge");
  badge->setToolTip(AppointmentHintBadge::tooltipText(a, now));
  badge->setStyleSheet(QStringLiteral("color:white;background:%1;border-radius:8px;padding:1px 8px;")
                           .arg(AppointmentHintBadge::color(a, now).name()));

  // The widgets above are the same for both forms; only their arrangement differs from here on.
  // Every one of them has to be placed in both branches, or it would lie unmanaged at its parent's
  // corner.
  if (compact) {
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(time);
    column->addWidget(card);
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(6);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addWidget(patientLine, 1);
    top->addWidget(badge, 0, Qt::AlignTop);
    lines->addLayout(top);
    lines->addWidget(treatments);
    lines->addWidget(therapistLine);
    // These widths follow the window in the compact form, so only the height is limited.
    atMostTwoLines(patient, 0);
    atMostTwoLines(therapist, 0);
  } else {
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    time->setFixedWidth(112);
    line->addWidget(time);
    line->addWidget(card, 1);
    auto* cells = new QHBoxLayout(card);
    cells->setContentsMargins(14, 10, 14, 10);
    cells->setSpacing(16);
    patientLine->setFixedWidth(200);
    // 172 is the 200 px line less the 20 px mark and the 8 px spacing; without a mark the name has
    // all 200.
    atMostTwoLines(patient, insurance && insurance->letter != QLatin1String("G") ? 172 : 200);
    cells->addWidget(patientLine);
    // Turns off the word wrap set above, so this cell stays one line high. It takes the text as
    // already chosen, including the wording for no treatments.
    new ElideToWidth(treatments, treatments->text());
    cells->addWidget(treatments, 1);
    therapistLine->setFixedWidth(170);
    // 150 is the 170 px line less the 16 px icon and the 4 px spacing.
    atMostTwoLines(therapist, 150);
    cells->addWidget(therapistLine);
    auto* badgeCell = new QWidget(card);
    badgeCell->setFixedWidth(150);
    auto* badgeRow = new QHBoxLayout(badgeCell);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the badge to the right edge, while the fixed cell width keeps the columns
    // aligned from row to row whatever the badge says.
    badgeRow->addStretch(1);
    badge->setParent(badgeCell);
    badgeRow->addWidget(badge);
    cells->addWidget(badgeCell);
  }
  return row;
}

AllAppointmentsPage::AllAppointmentsPage(CalendarListHost& calendar, Stream<SharedList<AppointmentWithDetails>> appointments,
                                         QWidget* parent, std::shared_ptr<AppointmentPrintService> printer)
    : QWidget(parent), calendar_(calendar), printer_(std::move(printer)) {
  setObjectName(QStringLiteral("AllAppointmentsPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new AppointmentListView(AppointmentListParams{}, this);
  layout->addWidget(list_);
  // The two actions float over the list's bottom on a frosted, fully
  // rounded panel; the list keeps room below its last row for it.
  auto* actions = new QWidget;
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(8);
  export_ = new QPushButton(QStringLiteral("Exportieren"), actions);
  actionRow->addWidget(export_);
  ui::FrostedPanelParams frost;
  frost.padding = QMargins(12, 6, 12, 6);
  frost.alpha = 230;
  frost.blurRadius = 4;
  // Half the panel's height: the button's height plus 6 px padding above and below. A 32 px button
  // gives (32 + 12) / 2 = 22.
  frost.cornerRadius = (export_->sizeHint().height() + 12) / 2.0;  // fully rounded ends
  bar_ = new ui::FrostedPanel(frost, actions, this);
  bar_->setObjectName(QStringLiteral("all_appointments_bar"));
  export_->setObjectName(QStringLiteral("all_appointments_export"));
  QPointer<AllAppointmentsPage> self(this);
  // The task's result is dropped here, since success and a failed write are reported by toasts
  // inside exportCsv().
  connect(export_, &QPushButton::clicked, this, [self] {
    if (self) (void)self->exportCsv();
  });
  if (printer_) {
    print_ = new QPushButton(QStringLiteral("Drucken"), actions);
    print_->setObjectName(QStringLiteral("all_appointments_print"));
    actionRow->addWidget(print_);
    connect(print_, &QPushButton::clicked, this, [self] {
      if (self) ui::launch(self->printList(), self);
    });
    // Control+P and Meta+P print while the button could.
    ui::ShortcutBinding printKeys;
    printKeys.activators = ui::primaryModifierActivators(Qt::Key_P);
    printKeys.callback = [self] {
      // Repeats the button's own condition, so the keys do nothing for an empty list or during a
      // running print; false reports that nothing was started.
      if (!self || !self->print_ || !self->print_->isEnabled()) return false;
      ui::launch(self->printList(), self);
      return true;
    };
    new ui::ShortcutScope(this, {printKeys});
  }
  // Subscribed only after the list, the bar and the buttons exist, because render() uses them and
  // may run as soon as a value arrives. An error on the stream is ignored and leaves the last
  // shown list standing.
  appointments_ = appointments.listen(
      [this](const SharedList<AppointmentWithDetails>& items) {
        // Set with the first list, even an empty one, so that "nothing there" can be told from
        // "not arrived yet".
        loaded_ = true;
        memo_.setAppointments(items);
        render();
      },
      [](std::exception_ptr) {});
  connect(&calendar_.listChanges(), &ui::ViewModelBase::changed, this, [this] { render(); });
  // The practice's scope arrives with its office row, often after the list.
  insuranceScope_ = calendar_.listNotifiers().officeInsuranceScope.changes().listen(
      [this](const std::optional<InsuranceScope>&) { render(); }, [](std::exception_ptr) {});
  // Shows the page in its not yet loaded state without waiting for the streams.
  render();
}

// The page holds the calendar by reference and still uses it here, so the calendar must outlive
// the page.
AllAppointmentsPage::~AllAppointmentsPage() { calendar_.listNotifiers().listedAppointmentCount.emit(std::nullopt); }

void AllAppointmentsPage::render() {
  QSet<qint64> therapistIds;
  for (const Therapist& t : calendar_.listTherapists()) {
    // Therapists without an id cannot be matched to appointments by id and are left out of the
    // filter.
    if (t.id) therapistIds.insert(*t.id);
  }
  const QString search = calendar_.listFilterText();
  const DateTime now = calendar_.listNow();
  // listed_ is replaced on every pass and is also what export and print read, so both act on the
  // rows last shown.
  listed_ = memo_.listed(therapistIds, search, now);
  AppointmentListParams params;
  params.appointments = listed_;
  params.loaded = loaded_;
  // A search of blanks alone does not count as a filter, but a single therapist with an id does.
  params.filterActive = !search.trimmed().isEmpty() || !therapistIds.isEmpty();
  const std::optional<InsuranceScope> scope = calendar_.listNotifiers().officeInsuranceScope.state();
  // now and scope are copied, so all rows built from one pass are judged by the same moment.
  // params.now below asks the calendar afresh at each call instead.
  params.rowBuilder = [this, now, scope](const Shared<AppointmentWithDetails>& item, bool compact) {
    return buildAllAppointmentsRow(item, now, compact, scope, calendar_.listDescribeAppointment(*item));
  };
  params.now = [this] { return calendar_.listNow(); };
  params.onOpen = [this](const AppointmentWithDetails& item) { calendar_.listOpenAppointment(item); };
  params.dayHeaderFor = [this](const DateTime& day) { return calendar_.listDayHeader(day); };
  list_->setParams(std::move(params));
  export_->setEnabled(!listed_.isEmpty());
  if (print_) {
    print_->setText(printing_ ? QString::fromUtf8("Wird gedruckt …") : QStringLiteral("Drucken"));
    print_->setEnabled(!listed_.isEmpty() && !printing_);
    placeButtons();  // the label's width changes with it
  }
  // No value until the first list has arrived; after that 0 really means an empty list.
  const std::optional<int> count = loaded_ ? std::optional<int>(int(listed_.size())) : std::nullopt;
  // Emits only on a change, and not from inside render(), so listeners do not run in the middle of
  // a pass. The page may be gone by the time the frame is done, hence the guarded pointer.
  if (calendar_.listNotifiers().listedAppointmentCount.state() != count) {
    QPointer<AllAppointmentsPage> self(this);
    ui::runAfterFrame(this, [self, count] {
      if (self) self->calendar_.listNotifiers().listedAppointmentCount.emit(count);
    });
  }
}

// The bar belongs to no layout, so its place has to be worked out again on each resize.
void AllAppointmentsPage::resizeEvent(QResizeEvent*) { placeButtons(); }

void AllAppointmentsPage::placeButtons() {
  // The panel centred, 16 above the bottom.
  bar_->adjustSize();
  const QSize size = bar_->sizeHint();
  // On a page of 800 × 600 a panel of 200 × 44 goes to x = 300, y = 540.
  bar_->setGeometry((width() - size.width()) / 2, height() - size.height() - 16, size.width(), size.height());
  // Keeps the panel above the list, which fills the whole page.
  bar_->raise();
}

QCoro::Task<void> AllAppointmentsPage::printList() {
  if (printing_ || !printer_) co_return;
  // Set before render(), so the button is disabled and relabelled before the first wait, and a
  // second call returns at the check above.
  printing_ = true;
  render();
  QPointer<AllAppointmentsPage> self(this);
  const std::shared_ptr<AppointmentPrintService> printer = printer_;
  CalendarListHost* calendar = &calendar_;
  // Rows, search and therapists are read together before the wait. A render() during printing may
  // replace listed_, and the printed heading must still belong to the printed rows.
  const AppointmentRows shown = listed_;
  const QString search = calendar_.listFilterText();
  const QString therapists = appointmentListTherapistLabel(calendar_.listTherapists());
  bool ok = false;
  std::exception_ptr error;
  try {
    QCoro::Task<bool> printing = printer->printAppointments(QPointer<QWidget>(this), shown, search, therapists);
    ok = co_await std::move(printing);
  } catch (...) {
    // A thrown error and a plain false end in the same toast; only the thrown one has an exception
    // to pass along.
    error = std::current_exception();
  }
  // Once the page is destroyed its members must not be touched, so there is neither a reset nor a
  // toast.
  if (!self) co_return;
  printing_ = false;
  if (!ok) calendar->listToasts().showError(this, QStringLiteral("Drucken der Termine fehlgeschlagen."), error);
  // Brings back the button's normal label and enables it again if the list still has rows.
  render();
}

QCoro::Task<bool> AllAppointmentsPage::exportCsv() {
  QPointer<AllAppointmentsPage> self(this);
  const DateTime now = calendar_.listNow();
  const AppointmentRows shown = listed_;
  // The CSV is built before the file dialog opens, so it holds the list as it stood at the click,
  // however long the dialog stays open.
  const QByteArray bytes = buildAppointmentsCsv(shown, now);
  const QString title = QString::fromUtf8("Termine exportieren");
  const QString name = appointmentsExportFileName(QDate(now.year(), now.month(), now.day()), QString::fromLatin1("csv"));
  const QStringList extensions{QString::fromLatin1("csv")};
  const std::optional<QString> path = co_await ui::showSaveFileDialog(QPointer<QWidget>(this), title, name, extensions);
  // A cancelled dialog ends quietly: no file is touched and no toast appears.
  if (!self || !path) co_return false;
  // A failed write is shown here rather than left to the global handler.
  QFile file(*path);
  const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
  file.close();
  if (!written) {
    calendar_.listToasts().showError(this, QString::fromUtf8(kAppointmentsExportFailedText), nullptr);
    co_return false;
  }
  // Counts the copied rows that were exported, not listed_, which may have changed while the
  // dialog was open.
  calendar_.listToasts().showInfo(this, appointmentsExportedText(int(shown.size())), std::nullopt);
  co_return true;
}

}  // namespace tolvane
