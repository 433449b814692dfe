#pragma once
// The lock laid over the whole application while the backend imports the
// practice's data: nobody works on half-loaded appointments and
// prescriptions. It has no buttons and follows the import monitor alone;
// the monitor drops an import mark older than its stale limit, so an
// import that stopped without clearing its mark cannot lock for good.

#include <QPointer>
#include <QWidget>

namespace tolvane {
class DataImportMonitor;
}

namespace tolvane::onboarding {

class DataTransferLock : public QWidget {
  Q_OBJECT
 public:
  // Without a monitor nothing is ever shown.
  explicit DataTransferLock(DataImportMonitor* monitor, QWidget* parent = nullptr);
  bool isLocking() const { return isVisibleTo(parentWidget()); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void follow();
  QPointer<DataImportMonitor> monitor_;
};

}  // namespace tolvane::onboarding
