#pragma once
// The practice's master data as plain rules: the nineteen text fields of
// the practice form and the columns they hold, the read-only address line,
// the column count of the card grid, the checks before a save with their
// messages, the update of the twenty columns, and the unsaved-changes test.
// No widgets, no services.
#include "core/Json.h"

#include <QString>

#include <array>
#include <optional>

namespace tolvane {
struct Office;
}

namespace tolvane::practice {

// The fields in the order of their columns (the practice form's order).
enum class MasterDataField {
  name, street, houseNumber, zip, city, phoneNumber, email, website, googleMapsUrl, fax, invoiceOwnerName,
  invoiceTaxNumber, invoiceVatId, invoiceBankName, invoiceIban, invoiceBic, ik, gkvBillingCode, gkvTariffCode
};
inline constexpr int kMasterDataFieldCount = 19;
using MasterDataTexts = std::array<QString, kMasterDataFieldCount>;

inline constexpr int indexOf(MasterDataField f) { return int(f); }
// The backend column of a field ("house_number").
QString masterDataColumn(MasterDataField field);
// The form's label of a field ("Hausnummer").
QString masterDataLabel(MasterDataField field);
// The stored value of a field's column; none when the column has none.
const std::optional<QString>& masterDataValue(const Office& office, MasterDataField field);
// Every field's stored text, a column without value as empty text.
MasterDataTexts masterDataTextsOf(const Office& office);

// "Hauptstr. 5, 12345 Musterstadt": street and house number, then postal
// code and city, each pair joined by a blank and the pairs by ", ", empty
// parts left out; the texts are used as they are.
QString masterDataAddressLine(const QString& street, const QString& houseNumber, const QString& zip, const QString& city);

// Columns of the card grid for the width the form has: 3 from 1100, 2 from 700, else 1.
int masterDataColumnCount(int width);

// Both trimmed; both empty pass. Otherwise the billing code must be two
// digits and the tariff code five.
std::optional<QString> validateGkvBillingCodes(const QString& billingCode, const QString& tariffCode);

// The first check a save fails, in the order the user sees them, with how
// its toast is shown. (The page shows a phone number's or an e-mail
// address's message at its field before it saves.)
enum class MasterDataToast { denied, error, warning };
struct MasterDataRefusal {
  MasterDataToast toast;
  QString text;
  bool operator==(const MasterDataRefusal&) const = default;
};
std::optional<MasterDataRefusal> masterDataRefusal(const MasterDataTexts& texts, bool officeLoaded);

// The one update of a save: thirteen trimmed texts also when empty, six
// trimmed texts or null when empty, and `federal_state` from the postal code.
Json masterDataUpdate(const MasterDataTexts& texts);

// Whether a typed text differs from its stored column (both trimmed, a
// missing value as empty text; the stored tariff code is taken untrimmed).
bool masterDataDiffers(const Office& office, const MasterDataTexts& texts);

}  // namespace tolvane::practice
