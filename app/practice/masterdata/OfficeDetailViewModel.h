#pragma once
// The view model of the master-data editor: nineteen text fields filled
// from the practice row, the address lookup of its own (a new postal code
// whose first locality has that code fills the city and moves on to the
// street; the street then offers the locality's street names), the checks
// and the one write of a save, and the unsaved-changes test of the leave
// guard. UI thread only.
#include "core/Json.h"
#include "core/Result.h"
#include "model/Office.h"
#include "practice/masterdata/MasterDataRules.h"
#include "ui/BaseViewModel.h"
#include "ui/components/ImageFilePicker.h"
#include "ui/address/AddressService.h"
#include "ui/address/CityFill.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::practice {

struct OfficeDetailState {
  std::shared_ptr<const Office> office;  // the practice being edited
  QList<ui::StreetSuggestion> streetSuggestions;
  QList<ui::PostalLocality> localitySuggestions;  // emptied here, never filled
  bool editWarning = false;                       // stays false on this page
  // The office by identity (the page replaces it only with a row read afresh).
  bool operator==(const OfficeDetailState& o) const;
  // "OfficeDetailState(office: Office(id: 5), streetSuggestions: [...], localitySuggestions: [...], editWarning: false)"
  QString toString() const;
};

class OfficeDetailViewModel : public ui::BaseViewModel<OfficeDetailState> {
 public:
  struct Hooks {
    // The address lookup (unset: a new one from the service locator; none there: no lookup).
    std::shared_ptr<ui::AddressService> address;
    // The write of a save (unset: OfficeService::updateOffice); true when a row was updated.
    std::function<QCoro::Task<bool>(qint64 officeId, Json fields)> write;
    // The picture file dialog (unset: the application's).
    std::function<std::optional<ui::PickedImageFile>(QWidget*)> pickImage;
  };

  OfficeDetailViewModel(ServiceLocator& locator, std::optional<Office> office, std::optional<QString> focusField,
                    Hooks hooks = {});
  ~OfficeDetailViewModel() override;

  ui::TextController& field(MasterDataField f) { return fields_[std::size_t(indexOf(f))]; }
  MasterDataTexts texts() const;
  // The field the page focuses first: the VAT id for "invoiceVatId", else the name.
  MasterDataField initialFocus() const;
  // Asked to move the keyboard focus after the next frame (the page sets it).
  std::function<void(MasterDataField)> onFocusRequest;

  void fillFromOffice(const Office& office);
  void onStreetSuggestions(const QList<ui::StreetSuggestion>& suggestions);
  void onLocalities(const QList<ui::PostalLocality>& localities);
  void takeOverLocality(const ui::PostalLocality& locality);
  void selectStreet(ui::StreetSuggestion suggestion);  // a copy: the emit replaces the list it may come from
  // Checks, then writes the twenty columns in one update; true only when stored.
  // A second call while one runs is ignored (false).
  QCoro::Task<Result<void>> save();
  bool saving() const { return saving_; }
  // The practice image and the invoice logo: picked, stored, the practice
  // row read again, told as a toast (nothing when no file was picked).
  QCoro::Task<void> uploadImage();
  QCoro::Task<void> uploadLogo();
  bool hasUnsavedChanges() const;

 private:
  void pushPostalCode();
  void pushStreet();
  void requestFocus(MasterDataField f);
  QCoro::Task<void> uploadPicture(bool logo);

  ServiceLocator& locator_;
  Hooks hooks_;
  std::optional<QString> focusField_;
  std::array<ui::TextController, kMasterDataFieldCount> fields_;
  std::shared_ptr<ui::AddressService> address_;
  std::optional<QString> lastPostalCode_;  // the last code handed to the lookup
  ui::CityFill cityFill_;
  std::optional<QString> lastStreet_;
  bool saving_ = false;
};

}  // namespace tolvane::practice
