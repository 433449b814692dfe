#pragma once
// The appointment finder page of `AddAppointmentFinderRoute`: the request
// field with its hints, one card per plan, the pairing box and the zoom,
// the result weeks with the drop bar and the cover without therapist, and
// the action bar that takes proposals over and creates the appointments.
// Construction builds fields only; at the first show the state holder opens,
// once the route's prescription has its details. UI thread only.

#include "planning/finder/AddAppointmentViewModel.h"
#include "planning/finder/FinderPlanCards.h"
#include "planning/finder/FinderWeekView.h"
#include "shell/routing/RouteArgs.h"
#include "ui/theme/Icons.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QCheckBox;
class QLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace tolvane {

class HolidayService;
class ServiceLocator;
namespace ui {
class DragAutoScroll;
class SharedScrollController;
class ToastService;
}  // namespace ui

// The opening of the state holder from the route's arguments.
FinderOpening finderOpeningOf(const shell::AddAppointmentFinderRouteArgs& args, PatientWithDetails patient,
                              SharedPrescription prescription);
// The week view's inputs from the state holder, without its actions.
FinderWeekInputs finderWeekInputsOf(AddAppointmentViewModel& viewModel, HolidayService* holidays);
// How many routes to pop after a creation: back to the prescription page,
// else the patient page, else to the first route.
int popsToCaller(const QStringList& routeNames);

// The frame around the request field: while the request is being resolved
// its border's gradient runs through #186584, #626FA6 and #CF749E and turns
// once every 3 seconds (it stands still under reduce motion); otherwise the
// frame is transparent.
class RequestBusyFrame : public QWidget {
 public:
  explicit RequestBusyFrame(QWidget* content, QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  // The cycle's animation (3000 ms, endless); running only while busy.
  QVariantAnimation* cycle() const { return cycle_; }
  static QList<QColor> colours();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation* cycle_ = nullptr;
  bool busy_ = false;
  double phase_ = 0;
};

// One target of the drop bar: an icon (22 px) and the label (15 px,
// semi-bold) in white on black at 175 of 255 while idle, on its colour at
// 230 of 255 while a dragged time is over it, fading over 150 ms.
class SlotDropZone : public QWidget {
 public:
  SlotDropZone(QString label, ui::IconGlyph icon, QColor colour, QWidget* parent = nullptr);
  void setHovered(bool hovered);
  bool isHovered() const { return hovered_; }
  QString label() const { return label_; }
  // The fill drawn now.
  QColor fill() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  ui::IconGlyph icon_;
  QColor colour_;
  bool hovered_ = false;
  double level_ = 0;  // 0 idle … 1 hovered
  QVariantAnimation* fade_ = nullptr;
};

class FinderPage : public QWidget {
  Q_OBJECT
 public:
  FinderPage(ServiceLocator& locator, shell::AddAppointmentFinderRouteArgs args, QWidget* parent = nullptr,
             std::optional<FinderServices> services = std::nullopt);
  ~FinderPage() override;

  AddAppointmentViewModel* viewModel() const { return viewModel_.get(); }
  FinderWeekView* weeks() const { return weeks_; }
  ui::DragAutoScroll* autoScroll() const { return autoScroll_; }
  QPushButton* primaryButton() const { return primary_; }
  QPushButton* secondaryButton() const { return secondary_; }
  QLineEdit* requestField() const { return request_; }
  RequestBusyFrame* requestFrame() const { return requestFrame_; }
  SlotDropZone* cancelZone() const { return cancelZone_; }
  SlotDropZone* deleteZone() const { return deleteZone_; }

  // The create button's action with its questions; true when created.
  QCoro::Task<bool> createFromProposals();
  QCoro::Task<void> confirmRemoveSlot(TimeRange range);
  QCoro::Task<void> deleteWaitlistEntry();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<void> open(std::optional<FinderServices> services);
  QWidget* buildWeekArea();
  void render();
  void renderCards();
  // One plan card and its fields; `activate` makes its plan the active one.
  QWidget* buildPlanCard(const FinderPlanCard& card);
  QWidget* planCardTherapists(const FinderPlanCard& card, std::function<void()> activate, QWidget* box);
  QWidget* planCardTreatments(const FinderPlanCard& card, AppointmentType kind, std::function<void()> activate,
                              QWidget* box);
  void addPlanCardChoices(QLayout* fields, const FinderPlanCard& card, std::function<void()> activate,
                          QWidget* box);
  QWidget* planCardHeader(std::optional<int> index, SharedPrescription prescription, std::function<void()> activate);
  BookingContext bookingContext();
  ui::ToastService& toasts();
  void returnToCaller();

  ServiceLocator& locator_;
  shell::AddAppointmentFinderRouteArgs args_;
  std::unique_ptr<AddAppointmentViewModel> viewModel_;
  // The services the state holder opens with at the first show.
  std::optional<FinderServices> pendingServices_;
  bool opened_ = false;
  QLabel* title_ = nullptr;
  QLabel* panel_ = nullptr;
  QPushButton* panelClose_ = nullptr;
  QLineEdit* request_ = nullptr;
  RequestBusyFrame* requestFrame_ = nullptr;
  QLabel* hints_ = nullptr;
  QWidget* cards_ = nullptr;
  QVBoxLayout* cardsLayout_ = nullptr;
  QCheckBox* pair_ = nullptr;
  QPushButton* zoomOut_ = nullptr;
  QPushButton* zoomIn_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  ui::SharedScrollController* scrollSync_ = nullptr;
  ui::DragAutoScroll* autoScroll_ = nullptr;
  FinderWeekView* weeks_ = nullptr;
  QWidget* dropBar_ = nullptr;
  SlotDropZone* cancelZone_ = nullptr;
  SlotDropZone* deleteZone_ = nullptr;
  QLabel* cover_ = nullptr;
  QPushButton* primary_ = nullptr;
  QPushButton* secondary_ = nullptr;
  QWidget* savingLayer_ = nullptr;
  Subscription dragFlag_;
  QString cardsKey_;
};

}  // namespace tolvane
