#pragma once
// The patient page (PatientDetailRoute): the form of a new patient, or a
// stored patient's page with the header card (photo, name, therapist,
// insurance), the tabs "Stammdaten", "Rezepte / Termine", "Anamnese",
// "Bilder / Videos / Dokumente" and, outside portrait windows,
// "Nachrichten", each with its badge, and the actions of the shown tab in
// the frame's bar. Every rule lives in PatientPageRules.h; the page wires
// them. The frame is built again only when its shape (tabs, badges, title,
// header, actions) changes; the tab contents survive that and keep the
// focus. UI thread only.
#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/PatientPageRules.h"
#include "ui/ViewModelPage.h"
#include "ui/feedback/SmallDialogs.h"

#include <QPointer>

#include <functional>

namespace tolvane::shell {
class PageFrame;
struct PageMenu;
struct RouteObject;
}  // namespace tolvane::shell

namespace tolvane::ui {
class AppDialog;
}

namespace tolvane::patients {

class PatientMasterDataTab;
class QuestionnaireNoticeBanner;
struct PlanningSteps;

struct PatientDetailPageHooks {
  std::function<bool(const QWidget*)> portrait;            // default: the window's orientation
  std::function<DateTime()> now;                           // default: DateTime::now
  std::function<void(const shell::RouteObject&)> pushRoute;  // default: the window's navigator
  // "Dublette": the merge flow; none: the action is not offered.
  std::function<void(QWidget* page)> mergeDuplicate;
};

class PatientDetailPage : public ui::ViewModelPageOf<PatientDetailViewModel> {
  Q_OBJECT
 public:
  PatientDetailPage(ServiceLocator& locator, PatientDetailViewModel::Sources sources, PatientDetailArgs args,
                    QWidget* parent = nullptr, PatientDetailPageHooks hooks = {});
  ~PatientDetailPage() override;

  shell::PageFrame* frame() const { return frame_; }
  QList<PatientDetailTab> tabs() const;
  QStringList tabLabels() const;
  QList<std::optional<PatientTabBadge>> tabBadges() const;
  // The tab the page shows now.
  PatientDetailTab shownTab() const;
  // The primary action first, then the others.
  QStringList actionLabels() const;
  bool pressAction(const QString& label);
  QString frameTitle() const;
  QString compactTitle() const;
  QString backgroundImage() const;
  int tabBarGeneration() const { return model().tabBarGeneration(); }
  // A programmatic switch: the tab bar starts anew at the index.
  void selectTab(int index);
  // The frame's close: asks first while the form holds changes.
  void closePatientPage();
  QWidget* tabContent(PatientDetailTab tab) const;
  PatientMasterDataTab* masterDataTab() const;
  bool editWarningOpen() const { return editWarningOpen_; }
  // "Scannen": "Ausweis oder Visitenkarte scannen" (one dialog at a time).
  void openCardScan();
  ui::FullWindowDialog* cardScanDialog() const { return cardScan_; }
  // The notice above the shown tab; none while nothing was submitted.
  QuestionnaireNoticeBanner* shownNoticeBanner() const;

 protected:
  void render() override;
  bool handleEscape() override;
  // The messages tab comes and goes with the window's orientation.
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct FrameShape {
    bool newPatient = true;
    QList<PatientDetailTab> tabs;
    QList<std::optional<PatientTabBadge>> badges;
    int initialTab = 0;
    int generation = 0;
    PatientPageActions actions;
    QString background;
    QString headerKey;
    bool anamnesisSheet = false;  // the menu with "Anamnesebogen"
    bool anamnesisSheetBusy = false;
    bool appointmentPapers = false;  // the menu with "Terminübersicht"
    bool appointmentPapersBusy = false;
    bool operator==(const FrameShape&) const = default;
  };
  FrameShape shapeOf() const;
  void rebuildFrame(const FrameShape& shape);
  shell::PageMenu anamnesisSheetMenu(bool busy);
  shell::PageMenu appointmentPapersMenu(bool busy);
  QWidget* contentFor(PatientDetailTab tab);
  QWidget* anamnesisTab();
  QWidget* headerCard();
  // A new notice banner for a tab's host, fed with the page's state.
  QuestionnaireNoticeBanner* noticeBanner();
  bool reveal(PatientDetailViewModel::RevealTarget target);
  void runAction(const QString& label);
  void watchEditWarning();
  void fillExaminations();
  // "Terminplaner", "Termin ohne Rezept": the planning of `openPatientWizard`.
  void openPlanner();
  // "Hochladen" of the photo: one picture file from the device becomes the
  // profile picture.
  void pickAvatar();
  // "Fotografieren" of the photo dialog: the camera's photo as the profile picture.
  static QCoro::Task<void> takePatientPhoto(QPointer<PatientDetailPage> page);
  PlanningSteps planningSteps();
  // "Rezept erstellen?" for a patient just stored from the form.
  void offerQuickPrescription(const PatientWithDetails& saved);
  void push(const shell::RouteObject& route);
  DateTime now() const;
  bool portrait() const;

  ServiceLocator* locator_;
  PatientDetailPageHooks hooks_;
  shell::PageFrame* frame_ = nullptr;
  std::optional<FrameShape> shape_;
  QMap<int, QPointer<QWidget>> contents_;
  QList<QPointer<QuestionnaireNoticeBanner>> banners_;  // one above each tab's content
  QPointer<QWidget> anamnesisCard_;
  QPointer<QWidget> examinationsHost_;
  std::optional<QList<std::pair<qint64, qint64>>> shownExaminations_;  // (id, updated) of the card's rows
  bool contentsForNewPatient_ = false;
  std::optional<int> requestedTab_;
  bool pendingTabRead_ = false;
  bool editWarningOpen_ = false;
  bool saving_ = false;
  int guardToken_ = -1;
  QPointer<ui::FullWindowDialog> cardScan_;
  static QCoro::Task<void> readCardFromDialog(QPointer<PatientDetailPage> page, QPointer<QWidget> dialog);
};

}  // namespace tolvane::patients
