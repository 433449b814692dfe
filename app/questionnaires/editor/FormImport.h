#pragma once
// Turning a paper form into fields: a photo, scan or file goes to the
// backend function that reads its questions, and the answer becomes form
// fields (with the questions it left out because the questionnaire asks
// them anyway). The rules are plain functions; the dialog shows the
// capture tabs while idle and the reading's progress while busy. The
// file's bytes are never logged.

#include "capture/AiDocumentScan.h"
#include "model/AnamnesisField.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvane::capture {
class CaptureAnalysisView;
class CaptureSourceTabs;
struct CaptureParts;
}  // namespace tolvane::capture

namespace tolvane::ui {
class BusyCaptions;
}

namespace tolvane::questionnaires {

struct FormImportResult {
  QList<AnamnesisField> fields;
  QStringList skipped;
  std::optional<QString> name;
};

// The id of the accepted field at `index`.
using FieldIdFactory = std::function<QString(int index)>;

inline constexpr const char* kFormReadingFunction = "analyze_anamnesis_form";
inline constexpr int kFormReadingLimitMs = 160000;

// A JPEG (quality 90) at most 1600 px on its longer side, as Base64; throws
// std::runtime_error "Could not decode image" for bytes that are no picture.
QString prepareFormImage(const QByteArray& imageBytes);
// A form name from a file name ("Anamnesebogen_Erwachsene-2024 (2).pdf" →
// "Anamnesebogen Erwachsene 2024"); none for camera and scan names.
std::optional<QString> formNameFromFileName(const QString& fileName);
// The backend's answer as fields of a form of `kind`; none when its shape
// is not the expected one.
std::optional<FormImportResult> mapImportedFields(const Json& data, const FieldIdFactory& ids, AnamnesisFormKind kind);
// The request body: file_base64, mime_type, skip_complaint_questions, form_kind.
Json formReadingBody(const QString& base64, const QString& mimeType, bool skipComplaints, AnamnesisFormKind kind);
// Sends the file to the backend; none on any failure (logged without the file).
QCoro::Task<std::optional<FormImportResult>> readFormFile(capture::FunctionCaller call, QString base64, QString mimeType,
                                                          FieldIdFactory ids, bool skipComplaints, AnamnesisFormKind kind);

// "Ein Feld übernommen.", "n Felder übernommen.", "Keine neuen Felder übernommen."
QString importedFieldsText(int count);
QString noQuestionsFoundText(AnamnesisFormKind kind);
inline constexpr const char* kFormUnreadableText = "Bogen konnte nicht ausgelesen werden. Bitte erneut versuchen.";

// The captions while a form is read: a PDF's page being read (four, 4 s
// each, the last staying), and the picture's scan overlay (three).
const QStringList& formReadingCaptions();
const QStringList& formPictureCaptions();
inline constexpr double kFormCaptionSeconds = 4;

// The import dialog's content: the capture tabs while idle; while the
// backend reads, the picked picture under the scan overlay, or for a PDF a
// page being read, each with its changing captions. Answers the result
// once, through `onResult`.
class FormImportDialog : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    FieldIdFactory ids;
    bool skipComplaints = false;
    AnamnesisFormKind kind = AnamnesisFormKind::anamnesis;
    capture::FunctionCaller call;
    std::function<void(FormImportResult)> onResult;
  };
  FormImportDialog(Params params, capture::CaptureParts parts, QWidget* parent = nullptr);
  ~FormImportDialog() override;

  bool busy() const { return busy_; }
  QString captionText() const;
  // The progress shown while busy (the other one is none).
  ui::BusyCaptions* readingProgress() const { return reading_; }
  capture::CaptureAnalysisView* pictureProgress() const { return pictureProgress_; }
  // The upload path: a chosen file's name and bytes (none: unreadable).
  QCoro::Task<void> readChosenFile(QString fileName, std::optional<QByteArray> bytes);
  // The camera and scanner path.
  QCoro::Task<void> readPhoto(QByteArray bytes);

 private:
  QCoro::Task<void> pickFile();
  QCoro::Task<void> finish(std::optional<FormImportResult> result);
  void setBusy(bool busy, const QByteArray& image = {});
  void showError(const QString& text);
  // Runs the reading with the time limit; none when it failed or ran out.
  QCoro::Task<std::optional<FormImportResult>> read(QString base64, QString mime);

  Params params_;
  bool busy_ = false;
  int generation_ = 0;
  QLabel* intro_ = nullptr;
  QVBoxLayout* progressBox_ = nullptr;
  QWidget* progress_ = nullptr;
  ui::BusyCaptions* reading_ = nullptr;
  capture::CaptureAnalysisView* pictureProgress_ = nullptr;
  QWidget* tabs_ = nullptr;
};

}  // namespace tolvane::questionnaires
