/*
 * Pins down the feature enumerations: their names, order and text forms, and the labels, codes and
 * lookups attached to some of them. The first test gathers each enumeration into a common record
 * through a template and then compares all records in one loop. The later tests take single
 * functions and check them with fixed values or small tables. Names, codes and order are compared
 * literally, so renaming or moving a value in the header fails here until the expectation is
 * changed as well.
 */
#include "model/FeatureEnums.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tolvane;

namespace {

// Expected texts contain umlauts, as in "Währung", so the literals are read as UTF-8. The plain
// ASCII names go through the same function.
QString featureText(const char* s) { return QString::fromUtf8(s); }

// Holds the result for one enumeration as plain texts. Each enumeration is a type of its own, so
// without this common form they could not share one vector and one loop.
struct Shape {
  QString typeName;
  // The number of values, written by hand next to the names. A value that is added or lost has to
  // be reflected in both places.
  std::size_t count;
  QStringList wantNames;  // the expected names, in declaration order
  QStringList names;      // as the enumeration declares them
  QStringList texts;      // text forms
};

// Reads everything from the enumeration E and pairs it with the expectation. E cannot be deduced
// from the arguments, so the caller names it in angle brackets. The checks inside run while the
// table is being built, before the loop of the test, which is why the count check prints the type
// name itself.
template <typename E>
Shape shape(const char* typeName, std::size_t count, const char* names) {
  // The names are split at each comma and nothing is trimmed, so a space after a comma would
  // become part of the next name. The long lists are adjacent literals that the compiler joins, so
  // a piece that continues on the next row must end with its comma; otherwise two names would run
  // together.
  Shape s{featureText(typeName), count, featureText(names).split(QLatin1Char(',')), {}, {}};
  EXPECT_EQ(enumValues<E>().size(), count) << typeName;
  // One pass fills both lists, so the same index in names and texts belongs to the same value.
  for (const E v : enumValues<E>()) {
    s.names.append(enumName(v));
    s.texts.append(enumText(v));
  }
  // The type name is compared as well, because it is the prefix of every text form in the table.
  // It can differ from the C++ name: SuggestionChoice reports "_SuggestionChoice".
  EXPECT_EQ(enumTypeName<E>(), s.typeName);
  return s;
}

}  // namespace

// Every feature enumeration with its values in declaration order.
TEST(FeatureEnums, ValuesInDeclarationOrderAndTextForms) {
  // Each row gives the type, its name as text, the number of values and the names in declaration
  // order. The order is part of the check: "camera,scanner,card,upload" fails if two values swap
  // places. The names are the reported ones, not the C++ identifiers, so double_ is listed as
  // "double". The table does not find enumerations by itself; a new one needs its own row here and
  // a higher total below.
  const std::vector<Shape> shapes = {
      shape<AppointmentFrequency>("AppointmentFrequency", 7,
                                  "everyTwoWeeks,everyThreeWeeks,weeklyOnce,weeklyTwice,weeklyThrice,"
                                  "weeklyFourTimes,weeklyFiveTimes"),
      shape<AppointmentConflictAction>("AppointmentConflictAction", 4, "transfer,cancelAll,ignore,abort"),
      shape<AppointmentIndicatorPriority>("AppointmentIndicatorPriority", 2, "critical,normal"),
      shape<AppointmentNameVariant>("AppointmentNameVariant", 4, "full,short,initials,initialsStacked"),
      shape<AppointmentViewSize>("AppointmentViewSize", 4, "l,m,s,xs"),
      shape<AppointmentTileMenuAction>("AppointmentTileMenuAction", 8,
                                       "quickView,copy,cut,changeStatus,createReport,cancel,editLabel,move"),
      shape<CalendarEntryType>(
          "CalendarEntryType", 5,
          "therapistBlocked,patientOld,patientAvailable,patientNew,appointmentSuggestion"),
      shape<DayPlanEntryKind>("DayPlanEntryKind", 2, "appointment,blocker"),
      shape<SlotContextMenuAction>("SlotContextMenuAction", 2, "paste,createBlocker"),
      shape<SlotCreateAction>("SlotCreateAction", 3, "patientAppointment,blocker,absence"),
      shape<SessionUnitsChoice>("SessionUnitsChoice", 2, "single,double"),
      shape<QuickViewKeyAction>("QuickViewKeyAction", 8,
                                "none,close,openDetail,stepUp,stepDown,stepLeft,stepRight,markCompleted"),
      shape<TherapistBlockReason>("TherapistBlockReason", 6,
                                  "past,appointment,absence,meeting,noWorkingHours,outsideWorkingHours"),
      shape<PracticeStatusKind>("PracticeStatusKind", 4, "positive,negative,planned,neutral"),
      shape<NoShowFeeState>("NoShowFeeState", 5, "none,open,invoiced,paid,billedWithPrescription"),
      shape<ExaminationStartSlot>("ExaminationStartSlot", 3, "none,complaintsTab,overview"),
      shape<SuggestionChoice>("_SuggestionChoice", 3, "cancel,selectedOnly,takeAll"),
      shape<PatientDetailTab>("PatientDetailTab", 5, "stammdaten,rezepte,anamnese,bilder,nachrichten"),
      shape<PatientWizardStep>("PatientWizardStep", 8,
                               "name,contact,noActivePrescription,prescriptionForm,prescriptions,treatments,"
                               "therapists,availability"),
      shape<WizardExitToFullForm>("WizardExitToFullForm", 2, "replaceWizard,returnToOpenDetail"),
      shape<ConsentStatus>("ConsentStatus", 3, "signed,outdated,unsigned"),
      shape<MediaEmailOutcome>("MediaEmailOutcome", 6, "sent,held,noEmail,tooLarge,messagingDisabled,failed"),
      shape<PatientImportField>(
          "PatientImportField", 18,
          "title,gender,firstName,lastName,fullName,birthDate,street,houseNumber,streetAndNumber,zip,city,"
          "phoneNumber,email,insuranceType,insuranceCompany,insuranceNumber,doctor,notes"),
      shape<GkvSpecialNeedKind>("GkvSpecialNeedKind", 2, "longTermNeed,specialPrescriptionNeed"),
      shape<PrescriptionStatus>("PrescriptionStatus", 7,
                                "current,openAppointments,future,billable,awaitingPayment,settled,closed"),
      shape<PrescriptionRequiredField>(
          "PrescriptionRequiredField", 18,
          "scan,date,numberOfAppointments,insuranceType,insuranceCompany,diagnosis,patientName,birthDate,"
          "patientAddress,doctor,doctorPhone,doctorAddress,gkvPrescriptionCategory,gkvCoPayment,gkvBsnr,"
          "gkvLanr,gkvIcd10,gkvDiagnosisGroup"),
      shape<PrescriptionContentView>("PrescriptionContentView", 3,
                                     "overview,appointments,otherPrescriptions"),
      shape<PrescriptionDetailsPart>("PrescriptionDetailsPart", 5,
                                     "all,sheetHeader,sheetInsurance,sheetMain,sheetDiagnosis"),
      shape<PrescriptionScanStatus>("PrescriptionScanStatus", 4,
                                    "recognized,ocrUnsupported,ocrImplausible,failed"),
      shape<PrescriptionScanFeedbackKind>("PrescriptionScanFeedbackKind", 3, "info,warning,error"),
      shape<PrescriptionAiScanFailure>("PrescriptionAiScanFailure", 2, "notAPrescription,serviceError"),
      shape<RemedyRole>("RemedyRole", 2, "primary,supplementary"),
      shape<DoctorConsultKind>("DoctorConsultKind", 2, "frequency,groupTherapy"),
      shape<CoPaymentPillState>("CoPaymentPillState", 2, "paid,open"),
      shape<GkvCrossCheckSeverity>("GkvCrossCheckSeverity", 2, "warning,info"),
      shape<GkvDeadlineSeverity>("GkvDeadlineSeverity", 3, "warning,expired,info"),
      shape<TreatmentConfirmationOutput>("TreatmentConfirmationOutput", 3, "email,download,print"),
      shape<InvoiceTabKind>("InvoiceTabKind", 7,
                            "abrechenbar,gkv,buendelung,warten,abgeschlossen,kontoeingaenge,einstellungen"),
      shape<InvoiceDocumentType>("InvoiceDocumentType", 4,
                                 "invoice,paymentReminder,dunningNotice,partialPayment"),
      shape<BillableReason>("BillableReason", 6,
                            "manual,manualOrphan,complete,stale,patientRequest,staleOrphan"),
      shape<PartialAssignChoice>("_PartialAssignChoice", 3, "cancel,assignOnly,assignAndNotify"),
      shape<HeldMailResponse>("HeldMailResponse", 3, "held,sentDirectly,none"),
      shape<AppointmentMailOutcome>(
          "AppointmentMailOutcome", 7,
          "sent,held,letterTask,noOpenAppointments,noContact,messagingDisabled,failed"),
      shape<CoPaymentRequestOutcome>("CoPaymentRequestOutcome", 5,
                                     "held,letter,missingAddress,suppressed,failed"),
      shape<GkvCoPaymentPdfKind>("GkvCoPaymentPdfKind", 3, "receipt,reminder,failedCollection"),
      shape<CardCheckoutOutcome>("CardCheckoutOutcome", 5,
                                 "successful,alreadyCollected,failed,cancelled,timedOut"),
      shape<BankImportField>("BankImportField", 12,
                             "bookingDate,amount,credit,debit,debitCreditMark,counterpartyName,payeeName,"
                             "purpose,counterpartyIban,valueDate,bookingText,currency"),
      shape<TreatmentBillingFilter>("TreatmentBillingFilter", 4, "all,gkv,bg,privateOnly"),
      shape<PdfSaveOutcome>("PdfSaveOutcome", 3, "saved,cancelled,failed"),
      shape<PdfPrintOutcome>("PdfPrintOutcome", 3, "handedOver,cancelled,invalid"),
      shape<Gkv302TestIndicator>("Gkv302TestIndicator", 3, "test,trial,live"),
      shape<GkvPayerRouteFailure>("GkvPayerRouteFailure", 3, "unknownPayer,noDecryptingPoint,stateRequired"),
      shape<GkvIssueSeverity>("GkvIssueSeverity", 3, "error,warning,info"),
      shape<GkvShipmentPageKind>("GkvShipmentPageKind", 5,
                                 "coverLetter,overview,paperInvoice,coverSheet,packingList"),
      shape<EmailBodyFormat>("EmailBodyFormat", 2, "plainText,html"),
      shape<EmailAttachmentKind>("EmailAttachmentKind", 4, "invoice,paymentReminder,dunning,partialPayment"),
      shape<EmailAppointmentStatus>("EmailAppointmentStatus", 4, "newAppointment,moved,canceled,none"),
      shape<PendingMailMode>("PendingMailMode", 3, "approval,review,newAppointments"),
      shape<RemoteMailState>("_RemoteMailState", 3, "pending,done,gone"),
      shape<RequestDecisionMailOutcome>("RequestDecisionMailOutcome", 4,
                                        "prepared,skipped,nothingToReport,failed"),
      shape<SignatureVerdict>("SignatureVerdict", 4, "signature,scribble,empty,unknown"),
      shape<SignatureFieldStatus>("SignatureFieldStatus", 4, "idle,checking,accepted,rejected"),
      shape<DocumentSigningBlock>("DocumentSigningBlock", 5,
                                  "unread,answersMissing,placeMissing,unsigned,verifying"),
      shape<DocumentBlockKind>("DocumentBlockKind", 6, "heading,bullet,paragraph,checkbox,yesNo,freeText"),
      shape<FeeAgreementKind>("FeeAgreementKind", 2, "fee,coPayment"),
      shape<FormDrawingPen>("FormDrawingPen", 2, "normal,pain"),
      shape<ExaminationFillErrorKind>("ExaminationFillErrorKind", 6,
                                      "network,rateLimited,tooLarge,noSpeech,forbidden,server"),
      shape<ExaminationRecordingPhase>("ExaminationRecordingPhase", 5,
                                       "ready,recording,paused,filling,failed"),
      shape<WorkingTimeSource>("WorkingTimeSource", 7,
                               "appointments,vacation,sickness,trainingPaid,holiday,manual,none"),
      shape<SlotLength>("SlotLength", 4, "minutes15,minutes20,minutes30,minutes60"),
      shape<DoubleSessionOption>("DoubleSessionOption", 2, "single,doubleOnly"),
      shape<AppointmentPrintFormatOption>("AppointmentPrintFormatOption", 4, "ask,a4,a5,a6"),
      shape<WeekendOption>("WeekendOption", 2, "allowed,notAllowed"),
      shape<BreakDisplayOption>("BreakDisplayOption", 2, "plain,asAbsence"),
      shape<WorkingTimeApprovalOption>("WorkingTimeApprovalOption", 2, "adminCloses,approvalRequired"),
      shape<RoomManagementOption>("RoomManagementOption", 2, "enabled,disabled"),
      shape<HomeVisitsOption>("HomeVisitsOption", 2, "enabled,disabled"),
      shape<OnlineBookingOption>("OnlineBookingOption", 3, "off,confirm,instant"),
      shape<LetterStationeryOption>("LetterStationeryOption", 2, "generated,ownStationery"),
      shape<LetterSenderLineOption>("LetterSenderLineOption", 2, "shown,hidden"),
      shape<ActiveAccessType>("ActiveAccessType", 4, "none,authenticatedUser,localUser,therapist"),
      shape<PinVerificationResult>("PinVerificationResult", 5,
                                   "success,missingPin,invalidPin,unavailable,forbidden"),
      shape<HeartbeatSignOutDecision>("HeartbeatSignOutDecision", 3,
                                      "signOut,clearSignOutFields,keepSignOutFields"),
      shape<LoginScreenState>("LoginScreenState", 5,
                              "initial,sendingLink,emailSent,password,registrationSent"),
      shape<LockResumeAction>("LockResumeAction", 3, "none,check,forceRestart"),
      shape<MainNavItemType>(
          "MainNavItemType", 9,
          "calendar,patients,therapists,invoice,communication,statistics,leistungen,office,profile"),
      shape<MainNavBadgeTone>("MainNavBadgeTone", 4, "error,success,warning,medium"),
      shape<GlobalShortcut>("GlobalShortcut", 8,
                            "back,help,terminplaner,waitlist,calendarToday,patients,aiScanner,lock"),
      shape<DialogAlertKind>("DialogAlertKind", 2, "message,panel"),
      shape<DividerWeight>("DividerWeight", 2, "regular,light"),
      shape<Surface>("Surface", 2, "dark,light"),
      shape<IconTileSize>("IconTileSize", 4, "xs,s,m,l"),
      shape<HintBubbleSide>("HintBubbleSide", 5,
                            "rightOfTarget,leftOfTarget,belowTarget,aboveTarget,centerOfTarget"),
      shape<CaptureSource>("CaptureSource", 4, "camera,scanner,card,upload"),
      shape<CardReaderError>(
          "CardReaderError", 6,
          "unsupportedPlatform,noReader,noCard,notAHealthCard,unreadableData,communicationFailed"),
      shape<OnboardingStep>("OnboardingStep", 22,
                            "welcome,privacy,startMode,practice,salutation,billing,noShowFee,letterhead,"
                            "duration,slotLength,calendarOptions,homeVisits,onlineBooking,team,therapists,"
                            "workingHours,pin,import,calendarImport,bankConnect,domainConnect,done"),
      shape<StartMode>("StartMode", 2, "demo,own"),
      shape<BillingChoice>("BillingChoice", 3, "both,privateOnly,statutoryOnly"),
      shape<OnlineBookingChoice>("OnlineBookingChoice", 3, "off,withConfirmation,instant"),
      shape<TeamChoice>("TeamChoice", 2, "solo,team"),
      shape<OnboardingImportPhase>("OnboardingImportPhase", 4, "idle,mapping,importing,finished"),
      shape<StatisticsAgeGroup>("StatisticsAgeGroup", 11,
                                "all,age0to5,age5to15,age15to25,age25to35,age35to45,age45to55,age55to65,"
                                "age65to75,age75to85,age86plus"),
      shape<StatisticsGender>("StatisticsGender", 4, "all,male,female,diverse"),
      shape<StatisticsTimeRange>("StatisticsTimeRange", 5,
                                 "all,last30Days,last3Months,last6Months,last12Months"),
      shape<FinanceTimeRange>("FinanceTimeRange", 4, "months3,months6,months12,months24"),
      shape<TolTargetKind>("TolTargetKind", 6, "button,field,toggle,tab,tile,text"),
      shape<TolMood>("TolMood", 3, "idle,thinking,talking"),
      shape<TolCorner>("TolCorner", 4, "topLeft,topRight,bottomLeft,bottomRight"),
      shape<TolObstructionKind>("TolObstructionKind", 2, "bottomBar,dock"),
      shape<TolMotion>("TolMotion", 24,
                       "bowNod,bowDoubleNod,bowTilt,bowCurtsy,joyJump,joyDoubleHop,joyWiggle,fridayDance,"
                       "errorStartle,errorFlinch,errorScratch,openBulb,doneConfetti,doneCheck,waveHand,"
                       "waveHop,wavePeek,yawnStretch,yawnSleepy,reconnected,sadTear,sadDroop,sadSigh,salute"),
      shape<TolBadgeKind>("TolBadgeKind", 5, "exclamation,question,bulb,check,wifi"),
      shape<TolDragStyle>("TolDragStyle", 2, "dangle,kick"),
      shape<TolMassageStyle>("TolMassageStyle", 4, "knead,thumb,stroke,tap"),
      shape<TolReplyMood>("TolReplyMood", 2, "happy,sad"),
  };
  // The total catches a row that is removed by accident, which the loop alone would not notice. It
  // has to be changed together with the table.
  EXPECT_EQ(shapes.size(), 114u);
  for (const Shape& s : shapes) {
    // The trace names the enumeration, since the checks below are the same for each row.
    SCOPED_TRACE(s.typeName.toStdString());
    // Comparing the lists as a whole covers spelling, order and number in one step.
    EXPECT_EQ(s.names, s.wantNames);
    // The list of names has a signed size while the count is unsigned, hence the conversion before
    // comparing.
    EXPECT_EQ(s.names.size(), qsizetype(s.count));
    for (qsizetype i = 0; i < s.names.size(); ++i) {
      // The text form is the prefix and the value's name; never a label.
      EXPECT_EQ(s.texts[i], s.typeName + QLatin1Char('.') + s.wantNames[i]);
    }
  }
}

// Spells out complete text forms as literals, where the table test puts them together from prefix
// and name. The rows include the forms in which the C++ identifier and the text differ.
TEST(FeatureEnums, EdgeCasesOfTheText) {
  EXPECT_EQ(enumText(TolMassageStyle::stroke), featureText("TolMassageStyle.stroke"));
  // The leading underscore belongs to the text form although the C++ type is written without it.
  EXPECT_EQ(enumText(SuggestionChoice::takeAll), featureText("_SuggestionChoice.takeAll"));
  EXPECT_EQ(enumText(AppointmentConflictAction::cancelAll), featureText("AppointmentConflictAction.cancelAll"));
  // double and unsigned are C++ keywords, so the identifiers carry a trailing underscore. The text
  // form must drop it.
  EXPECT_EQ(enumText(SessionUnitsChoice::double_), featureText("SessionUnitsChoice.double"));
  EXPECT_EQ(enumText(ConsentStatus::unsigned_), featureText("ConsentStatus.unsigned"));
  // The list of values starts with the first declared value and ends with the last, so front and
  // back are enough to notice a shift at either end.
  EXPECT_EQ(enumValues<AppointmentPrintFormatOption>().front(), AppointmentPrintFormatOption::ask);
  EXPECT_EQ(enumValues<FinanceTimeRange>().front(), FinanceTimeRange::months3);
  EXPECT_EQ(enumValues<OnboardingStep>().front(), OnboardingStep::welcome);
  EXPECT_EQ(enumValues<OnboardingStep>().back(), OnboardingStep::done);
  // Same-named values of different enumerations are distinct types.
  static_assert(!std::is_same_v<BillingChoice, InsuranceScope>);
  // Both enumerations have a value called "both". The bare name cannot tell them apart, while the
  // text form can, because its prefix is the type name. Anything that mixes values of several
  // enumerations needs the text form.
  EXPECT_EQ(enumName(BillingChoice::both), enumName(InsuranceScope::both));
  EXPECT_NE(enumText(BillingChoice::both), enumText(InsuranceScope::both));
}

// Labels are the German wording and are independent of the value names: the tab rezepte is shown
// as "Rezepte / Termine", and the source manual as "Bearbeitet". A reworded label therefore leaves
// names and text forms as they are.
TEST(FeatureEnumAttributes, Labels) {
  EXPECT_EQ(label(PatientDetailTab::rezepte), featureText("Rezepte / Termine"));
  EXPECT_EQ(label(PatientDetailTab::bilder), featureText("Bilder / Videos / Dokumente"));
  EXPECT_EQ(label(EmailAttachmentKind::partialPayment), featureText("Restzahlung"));
  EXPECT_EQ(label(WorkingTimeSource::trainingPaid), featureText("Fortbildung"));
  EXPECT_EQ(label(WorkingTimeSource::manual), featureText("Bearbeitet"));
  EXPECT_EQ(label(WorkingTimeSource::appointments), featureText("Aus Terminen"));
  // An empty label is a valid result here: the source none has no wording, so code that shows
  // labels has to cope with an empty text.
  EXPECT_TRUE(label(WorkingTimeSource::none).isEmpty());
  EXPECT_EQ(label(BankImportField::payeeName), featureText("Name Empfänger (bei Ausgängen)"));
  EXPECT_EQ(label(BankImportField::currency), featureText("Währung"));
  // The key is the value's own name, not its label, so it does not change with the wording.
  EXPECT_EQ(bankImportKey(BankImportField::debitCreditMark), featureText("debitCreditMark"));
  EXPECT_EQ(bankImportFieldFromKey(featureText("counterpartyIban")), BankImportField::counterpartyIban);
  // A key must match in full. "iban" is only the tail of "counterpartyIban" and gives no value,
  // not the nearest field.
  EXPECT_EQ(bankImportFieldFromKey(featureText("iban")), std::nullopt);
  // These loops run over all values, so a field added to either enumeration without a label fails
  // here even when nobody writes a check for it.
  for (const auto f : enumValues<BankImportField>()) EXPECT_FALSE(label(f).isEmpty());
  for (const auto f : enumValues<PrescriptionRequiredField>()) EXPECT_FALSE(label(f).isEmpty());
}

// Some required fields are reported by their label and the others are not. isListedByLabel makes
// that choice, and missingFieldLabels is expected to follow it.
TEST(FeatureEnumAttributes, PrescriptionRequiredFields) {
  using F = PrescriptionRequiredField;
  EXPECT_EQ(label(F::scan), featureText("Rezept-Scan"));
  EXPECT_EQ(label(F::gkvIcd10), featureText("ICD-10"));
  EXPECT_EQ(label(F::gkvDiagnosisGroup), featureText("Diagnosegruppe"));
  // Collecting from enumValues keeps declaration order, so the expected list below has to be in
  // that order too.
  QList<F> flagged;
  for (const F f : enumValues<F>()) {
    if (isListedByLabel(f)) flagged.append(f);
  }
  // Exactly these six are flagged. Giving another field the flag, or taking it away, changes this
  // list and the labels reported as missing.
  EXPECT_EQ(flagged,
            (QList<F>{F::date, F::insuranceCompany, F::patientName, F::birthDate, F::doctor, F::gkvIcd10}));
  // Five fields go in and two labels come out: scan, diagnosis and gkvBsnr are not flagged and
  // drop out silently. The result keeps the order of the input, so "Hauptarzt" stands before
  // "Datum" although date is declared before doctor.
  EXPECT_EQ(missingFieldLabels({F::scan, F::doctor, F::diagnosis, F::date, F::gkvBsnr}),
            (QStringList{featureText("Hauptarzt"), featureText("Datum")}));
  // No missing field gives an empty list.
  EXPECT_TRUE(missingFieldLabels({}).isEmpty());
}

// The three indicators have separate codes, but test and trial share the file name prefix "T". The
// prefix therefore separates live from the rest and nothing more; telling test from trial takes
// the code.
TEST(FeatureEnumAttributes, Gkv302TestIndicator) {
  using T = Gkv302TestIndicator;
  EXPECT_EQ(unbCode(T::test), featureText("0"));
  EXPECT_EQ(unbCode(T::trial), featureText("1"));
  EXPECT_EQ(unbCode(T::live), featureText("2"));
  EXPECT_EQ(fileNamePrefix(T::test), featureText("T"));
  EXPECT_EQ(fileNamePrefix(T::trial), featureText("T"));
  EXPECT_EQ(fileNamePrefix(T::live), featureText("E"));
  // Each billing phase maps to the indicator of the same name. All three are checked, since a
  // mix-up of live and test would change both the code and the prefix.
  EXPECT_EQ(gkv302TestIndicatorOf(GkvBillingPhase::live), T::live);
  EXPECT_EQ(gkv302TestIndicatorOf(GkvBillingPhase::trial), T::trial);
  EXPECT_EQ(gkv302TestIndicatorOf(GkvBillingPhase::test), T::test);
}

TEST(FeatureEnumAttributes, EmailBodyFormat) {
  // A body counts as HTML once it contains something shaped like a tag, at the start or further
  // in. In "a < b > c" a space follows the bracket and in "<1>" a digit, so both stay plain text.
  // "<p" is never closed and stays plain as well. A line break inside a tag does no harm, as
  // "<div\nclass=x>" shows. An empty body is plain text.
  const std::vector<std::pair<const char*, EmailBodyFormat>> cases = {
      {"Hallo", EmailBodyFormat::plainText},   {"", EmailBodyFormat::plainText},
      {"<p>Hallo</p>", EmailBodyFormat::html}, {"  Text <b>fett</b> mehr", EmailBodyFormat::html},
      {"<br>", EmailBodyFormat::html},         {"a < b > c", EmailBodyFormat::plainText},
      {"<1>", EmailBodyFormat::plainText},     {"<div\nclass=x>", EmailBodyFormat::html},
      {"<p", EmailBodyFormat::plainText},
  };
  // The body itself is printed on failure, since the rows have no separate name.
  for (const auto& [body, want] : cases) EXPECT_EQ(emailBodyFormatOf(featureText(body)), want) << body;
}

// A known form type decides the kind of agreement by itself; the flag is used only when the text
// gives no form type.
TEST(FeatureEnumAttributes, FeeAgreementKind) {
  using K = FeeAgreementKind;
  EXPECT_EQ(feeAgreementTitle(K::fee), featureText("Honorarvereinbarung"));
  EXPECT_EQ(feeAgreementTitle(K::coPayment), featureText("Zuzahlungsvereinbarung"));
  // In the first eight rows the flag points the other way on purpose: "statutory" with false still
  // gives coPayment and "private" with true still gives fee. For an absent, unknown or empty text
  // the flag decides, true for coPayment and false for fee. The dentist form falls on the
  // co-payment side, in line with isStatutoryFormType, which accepts it, and unlike isGkvFormType,
  // which does not. Spaces, capitals and underscores in the text are accepted.
  const std::vector<std::tuple<std::optional<QString>, bool, K>> cases = {
      {featureText("statutory"), false, K::coPayment},
      {featureText("Statutory Blanko"), false, K::coPayment},
      {featureText("dentist"), false, K::coPayment},
      {featureText("discharge_management"), false, K::coPayment},
      {featureText("private"), true, K::fee},
      {featureText("professional_association"), true, K::fee},
      {featureText("other"), true, K::fee},
      {featureText("bundeswehr"), true, K::fee},
      {std::nullopt, true, K::coPayment},
      {std::nullopt, false, K::fee},
      {featureText("unknown"), true, K::coPayment},
      {featureText(""), false, K::fee},
  };
  // The flag is not part of the trace. The two rows without a text share the same trace and differ
  // only in the expected kind.
  for (const auto& [text, flag, want] : cases) {
    SCOPED_TRACE(text.value_or(featureText("(none)")).toStdString());
    EXPECT_EQ(feeAgreementKindFor(text, flag), want);
  }
}

// Groups small lookups that have no table of their own: pen codes, divider sizes and icon tile
// sizes.
TEST(FeatureEnumAttributes, PenSizesAndMotions) {
  EXPECT_EQ(penCode(FormDrawingPen::pain), featureText("pain"));
  EXPECT_EQ(formDrawingPenFromCode(featureText("pain")), FormDrawingPen::pain);
  // The code is compared with its case, and whatever does not match becomes normal, as does an
  // absent code. The lookup returns a pen in each of these cases, so a caller has no failure to
  // handle. It also means that a misspelled pain pen turns into a normal one without notice.
  EXPECT_EQ(formDrawingPenFromCode(featureText("Pain")), FormDrawingPen::normal);
  EXPECT_EQ(formDrawingPenFromCode(std::nullopt), FormDrawingPen::normal);

  EXPECT_EQ(dividerMetrics(DividerWeight::regular).height, 16);
  EXPECT_EQ(dividerMetrics(DividerWeight::regular).inset, 16);
  // The light divider is lower but has the larger inset, so the two numbers do not grow together.
  EXPECT_EQ(dividerMetrics(DividerWeight::light).height, 9);
  EXPECT_EQ(dividerMetrics(DividerWeight::light).inset, 32);

  // The four numbers are matched by position: side, icon size, corner radius, text size. Tile s,
  // for example, has side 36, icon 20, radius 11 and text 12. Another order in a row would compare
  // the wrong sizes with each other.
  const std::vector<std::pair<IconTileSize, std::array<double, 4>>> tiles = {
      {IconTileSize::xs, {28, 16, 8, 11}},
      {IconTileSize::s, {36, 20, 11, 12}},
      {IconTileSize::m, {44, 24, 13, 13}},
      {IconTileSize::l, {60, 30, 18, 18}},
  };
  for (const auto& [size, want] : tiles) {
    SCOPED_TRACE(enumText(size).toStdString());
    const IconTileMetrics m = iconTileMetrics(size);
    // Exact comparison works for these doubles because the expected sizes are whole numbers, which
    // a double holds without rounding.
    EXPECT_EQ(m.side, want[0]);
    EXPECT_EQ(m.iconSize, want[1]);
    EXPECT_EQ(m.cornerRadius, want[2]);
    EXPECT_EQ(m.textSize, want[3]);
  }
  // The text weight is one constant outside the metrics, so it does not vary with the tile size.
  EXPECT_EQ(kIconTileTextWeight, 600);
}
