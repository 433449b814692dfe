/*
 * Shows a therapy report as an editable letter, has the AI write its middle sections, and prints
 * or saves it as a PDF. Text flows from the letter's fields into the view model's controllers,
 * each controller change goes into the state, and render() brings the page in line with that
 * state. A joined snapshot of the texts is the baseline that tells edits from texts already put
 * out or generated. Long-running work waits in coroutines, which check that their page or view
 * model still exists before touching it again. The last function wires the services, leaving a
 * hook empty where a service is not registered.
 */
#include "examinations/reports/TherapyReportPage.h"

#include "appointments/PrescriptionListRules.h"
#include "examinations/reports/ReportPageKit.h"
#include "appointments/TimeFormats.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/PatientDocuments.h"
#include "documents/PdfLayoutContext.h"
#include "examinations/AiTextClient.h"
#include "examinations/reports/TherapyReportText.h"
#include "shell/WindowCaptionBar.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/HintsBox.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::examinations {

using documents::PrintResult;

namespace {

constexpr ui::IconGlyph kAiIcon{0xE65F};
// A control character that is not normally typed keeps the field borders in the joined text: "ab"
// and "c" must not give the same snapshot as "a" and "bc".
const QChar kSnapshotSeparator(0x0001);

// Drops the label's last character whatever it is, so a label has to end in one it can spare:
// "Befund:" becomes "BEFUND".
QString sectionLabelOf(const char* label) {
  QString text = QString::fromUtf8(label);
  text.chop(1);
  return text.toUpper();
}

// A field of the letter: borderless on a pale tint, its text two-way with
// the view model's controller.
QWidget* letterField(ui::TextController& controller, const QString& hint, bool multiLine, QWidget* parent) {
  const QString style = QStringLiteral("border: none; background: rgba(8, 129, 119, 13); font-size: 12.5pt; padding: 4px;");
  if (!multiLine) {
    auto* line = new QLineEdit(controller.text(), parent);
    line->setPlaceholderText(hint);
    line->setStyleSheet(style);
    // textEdited fires for the user's typing only, not for setText, so text pushed in from the
    // controller does not come back as an edit.
    QObject::connect(line, &QLineEdit::textEdited, &controller, [&controller](const QString& t) { controller.setText(t); });
    QObject::connect(&controller, &ui::TextController::changed, line, [line, &controller] {
      // Setting the text moves the cursor to the end. The comparison skips that when the change
      // came from this very line, so typing in the middle of a word keeps its place.
      if (line->text() != controller.text()) line->setText(controller.text());
    });
    return line;
  }
  auto* edit = new ui::PlainTextEdit(controller.text(), parent);
  edit->setPlaceholderText(hint);
  edit->setStyleSheet(style);
  edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The height follows the text, so a scroll bar would have nothing to scroll and would only take
  // width from the lines.
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The field grows with its text, from three lines on.
  const auto fit = [edit] {
    // The document of a plain text edit measures its height in lines, not pixels. With a line
    // spacing of 20, five lines give 5 * 20 + 16 = 116 pixels, and an empty field gets the minimum
    // of 3 * 20 + 16 = 76.
    const int lines = std::max(3, int(edit->document()->size().height()));
    edit->setFixedHeight(lines * edit->fontMetrics().lineSpacing() + 16);
  };
  fit();
  QObject::connect(edit, &QPlainTextEdit::textChanged, &controller, [edit, &controller, fit] {
    // Unlike textEdited above, textChanged also fires when the program sets the text. The
    // comparison here and the one below end the round trip between field and controller after one
    // pass.
    if (edit->toPlainText() != controller.text()) controller.setText(edit->toPlainText());
    fit();
  });
  QObject::connect(&controller, &ui::TextController::changed, edit, [edit, &controller] {
    if (edit->toPlainText() != controller.text()) edit->setPlainText(controller.text());
  });
  return edit;
}

QLabel* sheetText(const QString& text, QWidget* parent, double size = 11, bool bold = false, bool grey = false) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPointSizeF(size);
  if (bold) f.setWeight(QFont::Bold);
  label->setFont(f);
  label->setStyleSheet(grey ? QStringLiteral("color: #4F6662;") : QStringLiteral("color: #17302C;"));
  return label;
}

}  // namespace

QString therapyReportPageTitle(const Prescription& prescription) {
  if (!prescription.date) return QStringLiteral("Therapiebericht");
  return QStringLiteral("Therapiebericht — Rezept ") + formatDate(prescription.date->toLocal());
}

// ---- view model

namespace {

// The appointments the report takes into account at `reportDate` (none
// deleted, blocked, cancelled, missed or still to come), earliest first.
QList<AppointmentWithDetails> countedForReport(QList<AppointmentWithDetails> items, const DateTime& reportDate) {
  items.removeIf([&reportDate](const AppointmentWithDetails& a) { return !countsTowardsTherapyReport(a, reportDate); });
  // The stable sort leaves appointments with the same start in the order they arrived in, so the
  // report entries built from the list do not swap places between updates.
  std::stable_sort(items.begin(), items.end(), [](const AppointmentWithDetails& x, const AppointmentWithDetails& y) {
    return x.appointment->start.isBefore(y.appointment->start);
  });
  return items;
}

}  // namespace

// Fills the letter from the route's arguments alone, so the page can be shown before any service
// has answered. What arrives later comes in through onActivate().
TherapyReportViewModel::TherapyReportViewModel(shell::TherapyReportRouteArgs args, TherapyReportDependencies deps)
    : BaseViewModel(TherapyReportState{}, deps.toast), deps_(std::move(deps)) {
  if (!deps_.now) deps_.now = [] { return DateTime::now(); };
  // The time is read once. Which appointments count, whose name is proposed and the date on the
  // letter all refer to this moment, even when the page stays open past midnight.
  openedAt_ = deps_.now();
  if (args.patient) patient_ = *args.patient;
  if (args.prescription) prescription_.prescription = *args.prescription;
  prescription_.appointments = args.appointments;
  QList<AppointmentWithDetails> appointments;
  // The route brings bare appointments, so these entries have no therapist or other details set.
  // The watched list replaces them once it arrives.
  for (const Appointment& a : args.appointments) {
    AppointmentWithDetails d;
    d.appointment = a;
    appointments << d;
  }
  const Prescription& rx = prescription_.prescription;
  // The position in this array is the Field value, since fields_ is indexed by both. A new or
  // moved field must change here and in the enum together. The three empty texts are the sections
  // the AI writes.
  const QString initial[kFieldCount] = {QString::fromUtf8(kDefaultSalutation),
                                        diagnosisSectionText(rx),
                                        QString(),
                                        icdSectionText(rx),
                                        QString(),
                                        QString(),
                                        mostFrequentTherapistName(appointments, openedAt_)};
  for (int i = 0; i < kFieldCount; ++i) {
    fields_[i] = std::make_unique<ui::TextController>(initial[i]);
    QObject::connect(fields_[i].get(), &ui::TextController::changed, this, [this] { takeTexts(); });
  }
  TherapyReportState start = state();
  start.appointments = countedForReport(std::move(appointments), openedAt_);
  emit(std::move(start));
  // The state needs the texts first, then the snapshot makes this prefilled letter the baseline,
  // so opening the page and leaving it again does not count as a change.
  takeTexts();
  takeSnapshot();
}

// Copies all the texts into the state, so that an edit in a controller becomes a state change like
// any other. Each controller's changed signal leads here.
void TherapyReportViewModel::takeTexts() {
  TherapyReportState next = state();
  next.texts.clear();
  for (const auto& f : fields_)
    if (f) next.texts << f->text();
  emit(std::move(next));
}

// Makes the present texts of all fields the baseline. It is called when the letter is prefilled,
// after the AI has written, after a successful output and when the therapist's name is filled in
// for the user.
void TherapyReportViewModel::takeSnapshot() {
  TherapyReportState next = state();
  next.savedSnapshot = snapshot();
  emit(std::move(next));
}

TherapyReportViewModel::~TherapyReportViewModel() = default;

// Starts the two sources that complete the letter. A prescription without an id has nothing to
// watch and keeps the appointments from the route.
void TherapyReportViewModel::onActivate() {
  QPointer<TherapyReportViewModel> self(this);
  if (deps_.appointmentsOf && prescription_.prescription->id)
    listen<AppointmentItems>(deps_.appointmentsOf(*prescription_.prescription->id),
                             [this](const AppointmentItems& items) { setAppointments(items); });
  if (deps_.loadOffice) {
    // The letter keeps its look without the practice when loading fails.
    ui::launch(ownedCoroutine([self, load = deps_.loadOffice]() -> QCoro::Task<void> {
                 std::optional<Office> office;
                 try {
                   QCoro::Task<std::optional<Office>> loading = load();
                   office = co_await std::move(loading);
                 } catch (...) {
                   co_return;
                 }
                 // The view model may have been destroyed or disposed of during the loading. The
                 // pointer is tested first because isDisposed() may only be called on an object
                 // that still exists.
                 if (!self || self->isDisposed()) co_return;
                 TherapyReportState next = self->state();
                 // A load that ends without a practice leaves officeLoaded false, just as one that
                 // threw does, and the letter stays with its neutral head.
                 next.office = office ? std::make_shared<const Office>(*office) : nullptr;
                 next.officeLoaded = office.has_value();
                 self->emit(next);
               })(),
               this);
  }
}

void TherapyReportViewModel::setAppointments(const AppointmentItems& items) {
  QList<AppointmentWithDetails> list;
  for (const auto& item : items)
    if (item) list << *item;
  Batch batch(*this);
  TherapyReportState next = state();
  next.appointmentsArrived = true;
  next.appointments = countedForReport(list, openedAt_);
  emit(std::move(next));
  // The therapist's name is known once the appointments come with their
  // therapists (the first list may come before they do); a field nobody
  // wrote in takes it without counting as a change, once.
  if (!therapistNameTaken_ && field(therapistName).text().trimmed().isEmpty()) {
    // Counts over the whole list that arrived, not the filtered one in the state. The rule gets
    // the opening time to judge the appointments by itself.
    const QString name = mostFrequentTherapistName(list, openedAt_);
    if (!name.isEmpty()) {
      // Set only once a name was found, so a first list without therapists leaves the next one its
      // chance. After that, a field the user empties stays empty.
      therapistNameTaken_ = true;
      // This must be read before setText, which itself makes the letter differ from the snapshot.
      // If the user had already edited another field, no new snapshot is taken, because it would
      // make that edit part of the baseline.
      const bool clean = !hasUnsavedChanges();
      field(therapistName).setText(name);
      if (clean) takeSnapshot();
    }
  }
}

// The qualified name picks the free function; without it the member would hide it and the call
// would not find the rule that takes the appointments.
bool TherapyReportViewModel::isAiReportAvailable() const { return examinations::isAiReportAvailable(state().appointments); }

// Joins the texts in field order and untrimmed, so even an added space makes the letter differ
// from its baseline.
QString TherapyReportViewModel::snapshot() const {
  QStringList texts;
  for (const auto& f : fields_) texts << f->text();
  return texts.join(kSnapshotSeparator);
}

// Only sets the flag; the texts and the snapshot stay as they are. confirmLeave() calls it once
// the user has agreed to lose the edits.
void TherapyReportViewModel::discardChanges() {
  TherapyReportState next = state();
  next.discarded = true;
  emit(std::move(next));
}

// The two gaps are checked independently, so both hints can appear together. They advise only:
// neither stops the generating or the output. A diagnosis of nothing but spaces counts as missing.
QStringList TherapyReportViewModel::warnings() const {
  QStringList out;
  if (doctorAddressLines(prescription_.prescription).isEmpty())
    out << QStringLiteral("Am Rezept steht kein Arzt. Ohne ihn hat der Therapiebericht keine Anschrift und keine Faxnummer.");
  if (prescription_.prescription->diagnosis.value_or(QString()).trimmed().isEmpty())
    out << QStringLiteral("Am Rezept fehlt der Befund. Ohne ihn steht im Therapiebericht keine Diagnose.");
  return out;
}

TherapyReportData TherapyReportViewModel::reportData() const {
  TherapyReportData data;
  data.patient = patient_;
  data.prescription = prescription_;
  data.salutation = fields_[salutation]->text();
  // The order here is the order of the sections in the data handed to the PDF, and matches the one
  // on the page. A section whose trimmed text is empty is left out together with its label, while
  // the salutation and the name are passed on even when empty.
  const QList<QPair<const char*, Field>> sections{{kDiagnosisGroupLabel, diagnosisGroup},
                                                   {kLeadSymptomsLabel, leadSymptoms},
                                                   {kIcdLabel, icdAndFinding},
                                                   {kTreatmentStatusLabel, treatmentStatus},
                                                   {kTreatmentResultLabel, treatmentResult}};
  for (const auto& [label, which] : sections) {
    const QString text = fields_[which]->text().trimmed();
    if (!text.isEmpty()) data.sections.append({QString::fromUtf8(label), text});
  }
  data.therapistName = fields_[therapistName]->text();
  return data;
}

// Asks the AI for the three medical sections and writes them over the present ones. The page's
// regenerate() does the asking beforehand; this method replaces without a question.
QCoro::Task<void> TherapyReportViewModel::generateText() {
  // The flag in the state keeps a second request from starting while one is waiting, whose reply
  // would otherwise overwrite the first one's texts.
  if (state().isGenerating || !isAiReportAvailable()) co_return;
  QPointer<TherapyReportViewModel> self(this);
  TherapyReportState busy = state();
  busy.isGenerating = true;
  emit(busy);
  // The reference points into this view model, so it is used only to build the input before the
  // wait and not after it.
  const Prescription& rx = prescription_.prescription;
  // The patient and the prescription each carry a first and last name, and the two records need
  // not agree, so all four are passed along.
  const QString input = therapyReportAiInput(label(therapyReportKind(rx)), diagnosisGroupText(rx.indicationKey),
                                             icdAndFindingText(rx), reportEntries(state().appointments),
                                             {patient_.firstName, patient_.lastName, rx.firstName, rx.lastName});
  std::optional<QString> reply;
  std::exception_ptr failure;
  try {
    // Thrown inside the try so that a missing hook ends the same way as a failed request: with the
    // error toast and isGenerating cleared.
    if (!deps_.therapyReport) throw AiTextFailure("gemini_text failed: no client");
    QCoro::Task<std::optional<QString>> asking = deps_.therapyReport(input);
    reply = co_await std::move(asking);
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure was only stored above, because toast() and page() belong to this object and may
  // not be used before it is known to have outlived the wait.
  if (!self || isDisposed()) co_return;
  if (failure) {
    toast().showError(page(), QStringLiteral("KI-Bericht fehlgeschlagen."), failure);
  } else {
    const ParsedReportSections parsed = parseAiReportSections(reply.value_or(QString()));
    // A reply counts only if it has a treatment status or a result. One with nothing but lead
    // symptoms changes no field, so what the user wrote survives an unusable answer. In a reply
    // that counts, an empty section does clear its field.
    if (!parsed.treatmentStatus.isEmpty() || !parsed.treatmentResult.isEmpty()) {
      field(leadSymptoms).setText(parsed.leadSymptoms);
      field(treatmentStatus).setText(parsed.treatmentStatus);
      field(treatmentResult).setText(parsed.treatmentResult);
      // The generated text becomes the baseline, so leaving or generating again straight
      // afterwards asks no question about lost changes.
      takeSnapshot();
    } else {
      toast().showPermissionDenied(page(),
                                   QStringLiteral("Aus den Berichten ließ sich kein Text ableiten — bitte selbst ausfüllen."));
    }
  }
  // Starts from the current state, not from the copy in busy: that one was made before the wait
  // and would bring back the old texts and the old snapshot.
  TherapyReportState done = state();
  done.isGenerating = false;
  emit(done);
}

// More than a test: answering true also marks the export as running. A caller that gets true must
// therefore clear isExporting when it is done, on failure too, or no further export can start.
bool TherapyReportViewModel::readyToExport() {
  if (state().isExporting) return false;
  // One of the two sections is enough. With a status filled in and no result the letter goes out;
  // with both blank the user gets the notice and the state stays untouched.
  if (fields_[treatmentStatus]->text().trimmed().isEmpty() && fields_[treatmentResult]->text().trimmed().isEmpty()) {
    toast().showPermissionDenied(page(), QStringLiteral("Bitte zuerst Behandlungsstand oder Ergebnis ausfüllen."));
    return false;
  }
  TherapyReportState busy = state();
  busy.isExporting = true;
  emit(busy);
  return true;
}

// Prints the letter and files it with the patient's documents. The two can succeed separately, so
// the messages tell them apart. A result matching no branch below ends without a message and
// leaves the baseline alone.
QCoro::Task<void> TherapyReportViewModel::print() {
  if (!readyToExport()) co_return;
  QPointer<TherapyReportViewModel> self(this);
  // The service is a local of the coroutine, so it stays alive for as long as the printing it
  // started is being awaited.
  const TherapyReportPdfService service(deps_.outputs);
  documents::FiledPrint outcome;
  std::exception_ptr failure;
  try {
    QCoro::Task<documents::FiledPrint> printing = service.print(page(), reportData());
    outcome = co_await std::move(printing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || isDisposed()) co_return;
  if (failure) {
    toast().showError(page(), QStringLiteral("Drucken des Therapieberichts fehlgeschlagen."), failure);
  } else if (outcome.print == PrintResult::unreadable) {
    toast().showError(page(), QStringLiteral("Therapiebericht konnte nicht erstellt werden."));
  } else if (outcome.print == PrintResult::failed) {
    toast().showError(page(), QStringLiteral("Drucken des Therapieberichts fehlgeschlagen."));
  } else if (documents::isHandedOver(outcome.print)) {
    // Handing the letter over is what settles the changes. A failed filing is reported but does
    // not make the text unsaved again.
    takeSnapshot();
    if (outcome.filed)
      toast().showInfo(page(), QStringLiteral("Therapiebericht abgelegt unter den Dokumenten des Patienten."));
    else
      toast().showError(page(), QStringLiteral("Therapiebericht gedruckt, aber nicht unter den Dokumenten des Patienten "
                                               "abgelegt."));
  }
  TherapyReportState done = state();
  done.isExporting = false;
  emit(done);
}

QCoro::Task<void> TherapyReportViewModel::download() {
  if (!readyToExport()) co_return;
  QPointer<TherapyReportViewModel> self(this);
  const TherapyReportPdfService service(deps_.outputs);
  // Starting from notSaved, and with no branch for it below, a download that ends without a file
  // shows no message and keeps the unsaved changes; only the running flag is cleared.
  TherapyReportSaveOutcome outcome = TherapyReportSaveOutcome::notSaved;
  std::exception_ptr failure;
  try {
    QCoro::Task<TherapyReportSaveOutcome> saving = service.download(page(), reportData());
    outcome = co_await std::move(saving);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || isDisposed()) co_return;
  if (failure) {
    toast().showError(page(), QStringLiteral("Herunterladen des Therapieberichts fehlgeschlagen."), failure);
  } else if (outcome == TherapyReportSaveOutcome::savedAndFiled) {
    takeSnapshot();
    toast().showInfo(page(), QStringLiteral("Therapiebericht gespeichert und unter den Dokumenten des Patienten abgelegt."));
  } else if (outcome == TherapyReportSaveOutcome::savedNotFiled) {
    // The user has the file at this point, so the text counts as saved although the filing failed.
    takeSnapshot();
    toast().showError(page(), QStringLiteral("Therapiebericht gespeichert, aber nicht unter den Dokumenten des "
                                             "Patienten abgelegt."));
  }
  TherapyReportState done = state();
  done.isExporting = false;
  emit(done);
}

// ---- page

TherapyReportPage::TherapyReportPage(shell::TherapyReportRouteArgs args, TherapyReportDependencies deps, QWidget* parent)
    : ViewModelPageOf(parent) {
  // Reads the id before build() moves args into the view model. Without a prescription or an id
  // the name ends after the underscore.
  setObjectName(QStringLiteral("therapy_report_") +
                (args.prescription && args.prescription->id ? QString::number(*args.prescription->id) : QString()));
  // Everything further down that calls model() relies on this having run: the head takes its title
  // from it and the letter its field controllers.
  build([&args, &deps] { return std::make_unique<TherapyReportViewModel>(std::move(args), std::move(deps)); });
  // Opened over the page it came from: it covers that page whole.
  setAutoFillBackground(true);
  // The automatic fill paints with the palette's Window colour, so that role is the one to change.
  QPalette background = palette();
  background.setColor(QPalette::Window, ui::themeOf(this).colors.primary);
  setPalette(background);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 16);
  outer->setSpacing(12);
  addHead(outer);

  warnings_ = new QFrame(this);
  warnings_->setObjectName(QStringLiteral("therapy_report_warnings"));
  warningsList_ = new QVBoxLayout(warnings_);
  warningsList_->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(warnings_);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* sheet = new QFrame();
  sheet->setObjectName(QStringLiteral("therapy_report_sheet"));
  // The selector limits the white to the sheet itself. A bare background rule would pass down to
  // the labels and fields inside it as well.
  sheet->setStyleSheet(QStringLiteral("#therapy_report_sheet { background: white; }"));
  sheet->setMaximumWidth(920);
  scroll->setWidget(sheet);
  outer->addWidget(scroll, 1);
  auto* sheetLayout = new QVBoxLayout(sheet);
  sheetLayout->setContentsMargins(24, 24, 24, 24);
  sheetLayout->setSpacing(8);

  addLetterhead(sheet, sheetLayout);
  addLetterBody(sheet, sheetLayout);

  // The guard gets a function rather than a value, so the question is answered with the texts as
  // they are when the user leaves.
  guard_ = new ui::UnsavedChangesGuard(this, [this] { return model().hasUnsavedChanges(); });
}


// The way back, the title, "Neu erzeugen" and the output menu.
void TherapyReportPage::addHead(QVBoxLayout* outer) {
  auto* head = new QHBoxLayout();
  // The way back to the page it came from; a report with changes asks first.
  auto* back = new ui::BackIconButton([this] { ui::maybePopCurrentRoute(this); }, this);
  back->setObjectName(QStringLiteral("therapy_report_back"));
  head->addWidget(back);
  title_ = new QLabel(therapyReportPageTitle(model().prescription().prescription), this);
  setPageTitleFont(title_);
  head->addWidget(title_, 1);
  ui::ButtonParams again;
  again.label = QStringLiteral("Neu erzeugen");
  again.icon = kAiIcon;
  again.onPressed = [this] { ui::launch(regenerate(), this); };
  regenerate_ = ui::makeOutlineButton(again, this);
  regenerate_->setObjectName(QStringLiteral("therapy_report_regenerate"));
  head->addWidget(regenerate_);
  // Starts with a menu that has no actions; render() puts in download and print and renews them
  // with the busy state.
  output_ = new ui::ShareMenuButton(ui::ShareMenu(QStringLiteral("Therapiebericht")), false, this);
  output_->setObjectName(QStringLiteral("therapy_report_output"));
  head->addWidget(output_);
  // The clearance is worked out from the right margin of the outer layout, so the constructor has
  // to set its margins before adding the head.
  head->setContentsMargins(0, 0, shell::captionClearance(this, outer->contentsMargins().right()), 0);
  outer->addLayout(head);
}

// The letterhead, the sender line, the doctor's address with the date, and
// the title, salutation and opening lines of the letter.
void TherapyReportPage::addLetterhead(QFrame* sheet, QVBoxLayout* sheetLayout) {
  // The labels kept as members start empty or provisional, since the practice may still be
  // loading, and render() fills them. The doctor, the title and the opening lines come from the
  // route's data and are set only here.
  TherapyReportViewModel& m = model();
  const Prescription& rx = m.prescription().prescription;
  auto* letterheadRow = new QHBoxLayout();
  letterhead_ = sheetText(QString(), sheet, 22, true);
  letterheadRow->addWidget(letterhead_, 1);
  letterheadRight_ = sheetText(QString(), sheet, 9, false, true);
  letterheadRight_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  letterheadRow->addWidget(letterheadRight_, 0, Qt::AlignTop);
  sheetLayout->addLayout(letterheadRow);
  sender_ = sheetText(QString(), sheet, 8, false, true);
  sheetLayout->addWidget(sender_);
  auto* addressRow = new QHBoxLayout();
  auto* recipient = new QVBoxLayout();
  const QStringList lines = doctorAddressLines(rx);
  // The first address line is dark and the ones after it grey. Without a doctor the list is empty
  // and the column stays blank, with the date still at the right.
  for (int i = 0; i < lines.size(); ++i) recipient->addWidget(sheetText(lines[i], sheet, 11, false, i > 0));
  if (!lines.isEmpty() && !doctorFaxNumber(rx).isEmpty())
    recipient->addWidget(sheetText(QStringLiteral("per Fax an: ") + doctorFaxNumber(rx), sheet, 10, false, true));
  addressRow->addLayout(recipient, 1);
  // Until the practice is known the letter shows the opening date alone; render() then puts the
  // place with it.
  placeAndDate_ = sheetText(formatDate(m.openedAt().toLocal()), sheet, 10, false, true);
  placeAndDate_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  addressRow->addWidget(placeAndDate_, 0, Qt::AlignTop);
  sheetLayout->addLayout(addressRow);
  const Patient& p = m.patient();
  sheetLayout->addWidget(sheetText(therapyReportTitle(p.birthDate, p.firstName + QLatin1Char(' ') + p.lastName,
                                                      therapyReportKind(rx)),
                                   sheet, 18));
  sheetLayout->addWidget(letterField(m.field(TherapyReportViewModel::salutation), QStringLiteral("Anrede"), false, sheet));
  sheetLayout->addWidget(sheetText(referralThanksLine(p.gender), sheet));
  // The sentence may have nothing to say for a prescription. Leaving the label out avoids an empty
  // row with its spacing.
  const QString sentence = treatmentSentence(m.prescription(), m.openedAt());
  if (!sentence.isEmpty()) sheetLayout->addWidget(sheetText(sentence, sheet));
}

// The progress while the text is written, the sections, the greeting and the
// footers.
void TherapyReportPage::addLetterBody(QFrame* sheet, QVBoxLayout* sheetLayout) {
  TherapyReportViewModel& m = model();
  progress_ = new QProgressBar(sheet);
  // A range from 0 to 0 turns the bar into a moving busy indicator, as there is no measure of how
  // far the AI has come.
  progress_->setRange(0, 0);
  progress_->setObjectName(QStringLiteral("therapy_report_progress"));
  sheetLayout->addWidget(progress_);
  // The last value makes a field multi-line and at the same time marks it as one the AI writes, so
  // it decides which fields are locked during generating. A new long section that the AI does not
  // fill would need a flag of its own.
  const QList<std::tuple<const char*, TherapyReportViewModel::Field, QString, bool>> sections{
      {kDiagnosisGroupLabel, TherapyReportViewModel::diagnosisGroup, QStringLiteral("Diagnosegruppe"), false},
      {kLeadSymptomsLabel, TherapyReportViewModel::leadSymptoms, QStringLiteral("Leitsymptomatik"), true},
      {kIcdLabel, TherapyReportViewModel::icdAndFinding, QStringLiteral("ICD-10-Code und Befund"), false},
      {kTreatmentStatusLabel, TherapyReportViewModel::treatmentStatus,
       QStringLiteral("Beschwerden, Befund, Maßnahmen, Verlauf"), true},
      {kTreatmentResultLabel, TherapyReportViewModel::treatmentResult,
       QStringLiteral("Stand am Ende der Verordnung, Empfehlung"), true}};
  for (const auto& [labelText, which, hint, multi] : sections) {
    auto* heading = sheetText(sectionLabelOf(labelText), sheet, 8, true);
    // The default colour, replaced in render() by the practice's own once that is loaded.
    heading->setStyleSheet(QStringLiteral("color: #088177; letter-spacing: 0.6px;"));
    sectionHeadings_ << heading;
    sheetLayout->addWidget(heading);
    QWidget* field = letterField(m.field(which), hint, multi, sheet);
    field->setObjectName(QStringLiteral("therapy_report_field_") + QString::number(int(which)));
    if (multi) aiFields_ << field;
    sheetLayout->addWidget(field);
  }
  sheetLayout->addWidget(sheetText(QStringLiteral("Mit freundlichen Grüßen"), sheet));
  QWidget* name = letterField(m.field(TherapyReportViewModel::therapistName), QStringLiteral("Name des Therapeuten"),
                              false, sheet);
  name->setMaximumWidth(320);
  sheetLayout->addWidget(name);
  sheetLayout->addStretch(1);
  footer_ = sheetText(QString(), sheet, 8, false, true);
  sheetLayout->addWidget(footer_);
  auto* product = sheetText(productFooterLine(), sheet, 7, false, true);
  product->setAlignment(Qt::AlignRight);
  sheetLayout->addWidget(product);
}

TherapyReportPage::~TherapyReportPage() = default;

// Answers whether the page may close. Without changes it does so at once; otherwise a dialog asks,
// and closing the dialog without a choice keeps the page.
QCoro::Task<bool> TherapyReportPage::confirmLeave() {
  if (!model().hasUnsavedChanges()) co_return true;
  QPointer<TherapyReportPage> self(this);
  // The callback in the dialog and this coroutine share the flag, so it exists for as long as
  // either of them does, even if the page is gone first.
  auto discard = std::make_shared<bool>(false);
  ui::AppDialogParams params = ui::discardChangesDialogParams([discard] { *discard = true; });
  QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(this, std::move(params));
  const std::optional<bool> answer = co_await std::move(asking);
  // A page that vanished during the question answers false, so that the caller does not go on to
  // close or navigate for it.
  if (!self) co_return false;
  if (*discard || answer == std::optional<bool>(true)) {
    // Recorded before the answer is given, so the view model already knows of the decision when
    // the closing begins.
    model().discardChanges();
    co_return true;
  }
  co_return false;
}

// Runs behind the button and guards against losing edits. Text the AI wrote and nobody touched is
// part of the baseline, so it is replaced without asking.
QCoro::Task<void> TherapyReportPage::regenerate() {
  if (model().isBusy()) co_return;
  QPointer<TherapyReportPage> self(this);
  if (model().hasUnsavedChanges()) {
    ui::AppDialogParams params;
    params.title = QStringLiteral("Text neu erzeugen?");
    params.message = QStringLiteral("Die KI schreibt Leitsymptomatik, Behandlungsstand und Ergebnis neu. Deine "
                                    "Änderungen an diesen Abschnitten gehen dabei verloren.");
    params.confirmLabel = QStringLiteral("Neu erzeugen");
    params.cancelLabel = QStringLiteral("Abbrechen");
    const auto answer = co_await ui::showAppDialog(this, std::move(params));
    // The pointer is tested before anything else of the page is used. Only an explicit yes goes
    // on; a dialog closed without an answer counts as a no.
    if (!self || answer != std::optional<bool>(true)) co_return;
  }
  co_await model().generateText();
}

// Leaves the report for its prescription, from the link in the hints. Unsaved changes are asked
// about first, and a refusal keeps the page open.
QCoro::Task<void> TherapyReportPage::openPrescription() {
  QPointer<TherapyReportPage> self(this);
  const bool leave = co_await confirmLeave();
  if (!self || !leave) co_return;
  // When set, the callback takes the place of closing and navigating, but the question about
  // changes has already been asked.
  if (onOpenPrescription) {
    onOpenPrescription();
    co_return;
  }
  shell::PrescriptionDetailRouteArgs args;
  auto patient = std::make_shared<PatientWithDetails>();
  patient->patient = model().patient();
  args.patient = patient;
  args.prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(model().prescription());
  // The navigator is looked up through this page and the arguments are filled from its view model,
  // so both have to happen before the route closes.
  shell::Navigator* navigator = shell::navigatorOf(this);
  ui::closeCurrentRoute(this);
  if (navigator) navigator->navigate(shell::PrescriptionDetailRoute(std::move(args)));
}

// Brings the widgets in line with the state and may run often, as every edit changes the state.
// Costly or disturbing steps, such as replacing the button or the hints, are therefore tied to a
// remembered value.
void TherapyReportPage::render() {
  const TherapyReportState& s = state();
  TherapyReportViewModel& m = model();
  // Swaps the button only when generating starts or ends. Doing it on each pass would create a new
  // button with every keystroke and take the focus from it.
  if (generatingShown_ != s.isGenerating) {
    generatingShown_ = s.isGenerating;
    ui::ButtonParams again;
    again.label = s.isGenerating ? QStringLiteral("KI läuft...") : QStringLiteral("Neu erzeugen");
    again.icon = kAiIcon;
    again.onPressed = [this] { ui::launch(regenerate(), this); };
    regenerate_ = replaceButton(regenerate_, ui::makeOutlineButton(again, regenerate_->parentWidget()));
  }
  // These come after the swap, because a new button has neither the visibility nor the enabled
  // state of the one it replaces.
  regenerate_->setVisible(m.isAiReportAvailable());
  regenerate_->setEnabled(!m.isBusy());
  progress_->setVisible(s.isGenerating);
  // The reply will overwrite exactly these fields, so nothing can be typed into them meanwhile.
  // The others stay open for editing.
  for (QWidget* field : aiFields_) field->setEnabled(!s.isGenerating);
  QPointer<TherapyReportPage> self(this);
  // The actions hold a guarded pointer, as the menu may still call them after the page is gone;
  // they then do nothing.
  QList<ui::ShareMenuAction> actions{
      ui::ShareMenuAction::download([self] {
        if (self) ui::launch(self->model().download(), self.data());
      }),
      ui::ShareMenuAction::print(
          [self] {
            if (self) ui::launch(self->model().print(), self.data());
          },
          QStringLiteral("Bericht für den Arzt ausdrucken"))};
  output_->setMenu(ui::ShareMenu(QStringLiteral("Therapiebericht"), actions, std::nullopt,
                                 QStringLiteral("Therapiebericht"), m.isBusy()));

  const QStringList warnings = m.warnings();
  // The joined texts serve as the key: the hints box is rebuilt only when the wording of the
  // warnings changes.
  const QString key = warnings.join(QLatin1Char('\n'));
  if (key != warningsKey_) {
    warningsKey_ = key;
    // takeAt gives the item to the caller, hence the delete. The widget in it is deleted later,
    // since the page may be rendering in answer to a click inside that box.
    while (QLayoutItem* item = warningsList_->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    warningsList_->addWidget(new ui::HintsBox(warnings,
                                              [self] {
                                                if (self) ui::launch(self->openPrescription(), self.data());
                                              },
                                              warnings_));
  }
  warnings_->setVisible(!warnings.isEmpty());

  if (const std::optional<Office>& office = m.office()) {
    const documents::PdfLayoutContext c = documents::PdfLayoutContext::create(*office);
    const QString name = office->name.value_or(QString()).trimmed();
    letterhead_->setText(name.isEmpty() ? QStringLiteral("Ihre Praxis") : name);
    QStringList right;
    // Address and contact make one line each, and blank parts vanish with their separator. With a
    // phone number but no e-mail the second line is the number alone; with neither there is no
    // second line.
    for (const QStringList& parts : {QStringList{c.streetLine(), c.cityLine()},
                                     QStringList{office->phoneNumber.value_or(QString()).trimmed(),
                                                 office->email.value_or(QString()).trimmed()}}) {
      QStringList kept;
      for (const QString& part : parts)
        if (!part.isEmpty()) kept << part;
      if (!kept.isEmpty()) right << kept.join(QStringLiteral(" · "));
    }
    letterheadRight_->setText(right.join(QLatin1Char('\n')));
    sender_->setText(c.senderLine());
    // Setting a style sheet replaces the earlier one whole, so the letter spacing has to be
    // repeated along with the colour.
    const QColor brand = documents::parsePdfBrandColor(office->brandColor);
    for (QLabel* heading : sectionHeadings_)
      heading->setStyleSheet(QStringLiteral("color: %1; letter-spacing: 0.6px;").arg(brand.name()));
    placeAndDate_->setText(placeAndDateLine(*office, m.openedAt()));
    const documents::PracticeFooterLines lines = documents::PracticeFooterLines::fromOffice(*office, false);
    footer_->setText((lines.practice + lines.contact).join(QStringLiteral(" · ")));
  } else {
    // An empty practice goes through the same footer rules, so the footer has its usual form
    // before or without the practice.
    const documents::PracticeFooterLines lines = documents::PracticeFooterLines::fromOffice(Office{}, false);
    footer_->setText((lines.practice + lines.contact).join(QStringLiteral(" · ")));
  }
}

// ---- services

TherapyReportDependencies therapyReportDependencies(ServiceLocator& locator) {
  // Each hook is set only if its service is registered. The view model tests the hooks for
  // appointments, practice and AI text before calling them.
  TherapyReportDependencies deps;
  if (locator.isRegistered<ui::ToastService>()) deps.toast = locator.get<ui::ToastService>();
  if (locator.isRegistered<AppointmentRepository>()) {
    // The hooks hold services weakly, so an open page does not keep a repository alive. If it is
    // gone, the watcher gets an empty stream.
    std::weak_ptr<AppointmentRepository> weak = locator.get<AppointmentRepository>();
    deps.appointmentsOf = [weak](qint64 prescriptionId) {
      auto repository = weak.lock();
      return repository ? repository->watchAppointmentsOfPrescription(prescriptionId) : Stream<AppointmentItems>();
    };
  }
  std::shared_ptr<OfficeService> offices;
  if (locator.isRegistered<OfficeService>()) offices = locator.get<OfficeService>();
  // Without a registered service this pointer is empty from the start, and lock() answers null
  // just as it does for a service that has gone. Both hooks below then report no practice.
  std::weak_ptr<OfficeService> weakOffices = offices;
  deps.loadOffice = ownedCoroutine([weakOffices]() -> QCoro::Task<std::optional<Office>> {
    auto service = weakOffices.lock();
    if (!service) co_return std::nullopt;
    co_return service->currentOffice();
  });
  deps.outputs.office = [weakOffices]() -> std::optional<Office> {
    auto service = weakOffices.lock();
    return service ? service->currentOffice() : std::nullopt;
  };
  if (locator.isRegistered<BackendClient>()) {
    std::shared_ptr<BackendClient> shared = locator.get<BackendClient>();
    QPointer<BackendClient> client(shared.get());
    deps.therapyReport = ownedCoroutine([client](QString input) -> QCoro::Task<std::optional<QString>> {
      const AiTextClient ai(client);
      co_return co_await ai.therapyReport(std::move(input));
    });
    deps.outputs.loadLogo = ownedCoroutine([client](Office office) -> QCoro::Task<QByteArray> {
      // Without a logo address there is no request, and empty bytes stand for no logo.
      const QString url = office.invoiceLogoUrl.value_or(QString()).trimmed();
      if (url.isEmpty()) co_return QByteArray();
      co_return co_await downloadOfficeLogo(client, url);
    });
    if (locator.isRegistered<EntityRepository>()) {
      std::weak_ptr<BackendClient> weakClient = shared;
      std::weak_ptr<EntityRepository> weakEntities = locator.get<EntityRepository>();
      // Filing needs the backend and the entity repository together, so this hook is set only
      // where both are registered.
      deps.outputs.fileDocument = ownedCoroutine([weakClient, weakEntities](qint64 officeId, qint64 patientId,
                                                                            QByteArray pdf, QString title,
                                                                            QString note) -> QCoro::Task<bool> {
        // Locking turns both into owning pointers held by the coroutine, which keeps the two
        // services alive until the upload and the record are done.
        auto c = weakClient.lock();
        auto e = weakEntities.lock();
        // A service that is gone counts as not filed, without an exception. The same answer comes
        // when storing yields no document.
        if (!c || !e) co_return false;
        const std::optional<PatientImage> stored =
            co_await storePatientDocument(*c, *e, officeId, patientId, std::move(pdf), std::move(title), std::move(note));
        co_return stored.has_value();
      });
    }
  }
  deps.outputs.printPdf = [](QPointer<QWidget> context, QByteArray pdf, QString name) {
    return documents::printPdf(std::move(context), std::move(pdf), std::move(name),
                               [](QPointer<QWidget> c, QByteArray bytes, QString fileName) {
                                 return ui::saveBytesWithDialog(std::move(c), std::move(bytes),
                                                                QStringLiteral("Therapiebericht speichern"),
                                                                std::move(fileName), {QStringLiteral("pdf")});
                               });
  };
  deps.outputs.savePdf = [](QPointer<QWidget> context, QByteArray pdf, QString fileName) {
    return ui::saveBytesWithDialog(std::move(context), std::move(pdf), QStringLiteral("Therapiebericht speichern"),
                                   std::move(fileName), {QStringLiteral("pdf")});
  };
  return deps;
}

}  // namespace tolvane::examinations
