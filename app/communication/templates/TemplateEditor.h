#pragma once
// The editor of one e-mail template: the text in plain or HTML form with
// its format switch, placeholders inserted at the cursor, the preview of
// the mail with sample values, and saving as the practice's template row
// of the template's key. An empty text is refused: stored, it would win
// over the built-in default and every such mail would go out empty.

#include "communication/preview/BrandedEmail.h"
#include "core/SharedItems.h"
#include "model/Communication.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "model/RecordEquality.h"
#include "model/Salutations.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>
#include <tuple>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::communication {

// Everything the editor page draws: the template's title and key (its
// placeholders follow from the title), the built-in text it started from, the text with its
// cursor and format, the practice the preview is filled from, and whether
// a save runs.
struct EmailTemplateEditorState {
  bool isSaving = false;
  EmailBodyFormat format = EmailBodyFormat::plainText;
  QString title;
  QString key;
  QString defaultText;
  QString text;
  int cursor = 0;
  Shared<Office> practice;
  auto fields() const {
    return std::tie(isSaving, format, title, key, defaultText, text, cursor, practice);
  }
  TOLVANE_STATE_RECORD(EmailTemplateEditorState)
  QString toString() const;
};

class EmailTemplateDetailViewModel : public ui::BaseViewModel<EmailTemplateEditorState> {
 public:
  EmailTemplateDetailViewModel(ServiceLocator& locator, QString title, QString defaultText);

  const QString& title() const { return state().title; }
  const QString& key() const { return state().key; }
  QList<PlaceholderInfo> placeholders() const { return placeholdersForTitle(state().title); }
  const QString& text() const { return state().text; }
  int cursor() const { return state().cursor; }
  void setText(const QString& text, int cursor = -1);
  void setPractice(std::optional<Office> practice);

  // Replaces the selection (start, end; -1 counts as the text's end) by
  // the placeholder; the cursor stands behind it.
  void insertPlaceholder(const QString& placeholder, int start = -1, int end = -1);
  void switchEditorFormat(EmailBodyFormat format);
  BrandedEmailPreview templatePreview() const;
  bool hasChanges() const { return state().text != state().defaultText; }

  // Stores the trimmed text; true when it was saved (the page then closes).
  QCoro::Task<bool> save();

 private:
  // Nothing the page reads lives beside the state: the text editor is the
  // page's own widget, which hands every edit and cursor move in through
  // setText.
  ServiceLocator& locator_;
};

// The page of the template editor route.
class EmailTemplateEditorPage : public QWidget {
  Q_OBJECT
 public:
  EmailTemplateEditorPage(ServiceLocator& locator, QString title, QString defaultText, QWidget* parent = nullptr);
  ~EmailTemplateEditorPage() override;
  EmailTemplateDetailViewModel& model() const { return *model_; }
  void requestClose();
  void saveNow();

 private:
  void rebuild();
  void closePage();

  std::unique_ptr<EmailTemplateDetailViewModel> model_;
  QWidget* body_ = nullptr;
};

}  // namespace tolvane::communication
