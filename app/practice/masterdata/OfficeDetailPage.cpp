/*
 * Joins the editor's view model to the practice form and the page frame. The constructor builds
 * the view model first, gives the form its field controllers and turns the form's and the frame's
 * callbacks into calls on the model; render() brings later states into the form. Saving passes the
 * form's field checks and then the model's save, and the route closes on success, while cancelling
 * goes through the route's pop check. The callbacks hold a guarded pointer to the page, since they
 * can outlast it.
 */
#include "practice/masterdata/OfficeDetailPage.h"

#include "core/ServiceLocator.h"
#include "practice/masterdata/OfficeMasterDataForm.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/FormTextField.h"
#include "ui/routes/Routes.h"

#include <QVBoxLayout>

namespace tolvane::practice {

OfficeDetailPage::OfficeDetailPage(ServiceLocator& locator, std::optional<Office> office,
                                   std::optional<QString> focusField, OfficeDetailViewModel::Hooks hooks, QWidget* parent)
    : ViewModelPageOf(parent) {
  setObjectName(QStringLiteral("OfficeDetailRoute"));
  // Read before the next statement moves the office into the builder; the page id further down
  // still needs it.
  const std::optional<qint64> officeId = office ? office->id : std::nullopt;
  build([&locator, office = std::move(office), focusField = std::move(focusField), hooks = std::move(hooks)]() mutable {
    return std::make_unique<OfficeDetailViewModel>(locator, std::move(office), std::move(focusField), std::move(hooks));
  });
  OfficeDetailViewModel& vm = model();
  MasterDataFormParams params;
  params.office = vm.state().office;
  params.editMode = true;
  // The connection tiles show their status only: no actions on this page.
  params.bank.office = params.office;
  params.emailDomain.office = params.office;
  params.hidden = hiddenConnections(locator);
  // The form edits the view model's own controllers, so typed text is in the model at once and
  // nothing has to be copied back before a save.
  for (int i = 0; i < kMasterDataFieldCount; ++i) params.fields[std::size_t(i)] = &vm.field(MasterDataField(i));
  QPointer<OfficeDetailPage> self(this);
  params.onStreetSelected = [self](const ui::StreetSuggestion& s) {
    if (self) self->model().selectStreet(s);
  };
  params.onPracticeImage = [self] {
    if (self) ui::launch(self->model().uploadImage(), self.data());
  };
  params.onInvoiceLogo = [self] {
    if (self) ui::launch(self->model().uploadLogo(), self.data());
  };
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 0);
  form_ = new OfficeMasterDataForm(std::move(params), body);
  column->addWidget(form_);

  shell::PageFrameConfig config;
  // Practice 7 gives "office_7"; without an office or an id the page is "office_edit".
  config.pageId = QStringLiteral("office_") + (officeId ? QString::number(*officeId) : QStringLiteral("edit"));
  config.pageTitle = QStringLiteral("Praxis bearbeiten");
  config.breadcrumbLabel = QStringLiteral("Praxis");
  config.pageBody = body;
  config.scrollBody = true;
  config.showBackgroundImage = true;
  config.backgroundImage = QStringLiteral("assets/images/background/office.webp");
  config.primaryLabel = QStringLiteral("Speichern");
  config.onPrimary = [self] {
    if (self) ui::launch(self->saveAndClose(), self.data());
  };
  config.actions << shell::PageFrameAction{QStringLiteral("Abbrechen"), [self] {
                                             if (self) self->cancel();
                                           },
                                           std::nullopt};
  auto* frame = new shell::PageFrame(std::move(config), nullptr, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);

  // With the page gone the answer is false, so the guard has nothing to ask about.
  guard_ = new ui::UnsavedChangesGuard(this, [self] { return self && self->model().hasUnsavedChanges(); });
  vm.onFocusRequest = [self](MasterDataField f) {
    if (!self) return;
    // Waits a frame so that the change that asked for the focus is through first. The page can go
    // away in that time, hence the second check.
    ui::runAfterFrame(self.data(), [self, f] {
      if (self) self->focusField(f);
    });
  };
}

void OfficeDetailPage::render() {
  // A state can be rendered while the constructor hasn't made the form yet; its first values come
  // from the form's parameters.
  if (!form_) return;
  form_->setStreetSuggestions(state().streetSuggestions);
  form_->setPictures(state().office.get());
  // Only the office is filled in, without operations, so a new state leaves the tiles as plain
  // status displays.
  BankTileParams bank;
  bank.office = state().office;
  EmailDomainTileParams domain;
  domain.office = state().office;
  form_->setConnections(std::move(bank), std::move(domain));
}

void OfficeDetailPage::showEvent(QShowEvent* event) {
  ViewModelPageOf::showEvent(event);
  // The first focus is given once. When the page is shown again, the cursor stays where the user
  // left it.
  if (focused_) return;
  focused_ = true;
  QPointer<OfficeDetailPage> self(this);
  ui::runAfterFrame(this, [self] {
    if (self) self->focusField(self->model().initialFocus());
  });
}

void OfficeDetailPage::focusField(MasterDataField f) {
  // A field without a text input in the form is passed over, and the focus stays where it is.
  ui::FormTextField* field = form_ ? form_->textField(f) : nullptr;
  if (field && field->input()) field->input()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> OfficeDetailPage::saveAndClose() {
  QPointer<OfficeDetailPage> self(this);
  // A phone number or an e-mail address that is none gets its message at
  // its field, and nothing is saved.
  if (form_ && !ui::FieldForm(form_).validate()) co_return;
  QCoro::Task<Result<void>> saving = model().save();
  const Result<void> saved = co_await std::move(saving);
  // After a failed save the page stays open with the typed texts, and the view model has already
  // shown the message. The page may also have gone during the wait; then there is nothing left to
  // close.
  if (saved && self) ui::closeCurrentRoute(self.data());
}

void OfficeDetailPage::cancel() {
  // The pop check of the guard asks while a typed value differs.
  ui::maybePopCurrentRoute(this);
}

void registerOfficeDetailPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::OfficeDetailRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             std::optional<Office> office;
                             std::optional<QString> focus;
                             // Without arguments of this type the page still opens, with no office
                             // and with the first focus on the name.
                             if (const auto* args = r.route.argsAs<shell::OfficeDetailRouteArgs>()) {
                               if (args->office) office = *args->office;
                               focus = args->focusField;
                             }
                             return new OfficeDetailPage(locator, std::move(office),
                                                         std::move(focus), {}, r.parent);
                           });
}

}  // namespace tolvane::practice
