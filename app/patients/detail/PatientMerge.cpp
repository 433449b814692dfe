/*
 * Finds patients that share a name with the shown one and merges a chosen duplicate into it. The
 * flow loads the patients, filters them by normalised name keys, lets the user pick one, asks for
 * confirmation and then calls the backend, which is followed by a reload of the affected tables.
 * It is a coroutine that waits on dialogs and loads, so page and view model are held as guarded
 * pointers and tested again after waiting. The dialogs hand their answers over through shared
 * values that the coroutine reads once they have finished. Loading and merging are exchangeable
 * functions, wired to the registered services at the end.
 */
#include "patients/detail/PatientMerge.h"

#include "appointments/TextFolding.h"
#include "appointments/TimeFormats.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/sync/SyncManager.h"
#include "model/Appointment.h"
#include "model/Communication.h"
#include "model/DomainRules.h"
#include "model/Invoice.h"
#include "model/PatientRecords.h"
#include "model/Prescription.h"
#include "model/Waitlist.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Icons.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::patients {

namespace {

// Lower-casing comes before the folding, so that step only has to deal with small letters. Both
// sides of a comparison must go through here to match.
QString namePart(const QString& text) { return foldUmlauts(text.trimmed().toLower()); }

// The separator keeps the two parts apart: "Ana Maria" with "Roth" gives "ana maria|roth", while
// "Ana" with "Maria Roth" gives "ana|maria roth".
QString nameKey(const QString& first, const QString& last) { return namePart(first) + QLatin1Char('|') + namePart(last); }

// False for a missing, empty or blank text; callers rely on it before they dereference the
// optional.
bool present(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

// Outside the coroutines below: GCC 12 refuses some braced initialisers
// inside a coroutine body.
Json mergeParams(qint64 source, qint64 target) { return Json{{"p_source", source}, {"p_target", target}}; }

// The tables a merge changes, reloaded after it.
QSet<QString> mergedTables() {
  return {QString::fromLatin1(Patient::kTable),       QString::fromLatin1(Appointment::kTable),
          QString::fromLatin1(Invoice::kTable),       QString::fromLatin1(Prescription::kTable),
          QString::fromLatin1(PainArea::kTable),      QString::fromLatin1(PatientSignature::kTable),
          QString::fromLatin1(PatientImage::kTable),  QString::fromLatin1(SentEmail::kTable),
          QString::fromLatin1(WaitlistEntry::kTable), QString::fromLatin1(PatientReferral::kTable)};
}

}  // namespace

// Earlier names count like the current one: Eva Kern, formerly Eva Roth, yields "eva|kern" and
// "eva|roth", so a second record under either name is found. Being a set, it absorbs repeated
// names.
QSet<QString> patientNameKeys(const Patient& patient) {
  QSet<QString> keys{nameKey(patient.firstName, patient.lastName)};
  for (const PreviousNameEntry& earlier : previousNameEntries(patient)) keys.insert(nameKey(earlier.firstName, earlier.lastName));
  return keys;
}

QList<Patient> mergeCandidates(const QList<Patient>& patients, const Patient& shown) {
  QList<Patient> out;
  if (!shown.id) return out;
  const QSet<QString> keys = patientNameKeys(shown);
  for (const Patient& p : patients) {
    // Entries without an id are dropped here, which is what allows the dialog to dereference the
    // id of its candidates.
    if (p.deleted || !p.id || p.id == shown.id) continue;
    // One common key is enough, even if it is an earlier name on both sides.
    if (patientNameKeys(p).intersects(keys)) out << p;
  }
  return out;
}

QString mergeCandidateDetails(const Patient& c) {
  QStringList parts;
  if (c.birthDate) parts << formatDate(*c.birthDate);
  if (present(c.phoneNumber)) parts << c.phoneNumber->trimmed();
  if (present(c.city)) parts << c.city->trimmed();
  if (present(c.email)) parts << c.email->trimmed();
  return parts.isEmpty() ? QStringLiteral("keine weiteren Angaben") : parts.join(QStringLiteral(" · "));
}

// Compares the calendar day only, so two times on the same day count as equal. A date missing on
// either side is not a difference, and no warning mark appears.
bool differentBirthDate(const Patient& shown, const Patient& candidate) {
  if (!shown.birthDate || !candidate.birthDate) return false;
  const DateTime& a = *shown.birthDate;
  const DateTime& b = *candidate.birthDate;
  return a.year() != b.year() || a.month() != b.month() || a.day() != b.day();
}

ui::AppDialog* openMergeCandidateDialog(QWidget* context, const QList<Patient>& candidates, const Patient& shown,
                                        std::function<void(qint64)> chosen) {
  const QString name = patientFullName(shown);
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Patienten zusammenführen");
  p.kind = ui::DialogAlertKind::panel;
  p.body = body;
  // Without candidates the dialog is a mere notice; the callback is not installed, so the caller
  // sees no choice.
  if (candidates.isEmpty()) {
    auto* text = new QLabel(QStringLiteral("Es gibt keinen weiteren Patienten mit dem Namen „") + name +
                            QStringLiteral("“."));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: white;"));
    col->addWidget(text);
    p.confirmLabel = QStringLiteral("OK");
    p.cancelLabel = QString();
    return ui::AppDialog::open(context, std::move(p));
  }
  auto* text = new QLabel(QStringLiteral("Welcher doppelt angelegte Patient soll in „") + name +
                          QStringLiteral("“ zusammengeführt werden? Alle Termine, Rezepte, Rechnungen, Beschwerden usw. "
                                         "werden übernommen, das Duplikat wird gelöscht. Angaben, die hier noch fehlen, "
                                         "werden aus dem Duplikat ergänzt — was schon dasteht, bleibt."));
  text->setWordWrap(true);
  text->setStyleSheet(QStringLiteral("color: white;"));
  col->addWidget(text);
  // The chosen id: one candidate is chosen from the start.
  auto choice = std::make_shared<std::optional<qint64>>();
  if (candidates.size() == 1) *choice = candidates.first().id;
  // Shared between the click handlers, which outlive this function; the guarded pointers neither
  // own the rows nor dangle after their deletion.
  auto rows = std::make_shared<QList<QPointer<QPushButton>>>();
  for (const Patient& c : candidates) {
    auto* row = new QPushButton;
    row->setObjectName(QStringLiteral("merge_candidate_") + QString::number(*c.id));
    row->setCheckable(true);
    row->setChecked(*choice == c.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    auto* radio = new QRadioButton;
    radio->setObjectName(QStringLiteral("mark"));
    // The radio button only mirrors the row's state. Mouse and focus pass it by, so that the whole
    // row acts as one button.
    radio->setAttribute(Qt::WA_TransparentForMouseEvents);
    radio->setFocusPolicy(Qt::NoFocus);
    radio->setChecked(*choice == c.id);
    line->addWidget(radio);
    line->addWidget(new ui::AppIcon(ui::icons::person, 20));
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel((c.firstName + QLatin1Char(' ') + c.lastName).trimmed());
    title->setTextFormat(Qt::PlainText);
    texts->addWidget(title);
    auto* details = new QLabel(mergeCandidateDetails(c));
    details->setTextFormat(Qt::PlainText);
    texts->addWidget(details);
    line->addLayout(texts, 1);
    if (differentBirthDate(shown, c)) {
      auto* mark = new QLabel(QStringLiteral("anderes Geburtsdatum"));
      mark->setStyleSheet(QStringLiteral("color: rgb(195, 74, 54);"));
      line->addWidget(mark);
    }
    row->setMinimumHeight(56);
    const qint64 id = *c.id;
    // A checkable button toggles itself on a click, so a second click on the chosen row would
    // clear it; setting every live row from the id keeps exactly the chosen one marked. The radio
    // buttons have different parents, so Qt doesn't make them exclusive across rows.
    QObject::connect(row, &QPushButton::clicked, row, [choice, rows, id] {
      *choice = id;
      for (const auto& r : *rows) {
        if (!r) continue;
        const bool on = r->objectName() == QStringLiteral("merge_candidate_") + QString::number(id);
        r->setChecked(on);
        if (auto* mark = r->findChild<QRadioButton*>(QStringLiteral("mark"))) mark->setChecked(on);
      }
    });
    *rows << row;
    col->addWidget(row);
  }
  p.confirmLabel = QStringLiteral("Zusammenführen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  // The buttons must not close the dialog by themselves, because confirming without a choice has
  // to leave it open. Both handlers therefore close it explicitly.
  p.closeOnAction = false;
  // The handlers are handed over before the dialog exists, so they reach it through this holder,
  // filled right after opening.
  auto holder = std::make_shared<QPointer<ui::AppDialog>>();
  p.onConfirm = [choice, holder, chosen = std::move(chosen)] {
    if (!choice->has_value()) return;  // nothing chosen: the dialog stays
    // Reported before closing, so the choice is already recorded when the waiting flow resumes.
    if (chosen) chosen(**choice);
    if (*holder) (*holder)->closeWith(true);
  };
  p.onCancel = [holder] {
    if (*holder) (*holder)->closeWith(std::nullopt);
  };
  ui::AppDialog* dialog = ui::AppDialog::open(context, std::move(p));
  *holder = dialog;
  return dialog;
}

// The result tells whether the backend merged, not whether the reload worked: after a successful
// call, failures in reloading are only logged. The source is the duplicate, the target the patient
// that stays.
QCoro::Task<bool> mergePatientsOnBackend(BackendClient* client, SyncManager* sync, qint64 source, qint64 target) {
  if (!client) co_return false;
  try {
    co_await client->rpc(QStringLiteral("merge_patients"), mergeParams(source, target));
  } catch (...) {
    log(QStringLiteral("❌ merge_patients RPC error: ") + exceptionText(std::current_exception()));
    co_return false;
  }
  if (!sync) co_return true;
  // Guarded separately from the merge call, so that an exception while reloading can't turn a
  // completed merge into a reported failure.
  try {
    const QSet<QString> tables = mergedTables();
    // All ten at once: each load starts when it is called.
    std::vector<QCoro::Task<bool>> loads;
    for (const TableLoader& loader : sync->buildLoaders())
      if (tables.contains(loader.table) && loader.load) loads.push_back(loader.load());
    // Awaited one after another although they already run; a load that returns false is logged and
    // the loop goes on, while an exception ends it.
    for (auto& load : loads)
      if (!co_await std::move(load)) log(QStringLiteral("⚠️ merge refetch warning: a table did not load"));
  } catch (...) {
    log(QStringLiteral("⚠️ merge refetch warning: ") + exceptionText(std::current_exception()));
  }
  co_return true;
}

QCoro::Task<void> runMergeFlow(QPointer<QWidget> page, QPointer<PatientDetailViewModel> viewModel, MergeFlow flow) {
  if (!viewModel || !viewModel->storedPatient() || !viewModel->patientId()) co_return;
  // A copy, since the view model may change or vanish while the flow waits.
  const Patient shown = *viewModel->storedPatient();
  QList<Patient> all;
  if (flow.loadPatients) all = co_await flow.loadPatients();
  if (!page || !viewModel) co_return;
  const QList<Patient> candidates = mergeCandidates(all, shown);
  auto picked = std::make_shared<std::optional<qint64>>();
  ui::AppDialog* choice = openMergeCandidateDialog(page, candidates, shown, [picked](qint64 id) { *picked = id; });
  if (!choice) co_return;
  if (flow.opened) flow.opened(choice);
  // A dialog that is already closed, for instance by the hook just called, won't emit its signal
  // again, and waiting for it would leave the flow suspended.
  if (!choice->isClosed()) co_await qCoro(choice, &ui::AppDialog::finished);
  // Cancelling leaves the pick empty and ends the flow here.
  if (!page || !viewModel || !picked->has_value()) co_return;
  ui::AppDialogParams confirm;
  confirm.title = QStringLiteral("Zusammenführen?");
  confirm.message = QStringLiteral("Das gewählte Duplikat wird in „") + patientFullName(shown) +
                    QStringLiteral("“ zusammengeführt und gelöscht. Das kann nicht rückgängig gemacht werden.");
  confirm.confirmLabel = QStringLiteral("Zusammenführen");
  confirm.cancelLabel = QStringLiteral("Abbrechen");
  // Starts as false, so closing the question in any way other than confirming counts as a no.
  auto confirmed = std::make_shared<bool>(false);
  confirm.onConfirm = [confirmed] { *confirmed = true; };
  ui::AppDialog* question = ui::AppDialog::open(page, std::move(confirm));
  if (!question) co_return;
  if (flow.opened) flow.opened(question);
  if (!question->isClosed()) co_await qCoro(question, &ui::AppDialog::finished);
  if (!*confirmed || !page || !viewModel || !viewModel->patientId()) co_return;
  // With 12 picked on the page of patient 7 this calls merge(12, 7): 12 is absorbed and 7 remains.
  // A flow without a merge function is reported as failed.
  const bool ok = flow.merge ? co_await flow.merge(**picked, *viewModel->patientId()) : false;
  // Only the view model is needed from here on, so the message still appears if the page widget
  // has gone.
  if (!viewModel) co_return;
  if (ok)
    viewModel->showInfo(QStringLiteral("Patienten zusammengeführt."));
  else
    viewModel->showErrorToast(QStringLiteral("Zusammenführen fehlgeschlagen."));
}

MergeFlow mergeFlowFromServices() {
  ServiceLocator& locator = ServiceLocator::instance();
  MergeFlow flow;
  if (locator.isRegistered<PatientRepository>()) {
    // Held weakly, so the flow doesn't prolong the repository's life; the lock inside keeps it
    // alive while the list is being loaded.
    std::weak_ptr<PatientRepository> weak = locator.get<PatientRepository>();
    // A coroutine lambda reads its captures through its closure, which therefore has to live until
    // the coroutine ends.
    flow.loadPatients = ownedCoroutine([weak]() -> QCoro::Task<QList<Patient>> {
      QList<Patient> out;
      auto repository = weak.lock();
      if (!repository) co_return out;
      const std::optional<PatientItems> items =
          co_await shell::firstValue(repository->watchPatientList(), std::chrono::milliseconds(5000));
      if (items)
        for (const auto& item : *items)
          if (item) out << item->patient;
      co_return out;
    });
  }
  // Unregistered services become null, which the merge function handles: no client means failure,
  // no sync manager means a merge without reload.
  std::shared_ptr<BackendClient> client =
      locator.isRegistered<BackendClient>() ? locator.get<BackendClient>() : nullptr;
  std::shared_ptr<SyncManager> sync = locator.isRegistered<SyncManager>() ? locator.get<SyncManager>() : nullptr;
  // The captured shared pointers keep both services alive while the coroutine works with raw ones.
  // The function object must therefore outlive the merge, as it does in the flow above, which
  // holds its copy until it ends.
  flow.merge = [client, sync](qint64 source, qint64 target) {
    return mergePatientsOnBackend(client.get(), sync.get(), source, target);
  };
  return flow;
}

}  // namespace tolvane::patients
