/*
 * Holds the rules for the master data around one table, kFields, that links each form field to its
 * column, label and Office member. Texts are read from an office with masterDataTextsOf, compared
 * with it by masterDataDiffers, checked by masterDataRefusal and turned into the column update by
 * masterDataUpdate. The functions keep no state, and the checks and the update trim the texts
 * alike, so what was checked is what gets written.
 */
#include "practice/masterdata/MasterDataRules.h"

#include "core/CheckDigits.h"
#include "data/sync/SyncManager.h"
#include "model/Office.h"
#include "ui/fields/InputSyntax.h"

#include <QRegularExpression>
#include <QStringList>

namespace tolvane::practice {

namespace {

// The member pointer lets loops over all fields read an Office without a switch.
struct FieldEntry {
  const char* column;
  const char* label;
  std::optional<QString> Office::*member;
};

// The rows must stand in the order of MasterDataField, since entry() uses the enumerator's number
// as index: zip is 3 and picks the fourth row. A missing row would still compile and leave null
// pointers at the end.
const std::array<FieldEntry, kMasterDataFieldCount> kFields = {{
    {"name", "Name", &Office::name},
    {"street", "Straße", &Office::street},
    {"house_number", "Hausnummer", &Office::houseNumber},
    {"zip", "Postleitzahl", &Office::zip},
    {"city", "Stadt", &Office::city},
    {"phone_number", "Telefonnummer", &Office::phoneNumber},
    {"email", "E-Mail", &Office::email},
    {"website", "Webseite", &Office::website},
    {"google_maps_url", "Google-Maps-Link (Bewertungen)", &Office::googleMapsUrl},
    {"fax", "Fax", &Office::fax},
    {"invoice_owner_name", "Inhaber", &Office::invoiceOwnerName},
    {"invoice_tax_number", "Steuernummer", &Office::invoiceTaxNumber},
    {"invoice_vat_id", "Umsatzsteuer-ID", &Office::invoiceVatId},
    {"invoice_bank_name", "Bank", &Office::invoiceBankName},
    {"invoice_iban", "IBAN", &Office::invoiceIban},
    {"invoice_bic", "BIC", &Office::invoiceBic},
    {"ik", "Institutionskennzeichen (IK)", &Office::ik},
    {"gkv_billing_code", "Abrechnungscode (Kasse)", &Office::gkvBillingCode},
    {"gkv_tariff_code", "Tarifkennzeichen (Kasse)", &Office::gkvTariffCode},
}};

const FieldEntry& entry(MasterDataField f) { return kFields[std::size_t(indexOf(f))]; }

// Null when empty: these columns mean "not given" rather than an empty text.
bool nullWhenEmpty(MasterDataField f) {
  // A field not listed here is written as an empty text when it is empty, so a new column that
  // needs null has to be added.
  switch (f) {
    case MasterDataField::googleMapsUrl:
    case MasterDataField::fax:
    case MasterDataField::invoiceVatId:
    case MasterDataField::ik:
    case MasterDataField::gkvBillingCode:
    case MasterDataField::gkvTariffCode: return true;
    default: return false;
  }
}

// The match itself finds the pattern anywhere in the text; only the ^ and $ in the pattern make it
// cover the whole.
bool matchesWhole(const QString& text, const char* pattern) {
  const QRegularExpression re(QString::fromLatin1(pattern));
  return re.match(text).hasMatch();
}

QString joinPresent(const QStringList& parts, const QString& separator) {
  QStringList present;
  for (const QString& p : parts)
    if (!p.isEmpty()) present << p;
  return present.join(separator);
}

}  // namespace

QString masterDataColumn(MasterDataField field) { return QString::fromLatin1(entry(field).column); }
// Labels hold umlauts and ß, hence UTF-8; the column names are plain ASCII.
QString masterDataLabel(MasterDataField field) { return QString::fromUtf8(entry(field).label); }

// The reference points into the office and is valid only as long as that object lives.
const std::optional<QString>& masterDataValue(const Office& office, MasterDataField field) {
  return office.*(entry(field).member);
}

MasterDataTexts masterDataTextsOf(const Office& office) {
  MasterDataTexts texts;
  for (int i = 0; i < kMasterDataFieldCount; ++i)
    texts[std::size_t(i)] = masterDataValue(office, MasterDataField(i)).value_or(QString());
  return texts;
}

// Dropping empty parts at both levels avoids stray separators: "Hauptstr.", "5", no postal code
// and "Musterstadt" give "Hauptstr. 5, Musterstadt", and four empty texts give an empty line.
QString masterDataAddressLine(const QString& street, const QString& houseNumber, const QString& zip, const QString& city) {
  const QString space = QStringLiteral(" ");
  return joinPresent({joinPresent({street, houseNumber}, space), joinPresent({zip, city}, space)}, QStringLiteral(", "));
}

int masterDataColumnCount(int width) {
  if (width >= 1100) return 3;
  if (width >= 700) return 2;
  return 1;
}

std::optional<QString> validateGkvBillingCodes(const QString& billingCode, const QString& tariffCode) {
  const QString billing = billingCode.trimmed();
  const QString tariff = tariffCode.trimmed();
  // From here on at least one code is given, and then both are required: "22" with an empty tariff
  // code passes the first check and fails the second.
  if (billing.isEmpty() && tariff.isEmpty()) return std::nullopt;
  if (!matchesWhole(billing, "^\\d{2}$")) return QStringLiteral("Der Abrechnungscode besteht aus genau 2 Ziffern (z. B. 22).");
  if (!matchesWhole(tariff, "^\\d{5}$")) return QStringLiteral("Das Tarifkennzeichen besteht aus genau 5 Ziffern.");
  return std::nullopt;
}

// Returns at the first failing check, so the order of the checks decides which message the user
// gets when several fields are wrong.
std::optional<MasterDataRefusal> masterDataRefusal(const MasterDataTexts& texts, bool officeLoaded) {
  const auto text = [&](MasterDataField f) { return texts[std::size_t(indexOf(f))].trimmed(); };
  if (text(MasterDataField::name).isEmpty())
    return MasterDataRefusal{MasterDataToast::denied, QStringLiteral("Bitte gib einen Praxisnamen ein.")};
  if (const auto message = ui::phoneSyntaxMessage(text(MasterDataField::phoneNumber)))
    return MasterDataRefusal{MasterDataToast::denied, *message};
  if (const auto message = ui::emailSyntaxMessage(text(MasterDataField::email)))
    return MasterDataRefusal{MasterDataToast::denied, *message};
  if (const auto message = ui::phoneSyntaxMessage(text(MasterDataField::fax)))
    return MasterDataRefusal{MasterDataToast::denied, *message};
  // Stands after the name, phone, e-mail and fax checks, so an empty name is reported even when no
  // office is loaded.
  if (!officeLoaded)
    return MasterDataRefusal{MasterDataToast::error,
                             QStringLiteral("Praxis konnte nicht gespeichert werden (keine Praxis geladen).")};
  // Nine digits first, then the check digit: a mistyped IK would only be
  // found by the insurer's data centre refusing the billing file.
  if (const auto message = institutionCodeMessage(text(MasterDataField::ik)))
    return MasterDataRefusal{MasterDataToast::warning, *message};
  if (const auto message = validateGkvBillingCodes(text(MasterDataField::gkvBillingCode), text(MasterDataField::gkvTariffCode)))
    return MasterDataRefusal{MasterDataToast::denied, *message};
  // The IBAN goes onto every invoice and its payment code.
  if (const auto message = ibanMessage(text(MasterDataField::invoiceIban)))
    return MasterDataRefusal{MasterDataToast::warning, *message};
  return std::nullopt;
}

// Writes all columns each time, not just the changed ones.
Json masterDataUpdate(const MasterDataTexts& texts) {
  Json fields = Json::object();
  for (int i = 0; i < kMasterDataFieldCount; ++i) {
    const auto field = MasterDataField(i);
    const QString value = texts[std::size_t(i)].trimmed();
    // An empty fax becomes null, while an empty city stays "".
    fields[entry(field).column] = value.isEmpty() && nullWhenEmpty(field) ? Json(nullptr) : Json(toStd(value));
  }
  // Derived again on each save. A postal code that yields no state sets the column to null, so no
  // state from an earlier address remains.
  const std::optional<QString> state = federalStateCodeForZip(texts[std::size_t(indexOf(MasterDataField::zip))].trimmed());
  fields["federal_state"] = state ? Json(toStd(*state)) : Json(nullptr);
  return fields;
}

bool masterDataDiffers(const Office& office, const MasterDataTexts& texts) {
  for (int i = 0; i < kMasterDataFieldCount; ++i) {
    const auto field = MasterDataField(i);
    QString stored = masterDataValue(office, field).value_or(QString());
    // A stored tariff code of "12345 " therefore counts as different from the typed "12345",
    // whereas the same blank after a stored city does not.
    if (field != MasterDataField::gkvTariffCode) stored = stored.trimmed();
    if (stored != texts[std::size_t(i)].trimmed()) return true;
  }
  return false;
}

}  // namespace tolvane::practice
