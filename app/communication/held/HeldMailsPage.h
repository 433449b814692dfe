#pragma once
// The review of one held message: the line of recipient and date, the
// attachment, the editors of subject and text once "Bearbeiten" is pressed
// (never for a dunning), and the mail as the patient will see it, following
// every keystroke. "Senden" releases it, "Verwerfen" (or "Ohne E-Mail"
// right after appointments were made) discards it. A message whose
// appointments all passed is discarded as outdated when the page opens.

#include "communication/held/HeldMailViewModel.h"
#include "model/Office.h"
#include "model/FeatureEnums.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::ui {
class AppDialog;
}

class QLabel;

namespace tolvane::communication {

class EmailPreviewCard;

class HeldMailsPage : public QWidget {
  Q_OBJECT
 public:
  HeldMailsPage(ServiceLocator& locator, std::shared_ptr<HeldMailViewModel> model, PendingMailMode mode,
                std::optional<Office> practice, std::optional<QString> patientSalutation, QWidget* parent = nullptr);
  ~HeldMailsPage() override;

  // Opens the page as a dialog over the context's window; answers the dialog.
  static ui::AppDialog* open(QWidget* context, ServiceLocator& locator, const SentEmail& message,
                             const QString& patientName, PendingMailMode mode);

  HeldMailViewModel& model() const { return *model_; }
  EmailPreviewCard* previewCard() const { return card_; }
  // The buttons' actions, as a click runs them.
  void sendNow();
  void discardNow();
  void startEditing();
  void setDialog(ui::AppDialog* dialog);

 private:
  void rebuild();
  void refreshPreview();
  void closePage();
  // The dialog's buttons and the hint under them follow the state.
  void syncButtons();

  ServiceLocator& locator_;
  std::shared_ptr<HeldMailViewModel> model_;
  PendingMailMode mode_;
  std::optional<Office> practice_;
  std::optional<QString> salutation_;
  QPointer<ui::AppDialog> dialog_;
  QWidget* section_ = nullptr;
  EmailPreviewCard* card_ = nullptr;
  QLabel* blankHint_ = nullptr;
};

// Reads the row by id; a held one opens its review, anything else (sent
// meanwhile, a letter, gone) the hint that it lies under "Freigabe".
QCoro::Task<void> openHeldMailById(QPointer<QWidget> context, ServiceLocator& locator, qint64 id,
                                   PendingMailMode mode = PendingMailMode::review);

}  // namespace tolvane::communication
