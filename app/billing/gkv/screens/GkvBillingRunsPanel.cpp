/*
 * Draws the statutory billing tab and wires it to the services behind it. The view model holds the
 * state; each change signal makes the panel clear its column and draw notices, candidate cards and
 * the runs card anew. Button presses go back either to the model or to the Actions callbacks, as
 * launched coroutines. The factory at the end builds both sets of callbacks before the panel
 * exists, so they reach it through a shared slot at call time. Code that resumes after a wait
 * checks a QPointer first, since the panel can be gone by then.
 */
#include "billing/gkv/screens/GkvBillingRunsPanel.h"

#include "billing/crypto/GkvBillingFileCrypto.h"
#include "billing/gkv/GkvBillingCsv.h"
#include "billing/gkv/GkvBillingService.h"
#include "billing/gkv/GkvDeductionService.h"
#include "billing/gkv/GkvPaperAddressService.h"
#include "billing/gkv/screens/GkvBundleRules.h"
#include "billing/gkv/screens/GkvDeductionDialog.h"
#include "billing/gkv/screens/GkvShipmentPrinting.h"
#include "billing/gkv/PaperAddressDialog.h"
#include "billing/gkv/screens/GkvRunFiles.h"
#include "billing/gkv/screens/GkvRunRules.h"
#include "billing/gkv/screens/GkvRunsPanelRules.h"
#include "billing/gkv/screens/GkvPanelParts.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/GkvPayerCatalog.h"
#include "model/DocumentTexts.h"
#include "model/Money.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/Toast.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tolvane {

namespace {

QCoro::Task<void> blockedDialog(QPointer<QWidget> context, QStringList texts) {
  if (!context) co_return;
  // One bullet per text, joined by line breaks: two findings "a" and "b" become "• a" and "• b" on
  // separate lines of a single message. The dialog's result is dropped, as there is nothing to
  // decide.
  QStringList lines;
  for (const QString& t : texts) lines << QString::fromUtf8("• ") + t;
  ui::AppDialogParams p;
  p.title = QString::fromUtf8("Abrechnung noch nicht abgabefähig");
  p.message = lines.join(QLatin1Char('\n'));
  p.confirmLabel = QStringLiteral("Verstanden");
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(context.data(), p);
  co_await std::move(showing);
}

// Wraps a text that is already at hand in a task, for callbacks whose type demands an asynchronous
// source.
QCoro::Task<QString> givenText(QString text) { co_return text; }

constexpr ui::IconGlyph kDeductionIcon{0xE25C};

// The run's prescriptions, then the dialog over the deduction service.
QCoro::Task<bool> openRunDeductions(QPointer<QWidget> context, std::shared_ptr<GkvBillingService> billing,
                                    std::shared_ptr<GkvDeductionService> service, GkvBillingRun run,
                                    QList<GkvDeduction> deductions) {
  // Loading happens before the dialog opens. A failure ends in a toast and the result false, which
  // callers read as "nothing changed", so it triggers neither a recount nor a reload.
  QList<GkvDeductionCandidate> candidates;
  try {
    candidates = gkvDeductionCandidatesOf(billing->loadRunCandidates(run));
  } catch (...) {
    if (context)
      if (ui::ToastService* t = ui::toastServiceOrNull())
        t->showError(context, QString::fromUtf8("Die Rezepte des Laufs ließen sich nicht laden."), std::current_exception());
    co_return false;
  }
  // The dialog needs a living parent, so a vanished context ends the call here, also as
  // "unchanged".
  if (!context) co_return false;
  // The run is captured with the service, so the dialog passes only the candidate, the amount in
  // cents, the reason and the deductions it currently holds.
  GkvDeductionDialogViewModel::AddAction add = [service, run](GkvDeductionCandidate c, qint64 cents, QString reason,
                                                          QList<GkvDeduction> current) {
    return service->add(run, c, cents, std::move(reason), std::move(current));
  };
  GkvDeductionDialogViewModel::RemoveAction remove = [service](GkvDeduction d) { return service->remove(std::move(d)); };
  QCoro::Task<bool> showing = openDeductionsDialog(context, candidates, deductions, add, remove, run);
  co_return co_await std::move(showing);
}

// Bytes, title and name are taken by value: they live in the coroutine's frame while the save
// dialog is open, whatever happens to the caller's copies.
QCoro::Task<bool> saveBytes(QPointer<QWidget> context, QByteArray bytes, QString title, QString name) {
  QCoro::Task<bool> saving = ui::saveBytesWithDialog(context, bytes, title, name);
  co_return co_await std::move(saving);
}

// Offers the file of a run right after its creation. A result without a run has nothing to save
// and returns silently.
QCoro::Task<void> saveCreated(QPointer<QWidget> context, GkvRunCreationResult result) {
  if (!result.run) co_return;
  GkvRunFileSources s;
  s.saveBytes = [context](QByteArray b, QString t, QString n) { return saveBytes(context, b, t, n); };
  // The CSV text comes from the creation result itself, so the candidates are not loaded a second
  // time as they are for a run saved later from its row. A result without CSV text yields an empty
  // string.
  const QString csv = result.csvText.value_or(QString());
  s.csvText = [csv] { return givenText(csv); };
  s.saveCsv = [context](QString text, QString name) { return saveCsvWithDialog(context, text, name); };
  s.showError = [context](const QString& text, std::exception_ptr cause) {
    if (ui::ToastService* t = ui::toastServiceOrNull()) t->showError(context, text, cause);
  };
  QCoro::Task<void> saving = saveRunFile(*result.run, s);
  co_await std::move(saving);
}

QCoro::Task<bool> openRunDeductionsThenRecount(QPointer<QWidget> context, std::shared_ptr<GkvBillingService> billing,
                                               std::shared_ptr<GkvDeductionService> service, GkvBillingRun run,
                                               QList<GkvDeduction> deductions, std::function<void()> scheduleRecount) {
  QCoro::Task<bool> opening = openRunDeductions(context, std::move(billing), std::move(service), std::move(run),
                                                std::move(deductions));
  const bool changed = co_await std::move(opening);
  // The recount is scheduled only after the dialog has ended and reported a change. An exception
  // from the wait above skips it and travels on to the awaiting caller.
  if (changed && scheduleRecount) scheduleRecount();
  co_return changed;
}

// The billable prescriptions with the findings of the diagnosis list the
// billing file would raise, so that the tab shows them before a run.
// The candidates with the findings that decide "abrechnen": the undecided
// special need, and what the billing file's first pass refuses.
QCoro::Task<QList<GkvBillingCandidate>> candidatesWithSpecialNeed(std::shared_ptr<GkvBillingService> billing,
                                                                  std::optional<Office> office) {
  QCoro::Task<QList<GkvBillingCandidate>> loading = billing->loadBillablePrescriptions();
  QList<GkvBillingCandidate> candidates = co_await std::move(loading);
  // The index is needed for the second pass below. If either load throws, the exception leaves the
  // coroutine, so the caller never gets a list that carries only part of the findings.
  QCoro::Task<GkvPayerIndex> indexing = billing->loadPayerIndex();
  const GkvPayerIndex index = co_await std::move(indexing);
  const QList<GkvSpecialNeedDiagnosis> specialNeed = bundledSpecialNeedList();
  // The passes are nested: the special need findings are added first, and the billing file check
  // then works on that result. Both get the same diagnosis list. The office may be empty and is
  // passed on as it is.
  co_return withBillingFileErrors(withUndecidedSpecialNeed(std::move(candidates), specialNeed), index, office,
                                  specialNeed);
}

// Reduces the payer index to its size. The panel needs only the number, to tell an empty directory
// (0) from one with entries.
QCoro::Task<qsizetype> payerCountOf(std::shared_ptr<GkvBillingService> billing) {
  QCoro::Task<GkvPayerIndex> loading = billing->loadPayerIndex();
  const GkvPayerIndex index = co_await std::move(loading);
  co_return index.size();
}

// The address service lives while its lookup runs.
QCoro::Task<GkvPaperRoute> routeWithService(std::shared_ptr<GkvPaperAddressService> service, GkvPayerIndex index,
                                            QString ik, QString code, std::optional<QString> state) {
  QCoro::Task<GkvPaperRoute> routing = service->resolvePaperRoute(std::move(index), std::move(ik), std::move(code),
                                                                  std::move(state));
  co_return co_await std::move(routing);
}

// Holds the service in the coroutine's frame until the save is done. The office id check sits
// inside the coroutine, so a missing id surfaces when the task is awaited and not at the call.
QCoro::Task<void> saveWithService(std::shared_ptr<GkvPaperAddressService> service, GkvPaperAddress address, QString ik,
                                  std::optional<qint64> officeId) {
  if (!officeId) throw std::runtime_error("keine Praxis");
  QCoro::Task<void> saving = savePaperAddress(*service, std::move(address), std::move(ik), *officeId);
  co_await std::move(saving);
}

}  // namespace

GkvBillingRunsPanel::GkvBillingRunsPanel(GkvBillingRunsViewModel* model, Actions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
  // The panel becomes the model's parent and so its owner: handlers that find the panel alive may
  // use model_ without a check of its own.
  model_->setParent(this);
  // The column must exist before the first rebuild, which starts by clearing it. That first call
  // gives the panel content before the model has signalled any change.
  column_ = gkvScrollingColumn(this);
  connect(model_, &GkvBillingRunsViewModel::changed, this, &GkvBillingRunsPanel::rebuild);
  rebuild();
}

void GkvBillingRunsPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The tab widget outlives a visit of the page: what was completed,
  // billed or imported since its last opening shows without "Aktualisieren".
  if (loadingOnShow_) return;
  // The flag is set before the launch because the coroutine starts running as soon as it is
  // called. If the load finished without suspending, setting the flag afterwards would leave it
  // true and block every later reload. Hiding and showing the tab during a load starts no second
  // one.
  loadingOnShow_ = true;
  ui::launch(loadOnShow(), this);
}

QCoro::Task<void> GkvBillingRunsPanel::loadOnShow() {
  QPointer<GkvBillingRunsPanel> self(this);
  QCoro::Task<void> loading = model_->loadGkvBilling();
  co_await std::move(loading);
  // The panel may have been destroyed during the wait; `this` is not touched after it, only the
  // guarded pointer.
  if (self) self->loadingOnShow_ = false;
}

namespace {

constexpr ui::IconGlyph kRefreshIcon{0xE5D5};
constexpr ui::IconGlyph kSubmitIcon{0xE163};
constexpr ui::IconGlyph kPaidIcon{0xE227};
constexpr ui::IconGlyph kInsurerIcon{0xE84F};
constexpr ui::IconGlyph kOfficeIcon{0xE0AF};
constexpr ui::IconGlyph kRunsIcon{0xE8B0};
constexpr ui::IconGlyph kDoneIcon{0xE876};

QWidget* chipOf(const GkvChipLook& look) {
  // An empty tooltip is passed as "none" and not as an empty string.
  return ui::makeStatusChip(look.label, gkvChipColour(look.tone), std::nullopt, false, false,
                            look.tooltip.isEmpty() ? std::nullopt : std::optional<QString>(look.tooltip));
}

// The button shows only an icon, so its tooltip doubles as the accessible name for screen readers.
// An empty handler is accepted; the deduction button uses that while its dialog is open.
ui::IconActionButton* actionButton(ui::IconGlyph icon, const QString& tooltip, std::function<void()> onPressed) {
  ui::IconButtonParams p;
  p.icon = icon;
  p.tooltip = tooltip;
  p.size = 40;
  p.iconSize = 20;
  p.onPressed = std::move(onPressed);
  auto* b = new ui::IconActionButton(p);
  b->setAccessibleName(tooltip);
  return b;
}

// A table of weighted columns: the header row, then the rows' cells.
class PanelTable {
 public:
  // The header takes grid row 0. A column without a weight of its own gets stretch 1, so a weight
  // list shorter than the headers still works.
  PanelTable(const QStringList& headers, const QList<int>& weights) : body_(new QWidget), grid_(new QGridLayout(body_)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(12);
    grid_->setVerticalSpacing(6);
    for (int c = 0; c < headers.size(); ++c) {
      grid_->setColumnStretch(c, weights.value(c, 1));
      grid_->addWidget(gkvPanelText(headers.at(c), true, false), 0, c);
    }
  }
  // row_ is the last row in use, so it is raised before the cells are placed; the first call fills
  // row 1, under the header.
  void addRow(const QList<QWidget*>& cells) {
    ++row_;
    for (int c = 0; c < cells.size(); ++c) grid_->addWidget(cells.at(c), row_, c, Qt::AlignLeft | Qt::AlignVCenter);
  }
  // A line under the last row, across all its columns.
  void addDetail(QWidget* detail) {
    // A detail line uses up a grid row like any other. A candidate in row 1 with a refusal puts
    // the refusal in row 2, and the next candidate lands in row 3.
    ++row_;
    grid_->addWidget(detail, row_, 0, 1, grid_->columnCount());
  }
  // The widget has no parent until the caller places it in a layout or card. The table object is
  // only its builder and may go out of scope before that.
  QWidget* widget() const { return body_; }

 private:
  // Must stay declared before grid_: members are initialised in declaration order, and the grid is
  // constructed on this widget.
  QWidget* body_;
  QGridLayout* grid_;
  int row_ = 0;
};

QWidget* textCell(const QString& text) { return gkvPanelText(text, false, true); }

QWidget* insurerTable(const GkvBundleInsurerGroup& insurer) {
  PanelTable table({QStringLiteral("Patient"), QStringLiteral("Rezept vom"), QStringLiteral("Behandlungen"),
                    QStringLiteral("Zuzahlung"), QStringLiteral("Betrag"), QStringLiteral("Status")},
                   {2, 1, 1, 1, 1, 1});
  for (const GkvBillingCandidate& c : insurer.rows) {
    QWidget* chip = chipOf(gkvCandidateChip(c));
    // Object names carry the record's id so that a single chip can be found among many. A record
    // without an id is named with 0.
    chip->setObjectName(QStringLiteral("gkv-candidate-chip-") + QString::number(c.prescription.id.value_or(0)));
    table.addRow({textCell(gkvPatientName(c)),
                  textCell(c.prescription.date ? formatGermanDate(c.prescription.date->toLocal()) : QString::fromUtf8("—")),
                  textCell(QString::number(gkvCandidateTreatmentCount(c))), textCell(formatEuroCents(c.coPaymentDueCents)),
                  textCell(formatEuroCents(gkvCandidateTotalCents(c))), chip});
    // The reasons stand under the row, not only in the chip's tooltip: a
    // refusal that must be hovered to be read goes unread.
    if (const QString refusal = gkvCandidateRefusal(c); !refusal.isEmpty()) {
      QLabel* reasons = gkvPanelText(refusal, false, true);
      reasons->setObjectName(QStringLiteral("gkv-candidate-refusal-") + QString::number(c.prescription.id.value_or(0)));
      // A QLabel guesses the format by default, so a reason containing markup-like text could be
      // rendered as rich text. Plain text shows it literally.
      reasons->setTextFormat(Qt::PlainText);
      QPalette palette = reasons->palette();
      palette.setColor(QPalette::WindowText, gkvChipColour(GkvChipTone::orangeRed));
      reasons->setPalette(palette);
      table.addDetail(reasons);
    }
  }
  return table.widget();
}

}  // namespace

void GkvBillingRunsPanel::rebuild() {
  gkvClearColumn(column_);
  const GkvBillingRunsState& s = model_->state();
  // The loading row appears only while there is nothing to draw. A reload with runs or candidates
  // already in the state keeps their cards visible, so the page does not go blank on each refresh.
  if (s.loading && s.runs.isEmpty() && s.candidates.isEmpty()) {
    column_->addWidget(gkvLoadingRow(QStringLiteral("Wird geladen…")));
    column_->addStretch();
    return;
  }
  addNoticeCards(s);
  addCandidateCards(s);
  column_->addWidget(runsCard(s));
  column_->addStretch();
}

// The notes on what the billing lacks: the practice's IK, the payers'
// directory.
void GkvBillingRunsPanel::addNoticeCards(const GkvBillingRunsState& s) {
  // Both notices are independent and can stand together. They only inform: the cards below are
  // drawn in either case.
  if (s.practiceLacksIk) {
    QWidget* chip = ui::makeStatusChip(
        QStringLiteral("IK fehlt"), gkvChipColour(GkvChipTone::orangeRed), std::nullopt, false, false,
        QString::fromUtf8("Ohne Institutionskennzeichen ist die Exportdatei für das Rechenzentrum nicht verwertbar."));
    QWidget* card = gkvPanelCard(
        QStringLiteral("Institutionskennzeichen fehlt"), QString::fromUtf8("Wird für die Abrechnung benötigt"),
        gkvPanelText(QString::fromUtf8("Hinterlege das IK der Praxis im Praxis-Screen unter Rechnungsdaten. Die "
                                       "Exportdatei ist ohne IK für das Rechenzentrum nicht verwertbar."),
                     false, true),
        chip, ui::icons::warning);
    card->setObjectName(QStringLiteral("gkv-missing-ik"));
    column_->addWidget(card);
  }

  // Compares with an optional holding 0, so an unset count does not match. The card appears when
  // the directory was counted and found empty, not while the count is still unknown.
  if (s.payerCount == std::optional<qsizetype>(0)) {
    // The directory is licensed and never ships: name it and where it goes.
    QWidget* card = gkvPanelCard(
        QStringLiteral("Kassenverzeichnis fehlt"),
        QString::fromUtf8("Ohne Verzeichnis keine Datenannahmestelle"),
        gkvPanelText(QString::fromUtf8(
                         "Das Kassenverzeichnis der Krankenkassen ist nicht geladen: Die Abrechnung kennt daher weder "
                         "Datenannahmestellen noch Papierannahmestellen. Die Datei der Praxis (gkv_payers.json) gehört in "
                         "den Ordner assets/data des Programms, bei einem eigenen Server an dessen Option --payer-data; "
                         "danach das Programm neu starten. Beschrieben in docs/statutory-billing.md."),
                     false, true),
        ui::makeStatusChip(QStringLiteral("Verzeichnis fehlt"), gkvChipColour(GkvChipTone::orangeRed)),
        ui::icons::warning);
    card->setObjectName(QStringLiteral("gkv-missing-payers"));
    column_->addWidget(card);
  }
}

// One insurer's card: its candidates with their chips, "abrechnen" while
// one of them is ready.
QWidget* GkvBillingRunsPanel::insurerCard(const GkvBundleInsurerGroup& insurer, const GkvBillingRunsState& s) {
  QPointer<GkvBillingRunsPanel> self(this);
  const QString wait = QString::fromUtf8("Bitte warten…");
  // A copy for the click handler: the button bills exactly the prescriptions its card shows, even
  // if the model's state has been replaced by then. The group must not be empty, since first() is
  // called on this list below.
  const QList<GkvBillingCandidate> rows = insurer.rows;
  QWidget* bill = nullptr;
  // No label means nothing in the group can be billed; `bill` then stays null and the card is
  // drawn without a button.
  if (const std::optional<QString> label = gkvInsurerBillLabel(insurer)) {
    // While the model is busy the button stays in place but is disabled and reads "Bitte warten…".
    // The rebuild on the model's next change draws it with its own label again.
    bill = ui::makeFilledButton({.label = s.busy ? wait : *label, .onPressed = [self, rows] {
                                   if (self) ui::launch(self->model_->billInsurer(rows), self.data());
                                 }});
    bill->setEnabled(!s.busy);
    bill->setObjectName(QStringLiteral("gkv-bill-") + gkvPayerKey(rows.first()));
  }
  QWidget* card = gkvPanelCard(insurer.insurerName, gkvInsurerCardSubtitle(insurer), insurerTable(insurer), bill,
                               kInsurerIcon);
  card->setObjectName(QStringLiteral("gkv-insurer-") + gkvPayerKey(rows.first()));
  return card;
}

// The candidates: an insurer's card, or an acceptance office's card around
// its insurers' with "Alle abrechnen"; a note while there are none.
void GkvBillingRunsPanel::addCandidateCards(const GkvBillingRunsState& s) {
  QPointer<GkvBillingRunsPanel> self(this);
  const GkvAcceptanceOfficeCache& cache = model_->officeCache();
  const QString wait = QString::fromUtf8("Bitte warten…");
  // Grouping asks the cache with payer key and name only, the two further criteria left empty. The
  // runs card makes the same call, so candidates and collective papers are assigned to offices by
  // the same lookup.
  const QList<GkvBundleOfficeGroup> groups =
      gkvRunsPanelGroups(s.candidates, [&cache](const QString& key, const QString& name) {
        return cache.destinationFor(key, name, std::nullopt, std::nullopt);
      });
  for (const GkvBundleOfficeGroup& group : groups) {
    // An office with a single insurer gets no card of its own, because a button for all would do
    // the same as the insurer's button. With one insurer its card stands alone; with three, an
    // office card surrounds all three.
    if (group.insurers.size() < 2) {
      column_->addWidget(insurerCard(group.insurers.first(), s));
      continue;
    }
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    // The candidates stay separated by insurer. Two insurers with three and one prescriptions give
    // two lists of sizes 3 and 1, not one list of four.
    QList<QList<GkvBillingCandidate>> lists;
    for (const GkvBundleInsurerGroup& insurer : group.insurers) {
      lists << insurer.rows;
      l->addWidget(insurerCard(insurer, s));
    }
    const GkvPaperDestination destination = group.destination;
    QWidget* all = nullptr;
    // As on the insurer's card, a missing label leaves the button out, while the insurers' own
    // cards inside are still drawn.
    if (const std::optional<QString> label = gkvAcceptanceOfficeBillLabel(group)) {
      all = ui::makeFilledButton({.label = s.busy ? wait : *label, .onPressed = [self, destination, lists] {
                                    if (self) ui::launch(self->model_->billAcceptanceOffice(destination, lists), self.data());
                                  }});
      all->setEnabled(!s.busy);
      all->setObjectName(QStringLiteral("gkv-bill-all-") + destination.key);
    }
    QWidget* card = gkvPanelCard(destination.label, gkvAcceptanceOfficeCardSubtitle(group), body, all, kOfficeIcon);
    card->setObjectName(QStringLiteral("gkv-office-") + destination.key);
    column_->addWidget(card);
  }
  // Tests the candidates and not the drawn cards; with no candidates at all this note takes their
  // place.
  if (s.candidates.isEmpty()) {
    QWidget* card = gkvPanelCard(
        QStringLiteral("Keine abrechnungsbereiten Rezepte"),
        QStringLiteral("Alle GKV-Rezepte sind abgerechnet oder noch in Behandlung"),
        gkvPanelText(QString::fromUtf8("Sobald alle Termine eines GKV-Rezepts stattgefunden haben, erscheint es hier zur "
                                       "Abrechnung."),
                     false, true),
        nullptr, kDoneIcon);
    card->setObjectName(QStringLiteral("gkv-no-candidates"));
    column_->addWidget(card);
  }
}

// The card of the billing runs: the collective papers, a row per run and
// "Aktualisieren".
QWidget* GkvBillingRunsPanel::runsCard(const GkvBillingRunsState& s) {
  QPointer<GkvBillingRunsPanel> self(this);
  const GkvAcceptanceOfficeCache& cache = model_->officeCache();
  auto* runsBody = new QWidget;
  auto* runsColumn = new QVBoxLayout(runsBody);
  runsColumn->setContentsMargins(0, 0, 0, 0);
  runsColumn->setSpacing(10);
  if (s.runs.isEmpty()) {
    QLabel* empty = gkvPanelText(QStringLiteral("Erstellte Sammelabrechnungen erscheinen hier mit Status und Exportdatei."), false, true);
    empty->setEnabled(false);  // the muted body style
    runsColumn->addWidget(empty);
  }
  // The callback is optional. Without it no collective buttons are drawn, while the run rows below
  // are unaffected.
  if (actions_.printCollective) {
    for (const GkvCollectiveGroup& group : collectiveGroupsOf(s.runs, [&cache](const QString& key, const QString& name) {
           return cache.destinationFor(key, name, std::nullopt, std::nullopt);
         })) {
      // The group is captured by value, so a press prints the runs the button was drawn for. The
      // callback is checked again at press time along with the panel.
      QWidget* b = ui::makeOutlineButton({.label = collectiveGroupButtonLabel(group), .onPressed = [self, group] {
                                            if (self && self->actions_.printCollective) self->actions_.printCollective(group);
                                          }});
      // The suffix keeps names unique when one destination has both a test and a live group, such
      // as "gkv-collective-X" and "gkv-collective-X-test".
      b->setObjectName(QStringLiteral("gkv-collective-") + group.destination.key + (group.isTest ? QStringLiteral("-test") : QString()));
      runsColumn->addWidget(b);
    }
  }
  if (!s.runs.isEmpty()) {
    PanelTable table({QStringLiteral("Lauf"), QStringLiteral("Datum"), QString::fromUtf8("Kostenträger"),
                      QStringLiteral("Rezepte"), QStringLiteral("Kassenanteil"), QStringLiteral("Status"), QString()},
                     {1, 1, 2, 1, 1, 1, 1});
    for (const GkvBillingRun& run : s.runs) {
      const QString id = QString::number(run.id.value_or(0));
      // Deductions are keyed by run id. A run without an id, or one with no entry in the map, gets
      // an empty list, and the summary, chips and buttons below all work from that same list.
      const QList<GkvDeduction> deductions = run.id ? s.deductionsByRun.value(*run.id) : QList<GkvDeduction>();
      const GkvRunMoneySummary money = gkvRunMoneySummary(run, deductions);
      QWidget* chips = runChips(run, money, deductions);
      QWidget* actions = runActions(run, deductions);
      QWidget* label = textCell(gkvRunLabel(run));
      label->setObjectName(QStringLiteral("gkv-run-") + id);
      // The cells must follow the header order: seven headers, seven cells. The blank last header
      // belongs to the buttons. The amount is the expected sum from the summary, which takes the
      // deductions into account as an input.
      table.addRow({label, textCell(formatGermanDate(run.createdAt.toLocal())), textCell(run.insurerName),
                    textCell(QString::number(run.prescriptionIds.size())), textCell(formatEuroCents(money.expectedCents)),
                    chips, actions});
    }
    runsColumn->addWidget(table.widget());
  }
  // Disabled during a load, so a second one cannot be started from here; the rebuild after the
  // load enables it again.
  ui::IconActionButton* refresh = actionButton(kRefreshIcon, QStringLiteral("Aktualisieren"), [self] {
    if (self) ui::launch(self->model_->loadGkvBilling(), self.data());
  });
  refresh->setEnabled(!s.loading);
  refresh->setObjectName(QStringLiteral("gkv-runs-refresh"));
  QWidget* card = gkvPanelCard(QString::fromUtf8("Abrechnungsläufe"), gkvRunsCardSubtitle(s.runs.size()), runsBody,
                               refresh, kRunsIcon);
  card->setObjectName(QStringLiteral("gkv-runs"));
  return card;
}

// A run's chips: its status, the deductions, the processing code.
QWidget* GkvBillingRunsPanel::runChips(const GkvBillingRun& run, const GkvRunMoneySummary& money,
                                       const QList<GkvDeduction>& deductions) {
  const QString id = QString::number(run.id.value_or(0));
  auto* chips = new QWidget;
  chips->setObjectName(QStringLiteral("gkv-run-chips-") + id);
  auto* c = new QHBoxLayout(chips);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(4);
  QWidget* status = chipOf(gkvRunStatusChip(run));
  status->setObjectName(QStringLiteral("gkv-run-status-chip-") + id);
  c->addWidget(status);
  // The status chip is unconditional, this one and the processing chip are not: each helper
  // returns nothing when it has nothing to say, and no chip or gap is left behind.
  if (const auto badge = gkvRunDeductionBadge(money)) {
    QWidget* deducted = chipOf({*badge, GkvChipTone::orangeRed, gkvRunDeductionTooltip(money, deductions)});
    deducted->setObjectName(QStringLiteral("gkv-run-deducted-chip-") + id);
    c->addWidget(deducted);
  }
  if (const std::optional<GkvChipLook> code = gkvRunProcessingChip(run)) {
    QWidget* chip = chipOf(*code);
    chip->setObjectName(QStringLiteral("gkv-run-code-chip-") + id);
    c->addWidget(chip);
  }
  c->addStretch();
  return chips;
}

// A run's file, paper, deduction and status buttons.
QWidget* GkvBillingRunsPanel::runActions(const GkvBillingRun& run, const QList<GkvDeduction>& deductions) {
  QPointer<GkvBillingRunsPanel> self(this);
  const QString id = QString::number(run.id.value_or(0));
  auto* actions = new QWidget;
  auto* h = new QHBoxLayout(actions);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  // An absent text and an empty one both count as "no file". The save button is then still
  // offered, but labelled for the CSV export, while the encrypted file and the papers are left
  // out.
  const bool hasFile = !run.edifactText.value_or(QString()).isEmpty();
  QWidget* save = actionButton(ui::icons::save,
                               hasFile ? QStringLiteral("Nutzdatendatei speichern") : QStringLiteral("Exportdatei (CSV) speichern"),
                               [self, run] {
                                 if (self && self->actions_.saveFile) self->actions_.saveFile(run);
                               });
  save->setObjectName(QStringLiteral("gkv-run-save-") + id);
  h->addWidget(save);
  // Encryption needs a recipient as well as a file. The IK is trimmed before the test, so a value
  // of blanks only counts as none and the button is not drawn.
  if (hasFile && !run.recipientIk.value_or(QString()).trimmed().isEmpty()) {
    QWidget* sealed = actionButton(ui::icons::lock, QString::fromUtf8("Verschlüsselte Datei speichern"), [self, run] {
      if (self && self->actions_.saveEncrypted) self->actions_.saveEncrypted(run);
    });
    sealed->setObjectName(QStringLiteral("gkv-run-encrypted-") + id);
    h->addWidget(sealed);
  }
  if (hasFile && actions_.printPapers) {
    QWidget* papers = actionButton(ui::icons::print, QStringLiteral("Begleitzettel drucken"), [self, run] {
      if (self && self->actions_.printPapers) self->actions_.printPapers(run);
    });
    papers->setObjectName(QStringLiteral("gkv-run-papers-") + id);
    h->addWidget(papers);
  }
  // The id is required because deductions and the busy set are both keyed by it; whether the run's
  // state admits deductions is decided by the rule function.
  if (run.id && actions_.openDeductions && gkvRunTakesDeductions(run)) {
    const bool busy = deductionsBusy_.contains(*run.id);
    std::function<void()> press;
    // While the run's dialog is open the handler stays empty and the button is disabled, so a
    // second dialog for the same run cannot be started. Other runs keep their working buttons.
    if (!busy)
      press = [self, run, deductions] {
        if (self) ui::launch(self->openDeductionsFor(run, deductions), self.data());
      };
    ui::IconActionButton* deduct = actionButton(kDeductionIcon, QStringLiteral("Absetzung erfassen"), press);
    deduct->setEnabled(!busy);
    deduct->setObjectName(QStringLiteral("gkv-run-deductions-") + id);
    h->addWidget(deduct);
  }
  // The rules decide which changes a run offers; none gives no buttons. Only the targets
  // "submitted" and "paid" have icons of their own, any other gets the block icon.
  for (const GkvRunStatusAction& a : gkvRunStatusActions(run)) {
    const ui::IconGlyph icon = a.to == QLatin1String("submitted") ? kSubmitIcon
                               : a.to == QLatin1String("paid")    ? kPaidIcon
                                                                  : ui::icons::block;
    QWidget* b = actionButton(icon, a.label, [self, run, a] {
      if (self) ui::launch(self->model_->changeRunStatus(run, a.to, a.question), self.data());
    });
    // The target status is part of the name because a run can offer several changes: for run 7 the
    // button to "paid" is "gkv-run-status-paid-7".
    b->setObjectName(QStringLiteral("gkv-run-status-") + a.to + QLatin1Char('-') + id);
    h->addWidget(b);
  }
  h->addStretch();
  return actions;
}

QCoro::Task<void> GkvBillingRunsPanel::openDeductionsFor(GkvBillingRun run, QList<GkvDeduction> deductions) {
  // Tested again here, not only when the button is drawn: a call that comes in while the run is
  // already marked busy ends without opening anything.
  if (!run.id || !actions_.openDeductions || deductionsBusy_.contains(*run.id)) co_return;
  // The id is copied out first because `run` is moved into the action below and must not be read
  // afterwards.
  const qint64 id = *run.id;
  QPointer<GkvBillingRunsPanel> self(this);
  // Marked before the dialog opens, and the rebuild shows it at once as a disabled button. Each
  // way out of the wait with a living panel has to remove the mark again, or the button would stay
  // disabled.
  deductionsBusy_.insert(id);
  rebuild();
  QCoro::Task<bool> opening = actions_.openDeductions(std::move(run), std::move(deductions));
  bool changed = false;
  try {
    changed = co_await std::move(opening);
  } catch (...) {
    // On failure the button is released as on success, then the exception is passed on to whoever
    // awaits or launched this task.
    if (self) {
      self->deductionsBusy_.remove(id);
      self->rebuild();
    }
    throw;
  }
  if (!self) co_return;
  self->deductionsBusy_.remove(id);
  // Redrawn before the reload, so the button works again without waiting for the load and even if
  // that load fails.
  self->rebuild();
  // The recorded deductions are part of the model's state, so a change needs a full reload; the
  // rebuild above still showed the old ones. A dialog closed without a change costs no request.
  if (changed) {
    QCoro::Task<void> loading = self->model_->loadGkvBilling();
    co_await std::move(loading);
  }
}

namespace {

// What saving a run's file needs, over the panel as the dialogs' parent.
GkvRunFileSources runFileSources(QPointer<QWidget> context, std::shared_ptr<GkvBillingFileCrypto> crypto) {
  // The csvText source is left unset here, since it depends on the run; the save action adds it
  // before use.
  GkvRunFileSources f;
  f.askPassword = [context] { return askBillingPassword(context); };
  f.encrypt = [crypto](QByteArray content, QString password, QString ik) {
    // The crypto service is optional in the locator, so a null pointer is expected here. It is
    // reported only when an encryption is actually attempted, not when the tab is built.
    if (!crypto) throw std::runtime_error("Verschlüsselung nicht verfügbar");
    return crypto->encryptForAcceptanceOffice(std::move(content), std::move(password), std::move(ik));
  };
  f.saveBytes = [context](QByteArray b, QString t, QString n) { return saveBytes(context, b, t, n); };
  f.saveCsv = [context](QString text, QString name) { return saveCsvWithDialog(context, text, name); };
  f.showPermissionDenied = [context](const QString& text) {
    if (ui::ToastService* t = ui::toastServiceOrNull()) t->showPermissionDenied(context, text);
  };
  f.showError = [context](const QString& text, std::exception_ptr cause) {
    if (ui::ToastService* t = ui::toastServiceOrNull()) t->showError(context, text, cause);
  };
  return f;
}

// What printing a shipment's papers needs, over the panel as the dialogs'
// parent.
GkvShipmentSources shipmentSources(QPointer<QWidget> context, std::shared_ptr<GkvBillingService> billing,
                                   std::shared_ptr<GkvPayerCatalog> catalog, QPointer<BackendClient> client) {
  GkvShipmentSources p;
  p.payerIndex = [billing] { return billing->loadPayerIndex(); };
  // Each lookup creates its own address service over the backend client. It is handed to the
  // coroutine above, which keeps it alive until the route is resolved. The client is only watched,
  // so its absence is an exception and not a null access.
  p.route = [catalog, client](GkvPayerIndex index, QString ik, QString code, std::optional<QString> state) {
    if (!client) throw std::runtime_error("kein Backend");
    auto service = std::make_shared<GkvPaperAddressService>(catalog, GkvPaperAddressService::rowsOver(*client));
    return routeWithService(service, std::move(index), std::move(ik), std::move(code), std::move(state));
  };
  // Yields no address when the user cancels or leaves a field the completeness check needs empty.
  p.askAddress = [context](QString name) { return askPaperAddress(context, std::move(name)); };
  p.saveAddress = [catalog, client](GkvPaperAddress address, QString ik, std::optional<qint64> officeId) {
    if (!client) throw std::runtime_error("kein Backend");
    auto service = std::make_shared<GkvPaperAddressService>(catalog, GkvPaperAddressService::rowsOver(*client));
    return saveWithService(service, std::move(address), std::move(ik), officeId);
  };
  p.print = [context, client](GkvShipmentPapers papers, Office office) {
    return printShipmentPapers(context, client, std::move(papers), std::move(office));
  };
  // Lets the printing code ask after a wait whether the panel is still there, without knowing the
  // widget itself.
  p.mounted = [context] { return !context.isNull(); };
  p.warn = [context](const QString& text) {
    if (ui::ToastService* t = ui::toastServiceOrNull()) t->showPermissionDenied(context, text);
  };
  p.error = [context](const QString& text, std::exception_ptr cause) {
    if (ui::ToastService* t = ui::toastServiceOrNull()) t->showError(context, text, cause);
  };
  return p;
}

}  // namespace

QWidget* createGkvBillingRunsTab(ServiceLocator& locator, std::function<void()> scheduleRecount, QWidget* parent) {
  ServiceLocator* l = &locator;
  // Sources and actions are built before the panel, yet need it as parent for dialogs and toasts.
  // They capture this slot and read the panel from it when called; until the panel is stored it
  // holds null.
  auto* panelSlot = new QPointer<QWidget>();
  std::shared_ptr<GkvBillingService> billing = l->get<GkvBillingService>();
  std::shared_ptr<GkvDeductionService> deductions = l->get<GkvDeductionService>();
  std::shared_ptr<GkvPayerCatalog> catalog;
  // The catalog is optional: if none is registered the pointer stays null and is passed on like
  // that to the address services.
  if (l->isRegistered<GkvPayerCatalog>()) catalog = l->get<GkvPayerCatalog>();
  // Client, office service and repository are captured as QPointers, which do not extend their
  // lifetime. The callbacks therefore test them on each use, unlike the billing and deduction
  // services, which they own jointly through shared pointers.
  QPointer<BackendClient> client(l->get<BackendClient>().get());
  QPointer<OfficeService> offices(l->get<OfficeService>().get());
  QPointer<EntityRepository> entities(l->get<EntityRepository>().get());

  GkvBillingRunsViewModel::Sources s;
  s.currentOffice = [offices] { return offices ? offices->currentOffice() : std::nullopt; };
  // The office is read at each load and not once at construction, so the findings follow a change
  // of the current practice.
  s.loadCandidates = [billing, offices] {
    return candidatesWithSpecialNeed(billing, offices ? offices->currentOffice() : std::nullopt);
  };
  s.loadRuns = [billing] { return billing->loadRuns(); };
  s.loadDeductionsByRun = [deductions] { return deductions->loadByRun(); };
  s.loadPayerCount = [billing] { return payerCountOf(billing); };
  s.loadDestinations = [catalog, client](Office office, QList<BillingPayerKey> records) {
    if (!client) throw std::runtime_error("kein Backend");
    auto service = std::make_shared<GkvPaperAddressService>(catalog, GkvPaperAddressService::rowsOver(*client));
    return service->resolvePaperDestinations(std::move(records), std::move(office));
  };
  s.setRunStatus = [entities](GkvBillingRun run, QString status) {
    // Throws before a task exists. The id is checked here since the update below addresses the row
    // by it.
    if (!entities || !run.id) throw std::runtime_error("Abrechnungslauf unbekannt");
    // Only the status column changes.
    Json fields = Json::object();
    fields["status"] = status.toStdString();
    return entities->updateFields<GkvBillingRun>(*run.id, std::move(fields));
  };
  s.createRun = [entities, offices, billing](QList<GkvBillingCandidate> candidates) {
    if (!entities) throw std::runtime_error("keine Datenhaltung");
    GkvRunCreation::Sources cs;
    cs.currentOffice = [offices] { return offices ? offices->currentOffice() : std::nullopt; };
    cs.payerIndex = [billing] { return billing->loadPayerIndex(); };
    auto creation = std::make_shared<GkvRunCreation>(*entities, cs);
    return creation->createGkvBillingRun(std::move(candidates));
  };
  // The slot is dereferenced in the body, at call time. Capturing its value here would freeze the
  // null it holds before the panel is built.
  s.confirm = [panelSlot](QString t, QString x, QString c, bool d) { return gkvConfirm(*panelSlot, t, x, c, d); };
  s.showBlocked = [panelSlot](QStringList texts) { return blockedDialog(*panelSlot, texts); };
  s.saveCreated = [panelSlot](GkvRunCreationResult result) { return saveCreated(*panelSlot, result); };
  s.showInfo = [panelSlot](const QString& text) {
    if (ui::ToastService* t = ui::toastServiceOrNull()) t->showInfo(*panelSlot, text);
  };
  s.showError = [panelSlot](const QString& text, std::exception_ptr cause) {
    if (ui::ToastService* t = ui::toastServiceOrNull()) t->showError(*panelSlot, text, cause);
  };
  // The same recount callback also goes into the deduction action below, so a change made through
  // the model and one made in the deduction dialog can both trigger it.
  s.scheduleRecount = scheduleRecount;

  GkvBillingRunsPanel::Actions actions;
  std::shared_ptr<GkvBillingFileCrypto> crypto;
  if (l->isRegistered<GkvBillingFileCrypto>()) crypto = l->get<GkvBillingFileCrypto>();
  // Called once per save, so each save works with the panel as the slot holds it at that moment.
  auto fileSources = [panelSlot, crypto] { return runFileSources(*panelSlot, crypto); };
  actions.saveFile = [fileSources, panelSlot, billing, offices](GkvBillingRun run) {
    GkvRunFileSources f = fileSources();
    // A run without its file offers the CSV of the candidates it was made of.
    f.csvText = [billing, offices, run] {
      // Evaluated only when the saving code asks for the CSV, so a run that has its own file need
      // not load any candidates. Without an office, or with one that has no IK, the export gets an
      // empty IK.
      const std::optional<Office> office = offices ? offices->currentOffice() : std::nullopt;
      return givenText(exportGkvBillingCsv(billing->loadRunCandidates(run), office ? office->ik.value_or(QString()) : QString()));
    };
    // The launched task is bound to the panel, so without a panel nothing is started.
    if (*panelSlot) ui::launch(saveRunFile(run, f), panelSlot->data());
  };
  actions.openDeductions = [panelSlot, billing, deductions, scheduleRecount](GkvBillingRun run, QList<GkvDeduction> recorded) {
    // A change reaches the candidates' counts too (a rejected run gives its prescriptions back).
    return openRunDeductionsThenRecount(*panelSlot, billing, deductions, std::move(run), std::move(recorded), scheduleRecount);
  };
  // Shared by the two print actions below, which differ only in printing a single run or a whole
  // group. The sources are built anew for each press.
  auto shipment = [panelSlot, billing, catalog, client] {
    return shipmentSources(*panelSlot, billing, catalog, client);
  };
  actions.printPapers = [shipment, panelSlot, offices](GkvBillingRun run) {
    if (*panelSlot)
      ui::launch(printShipmentPapersForRun(shipment(), std::move(run), offices ? offices->currentOffice() : std::nullopt),
                 panelSlot->data());
  };
  actions.printCollective = [shipment, panelSlot, offices](GkvCollectiveGroup group) {
    if (*panelSlot)
      ui::launch(printCollectivePapers(shipment(), offices ? offices->currentOffice() : std::nullopt, std::move(group)),
                 panelSlot->data());
  };
  actions.saveEncrypted = [fileSources, panelSlot](GkvBillingRun run) {
    if (*panelSlot) ui::launch(saveEncryptedRunFile(run, fileSources()), panelSlot->data());
  };
  // The model is created without a parent and adopted in the panel's constructor. The slot is
  // filled only after that constructor returns, so the constructor must not call a source that
  // needs the panel; its first rebuild reads only the model's state and cache.
  auto* panel = new GkvBillingRunsPanel(new GkvBillingRunsViewModel(s), actions, parent);
  *panelSlot = panel;
  QObject::connect(panel, &QObject::destroyed, [panelSlot] { delete panelSlot; });
  return panel;
}

}  // namespace tolvane
