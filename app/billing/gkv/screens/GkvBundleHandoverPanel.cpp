/*
 * Draws the finished statutory prescriptions that go to the billing centre, as cards per
 * acceptance office with a table per insurer, and below them those handed over lately. Input comes
 * from the recount and the current office: takeInputs() passes both to the view model, whose
 * changed signal makes rebuild() draw its view from scratch. Buttons start view model tasks and
 * hold the panel weakly, since it may be gone by the time they run. The factory at the end
 * connects the view model to the backend, the repository, dialogs and toasts.
 */
#include "billing/gkv/screens/GkvBundleHandoverPanel.h"

#include "billing/gkv/GkvPaperAddressService.h"
#include "billing/gkv/GkvBillingCsv.h"
#include "billing/gkv/GkvRunCreation.h"
#include "billing/gkv/screens/GkvBundleRecount.h"
#include "billing/gkv/screens/GkvPanelParts.h"
#include "billing/gkv/screens/GkvShipmentPrinting.h"
#include "billing/gkv/screens/GkvPrescriptionListPdf.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/GkvPayerCatalog.h"
#include "documents/PdfPrinting.h"
#include "model/DocumentTexts.h"
#include "model/Money.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/feedback/Toast.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tolvane {

namespace {

// Converts to local time before the day is taken. A hand-over stored at 22:30 UTC shows the
// following day in German summer time, when it is already 00:30.
QString dayOrDash(const std::optional<DateTime>& d) { return d ? formatGermanDate(d->toLocal()) : QString::fromUtf8("—"); }

// One insurer's table: patient, number, date, units, price, co-payment, claim.
QWidget* insurerTable(const GkvBundleInsurerGroup& group) {
  auto* w = new QWidget;
  auto* grid = new QGridLayout(w);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  const QStringList titles{QStringLiteral("Patient"), QStringLiteral("Versichertennr."), QStringLiteral("Rezept vom"),
                           QStringLiteral("Einheiten"), QStringLiteral("Preis"), QStringLiteral("Zuzahlung"),
                           QStringLiteral("Forderung")};
  // The titles fill row 0 and fix the meaning of the columns. The cells below and the column
  // numbers of the sum row follow the same order, so a new column has to be added in all three
  // places.
  for (int c = 0; c < titles.size(); ++c) grid->addWidget(gkvPanelText(titles[c], true, false), 0, c);
  grid->setColumnStretch(0, 2);
  for (int c = 1; c < titles.size(); ++c) grid->setColumnStretch(c, 1);
  int row = 1;
  for (const GkvBillingCandidate& c : group.rows) {
    // A missing patient, a missing number and one made of blanks all end up as an empty text,
    // shown as a dash.
    const QString number = c.patient ? c.patient->insuranceNumber.value_or(QString()).trimmed() : QString();
    const QStringList cells{gkvPatientName(c), number.isEmpty() ? QString::fromUtf8("—") : number,
                            dayOrDash(c.prescription.date), QString::number(gkvCandidateUnits(c)),
                            formatEuroCents(gkvCandidateTotalCents(c)), formatEuroCents(c.coPaymentDueCents),
                            formatEuroCents(gkvCandidateClaimCents(c))};
    for (int k = 0; k < cells.size(); ++k) grid->addWidget(gkvPanelText(cells[k], false, false), row, k);
    ++row;
  }
  // The sums come from bundleTotalsOf, which the office card uses as well, and not from adding up
  // the formatted cells. Units are left without a sum.
  const GkvBundleTotals sum = bundleTotalsOf(group);
  grid->addWidget(gkvPanelText(QStringLiteral("Summe"), true, false), row, 0);
  grid->addWidget(gkvPanelText(formatEuroCents(sum.priceCents), true, false), row, 4);
  grid->addWidget(gkvPanelText(formatEuroCents(sum.coPaymentCents), true, false), row, 5);
  grid->addWidget(gkvPanelText(formatEuroCents(sum.claimCents()), true, false), row, 6);
  return w;
}

// The list of one office with the practice's logo, printed or saved.
QCoro::Task<void> outputPrescriptionList(QPointer<QWidget> context, GkvBundleOfficeGroup group, Office office, bool print,
                                         std::function<QCoro::Task<QByteArray>(Office)> loadLogo) {
  // The parameters are taken by value because the coroutine outlives the click that starts it.
  // Without a loader the logo stays empty; if the loader throws, no list is produced.
  QByteArray logo;
  if (loadLogo) {
    QCoro::Task<QByteArray> loading = loadLogo(office);
    logo = co_await std::move(loading);
  }
  const QByteArray pdf = buildPrescriptionListPdf(group, logo, office);
  // The same name serves as the title of the print job and as the suggested file name.
  const QString name = prescriptionListFileName(group, DateTime::now());
  if (print) {
    QCoro::Task<documents::PrintResult> printing = documents::printPdf(context, pdf, name);
    co_await std::move(printing);
  } else {
    QCoro::Task<bool> saving = ui::saveBytesAsFile(context, pdf, QStringLiteral("pdf"), name, QStringLiteral("Rezeptliste speichern"));
    co_await std::move(saving);
  }
}

}  // namespace

// Takes over the view model by making it a child, while the recount stays with its owner and may
// be null. The first rebuild() draws at once, before any input has been handed over.
GkvBundleHandoverPanel::GkvBundleHandoverPanel(GkvBundleHandoverViewModel* model, GkvBundleRecount* recount,
                                               std::function<std::optional<Office>()> currentOffice, QWidget* parent)
    : QWidget(parent), model_(model), recount_(recount), currentOffice_(std::move(currentOffice)) {
  model_->setParent(this);
  column_ = gkvScrollingColumn(this);
  connect(model_, &GkvBundleHandoverViewModel::changed, this, &GkvBundleHandoverPanel::rebuild);
  if (recount_) connect(recount_, &GkvBundleRecount::changed, this, &GkvBundleHandoverPanel::takeInputs);
  rebuild();
}

// The first opening of the tab hands over the inputs; later ones do nothing, as the recount's
// changed signal keeps them current from then on. The flag has to be set before takeInputs(),
// which returns while it is false.
void GkvBundleHandoverPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  takeInputs();
}

// Changes of the recount are ignored until the tab has been opened once. Nothing is lost by that,
// because its whole current state is read here and not just what changed. Without a recount the
// inputs keep their defaults apart from the office.
void GkvBundleHandoverPanel::takeInputs() {
  if (!shown_) return;
  GkvBundleInputs in;
  if (recount_) {
    in.candidates = recount_->state().candidates;
    in.loaded = recount_->state().loaded;
    in.failed = recount_->state().failed;
  }
  if (currentOffice_) in.office = currentOffice_();
  model_->setInputs(std::move(in));
}

void GkvBundleHandoverPanel::rebuild() {
  // The widgets are thrown away and built anew, so nothing may be kept in them between two
  // changes; what has to last, such as the expanded list, lives in the view model.
  gkvClearColumn(column_);
  const GkvBundleView v = model_->view();
  // While loading, the row stands alone, without the explanation card. This branch and the failed
  // one return early and so add the closing stretch themselves.
  if (v.body == GkvBundleView::Body::loading) {
    column_->addWidget(gkvLoadingRow(QStringLiteral("Wird geladen…")));
    column_->addStretch();
    return;
  }
  column_->addWidget(gkvPanelCard(QStringLiteral("Vorbereitung für das Abrechnungszentrum"), QStringLiteral("Keine Kassenabrechnung"),
                          gkvPanelText(QString::fromUtf8(
                                        "Hier stehen die fertig behandelten Kassenrezepte, gebündelt je Annahmestelle und "
                                        "Kasse. Die Liste je Annahmestelle zeigt Preis, Zuzahlung und Forderung und geht "
                                        "mit den Rezepten an das Abrechnungszentrum. Danach „Als übergeben markieren\", "
                                        "damit kein Rezept zweimal mitgeht. Tolvane übermittelt nichts an die Kassen, die "
                                        "Abrechnung macht weiter das Abrechnungszentrum."),
                                    false, true)));
  if (v.body == GkvBundleView::Body::failed) {
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->addWidget(gkvPanelText(QStringLiteral("Die fertigen Kassenrezepte ließen sich nicht berechnen. Bitte erneut versuchen."),
                           false, true));
    // The recount does not belong to the panel, so the button holds it weakly and does nothing
    // once it is gone.
    QPointer<GkvBundleRecount> recount = recount_;
    QWidget* retry = ui::makeFilledButton({.label = QStringLiteral("Erneut versuchen"), .onPressed = [recount] {
                                             if (recount) recount->scheduleGkvRecount();
                                           }});
    retry->setObjectName(QStringLiteral("gkv-bundle-retry"));
    l->addWidget(retry, 0, Qt::AlignLeft);
    column_->addWidget(gkvPanelCard(QStringLiteral("Kassenrezepte nicht geladen"), std::nullopt, body));
    column_->addStretch();
    return;
  }
  // No return here, unlike the failed case: with nothing left to hand over, the card of recent
  // hand-overs must still appear so that one can be taken back.
  if (v.body == GkvBundleView::Body::empty)
    column_->addWidget(gkvPanelCard(QStringLiteral("Keine fertigen Kassenrezepte"), std::nullopt,
                            gkvPanelText(QStringLiteral("Sobald alle Termine eines Kassenrezepts stattgefunden haben, erscheint es hier."),
                                      false, true)));
  for (const GkvBundleOfficeGroup& group : v.groups) column_->addWidget(officeGroupCard(group, v));
  if (!v.handedOver.isEmpty()) column_->addWidget(handedOverCard(v));
  column_->addStretch();
}

// An acceptance office's card: a table per insurer, the totals, the list's
// share menu and the hand-over button.
QWidget* GkvBundleHandoverPanel::officeGroupCard(const GkvBundleOfficeGroup& group, const GkvBundleView& v) {
  // The handlers below keep this pointer and their own copy of the group, because the view they
  // were drawn from is gone after the next change.
  QPointer<GkvBundleHandoverPanel> self(this);
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  l->setSpacing(8);
  for (const GkvBundleInsurerGroup& insurer : group.insurers) {
    QStringList subtitle;
    // The IK is optional and may be empty; then the subtitle is the number of prescriptions alone,
    // without a leading separator.
    if (insurer.insurerIk && !insurer.insurerIk->isEmpty()) subtitle << QStringLiteral("IK ") + *insurer.insurerIk;
    subtitle << prescriptionCountLabel(insurer.rows.size());
    l->addWidget(gkvPanelCard(insurer.insurerName, subtitle.join(QStringLiteral(" · ")), insurerTable(insurer)));
  }
  const GkvBundleTotals totals = bundleTotalsOf(group);
  // With a single insurer the overall line would just repeat the sums of its table, so it appears
  // from two insurers on.
  if (group.insurers.size() >= 2)
    l->addWidget(gkvPanelText(QStringLiteral("Gesamt: ") + prescriptionCountLabel(totals.count) + QStringLiteral(" · ") +
                           bundleTotalsText(totals), false, false));
  auto* actions = new QWidget;
  auto* a = new QHBoxLayout(actions);
  a->setContentsMargins(0, 0, 0, 0);
  // Compares with this office's key, so making one office's list leaves the share buttons of the
  // others as they are.
  const bool listBusy = v.listBusyKey == group.destination.key;
  // Read when the card is drawn and kept by the handlers: with no office at that moment,
  // downloading and printing do nothing until the card is drawn again.
  const std::optional<Office> office = currentOffice_ ? currentOffice_() : std::nullopt;
  // Returns the handler for one menu entry: output(false) saves the list, output(true) prints it.
  // Both run through withPrescriptionList under the same office key, the key listBusy is compared
  // with.
  const auto output = [self, group, office](bool print) {
    return [self, group, office, print] {
      if (!self || !office) return;
      QPointer<QWidget> context(self.data());
      // Copied out before the task starts, so the task does not have to reach back into the panel.
      // As it is read at the click, a loader set after the card was drawn still counts.
      auto logo = self->loadLogo_;
      ui::launch(self->model_->withPrescriptionList(
                     group.destination.key,
                     [context, group, office, print, logo] {
                       return outputPrescriptionList(context, group, *office, print, logo);
                     }),
                 self.data());
    };
  };
  // The list travels with the paper prescriptions, so printing names
  // where the sheet goes.
  ui::ShareMenu menu(
      QStringLiteral("Rezeptliste"), {},
      QList<ui::ShareMenuSection>{
          {QStringLiteral("Rezeptliste"),
           {ui::ShareMenuAction::download(output(false)),
            ui::ShareMenuAction::print(output(true), QStringLiteral("Zum Mitschicken an das Abrechnungszentrum"))}}},
      std::nullopt, listBusy);
  QWidget* share = ui::makeShareMenuButton(std::move(menu));
  share->setObjectName(QStringLiteral("gkv-bundle-share-") + group.destination.key);
  a->addWidget(share);
  // The waiting text appears on the office being marked, while actionsEnabled() holds for the
  // whole view: when it is false, the buttons of the other offices lose their handler too.
  QWidget* handover = ui::makeFilledButton(
      {.label = v.busyKey == group.destination.key ? QStringLiteral("Bitte warten…") : QStringLiteral("Als übergeben markieren"),
       .onPressed = v.actionsEnabled() ? std::function<void()>([self, group] {
         if (self) ui::launch(self->model_->markGroupHandedOver(group), self.data());
       })
                                        : std::function<void()>()});
  handover->setObjectName(QStringLiteral("gkv-bundle-handover-") + group.destination.key);
  a->addWidget(handover);
  return gkvPanelCard(group.destination.label, acceptanceOfficeSubtitle(group), body, actions);
}

// The prescriptions handed over lately, each with its undo while expanded.
QWidget* GkvBundleHandoverPanel::handedOverCard(const GkvBundleView& v) {
  QPointer<GkvBundleHandoverPanel> self(this);
  auto* body = new QWidget;
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  // While collapsed the body stays an empty grid, and the header still gives the number of
  // prescriptions.
  if (v.handedOverExpanded) {
    const QStringList titles{QStringLiteral("Patient"), QStringLiteral("Kasse"), QStringLiteral("Rezept vom"),
                             QStringLiteral("Übergeben am")};
    for (int c = 0; c < titles.size(); ++c) grid->addWidget(gkvPanelText(titles[c], true, false), 0, c);
    int row = 1;
    for (const GkvBillingCandidate& c : v.handedOver) {
      grid->addWidget(gkvPanelText(gkvPatientName(c), false, false), row, 0);
      grid->addWidget(gkvPanelText(c.payerName, false, false), row, 1);
      grid->addWidget(gkvPanelText(dayOrDash(c.prescription.date), false, false), row, 2);
      grid->addWidget(gkvPanelText(dayOrDash(c.prescription.gkvBundleHandedOverAt), false, false), row, 3);
      // Takes a copy of the candidate, so the click acts on the prescription shown in this row
      // even if the list has changed since. As with the hand-over button, there is no handler
      // while actions are disabled.
      QWidget* undo = ui::makeTextLinkButton(QStringLiteral("Zurücknehmen"), v.actionsEnabled() ? std::function<void()>([self, c] {
        if (self) ui::launch(self->model_->undoHandover(c), self.data());
      })
                                                                                             : std::function<void()>());
      undo->setObjectName(QStringLiteral("gkv-bundle-undo-") + QString::number(c.prescription.id.value_or(0)));
      grid->addWidget(undo, row, 4);
      ++row;
    }
  }
  QWidget* toggle = ui::makeTextLinkButton(v.handedOverExpanded ? QStringLiteral("Ausblenden") : QStringLiteral("Anzeigen"),
                                           [self] {
                                             if (self) self->model_->toggleHandedOver();
                                           });
  toggle->setObjectName(QStringLiteral("gkv-bundle-handed-over-toggle"));
  return gkvPanelCard(QStringLiteral("Übergeben"),
                      prescriptionCountLabel(v.handedOver.size()) + QStringLiteral(" · letzte ") +
                          QString::number(GkvBundleHandoverViewModel::kHandedOverDays) + QStringLiteral(" Tage"),
                      body, toggle);
}

// Builds the view model's sources first and the panel last, then returns the panel, which owns the
// view model. Services of the locator are held through weak pointers where they are QObjects, so
// the tab does not keep them alive.
QWidget* createGkvBundleHandoverTab(ServiceLocator& locator, GkvBundleRecount* recount, QWidget* parent) {
  ServiceLocator* l = &locator;
  GkvBundleHandoverViewModel::Sources s;
  // The payer catalog is optional: if it is not registered, the pointer stays null and is passed
  // on like that to the address service.
  std::shared_ptr<GkvPayerCatalog> catalog;
  if (l->isRegistered<GkvPayerCatalog>()) catalog = l->get<GkvPayerCatalog>();
  QPointer<BackendClient> client(l->get<BackendClient>().get());
  s.loadDestinations = [catalog, client](Office office, QList<BillingPayerKey> records) {
    // Thrown instead of returning an empty result, so a vanished backend is not mistaken for
    // records without a destination.
    if (!client) throw std::runtime_error("kein Backend");
    auto service = std::make_shared<GkvPaperAddressService>(catalog, GkvPaperAddressService::rowsOver(*client));
    return service->resolvePaperDestinations(std::move(records), std::move(office));
  };
  QPointer<EntityRepository> entities(l->get<EntityRepository>().get());
  // The helper is made anew for each call and keeps no state between hand-overs. markHandedOver()
  // starts its writes before it first waits and does not use its members after that.
  s.markHandedOver = [entities](QList<qint64> ids) {
    if (!entities) throw std::runtime_error("keine Datenhaltung");
    auto handover = std::make_shared<GkvBundleHandover>(*entities);
    return handover->markHandedOver(std::move(ids));
  };
  s.undoHandover = [entities](qint64 id) {
    if (!entities) throw std::runtime_error("keine Datenhaltung");
    auto handover = std::make_shared<GkvBundleHandover>(*entities);
    return handover->undoHandover(id);
  };
  // The sources need the panel as parent for dialogs and toasts, but the panel is created from a
  // view model that already holds them. They share this slot instead, which is filled once the
  // panel exists.
  auto* panelSlot = new QPointer<QWidget>();
  s.confirm = [panelSlot](QString title, QString text, QString confirm) {
    return gkvConfirm(*panelSlot, std::move(title), std::move(text), std::move(confirm));
  };
  s.showInfo = [panelSlot](const QString& text) {
    // The toast service is looked up for each message; without one the message is dropped.
    if (ui::ToastService* t = ui::toastServiceOrNull()) t->showInfo(*panelSlot, text);
  };
  s.showError = [panelSlot](const QString& text, std::exception_ptr cause) {
    if (ui::ToastService* t = ui::toastServiceOrNull()) t->showError(*panelSlot, text, cause);
  };
  QPointer<OfficeService> offices(l->get<OfficeService>().get());
  // The office is asked for again whenever the panel needs it, so a change of practice data is
  // picked up at the next input or redraw. Without the office service there is simply no office.
  auto* panel = new GkvBundleHandoverPanel(new GkvBundleHandoverViewModel(s), recount,
                                           [offices] { return offices ? offices->currentOffice() : std::nullopt; }, parent);
  panel->setLogoLoader([client](Office office) { return practiceLogoForPrint(client, std::move(office)); });
  *panelSlot = panel;
  QObject::connect(panel, &QObject::destroyed, [panelSlot] { delete panelSlot; });
  return panel;
}

}  // namespace tolvane
