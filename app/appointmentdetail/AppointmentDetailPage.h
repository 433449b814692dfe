#pragma once
// The page of one appointment (`AppointmentDetailRoute`): the frame with
// the title "Termin dd.MM.yyyy HH:mm", the tabs with their badges and the
// action bar of the selected tab; the overview with its header (the
// patient's "… Termin", the therapist, the status chips, the therapist's
// day navigation) and the cards "Hinweise", "Termin", "Behandlung",
// "Patient", "Notiz", "Verwaltung"; and the dialogs behind the actions.
// The other tabs show the kit's not-built content until their areas land.
//
// The page is the frame: it assembles the header, the cards and the tabs'
// content, each drawn by a file of its own (DetailParts.h), and holds the
// actions they call (the dialogs in AppointmentDetailActions.cpp).
//
// AppointmentDetailScreen is the route's page: it holds the switcher that
// slides to another appointment of the day or of the prescription, each
// appointment with a page and a view model of its own.
//
// Built, the page opens nothing; its view model starts at the first show.
// Ctrl+Enter (Meta+Enter) marks a past planned appointment completed; the
// arrow keys step through the therapist's day while its bar is shown.
// UI thread only.

#include "appointmentdetail/AppointmentDetailRules.h"
#include "appointmentdetail/AppointmentDetailViewModel.h"
#include "appointmentdetail/SendPrintMenu.h"
#include "ui/ViewModelPage.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvane::capture {
class CameraFacility;
class VideoCameraFacility;
}  // namespace tolvane::capture
namespace tolvane::shell {
class PatientRecordViews;
}  // namespace tolvane::shell

namespace tolvane {
class AppointmentSwitcher;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::shell {
class PageFrame;
struct PageMenu;
struct SelectionActions;
}  // namespace tolvane::shell

namespace tolvane::appointmentdetail {

class PrescriptionTabSection;

class AppointmentDetailPage : public ui::ViewModelPageOf<AppointmentDetailViewModel> {
  Q_OBJECT
 public:
  // Asks the enclosing switcher to show another appointment.
  using SwitchRequest = std::function<void(const AppointmentWithDetails& target, bool forward)>;

  AppointmentDetailPage(ServiceLocator& locator, AppointmentDetailViewModel::Sources sources,
                        Shared<AppointmentWithDetails> appointment, SwitchRequest onSwitch = {},
                        QWidget* parent = nullptr);
  ~AppointmentDetailPage() override;

  shell::PageFrame* frame() const { return frame_; }
  QString title() const;
  QStringList tabLabels() const;
  // The bar: the primary label first, then the other actions.
  QStringList actionLabels() const;
  bool pressAction(const QString& label);
  // The texts of the overview (cards and header), for checks.
  QStringList overviewTexts() const;
  // Taps the overview element with this text (a value, a row button).
  bool press(const QString& text);
  void showTab(int index);
  std::optional<DayPosition> day() const;
  // Ctrl+Enter: true when it marked a past planned appointment completed.
  bool markCompletedByShortcut();

  // ---- the actions behind the page
  void openStatusChange();
  void editNote();
  void chooseTherapist();
  void pickStart();
  void assignRoom();
  void chooseType();
  void chooseTreatments();
  void confirmAndDelete();
  void confirmAndDetach();
  // "Auf anderes Rezept" of the overview: the target choice, then the move.
  void openMoveToPrescription();
  // The selection bar of the prescription tab.
  void bulkSetStatus();
  void bulkMove();
  void startExamination();
  // "Historie" of the appointment's record.
  void openHistory();
  void openComplaints();
  // "Anamnesebogen öffnen": the patient's questionnaires for this
  // appointment; the signatures it takes come back through their feed.
  void openAnamnesisForms();
  void openTherapyReport();
  // "Hochladen": the file picker, then the upload.
  void pickPicture();
  // "Fotografieren": a photo from the camera into the appointment's media.
  static QCoro::Task<void> takePicture(QPointer<AppointmentDetailPage> page);
  // "Filmen": the recording dialog, storing into the patient's media; without
  // a camera it offers a video file instead (`pickVideo`).
  static QCoro::Task<void> recordVideo(QPointer<AppointmentDetailPage> page);
  void pickVideo();
  // "Position bearbeiten" for the position at `index`.
  void editPosition(int index);
  // "Senden / Drucken" of the bar (prescription tab only), and running one
  // of its entries as a tap does (false when it is disabled or absent).
  std::optional<SendOrPrintMenu> sendMenu() const;
  bool runMenuEntry(MenuCall call);
  // The prescription tab while it lives.
  PrescriptionTabSection* prescriptionTab() const;
  // The other tabs' content widget (none for the overview).
  QWidget* tabContent(DetailTab tab) const;

  // ---- for the parts the page assembles (DetailParts.h)
  // Runs one action of the bar, as its button does.
  void runBarAction(BarAction action);
  // Shows `target` (through the switcher, else by route).
  void navigate(const Shared<AppointmentWithDetails>& target, bool forward);
  // The cards' accent for a deleted patient.
  std::optional<QColor> deletedAccent() const;

 protected:
  void render() override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Shape {
    QString title;
    QList<TabEntry> tabs;
    int selectedTab = 0;
    ActionBar bar;
    int selected = 0;
    bool bulkBusy = false;
    bool bulkMove = false;
    std::optional<SendOrPrintMenu> menu;
    bool operator==(const Shape&) const = default;
  };
  Shape shapeOf() const;
  void rebuildFrame(const Shape& shape);
  shell::PageMenu pageMenuOf(const SendOrPrintMenu& menu);
  shell::SelectionActions selectionActionsOf(const Shape& shape);
  void fillOverview();
  void runMenuCall(MenuCall call);
  void pickConfirmationAppointments(TreatmentConfirmationOutput output);
  void fillTabs();
  QWidget* reportsTab();
  QWidget* formsColumn(QWidget* forms);
  void openReportOf(const Appointment& appointment);
  void ensurePrescriptionTab();
  // Asks for the target of a move; none when cancelled.
  QCoro::Task<std::optional<PrescriptionWithDetails>> chooseTarget(int count, QList<PrescriptionWithDetails> candidates,
                                                                  std::function<bool(const PrescriptionWithDetails&)> overflows);
  // The message "Termin ändern" with the refusal; false when there is none.
  bool showTimeChangeRefusal();
  bool narrow() const;
  bool hasReport() const;

  ServiceLocator* locator_ = nullptr;
  // The cameras, the patient's media store and the practice, taken when the
  // page is built: a picture or a video is taken and stored with them.
  struct MediaParts {
    std::shared_ptr<capture::CameraFacility> camera;
    std::shared_ptr<capture::VideoCameraFacility> videoCamera;
    std::shared_ptr<shell::PatientRecordViews> views;
    std::function<qint64()> officeId;
  };
  MediaParts media_;
  SwitchRequest onSwitch_;
  shell::PageFrame* frame_ = nullptr;
  std::optional<Shape> shape_;
  QPointer<QVBoxLayout> overviewHost_;
  QPointer<QWidget> overview_;
  QHash<int, QPointer<QVBoxLayout>> tabHosts_;
  QHash<int, QPointer<QWidget>> tabContents_;
  QPointer<PrescriptionTabSection> rxTab_;
  int columns_ = 0;
};

// The route's page: the switcher with the page of the shown appointment.
class AppointmentDetailScreen : public QWidget {
  Q_OBJECT
 public:
  AppointmentDetailScreen(ServiceLocator& locator, Shared<AppointmentWithDetails> appointment,
                          QWidget* parent = nullptr);
  AppointmentSwitcher* switcher() const { return switcher_; }
  AppointmentDetailPage* currentPage() const;

 private:
  AppointmentSwitcher* switcher_ = nullptr;
};

}  // namespace tolvane::appointmentdetail
