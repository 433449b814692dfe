#pragma once
// The therapist detail page (TherapistDetailRoute): a new therapist's form
// ("Neuen Therapeuten erstellen") or an existing therapist's page with the
// header (avatar, name, role chips), the tabs and their cards, and the
// actions of the selected tab in the action bar. Drawn from the
// TherapistDetailViewModel's state; the frame is built again only when its
// tabs, badges, title or actions change. UI thread only.

#include "staff/TherapistDetailViewModel.h"
#include "ui/ViewModelPage.h"

#include <QPointer>

#include <memory>

class QVBoxLayout;

namespace tolvane::shell {
class PageFrame;
}
namespace tolvane::ui {
class FormTextField;
class TextController;
}  // namespace tolvane::ui

namespace tolvane::staff {

class WorkingTimeViewModel;

class TherapistDetailPage : public ui::ViewModelPageOf<TherapistDetailViewModel> {
  Q_OBJECT
 public:
  struct Args {
    Shared<TherapistWithDetails> therapist;
    QList<Shared<TherapistWithDetails>> existingTherapists;
    int initialTab = 0;
  };
  TherapistDetailPage(ServiceLocator& locator, TherapistDetailViewModel::Sources sources, Args args,
                      QWidget* parent = nullptr);
  ~TherapistDetailPage() override;

  shell::PageFrame* frame() const { return frame_; }
  QString title() const;
  QStringList tabLabels() const;
  // The bar's labels: the primary action first, then the others.
  QStringList actionLabels() const;
  bool pressAction(const QString& label);
  // Buttons of the shown content by label.
  QStringList buttonLabels() const;
  bool press(const QString& label);
  // Every text of the current tab's content.
  QStringList contentTexts() const;
  ui::FormTextField* field(const QString& label) const;
  // Shows the tab (as a tap on it would).
  void showTab(int index);

 protected:
  void render() override;
  bool handleEscape() override;

 private:
  struct FrameShape {
    bool createMode = false;
    QString title;
    QList<TherapistTab> tabs;
    QList<std::optional<int>> badges;
    int selectedTab = 0;
    QStringList actions;
    std::optional<QString> gender;
    QString headerKey;
    bool operator==(const FrameShape&) const = default;
  };
  FrameShape shapeOf() const;
  void rebuildFrame(const FrameShape& shape);
  void fillTab(int position, TherapistTab tab);
  QWidget* masterDataCard();
  QWidget* rolesSection(bool adminFlag);
  QWidget* colorCard();
  QWidget* defaultRoomCard();
  QWidget* adminCard();
  QWidget* calendarFeedCard();
  QWidget* weekPlanCard();
  QWidget* shiftRosterCard();
  QCoro::Task<void> openWorkingHoursEditor();
  QWidget* absencesSection();
  WorkingTimeViewModel* workingTime();
  // The period form in a dialog: create (none given) or edit the absence.
  QCoro::Task<void> openAbsenceDialog(std::optional<TherapistAbsence> absence);
  QCoro::Task<void> askDeleteAbsence(TherapistAbsence absence);
  QWidget* treatmentsSection();
  QWidget* heilpraktikerSection();
  QWidget* headerControl();
  void openColorDialog();
  void openPictureSheet();
  void runAction(const QString& label);

  shell::PageFrame* frame_ = nullptr;
  std::optional<FrameShape> shape_;
  // Per tab position the host of its content.
  QList<QPointer<QVBoxLayout>> hosts_;
  QList<QPointer<QWidget>> contents_;
  QPointer<QWidget> createHost_;
  ui::TextController* treatmentSearch_;
  QPointer<QWidget> treatmentRows_;
  // The absences' year, fixed when the page is made (a page opened on
  // 31 December keeps that year after midnight).
  int absenceYear_ = 0;
  ServiceLocator* locator_ = nullptr;
  std::unique_ptr<WorkingTimeViewModel> workingTime_;
  qint64 workingTimeFor_ = 0;
};

}  // namespace tolvane::staff
