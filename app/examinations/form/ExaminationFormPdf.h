#pragma once
// The printed form ("Untersuchungsbogen"): letterhead, the patient in the
// address window beside the date, the form's name as title, then every
// question with its answer in a two-column table, drawings in boxes of
// their own on the template they were drawn on. The form layout is not
// tied to examinations: it takes label/answer entries and optional
// complaint lines. Pure apart from Qt's text and picture painting.

#include "core/DateTime.h"
#include "core/Json.h"
#include "documents/PdfEngine.h"
#include "model/DrawingData.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/StoredEnums.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {
class BackendClient;
}

namespace tolvane::examinations {

struct FormPdfEntry {
  QString label;   // trimmed
  QString answer;  // "—" when there is none
  bool longText = false;  // the answer under the label, not beside it
  std::optional<AnamnesisDrawingTemplate> drawingTemplate;  // drawings only
  std::optional<DrawingData> drawing;
  // Neither a drawing nor a long text.
  bool isShort() const { return !drawingTemplate && !longText; }
};

struct FormPdfData {
  Office office;
  QByteArray logo;  // empty: none
  QString patientName;
  QString streetLine;
  QString cityLine;
  QString title;
  QList<FormPdfEntry> entries;
  QStringList complaints;
  DateTime date;

  // The stored examination of a patient as the form document shows it.
  static FormPdfData fromExamination(const Examination& examination, QByteArray logo, const Office& office,
                                     const Patient& patient);
};

// An answer as the paper prints it: "—" for none; yes/no "Ja"/"Nein" (else
// "—"); lists their non-empty texts joined by ", "; dates given as ISO text
// as "dd.MM.yyyy", other texts as they stand, trimmed.
QString formPdfAnswerText(const Json& value, const QString& type);
// The entries of an answers map: its "custom_fields" list (info fields and
// empty labels left out), else the five built-in anamnesis questions.
QList<FormPdfEntry> formPdfEntries(const Json& answers);
// En and em dashes as "-" (the paper's fonts and older readers).
QString replaceDashes(const QString& text);
// Every pixel's colour set to #D1D5DB, its alpha kept; none when the bytes
// are no picture.
std::optional<QByteArray> tintBodyOutline(const QByteArray& png);
// The body outline under body drawings, in its light grey.
std::optional<QImage> loadBodyOutlineImage();
// The index from which the last two entries are kept on one page (the
// number of entries when they are not both short).
qsizetype formPdfTailStart(const QList<FormPdfEntry>& entries);
// Line width of strokes on the body outline in a box of w × h.
double bodyStrokeWidth(double width, double height, double ratio);

documents::PdfDocumentPlan buildFormPdfDocument(const FormPdfData& data);
QByteArray renderFormPdf(const FormPdfData& data);

// The stored examination as PDF bytes, with the practice's logo when it loads.
QCoro::Task<QByteArray> buildExaminationPdf(QPointer<BackendClient> client, Examination examination, Office office,
                                            Patient patient);

}  // namespace tolvane::examinations
