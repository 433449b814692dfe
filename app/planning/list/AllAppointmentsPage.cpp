#include "planning/list/AllAppointmentsPage.h"

#include "calendarevents/CalendarNotifiers.h"
#include "daylist/AppointmentListView.h"
#include "hooks/CalendarHooks.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "planning/finder/PlannerGrid.h"
#include "planning/list/AppointmentPrintService.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/TherapistChip.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/Launch.h"
#include "ui/routes/Routes.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane {

QWidget* buildAllAppointmentsRow(const Shared<AppointmentWithDetails>& item, const DateTime& now) {
  const Appointment& a = item->appointment;
  const QString named = treatmentNamesText(*item);
  const QString treatments = named == QLatin1String("-") ? QStringLiteral("Keine Behandlung hinterlegt") : named;
  const QString text = tileTimeText(a.start.toLocal()) + QStringLiteral("–") + tileTimeText(a.end.toLocal()) +
                       QStringLiteral("   ") +
                       (item->patient ? (item->patient->firstName + QLatin1Char(' ') + item->patient->lastName).trimmed()
                                      : QString()) +
                       QStringLiteral("  ·  ") + (item->therapist ? ui::therapistFullName(*item->therapist) : QString()) +
                       QStringLiteral("\n") + treatments + QStringLiteral("  ·  ") +
                       appointmentStatusText(a, now);
  auto* row = new QLabel(text);
  row->setObjectName(QStringLiteral("all_appointments_row"));
  row->setAccessibleName(QStringLiteral("Termin in der Liste"));
  const QColor colour = finderTherapistColor(item->therapist ? std::optional<Therapist>(*item->therapist) : std::nullopt);
  row->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:10px;padding:8px 12px;").arg(colour.name()));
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
  export_ = new QPushButton(QStringLiteral("Exportieren"), this);
  export_->setObjectName(QStringLiteral("all_appointments_export"));
  QPointer<AllAppointmentsPage> self(this);
  connect(export_, &QPushButton::clicked, this, [self] {
    if (self) (void)self->exportCsv();
  });
  if (printer_) {
    print_ = new QPushButton(QStringLiteral("Drucken"), this);
    print_->setObjectName(QStringLiteral("all_appointments_print"));
    connect(print_, &QPushButton::clicked, this, [self] {
      if (self) ui::launch(self->printList(), self);
    });
    // Control+P and Meta+P print while the button could.
    ui::ShortcutBinding printKeys;
    printKeys.activators = ui::primaryModifierActivators(Qt::Key_P);
    printKeys.callback = [self] {
      if (!self || !self->print_ || !self->print_->isEnabled()) return false;
      ui::launch(self->printList(), self);
      return true;
    };
    new ui::ShortcutScope(this, {printKeys});
  }
  appointments_ = appointments.listen(
      [this](const SharedList<AppointmentWithDetails>& items) {
        loaded_ = true;
        memo_.setAppointments(items);
        render();
      },
      [](std::exception_ptr) {});
  connect(&calendar_.listChanges(), &ui::ViewModelBase::changed, this, [this] { render(); });
  render();
}

AllAppointmentsPage::~AllAppointmentsPage() { calendar_.listNotifiers().listedAppointmentCount.emit(std::nullopt); }

void AllAppointmentsPage::render() {
  QSet<qint64> therapistIds;
  for (const Therapist& t : calendar_.listTherapists()) {
    if (t.id) therapistIds.insert(*t.id);
  }
  const QString search = calendar_.listFilterText();
  const DateTime now = calendar_.listNow();
  listed_ = memo_.listed(therapistIds, search, now);
  AppointmentListParams params;
  params.appointments = listed_;
  params.loaded = loaded_;
  params.filterActive = !search.trimmed().isEmpty() || !therapistIds.isEmpty();
  params.rowBuilder = [now](const Shared<AppointmentWithDetails>& item) { return buildAllAppointmentsRow(item, now); };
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
  const std::optional<int> count = loaded_ ? std::optional<int>(int(listed_.size())) : std::nullopt;
  if (calendar_.listNotifiers().listedAppointmentCount.state() != count) {
    QPointer<AllAppointmentsPage> self(this);
    ui::runAfterFrame(this, [self, count] {
      if (self) self->calendar_.listNotifiers().listedAppointmentCount.emit(count);
    });
  }
}

void AllAppointmentsPage::resizeEvent(QResizeEvent*) { placeButtons(); }

void AllAppointmentsPage::placeButtons() {
  // The buttons side by side, 8 apart, centred 16 above the bottom.
  const QSize exportHint = export_->sizeHint();
  const QSize printHint = print_ ? print_->sizeHint() : QSize();
  const int total = exportHint.width() + (print_ ? 8 + printHint.width() : 0);
  const int left = (width() - total) / 2;
  export_->setGeometry(left, height() - exportHint.height() - 16, exportHint.width(), exportHint.height());
  export_->raise();
  if (print_) {
    print_->setGeometry(left + exportHint.width() + 8, height() - printHint.height() - 16, printHint.width(),
                        printHint.height());
    print_->raise();
  }
}

QCoro::Task<void> AllAppointmentsPage::printList() {
  if (printing_ || !printer_) co_return;
  printing_ = true;
  render();
  QPointer<AllAppointmentsPage> self(this);
  const std::shared_ptr<AppointmentPrintService> printer = printer_;
  CalendarListHost* calendar = &calendar_;
  const AppointmentRows shown = listed_;
  const QString search = calendar_.listFilterText();
  const QString therapists = appointmentListTherapistLabel(calendar_.listTherapists());
  bool ok = false;
  std::exception_ptr error;
  try {
    QCoro::Task<bool> printing = printer->printAppointments(QPointer<QWidget>(this), shown, search, therapists);
    ok = co_await std::move(printing);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  printing_ = false;
  if (!ok) calendar->listToasts().showError(this, QStringLiteral("Drucken der Termine fehlgeschlagen."), error);
  render();
}

QCoro::Task<bool> AllAppointmentsPage::exportCsv() {
  QPointer<AllAppointmentsPage> self(this);
  const DateTime now = calendar_.listNow();
  const AppointmentRows shown = listed_;
  const QByteArray bytes = buildAppointmentsCsv(shown, now);
  const QString title = QString::fromUtf8("Termine exportieren");
  const QString name = appointmentsExportFileName(QDate(now.year(), now.month(), now.day()), QString::fromLatin1("csv"));
  const QStringList extensions{QString::fromLatin1("csv")};
  const std::optional<QString> path = co_await ui::showSaveFileDialog(QPointer<QWidget>(this), title, name, extensions);
  if (!self || !path) co_return false;
  // A failed write is shown here rather than left to the global handler.
  QFile file(*path);
  const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
  file.close();
  if (!written) {
    calendar_.listToasts().showError(this, QString::fromUtf8(kAppointmentsExportFailedText), nullptr);
    co_return false;
  }
  calendar_.listToasts().showInfo(this, appointmentsExportedText(int(shown.size())), std::nullopt);
  co_return true;
}

}  // namespace tolvane
