// What a patient fills in on the practice's device, as stored: the
// complaint line, the answers with and without the practice's own form,
// the required questions, the proposed complaints with their marking, the
// form chosen, and the personal data proposed for review.
#include "model/DeviceAnamnesis.h"
#include "model/MasterDataProposal.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// The label is derived from the id, so field "1" is labelled "Frage 1" in the expected JSON.
// Fields are required unless the caller says otherwise, which the test for open questions relies
// on.
AnamnesisField field(const char* id, AnamnesisFieldType type, bool required = true, QStringList options = {}) {
  AnamnesisField f;
  f.id = QLatin1String(id);
  f.label = QStringLiteral("Frage ") + QLatin1String(id);
  f.type = type;
  f.required = required;
  f.options = std::move(options);
  return f;
}

// A complete entry shared by several tests. The spaces around the description show that it gets
// trimmed, and the nullopt after the point marks the end of a stroke.
ComplaintEntry strain() {
  ComplaintEntry c;
  c.description = QStringLiteral(" Zerrung ");
  c.duration = QStringLiteral("1–4 Wochen");
  c.painLevel = 7;
  c.painCharacters = {QStringLiteral("stechend"), QStringLiteral("ziehend")};
  c.strokes = {QPointF(0.1, 0.2), std::nullopt};
  return c;
}

TEST(DeviceAnamnesisTest, ComplaintLinesSayWhatWasEntered) {
  EXPECT_EQ(complaintSummaryLine(strain()),
            QStringLiteral("Zerrung | Dauer: 1–4 Wochen | Schmerz: 7/10 | stechend, ziehend (mit Markierung)"));
  ComplaintEntry onlyLevel;
  onlyLevel.painLevel = 9;
  // A pain level alone does not count as an entry, since the field always has a value; the
  // untouched default of 5 shows up in the next case.
  EXPECT_EQ(complaintSummaryLine(onlyLevel), std::nullopt);
  ComplaintEntry onlyDuration;
  onlyDuration.duration = QStringLiteral("< 1 Woche");
  // Empty parts keep their separators: the line starts with " | " for the missing description and
  // has two spaces where the pain characters would stand.
  EXPECT_EQ(complaintSummaryLine(onlyDuration), QStringLiteral(" | Dauer: < 1 Woche | Schmerz: 5/10 |  (ohne Markierung)"));
  AnamnesisInput hidden;
  hidden.complaints = {strain()};
  // Hiding the section suppresses the summary even though a complete complaint is present.
  hidden.showComplaints = false;
  EXPECT_EQ(complaintSummary(hidden), QString());
}

TEST(DeviceAnamnesisTest, AnswersOfTheBuiltInSectionsAndOfAForm) {
  AnamnesisInput built;
  // The second, blank complaint must leave no trace in the summary line.
  built.complaints = {strain(), ComplaintEntry{}};
  built.conditions = {QStringLiteral("Rheuma"), QStringLiteral("Diabetes")};
  built.otherConditions = QStringLiteral(" Migräne ");
  built.medications = QStringLiteral(" Ibuprofen ");
  built.activityLevel = QStringLiteral("Wechselnd");
  // Free text is trimmed, and the other condition is appended after the ticked ones. Unanswered
  // questions are stored as "" instead of being left out. Comparing dumps also fixes the key
  // order.
  const Json a = anamnesisAnswers(built);
  EXPECT_EQ(a.dump(), Json::parse(R"j({"complaints":"Zerrung | Dauer: 1–4 Wochen | Schmerz: 7/10 | stechend, ziehend (mit Markierung)",
    "conditions":["Rheuma","Diabetes","Migräne"],"medications":"Ibuprofen","occupation":"","sport":"","activity_level":"Wechselnd"})j").dump());
  EXPECT_FALSE(customAnswersEmpty(built, a));  // the built-in sections are always stored

  AnamnesisInput form;
  form.formName = QStringLiteral("Rücken");
  // With fields of the practice's own form the answers take a different shape: form name,
  // complaints and a list of fields. The info field "2" asks nothing and is missing from the
  // result. Options are written for the multiselect, not for the text field.
  form.customFields = {field("1", AnamnesisFieldType::text, false), field("2", AnamnesisFieldType::info, false),
                       field("3", AnamnesisFieldType::multiselect, false, {QStringLiteral("a"), QStringLiteral("b")})};
  // A text of only spaces is stored as "" and counts as unanswered, as does the empty selection
  // below. That makes the whole form empty.
  form.customTexts = {{QStringLiteral("1"), QStringLiteral("  ")}};
  form.customValues = {{QStringLiteral("3"), Json::array()}};
  const Json f = anamnesisAnswers(form);
  EXPECT_EQ(f.dump(), Json::parse(R"j({"form_name":"Rücken","complaints":"","custom_fields":[
    {"id":"1","label":"Frage 1","type":"text","value":""},
    {"id":"3","label":"Frage 3","type":"multiselect","value":[],"options":["a","b"]}]})j").dump());
  EXPECT_TRUE(customAnswersEmpty(form, f));
  form.customValues[QStringLiteral("3")] = Json::array({"a"});
  // One ticked option is enough to make the form count as filled in. The answers are built again
  // because the JSON in f still holds the old selection.
  EXPECT_FALSE(customAnswersEmpty(form, anamnesisAnswers(form)));
}

TEST(DeviceAnamnesisTest, RequiredQuestionsLeftOpen) {
  AnamnesisInput in;
  in.customFields = {field("t", AnamnesisFieldType::textarea), field("y", AnamnesisFieldType::yesno),
                     field("s", AnamnesisFieldType::select), field("m", AnamnesisFieldType::multiselect),
                     field("d", AnamnesisFieldType::drawing), field("i", AnamnesisFieldType::info),
                     field("o", AnamnesisFieldType::text, false)};
  // Open questions are reported in field order. The info field "i" is marked required as well but
  // is never reported, because it takes no answer; "o" is optional.
  EXPECT_EQ(missingRequiredAnswers(in), (QStringList{"t", "y", "s", "m", "d"}));
  in.customTexts = {{QStringLiteral("t"), QStringLiteral("x")}};
  // "No" is an answer: false satisfies a yes/no question. The blank selection for "s" does not, so
  // it alone stays open.
  in.customValues = {{QStringLiteral("y"), false},
                     {QStringLiteral("s"), " "},
                     {QStringLiteral("m"), Json::array({"a"})},
                     {QStringLiteral("d"), Json{{"strokes", Json::array({Json::array({Json::array({0.1, 0.2})})})}}}};
  EXPECT_EQ(missingRequiredAnswers(in), (QStringList{"s"}));
  EXPECT_EQ(missingRequiredToast(1), QStringLiteral("Bitte das markierte Pflichtfeld ausfüllen."));
  EXPECT_EQ(missingRequiredToast(3), QStringLiteral("Bitte die 3 markierten Pflichtfelder ausfüllen."));
}

TEST(DeviceAnamnesisTest, ProposedComplaintsCarryTheirMarkingStrokeByStroke) {
  ComplaintEntry drawn;
  // Nullopt ends a stroke, and a leading one must not create an empty stroke. The sequence gap, A,
  // B, gap, C becomes [[A, B], [C]].
  drawn.strokes = {std::nullopt, QPointF(0.1, 0.2), QPointF(0.3, 0.4), std::nullopt, QPointF(0.5, 0.6)};
  ComplaintEntry nothing;
  nothing.duration = QStringLiteral("1–3 Monate");
  nothing.operated = true;
  const Json entries = complaintProposalEntries({drawn, nothing, strain()});
  // The first entry has no words at all, so a drawing is enough for a proposal. The second has a
  // duration and the operated flag but neither description nor drawing, and is dropped.
  ASSERT_EQ(entries.size(), 2u);  // a duration alone proposes no complaint
  EXPECT_EQ(entries[0].dump(), Json::parse(R"j({"description":"","duration":"","pain_level":5,"pain_character":[],
    "strokes":{"v":1,"strokeWidth":18,"strokes":[[{"x":0.1,"y":0.2},{"x":0.3,"y":0.4}],[{"x":0.5,"y":0.6}]]},"operated":false})j").dump());
  EXPECT_EQ(entries[1].at("description"), "Zerrung");
  // Without strokes the marking is still a complete object with an empty list, not null.
  EXPECT_EQ(complaintMarking({}).dump(), R"j({"v":1,"strokeWidth":18,"strokes":[]})j");
}

TEST(DeviceAnamnesisTest, TheFormOfThePatientTheTypeOrPhysiotherapy) {
  // Passing nullptr as type leaves the form without a default type, so it can only be reached as
  // the patient's own form.
  const auto form = [](qint64 id, const char* type, bool deleted = false, const char* kind = "anamnesis") {
    AnamnesisForm f;
    f.id = id;
    if (type) f.defaultForType = QLatin1String(type);
    f.deleted = deleted;
    f.formKind = QLatin1String(kind);
    return f;
  };
  const QList<AnamnesisForm> forms = {form(1, "sporttherapie", false, "examination"), form(2, "physiotherapie"),
                                      form(3, "sporttherapie"), form(4, "sporttherapie"), form(5, nullptr, true)};
  struct Case {
    std::optional<qint64> patientForm;
    const char* type;
    std::optional<qint64> chosen;
  };
  // The patient's own form wins if it is usable, even when the type differs (4 for
  // "heilpraktiker"). Form 5 is deleted and form 1 is an examination form, so those patients fall
  // back to the form for their type. Of 3 and 4, which share a type, 3 is chosen. A type without a
  // form falls back to physiotherapy, here 2.
  const QList<Case> cases = {{std::nullopt, "sporttherapie", 3}, {5, "sporttherapie", 3}, {4, "heilpraktiker", 4},
                             {std::nullopt, "heilpraktiker", 2}, {1, "physiotherapie", 2}};
  for (const Case& c : cases) {
    const auto chosen = chooseAnamnesisForm(forms, c.patientForm, QLatin1String(c.type));
    EXPECT_EQ(chosen ? chosen->id : std::nullopt, c.chosen) << c.type;
  }
  // An examination form is not used even as the last resort, so the result can be empty and
  // callers have to handle that.
  EXPECT_EQ(chooseAnamnesisForm({form(1, "physiotherapie", false, "examination")}, std::nullopt, "physiotherapie"),
            std::nullopt);
}

TEST(DeviceAnamnesisTest, UnseenAnamnesisRowsAndTheFixedChoices) {
  PatientSignature row;
  row.documentType = QStringLiteral("anamnese");
  for (const auto& [status, unseen] : QList<QPair<QString, bool>>{
           {"new", true}, {"received", true}, {"accepted", false}, {"pending", false}}) {
    row.reviewStatus = status;
    EXPECT_EQ(isUnseenAnamnesis(row), unseen) << status.toStdString();
  }
  // The loop leaves the status at "pending", which is already not unseen. Setting it back to "new"
  // makes the deleted flag the only possible reason for the result below.
  row.reviewStatus = QStringLiteral("new");
  row.deleted = true;
  EXPECT_FALSE(isUnseenAnamnesis(row));
  // value() returns an empty string for an index past the end, so a shortened list fails the
  // comparison instead of asserting.
  EXPECT_EQ(complaintDurationOptions().value(1), QStringLiteral("1\u20134 Wochen"));
  EXPECT_EQ(complaintDurationOptions().size(), 8);
  EXPECT_EQ(complaintDiagnosisSuggestions().size(), 18);
  EXPECT_EQ(painCharacterOptions().size(), 6);
  EXPECT_EQ(activityLevelOptions().size(), 5);
  EXPECT_FALSE(conditionOptions(false).contains(QStringLiteral("Schwangerschaft")));
  // The extra condition is offered only when the flag is set, and then as the last entry.
  EXPECT_EQ(conditionOptions(true).last(), QStringLiteral("Schwangerschaft"));
}

TEST(MasterDataProposalTest, TheProposalKeepsWhatIsStoredAndWhatWasEmptied) {
  Patient p;
  p.title = QStringLiteral("Kapitän");  // no known title: kept, never made "herr"
  // Unknown values are not treated alike: this gender becomes null in the proposal, while the
  // unknown title and insurance type are kept word for word.
  p.gender = QStringLiteral("unbekannt");
  p.insuranceType = QStringLiteral("beamtenkasse");
  p.firstName = QStringLiteral("Eva ");
  p.lastName = QStringLiteral("Berg");
  p.birthDate = DateTime::fromMillisecondsSinceEpoch(0).toLocal();
  p.phoneNumber = QStringLiteral("0431 1");
  // The answers start as a copy of the stored patient and are then edited, so untouched fields
  // carry the stored value into the proposal.
  MasterDataAnswers a = masterDataAnswersOf(p);
  a.birthDate = QDate(1980, 5, 3);
  a.phone = QStringLiteral("  ");  // emptied by the patient
  // Texts are trimmed ("Eva " becomes "Eva"), and the emptied phone number is written as "" rather
  // than keeping the stored one. The birth date is a plain calendar date without time or zone.
  EXPECT_EQ(masterDataProposal(a).dump(), Json::parse(R"j({"title":"Kapitän","gender":null,"first_name":"Eva",
    "last_name":"Berg","birth_date":"1980-05-03","street":"","house_number":"","zip":"","city":"","phone_number":"",
    "email":"","doctor":"","availability":"","insurance_type":"beamtenkasse","insurance_company":"",
    "insurance_number":"","beihilfe":false,"insured_person":""})j").dump());
  EXPECT_EQ(masterDataAnswersOf(p), masterDataAnswersOf(p));

  // A referral without a name gives no row, even if phone and email are filled in. With a name, a
  // blank phone becomes null instead of an empty text.
  EXPECT_EQ(referralRow(1, 2, "  ", "1", "x"), std::nullopt);
  const auto r = referralRow(1, 2, " Anna Kurz ", " ", " a@b.de ");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name, QStringLiteral("Anna Kurz"));
  EXPECT_EQ(r->phone, std::nullopt);
  EXPECT_EQ(r->email, QStringLiteral("a@b.de"));
  // With the second flag set, the first one picks between herr and frau; with neither set no title
  // is proposed.
  EXPECT_EQ(titleForFirstName(true, true), TitleType::herr);
  EXPECT_EQ(titleForFirstName(false, true), TitleType::frau);
  EXPECT_EQ(titleForFirstName(false, false), std::nullopt);
}

}  // namespace
}  // namespace tolvane
