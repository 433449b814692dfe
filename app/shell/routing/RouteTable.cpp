/*
 * Builds the ordered list of navigable screens and answers the questions a navigation asks of it.
 * A path goes through `matchPath`, which yields a route object; `resolve` then runs the guards of
 * that route's entry and follows their redirects, and `withDefaults` supplies an argument record
 * that is still missing. The entries are filled in once by the constructor and only read
 * afterwards, while the guards they point to ask for the session anew at each navigation. The
 * order of the entries matters, because the first matching path wins.
 */
#include "shell/routing/RouteTable.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"

#include <QHash>
#include <QUrl>
#include <QUrlQuery>

namespace tolvane::shell {

// "LoginRoute" gives "login-route": the capital at index 0 gets no dash, the one at index 5 does.
// Capitals in a row are split one by one, so "PDFView" would become "p-d-f-view". Renaming a route
// therefore changes its path unless the entry has an explicit one.
QString routePathSegment(const QString& routeName) {
  QString out;
  // Leaves room for four dashes, as many as "AddOrUpdateTreatmentRoute" needs; a longer result
  // merely grows the string.
  out.reserve(routeName.size() + 4);
  for (qsizetype i = 0; i < routeName.size(); ++i) {
    const QChar c = routeName.at(i);
    if (c.isUpper() && i > 0) out += QLatin1Char('-');
    out += c.toLower();
  }
  return out;
}

// `initial` is tested first, so an initial route's name never shows up in its path.
QString derivedRoutePath(const QString& routeName, bool rootLevel, bool initial) {
  if (initial) return rootLevel ? QStringLiteral("/") : QString();
  const QString segment = routePathSegment(routeName);
  return rootLevel ? QLatin1Char('/') + segment : segment;
}

// ---------------------------------------------------------------------------

QString routeTitle(const QString& routeName) {
  // The area's name as the side menu and the page headers call it.
  static const QHash<QString, QString> titles{
      {QStringLiteral("LoginRoute"), QStringLiteral("Anmeldung")},
      {QStringLiteral("SetPasswordRoute"), QStringLiteral("Passwort festlegen")},
      {QStringLiteral("InviteAcceptedRoute"), QStringLiteral("Einladung angenommen")},
      {QStringLiteral("LicenseRoute"), QStringLiteral("Lizenz")},
      {QStringLiteral("LicensesRoute"), QStringLiteral("Lizenzen")},
      {QStringLiteral("PrivacyRoute"), QStringLiteral("Datenschutz")},
      {QStringLiteral("TermsRoute"), QStringLiteral("Nutzungsbedingungen")},
      {QStringLiteral("OwnWorkingTimeRoute"), QStringLiteral("Meine Arbeitszeit")},
      {QStringLiteral("NoOfficeRoute"), QStringLiteral("Keine Praxis")},
      {QStringLiteral("MainScaffold"), QStringLiteral("Tolvane")},
      {QStringLiteral("PatientDetailRoute"), QStringLiteral("Patientenakte")},
      {QStringLiteral("PatientWizardRoute"), QStringLiteral("Neuer Patient")},
      {QStringLiteral("BodyMapRoute"), QStringLiteral("Körperschema")},
      {QStringLiteral("ComplaintsRoute"), QStringLiteral("Beschwerden")},
      {QStringLiteral("CreateComplaintRoute"), QStringLiteral("Beschwerde erfassen")},
      {QStringLiteral("PatientImageViewerRoute"), QStringLiteral("Bilder")},
      {QStringLiteral("AppointmentDetailRoute"), QStringLiteral("Termin")},
      {QStringLiteral("AppointmentRequestsRoute"), QStringLiteral("Terminanfragen")},
      {QStringLiteral("WaitlistRoute"), QStringLiteral("Warteliste")},
      {QStringLiteral("AiScannerRoute"), QStringLiteral("KI-Scanner")},
      {QStringLiteral("GkvStammdatenImportRoute"), QStringLiteral("GKV-Stammdaten importieren")},
      {QStringLiteral("WaitlistEntryRoute"), QStringLiteral("Wartelisteneintrag")},
      {QStringLiteral("ReportRoute"), QStringLiteral("Bericht")},
      {QStringLiteral("TherapyReportRoute"), QStringLiteral("Therapiebericht")},
      {QStringLiteral("ExaminationRecordingRoute"), QStringLiteral("Befundaufnahme")},
      {QStringLiteral("ExaminationReviewRoute"), QStringLiteral("Befund")},
      {QStringLiteral("EmailTemplateDetailRoute"), QStringLiteral("E-Mail-Vorlage")},
      {QStringLiteral("StatisticsRoute"), QStringLiteral("Statistik")},
      {QStringLiteral("PatientSelectionRoute"), QStringLiteral("Patientenauswahl")},
      {QStringLiteral("AppointmentsWithoutPrescriptionRoute"), QStringLiteral("Termine ohne Verordnung")},
      {QStringLiteral("AddAppointmentFinderRoute"), QStringLiteral("Terminsuche")},
      {QStringLiteral("PrescriptionDetailRoute"), QStringLiteral("Verordnung")},
      {QStringLiteral("TherapistDetailRoute"), QStringLiteral("Therapeut")},
      {QStringLiteral("ShiftScheduleRoute"), QStringLiteral("Dienstplan")},
      {QStringLiteral("AddOrUpdateTreatmentRoute"), QStringLiteral("Leistung")},
      {QStringLiteral("AnamnesisFormEditorRoute"), QStringLiteral("Anamnesebogen")},
      {QStringLiteral("PracticeDocumentEditorRoute"), QStringLiteral("Praxisdokument")},
      {QStringLiteral("ServiceBlockEditorRoute"), QStringLiteral("Leistungsblock")},
      {QStringLiteral("BankTransactionDetailRoute"), QStringLiteral("Buchung")},
      {QStringLiteral("InvoiceEditorRoute"), QStringLiteral("Rechnung bearbeiten")},
      {QStringLiteral("InvoiceDetailRoute"), QStringLiteral("Rechnung")},
      {QStringLiteral("PatientFormOverviewRoute"), QStringLiteral("Formulare")},
      {QStringLiteral("PatientQuestionnaireRoute"), QStringLiteral("Fragebogen")},
      {QStringLiteral("PatientAnamneseRoute"), QStringLiteral("Anamnese")},
      {QStringLiteral("PatientDocumentsRoute"), QStringLiteral("Dokumente")},
      {QStringLiteral("PatientQuestionnaireCompleteRoute"), QStringLiteral("Fragebogen abgeschlossen")},
      {QStringLiteral("OfficeDetailRoute"), QStringLiteral("Praxisdaten")},
      {QStringLiteral("PdfViewerRoute"), QStringLiteral("PDF")},
      {QStringLiteral("BankApiDebugRoute"), QStringLiteral("Bankschnittstelle")},
      {QStringLiteral("CalendarRoute"), QStringLiteral("Termine")},
      {QStringLiteral("PatientsRoute"), QStringLiteral("Patienten")},
      {QStringLiteral("TherapistsRoute"), QStringLiteral("Therapeuten")},
      {QStringLiteral("InvoiceRoute"), QStringLiteral("Abrechnung")},
      {QStringLiteral("CommunicationRoute"), QStringLiteral("Nachrichten")},
      {QStringLiteral("LeistungenRoute"), QStringLiteral("Leistungen")},
      {QStringLiteral("OfficeRoute"), QStringLiteral("Praxis")},
      {QStringLiteral("ProfileRoute"), QStringLiteral("Profil")},
      // A view of a page that has no route of its own.
      {QStringLiteral("AllAppointmentsPage"), QStringLiteral("Alle Termine")},
  };
  // The match is exact and case-sensitive. A title is needed for each new route, or its page is
  // headed by the general word below.
  const auto it = titles.constFind(routeName);
  // An unknown name is never shown as it is: the page says what it is.
  return it != titles.cend() ? *it : QStringLiteral("Ansicht");
}

// ---------------------------------------------------------------------------

namespace {

// Null covers three cases alike: no source function set, a source that has no client yet, and a
// client without a session. The guards use the pointer within the one call and do not keep it,
// since the session belongs to the client.
const AuthSession* currentSession(const AuthSource& source) {
  const AuthClient* auth = source ? source() : nullptr;
  if (!auth) return nullptr;
  const auto& session = auth->currentSession();
  return session ? &*session : nullptr;
}

}  // namespace

GuardDecision AuthGuard::onNavigation(const RouteObject&) const {
  if (!currentSession(auth_)) return GuardDecision::redirectTo(LoginRoute());
  return GuardDecision::proceed();
}

// Tells apart two kinds of refusal: without a session the login page opens, with a session but no
// office id the page for users without a practice. The session is tested here again, although
// `AuthGuard` runs before this guard in the table, because the office id is read through the
// pointer.
GuardDecision OfficeGuard::onNavigation(const RouteObject&) const {
  const AuthSession* session = currentSession(auth_);
  if (!session) return GuardDecision::redirectTo(LoginRoute());
  // The server-set metadata only (AuthUser::officeId reads app_metadata).
  if (!session->user.officeId()) return GuardDecision::redirectTo(NoOfficeRoute());
  return GuardDecision::proceed();
}

// Only the presence of a record counts, not its content or type. The redirect to `MainScaffold` is
// itself guarded, so `resolve` checks session and office again for it.
GuardDecision RouteArgsGuard::onNavigation(const RouteObject& route) const {
  if (!route.hasArgs()) return GuardDecision::redirectTo(MainScaffold());
  return GuardDecision::proceed();
}

// ---------------------------------------------------------------------------

QString RouteEntry::path(bool rootLevel) const {
  // The order of these cases matters: the last entry has an empty name and must not reach the
  // derivation. An explicit path is returned unchanged at either level; without it
  // "SetPasswordRoute" would answer "/set-password-route" instead of "/set-password".
  if (redirectsToRoot) return QStringLiteral("*");
  if (explicitPath) return *explicitPath;
  return derivedRoutePath(name, rootLevel, initial);
}

QString RouteEntry::guardLetters() const {
  QStringList letters;
  for (const RouteGuard* g : guards) letters << g->letter();
  return letters.join(QStringLiteral(", "));
}

namespace {

// Makes a factory for records that can be built from nothing: it ignores the query and returns a
// fresh default record at each call. `Args` must be constructible from empty braces.
template <class Args>
std::function<std::shared_ptr<const RouteArgsHandle>(const QMap<QString, QString>&)> byDefault() {
  return [](const QMap<QString, QString>&) { return shareRouteArgs(Args{}); };
}

// An absent parameter gives no value, whereas "?email=" gives a value that is an empty string.
std::optional<QString> emailOf(const QMap<QString, QString>& query) {
  const auto it = query.constFind(QStringLiteral("email"));
  if (it == query.cend()) return std::nullopt;
  return *it;
}

}  // namespace

// The guard lists store the addresses of this object's own guard members, so the entries are valid
// only as long as the table lives at its place; this is why the class cannot be copied.
RouteTable::RouteTable(AuthSource auth) : auth_(auth), office_(auth) {
  // For pages that must open while signed out. `AuthGuard` on `LoginRoute` would redirect that
  // page to itself.
  const QList<const RouteGuard*> none;
  // Used for `NoOfficeRoute` alone: `OfficeGuard` there would send a user without a practice back
  // to the same page until `resolve` gives up.
  const QList<const RouteGuard*> a{&auth_};
  const QList<const RouteGuard*> ao{&auth_, &office_};
  // The record check comes last, so a signed-out visit to a detail page goes straight to
  // `LoginRoute` and not by way of `MainScaffold`.
  const QList<const RouteGuard*> aor{&auth_, &office_, &args_};
  auto entry = [](const char* name, QList<const RouteGuard*> guards) {
    RouteEntry e;
    e.name = QLatin1String(name);
    e.guards = std::move(guards);
    return e;
  };

  // Entries 1 to 12.
  RouteEntry login = entry(LoginRoute::kName, none);
  login.defaultArgs = [](const QMap<QString, QString>& q) { return shareRouteArgs(LoginRouteArgs{{}, emailOf(q)}); };
  RouteEntry setPassword = entry(SetPasswordRoute::kName, none);
  setPassword.explicitPath = QStringLiteral("/set-password");
  RouteEntry inviteAccepted = entry(InviteAcceptedRoute::kName, none);
  inviteAccepted.explicitPath = QStringLiteral("/invite-accepted");
  inviteAccepted.defaultArgs = [](const QMap<QString, QString>& q) {
    return shareRouteArgs(InviteAcceptedRouteArgs{{}, emailOf(q)});
  };
  RouteEntry scaffold = entry(MainScaffold::kName, ao);
  scaffold.initial = true;
  for (const char* child : {CalendarRoute::kName, PatientsRoute::kName, TherapistsRoute::kName, InvoiceRoute::kName,
                            CommunicationRoute::kName, StatisticsRoute::kName, LeistungenRoute::kName,
                            OfficeRoute::kName, ProfileRoute::kName}) {
    // The children carry no guards because `resolve` looks up root entries only: they open inside
    // `MainScaffold`, whose own guards have run by then.
    scaffold.children << entry(child, none);
  }
  // `CalendarRoute` is the first child and so gets the empty path. "/calendar-route" matches no
  // entry, but still ends at `MainScaffold` through the fallback.
  scaffold.children.first().initial = true;
  RouteEntry patientDetail = entry(PatientDetailRoute::kName, ao);
  patientDetail.defaultArgs = byDefault<PatientDetailRouteArgs>();
  RouteEntry patientWizard = entry(PatientWizardRoute::kName, ao);
  patientWizard.defaultArgs = byDefault<PatientWizardRouteArgs>();

  // The list takes copies, so whatever is set on the local entries has to be set before this
  // point.
  routes_ = {login,
             setPassword,
             inviteAccepted,
             entry(LicenseRoute::kName, none),
             entry(LicensesRoute::kName, none),
             entry(PrivacyRoute::kName, none),
             entry(TermsRoute::kName, none),
             entry(OwnWorkingTimeRoute::kName, ao),
             entry(NoOfficeRoute::kName, a),
             scaffold,
             patientDetail,
             patientWizard};

  // Entries 13 to 49, one by one.
  auto add = [this, &entry](const char* name, const QList<const RouteGuard*>& guards,
                            decltype(RouteEntry::defaultArgs) defaults = {}) {
    // Without `defaults` the factory stays empty and `withDefaults` leaves the route as it is. No
    // entry has both `RouteArgsGuard` and a factory: a record is either demanded or can be made
    // up.
    RouteEntry e = entry(name, guards);
    e.defaultArgs = std::move(defaults);
    routes_ << e;
  };
  add(BodyMapRoute::kName, aor);
  add(ComplaintsRoute::kName, aor);
  add(CreateComplaintRoute::kName, aor);
  add(PatientImageViewerRoute::kName, aor);
  add(AppointmentDetailRoute::kName, aor);
  add(AppointmentRequestsRoute::kName, ao);
  add(WaitlistRoute::kName, ao);
  add(AiScannerRoute::kName, ao);
  add(GkvStammdatenImportRoute::kName, ao);
  add(WaitlistEntryRoute::kName, ao, byDefault<WaitlistEntryRouteArgs>());
  add(ReportRoute::kName, aor);
  add(TherapyReportRoute::kName, aor);
  add(ExaminationRecordingRoute::kName, aor);
  add(ExaminationReviewRoute::kName, aor);
  add(EmailTemplateDetailRoute::kName, aor);
  // This name is also a child of `MainScaffold`, which stands earlier in the list.
  // "/statistics-route" therefore opens the tab, while `find` returns this root entry.
  add(StatisticsRoute::kName, ao);
  add(PatientSelectionRoute::kName, ao, byDefault<PatientSelectionRouteArgs>());
  add(AppointmentsWithoutPrescriptionRoute::kName, aor);
  add(AddAppointmentFinderRoute::kName, aor);
  add(PrescriptionDetailRoute::kName, aor);
  add(TherapistDetailRoute::kName, aor);
  add(ShiftScheduleRoute::kName, aor);
  add(AddOrUpdateTreatmentRoute::kName, ao, byDefault<AddOrUpdateTreatmentRouteArgs>());
  add(AnamnesisFormEditorRoute::kName, ao, byDefault<AnamnesisFormEditorRouteArgs>());
  add(PracticeDocumentEditorRoute::kName, aor);
  add(ServiceBlockEditorRoute::kName, ao, byDefault<ServiceBlockEditorRouteArgs>());
  add(BankTransactionDetailRoute::kName, aor);
  add(InvoiceEditorRoute::kName, ao, byDefault<InvoiceEditorRouteArgs>());
  add(InvoiceDetailRoute::kName, aor);
  add(PatientFormOverviewRoute::kName, aor);
  add(PatientQuestionnaireRoute::kName, aor);
  add(PatientAnamneseRoute::kName, aor);
  add(PatientDocumentsRoute::kName, aor);
  add(PatientQuestionnaireCompleteRoute::kName, ao);
  add(OfficeDetailRoute::kName, ao, byDefault<OfficeDetailRouteArgs>());
  add(PdfViewerRoute::kName, aor);
  add(BankApiDebugRoute::kName, ao);

  // Whatever matches nothing above.
  RouteEntry fallback;
  // Has to stay the last entry, since `matchPath` stops here and would not reach one added after
  // it. Its name is empty.
  fallback.redirectsToRoot = true;
  routes_ << fallback;
}

// The pointer refers into the table's own list, which does not change after construction, so it
// holds as long as the table. The "*" entry is skipped, so an empty name finds nothing.
const RouteEntry* RouteTable::find(const QString& name) const {
  for (const RouteEntry& e : routes_)
    if (!e.redirectsToRoot && e.name == name) return &e;
  return nullptr;
}

const RouteEntry* RouteTable::findChild(const QString& name) const {
  const RouteEntry* scaffold = find(QLatin1String(MainScaffold::kName));
  if (!scaffold) return nullptr;
  for (const RouteEntry& e : scaffold->children)
    if (e.name == name) return &e;
  return nullptr;
}

RouteObject RouteTable::matchPath(const QString& pathWithQuery) const {
  // A malformed address is not reported: its path counts as empty and becomes "/".
  const QUrl url(pathWithQuery, QUrl::StrictMode);
  QString path = url.isValid() ? url.path() : QString();
  if (path.isEmpty()) path = QStringLiteral("/");
  // "/set-password/" matches like "/set-password"; the size test keeps "/" itself from becoming
  // empty.
  if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  QMap<QString, QString> query;
  // A repeated key keeps its last value: "?email=a&email=b" gives "b".
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) query.insert(key, value);

  for (const RouteEntry& e : routes_) {
    if (e.redirectsToRoot) break;
    if (e.path(true) == path) {
      RouteObject route(e.name);
      route.queryParams = query;
      // "/" thus yields the same object as a path that matches nothing.
      if (e.name == QLatin1String(MainScaffold::kName)) route = MainScaffold();
      return route;
    }
    // "/" + a child's path: the parent opened on that child.
    for (const RouteEntry& child : e.children) {
      // "/patients-route" is found here as the child "patients-route". The initial child is passed
      // over because its path is empty.
      const QString childPath = child.path(false);
      if (!childPath.isEmpty() && path == QLatin1Char('/') + childPath)
        return MainScaffold({RouteObject(child.name)});
    }
  }
  return MainScaffold();
}

// For a signed-out user `MainScaffold` is redirected by `AuthGuard` to `LoginRoute`, which has no
// guards and is returned; `visited` then holds both names in that order. Names are appended, so a
// list passed in keeps its earlier content.
RouteObject RouteTable::resolve(RouteObject route, QStringList* visited) const {
  // Every redirect target of this table lands after at most two hops
  // (MainScaffold → NoOfficeRoute → LoginRoute); the limit only stops a
  // table that a later change might break.
  for (int hop = 0; hop < 8; ++hop) {
    if (visited) *visited << route.name;
    const RouteEntry* e = find(route.name);
    if (!e) return route;  // a page outside the table: no guards
    std::optional<RouteObject> redirect;
    for (const RouteGuard* guard : e->guards) {
      GuardDecision d = guard->onNavigation(route);
      if (d.redirect) {
        redirect = std::move(d.redirect);
        break;
      }
    }
    if (!redirect) return route;
    // The target replaces the route together with its arguments, and its own guards start from the
    // first one in the next round.
    route = std::move(*redirect);
  }
  log(QStringLiteral("⚠️ Navigation: zu viele Umleitungen, Anmeldung wird geöffnet"));
  return LoginRoute();
}

RouteObject RouteTable::withDefaults(RouteObject route) const {
  // Comes before the general rule because the entry of `LicenseRoute` has no factory.
  if (route.name == QLatin1String(LicenseRoute::kName) && !route.hasArgs()) return LicensesRoute();
  if (route.hasArgs()) return route;
  const RouteEntry* e = find(route.name);
  // "/invite-accepted?email=x" gets a record with "x" this way. The test for an empty factory is
  // needed, as calling one would throw.
  if (e && e->defaultArgs) route.args = e->defaultArgs(route.queryParams);
  return route;
}

// One table serves the whole process. The source looks the client up at each call, so a backend
// registered after the table was built is still seen; until then every guard that needs a session
// treats the user as signed out.
const RouteTable& appRouteTable() {
  static const RouteTable table([]() -> const AuthClient* {
    ServiceLocator& locator = ServiceLocator::instance();
    if (!locator.isRegistered<BackendClient>()) return nullptr;
    return &locator.get<BackendClient>()->auth();
  });
  return table;
}

}  // namespace tolvane::shell
