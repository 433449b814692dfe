// The template editor: the format it opens in, the switch between plain
// text and HTML, placeholders at the cursor, and saving as the practice's
// row of the template's key, against the local backend; an empty text is
// refused, so it can never win over the default.

#include "communication/templates/TemplateEditor.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/OfficeTest.h"
#include "ui/tests/support/RecordingToasts.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

using tolvane::testing::await;

// Every test starts with an opened practice and builds its view models by hand, so nothing carries
// over from one test to the next.
class TemplateEditorTest : public tolvane::testing::OfficeTest {
 protected:
  void SetUp() override {
    // A failed ASSERT inside a helper only leaves that helper; the wrapper makes SetUp return as
    // well, and gtest then skips the test body.
    ASSERT_NO_FATAL_FAILURE(openOffice());
  }
  // All editors open the same template, so whatever a test saves lands under one key. The context
  // is a raw pointer to the fixture's widget, which outlives the view models because those are
  // locals of the test body.
  std::unique_ptr<EmailTemplateDetailViewModel> editor(const QString& text) {
    auto vm = std::make_unique<EmailTemplateDetailViewModel>(locator, QStringLiteral("Geburtstagsgruß"), text);
    vm->setContext(screen.get());
    return vm;
  }
  QList<Json> storedTemplates() {
    QList<Json> rows;
    for (const Json& r : backendRows(QStringLiteral("email_templates"))) rows << r;
    return rows;
  }

  std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
};

// The preview's mail is addressed to the very person its greeting names.
TEST_F(TemplateEditorTest, ThePreviewAddressesThePersonItGreets) {
  EmailTemplateEditorPage page(locator, QStringLiteral("Geburtstagsgruß"),
                               QStringLiteral("{{anrede_lieb}} {{patient_vorname}} {{patient_nachname}},\nalles Gute!"));
  const QString greeting = page.model().templatePreview().toPlainText();
  ASSERT_TRUE(greeting.startsWith(QStringLiteral("Lieber "))) << greeting.toStdString();
  // Takes what stands before the first comma and drops the salutation's seven characters: "Lieber
  // Max Muster,\nalles Gute!" gives "Max Muster". The comma in the template text above is what
  // ends the name.
  const QString greeted = greeting.section(QLatin1Char(','), 0, 0).mid(QStringLiteral("Lieber ").size());
  QStringList labels;
  // The search covers the page's whole widget tree. The comparison below wants a label whose
  // entire text is the name, so a name inside a longer label does not count.
  for (const QLabel* l : page.findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains(greeted)) << greeted.toStdString() << " | " << labels.join(QLatin1String(" | ")).toStdString();
}

TEST_F(TemplateEditorTest, OpensInTheTextsFormatAndSwitchesBothWays) {
  struct Case {
    const char* text;
    EmailBodyFormat format;
  };
  // A lone "<" or an address in angle brackets is ordinary text; only a real tag makes the editor
  // open as HTML.
  for (const Case& c : {Case{"<p>Hallo</p>", EmailBodyFormat::html}, Case{"a < b und c", EmailBodyFormat::plainText},
                        Case{"Antwort an <info@praxis.de>", EmailBodyFormat::plainText}})
    EXPECT_EQ(editor(QString::fromUtf8(c.text))->state().format, c.format) << c.text;

  auto vm = editor(QStringLiteral("Zeile eins\nZeile zwei"));
  vm->switchEditorFormat(EmailBodyFormat::html);
  EXPECT_EQ(vm->text(), QStringLiteral("<div style=\"white-space: pre-wrap; font-family: Arial, sans-serif;\">Zeile "
                                       "eins<br>Zeile zwei</div>"));
  EXPECT_EQ(vm->state().format, EmailBodyFormat::html);
  // The way back drops the wrapping div and turns the <br> into a line break again, so switching
  // there and back leaves the text unchanged.
  vm->switchEditorFormat(EmailBodyFormat::plainText);
  EXPECT_EQ(vm->text(), QStringLiteral("Zeile eins\nZeile zwei"));
  // An empty text gets no wrapper, otherwise the switch alone would make an empty template
  // non-empty.
  auto empty = editor(QString());
  empty->switchEditorFormat(EmailBodyFormat::html);
  EXPECT_EQ(empty->text(), QString());
}

TEST_F(TemplateEditorTest, APlaceholderGoesWhereTheCursorOrSelectionIs) {
  struct Case {
    const char* name;
    const char* before;
    // Offsets into the QString, the end exclusive, -1 for no selection. They count UTF-16 units,
    // not bytes of the UTF-8 literal: "ß" is one, so "Team" in "Gruß, Team!" spans 6 to 10.
    int start, end;
    const char* after;
    // Expected right behind the placeholder, which is 15 characters long: inserted at 6 it leaves
    // the cursor at 21, at 0 it leaves it at 15.
    int cursor;
  };
  const Case cases[] = {
      {"no selection: appended", "Gruß, ", -1, -1, "Gruß, {{praxis_name}}", 21},
      {"a selected word replaced", "Gruß, Team!", 6, 10, "Gruß, {{praxis_name}}!", 21},
      {"at the start", "Team", 0, 0, "{{praxis_name}}Team", 15},
  };
  for (const Case& c : cases) {
    auto vm = editor(QString::fromUtf8(c.before));
    vm->insertPlaceholder(QStringLiteral("{{praxis_name}}"), c.start, c.end);
    EXPECT_EQ(vm->text(), QString::fromUtf8(c.after)) << c.name;
    EXPECT_EQ(vm->cursor(), c.cursor) << c.name;
  }
  // The preview shows the practice's name in its place.
  fx.backend().updateRow(QStringLiteral("office"), office(), Json{{"name", "Praxis Sonne"}});
  // The new name was written straight into the backend, so the office is loaded again before
  // currentOffice() is handed to the editor.
  await(offices().loadOffice());
  auto vm = editor(QStringLiteral("Gruß, {{praxis_name}}"));
  vm->setPractice(offices().currentOffice());
  EXPECT_TRUE(vm->templatePreview().toPlainText().contains(QStringLiteral("Gruß, Praxis Sonne")));
}

TEST_F(TemplateEditorTest, AChangeIsPublishedOnceAndTheSameValueNotAtAll) {
  struct Step {
    const char* name;
    std::function<void(EmailTemplateDetailViewModel&)> act;
    int published;
  };
  // The steps share one view model and build on each other, so their order matters. "Hallo" leaves
  // the cursor at 5, which makes the second step a repeat; the third moves it to 2, and 99 is then
  // cut to 5, a change again.
  const Step steps[] = {
      {"a new text", [](EmailTemplateDetailViewModel& vm) { vm.setText(QStringLiteral("Hallo")); }, 1},
      {"the same text, cursor at the end", [](EmailTemplateDetailViewModel& vm) { vm.setText(QStringLiteral("Hallo")); },
       0},
      {"the cursor moved", [](EmailTemplateDetailViewModel& vm) { vm.setText(QStringLiteral("Hallo"), 2); }, 1},
      {"a cursor past the end is the end", [](EmailTemplateDetailViewModel& vm) { vm.setText(QStringLiteral("Hallo"), 99); },
       1},
      {"the same format", [](EmailTemplateDetailViewModel& vm) { vm.switchEditorFormat(EmailBodyFormat::plainText); }, 0},
      {"text and format switched together",
       [](EmailTemplateDetailViewModel& vm) { vm.switchEditorFormat(EmailBodyFormat::html); }, 1},
  };
  auto vm = editor(QStringLiteral("Text"));
  for (const Step& step : steps) {
    int published = 0;
    // Connected anew for each step and cut right after it, because the lambda holds a reference to
    // a counter that ends with the loop's round.
    const QMetaObject::Connection counting =
        QObject::connect(vm.get(), &ui::ViewModelBase::changed, [&published] { ++published; });
    const EmailTemplateEditorState before = vm->state();
    step.act(*vm);
    QObject::disconnect(counting);
    EXPECT_EQ(published, step.published) << step.name;
    // Checks both directions: a signal without a changed state fails, and so does a changed state
    // without a signal.
    EXPECT_EQ(before == vm->state(), step.published == 0) << step.name << ": " << vm->state().toString().toStdString();
  }
  EXPECT_EQ(vm->state().format, EmailBodyFormat::html);
  EXPECT_TRUE(vm->text().contains(QStringLiteral("Hallo")));
  EXPECT_EQ(vm->cursor(), vm->text().size());
}

TEST_F(TemplateEditorTest, SavesTrimmedOnceAndRefusesAnEmptyText) {
  auto blank = editor(QStringLiteral("  \n "));
  EXPECT_FALSE(await(blank->save()));
  EXPECT_TRUE(storedTemplates().isEmpty());
  EXPECT_EQ(toasts->last().kind, QStringLiteral("denied"));

  auto vm = editor(QStringLiteral("\n\nAlles Gute, {{patient_vorname}}!\n\n"));
  // A QCoro task runs at once up to its first suspension, so isSaving is already set when save()
  // returns here, before anything is awaited.
  QCoro::Task<bool> first = vm->save();
  EXPECT_TRUE(vm->state().isSaving);
  EXPECT_FALSE(await(vm->save()));  // a second tap while the first runs
  EXPECT_TRUE(await(std::move(first)));
  QList<Json> rows = storedTemplates();
  ASSERT_EQ(rows.size(), 1);
  // The row carries the template's key, not the title the editor was opened with.
  EXPECT_EQ(rows[0]["identifier"], Json("birthday"));
  EXPECT_EQ(toasts->last().text, QStringLiteral("Vorlage gespeichert."));

  // A second save updates the same row.
  vm->setText(QStringLiteral("Herzlichen Glückwunsch!"));
  EXPECT_TRUE(await(vm->save()));
  rows = storedTemplates();
  ASSERT_EQ(rows.size(), 1);
  // The local repository is checked beside the backend, since a second save could also leave a
  // duplicate entity there.
  EXPECT_EQ(entities().getAll<EmailTemplate>().size(), 1);
  EXPECT_EQ(entities().getAll<EmailTemplate>().first().body, QStringLiteral("Herzlichen Glückwunsch!"));
}

}  // namespace
}  // namespace tolvane::communication
