#pragma once
// The content of a §302 interchange (the practice's master values, the
// invoices with their billing cases and service lines) and the writing of
// its SLGA and SLLA messages and of the whole interchange from UNB to UNZ.
// The writer reads the content as it is given and changes nothing; the
// content is checked before it is written, the finished text by the
// validator. Pure.

#include "billing/gkv302/Gkv302Syntax.h"
#include "core/DateTime.h"
#include "model/FeatureEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

struct Gkv302PracticeInputs {
  QString ik;
  QString name;
  std::optional<QString> taxNumber;
  QString billingCode;  // two digits
  QString tariffCode;   // five characters
  std::optional<QString> federalStateCode;
};

struct Gkv302ServiceLine {
  QString positionNumber;  // five digits
  DateTime day;
  qint64 quantity = 0;  // units on that day
  qint64 unitPriceCents = 0;
  std::optional<qint64> coPaymentPerUnitCents;  // only with co-payment indicator 3
};

struct Gkv302Diagnosis {
  std::optional<QString> icdCode;
  std::optional<QString> text;
};

struct Gkv302Approval {
  QString mark;
  DateTime date;
};

struct Gkv302Case {
  QString receiptNumber;
  QString insuranceNumber;
  std::optional<QString> insuredStatus;
  QString lastName;
  QString firstName;
  DateTime birthDate;
  QString streetLine;
  QString zip;
  QString city;
  QList<Gkv302ServiceLine> serviceLines;
  QString bsnr = QStringLiteral("999999999");
  QString lanr = QStringLiteral("999999999");
  DateTime prescriptionDate;
  int coPaymentIndicator = 0;
  QString diagnosisGroup = QStringLiteral("9999");
  QString prescriptionKind = QStringLiteral("03");
  std::optional<QString> prescriberKind;
  std::optional<QString> accidentMark;
  bool bvgSer = false;
  bool therapyReport = false;
  bool homeVisit = false;
  std::optional<Gkv302Approval> approval;
  QString leadSymptomFlags = QStringLiteral("0000");
  std::optional<QString> leadSymptomText;
  bool urgent = false;
  int frequency = 0;
  QList<Gkv302Diagnosis> diagnoses;
  qint64 grossCents = 0;
  qint64 coPaymentShareCents = 0;
  qint64 prescriptionFeeCents = 0;
};

struct Gkv302Invoice {
  QString groupKey;  // the cost-carrier IK of the group
  QString invoiceNumber;
  QList<Gkv302Case> cases;
};

struct Gkv302StatusTotals {
  qint64 netCents = 0;
  qint64 grossCents = 0;
  qint64 coPaymentCents = 0;
};

// "11", "31", "51" by the first digit of the insured status, else "99".
QString gkvStatusGroup(const std::optional<QString>& insuredStatus);

void writeStatusTotal(Gkv302MessageWriter& writer, const QString& status, const Gkv302StatusTotals& totals);
void writeSlgaMessage(Gkv302MessageWriter& writer, int messageNumber, const Gkv302Invoice& invoice,
                      const Gkv302PracticeInputs& practice, const QString& practiceIk, const QString& costCarrierIk,
                      const DateTime& created);
void writeSllaMessage(Gkv302MessageWriter& writer, int messageNumber, const Gkv302Invoice& invoice,
                      const Gkv302PracticeInputs& practice, const QString& practiceIk, const QString& costCarrierIk,
                      const DateTime& created);

struct Gkv302InterchangeHeader {
  QString practiceIk;  // digits only
  QString recipientIk;
  QString costCarrierIk;
  DateTime created;
  qint64 transferNumber = 0;
  QString logicalFileName;
  Gkv302TestIndicator testIndicator = Gkv302TestIndicator::trial;
};

// UNB, an SLGA and an SLLA message per invoice (numbers 2i+1 and 2i+2), UNZ.
void writeGkv302Interchange(Gkv302MessageWriter& writer, const Gkv302InterchangeHeader& header,
                            const Gkv302PracticeInputs& practice, const QList<Gkv302Invoice>& invoices);

}  // namespace tolvane
