// The examination form view as a real widget: its sections and navigation,
// the field table, the normal-finding fill and the AI marks, found by the
// object names the screens and tests rely on.

#include "examinations/form/ExaminationFormView.h"
#include "examinations/form/ExaminationFormWidgets.h"
#include "examinations/form/ExaminationInputs.h"

#include "ui/buttons/Buttons.h"
#include "ui/feedback/TextController.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <gtest/gtest.h>

#include <memory>

namespace tolvane::examinations {
namespace {

AnamnesisField viewField(const char* id, AnamnesisFieldType type, const char* label, std::optional<QString> group = {},
                     QStringList options = {}) {
  AnamnesisField f;
  f.id = QString::fromUtf8(id);
  f.type = type;
  f.label = QString::fromUtf8(label);
  f.group = std::move(group);
  f.options = std::move(options);
  return f;
}

// The caller of a form view: owns controllers and values, hands changes
// back in as the screens do.
struct Host {
  QList<AnamnesisField> fields;
  std::map<QString, std::unique_ptr<ui::TextController>> owned;
  QMap<QString, QPointer<ui::TextController>> controllers;
  QMap<QString, Json> values;
  QSet<QString> ai;
  QStringList accepted;
  std::unique_ptr<ExaminationFormView> view;

  explicit Host(QList<AnamnesisField> f, QSet<QString> aiIds = {}, QSize size = {1200, 900})
      : fields(std::move(f)), ai(std::move(aiIds)) {
    for (const AnamnesisField& x : fields) {
      if (x.type == AnamnesisFieldType::text || x.type == AnamnesisFieldType::textarea ||
          x.type == AnamnesisFieldType::number) {
        owned[x.id] = std::make_unique<ui::TextController>();
        controllers.insert(x.id, owned[x.id].get());
      }
    }
    ExaminationFormViewParams p;
    p.formName = QStringLiteral("Schulter");
    p.fields = fields;
    p.textControllers = controllers;
    p.values = values;
    p.aiFilledIds = ai;
    p.hint = QStringLiteral("Befunde eintragen");
    p.onChange = [this](const QString& id, const Json& v) {
      values.insert(id, v);
      view->setValues(values, ai);
    };
    p.onAccept = [this](const QString& id) {
      accepted << id;
      ai.remove(id);
      view->setValues(values, ai);
    };
    view = std::make_unique<ExaminationFormView>(std::move(p));
    view->resize(size);
    view->show();
    QApplication::processEvents();
  }
  template <class T = QWidget>
  T* find(const QString& name) const {
    return view->findChild<T*>(name);
  }
};

// The form's labels remember their heights by width; a label asked again
// after its text or its font changed must answer for what it shows now,
// as a plain wrapped label of the same text and font does.
TEST(ExaminationFormView, LabelHeightsFollowTheirTextAndFont) {
  const QString longText = QStringLiteral("Beweglichkeit der Schulter bei Abduktion und Außenrotation eingeschränkt");
  QWidget parent;
  QLabel* label = examinationLabel(QStringLiteral("Haut"), QFont::Normal, 1.0, &parent);
  QLabel plain;
  plain.setWordWrap(true);
  plain.setTextFormat(Qt::PlainText);
  const auto plainHeight = [&](int width) {
    plain.setText(label->text());
    plain.setFont(label->font());
    return plain.heightForWidth(width);
  };
  const int shortHeight = label->heightForWidth(120);
  EXPECT_EQ(shortHeight, plainHeight(120));

  label->setText(longText);
  EXPECT_GT(label->heightForWidth(120), shortHeight);
  EXPECT_EQ(label->heightForWidth(120), plainHeight(120));
  EXPECT_EQ(label->heightForWidth(400), plainHeight(400));

  QFont larger = label->font();
  larger.setPixelSize(std::max(1, QFontInfo(larger).pixelSize()) * 2);
  const int before = label->heightForWidth(120);
  label->setFont(larger);
  EXPECT_GT(label->heightForWidth(120), before);
  EXPECT_EQ(label->heightForWidth(120), plainHeight(120));

  label->setText(QStringLiteral("Haut"));
  EXPECT_EQ(label->heightForWidth(120), plainHeight(120));
}

TEST(ExaminationFormView, SectionsNavigationAndCounts) {
  Host host({viewField("a", AnamnesisFieldType::text, "Befund", QStringLiteral("A")),
             viewField("i", AnamnesisFieldType::info, "Bitte beachten", QStringLiteral("B")),
             viewField("c", AnamnesisFieldType::yesno, "Schmerz", QStringLiteral("A")),
             viewField("d", AnamnesisFieldType::select, "Haltung", std::nullopt, {QStringLiteral("o. B."), QStringLiteral("Skoliose")})});
  ASSERT_EQ(host.view->sectionCount(), 4);
  auto* nav0 = host.find<ExaminationNavEntry>(QStringLiteral("examination-nav-0"));
  auto* nav1 = host.find<ExaminationNavEntry>(QStringLiteral("examination-nav-1"));
  auto* nav2 = host.find<ExaminationNavEntry>(QStringLiteral("examination-nav-2"));
  ASSERT_TRUE(nav0 && nav1 && nav2);
  EXPECT_EQ(nav0->countText(), QStringLiteral("0/1"));
  // A section of info fields only: no count in its header, done at 0/0.
  EXPECT_EQ(nav1->countText(), QStringLiteral("0/0"));
  EXPECT_TRUE(nav1->done());
  EXPECT_FALSE(host.find(QStringLiteral("examination-section-count-B")));
  // Typing counts at once; both A sections keep their own counts.
  host.controllers.value(QStringLiteral("a"))->setText(QStringLiteral("frei"));
  EXPECT_EQ(nav0->countText(), QStringLiteral("1/1"));
  EXPECT_TRUE(nav0->done());
  EXPECT_EQ(nav2->countText(), QStringLiteral("0/1"));
  EXPECT_EQ(host.find<QLabel>(QStringLiteral("examination-section-count-A"))->text(), QStringLiteral("1 / 1"));
  // The last, ungrouped section is no longer the first one.
  EXPECT_TRUE(host.find(QStringLiteral("examination-section-count-Weitere Befunde")));
  EXPECT_TRUE(host.find<QScrollArea>(QStringLiteral("examination-controls-scroll")));
  EXPECT_TRUE(host.find<QScrollArea>(QStringLiteral("examination-form-scroll")));
}

TEST(ExaminationFormView, OneSectionHasNoNavigationAndNarrowWindowsStack) {
  Host host({viewField("a", AnamnesisFieldType::text, "Befund")}, {}, {800, 900});
  EXPECT_EQ(host.view->sectionCount(), 1);
  EXPECT_FALSE(host.find(QStringLiteral("examination-nav-0")));
  EXPECT_TRUE(host.find(QStringLiteral("examination-section-count-Schulter")));
  EXPECT_FALSE(host.find<QScrollArea>(QStringLiteral("examination-controls-scroll")));
  EXPECT_TRUE(host.find<QScrollArea>(QStringLiteral("examination-form-scroll")));
  host.view->resize(800, 500);
  QApplication::processEvents();
  EXPECT_TRUE(host.find<QScrollArea>(QStringLiteral("examination-combined-scroll")));
  // The row was kept through the new arrangement.
  EXPECT_TRUE(host.find(QStringLiteral("examination-row-a")));
}

TEST(ExaminationFormView, APreviewShowsItsNoteAsTheHeader) {
  ExaminationFormViewParams p;
  p.header = makeFormPreviewNote();
  p.formName = QStringLiteral("Vorlage");
  p.fields = {viewField("a", AnamnesisFieldType::yesno, "Schmerz")};
  ExaminationFormView view(p);
  view.resize(1200, 800);
  view.show();
  QApplication::processEvents();
  auto* note = view.findChild<QWidget*>(QStringLiteral("examination-preview-note"));
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->isVisible());
  QStringList texts;
  for (const QLabel* l : note->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Vorschau")));
}

TEST(ExaminationFormView, RowAndColumnLabelsBecomeOneTable) {
  Host host({viewField("s1", AnamnesisFieldType::number, "Schulter – Flexion"),
             viewField("s2", AnamnesisFieldType::number, "Schulter – Extension"),
             viewField("h1", AnamnesisFieldType::number, "Hüfte – Flexion"),
             viewField("h2", AnamnesisFieldType::number, "Hüfte – Extension"),
             viewField("k1", AnamnesisFieldType::number, "Knie – Rotation")});
  for (const char* id : {"s1", "s2", "h1", "h2"}) {
    EXPECT_FALSE(host.find(QStringLiteral("examination-row-") + QLatin1String(id))) << id;
    EXPECT_TRUE(host.find(QStringLiteral("examination-cell-") + QLatin1String(id))) << id;
  }
  EXPECT_TRUE(host.find(QStringLiteral("examination-row-k1")));
  // A cell edits the caller's controller.
  auto* cell = host.find<ExaminationTextInput>(QStringLiteral("examination-cell-h2"));
  host.controllers.value(QStringLiteral("h2"))->setText(QStringLiteral("20"));
  EXPECT_EQ(cell->text(), QStringLiteral("20"));
}

TEST(ExaminationFormView, FillNormalWritesOnlyEmptyChoiceFields) {
  const QStringList opts{QStringLiteral("o. B."), QStringLiteral("gerötet")};
  Host host({viewField("sel", AnamnesisFieldType::select, "Haut", QStringLiteral("Inspektion"), opts),
             viewField("multi", AnamnesisFieldType::multiselect, "Narbe", QStringLiteral("Inspektion"), opts),
             viewField("done", AnamnesisFieldType::select, "Farbe", QStringLiteral("Inspektion"), opts),
             viewField("yn", AnamnesisFieldType::yesno, "Ödem", QStringLiteral("Inspektion")),
             viewField("t", AnamnesisFieldType::text, "Notiz", QStringLiteral("Inspektion")),
             viewField("other", AnamnesisFieldType::text, "Frei", QStringLiteral("Palpation"))});
  host.values.insert(QStringLiteral("done"), "gerötet");
  host.values.insert(QStringLiteral("multi"), Json::array());
  host.view->setValues(host.values, host.ai);
  const auto fills = host.view->findChildren<QWidget*>(QStringLiteral("examination-fill-normal"));
  ASSERT_EQ(fills.size(), 1);  // the section without choices has none
  QMetaObject::invokeMethod(fills.first(), [w = fills.first()] {
    for (auto* b : w->findChildren<ui::AppButton*>()) {
      if (b->isVisible()) b->click();
    }
  });
  EXPECT_EQ(host.values.value(QStringLiteral("sel")), Json("o. B."));
  EXPECT_EQ(host.values.value(QStringLiteral("multi")), Json::array({"o. B."}));
  EXPECT_EQ(host.values.value(QStringLiteral("done")), Json("gerötet"));
  EXPECT_FALSE(host.values.contains(QStringLiteral("yn")));
  EXPECT_TRUE(host.controllers.value(QStringLiteral("t"))->text().isEmpty());
  // The chip of the filled select now shows chosen; the row offers a reset.
  EXPECT_TRUE(host.find(QStringLiteral("examination-clear-sel")));
}

TEST(ExaminationFormView, AiMarksGoOnAcceptOrOnEdit) {
  Host host({viewField("t", AnamnesisFieldType::text, "Befund"),
             viewField("s", AnamnesisFieldType::select, "Haltung", std::nullopt, {QStringLiteral("gerade"), QStringLiteral("schief")}),
             viewField("u", AnamnesisFieldType::text, "Notiz")},
            {QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("u")});
  host.controllers.value(QStringLiteral("t"))->setText(QStringLiteral("Druckschmerz"));
  host.controllers.value(QStringLiteral("u"))->setText(QStringLiteral("leicht"));
  host.values.insert(QStringLiteral("s"), "gerade");
  host.view->setValues(host.values, host.ai);
  // While marked: the accept button, never the clear button.
  for (const char* id : {"t", "s", "u"}) {
    EXPECT_TRUE(host.find(QStringLiteral("examination-accept-") + QLatin1String(id))) << id;
    EXPECT_FALSE(host.find(QStringLiteral("examination-clear-") + QLatin1String(id))) << id;
  }
  auto* input = host.find<ExaminationTextInput>(QStringLiteral("examination-input-t"));
  EXPECT_TRUE(input->aiFilled());

  // Accepting keeps the text.
  host.find<ui::IconActionButton>(QStringLiteral("examination-accept-t"))->click();
  QApplication::processEvents();
  EXPECT_EQ(host.accepted, QStringList{QStringLiteral("t")});
  EXPECT_EQ(host.controllers.value(QStringLiteral("t"))->text(), QStringLiteral("Druckschmerz"));
  EXPECT_TRUE(host.find(QStringLiteral("examination-clear-t")));
  EXPECT_FALSE(input->aiFilled());

  // Typing drops the mark of the field typed in.
  auto* other = host.find<ExaminationTextInput>(QStringLiteral("examination-input-u"));
  auto* line = qobject_cast<QLineEdit*>(other->editor());
  ASSERT_TRUE(line);
  line->setFocus();
  line->end(false);
  line->insert(QStringLiteral("er"));
  EXPECT_EQ(host.controllers.value(QStringLiteral("u"))->text(), QStringLiteral("leichter"));
  EXPECT_TRUE(host.accepted.contains(QStringLiteral("u")));
  EXPECT_FALSE(host.ai.contains(QStringLiteral("u")));
  // The input being typed in is the same widget (the row was not rebuilt).
  EXPECT_EQ(host.find<ExaminationTextInput>(QStringLiteral("examination-input-u")), other);

  // A chip tap drops the mark and changes the value.
  host.find<ExaminationChoiceChip>(QStringLiteral("examination-chip-schief"))->click();
  QApplication::processEvents();
  EXPECT_FALSE(host.ai.contains(QStringLiteral("s")));
  EXPECT_EQ(host.values.value(QStringLiteral("s")), Json("schief"));

  // Clearing a text field empties its controller.
  host.find<ui::IconActionButton>(QStringLiteral("examination-clear-t"))->click();
  QApplication::processEvents();
  EXPECT_TRUE(host.controllers.value(QStringLiteral("t"))->text().isEmpty());
  EXPECT_FALSE(host.find(QStringLiteral("examination-clear-t")));
}

// Twelve sections of ten fields each, the last field of each a yes/no.
QList<AnamnesisField> longTemplate(int sectionsCount = 12) {
  QList<AnamnesisField> fields;
  for (int s = 0; s < sectionsCount; ++s)
    for (int i = 0; i < 10; ++i) {
      AnamnesisField f;
      f.id = QStringLiteral("s%1f%2").arg(s).arg(i);
      f.group = QStringLiteral("Abschnitt %1").arg(s);
      f.type = i == 9 ? AnamnesisFieldType::yesno : AnamnesisFieldType::select;
      f.label = QStringLiteral("Feld %1").arg(i);
      f.options = {QStringLiteral("o. B."), QStringLiteral("gerötet")};
      fields << f;
    }
  return fields;
}

// A long form is painted first with the sections a screen can show; the
// others follow right after, in their order, with the values and marks
// handed in meanwhile, and what the user answers at once is kept as ever.
TEST(ExaminationFormView, ALongFormBuildsItsFirstScreenFirstAndTheRestRightAfter) {
  QMap<QString, Json> changed;
  ExaminationFormViewParams p;
  p.formName = QStringLiteral("Bogen");
  p.fields = longTemplate();
  p.onChange = [&changed](const QString& id, const Json& v) { changed.insert(id, v); };
  ExaminationFormView view(std::move(p));
  view.resize(1200, 900);
  ASSERT_EQ(view.sectionCount(), 12);
  // Before any event: the first section is there, the last is not yet.
  ASSERT_TRUE(view.findChild<QWidget*>(QStringLiteral("examination-section-0")));
  EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("examination-section-11")));
  // A tap in the first section answers at once.
  auto* firstYesNo = view.findChild<ExaminationYesNoToggle*>(QStringLiteral("examination-input-s0f9"));
  ASSERT_TRUE(firstYesNo);
  firstYesNo->yes()->click();
  EXPECT_EQ(changed.value(QStringLiteral("s0f9")), Json(true));
  // Values and a mark for a section not built yet.
  QMap<QString, Json> values{{QStringLiteral("s0f9"), true}, {QStringLiteral("s11f9"), false},
                             {QStringLiteral("s11f0"), "gerötet"}};
  view.setValues(values, {QStringLiteral("s11f0")});
  // Its first resize, before its first paint, builds what its height shows.
  view.show();
  EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("examination-section-2")));
  EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("examination-section-11")));

  QApplication::processEvents();
  QWidget* list = view.findChild<QWidget*>(QStringLiteral("examination-section-0"))->parentWidget();
  QStringList order;
  for (int i = 0; i < list->layout()->count(); ++i)
    if (QWidget* w = list->layout()->itemAt(i)->widget()) order << w->objectName();
  QStringList expected;
  for (int s = 0; s < 12; ++s) expected << QStringLiteral("examination-section-%1").arg(s);
  EXPECT_EQ(order, expected);
  for (const AnamnesisField& f : longTemplate())
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("examination-row-") + f.id)) << f.id.toStdString();
  auto* lastYesNo = view.findChild<ExaminationYesNoToggle*>(QStringLiteral("examination-input-s11f9"));
  ASSERT_TRUE(lastYesNo);
  EXPECT_TRUE(lastYesNo->no()->params().selected);
  EXPECT_FALSE(lastYesNo->yes()->params().selected);
  EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("examination-accept-s11f0")));
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("examination-section-count-Abschnitt 11"))->text(),
            QStringLiteral("2 / 10"));
  // Only once: no card twice.
  EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("examination-section-11")).size(), 1);
}

// A view closed before the rest of its long form came: the rest is not
// built for it.
TEST(ExaminationFormView, TheRestOfAClosedFormIsNotBuilt) {
  ExaminationFormViewParams p;
  p.formName = QStringLiteral("Bogen");
  p.fields = longTemplate();
  auto view = std::make_unique<ExaminationFormView>(std::move(p));
  ASSERT_FALSE(view->findChild<QWidget*>(QStringLiteral("examination-section-11")));
  view.reset();
  QApplication::processEvents();  // the pending rest went with its view
}

}  // namespace
}  // namespace tolvane::examinations
