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

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tolvane {

namespace {

QCoro::Task<void> blockedDialog(QPointer<QWidget> context, QStringList texts) {
  if (!context) co_return;
  QStringList lines;
  for (const QString& t : texts) lines << QString::fromUtf8("• ") + t;
  ui::AppDialogParams p;
  p.title = QString::fromUtf8("Abrechnung noch nicht abgabefähig");
  p.message = lines.join(QLatin1Char('\n'));
  p.confirmLabel = QStringLiteral("Verstanden");
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(context.data(), p);
  co_await std::move(showing);
}

QCoro::Task<QString> givenText(QString text) { co_return text; }

constexpr ui::IconGlyph kDeductionIcon{0xE25C};

// The run's prescriptions, then the dialog over the deduction service.
QCoro::Task<bool> openRunDeductions(QPointer<QWidget> context, std::shared_ptr<GkvBillingService> billing,
                                    std::shared_ptr<GkvDeductionService> service, GkvBillingRun run,
                                    QList<GkvDeduction> deductions) {
  QList<GkvDeductionCandidate> candidates;
  try {
    candidates = gkvDeductionCandidatesOf(billing->loadRunCandidates(run));
  } catch (...) {
    if (context)
      if (ui::ToastService* t = ui::toastServiceOrNull())
        t->showError(context, QString::fromUtf8("Die Rezepte des Laufs ließen sich nicht laden."), std::current_exception());
    co_return false;
  }
  if (!context) co_return false;
  GkvDeductionDialogModel::AddAction add = [service, run](GkvDeductionCandidate c, qint64 cents, QString reason,
                                                          QList<GkvDeduction> current) {
    return service->add(run, c, cents, std::move(reason), std::move(current));
  };
  GkvDeductionDialogModel::RemoveAction remove = [service](GkvDeduction d) { return service->remove(std::move(d)); };
  QCoro::Task<bool> showing = openDeductionsDialog(context, candidates, deductions, add, remove, run);
  co_return co_await std::move(showing);
}

QCoro::Task<bool> saveBytes(QPointer<QWidget> context, QByteArray bytes, QString title, QString name) {
  QCoro::Task<bool> saving = ui::saveBytesWithDialog(context, bytes, title, name);
  co_return co_await std::move(saving);
}

QCoro::Task<void> saveCreated(QPointer<QWidget> context, GkvRunCreationResult result) {
  if (!result.run) co_return;
  GkvRunFileSources s;
  s.saveBytes = [context](QByteArray b, QString t, QString n) { return saveBytes(context, b, t, n); };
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
  if (changed && scheduleRecount) scheduleRecount();
  co_return changed;
}

// The address service lives while its lookup runs.
QCoro::Task<GkvPaperRoute> routeWithService(std::shared_ptr<GkvPaperAddressService> service, GkvPayerIndex index,
                                            QString ik, QString code, std::optional<QString> state) {
  QCoro::Task<GkvPaperRoute> routing = service->resolvePaperRoute(std::move(index), std::move(ik), std::move(code),
                                                                  std::move(state));
  co_return co_await std::move(routing);
}

QCoro::Task<void> saveWithService(std::shared_ptr<GkvPaperAddressService> service, GkvPaperAddress address, QString ik,
                                  std::optional<qint64> officeId) {
  if (!officeId) throw std::runtime_error("keine Praxis");
  QCoro::Task<void> saving = savePaperAddress(*service, std::move(address), std::move(ik), *officeId);
  co_await std::move(saving);
}

}  // namespace

GkvBillingRunsPanel::GkvBillingRunsPanel(GkvBillingRunsModel* model, Actions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
  model_->setParent(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  column_ = new QVBoxLayout(content);
  column_->setSpacing(16);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  connect(model_, &GkvBillingRunsModel::changed, this, &GkvBillingRunsPanel::rebuild);
  rebuild();
}

void GkvBillingRunsPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  ui::launch(model_->loadGkvBilling(), this);
}

void GkvBillingRunsPanel::rebuild() {
  while (QLayoutItem* item = column_->takeAt(0)) {
    // Out of the panel at once, deleted later: a rebuild may run in a click.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  const GkvBillingRunsState& s = model_->state();
  if (s.loading && s.runs.isEmpty() && s.candidates.isEmpty()) {
    column_->addWidget(gkvLoadingRow(QStringLiteral("Wird geladen…")));
    column_->addStretch();
    return;
  }
  QPointer<GkvBillingRunsPanel> self(this);
  const GkvAcceptanceOfficeCache& cache = model_->officeCache();
  const QList<GkvBundleOfficeGroup> groups = groupBundleByAcceptanceOffice(
      s.candidates, [&cache](const QString& key, const QString& name) {
        return cache.destinationFor(key, name, std::nullopt, std::nullopt);
      });
  const QString wait = QString::fromUtf8("Bitte warten…");
  for (const GkvBundleOfficeGroup& group : groups) {
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    QList<QList<GkvBillingCandidate>> lists;
    for (const GkvBundleInsurerGroup& insurer : group.insurers) {
      lists << insurer.rows;
      qsizetype ready = 0;
      for (const GkvBillingCandidate& c : insurer.rows) ready += hasNoErrorIssue(c) ? 1 : 0;
      auto* row = new QWidget;
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->addWidget(gkvPanelText(insurer.insurerName + QStringLiteral(" · ") + prescriptionCountLabel(insurer.rows.size()) +
                             QStringLiteral(" · ") + formatEuroCents(bundleTotalsOf(insurer).priceCents) +
                             (ready < insurer.rows.size() ? QStringLiteral(" · ") + QString::number(insurer.rows.size() - ready) +
                                                                QStringLiteral(" nicht abgabefähig")
                                                          : QString()), false, true),
                   1);
      const QList<GkvBillingCandidate> rows = insurer.rows;
      QWidget* bill = ui::makeFilledButton({.label = s.busy ? wait : QStringLiteral("abrechnen"), .onPressed = [self, rows] {
                                              if (self) ui::launch(self->model_->billInsurer(rows), self.data());
                                            }});
      bill->setObjectName(QStringLiteral("gkv-bill-") + gkvPayerKey(rows.first()));
      h->addWidget(bill);
      l->addWidget(row);
    }
    const GkvPaperDestination destination = group.destination;
    QWidget* all = ui::makeTextLinkButton(s.busy ? wait : QStringLiteral("Alle abrechnen"), [self, destination, lists] {
      if (self) ui::launch(self->model_->billAcceptanceOffice(destination, lists), self.data());
    });
    all->setObjectName(QStringLiteral("gkv-bill-all-") + destination.key);
    column_->addWidget(gkvPanelCard(destination.label, acceptanceOfficeSubtitle(group), body, all));
  }

  auto* runsBody = new QWidget;
  auto* runsColumn = new QVBoxLayout(runsBody);
  runsColumn->setContentsMargins(0, 0, 0, 0);
  runsColumn->setSpacing(10);
  if (s.runs.isEmpty())
    runsColumn->addWidget(gkvPanelText(QStringLiteral("Erstellte Sammelabrechnungen erscheinen hier mit Status und Exportdatei."), false, true));
  if (actions_.printCollective) {
    for (const GkvCollectiveGroup& group : collectiveGroupsOf(s.runs, [&cache](const QString& key, const QString& name) {
           return cache.destinationFor(key, name, std::nullopt, std::nullopt);
         })) {
      QWidget* b = ui::makeOutlineButton({.label = collectiveGroupButtonLabel(group), .onPressed = [self, group] {
                                            if (self && self->actions_.printCollective) self->actions_.printCollective(group);
                                          }});
      b->setObjectName(QStringLiteral("gkv-collective-") + group.destination.key + (group.isTest ? QStringLiteral("-test") : QString()));
      runsColumn->addWidget(b);
    }
  }
  for (const GkvBillingRun& run : s.runs) {
    const QList<GkvDeduction> deductions = run.id ? s.deductionsByRun.value(*run.id) : QList<GkvDeduction>();
    const GkvRunMoneySummary money = gkvRunMoneySummary(run, deductions);
    // One line of the run's facts, its chips, then its actions below.
    auto* line = new QWidget;
    auto* h1 = new QHBoxLayout(line);
    h1->setContentsMargins(0, 0, 0, 0);
    h1->addWidget(gkvPanelText(gkvRunLabel(run), true, true));
    h1->addWidget(gkvPanelText(formatGermanDate(run.createdAt.toLocal()) + QStringLiteral(" · ") + run.insurerName +
                            QStringLiteral(" · ") + prescriptionCountLabel(run.prescriptionIds.size()) +
                            QStringLiteral(" · ") + formatEuroCents(money.expectedCents), false, true),
                  1);
    QLabel* status = gkvPanelText(gkvRunStatusLabel(run.status), true, true);
    status->setToolTip(gkvRunTestIndicatorLabel(run.testIndicator));
    h1->addWidget(status);
    if (const auto badge = gkvRunDeductionBadge(money)) {
      QLabel* deducted = gkvPanelText(*badge, true, true);
      deducted->setToolTip(gkvRunDeductionTooltip(money, deductions));
      h1->addWidget(deducted);
    }
    runsColumn->addWidget(line);
    auto* actions = new QWidget;
    auto* h = new QHBoxLayout(actions);
    h->setContentsMargins(0, 0, 0, 0);
    const bool hasFile = !run.edifactText.value_or(QString()).isEmpty();
    QWidget* save = ui::makeTextLinkButton(hasFile ? QStringLiteral("Nutzdatendatei speichern") : QStringLiteral("Exportdatei (CSV) speichern"),
                                           [self, run] {
                                             if (self && self->actions_.saveFile) self->actions_.saveFile(run);
                                           });
    save->setObjectName(QStringLiteral("gkv-run-save-") + QString::number(run.id.value_or(0)));
    h->addWidget(save);
    if (hasFile && !run.recipientIk.value_or(QString()).trimmed().isEmpty()) {
      QWidget* sealed = ui::makeTextLinkButton(QString::fromUtf8("Verschlüsselte Datei speichern"), [self, run] {
        if (self && self->actions_.saveEncrypted) self->actions_.saveEncrypted(run);
      });
      sealed->setObjectName(QStringLiteral("gkv-run-encrypted-") + QString::number(run.id.value_or(0)));
      h->addWidget(sealed);
    }
    if (hasFile && actions_.printPapers) {
      QWidget* papers = ui::makeTextLinkButton(QStringLiteral("Begleitzettel drucken"), [self, run] {
        if (self && self->actions_.printPapers) self->actions_.printPapers(run);
      });
      papers->setObjectName(QStringLiteral("gkv-run-papers-") + QString::number(run.id.value_or(0)));
      h->addWidget(papers);
    }
    if (run.id && actions_.openDeductions && gkvRunTakesDeductions(run)) {
      ui::IconButtonParams p;
      p.icon = kDeductionIcon;
      p.tooltip = QStringLiteral("Absetzung erfassen");
      p.size = 32;
      p.iconSize = 20;
      const bool busy = deductionsBusy_.contains(*run.id);
      if (!busy)
        p.onPressed = [self, run, deductions] {
          if (self) ui::launch(self->openDeductionsFor(run, deductions), self.data());
        };
      auto* deduct = new ui::IconActionButton(p);
      deduct->setEnabled(!busy);
      deduct->setObjectName(QStringLiteral("gkv-run-deductions-") + QString::number(*run.id));
      h->addWidget(deduct);
    }
    for (const GkvRunStatusAction& a : gkvRunStatusActions(run)) {
      QWidget* b = ui::makeTextLinkButton(a.label, [self, run, a] {
        if (self) ui::launch(self->model_->changeRunStatus(run, a.to, a.question), self.data());
      });
      b->setObjectName(QStringLiteral("gkv-run-status-") + a.to + QLatin1Char('-') + QString::number(run.id.value_or(0)));
      h->addWidget(b);
    }
    h->addStretch();
    runsColumn->addWidget(actions);
  }
  column_->addWidget(gkvPanelCard(QString::fromUtf8("Abrechnungsläufe"), std::nullopt, runsBody));
  column_->addStretch();
}

QCoro::Task<void> GkvBillingRunsPanel::openDeductionsFor(GkvBillingRun run, QList<GkvDeduction> deductions) {
  if (!run.id || !actions_.openDeductions || deductionsBusy_.contains(*run.id)) co_return;
  const qint64 id = *run.id;
  QPointer<GkvBillingRunsPanel> self(this);
  deductionsBusy_.insert(id);
  rebuild();
  QCoro::Task<bool> opening = actions_.openDeductions(std::move(run), std::move(deductions));
  bool changed = false;
  try {
    changed = co_await std::move(opening);
  } catch (...) {
    if (self) {
      self->deductionsBusy_.remove(id);
      self->rebuild();
    }
    throw;
  }
  if (!self) co_return;
  self->deductionsBusy_.remove(id);
  self->rebuild();
  if (changed) {
    QCoro::Task<void> loading = self->model_->loadGkvBilling();
    co_await std::move(loading);
  }
}

QWidget* createGkvBillingRunsTab(ServiceLocator& locator, std::function<void()> scheduleRecount, QWidget* parent) {
  ServiceLocator* l = &locator;
  auto* panelSlot = new QPointer<QWidget>();
  std::shared_ptr<GkvBillingService> billing = l->get<GkvBillingService>();
  std::shared_ptr<GkvDeductionService> deductions = l->get<GkvDeductionService>();
  std::shared_ptr<GkvPayerCatalog> catalog;
  if (l->isRegistered<GkvPayerCatalog>()) catalog = l->get<GkvPayerCatalog>();
  QPointer<BackendClient> client(l->get<BackendClient>().get());
  QPointer<OfficeService> offices(l->get<OfficeService>().get());
  QPointer<EntityRepository> entities(l->get<EntityRepository>().get());

  GkvBillingRunsModel::Sources s;
  s.currentOffice = [offices] { return offices ? offices->currentOffice() : std::nullopt; };
  s.loadCandidates = [billing] { return billing->loadBillablePrescriptions(); };
  s.loadRuns = [billing] { return billing->loadRuns(); };
  s.loadDeductionsByRun = [deductions] { return deductions->loadByRun(); };
  s.loadDestinations = [catalog, client](Office office, QList<BillingPayerKey> records) {
    if (!client) throw std::runtime_error("kein Backend");
    auto service = std::make_shared<GkvPaperAddressService>(catalog, GkvPaperAddressService::rowsOver(*client));
    return service->resolvePaperDestinations(std::move(records), std::move(office));
  };
  s.setRunStatus = [entities](GkvBillingRun run, QString status) {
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
  s.confirm = [panelSlot](QString t, QString x, QString c, bool d) { return gkvConfirm(*panelSlot, t, x, c, d); };
  s.showBlocked = [panelSlot](QStringList texts) { return blockedDialog(*panelSlot, texts); };
  s.saveCreated = [panelSlot](GkvRunCreationResult result) { return saveCreated(*panelSlot, result); };
  s.showInfo = [panelSlot](const QString& text) {
    if (ui::ToastService* t = ui::toastServiceOrNull()) t->showInfo(*panelSlot, text);
  };
  s.showError = [panelSlot](const QString& text, std::exception_ptr cause) {
    if (ui::ToastService* t = ui::toastServiceOrNull()) t->showError(*panelSlot, text, cause);
  };
  s.scheduleRecount = scheduleRecount;

  GkvBillingRunsPanel::Actions actions;
  std::shared_ptr<GkvBillingFileCrypto> crypto;
  if (l->isRegistered<GkvBillingFileCrypto>()) crypto = l->get<GkvBillingFileCrypto>();
  auto fileSources = [panelSlot, crypto] {
    QPointer<QWidget> context = *panelSlot;
    GkvRunFileSources f;
    f.askPassword = [context] { return askBillingPassword(context); };
    f.encrypt = [crypto](QByteArray content, QString password, QString ik) {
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
  };
  actions.saveFile = [fileSources, panelSlot, billing, offices](GkvBillingRun run) {
    GkvRunFileSources f = fileSources();
    // A run without its file offers the CSV of the candidates it was made of.
    f.csvText = [billing, offices, run] {
      const std::optional<Office> office = offices ? offices->currentOffice() : std::nullopt;
      return givenText(exportGkvBillingCsv(billing->loadRunCandidates(run), office ? office->ik.value_or(QString()) : QString()));
    };
    if (*panelSlot) ui::launch(saveRunFile(run, f), panelSlot->data());
  };
  actions.openDeductions = [panelSlot, billing, deductions, scheduleRecount](GkvBillingRun run, QList<GkvDeduction> recorded) {
    // A change reaches the candidates' counts too (a rejected run gives its prescriptions back).
    return openRunDeductionsThenRecount(*panelSlot, billing, deductions, std::move(run), std::move(recorded), scheduleRecount);
  };
  auto shipment = [panelSlot, billing, catalog, client] {
    QPointer<QWidget> context = *panelSlot;
    GkvShipmentSources p;
    p.payerIndex = [billing] { return billing->loadPayerIndex(); };
    p.route = [catalog, client](GkvPayerIndex index, QString ik, QString code, std::optional<QString> state) {
      if (!client) throw std::runtime_error("kein Backend");
      auto service = std::make_shared<GkvPaperAddressService>(catalog, GkvPaperAddressService::rowsOver(*client));
      return routeWithService(service, std::move(index), std::move(ik), std::move(code), std::move(state));
    };
    p.askAddress = [context](QString name) { return askPaperAddress(context, std::move(name)); };
    p.saveAddress = [catalog, client](GkvPaperAddress address, QString ik, std::optional<qint64> officeId) {
      if (!client) throw std::runtime_error("kein Backend");
      auto service = std::make_shared<GkvPaperAddressService>(catalog, GkvPaperAddressService::rowsOver(*client));
      return saveWithService(service, std::move(address), std::move(ik), officeId);
    };
    p.print = [context, client](GkvShipmentPapers papers, Office office) {
      return printShipmentPapers(context, client, std::move(papers), std::move(office));
    };
    p.mounted = [context] { return !context.isNull(); };
    p.warn = [context](const QString& text) {
      if (ui::ToastService* t = ui::toastServiceOrNull()) t->showPermissionDenied(context, text);
    };
    p.error = [context](const QString& text, std::exception_ptr cause) {
      if (ui::ToastService* t = ui::toastServiceOrNull()) t->showError(context, text, cause);
    };
    return p;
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
  auto* panel = new GkvBillingRunsPanel(new GkvBillingRunsModel(s), actions, parent);
  *panelSlot = panel;
  QObject::connect(panel, &QObject::destroyed, [panelSlot] { delete panelSlot; });
  return panel;
}

}  // namespace tolvane
