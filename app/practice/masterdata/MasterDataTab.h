#pragma once
// The practice page's tab "Stammdaten": the practice form read-only on the
// page view model's fields, scrolling, with the floating "Bearbeiten".
// Every field opens the editor (the VAT id with its focus), so does the
// button. The form is built again only when the practice's insurance scope
// changes what it shows; the texts follow the fields by themselves. The
// team meetings card follows the page view model's meetings, the two
// connection tiles its practice row and busy flags, and their buttons run
// its connection operations. UI thread only.
#include "practice/masterdata/ConnectionTiles.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::practice {

class OfficeViewModel;
struct OfficeState;
class OfficeMasterDataForm;
class MeetingsCard;

class MasterDataTab : public QWidget {
  Q_OBJECT
 public:
  // Opens the editor for the shown practice (unset: pushes OfficeDetailRoute).
  using OpenEditor = std::function<void(QWidget* context, std::optional<QString> focusField)>;
  MasterDataTab(OfficeViewModel& model, OpenEditor openEditor = {}, QWidget* parent = nullptr,
                HiddenConnections hidden = {});

  void setState(const OfficeState& state);
  // The form is built again when the tiles to hide change.
  void setHiddenConnections(HiddenConnections hidden);
  OfficeMasterDataForm* form() const { return form_; }
  MeetingsCard* meetingsCard() const;
  QWidget* editButton() const;
  void openEditor(std::optional<QString> focusField);

 private:
  void rebuild(const OfficeState& state);
  // The tiles on the state, with the view model's connection operations.
  BankTileParams bankParams(const OfficeState& state);
  EmailDomainTileParams emailDomainParams(const OfficeState& state);

  OfficeViewModel& model_;
  OpenEditor openEditor_;
  QWidget* content_ = nullptr;
  QWidget* area_ = nullptr;
  OfficeMasterDataForm* form_ = nullptr;
  QPointer<MeetingsCard> meetings_;
  std::optional<bool> builtWithIdentifiers_;
  HiddenConnections hidden_;
};

}  // namespace tolvane::practice
