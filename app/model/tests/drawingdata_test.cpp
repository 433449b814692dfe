// The stored form of a drawing answer, read and written.
#include "model/DrawingData.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

Json parse(const char* text) { return Json::parse(text); }

// Reading tolerates damaged input: unusable points, strokes and pens are passed over one by one,
// and each stroke that is kept ends up with exactly one pen.
TEST(DrawingDataTest, ReadsWhatItCanAndSkipsTheRest) {
  struct Case {
    const char* name;
    const char* stored;
    QList<QList<QPointF>> strokes;
    QList<FormDrawingPen> pens;
  };
  const FormDrawingPen n = FormDrawingPen::normal, p = FormDrawingPen::pain;
  // Coordinates are clamped to 0 to 1, so [1.7, -0.2] becomes (1, 0). Pens are looked up by the
  // position in the stored list, before empty strokes are dropped: with "strokes" [[], [point]]
  // the surviving stroke takes the second pen, pain. A missing, unknown or wrongly typed pen reads
  // as normal.
  const QList<Case> cases = {
      {"one point", R"({"strokes": [[[0.5, 0.5]]]})", {{QPointF(0.5, 0.5)}}, {n}},
      {"clamped, short and textual points", R"({"strokes": [[[1.7, -0.2], [0.3], ["a", 0.2]]]})",
       {{QPointF(1, 0)}},
       {n}},
      {"a stroke left without points is dropped", R"({"strokes": [[[0.3]], [[0.1, 0.1]]]})", {{QPointF(0.1, 0.1)}}, {n}},
      {"the pen by the stored position", R"({"strokes": [[], [[0.1, 0.1]]], "pens": ["normal", "pain"]})",
       {{QPointF(0.1, 0.1)}},
       {p}},
      {"a text entry between strokes keeps the pens in place",
       R"({"strokes": [[[0.5, 1.7], [0.2]], "x", [[-1, 0.3]]], "pens": ["pain", "pain", "pain"]})",
       {{QPointF(0.5, 1.0)}, {QPointF(0, 0.3)}},
       {p, p}},
      {"an unknown pen name and no pens list", R"({"strokes": [[[0.2, 0.2]], [[0.4, 0.4]]], "pens": ["blue"]})",
       {{QPointF(0.2, 0.2)}, {QPointF(0.4, 0.4)}},
       {n, n}},
      {"pens of another type", R"({"strokes": [[[0.2, 0.2]]], "pens": "pain"})", {{QPointF(0.2, 0.2)}}, {n}},
      {"a text", R"("Zeichnung")", {}, {}},
      {"a list", R"([[[0.1, 0.1]]])", {}, {}},
      {"no strokes list", R"({"strokes": {"a": 1}})", {}, {}},
  };
  for (const Case& c : cases) {
    // A stored value that is not a map, or has no list of strokes, gives an empty drawing and no
    // error.
    const DrawingData d = DrawingData::fromMap(parse(c.stored));
    EXPECT_EQ(d.strokes, c.strokes) << c.name;
    EXPECT_EQ(d.pens, c.pens) << c.name;
  }
}

TEST(DrawingDataTest, WritesFourDecimalsAndPensOnlyWhenNeeded) {
  DrawingData d;
  d = d.withStroke({QPointF(0.123456, 0.5)}, FormDrawingPen::normal);
  // The pens are left out while all of them are normal.
  EXPECT_EQ(*d.toMap(), parse(R"({"strokes": [[[0.1235, 0.5]]]})"));
  // withStroke returns a new drawing and leaves d alone, so twoPens holds two strokes. One pen
  // other than normal makes the whole list appear, including the normal entry.
  const DrawingData twoPens = d.withStroke({QPointF(0.2, 0.2)}, FormDrawingPen::pain);
  EXPECT_EQ(*twoPens.toMap(), parse(R"({"strokes": [[[0.1235, 0.5]], [[0.2, 0.2]]], "pens": ["normal", "pain"]})"));
  // Read back, written again: the same map.
  EXPECT_EQ(*DrawingData::fromMap(*twoPens.toMap()).toMap(), *twoPens.toMap());
}

TEST(DrawingDataTest, ADrawingWithoutAPointIsNoValue) {
  EXPECT_FALSE(DrawingData().toMap());
  DrawingData empty;
  // Two strokes without points count as no content, so there is nothing to store.
  empty.strokes = {{}, {}};
  EXPECT_FALSE(empty.hasContent());
  EXPECT_FALSE(empty.toMap());
  // Empty strokes are left out together with their pens.
  DrawingData mixed;
  mixed.strokes = {{}, {QPointF(0.5, 0.5)}};
  // The pain pen belongs to the empty stroke. Once both are gone only a normal pen is left, and
  // the pens list disappears too.
  mixed.pens = {FormDrawingPen::pain, FormDrawingPen::normal};
  EXPECT_EQ(*mixed.toMap(), parse(R"({"strokes": [[[0.5, 0.5]]]})"));
}

TEST(DrawingDataTest, UndoRebuildsThePensForTheStrokesLeft) {
  DrawingData d;
  d.strokes = {{QPointF(0.1, 0.1)}, {QPointF(0.2, 0.2)}, {QPointF(0.3, 0.3)}};
  // One pen for three strokes is a short list on purpose: the missing ones are filled up as
  // normal.
  d.pens = {FormDrawingPen::pain};
  const DrawingData undone = d.withoutLastStroke();
  EXPECT_EQ(undone.strokes.size(), 2);
  EXPECT_EQ(undone.pens, (QList<FormDrawingPen>{FormDrawingPen::pain, FormDrawingPen::normal}));
  // Undo on an empty drawing changes nothing.
  EXPECT_EQ(DrawingData().withoutLastStroke(), DrawingData());
  // A new stroke first brings the pens to the strokes' length.
  const DrawingData added = d.withStroke({QPointF(0.4, 0.4)}, FormDrawingPen::pain);
  // Without the filling, the new pain pen would land on the second stroke instead of the fourth.
  EXPECT_EQ(added.pens, (QList<FormDrawingPen>{FormDrawingPen::pain, FormDrawingPen::normal, FormDrawingPen::normal,
                                               FormDrawingPen::pain}));
}

}  // namespace
}  // namespace tolvane
