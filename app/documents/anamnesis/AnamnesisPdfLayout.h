#pragma once
// The anamnesis sheet ("Anamnesebogen"): the patient's answers as the
// practice prints or files them, with letterhead and footer. Fed the
// answers map as stored and the patient's lines; pure apart from Qt's text
// layout.

#include "core/DateTime.h"
#include "core/Json.h"
#include "documents/PdfEngine.h"
#include "documents/PdfLayoutContext.h"
#include "model/Office.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::documents {

struct AnamnesisPdfData {
  DateTime signedAt;
  Office office;
  QByteArray logo;  // empty: none
  QString patientName;
  QString streetLine;
  QString townLine;
  Json answers = Json::object();
  // The complaints the patient entered, one a line, as the patient page
  // reads them from the answers; none: the answers' text as it stands.
  std::optional<QStringList> complaintLines;
};

// "Anamnesebogen vom 05.03.2025".
QString anamnesisPdfFileName(const DateTime& signedAt);
// Parts trimmed, empty ones dropped, joined by a blank ("" when none).
QString joinedAddressLine(const QStringList& parts);
// The questions and answers the sheet lists: the practice's own questions
// when the answers carry them (info texts and drawings left out), else the
// five built-in rows; the complaints the patient entered last (the lines
// given, else the answers' text).
QList<PdfLabelValue> anamnesisPdfRows(const Json& answers, const std::optional<QStringList>& complaintLines = std::nullopt);

PdfDocumentPlan buildAnamnesisDocument(const AnamnesisPdfData& data);
QByteArray writeAnamnesisPdf(const AnamnesisPdfData& data);

}  // namespace tolvane::documents
