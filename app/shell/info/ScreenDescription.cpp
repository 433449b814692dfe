#include "shell/info/ScreenDescription.h"

#include "shell/ProcessState.h"
#include "shell/routing/Navigator.h"
#include "shell/scaffold/MainScaffold.h"

#include <QHash>

namespace tolvane::shell {

QString screenDescriptionFor(const QString& routeName) {
  static const QHash<QString, QString> descriptions = {
      {QStringLiteral("MainScaffold"), QStringLiteral("Hauptansicht")},
      {QStringLiteral("CalendarRoute"), QStringLiteral("Kalender / Termine")},
      {QStringLiteral("AppointmentDetailRoute"), QStringLiteral("Termin-Detail")},
      {QStringLiteral("AddAppointmentFinderRoute"), QStringLiteral("Termin-Finder (Termin anlegen)")},
      {QStringLiteral("AppointmentsWithoutPrescriptionRoute"), QStringLiteral("Termine ohne Rezept")},
      {QStringLiteral("PatientsRoute"), QStringLiteral("Patienten")},
      {QStringLiteral("PatientDetailRoute"), QStringLiteral("Patient-Detail")},
      {QStringLiteral("PatientSelectionRoute"), QStringLiteral("Patientenauswahl")},
      {QStringLiteral("PatientDocumentsRoute"), QStringLiteral("Patientendokumente")},
      {QStringLiteral("PatientImageViewerRoute"), QStringLiteral("Bildansicht")},
      {QStringLiteral("PatientAnamneseRoute"), QStringLiteral("Anamnese")},
      {QStringLiteral("PatientFormOverviewRoute"), QStringLiteral("Fragebogen-Übersicht")},
      {QStringLiteral("PatientQuestionnaireRoute"), QStringLiteral("Fragebogen")},
      {QStringLiteral("PatientQuestionnaireCompleteRoute"), QStringLiteral("Fragebogen abgeschlossen")},
      {QStringLiteral("ComplaintsRoute"), QStringLiteral("Beschwerden")},
      {QStringLiteral("CreateComplaintRoute"), QStringLiteral("Beschwerde erstellen")},
      {QStringLiteral("BodyMapRoute"), QStringLiteral("Body-Map (Schmerzbereiche)")},
      {QStringLiteral("PrescriptionDetailRoute"), QStringLiteral("Rezept-Detail")},
      {QStringLiteral("TherapistsRoute"), QStringLiteral("Therapeuten")},
      {QStringLiteral("TherapistDetailRoute"), QStringLiteral("Therapeut-Detail")},
      {QStringLiteral("InvoiceRoute"), QStringLiteral("Abrechnung")},
      {QStringLiteral("InvoiceDetailRoute"), QStringLiteral("Rechnungsdetail")},
      {QStringLiteral("InvoiceEditorRoute"), QStringLiteral("Rechnung bearbeiten")},
      {QStringLiteral("BankTransactionDetailRoute"), QStringLiteral("Kontoeingang-Detail")},
      {QStringLiteral("BankApiDebugRoute"), QStringLiteral("Bank-API (Debug)")},
      {QStringLiteral("StatisticsRoute"), QStringLiteral("Statistik")},
      {QStringLiteral("OfficeRoute"), QStringLiteral("Praxis-Einstellungen")},
      {QStringLiteral("OfficeDetailRoute"), QStringLiteral("Praxis-Details")},
      {QStringLiteral("AddOrUpdateTreatmentRoute"), QStringLiteral("Behandlung anlegen/bearbeiten")},
      {QStringLiteral("ServiceBlockEditorRoute"), QStringLiteral("Leistungsblock bearbeiten")},
      {QStringLiteral("CommunicationRoute"), QStringLiteral("Nachrichten")},
      {QStringLiteral("EmailTemplateDetailRoute"), QStringLiteral("E-Mail-Vorlage")},
      {QStringLiteral("ProfileRoute"), QStringLiteral("Profil")},
      {QStringLiteral("PrivacyRoute"), QStringLiteral("Datenschutz")},
      {QStringLiteral("ReportRoute"), QStringLiteral("Bericht")},
      {QStringLiteral("PdfViewerRoute"), QStringLiteral("PDF-Ansicht")},
      {QStringLiteral("LicensesRoute"), QStringLiteral("Lizenzen")},
      {QStringLiteral("LicenseRoute"), QStringLiteral("Lizenz")},
      {QStringLiteral("LoginRoute"), QStringLiteral("Anmeldung")},
      {QStringLiteral("NoOfficeRoute"), QStringLiteral("Keine Praxis")},
  };
  const auto found = descriptions.constFind(routeName);
  if (found != descriptions.constEnd()) return *found;
  if (routeName.endsWith(QLatin1String("Route"))) return routeName.chopped(5);
  return routeName;
}

QString describeCurrentScreen() {
  const QString unknown = QStringLiteral("unbekannt");
  Navigator* navigator = appRouter().navigator();
  if (!navigator) navigator = rootNavigator();
  if (!navigator) return unknown;
  const RouteObject* top = navigator->topRoute();
  if (!top) return unknown;
  QString name = top->name;
  // Inside the main scaffold the active tab's page is the screen.
  if (auto* scaffold = qobject_cast<MainScaffoldPage*>(navigator->topPage())) {
    const int index = scaffold->activeIndex();
    if (index >= 0 && index < scaffold->visibleItems().size() && scaffold->pageAt(index))
      name = scaffold->visibleItems().at(index).routeName;
  }
  if (name.trimmed().isEmpty()) return unknown;
  return screenDescriptionFor(name);
}

}  // namespace tolvane::shell
