#pragma once
// The practice page's tab "Dokumente & Bögen": the print templates and the
// consent documents (only while the window is wider than high), then the
// anamnesis and the examination forms, each a sub-tab of one panel. The
// panel's key names the number of sub-tabs shown, so that it is built
// afresh when the window's shape adds or removes two of them. The lists
// come with the practice documents; until then the print templates show
// the not-built body. The two form sub-tabs list the forms of their kind
// (a row opens the editor) and offer creating a form. UI thread only.
#include "model/Communication.h"
#include "model/PatientRecords.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tolvane::ui {
class BackdropTabHeader;
}
namespace tolvane::officedocs {
class LegalTextList;
class GeneralDocumentList;
}

namespace tolvane::practice {

class FormListTable;
class OfficeViewModel;
struct OfficeState;

// The state's documents whose type starts with "general", not deleted,
// the newest first.
QList<OfficeDocument> printTemplatesOf(const OfficeState& state);

struct DocumentsSubTab {
  QString label;
  QString key;
  bool operator==(const DocumentsSubTab&) const = default;
};
// The sub-tabs in their order; the first two only in a landscape window.
QList<DocumentsSubTab> documentsSubTabs(bool landscape);
// "dokumente-tabs-" + the number of sub-tabs shown.
QString documentsPanelKey(int shownTabs);

class DocumentsTab : public QWidget {
  Q_OBJECT
 public:
  // Opens the form editor for a new form of that kind (unset: pushes
  // AnamnesisFormEditorRoute).
  using OpenFormEditor = std::function<void(QWidget* context, AnamnesisFormKind kind)>;
  explicit DocumentsTab(OfficeViewModel& model, OpenFormEditor openEditor = {}, QWidget* parent = nullptr);

  void setState(const OfficeState& state);
  ui::BackdropTabHeader* panel() const { return panel_; }
  bool landscape() const { return landscape_; }
  // The floating button of a sub-tab, none when it has none.
  QWidget* actionButton(const QString& key) const;
  void openFormEditor(AnamnesisFormKind kind);
  // Opens the editor on a stored form (unset: pushes AnamnesisFormEditorRoute).
  void setOpenStoredForm(std::function<void(QWidget* context, const AnamnesisForm& form)> open) {
    openStored_ = std::move(open);
  }
  // The list of a kind's sub-tab.
  FormListTable* formList(AnamnesisFormKind kind) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followWindowShape();
  void rebuild();
  // The "Einwilligungen" sub-tab: the data processing agreement's card.
  QWidget* agreementBody();
  // The "Druckvorlagen" sub-tab: the uploaded PDFs.
  QWidget* templatesBody();

  OfficeViewModel& model_;
  OpenFormEditor openEditor_;
  bool landscape_ = true;
  bool built_ = false;
  QWidget* watchedWindow_ = nullptr;
  ui::BackdropTabHeader* panel_ = nullptr;
  QList<QPair<QString, QWidget*>> actions_;
  QList<OfficeDocument> documents_;
  QPointer<officedocs::LegalTextList> legalTexts_;
  std::function<void(QWidget*, const AnamnesisForm&)> openStored_;
  QList<AnamnesisForm> anamnesisForms_;
  QList<AnamnesisForm> examinationForms_;
  QPointer<FormListTable> anamnesisList_;
  QPointer<FormListTable> examinationList_;
  QPointer<officedocs::GeneralDocumentList> templates_;
};

}  // namespace tolvane::practice
