// The invoice editor's view model: what each way in loads, which
// appointments it bills, the positions it starts with, how edits change
// them, unsaved changes, and what saving and issuing leave behind.

#include "InvoiceEditorTestSupport.h"

#include "billing/editor/InvoiceBillingMarks.h"
#include "billing/editor/InvoiceEditorValues.h"
#include "model/InvoiceLinks.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace editortest;

// Drives the view model against a World, a fake data layer that supplies rows and prepared answers
// and records what the editor sends back. A test arranges the world, builds an Editor with the
// route arguments of one way in, calls load(), edits through the model, and then compares the
// state, the toasts and the recorded calls. Rows have to be in the world before load() reads them.
// Saving, issuing and closing are asynchronous, so their results are taken through testing::await.
// Table tests mostly copy the world for each row, so that one row's changes and records do not
// reach the next.
class InvoiceEditorViewModelTest : public ::testing::Test {
 protected:
  // Runs before each test on a fresh fixture, so tests may change world freely. The ids set here
  // recur throughout: patient 7, practice 1, prescription 40.
  void SetUp() override {
    eva = patient(7);
    world.patients << eva;
    Office office;
    office.id = 1;
    office.name = QStringLiteral("Praxis am See");
    world.office = office;
    PrescriptionWithDetails p = billedPrescription();
    // Turns up again in the co-payment line, as "Verordnung vom 01.02.2025".
    p.prescription.edit().date = day(2025, 2, 1);
    // Leads to the payer type "insurance" when a draft for this prescription is saved.
    p.prescription.edit().insuredType = QStringLiteral("law");
    world.prescription = p;
  }
  // Folds each line into text, quantity and unit price in cents, such as "Massage×2@1250", so that
  // one comparison covers a whole list and its order.
  QStringList texts(const QList<InvoiceEditorLine>& lines) {
    QStringList out;
    for (const auto& l : lines) out << QStringLiteral("%1×%2@%3").arg(l.description).arg(l.quantity).arg(l.unitPriceCents);
    return out;
  }
  // Tied to patient 7 and prescription 40, so that loading prescription 40 comes upon it. Total
  // and public number stay unset; tests that issue fill them in.
  Invoice storedInvoice(qint64 id, const char* status, const DateTime& created) {
    Invoice i;
    i.id = id;
    i.officeId = 1;
    i.patientId = 7;
    i.prescriptionId = 40;
    i.status = QString::fromUtf8(status);
    i.createdAt = created;
    return i;
  }
  World world;
  Patient eva;
};

// Statuses × past and future: cancelled ones never, what has not begun
// never (whatever its status), past planned ones and no-shows are billable.
TEST_F(InvoiceEditorViewModelTest, BillableAppointmentsOfThePrescription) {
  struct Case {
    const char* status;
    bool future;
    bool billable;
  };
  // A late cancellation is billable, unlike the other two cancelled statuses, and "done" does not
  // help an appointment that still lies ahead.
  const Case cases[] = {
      {"done", false, true},           {"planned", false, true},          {"requested", false, true},
      {"didNotShowUp", false, true},   {"canceledLate", false, true},     {"canceledByPatient", false, false},
      {"canceledByOffice", false, false}, {"planned", true, false},       {"done", true, false},
  };
  // Raised before use, so the case at index i gets the id 101 + i, which the expected list below
  // relies on.
  qint64 id = 100;
  for (const Case& c : cases) {
    // Counted from the world's clock, so past and future hold whatever that clock says.
    const DateTime start = c.future ? world.now.addDays(2) : world.now.addDays(-2);
    world.appointments << appointment(++id, start, c.status, 40, eva);
  }
  // Past and done like the first case, so only the mark set next can keep it out. It gets id 110,
  // after the nine cases.
  AppointmentWithDetails marked = appointment(++id, world.now.addDays(-3), "done", 40, eva);
  marked.appointment.edit().nonBillable = true;
  world.appointments << marked;
  Editor editor(world, forPrescription(40));
  editor.load();
  QList<qint64> billable;
  for (const auto& a : editor.state().billableAppointments) billable << *a->appointment->id;
  QList<qint64> expected;
  for (int i = 0; i < int(std::size(cases)); ++i)
    if (cases[i].billable) expected << 101 + i;
  // Compares the order as well: 101 to 105 remain.
  EXPECT_EQ(billable, expected);
  EXPECT_FALSE(editor.state().isLoading);
}

TEST_F(InvoiceEditorViewModelTest, InitialPositionsOfAPrescription) {
  Office office = *world.office;
  office.homeVisitFeeCents = 1500;
  // With the mode "fixed" each missed appointment costs the same 2500, whatever it was booked for.
  office.noShowFeeMode = QStringLiteral("fixed");
  office.noShowFeeCents = 2500;
  world.office = office;
  const Treatment kg = treatment(1, "Krankengymnastik", 2800);
  const Treatment mt = treatment(2, "Manuelle Therapie", 3200);
  world.prescription->treatments = {kg, mt};
  // Ten of each are prescribed, but the lines count what took place: Krankengymnastik on 3 and 5
  // March gives 2, Manuelle Therapie on 5 March gives 1.
  world.prescription->treatmentCounts = {{1, 10}, {2, 10}};
  auto visit = appointment(1, day(2025, 3, 3), "done", 40, eva, {kg});
  visit.appointment.edit().homeVisit = true;
  // The February no-show comes after the March visits here, so its place in the fee lines below
  // shows sorting by day. The late cancellation shares 3 March with the home visit and still gets
  // a fee of its own.
  world.appointments << visit << appointment(2, day(2025, 3, 5), "done", 40, eva, {kg, mt})
                     << appointment(3, day(2025, 2, 15), "didNotShowUp", 40, eva)
                     << appointment(4, day(2025, 3, 3, 11), "canceledLate", 40, eva);
  Editor editor(world, forPrescription(40));
  editor.load();
  // Treatments come first, then the home visit fee, counted once for the one appointment marked
  // so, then the fees for missed appointments.
  EXPECT_EQ(texts(editor.state().items),
            (QStringList{"Krankengymnastik×2@2800", "Manuelle Therapie×1@3200", "Hausbesuch-Pauschale×1@1500",
                         // Fees by day, the February one first.
                         "Ausfallhonorar für den Termin am 15.02.2025×1@2500",
                         "Ausfallhonorar für den Termin am 03.03.2025×1@2500"}));
  // A fee line remembers the appointment it charges for.
  EXPECT_EQ(editor.state().items[3].appointmentId, 3);
  // Positions the editor proposes itself are no unsaved change.
  EXPECT_FALSE(editor.model->isDirty());
}

TEST_F(InvoiceEditorViewModelTest, NoShowsBilledAsAppointmentsWhenThePracticeSaysSo) {
  Office office = *world.office;
  // Takes precedence over the fixed fee below, which would otherwise add a line for the missed
  // appointment.
  office.noShowsAsAppointments = true;
  office.noShowFeeMode = QStringLiteral("fixed");
  office.noShowFeeCents = 2500;
  world.office = office;
  // No treatments are attached, so both appointments end up in one general line at price 0. The
  // last argument gives the units, of which the second appointment's 6 count as 4.
  world.appointments << appointment(1, day(2025, 3, 3), "done", 40, eva, {}, 2)
                     << appointment(2, day(2025, 3, 5), "didNotShowUp", 40, eva, {}, 6);
  Editor editor(world, forPrescription(40));
  editor.load();
  EXPECT_TRUE(editor.model->noShowsBilledAsAppointments());
  // No fee lines: both appointments count as treatments (2 + 4 units).
  EXPECT_EQ(texts(editor.state().items), QStringList{"Physiotherapeutische Behandlung×6@0"});
}

TEST_F(InvoiceEditorViewModelTest, AStoredDraftIsContinuedWithItsItems) {
  // Would produce a position of its own on a new invoice; with a stored draft its items are taken
  // instead.
  world.appointments << appointment(1, day(2025, 3, 3), "done", 40, eva);
  Invoice draft = storedInvoice(9, "draft", day(2025, 3, 10));
  draft.serviceCount = 12;
  // The paid invoice is newer and listed first, yet the draft is the one continued.
  world.invoices << storedInvoice(8, "paid", day(2025, 3, 15)) << draft;
  InvoiceItem kept = storedItem(91, "Massage", 3, 2000);
  // Differs from the kept item only in id and deletion mark, so a second Massage line below would
  // mean that deleted items are read.
  InvoiceItem gone = kept;
  gone.id = 92;
  gone.deleted = true;
  world.items.insert(9, {kept, gone});
  Editor editor(world, forPrescription(40));
  editor.load();
  ASSERT_TRUE(editor.state().invoice);
  EXPECT_EQ(editor.state().invoice->id, 9);
  EXPECT_FALSE(editor.state().readOnly);
  EXPECT_EQ(texts(editor.state().items), QStringList{"Massage×3@2000"});
  // The line keeps the id of the stored item it came from.
  EXPECT_EQ(editor.state().items[0].id, 91);
  EXPECT_EQ(editor.state().serviceCount, 12);
}

// Only a draft is continued: an issued invoice is shown as it stands and
// nothing about it can change or be saved.
TEST_F(InvoiceEditorViewModelTest, AnIssuedInvoiceOpensReadOnly) {
  world.appointments << appointment(1, day(2025, 3, 3), "done", 40, eva);
  world.invoices << storedInvoice(9, "issued", day(2025, 3, 10));
  world.items.insert(9, {storedItem(91, "Krankengymnastik", 6, 2800)});
  Editor editor(world, forPrescription(40));
  InvoiceEditorViewModel& model = editor.load();
  EXPECT_TRUE(editor.state().readOnly);
  EXPECT_FALSE(model.noShowsBilledAsAppointments());
  // Each of these five edits would change a draft. Here they must leave items, count, dates and
  // the dirty state untouched, so every editing method has to check for read-only itself.
  model.setLine(QStringLiteral("Massage"), 1, 100, std::nullopt);
  model.removeLine(0);
  model.setServiceCount(3);
  model.addServiceDate(day(2025, 3, 9));
  EXPECT_FALSE(model.setRecipientOverride(RecipientOverride{"", "Firma", "Weg 1", "1 Ort"}));
  EXPECT_EQ(texts(editor.state().items), QStringList{"Krankengymnastik×6@2800"});
  EXPECT_FALSE(editor.state().serviceCount);
  EXPECT_FALSE(editor.state().serviceDates);
  EXPECT_FALSE(model.isDirty());
  // Refused before the data layer is reached, which is why no draft is recorded.
  EXPECT_FALSE(testing::await(model.saveInvoiceDraft()));
  EXPECT_TRUE(world.drafts.isEmpty());
  // Looks only at the latest toast; how many the refused edits raised before is left open.
  EXPECT_EQ(editor.toasts->shown.last(), QString::fromUtf8(kIssuedInvoiceReadOnlyText));
}

TEST_F(InvoiceEditorViewModelTest, EachWayInHasItsLoadFailure) {
  struct Case {
    const char* name;
    std::function<void(World&, shell::InvoiceEditorRouteArgs&)> arrange;
    const char* toast;
  };
  const QList<Case> cases = {
      {"missing prescription", [](World&, shell::InvoiceEditorRouteArgs& a) { a.prescriptionId = 41; },
       "Rezept konnte nicht geladen werden."},
      {"deleted prescription",
       [](World& w, shell::InvoiceEditorRouteArgs& a) {
         // A deleted row is treated like a missing one and gives the same message.
         w.prescription->prescription.edit().deleted = true;
         a.prescriptionId = 40;
       },
       "Rezept konnte nicht geladen werden."},
      {"missing appointment", [](World&, shell::InvoiceEditorRouteArgs& a) { a.noShowAppointmentId = 5; },
       "Termin konnte nicht geladen werden."},
      {"co-payment of a deleted patient",
       [](World& w, shell::InvoiceEditorRouteArgs& a) {
         // The message depends on the way in, not on the row at fault: the same deleted patient is
         // reported as a prescription failure here and as a patient failure on the manual way.
         w.patients[0].deleted = true;
         a.coPaymentPrescriptionId = 40;
       },
       "Rezept konnte nicht geladen werden."},
      {"deleted patient",
       [](World& w, shell::InvoiceEditorRouteArgs& a) {
         w.patients[0].deleted = true;
         a.manualPatientId = 7;
       },
       "Patient konnte nicht geladen werden."},
      {"no way in", [](World&, shell::InvoiceEditorRouteArgs&) {}, "Termine ohne Rezept konnten nicht geladen werden."},
  };
  for (const Case& c : cases) {
    // Rows delete things in it, so each works on its own copy.
    World w = world;
    // Stays empty in the last row: with no argument set, the failure concerns appointments without
    // a prescription.
    shell::InvoiceEditorRouteArgs args;
    c.arrange(w, args);
    Editor editor(w, args);
    editor.load();
    // Compares the whole list, so a second toast for the same failure would be noticed.
    EXPECT_EQ(editor.toasts->shown, QStringList{QString::fromUtf8(c.toast)}) << c.name;
    // Loading has to end on failure too, or the sheet would wait forever.
    EXPECT_FALSE(editor.state().isLoading) << c.name;
    EXPECT_TRUE(editor.state().items.isEmpty()) << c.name;
  }
}

TEST_F(InvoiceEditorViewModelTest, SpecialWaysInStartWithTheirOneLine) {
  Office office = *world.office;
  office.noShowFeeMode = QStringLiteral("fixed");
  office.noShowFeeCents = 3000;
  world.office = office;
  // Belongs to no prescription, so the patient expected below can only come from the appointment
  // itself.
  world.appointments << appointment(5, day(2025, 3, 3), "didNotShowUp", std::nullopt, eva);
  {
    shell::InvoiceEditorRouteArgs a;
    a.noShowAppointmentId = 5;
    Editor editor(world, a);
    editor.load();
    EXPECT_EQ(texts(editor.state().items), QStringList{"Ausfallhonorar für den Termin am 03.03.2025×1@3000"});
    EXPECT_EQ(editor.state().items[0].appointmentId, 5);
    ASSERT_TRUE(editor.state().patient);
    EXPECT_EQ(editor.state().patient->id, 7);
  }
  {
    shell::InvoiceEditorRouteArgs a;
    a.coPaymentPrescriptionId = 40;
    // The route brings the amount, and the line takes it over unchanged as its price.
    a.coPaymentAmountCents = 1234;
    Editor editor(world, a);
    editor.load();
    EXPECT_EQ(texts(editor.state().items), QStringList{"Gesetzliche Zuzahlung zur Verordnung vom 01.02.2025×1@1234"});
    // The fourth argument is the hour: the prescription date is held as the start of its day.
    EXPECT_EQ(editor.state().prescriptionDates, (QList<DateTime>{day(2025, 2, 1, 0)}));
    // Only patient and date are taken over. The prescription itself stays out of the state, as
    // this invoice covers the co-payment and not the treatments.
    EXPECT_FALSE(editor.state().prescription);
  }
  {
    // Changes the world the blocks share, so this one has to stay behind the block that expects
    // the date in its line.
    world.prescription->prescription.edit().date.reset();
    shell::InvoiceEditorRouteArgs a;
    a.coPaymentPrescriptionId = 40;
    Editor editor(world, a);
    editor.load();
    // Without a date the text loses its second half, and without an amount in the route the price
    // is 0.
    EXPECT_EQ(texts(editor.state().items), QStringList{"Gesetzliche Zuzahlung×1@0"});
    EXPECT_FALSE(editor.state().prescriptionDates);
  }
  {
    shell::InvoiceEditorRouteArgs a;
    a.manualPatientId = 7;
    Editor editor(world, a);
    editor.load();
    // A manual invoice starts without any position, and that is not a failed load.
    EXPECT_TRUE(editor.state().items.isEmpty());
    EXPECT_FALSE(editor.state().isLoading);
  }
}

TEST_F(InvoiceEditorViewModelTest, EditsOfPositions) {
  struct Case {
    const char* name;
    std::function<void(InvoiceEditorViewModel&)> edit;
    QStringList lines;
    const char* toast;  // empty: none
  };
  // The last argument of setLine is the index to replace, and nullopt appends. Index 0 is Massage,
  // 1 the fee line, 2 just past the end. Negative prices are accepted; blank text and an index
  // outside the list are ignored silently, while a quantity below 1 and the fee line are refused
  // with a toast.
  const QList<Case> cases = {
      {"add", [](auto& m) { m.setLine(QStringLiteral(" Fango "), 3, 900, std::nullopt); },
       {"Massage×2@1250", "Mahngebühr×1@500", "Fango×3@900"}, ""},
      {"replace keeps its place", [](auto& m) { m.setLine(QStringLiteral("Fango"), 3, -900, 0); },
       {"Fango×3@-900", "Mahngebühr×1@500"}, ""},
      {"empty text changes nothing", [](auto& m) { m.setLine(QStringLiteral("  "), 3, 900, 0); },
       {"Massage×2@1250", "Mahngebühr×1@500"}, ""},
      {"quantity 0 refused", [](auto& m) { m.setLine(QStringLiteral("Massage"), 0, 900, 0); },
       {"Massage×2@1250", "Mahngebühr×1@500"}, "Die Menge muss mindestens 1 sein."},
      {"fee line not changed", [](auto& m) { m.setLine(QStringLiteral("Fango"), 1, 900, 1); },
       {"Massage×2@1250", "Mahngebühr×1@500"}, kDunningFeeNotChanged},
      {"fee line not removed", [](auto& m) { m.removeLine(1); }, {"Massage×2@1250", "Mahngebühr×1@500"},
       kDunningFeeNotRemoved},
      {"remove", [](auto& m) { m.removeLine(0); }, {"Mahngebühr×1@500"}, ""},
      {"remove outside the list", [](auto& m) { m.removeLine(2); }, {"Massage×2@1250", "Mahngebühr×1@500"}, ""},
  };
  for (const Case& c : cases) {
    shell::InvoiceEditorRouteArgs a;
    a.manualPatientId = 7;
    Editor editor(world, a);
    InvoiceEditorViewModel& model = editor.load();
    model.setLine(QStringLiteral("Massage"), 2, 1250, std::nullopt);
    // Recognised as the dunning fee despite case and blanks. It can be added like any position,
    // but from then on it is locked.
    model.setLine(QStringLiteral(" mahngebühr "), 1, 500, std::nullopt);
    model.setLine(QStringLiteral("Mahngebühr"), 1, 500, 1);  // refused: it stays as typed
    // Drops the toast of the refusal just above, so that only those of the edit under test are
    // compared.
    editor.toasts->shown.clear();
    c.edit(model);
    QStringList lines = texts(editor.state().items);
    // Evens out the lower-case spelling kept from the setup, so that the table can write the fee
    // line in one form.
    lines.replaceInStrings(QStringLiteral("mahngebühr×"), QStringLiteral("Mahngebühr×"));
    EXPECT_EQ(lines, c.lines) << c.name;
    const QStringList toasts = *c.toast ? QStringList{QString::fromUtf8(c.toast)} : QStringList{};
    EXPECT_EQ(editor.toasts->shown, toasts) << c.name;
  }
}

TEST_F(InvoiceEditorViewModelTest, AServiceBlockAddsItsPositionsInOrder) {
  HeilpraktikerServiceBlock block;
  block.id = 3;
  block.name = QStringLiteral("Erstbesuch");
  world.blocks << block;
  HeilpraktikerServiceBlockItem second;
  second.blockId = 3;
  second.type = QStringLiteral("GebüH");
  second.code = QStringLiteral("4");
  second.name = QStringLiteral("Beratung");
  second.priceCents = 1640;
  // Stored before the first item below but sorted after it, so the result has to follow sortOrder
  // and not the stored order.
  second.sortOrder = 2;
  HeilpraktikerServiceBlockItem first = second;
  first.code = QStringLiteral("1");
  first.name = QStringLiteral("Untersuchung");
  // Puts "analog" in front of type, code and name in the position's text.
  first.isAnalog = true;
  first.sortOrder = 1;
  HeilpraktikerServiceBlockItem gone = second;
  // Same content as the second item, so reading deleted rows would show as a third line.
  gone.deleted = true;
  world.blockItems.insert(3, {second, gone, first});
  shell::InvoiceEditorRouteArgs a;
  a.manualPatientId = 7;
  Editor editor(world, a);
  InvoiceEditorViewModel& model = editor.load();
  testing::await(model.insertServiceBlock(3));
  // Each item becomes a line of quantity 1. The first has the price 1640 as well, since it was
  // copied from the second.
  EXPECT_EQ(texts(editor.state().items),
            (QStringList{"analog GebüH 1 – Untersuchung×1@1640", "GebüH 4 – Beratung×1@1640"}));
  // No block has the id 4; it is answered like a block without items.
  testing::await(model.insertServiceBlock(4));
  EXPECT_EQ(editor.toasts->shown.last(), QStringLiteral("Der Block enthält keine Positionen."));
}

TEST_F(InvoiceEditorViewModelTest, TheTreatmentCountCarriesMatchingPositions) {
  world.appointments << appointment(1, day(2025, 3, 3), "done", 40, eva, {}, 2)
                     << appointment(2, day(2025, 3, 5), "done", 40, eva, {}, 6);
  Editor editor(world, forPrescription(40));
  InvoiceEditorViewModel& model = editor.load();
  // 2 + 4 units (an appointment counts at most 4).
  EXPECT_EQ(editorDerivedTreatmentCount(editor.state(), false), 6);
  EXPECT_EQ(texts(editor.state().items), QStringList{"Physiotherapeutische Behandlung×6@0"});
  model.setLine(QStringLiteral("Fango"), 6, 500, std::nullopt);
  model.setLine(QStringLiteral("Mahngebühr"), 6, 100, std::nullopt);
  model.setLine(QStringLiteral("Wärme"), 1, 100, std::nullopt);
  // A position follows when its quantity equals the count so far. Fango has 6 and goes to 10,
  // Wärme has 1 and stays, and Mahngebühr stays despite its 6 because it is a fee.
  model.setServiceCount(10);
  EXPECT_EQ(editor.state().serviceCount, 10);
  EXPECT_EQ(texts(editor.state().items), (QStringList{"Physiotherapeutische Behandlung×10@0", "Fango×10@500",
                                                      "Mahngebühr×6@100", "Wärme×1@100"}));
  // A count set by hand takes the place of the dates in this line.
  EXPECT_EQ(editorServiceDateLine(editor.state(), false), QStringLiteral("10 Behandlungen"));
  // Removing the count brings the derived count back.
  model.setServiceCount(0);
  EXPECT_FALSE(editor.state().serviceCount);
  // The position comes back with the count, from 10 to 6.
  EXPECT_EQ(editor.state().items[0].quantity, 6);
  EXPECT_EQ(editorServiceDateLine(editor.state(), false), QStringLiteral("03.03.2025, 05.03.2025"));
  // Three chosen dates against two appointments count three.
  model.addServiceDate(day(2025, 3, 4, 15));
  // The list is unset until the first edit, which starts it from the appointments' days and sorts
  // the new one in. The hour 15 is cut, so 4 March is held as the start of the day.
  EXPECT_EQ(editor.state().serviceDates,
            (QList<DateTime>{day(2025, 3, 3), day(2025, 3, 4, 0), day(2025, 3, 5)}));
  EXPECT_EQ(editorDerivedTreatmentCount(editor.state(), false), 3);
  model.replaceServiceDate(0, day(2025, 3, 10));
  // Replacing keeps the place: 10 March stays in front of the 4th and 5th, as nothing is sorted
  // again.
  EXPECT_EQ(editor.state().serviceDates->first(), day(2025, 3, 10, 0));
  // Outside the three entries, so it is ignored and not appended.
  model.replaceServiceDate(5, day(2025, 3, 11));
  EXPECT_EQ(editor.state().serviceDates->size(), 3);
}

TEST_F(InvoiceEditorViewModelTest, TheOneOffBillingAddress) {
  shell::InvoiceEditorRouteArgs a;
  a.manualPatientId = 7;
  Editor editor(world, a);
  InvoiceEditorViewModel& model = editor.load();
  const RecipientOverride company{"", " Firma Holz ", "Weg 1", "12345 Ort"};
  EXPECT_TRUE(model.setRecipientOverride(company));
  // The fields are trimmed before they are stored. The first one, the salutation, may stay empty.
  EXPECT_EQ(editor.state().recipientOverride, (RecipientOverride{"", "Firma Holz", "Weg 1", "12345 Ort"}));
  EXPECT_TRUE(model.isDirty());
  // Without a city: refused, the former one stays.
  EXPECT_FALSE(model.setRecipientOverride(RecipientOverride{"", "Firma", "  ", "1 Ort"}));
  // Name, street and city line are all required; the blank field in this attempt is the third, the
  // street.
  EXPECT_EQ(editor.toasts->shown.last(), QStringLiteral("Name, Straße sowie PLZ und Ort müssen ausgefüllt sein."));
  EXPECT_EQ(editor.state().recipientOverride->name, QStringLiteral("Firma Holz"));
  // The patient's own address clears it.
  EXPECT_TRUE(model.setRecipientOverride(RecipientOverride{"", "Eva Roth", "Lindenweg 3", "10115 Berlin"}));
  // An override equal to the patient's own address is dropped and not kept as a copy, which also
  // takes back the unsaved change.
  EXPECT_FALSE(editor.state().recipientOverride);
  EXPECT_FALSE(model.isDirty());
}

TEST_F(InvoiceEditorViewModelTest, UnsavedChangesAndTheConfirmedLeave) {
  shell::InvoiceEditorRouteArgs a;
  a.manualPatientId = 7;
  Editor editor(world, a);
  InvoiceEditorViewModel& model = editor.load();
  EXPECT_FALSE(model.isDirty());
  model.setLine(QStringLiteral("Massage"), 1, 100, std::nullopt);
  EXPECT_TRUE(model.isDirty());
  model.removeLine(0);
  // Dirty is found by comparing with the state last taken as saved, not by a flag that each edit
  // sets.
  EXPECT_FALSE(model.isDirty());  // the same lines again
  model.setLine(QStringLiteral("Massage"), 1, 100, std::nullopt);
  model.confirmLeave();
  // The added line is still there; the confirmed leave overrides the comparison, so the question
  // is not asked twice.
  EXPECT_FALSE(model.isDirty());
}

TEST_F(InvoiceEditorViewModelTest, AChangeIsPublishedOnceAndTheSameValueNotAtAll) {
  struct Step {
    const char* name;
    std::function<void(InvoiceEditorViewModel&)> act;
    int published;
  };
  // The steps run on one model, each starting from what the former left. Every action comes in
  // pairs: the first changes something and publishes once, the repeat changes nothing and must
  // stay silent.
  const Step steps[] = {
      {"a new position", [](auto& m) { m.setLine(QStringLiteral("Massage"), 1, 100, std::nullopt); }, 1},
      {"the same position typed again", [](auto& m) { m.setLine(QStringLiteral("Massage"), 1, 100, 0); }, 0},
      {"the snapshot taken", [](auto& m) { m.takeSnapshot(); }, 1},
      {"the same snapshot again", [](auto& m) { m.takeSnapshot(); }, 0},
      {"the leave confirmed", [](auto& m) { m.confirmLeave(); }, 1},
      {"confirmed again", [](auto& m) { m.confirmLeave(); }, 0},
  };
  shell::InvoiceEditorRouteArgs a;
  a.manualPatientId = 7;
  Editor editor(world, a);
  InvoiceEditorViewModel& model = editor.load();
  for (const Step& step : steps) {
    int published = 0;
    // Connected for one step only. The slot writes to a counter that ends with this pass, so a
    // connection left standing would write to a variable that no longer exists.
    const QMetaObject::Connection counting =
        QObject::connect(&model, &ui::ViewModelBase::changed, [&published] { ++published; });
    const InvoiceEditorState before = model.state();
    step.act(model);
    QObject::disconnect(counting);
    EXPECT_EQ(published, step.published) << step.name;
    // The same rule seen from the state: it is equal before and after exactly when nothing was
    // published.
    EXPECT_EQ(before == model.state(), step.published == 0) << step.name << ": " << model.state().toString().toStdString();
  }
  EXPECT_FALSE(model.isDirty());
}

TEST_F(InvoiceEditorViewModelTest, SavingADraftAndItsRefusals) {
  struct Case {
    const char* name;
    QList<InvoiceEditorLine> lines;
    std::function<void(World&)> arrange;
    const char* toast;
    bool asked;  // the save reached the data layer
  };
  // A fee line alone counts as no positions and is refused before the data layer is asked. A total
  // of 0 may be saved as a draft, with a hint in the toast; only issuing refuses it.
  const QList<Case> cases = {
      {"no lines", {}, nullptr, kNoLines, false},
      {"only a fee line", {line("Mahngebühr", 1, 500)}, nullptr, kNoLines, false},
      {"refused by the data layer", {line("Massage", 1, 100)},
       [](World& w) { w.draftAnswer = Error::refused(QString::fromUtf8(kItemsNotSaved)); }, kItemsNotSaved, true},
      {"zero total", {line("Massage", 1, 0)},
       [](World& w) {
         Invoice i;
         i.id = 50;
         w.draftAnswer = i;
       },
       "Rechnungsentwurf gespeichert. Alle Positionen stehen auf 0,00 €. Bitte die Preise der Behandlungen ergänzen.",
       true},
      {"saved", {line("Massage", 2, 1250)},
       [](World& w) {
         Invoice i;
         i.id = 50;
         w.draftAnswer = i;
       },
       "Rechnungsentwurf gespeichert.", true},
  };
  for (const Case& c : cases) {
    // The copy also starts each row with no recorded drafts, which the count below needs.
    World w = world;
    // Rows without preparation hold nullptr here, and calling an empty std::function throws.
    if (c.arrange) c.arrange(w);
    shell::InvoiceEditorRouteArgs a;
    a.manualPatientId = 7;
    Editor editor(w, a);
    InvoiceEditorViewModel& model = editor.load();
    for (const auto& l : c.lines) model.setLine(l.description, l.quantity, l.unitPriceCents, std::nullopt);
    editor.toasts->shown.clear();
    const bool saved = testing::await(model.saveInvoiceDraft());
    // Success is read from the toast, since both texts for a saved draft begin with this word. The
    // table therefore needs no column for it.
    EXPECT_EQ(saved, QString::fromUtf8(c.toast).startsWith(QStringLiteral("Rechnungsentwurf"))) << c.name;
    EXPECT_EQ(editor.toasts->shown, QStringList{QString::fromUtf8(c.toast)}) << c.name;
    EXPECT_EQ(w.drafts.size(), c.asked ? 1 : 0) << c.name;
    // Has to be cleared on refusals and failures as well, not only after a successful save.
    EXPECT_FALSE(editor.state().isSaving) << c.name;
    if (saved) {
      // The editor takes over the invoice the data layer answers with, here the one with id 50.
      EXPECT_EQ(editor.state().invoice->id, 50) << c.name;
      EXPECT_FALSE(model.isDirty()) << c.name;
      // An invoice written for a patient chosen by hand is stored under this type.
      EXPECT_EQ(w.drafts[0].fresh.type, QStringLiteral("without_prescription"));
      EXPECT_EQ(w.drafts[0].fresh.patientId, 7);
    }
  }
}

// A stored draft may carry an item without text (written by an older
// program): it is not saved again until it has one.
TEST_F(InvoiceEditorViewModelTest, APositionWithoutTextIsNotSaved) {
  world.invoices << storedInvoice(9, "draft", day(2025, 3, 10));
  InvoiceItem blank;
  blank.id = 91;
  blank.invoiceId = 9;
  // Blanks alone count as no text.
  blank.description = QStringLiteral("  ");
  blank.quantity = 1;
  world.items.insert(9, {blank});
  Editor editor(world, forPrescription(40));
  InvoiceEditorViewModel& model = editor.load();
  // Refused although nothing was edited: the check covers the lines as loaded, not only those
  // typed here.
  EXPECT_FALSE(testing::await(model.saveInvoiceDraft()));
  EXPECT_EQ(editor.toasts->shown.last(), QString::fromUtf8(kLineWithoutDescription));
  EXPECT_TRUE(world.drafts.isEmpty());
  EXPECT_FALSE(editor.state().isSaving);
}

TEST_F(InvoiceEditorViewModelTest, ASavedNoShowInvoiceMarksItsAppointment) {
  world.appointments << appointment(5, day(2025, 3, 3), "didNotShowUp", std::nullopt, eva);
  Invoice saved;
  saved.id = 50;
  world.draftAnswer = saved;
  shell::InvoiceEditorRouteArgs a;
  a.noShowAppointmentId = 5;
  Editor editor(world, a);
  InvoiceEditorViewModel& model = editor.load();
  // Rewrites the line that loading proposed for the missed appointment. The invoice still belongs
  // to appointment 5, as the mark and the notes below show.
  model.setLine(QStringLiteral("Ausfall"), 1, 2000, 0);
  ASSERT_TRUE(testing::await(model.saveInvoiceDraft()));
  // The outer list holds the calls, the inner one the appointments of a call: marked once, with
  // appointment 5.
  EXPECT_EQ(world.marked, (QList<QList<qint64>>{{5}}));
  EXPECT_EQ(world.drafts[0].fresh.type, QStringLiteral("no_show"));
  // The fee is charged to the patient and not to an insurer.
  EXPECT_EQ(world.drafts[0].fresh.payerType, QStringLiteral("self_pay"));
  // The link to the appointment travels in the draft's notes and is read back from there.
  EXPECT_EQ(InvoiceLinks::parse(world.drafts[0].notes).appointmentIds, QList<qint64>{5});
}

TEST_F(InvoiceEditorViewModelTest, ServiceDatesEqualToTheAppointmentsAreNotStored) {
  world.appointments << appointment(1, day(2025, 3, 3), "done", 40, eva) << appointment(2, day(2025, 3, 5), "done", 40, eva);
  Invoice saved;
  saved.id = 50;
  world.draftAnswer = saved;
  Editor editor(world, forPrescription(40));
  InvoiceEditorViewModel& model = editor.load();
  model.addServiceDate(day(2025, 3, 3, 17));  // then removed again: the same days
  // A day may stand in the list twice: it holds 3, 3 and 5 March, and removing index 1 leaves the
  // 3rd and the 5th.
  model.removeServiceDate(1);
  ASSERT_TRUE(testing::await(model.saveInvoiceDraft()));
  // The state has a list of its own by now, but its days equal the appointments', so none is
  // stored.
  EXPECT_FALSE(world.drafts[0].serviceDates);
  EXPECT_EQ(world.drafts[0].fresh.payerType, QStringLiteral("insurance"));
  model.replaceServiceDate(1, day(2025, 3, 6));
  ASSERT_TRUE(testing::await(model.saveInvoiceDraft()));
  // Stored as a JSON array of ISO days without times.
  EXPECT_EQ(world.drafts[1].serviceDates, QStringLiteral("[\"2025-03-03\",\"2025-03-06\"]"));
  model.setServiceCount(9);
  ASSERT_TRUE(testing::await(model.saveInvoiceDraft()));
  // The count takes precedence: the dates are left out although 6 March differs from the
  // appointments.
  EXPECT_FALSE(world.drafts[2].serviceDates);
  EXPECT_EQ(world.drafts[2].serviceCount, 9);
}

TEST_F(InvoiceEditorViewModelTest, IssuingAndWhatAFailureLeaves) {
  Office practice;
  practice.id = 1;
  practice.name = QStringLiteral("Praxis Kranich");
  world.office = practice;
  world.appointments << appointment(1, day(2025, 3, 3), "done", 40, eva, {treatment(1, "Krankengymnastik", 2800)});
  world.prescription->treatments = {treatment(1, "Krankengymnastik", 2800)};
  // Six are prescribed, but only one appointment took place, so the position starts with quantity
  // 1.
  world.prescription->treatmentCounts = {{1, 6}};
  Invoice saved = storedInvoice(50, "draft", day(2025, 3, 20));
  // Has to equal the sum of the positions, 1 × 2800, or issuing stops at the comparison of the
  // two.
  saved.totalCents = 2800;
  world.draftAnswer = saved;
  Invoice issued = saved;
  issued.status = QStringLiteral("issued");
  issued.publicInvoiceNumber = QStringLiteral("R2503-0007");
  // The row the editor finds once the backend has issued the invoice.
  world.afterIssue = issued;
  {
    // The PDF failed after the number: the invoice is issued and shown so.
    Editor editor(world, forPrescription(40));
    InvoiceEditorViewModel& model = editor.load();
    // A false result does not mean that nothing was issued: the call below is recorded, and the
    // editor turns read-only with the number.
    EXPECT_FALSE(testing::await(model.createAndSendInvoice()));
    EXPECT_EQ(editor.toasts->shown.last(), QStringLiteral("PDF konnte nicht erstellt werden."));
    EXPECT_FALSE(editor.state().isSaving);
    EXPECT_TRUE(editor.state().readOnly);
    EXPECT_EQ(editorNumberText(editor.state()), QStringLiteral("R2503-0007"));
    EXPECT_EQ(world.issued.size(), 1);
    EXPECT_EQ(world.issued[0].prescriptionId, 40);
    EXPECT_FALSE(world.issued[0].accidentInsurer);
  }
  {
    world.issueAnswer = QStringLiteral("Rechnung wurde an den Patienten Eva Roth verschickt.");
    saved.totalCents = 3300;  // the saved total of both lines
    // The answer holds a copy, so the changed total has to be assigned again.
    world.draftAnswer = saved;
    Editor editor(world, forPrescription(40));
    InvoiceEditorViewModel& model = editor.load();
    model.setLine(QStringLiteral("Fango"), 1, 500, std::nullopt);
    EXPECT_TRUE(testing::await(model.createAndSendInvoice()));
    EXPECT_EQ(editor.toasts->shown.last(), QStringLiteral("Rechnung wurde an den Patienten Eva Roth verschickt."));
    // The names the mail greets by, which the backend cannot read.
    EXPECT_EQ(world.issued.last().recipientFirstName, eva.firstName);
    EXPECT_EQ(world.issued.last().recipientLastName, eva.lastName);
    EXPECT_FALSE(model.isDirty());
    EXPECT_FALSE(editor.state().isSaving);
    // The PDF is drawn from the rows just saved, not read again.
    const std::optional<InvoicePdfInputs>& held = world.issued.last().held;
    // Asserted and not merely expected, as the lines below read through it.
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->invoice.id, 50);
    QStringList items;
    // Line totals are quantity × unit price, here 1 × 2800 and 1 × 500, which add up to the 3300
    // saved.
    for (const InvoiceItem& item : held->items) items << QStringLiteral("%1=%2").arg(item.description).arg(item.totalCents);
    EXPECT_EQ(items, (QStringList{QStringLiteral("Krankengymnastik=2800"), QStringLiteral("Fango=500")}));
    ASSERT_TRUE(held->patient.has_value());
    EXPECT_EQ(held->patient->lastName, eva.lastName);
    ASSERT_TRUE(held->prescription.has_value());
    EXPECT_EQ(held->prescription->id, 40);
    ASSERT_EQ(held->appointments.size(), 1);
    EXPECT_EQ(held->appointments[0].id, 1);
  }
}

// The local row learns the number only with the next sync: the editor shows
// the number the backend gave, in its form, and offers no second issue, also
// when the mail then failed.
TEST_F(InvoiceEditorViewModelTest, AfterIssuingTheEditorShowsTheBackendsNumberBeforeTheRowKnowsIt) {
  world.appointments << appointment(1, day(2025, 3, 3), "done", 40, eva, {treatment(1, "Krankengymnastik", 2800)});
  Invoice saved = storedInvoice(1, "draft", day(2026, 12, 30));
  saved.totalCents = 2800;
  world.draftAnswer = saved;
  world.afterIssue = saved;  // the local copy, still a draft without a number
  // Differs from what the editor would build itself: id 1 in December 2026 would be padded to
  // R2612-00001. The comparison below therefore tells the backend's number from a built one.
  world.issueNumber = QStringLiteral("R2612-1");
  for (const bool mailed : {true, false}) {
    // Both branches are written as Result<QString> so that the conditional has a single type.
    world.issueAnswer = mailed ? Result<QString>(QStringLiteral("Rechnung wurde verschickt."))
                               : Result<QString>(Error::refused(QStringLiteral("Rechnung konnte nicht versendet werden.")));
    Editor editor(world, forPrescription(40));
    InvoiceEditorViewModel& model = editor.load();
    // Sets the position to 1 × 2800, the saved total.
    model.setLine(QStringLiteral("Krankengymnastik"), 1, 2800, 0);
    EXPECT_EQ(testing::await(model.createAndSendInvoice()), mailed);
    EXPECT_EQ(editorNumberText(editor.state()), QStringLiteral("R2612-1")) << mailed;
    EXPECT_TRUE(editor.state().readOnly) << mailed;
    ASSERT_TRUE(editor.state().invoice) << mailed;
    // The local row still says "draft", so the editor has to set the status itself after the
    // issue.
    EXPECT_EQ(editor.state().invoice->status, QStringLiteral("issued")) << mailed;
  }
}

TEST_F(InvoiceEditorViewModelTest, IssuingRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::function<void(World&)> arrange;
    const char* toast;
  };
  const QList<Case> cases = {
      {"no address",
       [](World& w) {
         // Both streets have to go, since the prescription's would fill in for the patient's.
         w.patients[0].street.reset();
         w.prescription->prescription.edit().patientStreet.reset();
       },
       "Bitte zuerst die Rechnungsadresse eintragen."},
      {"total differs from the positions",
       [](World& w) {
         Invoice i;
         i.id = 50;
         // This total comes back with the saved draft, so the refusal falls after saving and
         // before issuing: 999 cents against the 2800 of the positions.
         i.totalCents = 999;
         w.draftAnswer = i;
       },
       "Der Rechnungsbetrag (9,99 €) passt nicht zur Summe der Positionen (28,00 €). Die Rechnung wurde nicht versendet."},
  };
  for (const Case& c : cases) {
    World w = world;
    w.appointments << appointment(1, day(2025, 3, 3), "done", 40, w.patients[0]);
    c.arrange(w);
    Editor editor(w, forPrescription(40));
    InvoiceEditorViewModel& model = editor.load();
    model.setLine(QStringLiteral("Krankengymnastik"), 1, 2800, 0);
    EXPECT_FALSE(testing::await(model.createAndSendInvoice())) << c.name;
    EXPECT_EQ(editor.toasts->shown.last(), QString::fromUtf8(c.toast)) << c.name;
    // Whatever the reason, no issue may have reached the backend.
    EXPECT_TRUE(w.issued.isEmpty()) << c.name;
    EXPECT_FALSE(editor.state().isSaving) << c.name;
  }
}

TEST_F(InvoiceEditorViewModelTest, WarningsBeforeIssuing) {
  struct Case {
    const char* name;
    QList<InvoiceEditorLine> lines;
    bool withAccount;
    QStringList warnings;
    std::optional<QString> refusal;
  };
  const QString nothingToPay = QStringLiteral(
      "Alle Positionen stehen auf 0,00 €. Bitte die Preise der Behandlungen ergänzen. Die Rechnung wurde nicht versendet.");
  const QList<Case> cases = {
      {"nothing to warn of", {line("Massage", 1, 1800)}, true, {}, std::nullopt},
      // Every position at 0 €: refused before the question.
      {"zero price and total", {line("Massage", 1, 0)}, true,
       {"der Gesamtbetrag ist 0 €", "mindestens eine Position hat 0 € Preis"}, nothingToPay},
      {"one position at 0 € beside a priced one", {line("Massage", 1, 1800), line("Fango", 1, 0)}, true,
       {"mindestens eine Position hat 0 € Preis"}, std::nullopt},
      {"sample account", {line("Massage", 1, 1800)}, false, {"die Bankverbindung der Praxis fehlt"}, std::nullopt},
  };
  for (const Case& c : cases) {
    World w = world;
    // Otherwise the office has no IBAN and the sheet falls back to the sample account.
    if (c.withAccount) w.office->invoiceIban = QStringLiteral("DE02120300000000202051");
    Editor editor(w, forPrescription(40));
    InvoiceEditorViewModel& model = editor.load();
    // The prescription has no appointments here, so these are the only lines. A proposed general
    // line at 0 € would add a warning of its own.
    for (const auto& l : c.lines) model.setLine(l.description, l.quantity, l.unitPriceCents, std::nullopt);
    // Only examines the state. Warnings leave it open to go on, while a refusal means that issuing
    // would stop.
    const auto check = model.createCheck();
    EXPECT_EQ(check.refusal, c.refusal) << c.name;
    EXPECT_EQ(check.warnings, c.warnings) << c.name;
    if (!c.refusal) continue;
    // Issuing refuses the same way, before a draft is written.
    EXPECT_FALSE(testing::await(model.createAndSendInvoice())) << c.name;
    EXPECT_EQ(editor.toasts->shown.last(), *c.refusal) << c.name;
    EXPECT_TRUE(w.drafts.isEmpty()) << c.name;
  }
  // A manual invoice without prescription date says so.
  world.office->invoiceIban = QStringLiteral("DE02120300000000202051");
  // Comes in without a prescription, so there is no prescription date; the rows above have the one
  // from SetUp and never see this warning.
  shell::InvoiceEditorRouteArgs a;
  a.manualPatientId = 7;
  Editor manual(world, a);
  manual.load().setLine(QStringLiteral("Massage"), 1, 1800, std::nullopt);
  EXPECT_EQ(manual.model->createCheck().warnings, QStringList{"es ist kein Rezeptdatum angegeben"});
}

TEST_F(InvoiceEditorViewModelTest, AnAccidentInsurersInvoiceGoesByLetter) {
  AccidentInsurer bg;
  bg.id = 3;
  bg.name = QStringLiteral(" BG Bau ");
  world.insurers << bg;
  world.prescription->prescription.edit().accidentInsurerId = 3;
  world.appointments << appointment(1, day(2025, 3, 3), "done", 40, eva);
  Invoice saved;
  saved.id = 50;
  // Equals the 1 × 2800 that position 0 is set to below.
  saved.totalCents = 2800;
  world.draftAnswer = saved;
  world.issueAnswer = QStringLiteral("ok");
  Editor editor(world, forPrescription(40));
  InvoiceEditorViewModel& model = editor.load();
  // The insurer named on the prescription takes the patient's place as recipient, its name
  // trimmed.
  EXPECT_EQ(editorRecipient(editor.state()).name, QStringLiteral("BG Bau"));
  model.setLine(QStringLiteral("KG"), 1, 2800, 0);
  EXPECT_TRUE(testing::await(model.createAndSendInvoice()));
  ASSERT_EQ(world.issued.size(), 1);
  // Tells this issue from one for a patient, where the flag is false.
  EXPECT_TRUE(world.issued[0].accidentInsurer);
  EXPECT_EQ(world.issued[0].letterRecipientName, QStringLiteral("BG Bau"));
}

TEST_F(InvoiceEditorViewModelTest, ClosingAPrescriptionWithoutInvoice) {
  Editor editor(world, forPrescription(40));
  InvoiceEditorViewModel& model = editor.load();
  EXPECT_TRUE(testing::await(model.closePrescriptionWithoutInvoice()));
  // Records the prescription closed, so the id from the route has to arrive here unchanged.
  EXPECT_EQ(world.closed, QList<qint64>{40});
  EXPECT_EQ(editor.toasts->shown.last(), QString::fromUtf8(kPrescriptionClosed));
  world.closeAnswer = false;
  // A new editor on the same world, so the state left by the successful closing plays no part.
  Editor failing(world, forPrescription(40));
  EXPECT_FALSE(testing::await(failing.load().closePrescriptionWithoutInvoice()));
  EXPECT_EQ(failing.toasts->shown.last(), QString::fromUtf8(kPrescriptionNotClosed));
  // A failed closing has to release the editor as well.
  EXPECT_FALSE(failing.state().isSaving);
}

TEST_F(InvoiceEditorViewModelTest, TheFeeCatalogueIsLoadedOnlyForAHeilpraktiker) {
  world.catalogue << HeilpraktikerCatalogEntry{"GebüH", "9.1", "Hausbesuch bei Tag", std::nullopt, 2150, 2950};
  world.appointments << appointment(1, day(2025, 3, 3), "done", 40, eva);
  {
    Editor editor(world, forPrescription(40));
    editor.load();
    // The appointment's therapist does not have the role yet, so the catalogue is not even asked
    // for.
    EXPECT_EQ(world.catalogueLoads, 0);
  }
  Therapist hp;
  hp.id = 1;
  hp.roles = QStringLiteral("heilpraktiker");
  // The role is read from the therapist of an appointment, so changing it in the world is enough
  // for the next load.
  world.appointments[0].therapist = std::make_shared<const Therapist>(hp);
  Editor editor(world, forPrescription(40));
  editor.load();
  // The counter runs over both editors: 0 after the first, so this one loaded the catalogue
  // exactly once.
  EXPECT_EQ(world.catalogueLoads, 1);
  const QList<InvoiceItemSuggestion> suggestions = editorItemSuggestions(editor.state());
  ASSERT_FALSE(suggestions.isEmpty());
  // Catalogue entries come at the end of the list, labelled with type, code and name. Of the
  // entry's two prices, 2150 and 2950, the suggestion takes the higher.
  EXPECT_EQ(suggestions.last(), (InvoiceItemSuggestion{QStringLiteral("GebüH 9.1 – Hausbesuch bei Tag"), 2950, {}}));
}

}  // namespace
}  // namespace tolvane
