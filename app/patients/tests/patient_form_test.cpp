// The master-data form's change test, discard, leaving edit mode, the
// section rules and the header card.

#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/PatientMasterDataSections.h"
#include "ui/cards/PatientHeaderCard.h"
#include "ui/feedback/TextController.h"
#include "ui/theme/Fonts.h"

#include "PatientPageTestSupport.h"

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

using namespace pagetest;

// Opens the page on a stored patient. A PageUnderTest built without these arguments starts as the
// form of a new patient instead.
PatientDetailArgs argsOf(const Patient& p) {
  PatientDetailArgs a;
  a.patient = withDetails(p);
  return a;
}

TEST(PatientFormTest, TheFormDiffersOnlyWhereTheTypedValueIsNotTheStoredOne) {
  // "stored" alters the patient before the page is built from it, "typed" acts on the open form
  // afterwards.
  struct Case {
    const char* name;
    std::function<void(Patient&)> stored;
    std::function<void(PatientDetailViewModel&)> typed;
    bool differs;
  };
  // The returned function runs after this call has ended, so field and pointer are captured by
  // value. The pointer stays valid because the callers pass string literals.
  const auto setText = [](PatientTextField f, const char* text) {
    return [f, text](PatientDetailViewModel& c) { c.controller(f).setText(QString::fromUtf8(text)); };
  };
  // Only the typed side is trimmed: blanks around a typed e-mail make no difference, yet a stored
  // "Anna " differs from a typed "Anna". An absent e-mail equals an empty field. The stored
  // "gesetzlich" matches no insurance type, so that form differs before anything is typed. Pending
  // settings count like form fields.
  const Case cases[] = {
      {"unchanged", [](Patient&) {}, [](PatientDetailViewModel&) {}, false},
      {"absent e-mail and an empty field", [](Patient& p) { p.email.reset(); },
       setText(PatientTextField::email, ""), false},
      {"blanks around the typed e-mail", [](Patient&) {}, setText(PatientTextField::email, " anna@example.org "), false},
      {"one upper-case letter", [](Patient&) {}, setText(PatientTextField::email, "Anna@example.org"), true},
      {"stored first name with a trailing blank", [](Patient& p) { p.firstName = QStringLiteral("Anna "); },
       setText(PatientTextField::firstName, "Anna"), true},
      {"an insurance type that is no type name", [](Patient& p) { p.insuranceType = QStringLiteral("gesetzlich"); },
       [](PatientDetailViewModel&) {}, true},
      {"the exemption switched", [](Patient&) {}, [](PatientDetailViewModel& c) { c.setCoPaymentExempt(true); }, true},
      {"a pending setting", [](Patient&) {},
       [](PatientDetailViewModel& c) { c.setSettingValue(QStringLiteral("newsletter_enabled"), false); }, true},
  };
  for (const Case& c : cases) {
    Patient p = storedPatient();
    c.stored(p);
    PageUnderTest page(argsOf(p));
    // Edit mode has to be on here, since hasUnsavedChanges stays false outside it and the rows
    // that differ would fail their second check.
    page.page().startEditing();
    c.typed(page.page());
    EXPECT_EQ(page.page().masterDataDiffers(), c.differs) << c.name;
    EXPECT_EQ(page.page().hasUnsavedChanges(), c.differs) << c.name;
  }
  // A new patient's form against what it opened with.
  PageUnderTest fresh;
  // With no stored patient to compare against, the values at opening are the baseline, so an
  // untouched new form does not count as changed.
  fresh.page().startEditing();
  EXPECT_FALSE(fresh.page().masterDataDiffers()) << "a new patient as it opened";
  fresh.page().controller(PatientTextField::lastName).setText(QStringLiteral("Neu"));
  EXPECT_TRUE(fresh.page().masterDataDiffers()) << "a typed last name on a new patient";
  EXPECT_TRUE(fresh.page().hasUnsavedChanges());
}

TEST(PatientFormTest, ChangesOutsideEditModeAreNoUnsavedChanges) {
  // No startEditing here. masterDataDiffers compares the values whatever the mode, while
  // hasUnsavedChanges also asks for edit mode, so the same typed city gives true and then false.
  PageUnderTest page(argsOf(storedPatient()));
  page.page().controller(PatientTextField::city).setText(QStringLiteral("Potsdam"));
  EXPECT_TRUE(page.page().masterDataDiffers());
  EXPECT_FALSE(page.page().hasUnsavedChanges());
}

TEST(PatientFormTest, EndingTheExemptionClearsItsEndDate) {
  Patient p = storedPatient();
  p.coPaymentExempt = true;
  p.coPaymentExemptUntil = DateTime::local(2027, 12, 31);
  PageUnderTest page(argsOf(p));
  // Switched off and on again, because the end date must be gone and not merely hidden: after the
  // second call the exemption is back, but 31 December 2027 is not.
  page.page().setCoPaymentExempt(false);
  page.page().setCoPaymentExempt(true);
  EXPECT_TRUE(page.state().coPaymentExempt);
  EXPECT_EQ(page.state().coPaymentExemptUntil, std::nullopt);
}

TEST(PatientFormTest, DiscardRestoresTheStoredValuesAndLeavesEditMode) {
  PageUnderTest page(argsOf(storedPatient()));
  page.page().startEditing(true);
  page.page().controller(PatientTextField::lastName).setText(QStringLiteral("Schulz"));
  // Discarding puts the stored last name back into its text field, ends edit mode, takes away the
  // marking of missing fields and reports all this with one kind of message.
  page.page().discardChanges();
  EXPECT_EQ(page.text(PatientTextField::lastName), QStringLiteral("Berg"));
  EXPECT_FALSE(page.state().patientEditMode);
  EXPECT_FALSE(page.state().highlightMissingFields);
  EXPECT_EQ(page.toasts->shown.back(), (ShownToast{"info", "Änderungen verworfen."}));

  // Without a stored patient there is nothing to restore from. Edit mode still ends and the
  // message is the same, but the typed name stays in the field.
  PageUnderTest fresh;
  fresh.page().startEditing();
  fresh.page().controller(PatientTextField::lastName).setText(QStringLiteral("Neu"));
  fresh.page().discardChanges();
  EXPECT_FALSE(fresh.state().patientEditMode);
  EXPECT_EQ(fresh.text(PatientTextField::lastName), QStringLiteral("Neu")) << "nothing stored to go back to";
  EXPECT_EQ(fresh.toasts->shown.back(), (ShownToast{"info", "Änderungen verworfen."}));
}

TEST(PatientFormTest, EscapeLeavesEditModeOrRaisesTheWarning) {
  PageUnderTest page(argsOf(storedPatient()));
  // The result tells the caller whether the page has dealt with the request. False means it did
  // nothing and the caller may close the page.
  EXPECT_FALSE(page.page().requestLeaveEditMode()) << "outside edit mode the page closes";
  page.page().startEditing();
  EXPECT_TRUE(page.page().requestLeaveEditMode());
  EXPECT_FALSE(page.state().patientEditMode) << "nothing changed: read view";
  EXPECT_FALSE(page.state().editWarning);

  // With a change pending, the request is still taken, but edit mode stays on and the warning is
  // raised in its place. Clearing the warning takes back only that flag.
  page.page().startEditing();
  page.page().controller(PatientTextField::city).setText(QStringLiteral("Potsdam"));
  EXPECT_TRUE(page.page().requestLeaveEditMode());
  EXPECT_TRUE(page.state().editWarning);
  EXPECT_TRUE(page.state().patientEditMode);
  page.page().clearEditWarning();
  EXPECT_FALSE(page.state().editWarning);

  // An unchanged stored patient would drop to the read view here; a new patient's form remains in
  // edit mode even without input.
  PageUnderTest fresh;
  fresh.page().startEditing();
  EXPECT_TRUE(fresh.page().requestLeaveEditMode()) << "a new patient's form takes Escape";
  EXPECT_TRUE(fresh.state().patientEditMode);
}

TEST(PatientFormTest, UnsavedSheetValuesGoWhenTheSheetCloses) {
  PageUnderTest page(argsOf(storedPatient()));
  page.page().setSettingValue(QStringLiteral("newsletter_enabled"), false);
  // Counted from this point, so notifications sent by the setting above do not matter. The first
  // clearing must notify exactly once; the second finds nothing pending and must stay silent.
  const int before = page.notifications;
  page.page().clearPendingFieldValues();
  EXPECT_TRUE(page.page().pendingSettings().empty());
  EXPECT_EQ(page.notifications, before + 1);
  page.page().clearPendingFieldValues();
  EXPECT_EQ(page.notifications, before + 1) << "nothing to clear, nothing told";
}

TEST(PatientFormTest, ANewPhotoAddressKeepsTheRestOfTheShownPatient) {
  // Kept as a shared pointer so that the check below can compare pointers: it passes only if the
  // page still holds this very therapist object after the photo has changed.
  auto therapist = std::make_shared<const Therapist>(therapistNamed(3, QStringLiteral("Jonas")));
  PageUnderTest page(PatientDetailArgs{withDetails(storedPatient(), therapist), 0, std::nullopt, std::nullopt, false});
  page.page().setPatientImageUrl(QStringLiteral("avatars/7.jpg"));
  ASSERT_TRUE(page.state().patient);
  EXPECT_EQ(page.state().patient->patient.imageUrl, QStringLiteral("avatars/7.jpg"));
  EXPECT_EQ(page.state().patient->therapist, therapist);
  // The image address is an optional, and an optional without a value is not equal to a QString.
  // The check below therefore asks for a value that is present and empty, not for a reset one.
  page.page().setPatientImageUrl(QString());
  EXPECT_EQ(page.state().patient->patient.imageUrl, QString());
  // A page that shows no patient must not gain one from a photo address alone.
  PageUnderTest fresh;
  fresh.page().setPatientImageUrl(QStringLiteral("avatars/1.jpg"));
  EXPECT_FALSE(fresh.state().patient);
}

TEST(PatientFormTest, SectionRules) {
  // Marking needs the first argument to be true and both contact values to be blank. A single
  // space counts as blank, and one filled value is enough to lift the mark.
  EXPECT_TRUE(contactFieldsMarked(true, QString(), QStringLiteral(" ")));
  EXPECT_FALSE(contactFieldsMarked(true, QStringLiteral("030 1"), QString()));
  EXPECT_FALSE(contactFieldsMarked(false, QString(), QString()));
  // The message follows the same either-or rule: no value at all gives the text, an e-mail alone
  // gives none.
  EXPECT_EQ(phoneOrEmailMessage(QString(), QString()), QStringLiteral("Telefon oder E-Mail erforderlich"));
  EXPECT_EQ(phoneOrEmailMessage(QString(), QStringLiteral("a@b.de")), std::nullopt);

  struct Case {
    const char* name;
    std::optional<InsuranceType> type;
    bool statutoryBilling, exempt;
    InsuranceRows rows;
  };
  // The exemption has an effect only together with statutory billing: the third row is exempt too,
  // yet its last two flags are off. A patient without an insurance type gets the same rows as that
  // one.
  const Case cases[] = {
      {"private", InsuranceType::private_, true, false, {false, true, false, false}},
      {"statutory", InsuranceType::law, true, true, {true, false, true, true}},
      {"statutory without statutory billing", InsuranceType::law, false, true, {true, false, false, false}},
      {"no type", std::nullopt, true, false, {true, false, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(insuranceRowsFor(c.type, c.statutoryBilling, c.exempt), c.rows) << c.name;
  // The limit is a year's end, not a span of days: from 3 February 2026 it falls on the last day
  // of 2029, the third year after.
  EXPECT_EQ(latestExemptionDate(QDate(2026, 2, 3)), QDate(2029, 12, 31));
}

TEST(PatientFormTest, AnInactiveTherapistStaysSelectableOnlyForItsPatient) {
  Therapist active = therapistNamed(1, QStringLiteral("Lena"), QStringLiteral("female"));
  Therapist retired = therapistNamed(2, QStringLiteral("Paul"), QStringLiteral("male"));
  // Inactive, so normally not offered; the patient below who already has this therapist must still
  // find him in the list.
  retired.active = false;
  Therapist male = therapistNamed(3, QStringLiteral("Max"), QStringLiteral("male"));
  Patient hers = storedPatient();
  hers.therapistId = 2;
  Patient other = storedPatient(8);
  // The preference narrows the list by gender. It removes therapist 3, while therapist 2 drops out
  // as inactive and not assigned to this patient.
  other.preferredTherapistGender = QStringLiteral("female");
  const auto ids = [](const QList<Therapist>& list) {
    QList<qint64> out;
    for (const Therapist& t : list) out << *t.id;
    return out;
  };
  EXPECT_EQ(ids(selectableTherapists({active, retired, male}, &hers)), (QList<qint64>{1, 2, 3}));
  EXPECT_EQ(ids(selectableTherapists({active, retired, male}, &other)), (QList<qint64>{1}));
  // Without a patient there is neither an assignment nor a preference, which leaves all the active
  // therapists.
  EXPECT_EQ(ids(selectableTherapists({active, retired, male}, nullptr)), (QList<qint64>{1, 3}));
}

TEST(PatientFormTest, ConsentsNeedAttentionOnlyForStaffWhoAreNoTherapists) {
  // One consent open and one signed. The open count does not depend on who looks, but attention
  // and badge do: the second argument marks the viewer as a therapist, and then both are off.
  const QList<ConsentStatus> open{ConsentStatus::unsigned_, ConsentStatus::signed_};
  const ConsentSummary staff = consentSummary(open, false);
  EXPECT_EQ(staff.openCount, 1);
  EXPECT_TRUE(staff.needsAttention);
  EXPECT_EQ(staff.badge, 1);
  const ConsentSummary therapist = consentSummary(open, true);
  EXPECT_FALSE(therapist.needsAttention);
  EXPECT_EQ(therapist.badge, 0);
  EXPECT_EQ(consentChipFor(ConsentStatus::outdated, true, false).label, QStringLiteral("Neue Version offen"));
  EXPECT_EQ(consentChipFor(ConsentStatus::unsigned_, false, false).colour, QColor(0x00, 0x8E, 0xA8));
  // Both belong to the same document type. The older one has a stored picture; the newer one has
  // no storage path, which is how a consent given on paper appears here. With the pictured one
  // alone the answer is no.
  PatientSignature older, paper;
  older.documentType = paper.documentType = QStringLiteral("datenschutz");
  older.storagePath = QStringLiteral("sig/1.png");
  older.signedAt = DateTime::local(2025, 1, 1);
  paper.signedAt = DateTime::local(2026, 1, 1);
  EXPECT_TRUE(consentConfirmedOnPaper(QStringLiteral("datenschutz"), {older, paper}));
  EXPECT_FALSE(consentConfirmedOnPaper(QStringLiteral("datenschutz"), {older}));
  EXPECT_TRUE(consentChipFor(ConsentStatus::signed_, false, true).tooltip.startsWith(QStringLiteral("Von der Praxis")));
}

TEST(PatientFormTest, TheHeaderCardShowsInitialsNameTherapistAndInsurance) {
  ui::loadApplicationFonts();
  struct Case {
    const char* first;
    const char* last;
    const char* insurance;
    QString initials;
    QStringList chips;
  };
  // Initials are upper-cased, and a missing last name leaves a single letter. The insurance chip
  // needs a known type name: "private" becomes "Privat", whereas "gesetzlich" and an empty value
  // give no chip.
  const Case cases[] = {{"Eva", "Meier", "private", "EM", {"Privat"}},
                        {"eva", "", "gesetzlich", "E", {}},
                        {"Ida", "Roth", "", "IR", {}}};
  for (const Case& c : cases) {
    ui::PatientHeaderCardParams p;
    p.patient.patient.firstName = QString::fromLatin1(c.first);
    p.patient.patient.lastName = QString::fromLatin1(c.last);
    p.patient.patient.insuranceType = QString::fromLatin1(c.insurance);
    ui::PatientHeaderCard card(p);
    EXPECT_EQ(card.shownInitials(), c.initials) << c.first;
    EXPECT_EQ(card.chipTexts(), c.chips) << c.first;
    EXPECT_FALSE(card.photoTappable()) << "without photo actions the photo opens nothing";
  }
  ui::PatientHeaderCardParams hidden;
  // This patient has a therapist but no insurance, so with therapists hidden no chip may remain at
  // all.
  hidden.patient.therapist = std::make_shared<const Therapist>(therapistNamed(1, QStringLiteral("Lena")));
  hidden.hideTherapists = true;
  EXPECT_TRUE(ui::PatientHeaderCard(hidden).chipTexts().isEmpty());
  ui::PatientHeaderCardParams uploaded;
  // The length is given explicitly. Four bytes are no complete picture, so the answer rests on
  // image data being there and not on its being decodable.
  uploaded.image = QByteArray("\x89PNG", 4);
  EXPECT_TRUE(ui::PatientHeaderCard(uploaded).showsPicture()) << "a picture just uploaded shows at once";
}

// The delete button depends on two things, a photo and a handler. The handler is set from the
// start, so in the first check only the missing photo hides the button; at the end the photo is
// there and the removed handler hides it. When offered, it comes first.
TEST(PatientFormTest, ThePhotoDialogOffersDeletingOnlyWithAPhoto) {
  ui::PatientPhotoDialogParams p;
  p.onTakePhoto = [] {};
  p.onUploadPhoto = [] {};
  p.onDeletePhoto = [] {};
  EXPECT_EQ(ui::patientPhotoDialogButtons(p), (QStringList{"Fotografieren", "Hochladen"}));
  p.patient.imageUrl = QStringLiteral("avatars/7.jpg");
  EXPECT_EQ(ui::patientPhotoDialogButtons(p), (QStringList{"Löschen", "Fotografieren", "Hochladen"}));
  p.onDeletePhoto = nullptr;
  EXPECT_EQ(ui::patientPhotoDialogButtons(p), (QStringList{"Fotografieren", "Hochladen"}));
}

}  // namespace
}  // namespace tolvane::patients

namespace tolvane::patients {
namespace {

using namespace pagetest;

TEST(PatientAvatarTest, SetsAndRemovesTheProfilePictureWithItsMessages) {
  struct Case {
    const char* name;
    bool remove;
    bool succeeds;
    const char* toast;
    const char* kind;
    QString imageUrl;  // the shown patient's afterwards
  };
  // After a success the patient shows what the operation produced, the address returned by the
  // upload or none after a removal. After a failure the old address must still be there.
  const Case cases[] = {
      {"upload", false, true, "Profilbild aktualisiert.", "info", QStringLiteral("images/patients/1/7/avatar_2.jpg")},
      {"upload fails", false, false, "Profilbild konnte nicht hochgeladen werden.", "error",
       QStringLiteral("images/patients/1/7/avatar_1.jpg")},
      {"removal", true, true, "Profilbild gelöscht.", "info", QString()},
      {"removal fails", true, false, "Profilbild konnte nicht gelöscht werden.", "error",
       QStringLiteral("images/patients/1/7/avatar_1.jpg")},
  };
  for (const Case& c : cases) {
    Patient stored = storedPatient();
    stored.imageUrl = QStringLiteral("images/patients/1/7/avatar_1.jpg");
    PageUnderTest t(argsOf(stored));
    QStringList previous;
    // A copy of the fake sources whose two avatar functions are replaced. The copy has an effect
    // only through the second view model built from it below; the page inside the fixture keeps
    // its own, and the fixture supplies the locator and the recorded messages.
    auto sources = t.feeds.sources();
    // The coroutine refers to locals of this loop pass. That holds because the pass waits for the
    // task to finish before it ends. An empty optional stands for a failed upload.
    sources.uploadAvatar = [&previous, &c](qint64, qint64, QByteArray, QString before) -> QCoro::Task<std::optional<QString>> {
      previous << before;
      if (!c.succeeds) co_return std::nullopt;
      co_return QStringLiteral("images/patients/1/7/avatar_2.jpg");
    };
    // Removal reports plain success or failure and gets the current address, recorded in the same
    // list as for the upload.
    sources.removeAvatar = [&previous, &c](qint64, qint64, QString current) -> QCoro::Task<bool> {
      previous << current;
      co_return c.succeeds;
    };
    PatientDetailViewModel page(argsOf(stored), sources, t.locator);
    // waitFor runs the event loop until the task is done, so the checks below see the final state.
    if (c.remove)
      QCoro::waitFor(page.deleteAvatar());
    else
      QCoro::waitFor(page.setAvatar(QByteArray("\xFF\xD8\xFF\xE0picture", 11)));
    // Comparing the whole list also proves that the source was called exactly once.
    EXPECT_EQ(previous, QStringList{QStringLiteral("images/patients/1/7/avatar_1.jpg")}) << c.name << ": the picture it replaces is named";
    ASSERT_FALSE(t.toasts->shown.empty()) << c.name;
    EXPECT_EQ(t.toasts->shown.back().text, QString::fromUtf8(c.toast)) << c.name;
    EXPECT_EQ(t.toasts->shown.back().kind, QString::fromLatin1(c.kind)) << c.name;
    ASSERT_TRUE(page.state().patient) << c.name;
    // value_or accepts both forms of "no picture", a reset optional and an empty string.
    EXPECT_EQ(page.state().patient->patient.imageUrl.value_or(QString()), c.imageUrl) << c.name;
    // The page keeps the bytes only after a successful upload, so just the first row expects them.
    EXPECT_EQ(page.avatarBytes().isEmpty(), c.remove || !c.succeeds) << c.name;
  }
}

}  // namespace
}  // namespace tolvane::patients
