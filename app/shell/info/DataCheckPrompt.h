#pragma once
// The prompt above the personal data form of a patient's questionnaire that
// asks the patient to check their data, in the practice's form of address.
// UI thread only.
#include <QWidget>

#include <memory>

namespace tolvane {
class SalutationService;
}

namespace tolvane::shell {

class DataCheckPrompt : public QWidget {
  Q_OBJECT
 public:
  // `salutation` null: the locator's SalutationService (informal without one).
  explicit DataCheckPrompt(std::shared_ptr<SalutationService> salutation = nullptr, QWidget* parent = nullptr);
  const QString& title() const { return title_; }
  const QString& hint() const { return hint_; }

 private:
  QString title_;
  QString hint_;
};

}  // namespace tolvane::shell
