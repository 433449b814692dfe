// The built-in examination templates as the data file holds them, and what
// applying one does to the form being edited.
#include "questionnaires/editor/AnamnesisFormEditorPage.h"
#include "questionnaires/editor/FormTemplates.h"

#include "core/tests/EventDrain.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

// Pins the content of the two built-in examination templates and follows applyFormTemplate into
// new, already filled and already named forms. Templates are picked by position, so the order
// checked in the first test carries the others: index 0 is the one for women, index 1 the one for
// all patients. The last test takes the way through the page, where a chooser coroutine answers
// with an index and the page applies that template to its model.
QStringList sectionTitles(const FormEditorViewModel& m) {
  QStringList out;
  for (const FormEditorSection& s : m.sections()) out << s.title;
  return out;
}

TEST(FormTemplates, TheDataFileHoldsBothTemplates) {
  const QList<FormTemplate>& t = builtInFormTemplates();
  ASSERT_EQ(t.size(), 2);
  EXPECT_EQ(t[0].name, "Vaginale und anorektale Untersuchung");
  EXPECT_EQ(t[0].patientGender, ExaminationPatientGender::female);
  EXPECT_EQ(t[0].fields.size(), 50);
  EXPECT_EQ(t[1].name, "Anorektale Untersuchung");
  EXPECT_EQ(t[1].patientGender, ExaminationPatientGender::all);
  EXPECT_EQ(t[1].fields.size(), 45);
  // The shared muscle tests expand per test, then per muscle.
  EXPECT_EQ(t[0].fields[31].label, QString::fromUtf8("Performance (0-5 Oxford) – M. lev. ani"));
  EXPECT_EQ(t[0].fields[32].label, QString::fromUtf8("Performance (0-5 Oxford) – M. sph. ani"));
  EXPECT_EQ(t[0].fields[31].type, AnamnesisFieldType::number);
  EXPECT_EQ(t[1].fields[34].label, QString::fromUtf8("Fast (5-10x) – M. levator ani"));
  EXPECT_EQ(t[1].fields[40].label, "M. obturatorius int.");
  EXPECT_EQ(t[1].fields[40].options, QStringList({"re", "li"}));
  EXPECT_EQ(t[0].fields[15].options, QStringList({QString::fromUtf8("Tonus −"), "normoton", "Tonus +"}));
  EXPECT_EQ(t[0].fields[30].drawingTemplate, AnamnesisDrawingTemplate::vaginalAnorectal);
  EXPECT_EQ(t[1].fields[26].drawingTemplate, AnamnesisDrawingTemplate::anorectal);
  for (const FormTemplate& ft : t)
    for (const AnamnesisField& f : ft.fields) {
      EXPECT_FALSE(f.required) << f.label.toStdString();
      // Ids are given only on applying, for example f7_0 below.
      EXPECT_TRUE(f.id.isEmpty());
    }
  // Text that cannot be parsed gives an empty list, not an exception.
  EXPECT_TRUE(readFormTemplates("{kaputt").isEmpty());
}

TEST(FormTemplates, ApplyingMergesAndTakesNameAndPatientsOnlyWhenOpen) {
  const FormTemplate& female = builtInFormTemplates()[0];
  // A null form starts a new one. The caller owns the returned view model, hence the unique_ptr.
  std::unique_ptr<FormEditorViewModel> fresh(FormEditorViewModel::forForm(nullptr, AnamnesisFormKind::examination));
  // The number passed becomes part of the field ids: 7 gives f7_0 for the first field. The return
  // value is the count of fields taken over.
  EXPECT_EQ(applyFormTemplate(*fresh, female, 7), 50);
  EXPECT_EQ(fresh->name(), female.name);
  EXPECT_EQ(fresh->patientGender(), ExaminationPatientGender::female);
  EXPECT_EQ(sectionTitles(*fresh),
            QStringList({"Inspektion (RL/Halbsitz/SL li)", QString::fromUtf8("Sensibilität extern"),
                         "Palpation (RL/Halbsitz/SL li/BL)", "Muskelfunktionstest", "Schieben", "Befund", "Therapie"}));
  EXPECT_EQ(fresh->sections()[0].fields[12].label, "Schieben") << "the inspection's field, not the section";
  EXPECT_EQ(fresh->sections()[0].fields[0].id, "f7_0");
  // A second copy continues the ids from the count and starts new sections.
  EXPECT_EQ(applyFormTemplate(*fresh, female, 8), 50);
  EXPECT_EQ(fresh->fieldCount(), 100);
  // The first copy fills sections 0 to 6, so index 7 opens the second. Its first field is number
  // 50, not 0, and sections with equal titles are not joined, which makes 14.
  EXPECT_EQ(fresh->sections()[7].fields[0].id, "f8_50");
  EXPECT_EQ(fresh->sections().size(), 14);
  EXPECT_EQ(templateAppliedText(50), QString::fromUtf8("50 Felder aus der Vorlage übernommen."));

  std::unique_ptr<FormEditorViewModel> named(FormEditorViewModel::forForm(nullptr, AnamnesisFormKind::examination));
  // Name and patients are set before applying, so the template may add its fields but must leave
  // both alone.
  named->setName("Eigener Bogen");
  named->setPatientGender(ExaminationPatientGender::male);
  applyFormTemplate(*named, female, 1);
  EXPECT_EQ(named->name(), "Eigener Bogen");
  EXPECT_EQ(named->patientGender(), ExaminationPatientGender::male);
  std::unique_ptr<FormEditorViewModel> forWomen(FormEditorViewModel::forForm(nullptr, AnamnesisFormKind::examination));
  // The reverse case: a template for all patients does not widen a form already limited to women.
  forWomen->setPatientGender(ExaminationPatientGender::female);
  applyFormTemplate(*forWomen, builtInFormTemplates()[1], 1);
  EXPECT_EQ(forWomen->patientGender(), ExaminationPatientGender::female);

  // The drawing fields are saved under their keys.
  const QString stored = anamnesisFieldsText(fresh->formFields());
  // The text is matched literally, so it also depends on the JSON being written without a space
  // after the colon.
  EXPECT_TRUE(stored.contains(R"("template":"vaginal_anorectal")"));
}

// The answer is a zero-based index into the offered list, so 1 means the second template.
QCoro::Task<std::optional<int>> pickSecond(QList<FormTemplate>) { co_return 1; }

TEST(FormTemplates, ThePageFillsAnExaminationFormFromTheChosenTemplate) {
  AnamnesisFormEditorPage page(std::nullopt, AnamnesisFormKind::examination, FormEditorStore{});
  page.setTemplateChooser(pickSecond);
  // Runs the event loop until the coroutine has finished, so the checks below see the filled form.
  QCoro::waitFor(page.chooseTemplate());
  EXPECT_EQ(page.model().fieldCount(), 45);
  EXPECT_EQ(page.model().name(), "Anorektale Untersuchung");
  // Applying a template counts as an unsaved change, even on a new form.
  EXPECT_TRUE(page.model().isDirty());
}

}  // namespace
}  // namespace tolvane::questionnaires
