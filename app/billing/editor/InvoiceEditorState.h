#pragma once
// The one immutable state the invoice editor's page draws: what was loaded
// (prescription, patient, stored invoice, practice, billable appointments),
// the positions, the sources of new positions, and the four header values
// the practice can change for this one invoice. Every change is a copy
// (`copyWith`) that the view model publishes when it differs.

#include "billing/editor/InvoiceEditorRules.h"
#include "core/SharedItems.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Catalogue.h"
#include "model/FeeCatalogue.h"
#include "model/Invoice.h"
#include "model/InvoiceNotes.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/RecordEquality.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

// The billable appointments, each shared with the read model that made it.
using EditorAppointments = QList<Shared<AppointmentWithDetails>>;

struct InvoiceEditorState {
  bool isLoading = false;
  // A save, an issue or a closing runs: the single-flight guard of the writes.
  bool isSaving = false;
  Shared<PrescriptionWithDetails> prescription;  // prescription mode only
  Shared<Patient> patient;
  Shared<PatientWithDetails> patientWithDetails;  // follows the patient watch
  Shared<Invoice> invoice;                        // the stored invoice; none until the first save
  Shared<Office> office;
  EditorAppointments billableAppointments;  // start ascending
  QList<InvoiceEditorLine> items;
  QList<Treatment> treatments;  // not deleted, by name
  QList<HeilpraktikerServiceBlock> serviceBlocks;
  QList<HeilpraktikerCatalogEntry> heilpraktikerCatalog;  // loaded only when needed
  std::optional<QList<DateTime>> serviceDates;            // none: the defaults
  std::optional<QList<DateTime>> prescriptionDates;       // none: the default
  std::optional<qint64> serviceCount;
  std::optional<RecipientOverride> recipientOverride;
  Shared<AccidentInsurer> accidentInsurer;
  // The stored invoice is issued (or paid): shown as it stands, nothing is
  // offered to change or save.
  bool readOnly = false;
  // The lines and the recipient as last loaded or saved (what "unsaved
  // changes" compares with), and whether leaving was confirmed: never
  // dirty again after that.
  QString savedLines;
  std::optional<RecipientOverride> savedRecipient;
  bool leaveConfirmed = false;

  // An argument not given keeps its field; a doubly optional one given as
  // an empty inner value (or a null pointer) clears it.
  struct Changes {
    std::optional<bool> isLoading;
    std::optional<bool> isSaving;
    std::optional<Shared<PrescriptionWithDetails>> prescription;
    std::optional<Shared<Patient>> patient;
    std::optional<Shared<PatientWithDetails>> patientWithDetails;
    std::optional<Shared<Invoice>> invoice;
    std::optional<Shared<Office>> office;
    std::optional<EditorAppointments> billableAppointments;
    std::optional<QList<InvoiceEditorLine>> items;
    std::optional<QList<Treatment>> treatments;
    std::optional<QList<HeilpraktikerServiceBlock>> serviceBlocks;
    std::optional<QList<HeilpraktikerCatalogEntry>> heilpraktikerCatalog;
    std::optional<std::optional<QList<DateTime>>> serviceDates;
    std::optional<std::optional<QList<DateTime>>> prescriptionDates;
    std::optional<std::optional<qint64>> serviceCount;
    std::optional<std::optional<RecipientOverride>> recipientOverride;
    std::optional<Shared<AccidentInsurer>> accidentInsurer;
    std::optional<bool> readOnly;
    std::optional<QString> savedLines;
    std::optional<std::optional<RecipientOverride>> savedRecipient;
    std::optional<bool> leaveConfirmed;
  };
  InvoiceEditorState copyWith(const Changes& changes) const;

  auto fields() const {
    return std::tie(isLoading, isSaving, prescription, patient, patientWithDetails, invoice, office,
                    billableAppointments, items, treatments, serviceBlocks, heilpraktikerCatalog, serviceDates,
                    prescriptionDates, serviceCount, recipientOverride, accidentInsurer, readOnly, savedLines,
                    savedRecipient, leaveConfirmed);
  }
  TOLVANE_STATE_RECORD(InvoiceEditorState)
  // "InvoiceEditorState(isLoading: false, isSaving: false, prescription: …)"
  QString toString() const;
};

// For the state's text form and hash.
QString recordText(const HeilpraktikerCatalogEntry& entry);
std::size_t qHash(const RecipientOverride& address, std::size_t seed = 0) noexcept;
std::size_t qHash(const InvoiceEditorLine& line, std::size_t seed = 0) noexcept;

}  // namespace tolvane
