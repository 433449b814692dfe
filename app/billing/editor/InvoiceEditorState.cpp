/*
 * Builds the changed copies, text form and hashes of the invoice editor's state. A change arrives
 * as a set of optionals and is laid over a full copy, so the state it started from stays as it
 * was. The text form shortens two fields, and the hashes cover a recipient and a single line.
 */
#include "billing/editor/InvoiceEditorState.h"

#include "model/TextForm.h"

namespace tolvane {

namespace {

// T is deduced from both arguments, so a change must wrap exactly the field's type. For
// serviceCount T is itself an optional: only the outer one is tested here, and an empty inner one
// is assigned.
template <class T>
void apply(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}

}  // namespace

// A field added to the state needs its line here too; without it the code still compiles, but the
// change is silently dropped.
InvoiceEditorState InvoiceEditorState::copyWith(const Changes& c) const {
  InvoiceEditorState s = *this;
  apply(s.isLoading, c.isLoading);
  apply(s.isSaving, c.isSaving);
  apply(s.prescription, c.prescription);
  apply(s.patient, c.patient);
  apply(s.patientWithDetails, c.patientWithDetails);
  apply(s.invoice, c.invoice);
  apply(s.office, c.office);
  apply(s.billableAppointments, c.billableAppointments);
  apply(s.items, c.items);
  apply(s.treatments, c.treatments);
  apply(s.serviceBlocks, c.serviceBlocks);
  apply(s.heilpraktikerCatalog, c.heilpraktikerCatalog);
  apply(s.serviceDates, c.serviceDates);
  apply(s.prescriptionDates, c.prescriptionDates);
  apply(s.serviceCount, c.serviceCount);
  apply(s.recipientOverride, c.recipientOverride);
  apply(s.accidentInsurer, c.accidentInsurer);
  apply(s.readOnly, c.readOnly);
  apply(s.savedLines, c.savedLines);
  apply(s.savedRecipient, c.savedRecipient);
  apply(s.leaveConfirmed, c.leaveConfirmed);
  return s;
}

// The catalogue appears only as its size, and savedLines only as empty or set, without its
// content.
QString InvoiceEditorState::toString() const {
  return records::TextForm("InvoiceEditorState")
      .add("isLoading", isLoading)
      .add("isSaving", isSaving)
      .add("prescription", prescription)
      .add("patient", patient)
      .add("patientWithDetails", patientWithDetails)
      .add("invoice", invoice)
      .add("office", office)
      .add("billableAppointments", billableAppointments)
      .add("items", items)
      .add("treatments", treatments)
      .add("serviceBlocks", serviceBlocks)
      .raw("heilpraktikerCatalog", QStringLiteral("[%1 entries]").arg(heilpraktikerCatalog.size()))
      .add("serviceDates", serviceDates)
      .add("prescriptionDates", prescriptionDates)
      .add("serviceCount", serviceCount)
      .add("recipientOverride", recipientOverride)
      .add("accidentInsurer", accidentInsurer)
      .add("readOnly", readOnly)
      .raw("savedLines", savedLines.isEmpty() ? QStringLiteral("empty") : QStringLiteral("<set>"))
      .add("savedRecipient", savedRecipient)
      .add("leaveConfirmed", leaveConfirmed)
      .done();
}

QString recordText(const HeilpraktikerCatalogEntry& entry) {
  return QStringLiteral("HeilpraktikerCatalogEntry(%1 %2)").arg(entry.type, entry.code);
}

std::size_t qHash(const RecipientOverride& address, std::size_t seed) noexcept {
  return qHashMulti(seed, address.salutation, address.name, address.street, address.city);
}

// A missing id hashes like -1; such a collision is harmless, because equality still tells the two
// apart.
std::size_t qHash(const InvoiceEditorLine& line, std::size_t seed) noexcept {
  return qHashMulti(seed, line.id.value_or(-1), line.description, line.quantity, line.unitPriceCents,
                    line.appointmentId.value_or(-1));
}

}  // namespace tolvane
