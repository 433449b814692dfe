/*
 * Loads what the statutory billing tab shows and runs the flows that change it: a new status for a
 * run, a run for one insurer, or runs for the insurers of an acceptance office. Data, writes and
 * dialogs come from the functions in sources_; results leave as a changed copy of the state
 * through update(). A confirmed flow writes, loads again and asks the page to recount. The
 * coroutines test a QPointer to the view model after waiting, because it may be destroyed
 * meanwhile. The busy flag keeps a second billing flow from starting while one is creating runs.
 */
#include "billing/gkv/screens/GkvBillingRunsViewModel.h"

#include "core/ErrorText.h"
#include "billing/gkv/GkvBillingCsv.h"
#include "billing/gkv/screens/GkvRunsPanelRules.h"
#include "core/Log.h"
#include "model/Money.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

namespace tolvane {

namespace {

// Warnings do not hold a candidate back; they are listed in the confirmation text instead. The
// order of the input is kept.
QList<GkvBillingCandidate> readyOf(const QList<GkvBillingCandidate>& candidates) {
  QList<GkvBillingCandidate> ready;
  for (const GkvBillingCandidate& c : candidates)
    if (hasNoErrorIssue(c)) ready << c;
  return ready;
}

// Why none of the lists can be billed: each blocking issue with the
// patient (and the insurer when there are several), or that there is
// nothing to bill at all.
QStringList notReadyTexts(const QList<QList<GkvBillingCandidate>>& lists) {
  // The insurer's name goes in front as soon as more than one list is passed, even if just one of
  // them has errors.
  QStringList texts;
  for (const QList<GkvBillingCandidate>& list : lists)
    for (const GkvBillingCandidate& c : list)
      for (const GkvIssue& i : c.issues)
        if (i.severity == GkvIssueSeverity::error)
          texts << (lists.size() > 1 ? c.payerName + QStringLiteral(", ") : QString()) + gkvPatientName(c) +
                       QStringLiteral(": ") + i.message;
  // Reached for empty lists and for candidates without an error issue, so the blocked dialog has
  // at least one line to show.
  if (texts.isEmpty()) texts << QString::fromUtf8("Es ist kein Rezept abrechnungsreif.");
  return texts;
}

// The result is appended straight to a sentence, so it brings its own blank line: "a" and "b"
// become the heading with a and b on separate lines below it. Without warnings nothing is added,
// not even the heading.
QString warningsBlock(const QStringList& lines) {
  return lines.isEmpty() ? QString() : QStringLiteral("\n\nBitte vorher prüfen:\n") + lines.join(QLatin1Char('\n'));
}

// An empty result matters to the billing flows: a missing run with error texts was refused for
// reasons the user can read, one without them counts as a failure.
QStringList errorTexts(const QList<GkvIssue>& issues) {
  QStringList out;
  for (const GkvIssue& i : issues)
    if (i.severity == GkvIssueSeverity::error) out << i.message;
  return out;
}

}  // namespace

// Prints the sizes of the lists, not their contents, so no patient data ends up in this text.
QString GkvBillingRunsState::toString() const {
  return QStringLiteral("GkvBillingRunsState(loading: %1, busy: %2, candidates: %3, runs: %4)")
      .arg(loading ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(busy ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(candidates.size())
      .arg(runs.size());
}

// The tab tells its messages through its sources: the base's toast service
// is the stateless one of the kit.
GkvBillingRunsViewModel::GkvBillingRunsViewModel(Sources sources, QObject* parent)
    : BaseViewModel(GkvBillingRunsState{}, std::make_shared<ui::AppToastService>()),
      sources_(std::move(sources)),
      cache_(sources_.loadDestinations) {
  // The base constructor gets no parent, so it is set here. cache_ copies its loader out of
  // sources_, which relies on sources_ being declared before cache_ in the class.
  setParent(parent);
}

// The change works on a copy that is passed on once, so fields set in the same change reach the
// listeners together.
void GkvBillingRunsViewModel::update(const std::function<void(GkvBillingRunsState&)>& change) {
  GkvBillingRunsState next = state();
  change(next);
  emit(std::move(next));
}

// Candidates and runs are required: if reading them throws, the load ends with an error message.
// Deductions and the payer count are extras whose failure is logged while the load goes on without
// them.
QCoro::Task<void> GkvBillingRunsViewModel::loadGkvBilling() {
  QPointer<GkvBillingRunsViewModel> self(this);
  // Just the flag changes here, so the lists of the previous load stay in the state while the new
  // ones are read, and also if the load fails.
  update([](GkvBillingRunsState& s) { s.loading = true; });
  try {
    const std::optional<Office> office = sources_.currentOffice();
    QCoro::Task<QList<GkvBillingCandidate>> loading = sources_.loadCandidates();
    QList<GkvBillingCandidate> candidates = co_await std::move(loading);
    if (!self) co_return;
    QList<GkvBillingRun> runs = sources_.loadRuns();
    QHash<qint64, QList<GkvDeduction>> deductions;
    try {
      QCoro::Task<QHash<qint64, QList<GkvDeduction>>> reading = sources_.loadDeductionsByRun();
      deductions = co_await std::move(reading);
    } catch (...) {
      log(QStringLiteral("⚠️ Absetzungen nicht geladen: ") + errorText(std::current_exception()));
    }
    if (!self) co_return;
    // Stays empty if there is no source for the count or the read throws. That differs from 0,
    // which means that no directory was loaded.
    std::optional<qsizetype> payers;
    if (sources_.loadPayerCount) {
      try {
        QCoro::Task<qsizetype> counting = sources_.loadPayerCount();
        payers = co_await std::move(counting);
      } catch (...) {
        log(QStringLiteral("⚠️ Kassenverzeichnis nicht gelesen: ") + errorText(std::current_exception()));
      }
      if (!self) co_return;
    }
    // The cache is filled before the new lists are published, so a redraw caused by them finds the
    // destinations already there. Without an office this step is skipped and the lists still
    // appear.
    if (office) {
      QCoro::Task<bool> offices = cache_.loadAcceptanceOffices(*office, billingPayerKeys(candidates, runs));
      co_await std::move(offices);
      if (!self) co_return;
    }
    // One update for the whole load: listeners never see new runs beside old deductions. The lists
    // are moved out here, so the payer keys had to be taken from them beforehand.
    update([&](GkvBillingRunsState& s) {
      s.practiceLacksIk = gkvPracticeLacksIk(office);
      s.candidates = std::move(candidates);
      s.runs = std::move(runs);
      s.deductionsByRun = std::move(deductions);
      s.payerCount = payers;
      s.loading = false;
    });
  } catch (...) {
    if (!self) co_return;
    update([](GkvBillingRunsState& s) { s.loading = false; });
    if (sources_.showError)
      sources_.showError(QStringLiteral("GKV-Abrechnung konnte nicht geladen werden."), std::current_exception());
  }
}

// Nothing is written unless the question is confirmed. After the write the tab loads again even if
// the answer was false, so it shows the stored status and not the one asked for.
QCoro::Task<void> GkvBillingRunsViewModel::changeRunStatus(GkvBillingRun run, QString status, QString question) {
  QPointer<GkvBillingRunsViewModel> self(this);
  const QString text = gkvRunStatusQuestionText(run);
  // Rejecting a run is the one status change that is asked as a destructive action.
  QCoro::Task<bool> asking = sources_.confirm(question, text, QStringLiteral("Ja"), status == QLatin1String("rejected"));
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self) co_return;
  QCoro::Task<bool> writing = sources_.setRunStatus(run, status);
  const bool ok = co_await std::move(writing);
  if (!self) co_return;
  if (!ok && sources_.showError) sources_.showError(QStringLiteral("Status konnte nicht geändert werden."), nullptr);
  QCoro::Task<void> reloading = loadGkvBilling();
  co_await std::move(reloading);
  if (self && sources_.scheduleRecount) sources_.scheduleRecount();
}

// Needs a non-empty list, since the insurer's name is read from the first entry; billInsurer
// checks this before calling. The amount adds up the candidates' totals in whole cents, the figure
// the hand-over table shows as "Preis", not the claim.
QString GkvBillingRunsViewModel::billInsurerText(const QList<GkvBillingCandidate>& ready) {
  qint64 amount = 0;
  QStringList warnings;
  for (const GkvBillingCandidate& c : ready) {
    amount += gkvCandidateTotalCents(c);
    for (const GkvIssue& i : c.issues)
      if (i.severity == GkvIssueSeverity::warning)
        warnings << QString::fromUtf8("• ") + gkvPatientName(c) + QStringLiteral(": ") + i.message;
  }
  return prescriptionCountLabel(ready.size()) + QString::fromUtf8(" für \"") + ready.first().payerName +
         QStringLiteral("\" werden zu einer Abrechnung über ") + formatEuroCents(amount) +
         QString::fromUtf8(" zusammengefasst. Die Nutzdatendatei wird anschließend gespeichert und geht an die "
                           "Datenannahmestelle der Kasse.") +
         warningsBlock(warnings);
}

// Counts across the lists: three prescriptions of one insurer and two of another give a count of
// five and two insurers. Warnings name the insurer as well, because patients of several insurers
// are mixed here.
QString GkvBillingRunsViewModel::billOfficeText(const QList<QList<GkvBillingCandidate>>& lists, const QString& label) {
  qsizetype count = 0;
  qint64 amount = 0;
  QStringList warnings;
  for (const QList<GkvBillingCandidate>& list : lists)
    for (const GkvBillingCandidate& c : list) {
      ++count;
      amount += gkvCandidateTotalCents(c);
      for (const GkvIssue& i : c.issues)
        if (i.severity == GkvIssueSeverity::warning)
          warnings << QString::fromUtf8("• ") + c.payerName + QStringLiteral(", ") + gkvPatientName(c) + QStringLiteral(": ") +
                          i.message;
    }
  return prescriptionCountLabel(count) + QStringLiteral(" von ") + insurerCountLabel(lists.size()) + QStringLiteral(" (") +
         formatEuroCents(amount) +
         QString::fromUtf8("). Je Kasse entsteht eine eigene Abrechnung mit eigener Gesamtrechnung. Die "
                           "Nutzdatendateien liegen danach am jeweiligen Lauf; die Begleitpapiere für \"") +
         label + QString::fromUtf8("\" lassen sich gesammelt drucken.") + warningsBlock(warnings);
}

QCoro::Task<void> GkvBillingRunsViewModel::billInsurer(QList<GkvBillingCandidate> candidates) {
  QPointer<GkvBillingRunsViewModel> self(this);
  const QList<GkvBillingCandidate> ready = readyOf(candidates);
  // This check comes before the dialogs, so a click during a running creation opens nothing.
  if (state().busy) co_return;  // the tab shows the run under way
  if (ready.isEmpty()) {
    // The full candidate list is passed, not the ready one, because the reasons sit on the
    // candidates that were filtered out.
    QCoro::Task<void> blocked = sources_.showBlocked(notReadyTexts({candidates}));
    co_await std::move(blocked);
    co_return;
  }
  QCoro::Task<bool> asking = sources_.confirm(QStringLiteral("Abrechnung erstellen?"), billInsurerText(ready),
                                              QStringLiteral("Erstellen"), false);
  const bool confirmed = co_await std::move(asking);
  // busy is tested again because another flow may have started while the question was open; the
  // flag is set only after the confirmation.
  if (!confirmed || !self || state().busy) co_return;
  update([](GkvBillingRunsState& s) { s.busy = true; });
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<GkvRunCreationResult>> creating = sources_.createRun(ready);
    const std::optional<GkvRunCreationResult> result = co_await std::move(creating);
    if (self) {
      // Three outcomes: no result, or no run and no error text, is a plain failure; no run but
      // error texts opens the blocked dialog; a run is saved and announced. A result with warnings
      // alone and no run therefore counts as a failure.
      if (!result || (!result->run && errorTexts(result->issues).isEmpty())) {
        if (sources_.showError) sources_.showError(QStringLiteral("Abrechnungslauf konnte nicht erstellt werden."), nullptr);
      } else if (!result->run) {
        QCoro::Task<void> blocked = sources_.showBlocked(errorTexts(result->issues));
        co_await std::move(blocked);
      } else {
        // Saving comes before the message and the reload; if it throws, both are skipped although
        // the run has been created.
        QCoro::Task<void> saving = sources_.saveCreated(*result);
        co_await std::move(saving);
        if (self) {
          if (sources_.showInfo)
            sources_.showInfo(QStringLiteral("Abrechnungslauf ") + gkvRunLabel(*result->run) + QStringLiteral(" erstellt."));
          QCoro::Task<void> reloading = reloadAndRecount();
          co_await std::move(reloading);
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached on success, refusal and exception alike; otherwise the tab would stay busy and refuse
  // further billing.
  if (self) update([](GkvBillingRunsState& s) { s.busy = false; });
  // Goes on to the global handling, after the busy flag is cleared.
  if (failure) std::rethrow_exception(failure);
}

// After new runs: the tab loads again and the page counts its candidates
// again.
QCoro::Task<void> GkvBillingRunsViewModel::reloadAndRecount() {
  QPointer<GkvBillingRunsViewModel> self(this);
  QCoro::Task<void> reloading = loadGkvBilling();
  co_await std::move(reloading);
  if (self && sources_.scheduleRecount) sources_.scheduleRecount();
}

// Unlike billInsurer, this flow does not save the files of the new runs. One insurer's failure
// does not stop the others: the outcomes are collected and told together after the loop.
QCoro::Task<void> GkvBillingRunsViewModel::billAcceptanceOffice(GkvPaperDestination destination,
                                                                QList<QList<GkvBillingCandidate>> insurers) {
  QPointer<GkvBillingRunsViewModel> self(this);
  if (state().busy) co_return;
  // Insurers without a ready candidate drop out here without a message, as long as another insurer
  // has one.
  QList<QList<GkvBillingCandidate>> lists;
  for (const QList<GkvBillingCandidate>& insurer : insurers)
    if (const QList<GkvBillingCandidate> ready = readyOf(insurer); !ready.isEmpty()) lists << ready;
  if (lists.isEmpty()) {
    QCoro::Task<void> blocked = sources_.showBlocked(notReadyTexts(insurers));
    co_await std::move(blocked);
    co_return;
  }
  QCoro::Task<bool> asking = sources_.confirm(QStringLiteral("Alle abrechnen?"), billOfficeText(lists, destination.label),
                                              QStringLiteral("Erstellen"), false);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self || state().busy) co_return;
  update([](GkvBillingRunsState& s) { s.busy = true; });
  std::exception_ptr failure;
  try {
    QStringList created;
    QStringList blocked;
    QStringList failed;
    // One after another: each run's transfer number sees the runs before it.
    for (const QList<GkvBillingCandidate>& list : lists) {
      const QString name = list.first().payerName;
      try {
        QCoro::Task<std::optional<GkvRunCreationResult>> creating = sources_.createRun(list);
        const std::optional<GkvRunCreationResult> result = co_await std::move(creating);
        if (result && result->run) {
          created << gkvRunLabel(*result->run);
        } else if (result && !errorTexts(result->issues).isEmpty()) {
          for (const QString& message : errorTexts(result->issues)) blocked << name + QStringLiteral(": ") + message;
        } else {
          failed << name;
        }
      } catch (...) {
        // Caught inside the loop, so the next insurer still gets its run.
        log(QStringLiteral("⚠️ Abrechnungslauf für ") + name + QStringLiteral(" fehlgeschlagen: ") +
            errorText(std::current_exception()));
        failed << name;
      }
      if (!self) co_return;
    }
    // With four insurers, two created, one refused and one failed, the user gets one message
    // naming both runs, one error naming the failed insurer, and then the dialog with the
    // refusal's reasons.
    if (created.size() == 1 && sources_.showInfo)
      sources_.showInfo(QStringLiteral("Abrechnungslauf ") + created.first() + QStringLiteral(" erstellt."));
    else if (created.size() > 1 && sources_.showInfo)
      sources_.showInfo(QString::fromUtf8("Abrechnungsläufe ") + created.join(QStringLiteral(", ")) + QStringLiteral(" erstellt."));
    if (!failed.isEmpty() && sources_.showError)
      sources_.showError(QStringLiteral("Für ") + failed.join(QStringLiteral(", ")) +
                             QString::fromUtf8(" ließ sich kein Abrechnungslauf erstellen."),
                         nullptr);
    if (!blocked.isEmpty()) {
      QCoro::Task<void> showing = sources_.showBlocked(blocked);
      co_await std::move(showing);
    }
    // Runs even if no run came about, so the tab and the page's count match the stored data again.
    if (self) {
      QCoro::Task<void> reloading = reloadAndRecount();
      co_await std::move(reloading);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) update([](GkvBillingRunsState& s) { s.busy = false; });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tolvane
