/*
 * Shows the practice's master data read-only in a scrolling column with a floating edit button.
 * rebuild creates the whole form from the view model's fields, pictures, connections, meetings and
 * code posters; it runs at construction, when the hidden connections change, and when the
 * statutory identifiers appear or disappear. Other state changes go through setState, which
 * updates pictures, connection tiles and meetings in the existing form. The tab holds the model by
 * reference, so the model must outlive it.
 */
#include "practice/masterdata/MasterDataTab.h"

#include "practice/OfficeViewModel.h"
#include "practice/masterdata/MeetingsCard.h"
#include "practice/masterdata/OfficeMasterDataForm.h"
#include "practice/qr/PracticeQrCards.h"
#include "practice/settings/OnlineBookingRules.h"
#include "practice/settings/SettingsTab.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/Launch.h"
#include "ui/page/SectionTabHeader.h"
#include "ui/theme/Theme.h"

#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kEditIcon{0xE3C9};

// The page view model's field of a master-data column.
int practiceFieldIndex(MasterDataField f) {
  // Matches the two field lists by column name, so their orders may differ. With no match the
  // result is -1, and rebuild leaves that entry of params.fields alone.
  const QString column = masterDataColumn(f);
  for (int i = 0; i < kPracticeFormFieldCount; ++i)
    if (column == QLatin1String(kPracticeFormColumns[std::size_t(i)])) return i;
  return -1;
}

}  // namespace

MasterDataTab::MasterDataTab(OfficeViewModel& model, OpenEditor openEditor, QWidget* parent, HiddenConnections hidden)
    : QWidget(parent), model_(model), openEditor_(std::move(openEditor)), hidden_(hidden) {
  setObjectName(QStringLiteral("master-data-tab"));
  // Without an injected opener the tab pushes the office detail route itself. The office is read
  // from the model when the editor is opened, not when the tab is built, so the editor gets the
  // current row.
  if (!openEditor_) {
    QPointer<MasterDataTab> self(this);
    openEditor_ = [self](QWidget* context, std::optional<QString> focusField) {
      if (!self) return;
      shell::OfficeDetailRouteArgs args;
      args.office = self->model_.state().office;
      args.focusField = std::move(focusField);
      [[maybe_unused]] auto pushed = shell::pushRouteFrom(context, shell::OfficeDetailRoute(std::move(args)));
    };
  }
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  // Spacing and stretch are added before any form exists; rebuild inserts the form at index 0,
  // above both.
  column->addSpacing(56);  // the floating button never covers the last card
  column->addStretch(1);
  QPointer<MasterDataTab> self(this);
  area_ = new ui::FloatingActionArea(scrollingTabContent(content_), QStringLiteral("Bearbeiten"), kEditIcon, [self] {
    if (self) self->openEditor(std::nullopt);
  });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(area_);
  // Must come last, because rebuild puts the form into the layout of content_.
  rebuild(model_.state());
}

MeetingsCard* MasterDataTab::meetingsCard() const { return meetings_.data(); }

// The cast holds because the constructor creates area_ as a FloatingActionArea.
QWidget* MasterDataTab::editButton() const { return static_cast<ui::FloatingActionArea*>(area_)->button(); }

void MasterDataTab::openEditor(std::optional<QString> focusField) {
  if (openEditor_) openEditor_(this, std::move(focusField));
}

void MasterDataTab::setHiddenConnections(HiddenConnections hidden) {
  // Equal flags keep the present form and spare a rebuild.
  if (hidden.bank == hidden_.bank && hidden.emailDomain == hidden_.emailDomain) return;
  hidden_ = hidden;
  rebuild(model_.state());
}

void MasterDataTab::setState(const OfficeState& state) {
  // Whether the identifiers are shown is settled when the form is built, so a change needs a new
  // form. rebuild already takes in the rest of the state, hence the return.
  if (builtWithIdentifiers_ != showsStatutoryIdentifiers(state.office.get())) {
    rebuild(state);
    return;
  }
  if (form_) {
    form_->setPictures(state.office.get());
    form_->setConnections(bankParams(state), emailDomainParams(state));
  }
  // The meetings are read from the model, not from the state passed in.
  if (meetings_) meetings_->setMeetings(model_.meetings());
}

void MasterDataTab::rebuild(const OfficeState& state) {
  // Remembered so that the next setState can tell whether the form still fits the office.
  builtWithIdentifiers_ = showsStatutoryIdentifiers(state.office.get());
  if (form_) {
    // Hidden right away because the deletion waits for the event loop, and the new form is
    // inserted while the old one still exists.
    form_->hide();
    form_->deleteLater();
  }
  MasterDataFormParams params;
  params.office = state.office;
  params.editMode = false;
  for (int i = 0; i < kMasterDataFieldCount; ++i) {
    const int index = practiceFieldIndex(MasterDataField(i));
    // The form gets the address of the model's own field, not a copy of its text.
    if (index >= 0) params.fields[std::size_t(i)] = &model_.practiceField(index);
  }
  QPointer<MasterDataTab> self(this);
  params.onEdit = [self] {
    if (self) self->openEditor(std::nullopt);
  };
  params.onEditVatId = [self] {
    // The focus name is spelled like the enumerator, not like the column "invoice_vat_id".
    if (self) self->openEditor(QStringLiteral("invoiceVatId"));
  };
  // The operations capture the model instead of the tab, so they do not depend on this tab still
  // being there when they run.
  OfficeViewModel* viewModel = &model_;
  params.onPracticeImage = [viewModel] { ui::launch(viewModel->uploadPracticeImage(), viewModel); };
  params.onInvoiceLogo = [viewModel] { ui::launch(viewModel->uploadInvoiceLogo(), viewModel); };
  params.bank = bankParams(state);
  params.emailDomain = emailDomainParams(state);
  params.hidden = hidden_;
  MeetingsCardParams meetings;
  meetings.meetings = model_.meetings();
  // Taken from the theme at build time; setState does not refresh it.
  meetings.color = ui::primaryContainerOf(this);
  OfficeViewModel* model = &model_;
  meetings.onCreate = [model](MeetingDraft d) {
    ui::launch(model->createMeeting(d.title, d.weekday, d.start, d.end), model);
  };
  meetings.onUpdate = [model](TherapistMeeting m) { ui::launch(model->updateMeeting(std::move(m)), model); };
  meetings.onDelete = [model](TherapistMeeting m) { ui::launch(model->deleteMeeting(std::move(m)), model); };
  meetings_ = new MeetingsCard(std::move(meetings));
  // The order of these additions is the order of the list: meetings, practice codes, counter
  // display.
  params.extraCards << meetings_;
  // The reception desk's codes and their posters.
  params.extraCards << new PracticeQrSection(PracticeQrSection::inputsFrom(model_.serviceLocator()));
  // Receives its own copy of the office, or none when no office is loaded. setState does not pass
  // it a newer one; that takes a rebuild.
  params.extraCards << new CounterDisplaySection(state.office ? std::optional<Office>(*state.office) : std::nullopt,
                                                 patientWebAppAddress(),
                                                 PosterExportPorts::from(model_.serviceLocator()));
  form_ = new OfficeMasterDataForm(std::move(params), content_);
  // Index 0 keeps the form above the spacing reserved for the floating button.
  static_cast<QVBoxLayout*>(content_->layout())->insertWidget(0, form_);
}

// Used by both rebuild and setState, so a new form and an updated one get the same values. Both
// actions are always set, which makes the tile show its button.
BankTileParams MasterDataTab::bankParams(const OfficeState& state) {
  BankTileParams p;
  p.office = state.office;
  p.busy = state.bankConnecting;
  p.now = model_.now();
  OfficeViewModel* model = &model_;
  p.onConnect = [model] { ui::launch(model->connectBankAccount(), model); };
  p.onDisconnect = [model] { ui::launch(model->disconnectBankAccount(), model); };
  return p;
}

EmailDomainTileParams MasterDataTab::emailDomainParams(const OfficeState& state) {
  EmailDomainTileParams p;
  p.office = state.office;
  p.busy = state.emailDomainConnecting;
  p.cloudflareUsed = state.emailDomainCloudflareUsed;
  // The button needs records to show: it is absent when there is no list, when the list is empty,
  // and when Cloudflare was used. Two records without Cloudflare show it; the same two with
  // Cloudflare do not.
  p.showDnsRecordsButton =
      state.emailDomainDnsRecords && !state.emailDomainDnsRecords->isEmpty() && !state.emailDomainCloudflareUsed;
  OfficeViewModel* model = &model_;
  p.onConnectDomain = [model] { ui::launch(model->connectEmailDomain(), model); };
  p.onConnectDomainAutomatically = [model] { ui::launch(model->connectEmailDomainAutomatically(), model); };
  // Called directly, unlike the other actions, which go through ui::launch.
  p.onShowDnsRecords = [model] { model->showDnsRecords(); };
  p.onRemoveDomain = [model] { ui::launch(model->removeEmailDomain(), model); };
  return p;
}

}  // namespace tolvane::practice
