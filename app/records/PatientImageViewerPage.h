#pragma once
// The media viewer's page: the current picture or video large, the
// previous/next row, the header's rename, delete and output menu, and the
// arrow and page keys. Every decision is the view model's.

#include "core/ServiceLocator.h"
#include "records/PatientImageViewerViewModel.h"
#include "ui/ViewModelPage.h"

#include <QPointer>

class QLabel;
class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;

namespace tolvane::records {

class PatientImageViewerPage : public ui::ViewModelPageOf<PatientImageViewerViewModel> {
  Q_OBJECT
 public:
  PatientImageViewerPage(ServiceLocator& locator, ViewerSources sources, qint64 patientId,
                         QList<PatientImage> initialImages, int initialIndex, QWidget* parent = nullptr);

  QString titleText() const;
  // The header's output menu entries for the current medium (labels).
  QStringList outputEntries() const;

  void startRename();
  void startDelete();
  void startSend();
  void startSave();
  void startPrint();

  void info(const QString& text);
  void warn(const QString& text);
  void error(const QString& text);

 protected:
  void render() override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QWidget* stageFor(const PatientImage& medium);

  ServiceLocator* locator_;
  QLabel* title_ = nullptr;
  QHBoxLayout* actions_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QWidget* content_ = nullptr;
  std::optional<qint64> shownId_;
  QString shownUrl_;
};

}  // namespace tolvane::records
