#pragma once
// The editor of one e-mail template: the text in plain or HTML form with
// its format switch, placeholders inserted at the cursor, the preview of
// the mail with sample values, and saving as the practice's template row
// of the template's key. An empty text is refused: stored, it would win
// over the built-in default and every such mail would go out empty.

#include "communication/preview/BrandedEmail.h"
#include "model/Communication.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "model/Salutations.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::communication {

struct EmailTemplateEditorState {
  bool isSaving = false;
  EmailBodyFormat format = EmailBodyFormat::plainText;
  bool operator==(const EmailTemplateEditorState&) const = default;
};

class EmailTemplateDetailViewModel : public ui::BaseViewModel<EmailTemplateEditorState> {
 public:
  EmailTemplateDetailViewModel(ServiceLocator& locator, QString title, QString defaultText);

  const QString& title() const { return title_; }
  const QString& key() const { return key_; }
  const QList<PlaceholderInfo>& placeholders() const { return placeholders_; }
  const QString& text() const { return text_; }
  int cursor() const { return cursor_; }
  void setText(const QString& text, int cursor = -1);
  void setPractice(std::optional<Office> practice);

  // Replaces the selection (start, end; -1 counts as the text's end) by
  // the placeholder; the cursor stands behind it.
  void insertPlaceholder(const QString& placeholder, int start = -1, int end = -1);
  void switchEditorFormat(EmailBodyFormat format);
  BrandedEmailPreview templatePreview() const;
  bool hasChanges() const { return text_ != defaultText_; }

  // Stores the trimmed text; true when it was saved (the page then closes).
  QCoro::Task<bool> save();

 private:
  ServiceLocator& locator_;
  QString title_;
  QString key_;
  QList<PlaceholderInfo> placeholders_;
  QString defaultText_;
  QString text_;
  int cursor_ = 0;
  std::optional<Office> practice_;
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

void registerEmailTemplateEditorPage();

}  // namespace tolvane::communication
