/*
 * Builds the examination card and supplies what its buttons do. The card splits its list into the
 * latest examination, shown as a summary panel, and the rest, shown in a table; it is laid out
 * once in the constructor. The callbacks are made separately from the service locator: opening
 * navigates to the review route, printing runs a coroutine that builds a PDF and passes it to the
 * printer, and summarising hands redacted text to a dialog. These callbacks hold the page through
 * a QPointer and check it before they act, since a click or a reply can come late.
 */
#include "examinations/ExaminationSummaryCard.h"

#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "examinations/AiTextClient.h"
#include "examinations/AiTexts.h"
#include "examinations/ExaminationSummaryDialog.h"
#include "examinations/form/ExaminationFormPdf.h"
#include "examinations/form/ExaminationFormWidgets.h"
#include "examinations/form/ExaminationSummaryViews.h"
#include "examinations/form/ExaminationValues.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/Navigator.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Icons.h"

#include <QBoxLayout>
#include <QLabel>

#include <stdexcept>

namespace tolvane::examinations {

namespace {

constexpr ui::IconGlyph kOpenIcon{0xE89E};       // open_in_new
constexpr ui::IconGlyph kSummarizeIcon{0xE65F};  // auto_awesome

QString shownName(const Examination& e) {
  return e.formName.trimmed().isEmpty() ? QStringLiteral("Untersuchung") : e.formName;
}

}  // namespace

// Compares creation times with a strict less-than against the best so far and does not rely on the
// list's order. Times 5, 9, 9 pick index 1 and leave indexes 0 and 2 as the rest.
std::pair<std::optional<Examination>, QList<Examination>> latestExamination(const QList<Examination>& examinations) {
  if (examinations.isEmpty()) return {std::nullopt, {}};
  qsizetype best = 0;
  for (qsizetype i = 1; i < examinations.size(); ++i)
    if (examinations[best].createdAt.microsecondsSinceEpoch() < examinations[i].createdAt.microsecondsSinceEpoch())
      best = i;
  QList<Examination> rest;
  for (qsizetype i = 0; i < examinations.size(); ++i)
    if (i != best) rest << examinations[i];
  return {examinations[best], rest};
}

// Everything is built here and nothing updates it later, so a changed list of examinations needs a
// new card.
ExaminationSummaryCard::ExaminationSummaryCard(ExaminationSummaryCardParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("examination-summary-card"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 0, 0);
  column->setSpacing(16);
  std::tie(latest_, further_) = latestExamination(params_.examinations);
  // Without examinations the card stays hidden and has no child widgets. The dereference below
  // relies on this return.
  if (!latest_) {
    hide();
    return;
  }
  const Examination latest = *latest_;
  const QList<Json> answers = examinationAnswerList(latest);
  const ExaminationFieldValues values = ExaminationFieldValues::fromAnswers(answers);
  const QList<AnamnesisField> fields = formFieldsFromAnswers(answers);

  auto* panel = new ExaminationTitledPanel(QStringLiteral("Letzte Untersuchung"), true, nullptr, this);
  panel->setObjectName(QStringLiteral("latest-examination"));
  panel->body()->setSpacing(12);
  auto* subtitle = examinationLabel(shownName(latest) + QStringLiteral(" · ") + examinationDateText(latest.createdAt),
                                    QFont::Normal, 0.7, panel);
  subtitle->setObjectName(QStringLiteral("latest-examination-subtitle"));
  panel->body()->addWidget(subtitle);
  panel->body()->addWidget(new ExaminationFormSummary(latest.formName, fields, values.texts, values.values, panel));
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  const auto button = [&](const QString& label, ui::IconGlyph icon, const std::function<void(const Examination&)>& run,
                          const char* name) {
    ui::ButtonParams p;
    p.label = label;
    p.icon = icon;
    // Handler and examination are captured by value: the button is clicked long after this
    // constructor's locals and the reference `run` are gone.
    p.onPressed = [run, latest] {
      if (run) run(latest);
    };
    auto* b = new ui::AppButton(ui::ButtonKind::outline, std::move(p), panel);
    b->setObjectName(QString::fromLatin1(name));
    actions->addWidget(b);
  };
  // Summarising needs both a handler and an examination with content, so an unanswered form offers
  // no such button.
  if (params_.onSummarize && examinationHasContent(fields, values.texts, values.values))
    button(QStringLiteral("Zusammenfassen"), kSummarizeIcon, params_.onSummarize, "examination-summarize");
  if (params_.onPrint) button(QStringLiteral("Drucken"), ui::icons::print, params_.onPrint, "examination-print");
  // Unlike the other two, this button is added even without a handler; a click then does nothing,
  // because the lambda checks `run` first.
  button(QStringLiteral("Öffnen"), kOpenIcon, params_.onOpen, "examination-open");
  panel->body()->addLayout(actions);
  panel->onHeaderTap = [open = params_.onOpen, latest] {
    if (open) open(latest);
  };
  column->addWidget(panel);
  if (!further_.isEmpty()) column->addWidget(new OtherExaminationsTable(further_, params_.onOpen, this));
}

// Redaction comes last, on the finished text, so the form's name passes through it as well as the
// answers. Only the first and last name are taken out.
QString examinationSummaryInput(const Examination& examination, const Patient& patient) {
  const QList<Json> answers = examinationAnswerList(examination);
  const ExaminationFieldValues values = ExaminationFieldValues::fromAnswers(answers);
  const QString text =
      examinationAsText(formFieldsFromAnswers(answers), shownName(examination), values.texts, values.values);
  // The answers are free text: a name written into one goes no further.
  return redactPatientNames(text, {patient.firstName, patient.lastName});
}

// An id the examination lacks is left out as a key and not written as null; "patient_id" is
// written in every case.
Json examinationTargetJson(qint64 patientId, const Examination& examination) {
  Json target = Json::object();
  target["patient_id"] = patientId;
  if (examination.appointmentId) target["appointment_id"] = *examination.appointmentId;
  if (examination.prescriptionId) target["prescription_id"] = *examination.prescriptionId;
  if (examination.therapistId) target["therapist_id"] = *examination.therapistId;
  return target;
}

shell::RouteObject examinationReviewRoute(const Examination& examination, Json target) {
  shell::ExaminationReviewRouteArgs args;
  Json fields = Json::array();
  for (const AnamnesisField& f : formFieldsFromAnswers(examinationAnswerList(examination))) fields.push_back(f.toJson());
  args.fields_ = shell::JsonField{fields};
  args.formName = examination.formName;
  args.formId = examination.formId.value_or(0);
  args.target = shell::JsonField{std::move(target)};
  // The route gets its own shared copy of the examination, so it stays valid after the card and
  // its list are gone.
  args.existing = std::make_shared<const Examination>(examination);
  return shell::ExaminationReviewRoute(std::move(args));
}

// A creation time of exactly zero microseconds since the epoch counts as no date. The day is the
// local one: 23:30 UTC on 4 March 2024 gives "05.03.2024" in a zone one hour ahead.
QString examinationPdfFileName(const Examination& examination, const QDate& today) {
  const DateTime created = examination.createdAt.toLocal();
  const QDate day =
      examination.createdAt.microsecondsSinceEpoch() != 0 ? QDate(created.year(), created.month(), created.day()) : today;
  return QStringLiteral("Untersuchungsbogen vom ") + day.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(".pdf");
}

// The parameters are taken by value because the coroutine's frame must own them across its
// suspensions. It first builds the PDF, then prints it; a failure in the first step is reported
// and ends with no result.
QCoro::Task<std::optional<documents::PrintResult>> printExaminationForm(ExaminationPrintDeps deps,
                                                                        QPointer<QWidget> context,
                                                                        Examination examination, Patient patient) {
  QByteArray pdf;
  try {
    const std::optional<Office> office = deps.office ? deps.office() : std::nullopt;
    // Thrown inside the try on purpose of the shared handler below: a missing office ends in the
    // same message as a failed PDF build.
    if (!office) throw std::runtime_error("Keine Praxisdaten");
    auto building = deps.buildPdf(examination, *office, patient);
    pdf = co_await building;
  } catch (...) {
    if (deps.showError)
      deps.showError(context, QStringLiteral("Untersuchungsbogen konnte nicht erstellt werden."), std::current_exception());
    co_return std::nullopt;
  }
  // The page can be closed while the PDF is being built. Printing then stops without a message, as
  // no widget is left to show a dialog over.
  if (!context) co_return std::nullopt;
  const QDate today = deps.today ? deps.today() : QDate::currentDate();
  auto printing = deps.printPdf(context, pdf, examinationPdfFileName(examination, today));
  const documents::PrintResult result = co_await printing;
  // Only an unreadable PDF is reported here, with no exception as its cause. Other outcomes go
  // back to the caller without a message.
  if (result == documents::PrintResult::unreadable && deps.showError)
    deps.showError(context, QStringLiteral("Untersuchungsbogen lässt sich nicht drucken."), nullptr);
  co_return result;
}

// Fills the dependencies from whatever the locator has registered. The office and toast services
// are held weakly and locked at each call, so these functions do not keep them alive. Without an
// office service `office` gives none, which printExaminationForm turns into its failure path.
// `today` stays unset, so printing uses the current date.
ExaminationPrintDeps examinationPrintDeps(ServiceLocator& locator) {
  ExaminationPrintDeps deps;
  std::weak_ptr<OfficeService> offices;
  if (locator.isRegistered<OfficeService>()) offices = locator.get<OfficeService>();
  deps.office = [offices]() -> std::optional<Office> {
    auto service = offices.lock();
    return service ? service->currentOffice() : std::nullopt;
  };
  QPointer<BackendClient> client;
  if (locator.isRegistered<BackendClient>()) client = locator.get<BackendClient>().get();
  deps.buildPdf = [client](Examination e, Office o, Patient p) {
    return buildExaminationPdf(client, std::move(e), std::move(o), std::move(p));
  };
  deps.printPdf = [](QPointer<QWidget> context, QByteArray pdf, QString name) {
    return documents::printPdf(std::move(context), std::move(pdf), std::move(name),
                               [](QPointer<QWidget> c, QByteArray bytes, QString fileName) {
                                 return ui::saveBytesWithDialog(std::move(c), std::move(bytes),
                                                                QStringLiteral("Untersuchungsbogen speichern"),
                                                                std::move(fileName), {QStringLiteral("pdf")});
                               });
  };
  std::weak_ptr<ui::ToastService> toasts;
  if (locator.isRegistered<ui::ToastService>()) toasts = locator.get<ui::ToastService>();
  deps.showError = [toasts](QPointer<QWidget> context, QString text, std::exception_ptr cause) {
    if (auto t = toasts.lock()) t->showError(context, text, cause);
  };
  return deps;
}

ExaminationSummaryCardParams examinationCardActions(ServiceLocator& locator, QWidget* context, Patient patient,
                                                    QList<Examination> examinations) {
  ExaminationSummaryCardParams p;
  p.examinations = std::move(examinations);
  QPointer<QWidget> where(context);
  // A patient without an id becomes 0, and opening then does nothing, as the review's target needs
  // a real id. Printing and summarising do not use the id and still run.
  const qint64 patientId = patient.id.value_or(0);
  p.onOpen = [where, patientId](const Examination& e) {
    if (!where || patientId <= 0) return;
    if (shell::Navigator* navigator = shell::navigatorOf(where))
      navigator->navigate(examinationReviewRoute(e, examinationTargetJson(patientId, e)));
  };
  const ExaminationPrintDeps deps = examinationPrintDeps(locator);
  // The lambda owns copies of the dependencies and the patient, and each click passes fresh copies
  // into the coroutine, so the card may be destroyed while a print is running.
  p.onPrint = [where, deps, patient](const Examination& e) {
    if (!where) return;
    ui::launch(printExaminationForm(deps, where, e, patient), where.data());
  };
  QPointer<BackendClient> client;
  if (locator.isRegistered<BackendClient>()) client = locator.get<BackendClient>().get();
  std::shared_ptr<ui::ToastService> toast;
  if (locator.isRegistered<ui::ToastService>()) toast = locator.get<ui::ToastService>();
  // The client lives in the coroutine's own frame for the whole request.
  SummaryRequest request = ownedCoroutine([client](QString input) -> QCoro::Task<std::optional<QString>> {
    const AiTextClient ai(client);
    co_return co_await ai.examinationSummary(std::move(input));
  });
  // The names are taken out before the text reaches the dialog, so the request is only given the
  // redacted form. The toast service is held by a shared pointer here, which keeps it alive as
  // long as this callback exists.
  p.onSummarize = [where, request, toast, patient](const Examination& e) {
    if (!where) return;
    openExaminationSummaryDialog(where, examinationSummaryInput(e, patient), request, toast);
  };
  return p;
}

}  // namespace tolvane::examinations
