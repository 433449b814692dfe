/*
 * Checks how enumerations are turned into stored texts, read back and labelled, and how a role's
 * permissions are worked out from a JSON document. Two templates do the broad work: one encodes
 * whole enumerations with storedName and decodes them with the matching reader, the other feeds in
 * unknown texts and expects the default. Further tests pin literal texts and try the readers that
 * forgive case, blanks or separators. The last group starts from defaultPermissions, applies a
 * document through RolePermissions::forRole and compares the resulting sets.
 */
#include "model/StoredEnums.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <vector>

using namespace tolvane;

namespace {

// Decodes the literal as UTF-8, which the labels with umlauts, such as "Zu spät abgesagt", depend
// on.
QString storedText(const char* s) { return QString::fromUtf8(s); }

// Every value encodes to a distinct text that reads back as the value.
template <typename E, typename Decode>
void expectRoundTrip(Decode decode) {
  SCOPED_TRACE(enumTypeName<E>().toStdString());
  // Collects the texts already used. If two values shared a text, the reader could return only one
  // of them for it.
  QSet<QString> seen;
  for (const E v : enumValues<E>()) {
    const auto stored = storedName(v);
    SCOPED_TRACE(enumName(v).toStdString());
    // storedName returns a plain QString for some enumerations and an optional for others, where a
    // value may have no text at all. The checks for empty and repeated texts apply only to the
    // plain kind; for the optional kind the decoding below has to show that values stay apart.
    if constexpr (std::is_same_v<std::decay_t<decltype(stored)>, QString>) {
      EXPECT_FALSE(stored.isEmpty());
      EXPECT_FALSE(seen.contains(stored));
      seen.insert(stored);
    }
    // The explicit optional accepts both kinds of result. A value stored without a text, such as
    // NoShowFeeOption::off, arrives as nullopt and must come back through the reader's default.
    const auto back = decode(std::optional<QString>(stored));
    // Readers with a default return the value itself, the others return an optional that is empty
    // for unknown texts.
    if constexpr (std::is_same_v<std::decay_t<decltype(back)>, E>) {
      EXPECT_EQ(back, v);
    } else {
      // Guards the dereference below. A failed ASSERT leaves only this helper, so the calling test
      // goes on with its next enumeration.
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(*back, v);
    }
  }
}

// Unrecognised, empty and missing texts give the default.
template <typename E, typename Decode, typename Want>
void expectFallback(Decode decode, Want want, std::vector<const char*> texts) {
  // The wanted result has a type parameter of its own because it is a plain value for readers with
  // a default and an empty optional for the rest.
  SCOPED_TRACE(enumTypeName<E>().toStdString());
  EXPECT_EQ(decode(std::nullopt), want) << "missing";
  // A null QString inside a filled optional is a different input from nullopt, and both have to
  // give the same result.
  EXPECT_EQ(decode(std::optional<QString>(QString())), want) << "null text";
  EXPECT_EQ(decode(std::optional<QString>(QStringLiteral(""))), want) << "empty";
  for (const char* t : texts) EXPECT_EQ(decode(std::optional<QString>(storedText(t))), want) << t;
}

}  // namespace

// A new enumeration with a stored text needs a line here. The readers are passed as function
// pointers, so each must be callable with a single optional text.
TEST(StoredEnums, EveryEnumerationRoundTripsItsStoredTexts) {
  expectRoundTrip<AppointmentStatus>(appointmentStatusFromStored);
  expectRoundTrip<AppointmentType>(appointmentTypeFromStored);
  expectRoundTrip<PrescriptionFormType>(prescriptionFormTypeFromStored);
  expectRoundTrip<InsuranceType>(insuranceTypeFromStored);
  expectRoundTrip<GenderType>(genderTypeFromStored);
  expectRoundTrip<TitleType>(titleTypeFromStored);
  expectRoundTrip<Salutation>(salutationFromStored);
  expectRoundTrip<SalutationPolicy>(salutationPolicyFromStored);
  expectRoundTrip<UserRole>(userRoleFromStored);
  expectRoundTrip<AbsenceReason>(absenceReasonFromStored);
  expectRoundTrip<SchedulingMode>(schedulingModeFromStored);
  expectRoundTrip<AppointmentDurationPreset>(appointmentDurationPresetFromStored);
  // This reader has a second parameter with a default value. Default arguments are lost when a
  // function is called through a pointer, so the lambda supplies the one-argument form.
  expectRoundTrip<InsuranceScope>(
      [](const std::optional<QString>& t) { return insuranceScopeFromStored(t); });
  expectRoundTrip<NoShowFeeOption>(noShowFeeOptionFromStored);
  expectRoundTrip<PrescriptionScanEngine>(prescriptionScanEngineFromStored);
  expectRoundTrip<AppointmentPrintFormat>(appointmentPrintFormatFromStored);
  expectRoundTrip<GkvBillingPhase>(gkvBillingPhaseFromStored);
  expectRoundTrip<GkvFederalState>(gkvFederalStateFromStored);
  expectRoundTrip<GkvCertificateStatus>(gkvCertificateStatusFromStored);
  expectRoundTrip<GkvPrescriptionCategory>(gkvPrescriptionCategoryFromStored);
  expectRoundTrip<GkvInterruptionMark>(gkvInterruptionMarkFromStored);
  expectRoundTrip<GkvCoPaymentStatus>(gkvCoPaymentStatusFromStored);
  expectRoundTrip<GkvInsuredStatus>(gkvInsuredStatusFromStored);
  expectRoundTrip<AnamnesisFormKind>(anamnesisFormKindFromStored);
  expectRoundTrip<ExaminationPatientGender>(examinationPatientGenderFromStored);
  expectRoundTrip<AnamnesisFieldType>(anamnesisFieldTypeFromStored);
  expectRoundTrip<AnamnesisDrawingTemplate>(anamnesisDrawingTemplateFromStored);
  expectRoundTrip<WorkingTimeKind>(workingTimeKindFromStored);
  expectRoundTrip<CalendarViewMode>(calendarViewModeFromStored);
  expectRoundTrip<TolHintLevel>(tolHintLevelFromStored);
  // TherapistRole is stored as a list.
  for (const TherapistRole r : enumValues<TherapistRole>()) {
    // The reader returns a list even for a single role, which does not fit the helper above, so
    // the one-element list is compared directly.
    EXPECT_EQ(therapistRolesFromStored(storedName(r)), QList<TherapistRole>{r});
  }
}

// UserRole and InsuranceScope are not covered here but in tests of their own further down, since
// the first falls back to a named constant and the second to a default that depends on an
// argument.
TEST(StoredEnums, UnrecognisedEmptyOrMissingTextsGiveTheDefault) {
  using std::nullopt;
  // This enumeration stores its texts in camel case, canceledLate, so the spelling with an
  // underscore is as unknown as a wrong capital or a trailing blank.
  expectFallback<AppointmentStatus>(appointmentStatusFromStored, AppointmentStatus::planned,
                                    {"Completed", "completed ", "x", "canceled_late"});
  // Outer blanks and capitals are forgiven for this type, but the blank inside "sport therapie" is
  // not.
  expectFallback<AppointmentType>(appointmentTypeFromStored, AppointmentType::physiotherapie,
                                  {"massage", "sport therapie"});
  // The reader ignores separators, so "_-" and a text of blanks leave nothing to match and must
  // give no form type. "statutory x" shows that matching the beginning is not enough.
  expectFallback<PrescriptionFormType>(prescriptionFormTypeFromStored, std::optional<PrescriptionFormType>(),
                                       {"statutory x", "privat", "   ", "_-"});
  // Unlike the form type above, this reader wants the exact text: a capital or a leading blank
  // already makes it unknown.
  expectFallback<InsuranceType>(insuranceTypeFromStored, std::optional<InsuranceType>(),
                                {"Private", "self_payer", " law"});
  expectFallback<GenderType>(genderTypeFromStored, std::optional<GenderType>(), {"Male", "m"});
  expectFallback<TitleType>(titleTypeFromStored, std::optional<TitleType>(), {"Dr", "prof_dr"});
  expectFallback<Salutation>(salutationFromStored, std::optional<Salutation>(), {"ask", "du"});
  expectFallback<SalutationPolicy>(salutationPolicyFromStored, SalutationPolicy::informal, {"sie", "x"});
  // "Sonstiges" is the stored text of other, so it gives the same result as a real fallback.
  // "Fortbildung" alone does not say whether the training is paid and is therefore not matched to
  // either kind.
  expectFallback<AbsenceReason>(absenceReasonFromStored, AbsenceReason::other,
                                {"Sonstiges", "kein Grund angegeben", "Fortbildung"});
  expectFallback<SchedulingMode>(schedulingModeFromStored, SchedulingMode::fixed, {"rooster", "shift"});
  // The stored form is always_hour. Neither the enumerator's spelling nor a trailing blank is
  // accepted.
  expectFallback<AppointmentDurationPreset>(appointmentDurationPresetFromStored,
                                            AppointmentDurationPreset::alwaysHalfHour,
                                            {"Always_Hour", "alwaysHour", "always_hour "});
  // off is stored as a missing text, so the word "off" gives this value only by way of the
  // default.
  expectFallback<NoShowFeeOption>(noShowFeeOptionFromStored, NoShowFeeOption::off,
                                  {"Fixed", "off", " percent"});
  expectFallback<PrescriptionScanEngine>(prescriptionScanEngineFromStored, PrescriptionScanEngine::ai,
                                         {"OCR", "ocr "});
  expectFallback<AppointmentPrintFormat>(appointmentPrintFormatFromStored,
                                         std::optional<AppointmentPrintFormat>(), {"a3", "DIN A4"});
  expectFallback<GkvBillingPhase>(gkvBillingPhaseFromStored, GkvBillingPhase::trial, {"Live", "production"});
  // The accepted range is 1 to 16, with one digit or padded to two. "001" is refused for its third
  // digit although its number would be in range.
  expectFallback<GkvFederalState>(gkvFederalStateFromStored, std::optional<GkvFederalState>(),
                                  {"0", "17", "00", "001", "Berlin"});
  // The enumerator's name is not the stored text, which is key_generated. It still yields this
  // value because keyGenerated is the default.
  expectFallback<GkvCertificateStatus>(gkvCertificateStatusFromStored, GkvCertificateStatus::keyGenerated,
                                       {"Certified", "keyGenerated"});
  expectFallback<GkvPrescriptionCategory>(gkvPrescriptionCategoryFromStored,
                                          std::optional<GkvPrescriptionCategory>(), {"followUp", "Initial"});
  expectFallback<GkvInterruptionMark>(gkvInterruptionMarkFromStored, std::optional<GkvInterruptionMark>(),
                                      {"X", "TK"});
  expectFallback<GkvCoPaymentStatus>(gkvCoPaymentStatusFromStored, std::optional<GkvCoPaymentStatus>(),
                                     {"Liable", "free"});
  // Digits count only as a single status digit or as a number of seven or eight digits that starts
  // with one. "7000000" has a fitting length but the wrong first digit, and "112345678" has nine
  // digits.
  expectFallback<GkvInsuredStatus>(gkvInsuredStatusFromStored, std::optional<GkvInsuredStatus>(),
                                   {"12", "2", "  ", "7000000", "112345678"});
  expectFallback<AnamnesisFormKind>(anamnesisFormKindFromStored, AnamnesisFormKind::anamnesis,
                                    {"Examination", "exam"});
  // Like off above, all has no stored text, so the word "all" is simply an unknown text that falls
  // back to it.
  expectFallback<ExaminationPatientGender>(examinationPatientGenderFromStored, ExaminationPatientGender::all,
                                           {"Female", "all", "diverse"});
  expectFallback<AnamnesisFieldType>(anamnesisFieldTypeFromStored, AnamnesisFieldType::text,
                                     {"Textarea", "checkbox"});
  // The stored text is vaginal_anorectal. The camel case name is not recognised and therefore
  // turns into body, a different drawing.
  expectFallback<AnamnesisDrawingTemplate>(anamnesisDrawingTemplateFromStored, AnamnesisDrawingTemplate::body,
                                           {"vaginalAnorectal", "Anorectal"});
  expectFallback<WorkingTimeKind>(workingTimeKindFromStored, WorkingTimeKind::work, {"Vacation", "holiday"});
  expectFallback<CalendarViewMode>(calendarViewModeFromStored, std::optional<CalendarViewMode>(),
                                   {"Week", "month"});
  expectFallback<TolHintLevel>(tolHintLevelFromStored, TolHintLevel::normal, {"Off", "never"});
}

// Pins the texts as literals. A round trip alone would still pass if writer and reader changed
// together, while rows saved earlier would no longer be understood.
TEST(StoredEnums, StoredTextsAreTheTextsOfTheTable) {
  EXPECT_EQ(storedName(AppointmentStatus::canceledLate), storedText("canceledLate"));
  EXPECT_EQ(storedName(PrescriptionFormType::statutoryBlanko), storedText("statutory_blanko"));
  // The enumerator ends in an underscore because private is a C++ keyword; the stored text has
  // none.
  EXPECT_EQ(storedName(PrescriptionFormType::private_), storedText("private"));
  EXPECT_EQ(storedName(PrescriptionFormType::professionalAssociation), storedText("professional_association"));
  EXPECT_EQ(storedName(InsuranceType::private_), storedText("private"));
  EXPECT_EQ(storedName(TherapistRole::sportTherapist), storedText("sport_therapist"));
  // The stored text cannot be derived from the enumerator's name: the "On" in the name is missing
  // from it.
  EXPECT_EQ(storedName(OfficePermission::changeAppointmentTimesOnMobile),
            storedText("change_appointment_times_mobile"));
  EXPECT_EQ(storedName(OfficePermission::moveAppointmentsToPrescription),
            storedText("move_appointments_to_prescription"));
  // Absence reasons are stored as German wording, blanks included, so changing this wording would
  // change stored data and not just a display text.
  EXPECT_EQ(storedName(AbsenceReason::trainingUnpaid), storedText("Fortbildung unbezahlt"));
  EXPECT_EQ(storedName(AbsenceReason::other), storedText("Sonstiges"));
  EXPECT_EQ(storedName(AppointmentDurationPreset::always15Minutes), storedText("always_15_minutes"));
  EXPECT_EQ(storedName(AppointmentDurationPreset::alwaysHalfHour), storedText("always_half_hour"));
  EXPECT_EQ(storedName(InsuranceScope::statutoryOnly), storedText("statutory_only"));
  // Having no text is a valid stored form here and must not turn into an empty string.
  EXPECT_EQ(storedName(NoShowFeeOption::off), std::nullopt);
  EXPECT_EQ(storedName(NoShowFeeOption::percent), storedText("percent"));
  // The state is always written with two digits in these cases, even though the reader also takes
  // "7" for "07".
  EXPECT_EQ(storedName(GkvFederalState::schleswigHolstein), storedText("01"));
  EXPECT_EQ(storedName(GkvFederalState::rheinlandPfalz), storedText("07"));
  EXPECT_EQ(storedName(GkvFederalState::thueringen), storedText("16"));
  EXPECT_EQ(storedName(GkvCertificateStatus::keyGenerated), storedText("key_generated"));
  EXPECT_EQ(storedName(GkvPrescriptionCategory::outsideRegularCase), storedText("outside_regular_case"));
  EXPECT_EQ(storedName(GkvInterruptionMark::vacation), storedText("F"));
  // The stored digits are codes and not positions in the enumeration; "2", for instance, belongs
  // to no value and is refused by the reader.
  EXPECT_EQ(storedName(GkvInsuredStatus::family), storedText("3"));
  EXPECT_EQ(storedName(GkvInsuredStatus::pensioner), storedText("5"));
  EXPECT_EQ(storedName(ExaminationPatientGender::all), std::nullopt);
  EXPECT_EQ(storedName(ExaminationPatientGender::male), storedText("male"));
  EXPECT_EQ(storedName(AnamnesisDrawingTemplate::vaginalAnorectal), storedText("vaginal_anorectal"));
  // Hint kinds keep camel case in storage, unlike the underscore spelling of the permissions
  // above.
  EXPECT_EQ(storedName(TolHintKind::whatsNew), storedText("whatsNew"));
}

TEST(StoredEnums, ValueOrderAndTextForm) {
  // The counts have to be raised when a value is added. For permissions, the size check on the
  // admin's set further down must follow as well.
  EXPECT_EQ(enumValues<AppointmentStatus>().size(), 7u);
  EXPECT_EQ(enumValues<OfficePermission>().size(), 14u);
  EXPECT_EQ(enumValues<GkvFederalState>().size(), 16u);
  EXPECT_EQ(enumValues<GermanFederalState>().size(), 16u);
  EXPECT_EQ(enumValues<TolHintKind>().size(), 8u);
  // Indexes start at 0, so admin is 0 and receptionist, as the third value, is 2.
  EXPECT_EQ(enumIndex(UserRole::receptionist), 2);
  EXPECT_EQ(enumValues<UserRole>().front(), UserRole::admin);
  // This form puts the type name before the value and is separate from the stored text. The
  // underscore of private_ is dropped here too.
  EXPECT_EQ(enumText(AppointmentStatus::canceledLate), storedText("AppointmentStatus.canceledLate"));
  EXPECT_EQ(enumText(InsuranceType::private_), storedText("InsuranceType.private"));
  EXPECT_EQ(enumText(UserRole::receptionist), storedText("UserRole.receptionist"));
  EXPECT_EQ(enumText(GermanFederalState::mecklenburgWesternPomerania),
            storedText("GermanFederalState.mecklenburgWesternPomerania"));
}

TEST(StoredEnums, Labels) {
  EXPECT_EQ(label(AppointmentStatus::canceledLate), storedText("Zu spät abgesagt"));
  EXPECT_EQ(label(AppointmentStatus::requested), storedText("Anfrage"));
  EXPECT_EQ(label(AppointmentType::heilpraktiker), storedText("Heilpraktiker"));
  EXPECT_EQ(label(AppointmentPrintFormat::a6), storedText("DIN A6"));
  EXPECT_EQ(subtitle(AppointmentPrintFormat::a6), storedText("Postkartengröße"));
  EXPECT_EQ(label(PrescriptionScanEngine::ocr), storedText("Texterkennung (OCR)"));
  EXPECT_EQ(label(GkvBillingPhase::test), storedText("Testdatei (nur Prüfung)"));
  EXPECT_EQ(label(GkvFederalState::badenWuerttemberg), storedText("Baden-Württemberg"));
  EXPECT_EQ(label(GkvFederalState::thueringen), storedText("Thüringen"));
  EXPECT_EQ(label(GkvFederalState::mecklenburgVorpommern), storedText("Mecklenburg-Vorpommern"));
  EXPECT_EQ(label(AnamnesisFormKind::examination), storedText("Untersuchungsbogen"));
  EXPECT_EQ(pluralLabel(AnamnesisFormKind::anamnesis), storedText("Anamnesebögen"));
  EXPECT_EQ(label(ExaminationPatientGender::male), storedText("Nur Männer"));
  EXPECT_EQ(label(AnamnesisFieldType::yesno), storedText("Ja/Nein"));
  EXPECT_EQ(label(AnamnesisFieldType::drawing), storedText("Zeichnung"));
  EXPECT_EQ(label(AnamnesisDrawingTemplate::body), storedText("Körper"));
  // EXPECT_DOUBLE_EQ tolerates the last few bits, so the ratio may be computed and need not be
  // this very literal.
  EXPECT_DOUBLE_EQ(aspectRatio(AnamnesisDrawingTemplate::body), 0.7272727272727273);
  EXPECT_DOUBLE_EQ(aspectRatio(AnamnesisDrawingTemplate::anorectal), 1.1);
  EXPECT_EQ(label(WorkingTimeKind::sickness), storedText("Krank"));
  EXPECT_EQ(label(TolHintLevel::rarely), storedText("Seltener"));
  // The label repeats the stored digit 3, so the two have to be kept in step.
  EXPECT_EQ(label(GkvInsuredStatus::family), storedText("3 – Familienversichert"));
  EXPECT_EQ(label(OfficePermission::backofficeTabs), storedText("Abrechnung, Statistik und Praxis"));
  EXPECT_EQ(label(OfficePermission::officeSettings), storedText("Einstellungen ändern"));
  EXPECT_EQ(
      description(OfficePermission::changeAppointmentTimesOnMobile),
      storedText("Termine auch auf iPad, Tablet oder Handy erstellen, verschieben oder absagen — ohne dieses Recht "
        "nur am Rechner."));
  EXPECT_EQ(description(OfficePermission::manageAbsences),
            storedText("Abwesenheiten für Kollegen anlegen und Anträge übernehmen. Ohne dieses Recht werden eigene "
              "Abwesenheiten nur beantragt."));
  // Covers permissions not named above: a new one without a label, or with a description that does
  // not end in a full stop, fails here.
  for (const OfficePermission p : enumValues<OfficePermission>()) {
    EXPECT_FALSE(label(p).isEmpty());
    EXPECT_TRUE(description(p).endsWith(QLatin1Char('.')));
  }
}

// ---------------------------------------------------------------------------
// Readers with tolerant rules.

struct TextCase {
  const char* text;
  // Using an index instead of an enumerator keeps this struct free of template parameters, so
  // tables for different enumerations can share it.
  int want;  // index of the expected value, -1 for none
};

template <typename E, typename Decode>
void runCases(Decode decode, const std::vector<TextCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The declared optional also takes a reader that returns a plain value, so runCases works with
    // both kinds of reader.
    const std::optional<E> got = decode(std::optional<QString>(storedText(c.text)));
    // The negative marker has to be handled before the casts below, where -1 would become a huge
    // unsigned number.
    if (c.want < 0) {
      EXPECT_EQ(got, std::nullopt);
    } else {
      // Stops before an index beyond the end is used. As an ASSERT it also skips the remaining
      // cases of this table.
      ASSERT_LT(static_cast<std::size_t>(c.want), enumValues<E>().size());
      EXPECT_EQ(got, enumValues<E>()[static_cast<std::size_t>(c.want)]);
    }
  }
}

TEST(StoredEnumReaders, Folded) {
  // Appointment status is the strict exception in this test: capitals and blanks that the other
  // readers here forgive make it fall back to planned.
  EXPECT_EQ(appointmentStatusFromStored(storedText("completed")), AppointmentStatus::completed);
  EXPECT_EQ(appointmentStatusFromStored(storedText("Completed")), AppointmentStatus::planned);
  EXPECT_EQ(appointmentStatusFromStored(storedText("completed ")), AppointmentStatus::planned);
  EXPECT_EQ(appointmentTypeFromStored(storedText(" SportTherapie ")), AppointmentType::sporttherapie);
  EXPECT_EQ(appointmentTypeFromStored(storedText("Heilpraktiker")), AppointmentType::heilpraktiker);
  EXPECT_EQ(salutationFromStored(storedText(" Formal ")), Salutation::formal);
  EXPECT_EQ(salutationPolicyFromStored(storedText("ASK")), SalutationPolicy::ask);
  EXPECT_EQ(absenceReasonFromStored(storedText("URLAUB")), AbsenceReason::vacation);
  // Outer blanks and capitals are ignored, but the inner blank is part of the stored text and
  // stays significant.
  EXPECT_EQ(absenceReasonFromStored(storedText(" fortbildung Bezahlt ")), AbsenceReason::trainingPaid);
  // An unknown reason is not preserved: once read and written again, "Elternzeit" has become
  // "Sonstiges".
  EXPECT_EQ(storedName(absenceReasonFromStored(storedText("Elternzeit"))), storedText("Sonstiges"));
  EXPECT_EQ(schedulingModeFromStored(storedText(" Roster")), SchedulingMode::roster);
  EXPECT_EQ(appointmentPrintFormatFromStored(storedText(" A5 ")), AppointmentPrintFormat::a5);
  EXPECT_EQ(gkvInterruptionMarkFromStored(storedText(" k ")), GkvInterruptionMark::illness);
  EXPECT_EQ(anamnesisFormKindFromStored(storedText(" examination ")), AnamnesisFormKind::examination);
  EXPECT_EQ(examinationPatientGenderFromStored(storedText(" female")), ExaminationPatientGender::female);
}

TEST(StoredEnumReaders, PrescriptionFormType) {
  using P = PrescriptionFormType;
  // Blanks, underscores, hyphens and capitals make no difference, so the four spellings of
  // statutory blanko meet in one value. What remains must match completely, which is why an
  // additional "x" gives no result.
  runCases<P>(prescriptionFormTypeFromStored,
              {
                  {"statutory", enumIndex(P::statutory)},
                  {"statutoryBlanko", enumIndex(P::statutoryBlanko)},
                  {"statutory_blanko", enumIndex(P::statutoryBlanko)},
                  {"Statutory Blanko", enumIndex(P::statutoryBlanko)},
                  {"statutory-blanko", enumIndex(P::statutoryBlanko)},
                  {"Discharge-Management", enumIndex(P::dischargeManagement)},
                  {" PROFESSIONAL_association ", enumIndex(P::professionalAssociation)},
                  {"private", enumIndex(P::private_)},
                  {"bundeswehr", enumIndex(P::bundeswehr)},
                  {"statutory blanko x", -1},
                  {"", -1},
                  {"kasse", -1},
              });
}

TEST(StoredEnumReaders, TherapistRoles) {
  using R = TherapistRole;
  // The text is split at commas, and parts are trimmed and compared without regard to case. The
  // unknown "masseur" is skipped without discarding the roles around it, so it would be gone after
  // writing the list back.
  EXPECT_EQ(therapistRolesFromStored(storedText("heilpraktiker, Sport_Therapist , masseur")),
            (QList<R>{R::heilpraktiker, R::sportTherapist}));
  EXPECT_EQ(therapistRolesFromStored(std::nullopt), QList<R>{});
  EXPECT_EQ(therapistRolesFromStored(storedText("")), QList<R>{});
  EXPECT_EQ(therapistRolesFromStored(storedText(",,")), QList<R>{});
  // Writing drops the repeated role and keeps the order of first appearance. The result has no
  // blanks after the commas, although the reader allows them.
  EXPECT_EQ(storedTherapistRoles({R::sportTherapist, R::physiotherapist, R::sportTherapist}),
            storedText("sport_therapist,physiotherapist"));
  // An empty list is written as a missing value and not as an empty text; the reader turns either
  // of them into an empty list.
  EXPECT_EQ(storedTherapistRoles({}), std::nullopt);
}

TEST(StoredEnumReaders, UserRoleNeverDefaultsToAdmin) {
  // Folding blanks and capitals applies to "admin" as well, but the match must be complete:
  // "administrator" begins with admin and still gets the lowest role.
  const std::vector<std::pair<std::optional<QString>, UserRole>> cases = {
      {storedText("admin"), UserRole::admin},
      {storedText(" Admin "), UserRole::admin},
      {storedText("therapist"), UserRole::therapist},
      {storedText(" Receptionist "), UserRole::receptionist},
      // Missing or unknown roles read as the least-privileged role, never as admin.
      {std::nullopt, kLeastPrivilegedRole},
      {storedText(""), kLeastPrivilegedRole},
      {storedText("administrator"), kLeastPrivilegedRole},
      {storedText("root"), kLeastPrivilegedRole},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text.value_or(storedText("(missing)")).toStdString());
    EXPECT_EQ(userRoleFromStored(text), want);
  }
  // The least-privileged role holds no right that the other non-admin role lacks.
  const PermissionSet least = defaultPermissions(kLeastPrivilegedRole);
  // One pass compares the role with itself and cannot fail; the other does the real check. With 3
  // default rights for the therapist and 11 for the receptionist, only the therapist can meet this
  // condition.
  for (const UserRole other : {UserRole::therapist, UserRole::receptionist}) {
    for (const OfficePermission p : least.values()) EXPECT_TRUE(defaultPermissions(other).contains(p));
  }
  EXPECT_NE(kLeastPrivilegedRole, UserRole::admin);
}

TEST(StoredEnumReaders, InsuranceScopeDefaultDependsOnStatutoryBilling) {
  // A recognised text decides on its own. The second argument matters only when the text is
  // missing or unknown, and leaving it out has the same effect as true.
  EXPECT_EQ(insuranceScopeFromStored(storedText(" Statutory_Only ")), InsuranceScope::statutoryOnly);
  EXPECT_EQ(insuranceScopeFromStored(std::nullopt), InsuranceScope::both);
  EXPECT_EQ(insuranceScopeFromStored(std::nullopt, true), InsuranceScope::both);
  EXPECT_EQ(insuranceScopeFromStored(std::nullopt, false), InsuranceScope::privateOnly);
  EXPECT_EQ(insuranceScopeFromStored(storedText("x"), false), InsuranceScope::privateOnly);
  // A stored "both" stays in force even though the flag is false, so the flag is a default and not
  // a limit.
  EXPECT_EQ(insuranceScopeFromStored(storedText("both"), false), InsuranceScope::both);
}

TEST(StoredEnumReaders, Salutation) {
  // The person's own salutation wins over the policy, as the last case shows. Without one, only
  // the formal policy gives formal; ask has no answer to go by and is treated as informal.
  EXPECT_EQ(effectiveSalutation(std::nullopt, SalutationPolicy::formal), Salutation::formal);
  EXPECT_EQ(effectiveSalutation(std::nullopt, SalutationPolicy::ask), Salutation::informal);
  EXPECT_EQ(effectiveSalutation(std::nullopt, SalutationPolicy::informal), Salutation::informal);
  EXPECT_EQ(effectiveSalutation(Salutation::informal, SalutationPolicy::formal), Salutation::informal);
}

TEST(StoredEnumReaders, GkvFederalState) {
  using S = GkvFederalState;
  // The text is read as a number after trimming, so "7" and "07" are the same state. The whole
  // text must be numeric: "7a" is refused and not cut down to 7.
  runCases<S>(gkvFederalStateFromStored, {
                                             {"7", enumIndex(S::rheinlandPfalz)},
                                             {"07", enumIndex(S::rheinlandPfalz)},
                                             {" 5 ", enumIndex(S::nordrheinWestfalen)},
                                             {"11", enumIndex(S::berlin)},
                                             {"16", enumIndex(S::thueringen)},
                                             {"1", enumIndex(S::schleswigHolstein)},
                                             {"17", -1},
                                             {"0", -1},
                                             {"7a", -1},
                                         });
  // An empty gkv_state falls back to the state of the postal code (10115 -> berlin).
  EXPECT_EQ(resolveGkvFederalState(storedText(""), GermanFederalState::berlin), S::berlin);
  // With neither a stored code nor a postal code state there is nothing to derive from, so the
  // result stays empty and no state is assumed.
  EXPECT_EQ(resolveGkvFederalState(std::nullopt, std::nullopt), std::nullopt);
  // A valid stored code wins over the postal code: "09" gives bayern although the fallback says
  // berlin.
  EXPECT_EQ(resolveGkvFederalState(storedText("09"), GermanFederalState::berlin), S::bayern);
  // The two enumerations name the same states differently, for example hesse and hessen, so the
  // pairs are written out instead of being compared by name.
  const std::vector<std::pair<GermanFederalState, S>> mapping = {
      {GermanFederalState::badenWuerttemberg, S::badenWuerttemberg},
      {GermanFederalState::bavaria, S::bayern},
      {GermanFederalState::berlin, S::berlin},
      {GermanFederalState::brandenburg, S::brandenburg},
      {GermanFederalState::bremen, S::bremen},
      {GermanFederalState::hamburg, S::hamburg},
      {GermanFederalState::hesse, S::hessen},
      {GermanFederalState::lowerSaxony, S::niedersachsen},
      {GermanFederalState::mecklenburgWesternPomerania, S::mecklenburgVorpommern},
      {GermanFederalState::northRhineWestphalia, S::nordrheinWestfalen},
      {GermanFederalState::rhinelandPalatinate, S::rheinlandPfalz},
      {GermanFederalState::saarland, S::saarland},
      {GermanFederalState::saxony, S::sachsen},
      {GermanFederalState::saxonyAnhalt, S::sachsenAnhalt},
      {GermanFederalState::schleswigHolstein, S::schleswigHolstein},
      {GermanFederalState::thuringia, S::thueringen},
  };
  // Forces this table to grow with the enumeration. Without it, a state missing from the table
  // would go unchecked.
  ASSERT_EQ(mapping.size(), enumValues<GermanFederalState>().size());
  for (const auto& [g, s] : mapping) EXPECT_EQ(gkvFederalStateOf(g), s) << enumText(g).toStdString();
}

TEST(StoredEnumReaders, GkvInsuredStatus) {
  using I = GkvInsuredStatus;
  // Separators are removed before the digits are counted: "5 123456" and "3.000-000" become seven
  // digits and take their status from the first, while "3 0000000 0" becomes nine and is refused,
  // as are the six digits of "500000". Words are searched for within the text without regard to
  // case. If several occur, family and pensioner win over member, so "Mitglied Familie" is family.
  runCases<I>(gkvInsuredStatusFromStored, {
                                              {"1", enumIndex(I::member)},
                                              {"3", enumIndex(I::family)},
                                              {"5", enumIndex(I::pensioner)},
                                              {" 5 ", enumIndex(I::pensioner)},
                                              {"5 123456", enumIndex(I::pensioner)},
                                              {"5/123456", enumIndex(I::pensioner)},
                                              {"1000000", enumIndex(I::member)},
                                              {"30000000", enumIndex(I::family)},
                                              {"3.000-000", enumIndex(I::family)},
                                              {"3 0000000 0", -1},
                                              {"500000", -1},
                                              {"12", -1},
                                              {"2", -1},
                                              {"Familienversichert", enumIndex(I::family)},
                                              {"RENTNER", enumIndex(I::pensioner)},
                                              {"Mitglied", enumIndex(I::member)},
                                              {"Mitglied Familie", enumIndex(I::family)},
                                              {"rentner mitglied", enumIndex(I::pensioner)},
                                              {"privat", -1},
                                              {"", -1},
                                          });
}

// ---------------------------------------------------------------------------
// Role permissions.

namespace {

// Repeated entries collapse, and the order of the arguments has no influence on comparisons.
PermissionSet setOf(std::initializer_list<OfficePermission> ps) {
  PermissionSet s;
  for (const auto p : ps) s.insert(p);
  return s;
}

}  // namespace

TEST(RolePermissionsTest, Defaults) {
  using P = OfficePermission;
  EXPECT_EQ(RolePermissions::adminDefault().role, UserRole::admin);
  // 14 is the number of OfficePermission values checked earlier, so the admin holds the full set.
  EXPECT_EQ(RolePermissions::adminDefault().permissions.size(), 14);
  // The null pointer stands for a missing document, so what comes back are the role's plain
  // defaults.
  const PermissionSet therapist = RolePermissions::forRole(UserRole::therapist, nullptr).permissions;
  EXPECT_EQ(therapist,
            setOf({P::changeAppointmentTimes, P::changeAppointmentTimesOnMobile, P::editTherapistImage}));
  const PermissionSet receptionist = RolePermissions::forRole(UserRole::receptionist, nullptr).permissions;
  // 11 of 14 rights leaves exactly three out. The next three checks name them, which fixes the
  // whole set without listing it.
  EXPECT_EQ(receptionist.size(), 11);
  EXPECT_FALSE(receptionist.contains(P::createTherapists));
  EXPECT_FALSE(receptionist.contains(P::financeStatistics));
  EXPECT_FALSE(receptionist.contains(P::officeSettings));
  EXPECT_TRUE(receptionist.contains(P::deletePrescriptions));
}

struct PermissionCase {
  const char* name;
  UserRole role;
  const char* document;                   // JSON text; nullptr = no document
  // Expectations are written as differences from the defaults, so a case needs changing only when
  // a default right it depends on changes.
  std::vector<OfficePermission> added;    // beyond the role's defaults
  std::vector<OfficePermission> removed;  // from the role's defaults
};

TEST(RolePermissionsTest, Resolution) {
  using P = OfficePermission;
  using R = UserRole;
  // A boolean under the role's own entry sets the right, and null or a missing key keeps the
  // default. Other kinds of value count as false, so even the text "true" grants nothing.
  // delete_records also decides deletePrescriptions unless delete_prescriptions is present: with
  // true there and false here, only deleteRecords is lost. Key names are case-sensitive, and
  // unknown ones have no effect.
  const std::vector<PermissionCase> cases = {
      {"no document", R::receptionist, nullptr, {}, {}},
      {"empty document", R::receptionist, "{}", {}, {}},
      {"document not an object", R::receptionist, "[1,2]", {}, {}},
      {"admin entry ignored", R::admin, R"({"admin":{"office_settings":false}})", {}, {}},
      {"other role's entry", R::receptionist, R"({"therapist":{"view_history":true}})", {}, {}},
      {"therapist widened", R::therapist, R"({"therapist":{"view_history":true}})", {P::viewHistory}, {}},
      {"delete_records false removes both",
       R::receptionist,
       R"({"receptionist":{"delete_records":false}})",
       {},
       {P::deleteRecords, P::deletePrescriptions}},
      {"own key wins over delete_records",
       R::receptionist,
       R"({"receptionist":{"delete_prescriptions":true,"delete_records":false}})",
       {},
       {P::deleteRecords}},
      {"delete_records true grants both to a therapist",
       R::therapist,
       R"({"therapist":{"delete_records":true}})",
       {P::deleteRecords, P::deletePrescriptions},
       {}},
      {"example document",
       R::receptionist,
       R"({"receptionist":{"finance_statistics":true,"delete_records":false},"therapist":{"view_history":true}})",
       {P::financeStatistics},
       {P::deleteRecords, P::deletePrescriptions}},
      {"unknown keys ignored",
       R::receptionist,
       R"({"receptionist":{"fly":true,"Office_Settings":true}})",
       {},
       {}},
      {"null permission counts as missing",
       R::receptionist,
       R"({"receptionist":{"view_history":null}})",
       {},
       {}},
      {"null role entry counts as missing", R::receptionist, R"({"receptionist":null})", {}, {}},
      // Fail-closed changes: malformed values never grant a right.
      {"text \"false\" denies",
       R::receptionist,
       R"({"receptionist":{"view_history":"false"}})",
       {},
       {P::viewHistory}},
      {"text \"true\" denies", R::therapist, R"({"therapist":{"view_history":"true"}})", {}, {}},
      {"number denies",
       R::receptionist,
       R"({"receptionist":{"manage_absences":1}})",
       {},
       {P::manageAbsences}},
      {"malformed delete_records denies deletePrescriptions",
       R::receptionist,
       R"({"receptionist":{"delete_records":"no"}})",
       {},
       {P::deleteRecords, P::deletePrescriptions}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds the expected set from the same defaults that forRole starts with. The test above pins
    // those defaults, so a wrong default is reported there and not here.
    PermissionSet want = defaultPermissions(c.role);
    for (const auto p : c.added) want.insert(p);
    for (const auto p : c.removed) want.remove(p);
    // The null pointer must be sorted out before parsing. It becomes an empty optional, which is a
    // different input from the empty document "{}".
    const std::optional<Json> doc = c.document ? std::optional<Json>(Json::parse(c.document)) : std::nullopt;
    const RolePermissions got = RolePermissions::forRole(c.role, doc);
    EXPECT_EQ(got.role, c.role);
    EXPECT_EQ(got.permissions, want) << got.toString().toStdString();
  }
}

TEST(RolePermissionsTest, RoleEntryThatIsNotAnObjectGrantsNothing) {
  // A role entry of the wrong kind takes away even the defaults. This differs from a null entry
  // and from a document that is itself not an object, both of which leave the defaults in place.
  for (const char* doc :
       {R"({"receptionist":"all"})", R"({"receptionist":[true]})", R"({"receptionist":1})"}) {
    SCOPED_TRACE(doc);
    const Json d = Json::parse(doc);
    EXPECT_TRUE(RolePermissions::forRole(UserRole::receptionist, &d).permissions.isEmpty());
    // Admin is unaffected by the document.
    EXPECT_EQ(RolePermissions::forRole(UserRole::admin, &d), RolePermissions::adminDefault());
  }
}

TEST(RolePermissionsTest, EqualityHashAndText) {
  using P = OfficePermission;
  // Both sets get the same two rights in opposite order, so equality and hash must not depend on
  // insertion.
  PermissionSet a;
  a.insert(P::viewHistory);
  a.insert(P::messagesTab);
  PermissionSet b;
  b.insert(P::messagesTab);
  b.insert(P::viewHistory);
  const RolePermissions x{UserRole::therapist, a};
  const RolePermissions y{UserRole::therapist, b};
  EXPECT_EQ(x, y);
  EXPECT_EQ(x.hash(), y.hash());
  PermissionSet c;
  c.insert(P::messagesTab);
  c.insert(P::officeSettings);
  const RolePermissions z{UserRole::therapist, c};
  EXPECT_NE(x, z);
  // x and z hold different rights and still share a hash, because role and number of rights agree.
  // Unequal objects may collide, so equality has to be tested with the comparison and not with the
  // hash.
  EXPECT_EQ(x.hash(), z.hash());
  EXPECT_NE(x, (RolePermissions{UserRole::receptionist, a}));
  // messagesTab comes first although it was inserted second: the text lists rights in a fixed
  // order, which keeps it the same for equal sets.
  EXPECT_EQ(x.toString(),
            storedText("RolePermissions(role: UserRole.therapist, permissions: {OfficePermission.messagesTab, "
              "OfficePermission.viewHistory})"));
  EXPECT_TRUE(permissionSetContains(x, P::viewHistory));
  EXPECT_FALSE(permissionSetContains(x, P::officeSettings));
}
