#pragma once
// The page of PrescriptionDetailRoute: one prescription of a patient (a new
// one, or the placeholder that holds the appointments without prescription)
// with its header (patient, therapists, status pill), the five sections
// with their badges and the actions the section, the edit mode and the
// prescription's state decide (PrescriptionPageRules). All state lives in
// the editor; the frame is rebuilt when its shape changes, the sections'
// widgets stay. Leaving with unsaved changes asks first; Escape in edit
// mode cancels editing. UI thread only.

#include "prescriptions/PrescriptionPaperMenu.h"
#include "prescriptions/PrescriptionCards.h"
#include "prescriptions/PrescriptionDetailViewModel.h"
#include "prescriptions/PrescriptionPageRules.h"
#include "shell/routing/RouteArgs.h"
#include "ui/ViewModelPage.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/SmallDialogs.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvane::shell {
class PageFrame;
struct PageFrameConfig;
struct PageMenu;
struct RouteObject;
}  // namespace tolvane::shell

namespace tolvane {

class PrescriptionAppointmentsSection;
struct PrescriptionSectionHost;
class PrescriptionOverviewForm;

struct PrescriptionPageHooks {
  // None: the page closes its route.
  std::function<void()> closePage;
  // None: pushed from the page.
  std::function<void(const shell::RouteObject&)> pushRoute;
  // The scan dialog's file choice; none: the platform's file dialog.
  std::function<std::optional<QByteArray>(QWidget*)> chooseScanFile;
  PrescriptionCardOptions cards;
  std::function<int()> windowWidth;
  // The deletion after the questions (with the appointments or without);
  // none: the editor's deletePrescriptionAction.
  std::function<QCoro::Task<PrescriptionDeleteResult>(bool withAppointments)> deletePrescription;
};

// What decides the frame; a change rebuilds it.
struct PrescriptionFrameShape {
  QString title;
  QString subtitle;
  RxSection section = RxSection::overview;
  RxFrameActions actions;
  int overviewBadge = 0;
  int appointmentsBadge = 0;
  int reportsBadge = 0;
  std::optional<RxPill> pill;
  int selected = 0;
  bool hasScan = false;
  QStringList therapists;
  RxPaperMenuFacts papers;
  bool operator==(const PrescriptionFrameShape&) const = default;
};

class PrescriptionPage : public ui::ViewModelPageOf<PrescriptionDetailViewModel> {
  Q_OBJECT
 public:
  PrescriptionPage(ServiceLocator& locator, shell::PrescriptionDetailRouteArgs args, PrescriptionDetailSources sources,
                   PrescriptionPageHooks hooks = {}, QWidget* parent = nullptr);
  ~PrescriptionPage() override;

  PrescriptionFrameShape shapeOf() const;
  shell::PageFrame* frame() const { return frame_; }
  PrescriptionOverviewForm* overview() const { return overview_; }
  PrescriptionAppointmentsSection* appointmentsSection() const { return appointments_; }
  ui::UnsavedChangesGuard* guard() const { return guard_; }
  ui::FullWindowDialog* scanDialog() const { return scanDialog_; }
  bool hasUnsavedChanges() const;
  // The offered actions (the ones without their calls yet are left out).
  static bool offered(RxAction action);
  void runAction(RxAction action);
  QCoro::Task<void> saveFromPage();
  // Saves the prescription's invoice PDF; the action waits meanwhile.
  QCoro::Task<void> downloadInvoiceFromPage();
  ui::FullWindowDialog* openScan();
  QCoro::Task<void> takeOverScan(QByteArray bytes);
  QCoro::Task<void> planAppointments();
  QCoro::Task<void> deleteWaitlistEntryAfterBooking(std::optional<qint64> entryId);
  // The delete entry: deletes and closes the page, or explains the
  // appointments still on the prescription ("Rezept hat noch Termine").
  QCoro::Task<void> deleteFromPage(bool withAppointments = false);
  // "Löschen": a billed prescription is refused, one with live
  // appointments explains them, any other asks once before deleting.
  ui::AppDialog* startDeletion();
  ui::AppDialog* openHasAppointmentsDialog(int count);

 protected:
  void render() override;
  bool handleEscape() override;

 private:
  void rebuildFrame(const PrescriptionFrameShape& shape);
  shell::PageMenu sendMenu(const PrescriptionFrameShape& shape);
  void addSectionTabs(shell::PageFrameConfig& config, const PrescriptionFrameShape& shape);
  void releaseContents();
  QWidget* headerWidget(const PrescriptionFrameShape& shape);
  void fillReports();
  void fillNotes();
  void fillOtherPrescriptions();
  void open(const shell::RouteObject& route);
  void info(const QString& text);
  // What a section another area builds reads and writes back.
  PrescriptionSectionHost sectionHost();

  ServiceLocator& locator_;
  shell::PrescriptionDetailRouteArgs args_;
  PrescriptionPageHooks hooks_;
  shell::PageFrame* frame_ = nullptr;
  std::optional<PrescriptionFrameShape> shape_;
  QList<QPointer<QScrollArea>> scrolls_;
  QList<QWidget*> contents_;  // one per section, kept across rebuilds
  PrescriptionOverviewForm* overview_ = nullptr;
  PrescriptionAppointmentsSection* appointments_ = nullptr;
  QWidget* reports_ = nullptr;
  QWidget* notes_ = nullptr;
  QWidget* others_ = nullptr;
  ui::UnsavedChangesGuard* guard_ = nullptr;
  QPointer<ui::FullWindowDialog> scanDialog_;
  bool downloadingInvoice_ = false;
};

// Registers the page of PrescriptionDetailRoute.
void registerPrescriptionPage(ServiceLocator& locator);

}  // namespace tolvane
