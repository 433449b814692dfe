#pragma once
// Sections of the prescription page that another area builds: the page
// asks for a section under its key and shows nothing without one; the area
// that builds it registers a factory when it lands. The page stays the
// owner of the prescription: a section reads the facts the page hands it,
// follows the page's changes and hands back a prescription it rewrote.
//
// Section keys in use:
//   "co_payment"   the statutory co-payment of the prescription
//
// UI thread only.

#include "core/SharedItems.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Invoice.h"
#include "model/Patient.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {

// What the page knows about the shown prescription.
struct PrescriptionSectionFacts {
  Shared<PatientWithDetails> patient;
  Shared<PrescriptionWithDetails> prescription;  // null: nothing to show
  QList<Appointment> appointments;               // of the prescription, not cancelled
  std::optional<Invoice> coPaymentInvoice;       // the prescription's co-payment invoice
  bool statutory = false;                        // a statutory prescription of its own
  std::optional<QString> coPaymentStatusKey;     // "liable" or "exempt", as edited
  QList<GkvTariff> tariffs;
  std::optional<QString> payerIk;
};

struct PrescriptionSectionHost {
  // Emits `changed()` whenever the facts may have changed.
  QPointer<QObject> changes;
  std::function<PrescriptionSectionFacts()> facts;
  // The shown prescription replaced by a rewritten copy of it.
  std::function<void(const Prescription&)> replaceShownPrescription;
};

using PrescriptionSectionFactory = std::function<QWidget*(PrescriptionSectionHost host, QWidget* parent)>;

// Registers (or replaces) the factory of a key; an empty one removes it.
void registerPrescriptionSection(const QString& key, PrescriptionSectionFactory factory);
bool hasPrescriptionSection(const QString& key);
// The registered section, else null.
QWidget* buildPrescriptionSection(const QString& key, PrescriptionSectionHost host, QWidget* parent);

}  // namespace tolvane
