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

// The treatments of one therapy kind, in list order: the sport therapy
// ones for sport therapy, the others for every other kind.
QList<Treatment> treatmentsOfKind(const QList<Treatment>& treatments, AppointmentType kind);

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
};

}  // namespace tolvane
