#pragma once
// "E-Mail an Auswahl schicken": one e-mail to the patients of a statistics
// selection that have an address, written in plain text or HTML with
// placeholders the server fills per recipient, previewed as the practice's
// mail. UI thread only.

#include "communication/compose/ComposeDialog.h"
#include "communication/compose/ComposeRules.h"
#include "communication/preview/PreviewComposition.h"
#include "data/client/FunctionsClient.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "model/Patient.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::communication {

class EmailPreviewCard;

// The selection as the statistics hand it over.
struct SelectionMailInput {
  QList<qint64> patientIds;
  QList<Patient> patients;  // their rows, for the addresses and names
  SelectionLabels labels;
};

struct SelectionMailPorts {
  std::function<std::optional<Office>()> office;
  std::function<QCoro::Task<FunctionResponse>(QString name, Json body)> invoke;
  ui::ToastService* toasts = nullptr;
};
SelectionMailPorts defaultSelectionMailPorts(ServiceLocator& locator);

// The text with [start, end) replaced by the token (a position below 0
// counts as the text's end), and the cursor behind the token.
std::pair<QString, int> insertedToken(const QString& text, int start, int end, const QString& token);
// The unique trimmed addresses of the patients, in order, joined by ", ".
QString selectionAddressLine(const QList<Patient>& patients);

class SelectionEmailDialog : public ComposeDialogBody {
  Q_OBJECT
 public:
  SelectionEmailDialog(SelectionMailInput input, SelectionMailPorts ports, QWidget* parent = nullptr);
  ~SelectionEmailDialog() override;
  static SelectionEmailDialog* open(QWidget* context, SelectionMailInput input, SelectionMailPorts ports);

  QString keyId() const;
  ui::TextController* subject() const { return subject_.get(); }
  ui::TextController* message() const { return message_.get(); }
  EmailBodyFormat format() const { return format_; }
  bool busy() const { return busy_; }
  bool isDirty() const;
  PlaceholderValues placeholderValues() const;

  void insertPlaceholder(const QString& token);
  void switchFormat(EmailBodyFormat format);
  static QCoro::Task<bool> send(QPointer<SelectionEmailDialog> dialog);

 protected:
  bool hasUnsavedText() const override { return isDirty(); }
  void refresh() override;

 private:

  SelectionMailInput input_;
  SelectionMailPorts ports_;
  std::optional<Office> office_;
  std::unique_ptr<ui::TextController> subject_;
  std::unique_ptr<ui::TextController> message_;
  QString initialSubject_;
  EmailBodyFormat format_ = EmailBodyFormat::plainText;
  bool busy_ = false;
  QLineEdit* subjectField_ = nullptr;
  QPlainTextEdit* messageField_ = nullptr;
  QPushButton* plainChip_ = nullptr;
  QPushButton* htmlChip_ = nullptr;
  QPushButton* sendButton_ = nullptr;
  EmailPreviewCard* preview_ = nullptr;
};

}  // namespace tolvane::communication
