#pragma once
// The invoice editor's view model: it loads what the invoice is made of by
// the way the editor was opened (a no-show, a statutory co-payment, a
// patient without prescription, or a prescription's treatments), keeps the
// positions and header values the practice edits, tells unsaved changes,
// and saves, issues and sends the invoice. The page only draws its state.
//
// Two descriptions of this model exist; where they differ the later one is
// followed (no-show lines sorted by day, billable appointments), and where
// both would bill what has not happened or rewrite an issued invoice the
// sound behaviour is built (noted at each rule in InvoiceEditorRules.h).
//
// - Construction reads nothing: loading starts with the page's first show
//   (`onActivate`), or by `load()`.
// - A stored draft is continued; an issued or paid invoice of the
//   prescription is shown read-only (`readOnly`): nothing can be edited or
//   saved and it is never dirty.
// - Writes answer through toasts and their bool; `isSaving` is the one
//   guard, cleared on every way out.
// UI thread only.

#include "billing/editor/InvoiceDraftSaving.h"
#include "billing/editor/InvoiceEditorState.h"
#include "billing/editor/InvoiceEditorUnsaved.h"
#include "billing/editor/InvoiceIssuing.h"
#include "core/Stream.h"
#include "shell/routing/RouteArgs.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tolvane {

class ServiceLocator;

class InvoiceEditorViewModel : public ui::BaseViewModel<InvoiceEditorState> {
  Q_OBJECT

 public:
  // Where the editor reads and writes; an unset source has nothing (a read
  // gives none or an empty list, a write fails).
  struct Sources {
    std::function<Stream<std::optional<PrescriptionWithDetails>>(qint64 id)> prescription;
    std::function<Stream<AppointmentItems>(qint64 prescriptionId)> prescriptionAppointments;
    std::function<Stream<std::optional<PatientWithDetails>>(qint64 id)> patientWithDetails;
    // The appointment with its patient and treatments (deleted ones too).
    std::function<QCoro::Task<std::optional<AppointmentWithDetails>>(qint64 id)> appointment;
    std::function<std::optional<Patient>(qint64 id)> patientRow;
    std::function<std::optional<Prescription>(qint64 id)> prescriptionRow;
    std::function<std::optional<Invoice>(qint64 id)> invoiceRow;
    std::function<QList<Invoice>()> invoices;
    std::function<QList<Treatment>()> treatments;
    std::function<QList<HeilpraktikerServiceBlock>()> serviceBlocks;
    std::function<QList<AccidentInsurer>()> accidentInsurers;
    std::function<std::optional<Office>()> office;
    std::function<QList<InvoiceItem>(qint64 invoiceId)> invoiceItems;
    std::function<QList<HeilpraktikerServiceBlockItem>(qint64 blockId)> serviceBlockItems;
    std::function<QList<AppointmentHeilpraktikerItem>(qint64 appointmentId)> heilpraktikerItems;
    // The fees booked on the invoice's dunning steps (a draft has none).
    std::function<QCoro::Task<QList<qint64>>(qint64 invoiceId)> bookedDunningFees;
    std::function<QCoro::Task<QList<HeilpraktikerCatalogEntry>>()> feeCatalog;
    std::function<QCoro::Task<Result<Invoice>>(InvoiceDraftInput)> saveDraft;
    std::function<QCoro::Task<Result<QString>>(InvoiceIssueRequest)> issue;
    std::function<QCoro::Task<void>(QList<qint64> appointmentIds)> markNonBillable;
    std::function<QCoro::Task<bool>(qint64 prescriptionId)> closePrescription;
    // Notes on the prescription that its co-payment request went out.
    std::function<QCoro::Task<void>(qint64 prescriptionId)> noteCoPaymentRequestSent;
    std::function<DateTime()> now;
    // Where unsaved positions are kept while they are edited (none: in memory only).
    std::shared_ptr<InvoiceEditorUnsavedStore> unsaved;
  };
  static Sources sourcesFrom(ServiceLocator& locator);

  InvoiceEditorViewModel(shell::InvoiceEditorRouteArgs args, Sources sources, ServiceLocator& locator);
  ~InvoiceEditorViewModel() override;

  const shell::InvoiceEditorRouteArgs& args() const { return args_; }
  InvoiceEditorMode mode() const { return invoiceEditorModeOf(args_); }
  bool noShowsBilledAsAppointments() const { return noShowsBilledAsAppointments_; }
  // Runs once; a second call does nothing.
  QCoro::Task<void> load();

  // ---- positions (refused with a toast on a read-only invoice)
  void setLine(const QString& description, qint64 quantity, qint64 unitPriceCents, std::optional<int> index);
  void removeLine(int index);
  QCoro::Task<void> insertServiceBlock(qint64 blockId);

  // ---- header values
  void addServiceDate(const DateTime& day);
  void replaceServiceDate(int index, const DateTime& day);
  void removeServiceDate(int index);
  void addPrescriptionDate(const DateTime& day);
  void replacePrescriptionDate(int index, const DateTime& day);
  void removePrescriptionDate(int index);
  // Below 1 removes the count.
  void setServiceCount(qint64 count);
  // False (with the toast) for an address without name, street or city.
  bool setRecipientOverride(std::optional<RecipientOverride> address);

  // ---- unsaved changes
  void takeSnapshot();
  bool isDirty() const;
  // The leave was confirmed in the discard dialog: never dirty again, and
  // the edits kept on this device are dropped.
  void confirmLeave();

  // ---- writes
  QCoro::Task<bool> saveInvoiceDraft();
  // What "Rechnung final erstellen" asks first: a refusal (the address, no
  // position or every position at 0,00 €) or the warnings to confirm ("der Gesamtbetrag ist 0 €", …, and "die
  // Bankverbindung der Praxis fehlt" while the sheet shows the sample account).
  struct CreateCheck {
    std::optional<QString> refusal;
    QStringList warnings;
  };
  CreateCheck createCheck() const;
  // Save, number and issue, PDF, send. True when issued and sent (the page closes).
  QCoro::Task<bool> createAndSendInvoice();
  // Closes the prescription's billing without an invoice; true when written.
  QCoro::Task<bool> closePrescriptionWithoutInvoice();

 protected:
  void onActivate() override;

 private:
  std::optional<QString> positionsRefusal() const;
  QCoro::Task<void> loadPrescription(qint64 prescriptionId);
  QCoro::Task<void> loadNoShow(qint64 appointmentId);
  QCoro::Task<void> loadCoPayment(qint64 prescriptionId);
  void loadPatient(qint64 patientId);
  QList<InvoiceEditorLine> buildInitialLines(const EditorAppointments& appointments, const Invoice* stored,
                                             const PrescriptionWithDetails* prescription) const;
  QCoro::Task<void> ensureHeilpraktikerCatalog();
  void watchPatient(std::optional<qint64> patientId);
  QList<Treatment> liveTreatments() const;
  void showLoadFailure(const QString& text);
  bool refuseReadOnly();
  bool refuseIfCancelled(const Invoice& invoice);
  std::optional<QString> addressRefusal() const;
  DateTime now() const;
  // `next` with its lines and recipient as the saved ones.
  static InvoiceEditorState withSnapshot(InvoiceEditorState next);
  // After every change of the lines or the recipient: the unsaved ones are
  // kept on this device, or dropped when nothing is unsaved.
  void keepUnsaved();
  // After the load: the edits kept from an editor that was not left by
  // saving or discarding come back as unsaved changes.
  void restoreUnsaved();

  // Beside the state record, and why: the route's arguments and the
  // sources are fixed for the page's life; whether the load started, the
  // practice's no-show setting as read at the load and the watched patient
  // are bookkeeping no page reads.
  shell::InvoiceEditorRouteArgs args_;
  Sources sources_;
  bool loadStarted_ = false;
  bool noShowsBilledAsAppointments_ = false;
  std::optional<qint64> watchedPatientId_;
};

}  // namespace tolvane
