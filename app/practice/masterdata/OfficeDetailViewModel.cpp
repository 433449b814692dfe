/*
 * Holds the text fields of the practice editor, completes addresses from lookups and writes the
 * result. A changed postal code or street goes to the address service, whose answers return as
 * streams: a locality can fill in the city, while street suggestions go into the state for the
 * page to show. save() reads the fields, has them checked and writes them through hooks_.write;
 * pictures are stored at once by their own upload, apart from save(). The office in the state is
 * the stored row, against which unsaved changes are measured, so typing doesn't alter it.
 */
#include "practice/masterdata/OfficeDetailViewModel.h"

#include "practice/masterdata/PracticePictureUpload.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "ui/feedback/Toast.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

namespace tolvane::practice {

namespace {

// Names the office by its id alone, so none of its other values ends up in a printed state.
QString officeText(const std::shared_ptr<const Office>& office) {
  if (!office) return QStringLiteral("null");
  return QStringLiteral("Office(id: ") + (office->id ? QString::number(*office->id) : QStringLiteral("null")) +
         QLatin1Char(')');
}

// The practice row's one update path; false without the service.
QCoro::Task<bool> writeThroughOffices(ServiceLocator* locator, qint64 id, Json fields) {
  if (!locator->isRegistered<OfficeService>()) co_return false;
  const std::shared_ptr<OfficeService> offices = locator->get<OfficeService>();
  QCoro::Task<bool> writing = offices->updateOffice(id, std::move(fields));
  co_return co_await std::move(writing);
}

}  // namespace

bool OfficeDetailState::operator==(const OfficeDetailState& o) const {
  // The office is compared by pointer, not by content: a newly made copy counts as a change even
  // when all its values are equal.
  return office == o.office && streetSuggestions == o.streetSuggestions && localitySuggestions == o.localitySuggestions &&
         editWarning == o.editWarning;
}

QString OfficeDetailState::toString() const {
  QStringList streets;
  for (const auto& s : streetSuggestions) streets << s.name;
  QStringList places;
  for (const auto& l : localitySuggestions) places << l.postalCode + QLatin1Char(' ') + l.name;
  return QStringLiteral("OfficeDetailState(office: ") + officeText(office) + QStringLiteral(", streetSuggestions: [") +
         streets.join(QStringLiteral(", ")) + QStringLiteral("], localitySuggestions: [") +
         places.join(QStringLiteral(", ")) + QStringLiteral("], editWarning: ") +
         (editWarning ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')');
}

OfficeDetailViewModel::OfficeDetailViewModel(ServiceLocator& locator, std::optional<Office> office,
                                     std::optional<QString> focusField, Hooks hooks)
    : BaseViewModel(OfficeDetailState{office ? std::make_shared<const Office>(std::move(*office)) : nullptr, {}, {}, false},
                    locator.get<ui::ToastService>()),
      locator_(locator),
      hooks_(std::move(hooks)),
      focusField_(std::move(focusField)) {
  address_ = hooks_.address;
  if (!address_ && locator_.isRegistered<ui::AddressService>()) {
    // The editor works without address help too: if the service can't be made, address_ stays
    // null, which the code below checks before each use.
    try {
      address_ = locator_.get<ui::AddressService>();
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ address lookup unavailable: ") + QString::fromUtf8(e.what()));
    }
  }
  if (!hooks_.write) {
    // The default write captures the locator and not this view model, so a write under way doesn't
    // depend on the editor still being there.
    ServiceLocator* l = &locator;
    hooks_.write = [l](qint64 id, Json fields) { return writeThroughOffices(l, id, std::move(fields)); };
  }
  // Filled before the listeners, so that opening the page starts no lookup.
  if (state().office) fillFromOffice(*state().office);
  if (address_) {
    listen<QList<ui::StreetSuggestion>>(address_->streetSuggestionStream(),
                                        [this](const QList<ui::StreetSuggestion>& s) { onStreetSuggestions(s); });
    listen<QList<ui::PostalLocality>>(address_->watchSuggestions(),
                                      [this](const QList<ui::PostalLocality>& l) { onLocalities(l); });
  }
  // Starts from the filled texts and before the signals are connected, so the stored postal code
  // and city are its baseline and not an edit.
  cityFill_.start(field(MasterDataField::zip).text(), field(MasterDataField::city).text());
  QObject::connect(&field(MasterDataField::zip), &ui::TextController::changed, this, [this] {
    // cityFill_ hears of the new code before the lookup is started, so it is up to date when the
    // answer asks whether the city may be filled.
    cityFill_.postalCodeChanged(field(MasterDataField::zip).text());
    pushPostalCode();
  });
  QObject::connect(&field(MasterDataField::city), &ui::TextController::changed, this,
                   [this] { cityFill_.cityChanged(field(MasterDataField::city).text()); });
  QObject::connect(&field(MasterDataField::street), &ui::TextController::changed, this, [this] { pushStreet(); });
}

OfficeDetailViewModel::~OfficeDetailViewModel() = default;

MasterDataTexts OfficeDetailViewModel::texts() const {
  MasterDataTexts out;
  for (int i = 0; i < kMasterDataFieldCount; ++i) out[std::size_t(i)] = fields_[std::size_t(i)].text();
  return out;
}

MasterDataField OfficeDetailViewModel::initialFocus() const {
  return focusField_ == QStringLiteral("invoiceVatId") ? MasterDataField::invoiceVatId : MasterDataField::name;
}

void OfficeDetailViewModel::fillFromOffice(const Office& office) {
  const MasterDataTexts stored = masterDataTextsOf(office);
  for (int i = 0; i < kMasterDataFieldCount; ++i) fields_[std::size_t(i)].setText(stored[std::size_t(i)]);
}

void OfficeDetailViewModel::pushPostalCode() {
  // The same code again (a take-over writing it back, blanks around it)
  // starts no second lookup, and so no second take-over.
  const QString code = field(MasterDataField::zip).text().trimmed();
  if (!address_ || lastPostalCode_ == code) return;
  // Noted before the code is sent, so that an answer arriving while add() still runs already meets
  // the check above.
  lastPostalCode_ = code;
  address_->postalCodeInput().add(code);
}

void OfficeDetailViewModel::pushStreet() {
  const QString street = field(MasterDataField::street).text();
  // Compared as typed, blanks included, unlike the postal code: "Hauptstr" and "Hauptstr " are two
  // queries.
  if (!address_ || lastStreet_ == street) return;
  lastStreet_ = street;
  address_->streetQueryInput().add(street);
}

void OfficeDetailViewModel::onLocalities(const QList<ui::PostalLocality>& localities) {
  // An answer without places clears the old suggestions and leaves the typed postal code and city
  // alone.
  if (localities.isEmpty()) {
    OfficeDetailState next = state();
    next.localitySuggestions.clear();
    emit(std::move(next));
    return;
  }
  const std::optional<QString> stored = state().office ? state().office->zip : std::nullopt;
  // Only the first place is considered. The typed and the stored postal code both go into the
  // decision, as an answer can arrive after the user has typed on.
  if (ui::shouldApplyLocality(localities.first(), field(MasterDataField::zip).text(), stored))
    takeOverLocality(localities.first());
}

void OfficeDetailViewModel::takeOverLocality(const ui::PostalLocality& locality) {
  if (address_) address_->selectLocality(locality);
  OfficeDetailState next = state();
  next.localitySuggestions.clear();
  emit(std::move(next));
  field(MasterDataField::zip).setText(locality.postalCode);
  // A city typed since the postal code changed stays as typed, and so does
  // the place the user types in.
  if (!cityFill_.fill([&] { field(MasterDataField::city).setText(locality.name); })) return;
  requestFocus(MasterDataField::street);
}

void OfficeDetailViewModel::onStreetSuggestions(const QList<ui::StreetSuggestion>& suggestions) {
  QList<ui::StreetSuggestion> unique;
  QSet<QString> seen;
  for (const auto& s : suggestions) {
    // The list shows names alone, so a second suggestion with the same name would look like a
    // repeat; the first one wins and the order is kept.
    if (seen.contains(s.name)) continue;
    seen.insert(s.name);
    unique << s;
  }
  OfficeDetailState next = state();
  next.streetSuggestions = unique;
  emit(std::move(next));
}

// Taken by value: the cleared state emitted below can drop the very list the suggestion was picked
// from, and a reference into it would dangle.
void OfficeDetailViewModel::selectStreet(ui::StreetSuggestion suggestion) {
  OfficeDetailState next = state();
  next.streetSuggestions.clear();
  emit(std::move(next));
  field(MasterDataField::street).setText(suggestion.name);
  requestFocus(MasterDataField::houseNumber);
}

void OfficeDetailViewModel::requestFocus(MasterDataField f) {
  if (onFocusRequest) onFocusRequest(f);
}

bool OfficeDetailViewModel::hasUnsavedChanges() const {
  // Without a stored office there is nothing to compare with, so the answer is false and leaving
  // raises no question.
  return state().office && masterDataDiffers(*state().office, texts());
}

QCoro::Task<Result<void>> OfficeDetailViewModel::save() {
  if (saving_) co_return Error::cancelled();  // the running save goes on; this one adds nothing
  // Texts and office are fixed before the wait, so what is typed during the write doesn't get into
  // it.
  const MasterDataTexts typed = texts();
  const std::shared_ptr<const Office> office = state().office;
  // The code below reads office without a null check, so a missing office has to be refused here;
  // that is what the second argument tells.
  if (const std::optional<MasterDataRefusal> refusal = masterDataRefusal(typed, office != nullptr)) {
    switch (refusal->toast) {
      case MasterDataToast::denied: toast().showPermissionDenied(page(), refusal->text); break;
      case MasterDataToast::error: toast().showError(page(), refusal->text); break;
      case MasterDataToast::warning: toast().showWarning(page(), refusal->text); break;
    }
    co_return Error::refused(refusal->text);
  }
  const Error notStored = Error::internal(QStringLiteral("Fehler beim Speichern der Praxis."));
  // The write addresses the row by its id, so an office without one ends as a failed save before
  // saving_ is set.
  if (!office->id) {
    toast().showError(page(), notStored.text);
    co_return notStored;
  }
  const qint64 id = *office->id;
  QPointer<OfficeDetailViewModel> self(this);
  saving_ = true;
  bool stored = false;
  // A write that throws ends like one that answers false. Both reach the code after the block,
  // where saving_ is taken back; were it left set, each later save would be turned away.
  try {
    QCoro::Task<bool> writing = hooks_.write(id, masterDataUpdate(typed));
    stored = co_await std::move(writing);
  } catch (...) {
    // The save carries bank and tax data: the line names the practice, never a value.
    log(QStringLiteral("❌ Praxis-Stammdaten nicht gespeichert (id=%1).").arg(id));
    stored = false;
  }
  // The editor can be closed while the write runs. Then the flag and the toast are skipped, since
  // both belong to the view model.
  if (self) {
    saving_ = false;
    if (stored)
      toast().showInfo(page(), QStringLiteral("Praxis erfolgreich gespeichert."));
    else
      toast().showError(page(), notStored.text);
  }
  // Decided by the local value, so the caller learns the true outcome even when the view model is
  // gone.
  if (!stored) co_return notStored;
  co_return Result<void>::ok();
}

QCoro::Task<void> OfficeDetailViewModel::uploadImage() { return uploadPicture(false); }

QCoro::Task<void> OfficeDetailViewModel::uploadLogo() { return uploadPicture(true); }

QCoro::Task<void> OfficeDetailViewModel::uploadPicture(bool logo) {
  const std::shared_ptr<const Office> office = state().office;
  // A picture is stored under the practice's id; without one the upload ends without a message.
  if (!office || !office->id) co_return;
  const ui::OfficePictureKind kind = logo ? ui::OfficePictureKind::invoiceLogo : ui::OfficePictureKind::practiceImage;
  QPointer<OfficeDetailViewModel> self(this);
  const std::optional<bool> stored = co_await uploadPracticePicture(locator_, page(), *office->id, kind, hooks_.pickImage);
  // The answer has three cases: no value ends silently, false shows the error, true goes on to the
  // refresh.
  if (!self || !stored) co_return;
  if (!*stored) {
    toast().showError(page(), practicePictureToast(kind, false));
    co_return;
  }
  // The stored row carries the new address; the typed texts stay as they are.
  if (locator_.isRegistered<OfficeService>())
    if (const std::optional<Office> fresh = locator_.get<OfficeService>()->currentOffice()) {
      OfficeDetailState s = state();
      // The new pointer makes the state differ from the old one, see operator==, so the page draws
      // the new picture. From here on hasUnsavedChanges() compares with this fresh row.
      s.office = std::make_shared<const Office>(*fresh);
      emit(std::move(s));
    }
  // Reached as well when no fresh row could be read: the picture is stored either way, and just
  // the display stays as it was.
  toast().showInfo(page(), practicePictureToast(kind, true));
}

}  // namespace tolvane::practice
