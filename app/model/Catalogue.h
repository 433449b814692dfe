#pragma once
// The practice's service catalogue and the payers it bills: treatments,
// Heilpraktiker service blocks and their fee positions, statutory health
// insurers, accident insurers and the statutory price list. None of these
// rows is encrypted.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// Declared in model/FeatureEnums.h.
enum class TreatmentBillingFilter;

// "sporttherapie" for that text (trimmed, any case); "physiotherapie" for
// every other text and for none.
QString normalizeTherapyType(const std::optional<QString>& text);

struct Treatment {
  static constexpr const char* kTable = "treatment";

  std::optional<qint64> id;
  QString name;
  std::optional<QString> shortName;
  qint64 duration = 0;  // minutes
  qint64 officeId = 0;
  // Absent counts as false where a value is needed.
  std::optional<bool> withoutTherapist;
  std::optional<qint64> durationPrivate;
  qint64 priceCents = 0;
  std::optional<qint64> bgPriceCents;
  std::optional<qint64> selfPayPriceCents;
  std::optional<QString> positionNumber;
  std::optional<qint64> gkvCoPaymentCents;
  std::optional<QString> bgPositionNumber;
  bool initialConsultation = false;
  QString therapyType = QStringLiteral("physiotherapie");  // always normalised
  bool patientBookable = false;
  bool deleted = false;

  static Treatment fromJson(const Json& row);
  Json toJson() const;
  // Field by field: the read models tell changed rows from unchanged ones.
  bool operator==(const Treatment&) const = default;
};

// A new treatment (no id) built from named fields: the flags not given are
// false, the optional columns absent, and the therapy type is normalised.
struct NewTreatmentFields {
  QString name;
  std::optional<QString> shortName;
  qint64 duration = 0;
  qint64 officeId = 0;
  qint64 priceCents = 0;
  std::optional<QString> therapyType;
  std::optional<qint64> durationPrivate;
  std::optional<qint64> bgPriceCents;
  std::optional<qint64> selfPayPriceCents;
  std::optional<QString> positionNumber;
  std::optional<QString> bgPositionNumber;
  std::optional<qint64> gkvCoPaymentCents;
  bool withoutTherapist = false;
  bool initialConsultation = false;
  bool patientBookable = false;
};
Treatment newTreatment(const NewTreatmentFields& fields);

// ---- catalogue rules: pure, shared by the catalogue's screens, its imports
// and every screen that offers treatments of one therapy type.

// `therapyType` is exactly "sporttherapie".
bool isSportTreatment(const Treatment& t);
// Not deleted and a sport treatment.
bool isActiveSportTreatment(const Treatment& t);
// Name, a blank and the short name, lower-cased (not trimmed), contains
// "kgg", "gerät", "geraet" or "sportther".
bool looksLikeSportTherapy(const QString& name, const std::optional<QString>& shortName);
// A live physiotherapy treatment that looks like sport therapy: the source
// of derived sport-therapy treatments.
bool isSportTherapyCandidate(const Treatment& t);
// Sport treatments for the kind sporttherapie, the others for every other
// kind (heilpraktiker included); input order.
QList<Treatment> treatmentsOfKind(const QList<Treatment>& treatments, AppointmentType kind);
QList<Treatment> withoutInitialConsultation(const QList<Treatment>& treatments);
// The GKV (`position_number`) and BG (`bg_position_number`) numbers, not
// empty after trimming.
bool hasGkvPositionNumber(const Treatment& t);
bool hasBgPositionNumber(const Treatment& t);
// gkv: a GKV number; bg: a BG number; privateOnly: neither.
bool matchesBillingFilter(const Treatment& t, TreatmentBillingFilter filter);
// Stable: numbered treatments first, by compareByLeadingNumber of the
// trimmed BG number; equal numbers and unnumbered ones keep input order.
QList<Treatment> sortByBgPositionNumber(const QList<Treatment>& treatments);
// Empty for none, "frei" below 1 cent, else formatEuroCents ("1.234,56 €").
QString coPaymentLabel(const std::optional<qint64>& cents);
// Texts with a leading number ("^\s*(\d+)\s*(.*)$") first, by the
// number's value, then by the rest trimmed and lower-cased; texts without
// one trimmed and lower-cased. Negative, 0 or positive like a comparison.
int compareByLeadingNumber(const QString& a, const QString& b);

// A row of the backend's default catalogue as a new physiotherapy
// treatment of the practice; none when the trimmed name is empty. A value
// of the wrong kind (text for a number) raises EntityReadError.
std::optional<Treatment> treatmentFromDefaultRow(const Json& row, qint64 officeId);
// A treatment's name trimmed and lower-cased: the imports' duplicate key.
QString treatmentNameKey(const QString& name);
// The identity of a fee position (GebüH, GOÄ): its schedule, "|", its code.
// The service blocks and the appointment's positions both key by it.
QString feePositionKey(const QString& type, const QString& code);

struct HeilpraktikerServiceBlock {
  static constexpr const char* kTable = "heilpraktiker_service_block";

  std::optional<qint64> id;
  QString name;
  qint64 officeId = 0;
  bool deleted = false;

  static HeilpraktikerServiceBlock fromJson(const Json& row);
  Json toJson() const;
};

struct HeilpraktikerServiceBlockItem {
  static constexpr const char* kTable = "heilpraktiker_service_block_item";

  std::optional<qint64> id;
  qint64 blockId = 0;
  qint64 officeId = 0;
  QString type;  // the fee schedule: "GebüH" or GOÄ
  QString code;
  QString name;
  qint64 priceCents = 0;
  bool isAnalog = false;
  qint64 sortOrder = 0;
  bool deleted = false;

  static HeilpraktikerServiceBlockItem fromJson(const Json& row);
  Json toJson() const;
};

struct HealthInsurer {
  static constexpr const char* kTable = "health_insurer";

  std::optional<qint64> id;
  qint64 officeId = 0;
  QString name;
  QString ik;
  std::optional<QString> dataAcceptancePointIk;
  std::optional<QString> vknr;
  std::optional<QString> payerGroup;
  std::optional<DateTime> validFrom;
  std::optional<DateTime> validTo;
  bool deleted = false;

  static HealthInsurer fromJson(const Json& row);
  Json toJson() const;
};

struct AccidentInsurer {
  static constexpr const char* kTable = "accident_insurer";

  std::optional<qint64> id;
  qint64 officeId = 0;
  QString name;
  std::optional<QString> ik;
  std::optional<QString> street;
  std::optional<QString> houseNumber;
  std::optional<QString> zip;
  std::optional<QString> city;
  std::optional<QString> email;
  bool deleted = false;

  static AccidentInsurer fromJson(const Json& row);
  Json toJson() const;
};

struct GkvTariff {
  static constexpr const char* kTable = "gkv_tariff";

  std::optional<qint64> id;
  qint64 officeId = 0;
  QString positionNumber;
  std::optional<QString> insurerIk;
  std::optional<QString> region;
  std::optional<QString> description;
  qint64 priceCents = 0;
  bool coPaymentApplicable = true;
  std::optional<DateTime> validFrom;
  bool deleted = false;

  static GkvTariff fromJson(const Json& row);
  Json toJson() const;
  bool operator==(const GkvTariff&) const = default;
};

}  // namespace tolvane
