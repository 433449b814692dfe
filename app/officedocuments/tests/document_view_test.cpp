// The document on screen: every block kind in its control, the fields found
// by their names, taps and typing reaching the change callback, a read-only
// page that reacts to nothing, and the warning outline of a missing answer.
#include "officedocuments/DocumentBlockView.h"
#include "officedocuments/FeeAgreementView.h"

#include "ui/drawing/SignatureField.h"
#include "ui/fields/FormTextField.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Theme.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "model/Money.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>

namespace tolvane::officedocs {
namespace {

// The fields are numbered in the order of the text: the checkbox is f1, the yes/no question f2 and
// the free text f3. Heading, paragraph and bullet take no number, so adding a field line above the
// others would shift the ids used in the tests below.
const QString kText = QStringLiteral("# Einwilligung\nText\n- Punkt\n[ ] Ich stimme zu\n[?] Rauchen Sie?\n[_] Bemerkungen");

// Sends a press and a release straight to the widget, and both are handled before this returns. A
// null point means the centre. QPoint(0, 0) is null too, so the top left corner cannot be asked
// for.
void click(QWidget* w, QPoint at = {}) {
  const QPointF p = at.isNull() ? QPointF(w->rect().center()) : QPointF(at);
  QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

struct Recorded {
  QList<QPair<QString, QVariant>> changes;
  // The callback keeps a pointer to this object, so the recorder must outlive the view and must
  // not be moved. The tests declare it before the view, which makes it the last to be destroyed.
  AnswerChanged callback() {
    return [this](const QString& id, const QVariant& v) { changes << qMakePair(id, v); };
  }
};

// An empty callback makes the document read only, and a set one makes its fields editable. The
// answers are keyed by field id, and an id left out means the question is still open.
DocumentViewInput input(AnswerChanged onChanged, DocumentAnswers answers = {}) {
  DocumentViewInput in;
  in.type = QStringLiteral("einwilligung");
  in.text = kText;
  in.answers = std::move(answers);
  in.onChanged = std::move(onChanged);
  in.signature.place = QStringLiteral("Ulm");
  in.signature.date = DateTime::local(2026, 5, 4);
  return in;
}

TEST(DocumentViewWidget, EveryBlockKindAndTheFieldsByName) {
  Recorded r;
  DocumentViewInput in = input(r.callback(), {{QStringLiteral("f1"), QVariant(true)},
                                              {QStringLiteral("f2"), QVariant(false)},
                                              {QStringLiteral("f3"), QVariant(QStringLiteral("Knie"))}});
  // The appendix is given as ready blocks, apart from the text. Its own title is checked below
  // under a separate object name.
  in.appendix = {DocumentBlock{DocumentBlockKind::heading, QStringLiteral("Nutzungsbedingungen"), std::nullopt, 1}};
  DocumentView view(in);
  // The text brings its own level-1 title.
  EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("document-title")), nullptr);
  auto* box = view.findChild<CheckboxField*>(documentFieldName(QStringLiteral("f1")));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->answer());
  auto* question = view.findChild<YesNoField*>(QStringLiteral("document-field-f2"));
  ASSERT_NE(question, nullptr);
  // False here is a given "no", not a missing answer: an open question has no value at all. That
  // is why the "no" option must be selected.
  EXPECT_EQ(question->answer(), false);
  auto* no = view.findChild<YesNoOption*>(QStringLiteral("document-field-f2-no"));
  auto* yes = view.findChild<YesNoOption*>(QStringLiteral("document-field-f2-yes"));
  ASSERT_TRUE(no && yes);
  EXPECT_TRUE(no->selected());
  EXPECT_FALSE(yes->selected());
  // The row around this line has the same object name, so the widget type in the search decides
  // which of the two is found.
  auto* free = view.findChild<QLineEdit*>(QStringLiteral("document-field-f3"));
  ASSERT_NE(free, nullptr);
  EXPECT_EQ(free->text(), QStringLiteral("Knie"));
  EXPECT_NE(view.findChild<BulletRow*>(), nullptr);
  auto* appendix = view.findChild<ui::ThemedText*>(QStringLiteral("document-appendix-title"));
  ASSERT_NE(appendix, nullptr);
  EXPECT_EQ(appendix->text(), QStringLiteral("Anhang: Nutzungsbedingungen der Tolvane-App"));
  auto* place = view.findChild<ui::ThemedText*>(QStringLiteral("document-signature-place"));
  ASSERT_NE(place, nullptr);
  // Place and date are joined into one line, with day and month padded to two digits: 4 May 2026
  // becomes 04.05.2026.
  EXPECT_EQ(place->text(), QStringLiteral("Ulm, 04.05.2026"));
  EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("document-signature-hint")), nullptr);
  // With TOLVANE_SCREEN_IMAGE_DIR set the document is kept there to be looked at.
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty()) {
    ui::loadApplicationFonts();
    DocumentViewInput shown = in;
    shown.highlighted = {QStringLiteral("f2")};
    // The highlight shows only on an open question, so the answer to f2 is taken out for the
    // picture.
    shown.answers.remove(QStringLiteral("f2"));
    DocumentView big(shown);
    big.resize(640, 900);
    big.show();
    // Several rounds let layout and paint events that trigger further events settle before the
    // picture is taken.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    big.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/document-view.png"));
  }
}

TEST(DocumentViewWidget, TapsAndTypingReachTheCallback) {
  Recorded r;
  auto view = std::make_unique<DocumentView>(input(r.callback(), {{QStringLiteral("f1"), QVariant(true)}}));
  view->resize(600, 900);
  view->show();
  auto* box = view->findChild<CheckboxField*>(QStringLiteral("document-field-f1"));
  // The tap goes near the left edge, at half height. The box starts ticked, so the first recorded
  // change must be false.
  click(box, QPoint(5, box->height() / 2));
  auto* yes = view->findChild<YesNoOption*>(QStringLiteral("document-field-f2-yes"));
  click(yes);
  auto* edit = view->findChild<QLineEdit*>(QStringLiteral("document-field-f3"));
  ASSERT_NE(edit, nullptr);
  edit->insert(QStringLiteral("ok"));
  // Typing may be reported more than once, so the count is a lower bound and only the last change
  // is compared with the full text. The two taps come first and have fixed places.
  ASSERT_GE(r.changes.size(), 3);
  EXPECT_EQ(r.changes[0], qMakePair(QStringLiteral("f1"), QVariant(false)));
  EXPECT_EQ(r.changes[1], qMakePair(QStringLiteral("f2"), QVariant(true)));
  EXPECT_EQ(r.changes.last(), qMakePair(QStringLiteral("f3"), QVariant(QStringLiteral("ok"))));
}

TEST(DocumentViewWidget, WithoutACallbackNothingReacts) {
  Recorded r;
  // No callback is passed, and that alone makes the fields read only; there is no separate switch
  // for it.
  auto view = std::make_unique<DocumentView>(input({}));
  view->resize(600, 900);
  view->show();
  auto* box = view->findChild<CheckboxField*>(QStringLiteral("document-field-f1"));
  EXPECT_FALSE(box->interactive());
  EXPECT_NE(box->cursor().shape(), Qt::PointingHandCursor);
  // Called directly, this does not depend on the mouse handling, so the field itself has to cope
  // with having no callback.
  box->toggle();
  auto* yes = view->findChild<YesNoOption*>(QStringLiteral("document-field-f2-yes"));
  EXPECT_FALSE(yes->interactive());
  click(yes);
  EXPECT_TRUE(r.changes.isEmpty());
}

// A page to read only (the editor's preview, a signed document) shows a
// free-text question as one line of its label and the answer, a dash for
// none, with nothing to type into; to fill in it is one line under the label.
TEST(DocumentViewWidget, AFreeTextQuestionReadsAsItsLabelAndAnswer) {
  struct Case {
    const char* name;
    DocumentAnswers answers;
    QString shown;
  };
  // An answer of spaces only counts as none and shows the same dash as a missing one.
  const std::vector<Case> cases = {
      {"answered", {{QStringLiteral("f3"), QVariant(QStringLiteral("Knie"))}}, QStringLiteral("Bemerkungen: Knie")},
      {"blank", {{QStringLiteral("f3"), QVariant(QStringLiteral("  "))}}, QString::fromUtf8("Bemerkungen: —")},
      {"unanswered", {}, QString::fromUtf8("Bemerkungen: —")},
  };
  for (const Case& c : cases) {
    DocumentView view(input({}, c.answers));
    // The row carries the field's name in both modes. Read only, it holds no line edit, so a
    // search for QLineEdit under this name would find nothing.
    auto* row = view.findChild<ui::DocumentTextFieldRow*>(QStringLiteral("document-field-f3"));
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->shownText(), c.shown) << c.name;
    EXPECT_TRUE(row->findChildren<QLineEdit*>().isEmpty()) << c.name;
    EXPECT_TRUE(view.findChildren<QPlainTextEdit*>().isEmpty()) << c.name;
  }
  Recorded r;
  // With a callback the same row holds a line edit under the same name, filled with the stored
  // answer.
  DocumentView editable(input(r.callback(), {{QStringLiteral("f3"), QVariant(QStringLiteral("Knie"))}}));
  auto* row = editable.findChild<ui::DocumentTextFieldRow*>(QStringLiteral("document-field-f3"));
  ASSERT_NE(row, nullptr);
  auto* line = row->findChild<QLineEdit*>(QStringLiteral("document-field-f3"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), QStringLiteral("Knie"));
  EXPECT_TRUE(editable.findChildren<QPlainTextEdit*>().isEmpty()) << "one line to fill in, not a text box";
}

TEST(DocumentViewWidget, MissingAnswersAreOutlinedInTheWarningColour) {
  const QList<DocumentBlock> blocks = parseDocumentBlocks(QStringLiteral("[?] Rauchen Sie?\n[ ] Zustimmung"));
  // The host only supplies the widget from which the warning colour is taken; the fields below are
  // built without a parent.
  QWidget host;
  const QColor warning = ui::errorColor(&host);
  // The fourth argument marks the field as missing and the last is the accent colour. With no
  // answer both options are outlined, as either one would settle the question.
  YesNoField open(blocks[0], std::nullopt, {}, true, QColor(Qt::black));
  EXPECT_EQ(open.option(true)->outlineColor(), warning);
  EXPECT_EQ(open.option(false)->outlineColor(), warning);
  // Answered, it returns to the accent though the id is still listed.
  YesNoField answered(blocks[0], true, {}, true, QColor(Qt::black));
  // The option that was not chosen is checked: one answer clears the warning from the whole
  // question, not just from the chosen half.
  EXPECT_EQ(answered.option(false)->outlineColor(), QColor(Qt::black));
  // An unticked box holds false, not an absent value, and when it is marked as missing that is
  // enough for the warning colour. Unmarked, the same false keeps the accent.
  CheckboxField box(blocks[1], false, {}, true, QColor(Qt::black));
  EXPECT_EQ(box.boxColor(), warning);
  CheckboxField calm(blocks[1], false, {}, false, QColor(Qt::black));
  EXPECT_EQ(calm.boxColor(), QColor(Qt::black));
}

TEST(DocumentViewWidget, GapsBetweenBlocks) {
  DocumentBlocksInput in;
  in.blocks = parseDocumentBlocks(QStringLiteral("# A\n## B\nText"));
  const QList<QWidget*> controls = renderDocumentBlocks(in);
  // Gaps are widgets in the same list as the blocks. Here a gap is noted by its height and a block
  // as -1, so one list shows both order and spacing.
  QList<int> gaps;
  for (QWidget* w : controls) {
    if (w->objectName() == QLatin1String("document-gap")) gaps << w->height();
    else gaps << -1;
  }
  // The first heading has no gap above it; the second gets 24.
  EXPECT_EQ(gaps, (QList<int>{-1, 8, 24, -1, 8, -1, 16}));
  // The controls were rendered without a parent and belong to the caller, so they are deleted
  // here. The check above does not end the test when it fails, so this line is still reached.
  qDeleteAll(controls);
}

TEST(FeeAgreementViewWidget, TitleLinesTotalAndTerms) {
  FeeAgreementViewInput in;
  in.kind = FeeAgreementKind::coPayment;
  // Prices are in cents per unit: 6 x 250 is 1500, and with 1 x 1000 the total is 2500. The
  // quantity text shows the price of one unit, not the 1500 of the line.
  in.lines = {{QStringLiteral("KG"), 6, 250}, {QStringLiteral("Verordnungsgebühr"), 1, 1000}};
  FeeAgreementView view(in);
  EXPECT_EQ(view.findChild<ui::ThemedText*>(QStringLiteral("fee-agreement-title"))->text(),
            QStringLiteral("Zuzahlungsvereinbarung"));
  EXPECT_EQ(view.findChild<ui::ThemedText*>(QStringLiteral("fee-agreement-total"))->text(), formatEuroCents(2500));
  EXPECT_EQ(feeAgreementQuantityText(in.lines[0]), QStringLiteral("6 × ") + formatEuroCents(250));
  // The terms are searched through all the texts of the view, so the test does not depend on their
  // order or on object names.
  QStringList texts;
  for (const ui::ThemedText* t : view.findChildren<ui::ThemedText*>()) texts << t->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Zuzahlung gesamt")));
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
    return t.startsWith(QStringLiteral("Die Zuzahlung ist am Tag der ersten Behandlung fällig"));
  }));
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.contains(QStringLiteral("in voller Höhe")); }));
  EXPECT_NE(view.findChild<SignatureRow*>(), nullptr);
}

}  // namespace
}  // namespace tolvane::officedocs
