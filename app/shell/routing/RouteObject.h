#pragma once
// What a caller hands the navigator to open a screen: the route's name
// (the class name of the route), its shared immutable argument record (none
// for routes without one), path parameters (always empty), query
// parameters (only `LoginRoute` and `InviteAcceptedRoute` carry `email`),
// the fragment (empty) and, for `MainScaffold` only, the initial child
// routes (its tab).
//
// There is one class per route: `PatientDetailRoute(PatientDetailRouteArgs{…})`
// builds the route object with its record; a route whose record is
// optional can be built without one and then carries the default record.
// Route objects are values; the classes add nothing but their constructor.

#include "shell/routing/RouteArgs.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <typeinfo>

namespace tolvane::shell {

// A route's argument record behind one untyped handle: its text form and
// its equality, whatever record it holds.
class RouteArgsHandle {
 public:
  virtual ~RouteArgsHandle() = default;
  virtual QString toString() const = 0;
  virtual bool equals(const RouteArgsHandle& other) const = 0;
  virtual const std::type_info& recordType() const = 0;
};

template <class Args>
class TypedRouteArgs final : public RouteArgsHandle {
 public:
  explicit TypedRouteArgs(Args args) : args_(std::move(args)) {}
  const Args& args() const { return args_; }
  QString toString() const override { return args_.toString(); }
  bool equals(const RouteArgsHandle& other) const override {
    auto* typed = dynamic_cast<const TypedRouteArgs<Args>*>(&other);
    return typed && typed->args_ == args_;
  }
  const std::type_info& recordType() const override { return typeid(Args); }

 private:
  Args args_;
};

template <class Args>
std::shared_ptr<const RouteArgsHandle> shareRouteArgs(Args args) {
  return std::make_shared<const TypedRouteArgs<Args>>(std::move(args));
}

struct RouteObject {
  QString name;
  std::shared_ptr<const RouteArgsHandle> args;
  QMap<QString, QString> pathParams;
  QMap<QString, QString> queryParams;
  QString fragment;
  QList<RouteObject> initialChildren;

  RouteObject() = default;
  explicit RouteObject(QString routeName, std::shared_ptr<const RouteArgsHandle> record = nullptr)
      : name(std::move(routeName)), args(std::move(record)) {}

  bool hasArgs() const { return bool(args); }
  // The record when it is of type Args, else null.
  template <class Args>
  const Args* argsAs() const {
    auto* typed = dynamic_cast<const TypedRouteArgs<Args>*>(args.get());
    return typed ? &typed->args() : nullptr;
  }

  // Name, record (by its equality), parameters, fragment and children.
  bool operator==(const RouteObject& other) const;
  // "PatientDetailRoute(PatientDetailRouteArgs{…})", or the bare name.
  QString toString() const;
};

// ---------------------------------------------------------------------------
// The routes. Plain routes carry no record; the others take theirs, with a
// default where the record is optional.

#define TOLVANE_PLAIN_ROUTE(Name)                          \
  struct Name : RouteObject {                              \
    static constexpr const char* kName = #Name;            \
    Name() : RouteObject(QStringLiteral(#Name)) {}         \
  };

#define TOLVANE_ROUTE_WITH_OPTIONAL_ARGS(Name)                                                         \
  struct Name : RouteObject {                                                                          \
    static constexpr const char* kName = #Name;                                                        \
    using Args = Name##Args;                                                                           \
    explicit Name(Name##Args record = {}) : RouteObject(QStringLiteral(#Name), shareRouteArgs(std::move(record))) {} \
  };

#define TOLVANE_ROUTE_WITH_ARGS(Name)                                                              \
  struct Name : RouteObject {                                                                      \
    static constexpr const char* kName = #Name;                                                    \
    using Args = Name##Args;                                                                       \
    explicit Name(Name##Args record) : RouteObject(QStringLiteral(#Name), shareRouteArgs(std::move(record))) {} \
  };

// The e-mail goes into the query parameter `email` as well.
struct LoginRoute : RouteObject {
  static constexpr const char* kName = "LoginRoute";
  using Args = LoginRouteArgs;
  explicit LoginRoute(std::optional<QString> initialEmail = std::nullopt);
};

struct InviteAcceptedRoute : RouteObject {
  static constexpr const char* kName = "InviteAcceptedRoute";
  using Args = InviteAcceptedRouteArgs;
  explicit InviteAcceptedRoute(std::optional<QString> email = std::nullopt);
};

// Opens on `initialChildren` (one child route), none: on the calendar.
struct MainScaffold : RouteObject {
  static constexpr const char* kName = "MainScaffold";
  explicit MainScaffold(QList<RouteObject> children = {});
};

TOLVANE_PLAIN_ROUTE(SetPasswordRoute)
TOLVANE_ROUTE_WITH_ARGS(LicenseRoute)
TOLVANE_PLAIN_ROUTE(LicensesRoute)
TOLVANE_PLAIN_ROUTE(PrivacyRoute)
TOLVANE_PLAIN_ROUTE(TermsRoute)
TOLVANE_PLAIN_ROUTE(OwnWorkingTimeRoute)
TOLVANE_PLAIN_ROUTE(NoOfficeRoute)
TOLVANE_ROUTE_WITH_OPTIONAL_ARGS(PatientDetailRoute)
TOLVANE_ROUTE_WITH_OPTIONAL_ARGS(PatientWizardRoute)
TOLVANE_PLAIN_ROUTE(BodyMapRoute)
TOLVANE_ROUTE_WITH_ARGS(ComplaintsRoute)
TOLVANE_ROUTE_WITH_ARGS(CreateComplaintRoute)
TOLVANE_ROUTE_WITH_ARGS(PatientImageViewerRoute)
TOLVANE_ROUTE_WITH_ARGS(AppointmentDetailRoute)
TOLVANE_PLAIN_ROUTE(AppointmentRequestsRoute)
TOLVANE_PLAIN_ROUTE(WaitlistRoute)
TOLVANE_PLAIN_ROUTE(AiScannerRoute)
TOLVANE_PLAIN_ROUTE(GkvStammdatenImportRoute)
TOLVANE_ROUTE_WITH_OPTIONAL_ARGS(WaitlistEntryRoute)
TOLVANE_ROUTE_WITH_ARGS(ReportRoute)
TOLVANE_ROUTE_WITH_ARGS(TherapyReportRoute)
TOLVANE_ROUTE_WITH_ARGS(ExaminationRecordingRoute)
TOLVANE_ROUTE_WITH_ARGS(ExaminationReviewRoute)
TOLVANE_ROUTE_WITH_ARGS(EmailTemplateDetailRoute)
TOLVANE_PLAIN_ROUTE(StatisticsRoute)
TOLVANE_ROUTE_WITH_OPTIONAL_ARGS(PatientSelectionRoute)
TOLVANE_PLAIN_ROUTE(AppointmentsWithoutPrescriptionRoute)
TOLVANE_ROUTE_WITH_ARGS(AddAppointmentFinderRoute)
TOLVANE_ROUTE_WITH_ARGS(PrescriptionDetailRoute)
TOLVANE_ROUTE_WITH_ARGS(TherapistDetailRoute)
TOLVANE_ROUTE_WITH_ARGS(ShiftScheduleRoute)
TOLVANE_ROUTE_WITH_OPTIONAL_ARGS(AddOrUpdateTreatmentRoute)
TOLVANE_ROUTE_WITH_OPTIONAL_ARGS(AnamnesisFormEditorRoute)
TOLVANE_ROUTE_WITH_ARGS(PracticeDocumentEditorRoute)
TOLVANE_ROUTE_WITH_OPTIONAL_ARGS(ServiceBlockEditorRoute)
TOLVANE_ROUTE_WITH_ARGS(BankTransactionDetailRoute)
TOLVANE_ROUTE_WITH_OPTIONAL_ARGS(InvoiceEditorRoute)
TOLVANE_ROUTE_WITH_ARGS(InvoiceDetailRoute)
TOLVANE_ROUTE_WITH_ARGS(PatientFormOverviewRoute)
TOLVANE_ROUTE_WITH_ARGS(PatientQuestionnaireRoute)
TOLVANE_ROUTE_WITH_ARGS(PatientAnamneseRoute)
TOLVANE_ROUTE_WITH_ARGS(PatientDocumentsRoute)
TOLVANE_PLAIN_ROUTE(PatientQuestionnaireCompleteRoute)
TOLVANE_ROUTE_WITH_OPTIONAL_ARGS(OfficeDetailRoute)
TOLVANE_ROUTE_WITH_ARGS(PdfViewerRoute)
TOLVANE_PLAIN_ROUTE(BankApiDebugRoute)

// The main scaffold's children (StatisticsRoute serves both levels).
TOLVANE_PLAIN_ROUTE(CalendarRoute)
TOLVANE_PLAIN_ROUTE(PatientsRoute)
TOLVANE_PLAIN_ROUTE(TherapistsRoute)
TOLVANE_PLAIN_ROUTE(InvoiceRoute)
TOLVANE_PLAIN_ROUTE(CommunicationRoute)
TOLVANE_PLAIN_ROUTE(LeistungenRoute)
TOLVANE_PLAIN_ROUTE(OfficeRoute)
TOLVANE_PLAIN_ROUTE(ProfileRoute)

#undef TOLVANE_PLAIN_ROUTE
#undef TOLVANE_ROUTE_WITH_OPTIONAL_ARGS
#undef TOLVANE_ROUTE_WITH_ARGS

}  // namespace tolvane::shell
