// Route objects and their argument records: defaults, text forms and
// equality.

#include "data/client/AuthClient.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/Invoice.h"
#include "shell/routing/RouteTable.h"

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

// Checks the route argument records and route objects against literal expectations: defaults,
// exact text forms and equality. The tests of defaults either ask a route table to fill in a
// missing record and read it back by type, or build a record directly and look at the fields left
// out. The remaining tests construct records and routes in place and need no table. The table is a
// function-local static, built on first use, and its session callback returns nullptr, so no
// backend is involved.
RouteTable& signedOutTable() {
  static RouteTable table([]() -> const AuthClient* { return nullptr; });
  return table;
}

TEST(RouteArgs, OptionalRecordsOpenedWithoutOneTakeTheirDefaults) {
  const RouteTable& table = signedOutTable();
  const RouteObject editor = table.withDefaults(RouteObject(QStringLiteral("InvoiceEditorRoute")));
  const auto* invoice = editor.argsAs<InvoiceEditorRouteArgs>();
  // ASSERT rather than EXPECT, because the lines below dereference the pointer; a record of
  // another type or none at all must end the test here.
  ASSERT_TRUE(invoice);
  // Comparing with a fresh record alone would still pass if a default in the struct changed, since
  // both sides would change together. The nullopt checks below pin the actual values.
  EXPECT_EQ(*invoice, InvoiceEditorRouteArgs{});
  EXPECT_EQ(invoice->prescriptionId, std::nullopt);
  EXPECT_EQ(invoice->manualPatientId, std::nullopt);
  EXPECT_EQ(invoice->noShowAppointmentId, std::nullopt);
  EXPECT_EQ(invoice->coPaymentPrescriptionId, std::nullopt);
  EXPECT_EQ(invoice->coPaymentAmountCents, std::nullopt);

  // The records live in their route objects: keep the objects.
  const RouteObject formRoute = table.withDefaults(RouteObject(QStringLiteral("AnamnesisFormEditorRoute")));
  const auto* form = formRoute.argsAs<AnamnesisFormEditorRouteArgs>();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->formKind, AnamnesisFormKind::anamnesis);
  EXPECT_FALSE(form->form);

  const RouteObject selectionRoute = table.withDefaults(RouteObject(QStringLiteral("PatientSelectionRoute")));
  const auto* selection = selectionRoute.argsAs<PatientSelectionRouteArgs>();
  ASSERT_TRUE(selection);
  // One string comparison covers all six fields, so a changed default, a renamed field or a new
  // field shows up here.
  EXPECT_EQ(selection->toString(),
            QStringLiteral("PatientSelectionRouteArgs{key: null, preSelectedDateTime: null, preSelectedTherapistId: "
                           "null, preSelectedDurationMinutes: null, forManualInvoice: false, forWaitlist: false}"));

  const RouteObject patientRoute = table.withDefaults(RouteObject(QStringLiteral("PatientDetailRoute")));
  const auto* patient = patientRoute.argsAs<PatientDetailRouteArgs>();
  ASSERT_TRUE(patient);
  EXPECT_EQ(patient->initialTab, 0);
  EXPECT_FALSE(patient->prescriptionsOnly);

  // Routes whose record is required get none by default.
  EXPECT_FALSE(table.withDefaults(RouteObject(QStringLiteral("InvoiceDetailRoute"))).hasArgs());
}

TEST(RouteArgs, UnsetFieldsKeepTheirDefaults) {
  EXPECT_EQ((TherapistDetailRouteArgs{}).initialTab, 0);
  EXPECT_TRUE(PatientFormOverviewRouteArgs{}.needsAnamnese);
  // The defaults true and 1 differ from what plain zero-initialisation gives, so these checks fail
  // if the member initializers are lost.
  EXPECT_EQ((PatientDocumentsRouteArgs{}).pageOffset, 1);
  // A designated initializer sets only the named field; the others must fall back to their own
  // defaults, whatever this one is set to.
  const PrescriptionDetailRouteArgs prescription{.startInEditMode = true};
  EXPECT_EQ(prescription.fallbackPreSelectedDurationMinutes, std::nullopt);
  EXPECT_FALSE(prescription.carryoverFromScan);
  const PdfViewerRouteArgs pdf{.title = QStringLiteral("Rechnung")};
  EXPECT_EQ(pdf.url, std::nullopt);
  EXPECT_EQ(pdf.sendDisabledReason, std::nullopt);
  EXPECT_FALSE(pdf.loadBytes);
}

TEST(RouteArgs, TextFormsListTheFieldsInDeclarationOrder) {
  auto invoice = std::make_shared<Invoice>();
  invoice->id = 42;
  const InvoiceDetailRouteArgs detail{.invoiceId = 42, .readOnly = true, .initialInvoice = invoice};
  // The entity is printed in a short form with its id, not with all its fields. Without an entity
  // the field reads null, as in the record with id 7 below.
  EXPECT_EQ(detail.toString(),
            QStringLiteral("InvoiceDetailRouteArgs{key: null, invoiceId: 42, readOnly: true, initialInvoice: "
                           "Invoice(id: 42)}"));
  EXPECT_EQ((InvoiceDetailRouteArgs{.invoiceId = 7}).toString(),
            QStringLiteral("InvoiceDetailRouteArgs{key: null, invoiceId: 7, readOnly: false, initialInvoice: null}"));

  EXPECT_EQ((LoginRouteArgs{.initialEmail = QStringLiteral("a@b.test")}).toString(),
            QStringLiteral("LoginRouteArgs{key: null, initialEmail: a@b.test}"));
  // The record that declares its key second.
  EXPECT_EQ((AppointmentDetailRouteArgs{}).toString(),
            QStringLiteral("AppointmentDetailRouteArgs{appointment: null, key: null}"));
  // Fields no caller sets are still listed; callbacks show whether they are given.
  const PdfViewerRouteArgs pdf{.title = QStringLiteral("Brief"), .onDelete = [] {}};
  // Only onDelete holds a callable, so it alone prints as "callback"; the other three callbacks
  // and loadBytes print null. The title appears without quotes.
  EXPECT_EQ(pdf.toString(),
            QStringLiteral("PdfViewerRouteArgs{key: null, url: null, title: Brief, onRename: null, onDelete: "
                           "callback, loadBytes: null, onSendEmail: null, sendDisabledReason: null}"));
  EXPECT_EQ((AnamnesisFormEditorRouteArgs{}).toString(),
            QStringLiteral("AnamnesisFormEditorRouteArgs{key: null, form: null, formKind: AnamnesisFormKind.anamnesis}"));

  auto withDetails = std::make_shared<PatientWithDetails>();
  // The id sits two levels down, and the expected text nests the same way:
  // PatientWithDetails(patient: Patient(id: 5)).
  withDetails->patient.id = 5;
  const PatientDetailRouteArgs onTab{.patientWithDetails = withDetails, .initialTab = 2};
  EXPECT_EQ(onTab.toString(),
            QStringLiteral("PatientDetailRouteArgs{key: null, patientWithDetails: PatientWithDetails(patient: "
                           "Patient(id: 5)), initialTab: 2, prescriptionsOnly: false, prefilledScanData: null, "
                           "initialSearchName: null, focusPhone: false}"));
}

TEST(RouteArgs, RecordsCompareEntitiesByIdentityAndLeaveCallbacksOut) {
  auto a = std::make_shared<Invoice>();
  // A copy with equal contents at another address. If records compared invoices by value, the
  // EXPECT_NE below would fail.
  auto b = std::make_shared<Invoice>(*a);
  // The outer parentheses keep the preprocessor from splitting the braced initializer at its comma
  // into extra macro arguments.
  EXPECT_EQ((InvoiceDetailRouteArgs{.invoiceId = 1, .initialInvoice = a}),
            (InvoiceDetailRouteArgs{.invoiceId = 1, .initialInvoice = a}));
  EXPECT_NE((InvoiceDetailRouteArgs{.invoiceId = 1, .initialInvoice = a}),
            (InvoiceDetailRouteArgs{.invoiceId = 1, .initialInvoice = b}));
  // One record has a callback and the other has none, yet they are equal: whether a callback is
  // given does not count either.
  EXPECT_EQ((PdfViewerRouteArgs{.title = QStringLiteral("x"), .onRename = [](QString) {}}),
            (PdfViewerRouteArgs{.title = QStringLiteral("x")}));

  // Route objects compare by name, record, parameters and children.
  const InvoiceDetailRoute three({.invoiceId = 3});
  // The route is compared with a separately built one, so equality must come from the record's
  // contents: 3 equals 3, while 4 differs.
  EXPECT_TRUE(three == InvoiceDetailRoute({.invoiceId = 3}));
  EXPECT_FALSE(three == InvoiceDetailRoute({.invoiceId = 4}));
  EXPECT_FALSE(LoginRoute(QStringLiteral("a@b.test")) == LoginRoute());
  EXPECT_FALSE(MainScaffold({CommunicationRoute()}) == MainScaffold());
  // A route with a record prints its name and then the record in parentheses; one without a
  // record, such as CalendarRoute below, prints the bare name.
  EXPECT_EQ(three.toString(),
            QStringLiteral("InvoiceDetailRoute(InvoiceDetailRouteArgs{key: null, invoiceId: 3, readOnly: false, "
                           "initialInvoice: null})"));
  EXPECT_EQ(CalendarRoute().toString(), QStringLiteral("CalendarRoute"));
}

TEST(RouteObjects, CarryTheirNameAndEmptyParameters) {
  const PatientSelectionRoute selection;
  EXPECT_EQ(selection.name, QStringLiteral("PatientSelectionRoute"));
  EXPECT_TRUE(selection.pathParams.isEmpty());
  EXPECT_TRUE(selection.queryParams.isEmpty());
  EXPECT_TRUE(selection.fragment.isEmpty());
  EXPECT_TRUE(selection.initialChildren.isEmpty());
  EXPECT_FALSE(NoOfficeRoute().hasArgs());
  const MainScaffold onCommunication({CommunicationRoute()});
  // The size is asserted first because calling first() on an empty list is not allowed.
  ASSERT_EQ(onCommunication.initialChildren.size(), 1);
  EXPECT_EQ(onCommunication.initialChildren.first().name, QStringLiteral("CommunicationRoute"));
}

}  // namespace
}  // namespace tolvane::shell
