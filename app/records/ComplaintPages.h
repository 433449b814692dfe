#pragma once
// The complaint pages of a patient: the complaints in the tabs "Aktuell"
// and "Abgeschlossen" (cards with close, reopen and delete, "Erstellen"),
// and the new complaint entered with the body map. The pages draw their
// view models' states; the view models decide. UI thread only.

#include "records/BodyMapCanvas.h"
#include "records/ComplaintViewModels.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;
class QLabel;
class QPushButton;
class QSlider;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::shell {
class PageFrame;
}

namespace tolvane::records {

// One complaint: its texts on the left, its marks on the body picture
// (300 high) on the right when it has any, "Löschen" and "Abschließen" /
// "Wieder aktivieren" below.
class ComplaintCard : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(const PainArea&)> toggleCompleted;
    std::function<void(const PainArea&)> remove;  // after the confirmation
  };
  ComplaintCard(PainArea complaint, Actions actions, QWidget* parent = nullptr);
  // The text lines in order.
  static QStringList textLines(const PainArea& complaint);
  bool showsPicture() const { return picture_ != nullptr; }
  // Opens the delete confirmation.
  void askDelete();
  const PainArea& complaint() const { return complaint_; }

 private:
  PainArea complaint_;
  Actions actions_;
  BodyMapCanvas* picture_ = nullptr;
};

// The cards of one tab, or its empty text.
class ComplaintList : public QWidget {
  Q_OBJECT
 public:
  ComplaintList(bool completedTab, ComplaintCard::Actions actions, QWidget* parent = nullptr);
  void setComplaints(const QList<PainArea>& complaints);
  QList<ComplaintCard*> cards() const;
  QString emptyText() const;
  bool showsEmptyText() const;

 private:
  bool completedTab_;
  ComplaintCard::Actions actions_;
  QVBoxLayout* column_ = nullptr;
  QLabel* empty_ = nullptr;
  QList<PainArea> shown_;
  bool built_ = false;
};

class ComplaintsPage : public QWidget {
  Q_OBJECT
 public:
  ComplaintsPage(std::unique_ptr<ComplaintsViewModel> viewModel, QWidget* parent = nullptr);
  ~ComplaintsPage() override;
  ComplaintsViewModel& model() { return *viewModel_; }
  QString titleText() const;
  ComplaintList* openList() const { return open_; }
  ComplaintList* completedList() const { return completed_; }
  shell::PageFrame* frame() const;
  void create();

 private:
  void rebuild();
  void render();

  std::unique_ptr<ComplaintsViewModel> viewModel_;
  QPointer<shell::PageFrame> frame_;
  QPointer<ComplaintList> open_;
  QPointer<ComplaintList> completed_;
  QPointer<QWidget> header_;
  QString builtTitle_;
  bool builtWithPatient_ = false;
};

class CreateComplaintPage : public QWidget {
  Q_OBJECT
 public:
  CreateComplaintPage(std::unique_ptr<CreateComplaintViewModel> viewModel, QWidget* parent = nullptr);
  ~CreateComplaintPage() override;
  CreateComplaintViewModel& model() { return *viewModel_; }
  BodyMapCanvas* canvas() const { return canvas_; }
  shell::PageFrame* frame() const;
  // "Speichern": closes the page once the complaint is stored.
  void save();
  QString markedText() const;

 private:
  void render();

  std::unique_ptr<CreateComplaintViewModel> viewModel_;
  QPointer<shell::PageFrame> frame_;
  BodyMapCanvas* canvas_ = nullptr;
  QLabel* marked_ = nullptr;
  QPushButton* reset_ = nullptr;
  QLabel* painValue_ = nullptr;
  QSlider* slider_ = nullptr;
  QList<QPushButton*> durations_;
  QList<QPushButton*> characters_;
  QPushButton* operated_ = nullptr;
};

// The pages of ComplaintsRoute and CreateComplaintRoute.
void registerComplaintPages(ServiceLocator& locator);

}  // namespace tolvane::records
