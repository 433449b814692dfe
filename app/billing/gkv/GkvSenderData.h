#pragma once
// The practice's sender block on the shipment papers and in a read-back
// billing file. Depends on the model only.

#include "model/Office.h"

#include <QString>

namespace tolvane {

// The practice's sender block on the shipment papers, every value trimmed.
struct GkvSenderData {
  QString ik;
  QString name;
  QString streetLine;  // street and house number
  QString placeLine;   // zip and city
  QString taxNumber;
  QString vatId;
  QString bankName;
  QString iban;
  QString bic;
  static GkvSenderData fromOffice(const Office& office);
  bool operator==(const GkvSenderData&) const = default;
};

}  // namespace tolvane
