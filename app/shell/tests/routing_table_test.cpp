// The route table: path derivation, the rows in order with their guard
// lists, and what a path opens before and after the guards.

#include "data/client/AuthClient.h"
#include "shell/routing/RouteTable.h"

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

// The name is split at its capitals and joined in lower case with hyphens, and the ending "Route"
// stays in the path: "PatientDetailRoute" gives "patient-detail-route". A root row gets a leading
// slash, a child row none. An initial row drops its name altogether, so it is "/" at the root and
// "" as a child. The one-letter name shows that the first capital adds no hyphen of its own.
TEST(RoutePaths, DeriveFromTheRouteName) {
  struct Case {
    const char* name;
    bool root;
    bool initial;
    const char* path;
  };
  const Case cases[] = {
      {"PatientDetailRoute", true, false, "/patient-detail-route"},
      {"PatientDetailRoute", false, false, "patient-detail-route"},
      {"GkvStammdatenImportRoute", true, false, "/gkv-stammdaten-import-route"},
      {"AiScannerRoute", true, false, "/ai-scanner-route"},
      {"MainScaffold", true, true, "/"},
      {"CalendarRoute", false, true, ""},
      {"X", true, false, "/x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(derivedRoutePath(QString::fromLatin1(c.name), c.root, c.initial), QString::fromLatin1(c.path)) << c.name;
}

// Signed out: no auth client at all.
class RouteTableTest : public ::testing::Test {
 protected:
  // The guards ask this callable for the client and get null, so they see nobody signed in. The
  // tests on matching alone need no more than that, because matchPath runs no guards.
  RouteTable table{[]() -> const AuthClient* { return nullptr; }};
};

// The order of the rows is part of the contract: a path opens the first row that fits it, so
// moving a row can change what a path opens. Two rows have paths that don't follow from their
// names, "/set-password" and "/invite-accepted", which lack the "-route" ending. A renamed route
// class would therefore leave those two as they are.
TEST_F(RouteTableTest, HoldsEveryRootRowInOrderWithItsPathAndGuards) {
  struct Row {
    const char* name;
    const char* path;
    const char* guards;
  };
  // The third column is the guard list as guardLetters() writes it, in order and joined by a comma
  // and a space; an empty string is a row without guards. The last row has no name and the path
  // "*", and it has to stay last, since a wildcard placed higher would take paths from the rows
  // below it.
  const Row rows[] = {
      {"LoginRoute", "/login-route", ""},
      {"SetPasswordRoute", "/set-password", ""},
      {"InviteAcceptedRoute", "/invite-accepted", ""},
      {"LicenseRoute", "/license-route", ""},
      {"LicensesRoute", "/licenses-route", ""},
      {"PrivacyRoute", "/privacy-route", ""},
      {"TermsRoute", "/terms-route", ""},
      {"OwnWorkingTimeRoute", "/own-working-time-route", "A, O"},
      {"NoOfficeRoute", "/no-office-route", "A"},
      {"MainScaffold", "/", "A, O"},
      {"PatientDetailRoute", "/patient-detail-route", "A, O"},
      {"PatientWizardRoute", "/patient-wizard-route", "A, O"},
      {"BodyMapRoute", "/body-map-route", "A, O, R"},
      {"ComplaintsRoute", "/complaints-route", "A, O, R"},
      {"CreateComplaintRoute", "/create-complaint-route", "A, O, R"},
      {"PatientImageViewerRoute", "/patient-image-viewer-route", "A, O, R"},
      {"AppointmentDetailRoute", "/appointment-detail-route", "A, O, R"},
      {"AppointmentRequestsRoute", "/appointment-requests-route", "A, O"},
      {"WaitlistRoute", "/waitlist-route", "A, O"},
      {"AiScannerRoute", "/ai-scanner-route", "A, O"},
      {"GkvStammdatenImportRoute", "/gkv-stammdaten-import-route", "A, O"},
      {"WaitlistEntryRoute", "/waitlist-entry-route", "A, O"},
      {"ReportRoute", "/report-route", "A, O, R"},
      {"TherapyReportRoute", "/therapy-report-route", "A, O, R"},
      {"ExaminationRecordingRoute", "/examination-recording-route", "A, O, R"},
      {"ExaminationReviewRoute", "/examination-review-route", "A, O, R"},
      {"EmailTemplateDetailRoute", "/email-template-detail-route", "A, O, R"},
      {"StatisticsRoute", "/statistics-route", "A, O"},
      {"PatientSelectionRoute", "/patient-selection-route", "A, O"},
      {"AppointmentsWithoutPrescriptionRoute", "/appointments-without-prescription-route", "A, O, R"},
      {"AddAppointmentFinderRoute", "/add-appointment-finder-route", "A, O, R"},
      {"PrescriptionDetailRoute", "/prescription-detail-route", "A, O, R"},
      {"TherapistDetailRoute", "/therapist-detail-route", "A, O, R"},
      {"ShiftScheduleRoute", "/shift-schedule-route", "A, O, R"},
      {"AddOrUpdateTreatmentRoute", "/add-or-update-treatment-route", "A, O"},
      {"AnamnesisFormEditorRoute", "/anamnesis-form-editor-route", "A, O"},
      {"PracticeDocumentEditorRoute", "/practice-document-editor-route", "A, O, R"},
      {"ServiceBlockEditorRoute", "/service-block-editor-route", "A, O"},
      {"BankTransactionDetailRoute", "/bank-transaction-detail-route", "A, O, R"},
      {"InvoiceEditorRoute", "/invoice-editor-route", "A, O"},
      {"InvoiceDetailRoute", "/invoice-detail-route", "A, O, R"},
      {"PatientFormOverviewRoute", "/patient-form-overview-route", "A, O, R"},
      {"PatientQuestionnaireRoute", "/patient-questionnaire-route", "A, O, R"},
      {"PatientAnamneseRoute", "/patient-anamnese-route", "A, O, R"},
      {"PatientDocumentsRoute", "/patient-documents-route", "A, O, R"},
      {"PatientQuestionnaireCompleteRoute", "/patient-questionnaire-complete-route", "A, O"},
      {"OfficeDetailRoute", "/office-detail-route", "A, O"},
      {"PdfViewerRoute", "/pdf-viewer-route", "A, O, R"},
      {"BankApiDebugRoute", "/bank-api-debug-route", "A, O"},
      {"", "*", ""},
  };
  const auto& routes = table.routes();
  // This must stop the test on a mismatch: the loop below runs to routes.size() but also indexes
  // rows, so a longer table would read past the end of the array.
  ASSERT_EQ(routes.size(), qsizetype(std::size(rows)));
  for (qsizetype i = 0; i < routes.size(); ++i) {
    const RouteEntry& e = routes[i];
    // The message gives the row number, counted from 1, because a name that is wrong or empty, as
    // in the wildcard row, would not tell where the table went out of step.
    EXPECT_EQ(e.name, QString::fromLatin1(rows[i].name)) << "row " << i + 1;
    EXPECT_EQ(e.path(true), QString::fromLatin1(rows[i].path)) << rows[i].name;
    EXPECT_EQ(e.guardLetters(), QString::fromLatin1(rows[i].guards)) << rows[i].name;
    // MainScaffold is the one initial row at root level, which is also why its path is "/" and not
    // "/main-scaffold".
    EXPECT_EQ(e.initial, e.name == QLatin1String("MainScaffold")) << rows[i].name;
    if (e.name != QLatin1String("MainScaffold")) {
      EXPECT_TRUE(e.children.isEmpty()) << rows[i].name;
    }
  }
}

// The children are checked with path(false), the form relative to their parent. The calendar is
// the initial child and so has an empty path, while the others carry theirs without a leading
// slash. StatisticsRoute is a child here and also a row at root level, so its name alone does not
// tell which of the two is meant.
TEST_F(RouteTableTest, TheMainScaffoldHasNineChildrenWithTheCalendarFirstAndInitial) {
  const RouteEntry* scaffold = table.find(QStringLiteral("MainScaffold"));
  ASSERT_TRUE(scaffold);
  const QStringList names{"CalendarRoute",      "PatientsRoute",   "TherapistsRoute",
                          "InvoiceRoute",       "CommunicationRoute", "StatisticsRoute",
                          "LeistungenRoute",    "OfficeRoute",     "ProfileRoute"};
  const QStringList paths{"",
                          "patients-route",
                          "therapists-route",
                          "invoice-route",
                          "communication-route",
                          "statistics-route",
                          "leistungen-route",
                          "office-route",
                          "profile-route"};
  ASSERT_EQ(scaffold->children.size(), names.size());
  for (qsizetype i = 0; i < names.size(); ++i) {
    const RouteEntry& child = scaffold->children[i];
    EXPECT_EQ(child.name, names[i]);
    EXPECT_EQ(child.path(false), paths[i]);
    // The tabs carry no guards themselves. What protects them is the "A, O" on the MainScaffold
    // row, so a tab moved out to root level would need its own list.
    EXPECT_TRUE(child.guards.isEmpty()) << child.name.toStdString();
    EXPECT_EQ(child.initial, i == 0);
  }
}

// The set holds guard addresses, not letters, so it counts objects: rows that share a guard add it
// once, while a guard made anew for one row would raise the count above 3. The scaffold's children
// are not visited, as the test above finds them without guards.
TEST_F(RouteTableTest, EveryRouteShareTheSameThreeGuards) {
  QSet<const RouteGuard*> guards;
  for (const RouteEntry& e : table.routes())
    for (const RouteGuard* g : e.guards) guards.insert(g);
  EXPECT_EQ(guards.size(), 3);
}

// matchPath alone is asked here, without resolve, so the signed-out table still answers "/" with
// MainScaffold. The same path ends on LoginRoute once the guards have run.
TEST_F(RouteTableTest, PathsOpenTheirRoutesBeforeTheGuards) {
  struct Case {
    const char* path;
    const char* name;
    const char* child;  // MainScaffold's initial child, "" for none
  };
  // An unknown path falls back to the scaffold instead of giving an empty route. A trailing slash
  // and a query don't change the match. The last case has no leading slash, so it does not reach
  // the root row of that name and falls back as well.
  const Case cases[] = {
      {"/", "MainScaffold", ""},
      {"/no-such-page", "MainScaffold", ""},
      {"/set-password", "SetPasswordRoute", ""},
      {"/invite-accepted?email=a%40b.test", "InviteAcceptedRoute", ""},
      {"/patient-detail-route", "PatientDetailRoute", ""},
      {"/patient-detail-route/", "PatientDetailRoute", ""},
      {"/patients-route", "MainScaffold", "PatientsRoute"},
      // The scaffold comes before the root-level statistics row, so the
      // path opens the tab; the root-level page is opened by its route.
      {"/statistics-route", "MainScaffold", "StatisticsRoute"},
      {"/bank-api-debug-route", "BankApiDebugRoute", ""},
      {"patient-detail-route", "MainScaffold", ""},
  };
  for (const Case& c : cases) {
    const RouteObject route = table.matchPath(QString::fromLatin1(c.path));
    EXPECT_EQ(route.name, QString::fromLatin1(c.name)) << c.path;
    // "/" and the fallback leave initialChildren empty: matchPath does not fill in the calendar.
    // The emptiness check has to come first, because first() must not be called on an empty list.
    const QString child = route.initialChildren.isEmpty() ? QString() : route.initialChildren.first().name;
    EXPECT_EQ(child, QString::fromLatin1(c.child)) << c.path;
  }
}

TEST_F(RouteTableTest, TheLoginRouteTakesItsEmailFromThePathOrNone) {
  const RouteObject withEmail = table.withDefaults(table.matchPath(QStringLiteral("/login-route?email=anna%40praxis.test")));
  ASSERT_TRUE(withEmail.argsAs<LoginRouteArgs>());
  EXPECT_EQ(withEmail.argsAs<LoginRouteArgs>()->initialEmail, QStringLiteral("anna@praxis.test"));

  const RouteObject without = table.withDefaults(table.matchPath(QStringLiteral("/login-route")));
  // The record is there even without an e-mail in the path, so the page can rely on having its
  // arguments. The missing address is nullopt, not an empty string.
  ASSERT_TRUE(without.argsAs<LoginRouteArgs>());
  EXPECT_EQ(without.argsAs<LoginRouteArgs>()->initialEmail, std::nullopt);

  const RouteObject invite = table.withDefaults(table.matchPath(QStringLiteral("/invite-accepted?email=b%40x.test")));
  ASSERT_TRUE(invite.argsAs<InviteAcceptedRouteArgs>());
  EXPECT_EQ(invite.argsAs<InviteAcceptedRouteArgs>()->email, QStringLiteral("b@x.test"));

  // Built in code, the e-mail is in the record and in the query.
  const LoginRoute route(QStringLiteral("c@x.test"));
  EXPECT_EQ(route.queryParams.value(QStringLiteral("email")), QStringLiteral("c@x.test"));
  EXPECT_EQ(route.argsAs<LoginRouteArgs>()->initialEmail, QStringLiteral("c@x.test"));
  // Without an address the query has no "email" entry at all, rather than one with an empty value.
  EXPECT_TRUE(LoginRoute().queryParams.isEmpty());
}

// Here matching and guards run one after the other. "/no-such-page" first falls back to
// MainScaffold and is then sent on by that row's guards, so a mistyped path does not get round the
// login. "/no-office-route" has just the A guard, and that is enough to end on the login. The rows
// without guards open as themselves.
TEST_F(RouteTableTest, SignedOutEveryGuardedPathEndsOnTheLoginRoute) {
  struct Case {
    const char* path;
    const char* opens;
  };
  const Case cases[] = {
      {"/", "LoginRoute"},
      {"/no-such-page", "LoginRoute"},
      {"/no-office-route", "LoginRoute"},
      {"/appointment-detail-route", "LoginRoute"},
      {"/set-password", "SetPasswordRoute"},
      {"/invite-accepted", "InviteAcceptedRoute"},
      {"/login-route", "LoginRoute"},
      {"/privacy-route", "PrivacyRoute"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(table.resolve(table.matchPath(QString::fromLatin1(c.path))).name, QString::fromLatin1(c.opens)) << c.path;
}

TEST_F(RouteTableTest, NoRedirectTargetRunsIntoAnotherRedirectLoop) {
  // The redirect targets: LoginRoute has no guard; NoOfficeRoute only A.
  EXPECT_EQ(table.find(QStringLiteral("LoginRoute"))->guardLetters(), QString());
  // A redirect to NoOfficeRoute can go on at most once more, to the login, since A is the last
  // guard left there. Adding O to this row could send the route back to itself.
  EXPECT_EQ(table.find(QStringLiteral("NoOfficeRoute"))->guardLetters(), QStringLiteral("A"));
  QStringList visited;
  // The row has three guards, but the first redirect ends the walk through them: visited holds the
  // route asked for and the login, with no stop in between. The list starts with the route passed
  // in, not with the first redirect.
  EXPECT_EQ(table.resolve(AppointmentDetailRoute(AppointmentDetailRouteArgs{}), &visited).name,
            QStringLiteral("LoginRoute"));
  EXPECT_EQ(visited, (QStringList{"AppointmentDetailRoute", "LoginRoute"}));
}

// A path cannot carry the licence record, so withDefaults swaps the route for the list instead of
// opening a page with nothing to show. A route that was built with its record keeps its name.
TEST_F(RouteTableTest, ALicenseRouteWithoutItsRecordShowsTheLicenceList) {
  EXPECT_EQ(table.withDefaults(table.matchPath(QStringLiteral("/license-route"))).name, QStringLiteral("LicensesRoute"));
  const RouteObject given = table.withDefaults(LicenseRoute(LicenseRouteArgs{{}, QStringLiteral("qt"), {}}));
  EXPECT_EQ(given.name, QStringLiteral("LicenseRoute"));
}

}  // namespace
}  // namespace tolvane::shell
