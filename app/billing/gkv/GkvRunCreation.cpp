/*
 * Turns checked candidates into a stored billing run with its file, and prepares those candidates
 * beforehand. The helpers add errors to candidates, and a candidate with an error is left out when
 * the run is created. Creation builds the file twice: a trial before anything is stored, which
 * yields the recipient that the transfer number depends on, and a final pass with the stored id
 * and number. Between the two the run already exists in the store, so a failure from there on has
 * to remove it again. The special-need list is passed to both passes.
 */
#include "billing/gkv/GkvRunCreation.h"

#include "core/ErrorText.h"
#include "billing/gkv/GkvBillingCsv.h"
#include "billing/gkv302/Gkv302Validator.h"
#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "data/client/BackendErrors.h"
#include "ui/theme/Assets.h"

#include <QFileInfo>
#include <QSettings>

namespace tolvane {

namespace {

// Rethrowing is how the type behind an exception_ptr is reached. 23505 is PostgreSQL's code for a
// unique violation; the creation loop tries another number for this one alone. A null pointer
// gives false.
bool isDuplicateKey(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const PostgrestException& e) {
    return e.code() == QLatin1String("23505");
  } catch (...) {
    // Any other failure is no duplicate key; the caller reports it as it is.
  }
  return false;
}

// 0 gives 1, 99998 gives 99999, and 99999 starts again at 1, so the result is never 0 for the
// numbers in use.
qint64 afterNumber(qint64 n) { return n < 99999 ? n + 1 : 1; }

// Each finding becomes an error, so a single one is enough to stop a run.
QList<GkvIssue> fileCheckIssues(const QString& text) {
  QList<GkvIssue> issues;
  for (const QString& finding : validateGkv302File(text))
    issues.append({GkvIssueSeverity::error, QStringLiteral("file_check"),
                   QStringLiteral("Prüfung der Abrechnungsdatei: ") + finding});
  return issues;
}

bool hasErrors(const QList<GkvIssue>& issues) {
  return std::any_of(issues.cbegin(), issues.cend(), [](const GkvIssue& i) { return i.severity == GkvIssueSeverity::error; });
}

}  // namespace

bool hasNoErrorIssue(const GkvBillingCandidate& candidate) { return !hasErrors(candidate.issues); }

// Sums in whole cents, with no rounding: 2500 on 6 dates and 1000 on 1 date give 16000. A position
// without dates adds nothing.
qint64 gkvCandidateTotalCents(const GkvBillingCandidate& candidate) {
  qint64 total = 0;
  for (const GkvBillingPosition& p : candidate.positions) total += p.unitPriceCents * p.dates.size();
  return total;
}

QString prescriptionCountLabel(qsizetype n) {
  return n == 1 ? QStringLiteral("1 Rezept") : QString::number(n) + QStringLiteral(" Rezepte");
}

QString insurerCountLabel(qsizetype n) {
  return n == 1 ? QStringLiteral("1 Kasse") : QString::number(n) + QStringLiteral(" Kassen");
}

qint64 nextTransferNumber(const QList<GkvBillingRun>& runs, qint64 officeId, const std::optional<QString>& recipientIk) {
  qint64 highest = 0;
  for (const GkvBillingRun& run : runs) {
    // Both sides may be empty, and an empty recipient matches an empty one. The deleted flag is
    // not looked at, so a removed run that is still in the list keeps its number taken.
    if (run.officeId != officeId || run.recipientIk != recipientIk) continue;
    highest = std::max(highest, run.transferNumber.value_or(0));
  }
  return afterNumber(highest);
}

// Works on its own copy of the list and appends to the issues already there; the order and number
// of candidates stay the same.
QList<GkvBillingCandidate> withUndecidedSpecialNeed(QList<GkvBillingCandidate> candidates,
                                                    const QList<GkvSpecialNeedDiagnosis>& list) {
  for (GkvBillingCandidate& c : candidates) {
    const Prescription& p = c.prescription;
    const GkvPrescriptionKindDecision kind =
        decideGkvPrescriptionKind(list, {p.icd10Code, p.indicationKey, p.formType, p.prescriptionCategory, p.approvalMark});
    if (!kind.undecided.isEmpty())
      c.issues << GkvIssue{GkvIssueSeverity::error, QStringLiteral("prescription_kind"),
                           undecidedSpecialNeedMessage(kind.undecided)};
  }
  return candidates;
}

QList<GkvBillingCandidate> withBillingFileErrors(QList<GkvBillingCandidate> candidates, const GkvPayerIndex& index,
                                                 const std::optional<Office>& office,
                                                 const QList<GkvSpecialNeedDiagnosis>& specialNeed) {
  // Without a practice there are no values to build a file from, so the candidates come back
  // unchanged.
  if (!office) return candidates;
  const Gkv302PracticeInputs practice = practiceInputsFromOffice(*office);
  Gkv302RunParameters trial;
  trial.created = DateTime::now();
  trial.testIndicator = gkv302TestIndicatorOf(gkvBillingPhaseFromStored(office->gkvBillingPhase));
  for (GkvBillingCandidate& c : candidates) {
    if (!hasNoErrorIssue(c)) continue;
    // Each candidate is built alone, so an error found belongs to that candidate and cannot block
    // its neighbours. The parameters carry no run id or transfer number, as in the trial pass of
    // the creation.
    const Gkv302Billing pass = buildGkv302Billing(index, {c}, trial, practice, specialNeed);
    // Findings of lower severity are dropped here; they would not keep a candidate from being
    // billed.
    for (const GkvIssue& i : pass.issues)
      if (i.severity == GkvIssueSeverity::error) c.issues << i;
  }
  return candidates;
}

QString configuredGkvSpecialNeedFile(const QString& settingsFile) {
  // The environment wins over the settings file, and a value of blanks alone counts as unset.
  const QString fromEnv = qEnvironmentVariable("TOLVANE_GKV_SPECIAL_NEED_LIST").trimmed();
  if (!fromEnv.isEmpty()) return fromEnv;
  const QString file = settingsFile.isEmpty() ? SecureKeyStore::defaultConfigFile() : settingsFile;
  if (!QFileInfo::exists(file)) return {};
  QSettings settings(file, QSettings::IniFormat);
  return settings.value(QStringLiteral("gkv_special_need_list")).toString().trimmed();
}

QList<GkvSpecialNeedDiagnosis> loadGkvSpecialNeedList(const QString& builtInFile, const QString& practiceFile) {
  std::optional<QList<GkvSpecialNeedDiagnosis>> list = readGkvSpecialNeedFile(builtInFile);
  if (!list) {
    log(QStringLiteral("⚠️ Diagnoseliste des besonderen Verordnungsbedarfs nicht geladen: ") + builtInFile +
        QStringLiteral(" ist nicht lesbar oder keine Liste"));
    // Goes on with an empty list, so that the practice's file can still supply rows and the
    // dereferences below stay valid.
    list.emplace();
  }
  if (!practiceFile.isEmpty()) {
    if (const std::optional<QList<GkvSpecialNeedDiagnosis>> practice = readGkvSpecialNeedFile(practiceFile))
      list = overlayGkvSpecialNeedList(*list, *practice);
    else
      log(QStringLiteral("⚠️ Diagnoseliste der Praxis nicht geladen: ") + practiceFile +
          QStringLiteral(" ist nicht lesbar oder keine Liste"));
  }
  qsizetype complete = 0;
  qsizetype codesOnly = 0;
  for (const GkvSpecialNeedDiagnosis& row : *list) {
    complete += row.complete() ? 1 : 0;
    codesOnly += row.codeOnly() ? 1 : 0;
  }
  // The middle figure of the message is what remains: 100 rows with 90 complete and 4 codes only
  // give 6 with missing details.
  if (codesOnly > 0 || complete < list->size())
    log(QStringLiteral("⚠️ Diagnoseliste des besonderen Verordnungsbedarfs unvollständig: %1 vollständige Zeilen, %2 "
                       "Zeilen mit fehlenden Angaben, %3 Codes ohne Zeile (Rezepte mit diesen Codes warten auf eine "
                       "Entscheidung)")
            .arg(complete)
            .arg(list->size() - complete - codesOnly)
            .arg(codesOnly));
  return *list;
}

QList<GkvSpecialNeedDiagnosis> bundledSpecialNeedList() {
  // Loaded on the first call and kept for the life of the process, so a changed file or setting
  // takes effect after a restart, and the warnings are logged once.
  static const QList<GkvSpecialNeedDiagnosis> list = loadGkvSpecialNeedList(
      ui::assetPath(QStringLiteral("data/heilmittel_special_need.json")), configuredGkvSpecialNeedFile());
  return list;
}

GkvRunCreation::GkvRunCreation(EntityRepository& entities, Sources sources)
    : entities_(&entities), sources_(std::move(sources)) {
  // These three sources have defaults. payerIndex has none and must be set by the caller; a
  // missing currentOffice is treated later as no practice signed in.
  if (!sources_.now) sources_.now = [] { return DateTime::now(); };
  if (!sources_.build) sources_.build = buildGkv302Billing;
  if (!sources_.specialNeed) sources_.specialNeed = [] { return bundledSpecialNeedList(); };
}

namespace {

// The run as first written: its candidates' prescriptions and sums, still
// without the transfer number and the file.
GkvBillingRun newRunOf(const QList<GkvBillingCandidate>& ready, qint64 officeId, const DateTime& created,
                       GkvBillingPhase phase, const Gkv302Billing& first) {
  GkvBillingRun run;
  run.officeId = officeId;
  run.createdAt = created;
  // The first candidate gives the payer's name and IK for the whole run, so the list must not be
  // empty; the caller has checked that.
  run.insurerName = ready.first().payerName;
  run.insurerIk = ready.first().payerIk;
  for (const GkvBillingCandidate& c : ready) {
    run.prescriptionIds << QString::number(c.prescription.id.value_or(0));
    run.totalCents += gkvCandidateTotalCents(c);
    run.coPaymentCents += c.coPaymentDueCents;
  }
  run.status = QStringLiteral("created");
  run.deleted = false;
  // Recipient and payer type come from the trial pass, not from the candidates. The recipient must
  // be set before the insert, since the transfer number is counted per recipient.
  run.recipientIk = first.recipientIk;
  run.testIndicator = storedName(phase);
  run.payerType = first.payerType;
  return run;
}

// The columns the built file fills in on the stored run.
Json fileFieldsOf(const Gkv302Billing& final) {
  Json fields = Json::object();
  Json numbers = Json::object();
  for (auto it = final.invoiceNumbers.cbegin(); it != final.invoiceNumbers.cend(); ++it)
    numbers[it.key().toStdString()] = it.value().toStdString();
  fields["invoice_numbers"] = numbers;
  fields["logical_file_name"] = final.logicalFileName.toStdString();
  fields["physical_file_name"] = final.physicalFileName.toStdString();
  // A build without text writes an explicit null into the column.
  fields["edifact_text"] = final.text ? Json(final.text->toStdString()) : Json();
  return fields;
}

}  // namespace

QCoro::Task<std::optional<GkvRunCreationResult>> GkvRunCreation::createGkvBillingRun(QList<GkvBillingCandidate> candidates) {
  QList<GkvBillingCandidate> ready;
  for (const GkvBillingCandidate& c : candidates)
    if (hasNoErrorIssue(c)) ready.append(c);
  // Tested before the practice, so an empty selection ends quietly even when nobody is signed in.
  if (ready.isEmpty() || !entities_) co_return std::nullopt;

  const std::optional<Office> office = sources_.currentOffice ? sources_.currentOffice() : std::nullopt;
  // Thrown to whoever awaits the task, unlike the empty result for a run that could not be stored.
  if (!office || !office->id) throw std::runtime_error("Keine Praxis angemeldet.");
  const qint64 officeId = *office->id;
  // Read once, so the stored run and both passes carry the same time.
  const DateTime created = sources_.now();
  const GkvBillingPhase phase = gkvBillingPhaseFromStored(office->gkvBillingPhase);
  const Gkv302PracticeInputs practice = practiceInputsFromOffice(*office);
  QCoro::Task<GkvPayerIndex> indexLoad = sources_.payerIndex();
  const GkvPayerIndex index = co_await std::move(indexLoad);
  const QList<GkvSpecialNeedDiagnosis> specialNeed = sources_.specialNeed();

  Gkv302RunParameters trial;
  trial.created = created;
  trial.testIndicator = gkv302TestIndicatorOf(phase);
  const Gkv302Billing first = sources_.build(index, ready, trial, practice, specialNeed);
  // Up to the insert nothing has been stored, so these two exits can return their findings without
  // cleaning up. The file check runs only on a build that reported no errors.
  if (hasGkvErrors(first)) co_return GkvRunCreationResult{std::nullopt, std::nullopt, std::nullopt, first.issues};
  if (const QList<GkvIssue> findings = fileCheckIssues(first.text.value_or(QString())); !findings.isEmpty())
    co_return GkvRunCreationResult{std::nullopt, std::nullopt, std::nullopt, first.issues + findings};

  GkvBillingRun run = newRunOf(ready, officeId, created, phase, first);

  // The number is taken from the runs this device knows; the server's key
  // refuses one another device took meanwhile, and the next one is tried.
  std::optional<GkvBillingRun> stored;
  qint64 number = nextTransferNumber(entities_->getAll<GkvBillingRun>(), officeId, first.recipientIk);
  for (int attempt = 0; attempt < kTransferNumberAttempts && !stored; ++attempt) {
    run.transferNumber = number;
    QCoro::Task<Result<GkvBillingRun>> adding = entities_->addOrError(run);
    const Result<GkvBillingRun> added = co_await std::move(adding);
    if (added) stored = *added;
    // The order of the tests matters: error() may be read only after a failed insert, and the
    // repository may have gone away during the await. Any refusal but a duplicate key ends the
    // loop, as another number would not help.
    if (stored || !entities_ || !isDuplicateKey(added.error().cause)) break;
    // Moves on even if the local list does not show the other device's run yet: after a refused 42
    // an unchanged list still says 42, and 43 is tried. If the list has meanwhile reached 45, 46
    // is tried.
    number = std::max(afterNumber(number),
                      nextTransferNumber(entities_->getAll<GkvBillingRun>(), officeId, first.recipientIk));
  }
  if (!stored || !stored->id) co_return std::nullopt;
  const qint64 runId = *stored->id;

  // Keeps the trial's time and test indicator, and adds what became known with the insert. The
  // number is read from the stored row, so the file and the row agree.
  Gkv302RunParameters last = trial;
  last.runId = runId;
  last.transferNumber = *stored->transferNumber;
  last.recipientIk = first.recipientIk;
  const Gkv302Billing final = sources_.build(index, ready, last, practice, specialNeed);
  QList<GkvIssue> finalIssues = final.issues;
  if (!hasGkvErrors(final)) finalIssues += fileCheckIssues(final.text.value_or(QString()));

  // Stays false in three cases: the final file has errors, the update reports false, or it throws.
  // All of them lead to the removal below, which stands outside the handler because C++ allows no
  // co_await inside one.
  bool filled = false;
  if (!hasErrors(finalIssues)) {
    try {
      QCoro::Task<bool> updating = entities_->updateFields<GkvBillingRun>(runId, fileFieldsOf(final));
      filled = co_await std::move(updating);
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ Abrechnungslauf GKV-") + QString::number(runId) +
          QStringLiteral(": Datei nicht gespeichert: ") + QString::fromUtf8(e.what()));
    }
  }
  if (!filled) {
    // Left "created" without its file it would hold its prescriptions back
    // from every later run; removed, they are candidates again.
    bool removed = false;
    try {
      // If the repository is gone by now, removed stays false and the log names the run that was
      // left without a file.
      if (entities_) {
        QCoro::Task<bool> removing = entities_->softDelete<GkvBillingRun>(runId);
        removed = co_await std::move(removing);
      }
    } catch (...) {
      log(QStringLiteral("⚠️ Abrechnungslauf GKV-") + QString::number(runId) + QStringLiteral(" nicht entfernt: ") +
          errorText(std::current_exception()));
    }
    if (!removed) log(QStringLiteral("⚠️ Abrechnungslauf GKV-") + QString::number(runId) + QStringLiteral(" ohne Datei"));
    // Findings are handed back for display together with the final build; a pure write failure has
    // none and gives the empty result.
    if (hasErrors(finalIssues)) co_return GkvRunCreationResult{std::nullopt, std::nullopt, final, finalIssues};
    co_return std::nullopt;
  }

  // The stored copy dates from the insert, so the file columns are set by hand to match the
  // update, without reading the row again.
  GkvBillingRun result = *stored;
  result.invoiceNumbers = final.invoiceNumbers;
  result.logicalFileName = final.logicalFileName;
  result.physicalFileName = final.physicalFileName;
  result.edifactText = final.text;
  // The CSV is made from the billed candidates and handed over in the result; it is not among the
  // columns written above.
  const QString csv = exportGkvBillingCsv(ready, office->ik.value_or(QString()));
  co_return GkvRunCreationResult{result, csv, final, finalIssues};
}

}  // namespace tolvane
