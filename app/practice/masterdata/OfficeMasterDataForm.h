#pragma once
// The practice's master data as cards in a masonry grid: "Adresse",
// "Kontaktdaten" (with the sender-domain tile), "Rechnungsdaten" (with the
// bank tile), "Bilder", then the owner's extra cards. Read-only
// (the practice page's tab: every field opens the editor, the VAT id with
// its focus) or in edit mode (the editor page's text fields). The form
// keeps no state of its own: it shows and edits the controllers it is
// given. UI thread only.
#include "practice/masterdata/ConnectionTiles.h"
#include "practice/masterdata/MasterDataRules.h"
#include "ui/address/AddressService.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace tolvane {
struct Office;
}
namespace tolvane::ui {
class FormTextField;
class MasonryLayout;
class TextController;
}  // namespace tolvane::ui

namespace tolvane::practice {

class ImageSettingTile;

struct MasterDataFormParams {
  std::shared_ptr<const Office> office;  // its insurance scope decides the billing identifiers
  bool editMode = false;
  std::array<QPointer<ui::TextController>, kMasterDataFieldCount> fields;  // by MasterDataField
  QList<ui::StreetSuggestion> streetSuggestions;
  std::function<void(const ui::StreetSuggestion&)> onStreetSelected;
  std::function<void()> onEdit;       // a read-only field was tapped
  std::function<void()> onEditVatId;  // "Umsatzsteuer-ID" was tapped (onEdit when unset)
  std::function<void()> onPracticeImage;  // the picture tiles of the card "Bilder"
  std::function<void()> onInvoiceLogo;
  // The connection tiles (their actions unset: status only) and whether the
  // backend's public configuration hides them.
  BankTileParams bank;
  EmailDomainTileParams emailDomain;
  HiddenConnections hidden;
  QList<QWidget*> extraCards;         // taken over, after the form's own cards
};

// Whether the billing card shows the IK and the two statutory codes: the
// practice bills statutory insurers (no practice row counts as both).
bool showsStatutoryIdentifiers(const Office* office);

class OfficeMasterDataForm : public QWidget {
  Q_OBJECT
 public:
  explicit OfficeMasterDataForm(MasterDataFormParams params, QWidget* parent = nullptr);
  // The card "Bilder" shows the practice row's pictures.
  void setPictures(const Office* office);
  ImageSettingTile* practiceImageTile() const { return imageTile_; }
  ImageSettingTile* invoiceLogoTile() const { return logoTile_; }
  // The tiles follow the practice row and the busy flags; none while hidden.
  void setConnections(BankTileParams bank, EmailDomainTileParams emailDomain);
  BankConnectionTile* bankTile() const { return bankTile_; }
  EmailDomainTile* emailDomainTile() const { return domainTile_; }

  // The widget of a field: a text field in edit mode, else its read-only
  // row; none when the field is not shown (the statutory codes of a private practice).
  QWidget* field(MasterDataField f) const { return fields_[std::size_t(indexOf(f))]; }
  // Edit mode: the text field of `f`, else none.
  ui::FormTextField* textField(MasterDataField f) const;
  // The read-only "Adresse" row (none in edit mode).
  QWidget* addressRow() const { return address_; }
  QList<QWidget*> cards() const { return cards_; }
  ui::MasonryLayout* grid() const { return grid_; }
  // Street names offered while typing (edit mode).
  void setStreetSuggestions(const QList<ui::StreetSuggestion>& suggestions);

 private:
  QWidget* card(const QString& title, const QString& subtitle, char32_t icon, QWidget* content);
  QWidget* fieldWidget(MasterDataField f, QWidget* parent);
  void pickStreet(const QString& name);

  MasterDataFormParams params_;
  std::array<QWidget*, kMasterDataFieldCount> fields_{};
  QWidget* address_ = nullptr;
  QList<QWidget*> cards_;
  ImageSettingTile* imageTile_ = nullptr;
  ImageSettingTile* logoTile_ = nullptr;
  BankConnectionTile* bankTile_ = nullptr;
  EmailDomainTile* domainTile_ = nullptr;
  std::optional<QColor> tileText_;
  ui::MasonryLayout* grid_ = nullptr;
};

}  // namespace tolvane::practice
