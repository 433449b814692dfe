// The patient page's view model: construction for a new and a stored
// patient, the form's automatic help (localities, streets, first names,
// title), the feeds with their filters, orders and error toasts, the
// patient-row rule, and the settings sheet's pending choices and save.

#include "patients/detail/FocusTarget.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/PatientDetailRules.h"
#include "patients/detail/PatientPageRoutes.h"
#include "model/InsurerNames.h"
#include "ui/feedback/TextController.h"

#include "PatientPageTestSupport.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

using namespace pagetest;

// No patient is set, so the page opens as one for a new patient. The search text is passed on as
// typed; the view model does the splitting and trimming.
PatientDetailArgs newPatientNamed(const QString& search) {
  PatientDetailArgs args;
  args.initialSearchName = search;
  return args;
}

// focusPhone also opens the stored patient in edit mode. Many tests below pass true only to get an
// editable form and have no interest in the phone field. With false the page opens for reading.
PatientDetailArgs viewModelArgs(const Patient& p, bool focusPhone = false) {
  PatientDetailArgs args;
  args.patient = withDetails(p);
  args.focusPhone = focusPhone;
  return args;
}

// Outer blanks go before the split; otherwise "  Eva  " would split at its leading blank and leave
// the first name empty. Only the first inner blank splits, so "Eva Maria Schmidt" gives "Eva" and
// "Maria Schmidt". A search of blanks gives two empty fields and still opens in edit mode.
TEST(PatientPageConstruction, ASearchNameSplitsAtTheFirstBlank) {
  struct Case {
    const char* search;
    const char* first;
    const char* last;
  };
  for (const Case& c : {Case{"Eva Maria Schmidt", "Eva", "Maria Schmidt"}, Case{"  Eva  ", "Eva", ""},
                        Case{"   ", "", ""}}) {
    PageUnderTest t(newPatientNamed(QString::fromUtf8(c.search)));
    EXPECT_EQ(t.text(PatientTextField::firstName), QString::fromUtf8(c.first)) << c.search;
    EXPECT_EQ(t.text(PatientTextField::lastName), QString::fromUtf8(c.last)) << c.search;
    EXPECT_TRUE(t.state().patientEditMode);
  }
}

// With "Eva Schmidt" both names are filled, so the cursor can skip ahead to the email. With "Eva"
// the last name is missing, and the focus starts at the first name.
TEST(PatientPageConstruction, TheFirstFocusGoesToTheEmailOnlyWhenBothNamesAreThere) {
  struct Case {
    const char* search;
    PatientFocus focused;
  };
  for (const Case& c : {Case{"Eva Schmidt", PatientFocus::email}, Case{"Eva", PatientFocus::firstName}}) {
    PageUnderTest t(newPatientNamed(QString::fromUtf8(c.search)));
    EXPECT_TRUE(t.feeds.delayed.empty()) << "nothing before the first show";
    t.startAndSettle();
    // The feeds double records each delayed action with its delay instead of waiting. The action
    // runs only in runDelayed, so the request count below comes from exactly this one entry.
    ASSERT_EQ(t.feeds.delayed.size(), 1u);
    EXPECT_EQ(t.feeds.delayed[0].first, 300);
    t.feeds.runDelayed();
    EXPECT_EQ(t.page().focusTarget(c.focused).requestCount(), 1) << c.search;
  }
}

// The scan uses its own words, which are mapped to enum values: "frau" becomes the title and, as
// no gender is given, also sets the gender to female; "gesetzlich" becomes InsuranceType::law. The
// nested prescription part fills no form field and is kept aside for later.
TEST(PatientPageConstruction, ScanValuesPrefillTheFormAndThePrescriptionPartWaitsForTheSave) {
  PatientDetailArgs args;
  args.prefilledScanData = Json{{"first_name", " Lena "},
                                {"last_name", "Ost"},
                                {"title", "frau"},
                                {"birth_date", "1980-04-02"},
                                {"insurance_type", "gesetzlich"},
                                {"_prescription_scan", Json{{"diagnosis", "M54.5"}}}};
  PageUnderTest t(args);
  // Scanned texts go in as recognised; the save trims them.
  EXPECT_EQ(t.text(PatientTextField::firstName), QStringLiteral(" Lena "));
  EXPECT_EQ(t.text(PatientTextField::lastName), QStringLiteral("Ost"));
  EXPECT_EQ(t.state().title, TitleType::frau);
  EXPECT_EQ(t.state().gender, GenderType::female);
  EXPECT_EQ(t.state().birthDate, DateTime::local(1980, 4, 2));
  EXPECT_EQ(t.state().insuranceType, InsuranceType::law);
  // What is kept is the inner object alone, without its "_prescription_scan" key.
  ASSERT_TRUE(t.page().prescriptionScanData());
  EXPECT_EQ(*t.page().prescriptionScanData(), (Json{{"diagnosis", "M54.5"}}));

  // A scan without a prescription part still fills the form, but prescriptionScanData stays empty,
  // so a caller can tell the two kinds apart.
  PatientDetailArgs plain;
  plain.prefilledScanData = Json{{"city", "Köln"}};
  PageUnderTest u(plain);
  EXPECT_EQ(u.text(PatientTextField::city), QStringLiteral("Köln"));
  EXPECT_FALSE(u.page().prescriptionScanData());
}

// Construction alone switches to edit mode and fills the fields. The focus request is queued only
// by the start, with the same delay of 300 as for a new patient.
TEST(PatientPageConstruction, FocusPhoneEditsAStoredPatientAndFocusesThePhoneAfterTheFrame) {
  PageUnderTest t(viewModelArgs(storedPatient(), true));
  EXPECT_TRUE(t.state().patientEditMode);
  EXPECT_EQ(t.text(PatientTextField::email), QStringLiteral("anna@example.org"));
  t.startAndSettle();
  ASSERT_EQ(t.feeds.delayed.size(), 1u);
  EXPECT_EQ(t.feeds.delayed[0].first, 300);
  t.feeds.runDelayed();
  EXPECT_EQ(t.page().focusTarget(PatientFocus::phoneNumber).requestCount(), 1);

  // Without the flag a stored patient opens for reading and no focus request is queued.
  PageUnderTest plain(viewModelArgs(storedPatient()));
  EXPECT_FALSE(plain.state().patientEditMode);
  plain.startAndSettle();
  EXPECT_TRUE(plain.feeds.delayed.empty());
}

// Only the beginning is compared, so fields added further back in the text don't break this test.
// The patient appears by id alone.
TEST(PatientPageConstruction, TheStateTextBeginsWithThePatient) {
  PageUnderTest t(viewModelArgs(storedPatient()));
  EXPECT_TRUE(t.state().toString().startsWith(
      QStringLiteral("PatientDetailState(patient: PatientWithDetails(patient: Patient(id: 7)), patientEditMode: false")))
      << t.state().toString().toStdString();
}

// The text may tell that a value is there but not what it is: "<set>" stands for a filled value
// and "null" for an empty one. The year "1980" is enough to catch the birth date, whatever order
// its parts are printed in.
TEST(PatientPageConstruction, TheStateTextNamesPersonalValuesWithoutWritingThemOut) {
  PatientDetailState state;
  state.birthDate = DateTime::local(1980, 4, 2);
  state.firstNameSuggestion = QStringLiteral("Gundula");
  state.localitySuggestions = {ui::PostalLocality{QStringLiteral("10115"), QStringLiteral("Berlin")}};
  state.streetSuggestions = {ui::StreetSuggestion{QStringLiteral("Hauptstraße")}};
  const QString text = state.toString();
  for (const QString& personal : {QStringLiteral("1980"), QStringLiteral("Gundula"), QStringLiteral("10115"),
                                  QStringLiteral("Berlin"), QStringLiteral("Hauptstraße")})
    EXPECT_FALSE(text.contains(personal)) << personal.toStdString() << " in " << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("birthDate: <set>"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("firstNameSuggestion: <set>"))) << text.toStdString();
  EXPECT_TRUE(PatientDetailState().toString().contains(QStringLiteral("birthDate: null")));
}

// Two conditions must both hold: the page is in edit mode, and the typed code differs from the
// stored one, here 10115. Code 50667 has two localities, and the first, "Köln", goes into the city
// field. After a takeover the focus moves on to the street.
TEST(PatientPageAddress, ALocalityIsTakenOverOnlyForANewCode) {
  struct Case {
    const char* name;
    bool stored;
    bool editMode;
    const char* typed;
    bool takenOver;
  };
  for (const Case& c : {Case{"new patient, new code", false, true, "50667", true},
                        Case{"stored patient editing its own code", true, true, "10115", false},
                        Case{"stored patient editing a new code", true, true, "50667", true},
                        Case{"stored patient outside edit mode", true, false, "50667", false}}) {
    // editMode travels through the focusPhone argument, as that flag is what opens a stored
    // patient for editing. A new patient needs no flag, since its page starts in edit mode.
    PageUnderTest t(c.stored ? viewModelArgs(storedPatient(), c.editMode) : PatientDetailArgs{});
    t.feeds.lookup.localities[QStringLiteral("50667")] = {{QStringLiteral("50667"), QStringLiteral("Köln")},
                                                          {QStringLiteral("50667"), QStringLiteral("Köln-Altstadt")}};
    t.feeds.lookup.localities[QStringLiteral("10115")] = {{QStringLiteral("10115"), QStringLiteral("Berlin-Mitte")}};
    t.startAndSettle();
    // Drops the focus request queued by the start, so that runDelayed below runs only what the
    // postal code has caused.
    t.feeds.delayed.clear();
    t.page().controller(PatientTextField::zip).setText(QString::fromUtf8(c.typed));
    settlePage();
    t.feeds.runDelayed();
    const QString city = t.text(PatientTextField::city);
    if (c.takenOver) {
      EXPECT_EQ(city, QStringLiteral("Köln")) << c.name;
      EXPECT_TRUE(t.state().isLocalitySelected) << c.name;
      EXPECT_EQ(t.page().focusTarget(PatientFocus::street).requestCount(), 1) << c.name;
    } else {
      // Both offered names are ruled out, because which one would appear depends on the typed
      // code. The stored city is "Berlin", so a wrong takeover of "Berlin-Mitte" for the patient's
      // own code would show.
      EXPECT_NE(city, QStringLiteral("Köln")) << c.name;
      EXPECT_NE(city, QStringLiteral("Berlin-Mitte")) << c.name;
      EXPECT_EQ(t.page().focusTarget(PatientFocus::street).requestCount(), 0) << c.name;
    }
  }
}

// The look-up answers after the user went on into "Ort": what is typed there
// stays, and the focus stays where the user types.
TEST(PatientPageAddress, AnAnswerArrivingWhileTheCityIsTypedLeavesItAsTyped) {
  PageUnderTest t;
  t.feeds.lookup.localities[QStringLiteral("50667")] = {{QStringLiteral("50667"), QStringLiteral("Köln")}};
  t.startAndSettle();
  t.feeds.delayed.clear();
  t.page().controller(PatientTextField::zip).setText(QStringLiteral("50667"));
  // Both texts are set before settlePage lets the look-up answer, which puts the typing ahead of
  // the answer. Settling between the two lines would test the ordinary takeover instead.
  t.page().controller(PatientTextField::city).setText(QStringLiteral("Kö"));
  settlePage();
  t.feeds.runDelayed();
  EXPECT_EQ(t.text(PatientTextField::city), QStringLiteral("Kö"));
  EXPECT_EQ(t.page().focusTarget(PatientFocus::street).requestCount(), 0);

  // A new postal code: its answer fills the city again.
  t.feeds.lookup.localities[QStringLiteral("10115")] = {{QStringLiteral("10115"), QStringLiteral("Berlin")}};
  t.page().controller(PatientTextField::zip).setText(QStringLiteral("10115"));
  settlePage();
  t.feeds.runDelayed();
  // The typed "Kö" held back only the answer for 50667. The answer for 10115 replaces it, and the
  // single focus request belongs to this second answer.
  EXPECT_EQ(t.text(PatientTextField::city), QStringLiteral("Berlin"));
  EXPECT_EQ(t.page().focusTarget(PatientFocus::street).requestCount(), 1);
}

// Duplicates are removed with the first occurrence keeping its place: Domkloster, Hohe Straße,
// Domkloster becomes Domkloster, Hohe Straße. "Hohe Straße" stays in although "Do" was typed, so
// the view model shows what the look-up returns and does not filter it by the text again.
TEST(PatientPageAddress, AStreetOfferedTwiceShowsOnceAndChoosingItMovesToTheHouseNumber) {
  PageUnderTest t;
  t.feeds.lookup.localities[QStringLiteral("50667")] = {{QStringLiteral("50667"), QStringLiteral("Köln")}};
  t.feeds.lookup.streets = {QStringLiteral("Domkloster"), QStringLiteral("Hohe Straße"), QStringLiteral("Domkloster")};
  t.startAndSettle();
  t.page().controller(PatientTextField::zip).setText(QStringLiteral("50667"));
  settlePage();
  t.page().controller(PatientTextField::street).setText(QStringLiteral("Do"));
  // The suggestions arrive some time after the typing, so the test waits for the condition. The
  // ASSERT ends the test here if they don't come, before the list is compared.
  ASSERT_TRUE(runPageUntil([&] { return !t.state().streetSuggestions.isEmpty(); }));
  EXPECT_EQ(t.state().streetSuggestions,
            (QList<ui::StreetSuggestion>{{QStringLiteral("Domkloster")}, {QStringLiteral("Hohe Straße")}}));
  // The start and the postal code have queued focus requests of their own. They are removed so
  // that the request checked below can only come from selectStreet.
  t.feeds.delayed.clear();
  t.page().selectStreet({QStringLiteral("Domkloster")});
  // selectStreet also writes the street field. That change of text must not open the suggestions
  // again.
  EXPECT_TRUE(t.state().streetSuggestions.isEmpty());
  EXPECT_EQ(t.text(PatientTextField::street), QStringLiteral("Domkloster"));
  t.feeds.runDelayed();
  EXPECT_EQ(t.page().focusTarget(PatientFocus::houseNumber).requestCount(), 1);
}

// The same beginning "Mar" is completed by title: "Maria" for frau, "Martin" for herr.
TEST(PatientPageNames, TheFirstNameSuggestionFollowsTheTitle) {
  PageUnderTest t;
  t.page().setTitle(TitleType::frau);
  t.page().controller(PatientTextField::firstName).setText(QStringLiteral("Mar"));
  EXPECT_EQ(t.state().firstNameSuggestion, QStringLiteral("Maria"));
  t.page().setTitle(TitleType::herr);
  // The field already holds "Mar". Going through "Ma" makes the next text a real change, so the
  // suggestion is worked out under the new title.
  t.page().controller(PatientTextField::firstName).setText(QStringLiteral("Ma"));
  t.page().controller(PatientTextField::firstName).setText(QStringLiteral("Mar"));
  EXPECT_EQ(t.state().firstNameSuggestion, QStringLiteral("Martin"));

  PageUnderTest stored(viewModelArgs(storedPatient(), true));
  stored.page().controller(PatientTextField::firstName).setText(QStringLiteral("Mar"));
  // Makes sure there is a suggestion to lose; otherwise the check after " Anna" would pass without
  // showing anything.
  ASSERT_TRUE(stored.state().firstNameSuggestion);
  stored.page().controller(PatientTextField::firstName).setText(QStringLiteral(" Anna"));
  EXPECT_FALSE(stored.state().firstNameSuggestion);
}

// The title always comes from the name in this table, while the gender follows only if none was
// chosen: "Lena" with diverse chosen gets the title frau and stays diverse. An unknown name such
// as "Xaver" leaves both empty. "Andrea" is pinned to herr, so a change in the name data that
// turns this round shows up here.
TEST(PatientPageNames, LeavingAKnownFirstNameGuessesTheTitle) {
  struct Case {
    const char* name;
    std::optional<GenderType> chosen;
    std::optional<TitleType> title;
    std::optional<GenderType> gender;
  };
  for (const Case& c : {Case{"Lena", std::nullopt, TitleType::frau, GenderType::female},
                        Case{"Lena", GenderType::diverse, TitleType::frau, GenderType::diverse},
                        Case{"Jonas", std::nullopt, TitleType::herr, GenderType::male},
                        Case{"Andrea", std::nullopt, TitleType::herr, GenderType::male},
                        Case{"Xaver", std::nullopt, std::nullopt, std::nullopt}}) {
    PageUnderTest t;
    if (c.chosen) t.page().setGender(c.chosen);
    FocusTarget& focus = t.page().focusTarget(PatientFocus::firstName);
    // The guess is made when the focus leaves the field. The text therefore has to be set between
    // gaining and losing the focus.
    focus.setHasFocus(true);
    t.page().controller(PatientTextField::firstName).setText(QString::fromUtf8(c.name));
    focus.setHasFocus(false);
    EXPECT_EQ(t.state().title, c.title) << c.name;
    EXPECT_EQ(t.state().gender, c.gender) << c.name;
  }
}

// "Lena" alone would give frau, as the table above shows. The title stays empty because the text
// still equals the stored first name, so merely passing through the field changes nothing in an
// existing record.
TEST(PatientPageNames, LeavingTheStoredFirstNameUnchangedGuessesNothing) {
  Patient p = storedPatient();
  p.firstName = QStringLiteral("Lena");
  PageUnderTest t(viewModelArgs(p, true));
  FocusTarget& focus = t.page().focusTarget(PatientFocus::firstName);
  focus.setHasFocus(true);
  focus.setHasFocus(false);
  EXPECT_FALSE(t.state().title);
}

// ---- feeds

TEST(PatientPageFeeds, ANewPatientOpensNoPatientFeeds) {
  // Without a stored patient there is no id to select rows by, so the prescriptions and patients
  // feeds stay closed. The therapists and the practice row don't depend on a patient and are
  // opened at once.
  PageUnderTest t;
  t.startAndSettle();
  EXPECT_EQ(t.feeds.prescriptions.listenerCount(), 0u);
  EXPECT_EQ(t.feeds.patients.listenerCount(), 0u);
  EXPECT_EQ(t.feeds.therapists.listenerCount(), 1u);
  EXPECT_EQ(t.feeds.office.listenerCount(), 1u);
}

// The stored row in the state follows the feed in both modes; only the input fields differ. While
// editing, "Typed" and the old city "Berlin" stay. Outside edit mode the form is filled again from
// the row, which replaces even the text set here.
TEST(PatientPageFeeds, ARowChangeInEditModeKeepsTheInputs) {
  for (bool editing : {true, false}) {
    PageUnderTest t(viewModelArgs(storedPatient(), editing));
    t.startAndSettle();
    t.page().controller(PatientTextField::lastName).setText(QStringLiteral("Typed"));
    Patient changed = storedPatient();
    changed.lastName = QStringLiteral("Neu");
    changed.city = QStringLiteral("Hamburg");
    t.feeds.patients.add({changed});
    settlePage();
    EXPECT_EQ(t.state().patient->patient.lastName, QStringLiteral("Neu"));
    EXPECT_EQ(t.text(PatientTextField::lastName), editing ? QStringLiteral("Typed") : QStringLiteral("Neu"));
    EXPECT_EQ(t.text(PatientTextField::city), editing ? QStringLiteral("Berlin") : QStringLiteral("Hamburg"));
  }
}

// The feed delivers a list of patients, from which the page takes the row with its own id, 7.
// Patient 8 is ignored, and a row equal to the one already held causes no notification, which
// spares the page a needless rebuild.
TEST(PatientPageFeeds, AnEqualRowPublishesNothing) {
  PageUnderTest t(viewModelArgs(storedPatient()));
  t.startAndSettle();
  const auto before = t.state().patient;
  // Counted after the start has settled, so notifications from opening the feeds don't blur the
  // comparison.
  const int notified = t.notifications;
  Patient other = storedPatient(8);
  t.feeds.patients.add({storedPatient(), other});
  settlePage();
  EXPECT_EQ(t.state().patient, before);
  EXPECT_EQ(t.notifications, notified);
}

// A patient row carries only the therapist's id; the therapist is looked up in the list last
// delivered by the therapists feed. The id goes from 2 to 3, which finds Lena, and then to 99,
// which is not in the list and leaves the therapist empty instead of keeping Lena.
TEST(PatientPageFeeds, ANewTherapistIdPicksThatTherapist) {
  const Therapist lena = therapistNamed(3, QStringLiteral("Lena"));
  Patient p = storedPatient();
  p.therapistId = 2;
  PatientDetailArgs args;
  args.patient = withDetails(p, std::make_shared<const Therapist>(therapistNamed(2, QStringLiteral("Jonas"))));
  PageUnderTest t(args);
  t.startAndSettle();
  // This list has to arrive before the row with id 3, so that the new id can be resolved when the
  // row comes in.
  t.feeds.therapists.add({therapistNamed(2, QStringLiteral("Jonas")), lena});
  settlePage();
  p.therapistId = 3;
  t.feeds.patients.add({p});
  settlePage();
  ASSERT_TRUE(t.state().patient->therapist);
  EXPECT_EQ(t.state().patient->therapist->id, 3);
  EXPECT_EQ(t.state().selectedTherapist->id, 3) << "outside edit mode the form follows";
  p.therapistId = 99;
  t.feeds.patients.add({p});
  settlePage();
  EXPECT_FALSE(t.state().patient->therapist);
}

// Deleted therapists don't count: Mia and the deleted Alt leave one choice, so 4 is selected. The
// next list lacks 4, so the selection is dropped, and with two therapists to choose from no new
// one is made.
TEST(PatientPageFeeds, TheOnlyTherapistIsPreselectedForANewPatientAndDroppedWhenGone) {
  PageUnderTest t;
  t.startAndSettle();
  Therapist gone = therapistNamed(5, QStringLiteral("Alt"));
  gone.deleted = true;
  t.feeds.therapists.add({therapistNamed(4, QStringLiteral("Mia")), gone});
  settlePage();
  ASSERT_TRUE(t.state().selectedTherapist);
  EXPECT_EQ(t.state().selectedTherapist->id, 4);
  t.feeds.therapists.add({therapistNamed(6, QStringLiteral("Ben")), therapistNamed(7, QStringLiteral("Ida"))});
  settlePage();
  EXPECT_FALSE(t.state().selectedTherapist);
}

// The defaults describe an ordinary message that has gone out. Letters override the last two
// arguments.
SentEmail sentMail(qint64 id, qint64 patient, std::optional<DateTime> sentAt, DateTime createdAt,
               const char* provider = "resend", const char* status = "sent") {
  SentEmail m;
  m.id = id;
  m.patientId = patient;
  m.sentAt = sentAt;
  m.createdAt = createdAt;
  m.provider = QString::fromUtf8(provider);
  m.status = QString::fromUtf8(status);
  return m;
}

// The newest comes first, by sentAt or, if that is empty, by createdAt. Message 2 counts as April,
// 1 as March and 6 as February, giving 2, 1, 6; by creation alone, 1 would fall to January and
// come last. Left out are 3 (a letter still pending), 4 (another patient) and 5 (deleted).
TEST(PatientPageFeeds, MessagesLeaveOutWaitingLettersAndOrderByWhenSent) {
  PageUnderTest t(viewModelArgs(storedPatient()));
  t.startAndSettle();
  SentEmail deleted = sentMail(5, 7, DateTime::local(2026, 5, 1), DateTime::local(2026, 5, 1));
  deleted.deleted = true;
  t.feeds.sentEmails.add({sentMail(1, 7, DateTime::local(2026, 3, 1), DateTime::local(2026, 1, 1)),
                          sentMail(2, 7, std::nullopt, DateTime::local(2026, 4, 1)),
                          sentMail(3, 7, std::nullopt, DateTime::local(2026, 6, 1), "letter", "pending"),
                          sentMail(4, 8, DateTime::local(2026, 7, 1), DateTime::local(2026, 7, 1)), deleted,
                          sentMail(6, 7, std::nullopt, DateTime::local(2026, 2, 1), "letter", "sent")});
  settlePage();
  QList<qint64> ids;
  for (const SentEmail& m : t.state().sentEmails) ids << m.id.value_or(0);
  EXPECT_EQ(ids, (QList<qint64>{2, 1, 6}));
}

Appointment appointmentWithId(qint64 id) {
  Appointment a;
  a.id = id;
  a.patientId = 7;
  return a;
}

// The prescription keeps the id 50 in each call and only its appointments change. A second listing
// thus reads as the same prescription with other contents.
PrescriptionItems prescriptionListing(QList<qint64> appointmentIds) {
  PrescriptionWithDetails p;
  p.prescription.edit().id = 50;
  p.prescription.edit().patientId = 7;
  for (qint64 id : appointmentIds) p.appointments.append(appointmentWithId(id));
  return shareEach(QList<PrescriptionWithDetails>{p});
}

// The list is all appointments minus those named by a prescription. {1, 2, 3} without {1, 2}
// leaves {3}; once the prescription lists only 2, {1, 3} remain. The appointments feed sends
// nothing the second time, so a change in the prescriptions alone must bring the list up to date.
TEST(PatientPageFeeds, AnAppointmentLeftByItsPrescriptionIsWithoutPrescriptionAgain) {
  PageUnderTest t(viewModelArgs(storedPatient()));
  t.startAndSettle();
  QList<AppointmentWithDetails> rows;
  for (qint64 id : {1, 2, 3}) {
    AppointmentWithDetails row;
    row.appointment = appointmentWithId(id);
    rows.append(row);
  }
  t.feeds.appointments.add(shareEach(rows));
  t.feeds.prescriptions.add(prescriptionListing({1, 2}));
  settlePage();
  const auto ids = [&] {
    QList<qint64> out;
    for (const auto& a : t.state().appointmentsWithoutPrescription) out << a->appointment->id.value_or(0);
    return out;
  };
  EXPECT_EQ(ids(), (QList<qint64>{3}));
  // The full list keeps the assigned appointments too; that is where appointment 1 comes back
  // from.
  EXPECT_EQ(t.state().allAppointments.size(), 3);
  t.feeds.prescriptions.add(prescriptionListing({2}));
  settlePage();
  EXPECT_EQ(ids(), (QList<qint64>{1, 3}));
}

// Calls the sorting function directly, without a page. Dated referrals run from newest to oldest,
// so February (3) precedes January (2), and the undated 1 closes the list.
TEST(PatientPageFeeds, ReferralsWithoutCreationTimeComeLast) {
  const auto referral = [](qint64 id, std::optional<DateTime> at) {
    PatientReferral r;
    r.id = id;
    r.patientId = 7;
    r.createdAt = at;
    return r;
  };
  const QList<PatientReferral> sorted = patientReferrals(
      {referral(1, std::nullopt), referral(2, DateTime::local(2026, 1, 1)), referral(3, DateTime::local(2026, 2, 1))}, 7);
  QList<qint64> ids;
  for (const auto& r : sorted) ids << r.id.value_or(0);
  EXPECT_EQ(ids, (QList<qint64>{3, 2, 1}));
}

// Missing values count as permission: with neither field set, both flags are on. The two fields
// act separately: "statutory_only" takes away only the private offer, and gkvEnabled set to false
// leaves private insurance on offer.
TEST(PatientPageFeeds, PracticeFlagsFollowThePracticeRow) {
  struct Case {
    const char* name;
    std::optional<bool> gkv;
    std::optional<QString> scope;
    bool gkvEnabled;
    bool privateOffered;
  };
  for (const Case& c : {Case{"no value", std::nullopt, std::nullopt, true, true},
                        Case{"statutory only", true, QStringLiteral("statutory_only"), true, false},
                        Case{"statutory off", false, std::nullopt, false, true}}) {
    PageUnderTest t;
    t.startAndSettle();
    Office o;
    o.id = 1;
    o.gkvEnabled = c.gkv;
    o.insuranceScope = c.scope;
    t.feeds.office.add(o);
    settlePage();
    EXPECT_EQ(t.page().gkvEnabled(), c.gkvEnabled) << c.name;
    EXPECT_EQ(t.page().privateInsuranceOffered(), c.privateOffered) << c.name;
  }
}

TEST(PatientPageFeeds, LosingTheDeleteRightTurnsTheFlagOffAtOnce) {
  PageUnderTest t;
  t.startAndSettle();
  // Before any permissions arrive, deleting is allowed.
  EXPECT_TRUE(t.page().canDeleteRecords());
  t.feeds.permissions.add(RolePermissions::adminDefault());
  settlePage();
  // The count is taken after the admin rights have settled, so the one further notification
  // belongs to the loss of the right.
  const int notified = t.notifications;
  t.feeds.permissions.add(RolePermissions::noRights());
  settlePage();
  EXPECT_FALSE(t.page().canDeleteRecords());
  EXPECT_EQ(t.notifications, notified + 1);
}

// An error neither empties the list nor stops the page: the one prescription delivered earlier
// stays. Each feed has its own text, and the toasts appear in the order of the errors.
TEST(PatientPageFeeds, AFailingFeedShowsItsToastAndKeepsItsValues) {
  PageUnderTest t(viewModelArgs(storedPatient()));
  t.startAndSettle();
  t.feeds.prescriptions.add(prescriptionListing({1}));
  settlePage();
  t.feeds.prescriptions.addError(std::make_exception_ptr(std::runtime_error("read failed")));
  // The page listens to this feed twice once it has a patient, for the summaries and the complaint
  // rows, yet one error may show only one toast. The count of two toasts below covers that.
  t.feeds.painAreas.addError(std::make_exception_ptr(std::runtime_error("read failed")));
  settlePage();
  ASSERT_EQ(t.toasts->shown.size(), 2u);
  EXPECT_EQ(t.toasts->shown[0], (ShownToast{"error", QStringLiteral("Fehler beim Laden der Rezepte.")}));
  EXPECT_EQ(t.toasts->shown[1], (ShownToast{"error", QStringLiteral("Fehler beim Laden der Beschwerden.")}));
  EXPECT_EQ(t.state().prescriptions.size(), 1);
}

// The listeners are counted straight after adoptSavedPatient, with no settling between, so the
// feeds must be opened within that call. A count of exactly 1 also shows that none is opened
// twice.
TEST(PatientPageFeeds, TheFirstSaveOfANewPatientOpensThePatientFeeds) {
  PageUnderTest t;
  t.startAndSettle();
  EXPECT_EQ(t.feeds.invoices.listenerCount(), 0u);
  t.page().adoptSavedPatient(withDetails(storedPatient()));
  EXPECT_EQ(t.state().patient->patient.id, 7);
  for (std::size_t n : {t.feeds.prescriptions.listenerCount(), t.feeds.appointments.listenerCount(),
                        t.feeds.invoices.listenerCount(), t.feeds.sentEmails.listenerCount(),
                        t.feeds.examinations.listenerCount(), t.feeds.referrals.listenerCount(),
                        t.feeds.signatures.listenerCount(), t.feeds.patients.listenerCount()})
    EXPECT_EQ(n, 1u);
  EXPECT_EQ(t.feeds.painAreas.listenerCount(), 2u) << "summaries and complaint rows";
}

// ---- form values

TEST(PatientPageForm, InsurerSuggestionsFollowTheInsuranceType) {
  PageUnderTest t;
  // The text "bkk" matches inside a name and without regard to case. A change of the insurance
  // type works out the suggestions again from the text already there, with no new typing needed.
  t.page().setInsuranceType(InsuranceType::law);
  t.page().controller(PatientTextField::insuranceCompany).setText(QStringLiteral("bkk"));
  ASSERT_FALSE(t.state().insuranceSuggestions.isEmpty());
  EXPECT_EQ(t.state().insuranceSuggestions.first(), QStringLiteral("Salus BKK"));
  t.page().setInsuranceType(InsuranceType::private_);
  EXPECT_EQ(t.state().insuranceSuggestions, QStringList{QStringLiteral("Bayerische Beamtenkrankenkasse (BBKK)")});
  t.page().setInsuranceType(std::nullopt);
  t.page().controller(PatientTextField::insuranceCompany).setText(QString());
  // With no type chosen and no text, the list is offered unfiltered, beginning with the statutory
  // names. The 96 has to be adjusted whenever names are added or removed.
  EXPECT_EQ(t.state().insuranceSuggestions.size(), 96);
  EXPECT_EQ(t.state().insuranceSuggestions.first(), statutoryInsurerNames().first());
}

// No patient and a patient without earlier names both give no line at all, not an empty one. The
// names are stored as JSON text; an entry whose parts are blank is skipped, and "West " is
// trimmed, leaving "Anna Ost, Anna West".
TEST(PatientPageForm, TheEarlierNamesLineListsNamedEntries) {
  Patient p = storedPatient();
  EXPECT_FALSE(earlierNamesLine(&p));
  EXPECT_FALSE(earlierNamesLine(nullptr));
  p.previousNames = QStringLiteral(
      R"([{"first_name":"Anna","last_name":"Ost","changed_at":null},{"first_name":" ","last_name":"","changed_at":null},)"
      R"({"first_name":"Anna","last_name":"West ","changed_at":null}])");
  EXPECT_EQ(earlierNamesLine(&p), QStringLiteral("Früher: Anna Ost, Anna West"));
}

// Only a therapist known to have another gender is turned away. One without a stated gender is
// admitted, so missing data doesn't hide anybody, and without a patient there is no preference to
// apply.
TEST(PatientPageForm, AFemalePreferenceAdmitsFemaleAndUnspecifiedTherapists) {
  Patient p = storedPatient();
  p.preferredTherapistGender = QStringLiteral("female");
  EXPECT_TRUE(admitsTherapist(&p, therapistNamed(1, QStringLiteral("Ida"), QStringLiteral("female"))));
  EXPECT_TRUE(admitsTherapist(&p, therapistNamed(2, QStringLiteral("Kim"))));
  EXPECT_FALSE(admitsTherapist(&p, therapistNamed(3, QStringLiteral("Ben"), QStringLiteral("male"))));
  EXPECT_TRUE(admitsTherapist(nullptr, therapistNamed(3, QStringLiteral("Ben"), QStringLiteral("male"))));
}

// Card values are trimmed on entry, unlike scanned ones. Gender and insurance type are replaced
// even if chosen before, since a card means statutory insurance. The sex code is read in either
// case: "w" gives female and "M" male.
TEST(PatientPageForm, HealthCardDataFillsTheFormAndMakesItStatutory) {
  struct Case {
    const char* code;
    std::optional<GenderType> gender;
  };
  for (const Case& c : {Case{"w", GenderType::female}, Case{"M", GenderType::male}, Case{"X", GenderType::diverse}}) {
    PageUnderTest t;
    t.page().setGender(GenderType::diverse);
    t.page().setInsuranceType(InsuranceType::private_);
    t.page().controller(PatientTextField::street).setText(QStringLiteral("Typed Street"));
    t.page().controller(PatientTextField::insuranceCompany).setText(QStringLiteral("Typed Insurer"));
    // Covers two ways of having no value: the street is never set, and the insurer holds only
    // blanks. Neither may wipe out what was typed.
    InsuredPersonData card;
    card.firstName = QStringLiteral(" Lena ");
    card.insurerName = QStringLiteral("  ");
    card.sex = QString::fromUtf8(c.code);
    card.birthDate = QDate(1990, 1, 2);
    t.page().applyInsuredPersonData(card);
    EXPECT_EQ(t.text(PatientTextField::firstName), QStringLiteral("Lena"));
    EXPECT_EQ(t.text(PatientTextField::street), QStringLiteral("Typed Street"));
    EXPECT_EQ(t.text(PatientTextField::insuranceCompany), QStringLiteral("Typed Insurer"));
    EXPECT_EQ(t.state().gender, c.gender) << c.code;
    EXPECT_EQ(t.state().insuranceType, InsuranceType::law);
    EXPECT_EQ(t.state().birthDate, DateTime::local(1990, 1, 2));
  }
}

// ---- settings

bool saveSettings(PatientDetailViewModel& page) {
  // Waits in an event loop until the coroutine has finished, so the tests can check writes and
  // toasts on the next line.
  return QCoro::waitFor(page.savePatientSettings());
}

// Null is a choice of its own here, meaning that the practice setting applies. The stored "formal"
// has to be cleared, so the write must contain the key with null; leaving the key out would keep
// the old value.
TEST(PatientSettings, ChoosingThePracticeSettingAgainClearsTheSalutation) {
  Patient p = storedPatient();
  p.salutation = QStringLiteral("formal");
  PageUnderTest t(viewModelArgs(p));
  t.page().setSettingValue(QString::fromUtf8(kSalutation), "informal");
  // sheetPatient shows the stored patient with the pending choices laid over it, before anything
  // is saved.
  EXPECT_EQ(t.page().sheetPatient()->patient.salutation, QStringLiteral("informal"));
  t.page().setSettingValue(QString::fromUtf8(kSalutation), nullptr);
  EXPECT_FALSE(t.page().sheetPatient()->patient.salutation);
  ASSERT_TRUE(saveSettings(t.page()));
  ASSERT_EQ(t.feeds.writes.size(), 1u);
  EXPECT_EQ(t.feeds.writes[0], (Json{{"salutation", nullptr}}));
  EXPECT_FALSE(t.state().patient->patient.salutation);
  EXPECT_TRUE(t.page().pendingSettings().empty());
  EXPECT_EQ(t.toasts->shown.back(), (ShownToast{"info", QStringLiteral("Einstellungen gespeichert.")}));
}

// Pending choices are kept by key, and the last value wins. Off and then on results in one write
// holding true, not in two writes or none.
TEST(PatientSettings, ASwitchTurnedOffAndOnIsWrittenAsOn) {
  PageUnderTest t(viewModelArgs(storedPatient()));
  t.page().setSettingValue(QString::fromUtf8(kNewsletter), false);
  t.page().setSettingValue(QString::fromUtf8(kNewsletter), true);
  ASSERT_TRUE(saveSettings(t.page()));
  ASSERT_EQ(t.feeds.writes.size(), 1u);
  EXPECT_EQ(t.feeds.writes[0], (Json{{"newsletter_enabled", true}}));
}

// Nothing to save counts as success, so the result is true without a write or a toast. A pending
// choice on a page without a stored patient is different: there is no row to write to, and the
// result is false.
TEST(PatientSettings, AnUnchangedSheetWritesNothingAndShowsNoToast) {
  PageUnderTest t(viewModelArgs(storedPatient()));
  EXPECT_TRUE(saveSettings(t.page()));
  EXPECT_TRUE(t.feeds.writes.empty());
  EXPECT_TRUE(t.toasts->shown.empty());
  PageUnderTest fresh;
  fresh.page().setSettingValue(QString::fromUtf8(kDeceased), true);
  EXPECT_FALSE(saveSettings(fresh.page())) << "no stored patient";
  EXPECT_TRUE(fresh.feeds.writes.empty());
}

// The state takes over the new values only after a successful write, so deceased stays unset here.
// The choice remains pending, which lets the user save again without entering it anew, until
// clearPendingSettings discards it.
TEST(PatientSettings, AFailedWriteKeepsTheChoicesAndSaysSo) {
  PageUnderTest t(viewModelArgs(storedPatient()));
  t.feeds.writeSucceeds = false;
  t.page().setSettingValue(QString::fromUtf8(kDeceased), true);
  EXPECT_FALSE(saveSettings(t.page()));
  EXPECT_EQ(t.toasts->shown.back(), (ShownToast{"error", QStringLiteral("Einstellungen konnten nicht gespeichert werden.")}));
  EXPECT_FALSE(t.state().patient->patient.deceased);
  EXPECT_EQ(t.page().pendingSettings(), (Json{{"deceased", true}}));
  t.page().clearPendingSettings();
  EXPECT_TRUE(t.page().pendingSettings().empty());
}

// Filling the form starts again from the given patient, so choices made earlier but not saved must
// not reach a later save.
TEST(PatientSettings, FillingTheFormDropsPendingChoices) {
  PageUnderTest t(viewModelArgs(storedPatient()));
  t.page().setSettingValue(QString::fromUtf8(kDeceased), true);
  t.page().fillFromPatient(*t.state().patient);
  EXPECT_TRUE(t.page().pendingSettings().empty());
}

}  // namespace
}  // namespace tolvane::patients

namespace tolvane::patients {
namespace {

// Each field of the route record is checked by itself, so one that is forgotten in the conversion
// shows up by name.
TEST(PatientPageRoutes, TheRouteRecordBecomesTheViewModelsArguments) {
  shell::PatientDetailRouteArgs route;
  route.patientWithDetails = pagetest::withDetails(pagetest::storedPatient());
  route.initialTab = 2;
  // The route carries the scan data wrapped in a JsonField; the view model's arguments hold the
  // plain Json, which is what the comparison below expects.
  route.prefilledScanData = shell::JsonField(Json{{"city", "Köln"}});
  route.initialSearchName = QStringLiteral("Eva");
  route.focusPhone = true;
  const PatientDetailArgs args = patientDetailArgsOf(route);
  EXPECT_EQ(args.patient, route.patientWithDetails);
  EXPECT_EQ(args.initialTab, 2);
  EXPECT_EQ(args.prefilledScanData, (Json{{"city", "Köln"}}));
  EXPECT_EQ(args.initialSearchName, QStringLiteral("Eva"));
  EXPECT_TRUE(args.focusPhone);
}

}  // namespace
}  // namespace tolvane::patients
