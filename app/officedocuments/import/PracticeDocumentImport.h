#pragma once
// Reading the practice's own privacy text, consent or fee terms from a PDF
// or a photo: the file goes to the server function that recognises the
// texts, the texts come back as suggestions per kind, and "Prüfen" opens
// the editor with one of them. Nothing is written before the practice
// saves in the editor. One analysis at a time. UI thread only.

#include "core/Json.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"
#include "ui/components/FilePickArea.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::officedocs {

// The server function's time limit.
inline constexpr std::chrono::seconds kPracticeDocumentAnalysisLimit{160};
// The longer side an image is sent with at most.
inline constexpr int kPracticeDocumentImageSide = 1600;
// Said when the backend has no AI provider set up to read the document.
inline const QString kNoAiProviderDocumentText = QStringLiteral(
    "Für diese Praxis ist kein KI-Anbieter eingerichtet, darum wertet die App das Dokument nicht aus. Die eigenen "
    "Texte lassen sich weiterhin über „Text bearbeiten“ von Hand eintragen.");

struct PracticeDocumentSuggestion {
  QString kind;  // "datenschutz", "einwilligung", "honorarvereinbarung"
  QString text;
  auto fields() const { return std::tie(kind, text); }
  TOLVANE_STATE_RECORD(PracticeDocumentSuggestion)
};

struct PracticeDocumentAnalysis {
  QList<PracticeDocumentSuggestion> suggestions;
  QStringList notes;
};

struct PracticeDocumentImportState {
  bool analyzing = false;
  QList<PracticeDocumentSuggestion> suggestions;
  QStringList notes;
  auto fields() const { return std::tie(analyzing, suggestions, notes); }
  TOLVANE_STATE_RECORD(PracticeDocumentImportState)
};

// The answer read: none when it is no object; throws when "notes" is
// neither a list nor absent.
std::optional<PracticeDocumentAnalysis> parsePracticeDocumentAnalysis(const Json& answer);
// The request body: a PDF (by its name) as it is, anything else as a JPEG
// (quality 90, the longer side at most 1600). Throws when an image cannot
// be read.
Json practiceDocumentRequestBody(const QByteArray& bytes, const QString& fileName);
// The older suggestions of kinds the new ones do not have, then the new.
QList<PracticeDocumentSuggestion> mergeSuggestions(const QList<PracticeDocumentSuggestion>& older,
                                                   const QList<PracticeDocumentSuggestion>& newer);
// Without the suggestion; the notes go with the last one.
PracticeDocumentImportState withoutSuggestion(const PracticeDocumentImportState& state,
                                              const PracticeDocumentSuggestion& suggestion);
// The first line that is not blank, without one leading "# ", "- ",
// "[ ] ", "[?] " or "[_] "; over 90 characters cut to 90 and " …".
QString suggestionPreviewLine(const QString& text);
QString suggestionLabel(const QString& kind);

struct PracticeDocumentImportPorts {
  // The server function's answer to a request body (its errors thrown).
  std::function<QCoro::Task<Json>(Json body)> analyze;
  std::function<std::optional<ui::PickedFile>(QWidget* context)> pickFile;
  // Opens the editor with the text; true when it closed saved.
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QString kind, QString text)> review;

  static PracticeDocumentImportPorts from(ServiceLocator& locator);
};

// Encodes and sends the file and reads the answer: none when the file or
// the answer could not be read; errors of the call are thrown.
QCoro::Task<std::optional<PracticeDocumentAnalysis>> analyzePracticeDocumentFile(
    std::function<QCoro::Task<Json>(Json body)> analyze, QByteArray bytes, QString fileName);

class PracticeDocumentImportViewModel : public ui::BaseViewModel<PracticeDocumentImportState> {
 public:
  PracticeDocumentImportViewModel(PracticeDocumentImportPorts ports, std::shared_ptr<ui::ToastService> toast);

  QCoro::Task<void> importDocument();
  void discard(const PracticeDocumentSuggestion& suggestion);
  QCoro::Task<void> review(PracticeDocumentSuggestion suggestion);

 private:
  void setAnalyzing(bool analyzing);
  PracticeDocumentImportPorts ports_;
};

// The import on the consent sub-tab: its action, the card while the file
// is read, and the card of the recognised texts.
class PracticeDocumentImportSection : public QWidget {
  Q_OBJECT
 public:
  PracticeDocumentImportSection(PracticeDocumentImportPorts ports, std::shared_ptr<ui::ToastService> toast,
                                QWidget* parent = nullptr);
  ~PracticeDocumentImportSection() override;
  PracticeDocumentImportViewModel& model() { return *model_; }
  QWidget* actionButton() const { return action_; }

 private:
  void render();

  std::unique_ptr<PracticeDocumentImportViewModel> model_;
  QVBoxLayout* column_ = nullptr;
  QVBoxLayout* actionRow_ = nullptr;
  QWidget* action_ = nullptr;
  QWidget* analysisCard_ = nullptr;
  QWidget* suggestionsCard_ = nullptr;
  std::optional<bool> shownAnalyzing_;
  std::optional<QPair<QList<PracticeDocumentSuggestion>, QStringList>> shownSuggestions_;
};

}  // namespace tolvane::officedocs
