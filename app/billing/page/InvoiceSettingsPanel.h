#pragma once
// The settings tab of the invoices page: the card "Zahlungsfristen &
// Erinnerungen" (read-only rows, or the form while editing) and the card
// "Rechnungsnummer" with the next counter. Its decisions are in
// InvoicePageRules.h and InvoiceNumberSettings.h; the saves go through the
// overview's state holder. UI thread only.

#include "billing/page/InvoicePageRules.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QGridLayout;
class QVBoxLayout;

namespace tolvane::billing {

class InvoiceViewModel;

class InvoiceSettingsPanel : public QWidget {
  Q_OBJECT
 public:
  InvoiceSettingsPanel(InvoiceViewModel* viewModel, QWidget* parent = nullptr);

  // A new practice row: the fields follow it unless the form is open.
  void setOffice(const std::optional<Office>& office);
  // A card another area builds (the bank call log), under the panel's own;
  // replaces the one before, none removes it. The panel takes it over.
  void setExtraCard(QWidget* card);
  QWidget* extraCard() const { return extraCard_; }

  bool editing() const { return editing_; }
  bool saving() const { return saving_; }
  ReminderForm form() const;
  QPushButton* editButton() const { return editButton_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QLineEdit* paymentTermField() const { return termField_; }
  QLineEdit* dunningPeriodField() const { return periodField_; }
  QLineEdit* feeField() const { return feeField_; }
  QLabel* feeError() const { return feeError_; }
  QLabel* periodError() const { return periodError_; }
  QPushButton* counterEditButton() const { return counterEdit_; }
  QPushButton* counterSaveButton() const { return counterSave_; }
  QLineEdit* counterField() const { return counterField_; }
  QLabel* counterExample() const { return counterExample_; }
  QLabel* counterValue() const { return counterValue_; }

 private:
  QWidget* buildReminderCard();
  QWidget* buildReminderView();
  QWidget* buildReminderForm();
  QWidget* buildCounterCard();
  void resetFromOffice();
  void refresh();
  void startEditing();
  void saveSettings();
  void saveCounter();

  QPointer<InvoiceViewModel> viewModel_;
  std::optional<Office> office_;
  ReminderForm stored_;
  bool editing_ = false;
  bool saving_ = false;
  bool counterEditing_ = false;
  bool counterSaving_ = false;

  QStackedWidget* reminderStack_ = nullptr;
  QGridLayout* viewRows_ = nullptr;
  QVBoxLayout* cards_ = nullptr;
  QWidget* extraCard_ = nullptr;
  QLabel* termValue_ = nullptr;
  QLabel* untilValue_ = nullptr;
  QLabel* periodValue_ = nullptr;
  QLabel* feeValue_ = nullptr;
  QLabel* remindersValue_ = nullptr;
  QLabel* dunningValue_ = nullptr;
  QLabel* remindersNote_ = nullptr;
  QLabel* dunningNote_ = nullptr;
  QPushButton* editButton_ = nullptr;
  QLineEdit* termField_ = nullptr;
  QLineEdit* untilField_ = nullptr;
  QLineEdit* periodField_ = nullptr;
  QLineEdit* feeField_ = nullptr;
  QLabel* termError_ = nullptr;
  QLabel* untilError_ = nullptr;
  QLabel* periodError_ = nullptr;
  QLabel* feeError_ = nullptr;
  QCheckBox* remindersSwitch_ = nullptr;
  QCheckBox* dunningSwitch_ = nullptr;
  QLabel* remindersHelp_ = nullptr;
  QLabel* dunningHelp_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;

  QStackedWidget* counterStack_ = nullptr;
  QLabel* counterExample_ = nullptr;
  QLabel* counterValue_ = nullptr;
  QPushButton* counterEdit_ = nullptr;
  QLineEdit* counterField_ = nullptr;
  QPushButton* counterCancel_ = nullptr;
  QPushButton* counterSave_ = nullptr;
};

}  // namespace tolvane::billing
