// The complaint drawing read and written, the drag reporting of an editable
// body map, the hit test under a spot and the texts of a complaint.

#include "records/ComplaintDrawing.h"

#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

StrokePoint pt(double x, double y) { return QPointF(x, y); }

PainArea complaint(qint64 id, Json strokes, bool completed = false) {
  PainArea c;
  c.id = id;
  c.data = Json{{"strokes", std::move(strokes)}};
  c.isCompleted = completed;
  return c;
}

TEST(ComplaintDrawing, ReadsTheStoredStrokes) {
  struct Case {
    const char* name;
    const char* data;
    StrokePoints expected;
  };
  const Case cases[] = {
      {"usable points, a stroke without any, a trailing separator dropped",
       R"({"strokes":[[{"x":0.1,"y":0.2},{"x":0.15,"y":0.25}],[{"x":"a","y":1}],[{"x":0.5,"y":0.5}]]})",
       {pt(0.1, 0.2), pt(0.15, 0.25), std::nullopt, std::nullopt, pt(0.5, 0.5)}},
      {"integer coordinates read as reals", R"({"strokes":[[{"x":0,"y":1}]]})", {pt(0, 1)}},
      {"elements that are no arrays give no separator", R"({"strokes":[7,[{"x":0.2,"y":0.3}],"x",[{"x":0.4,"y":0.5}]]})",
       {pt(0.2, 0.3), std::nullopt, pt(0.4, 0.5)}},
      {"no strokes key", R"({"v":1})", {}},
      {"strokes that are no array", R"({"strokes":{"x":1}})", {}},
      {"only empty strokes keep their inner separator", R"({"strokes":[[],[]]})", {std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(readStrokes(Json::parse(c.data)), c.expected) << c.name;
}

TEST(ComplaintDrawing, WritesStrokesAndTheWholeObject) {
  EXPECT_EQ(strokesJson({pt(0.1, 0.2), std::nullopt, std::nullopt, pt(0.3, 0.4), std::nullopt}),
            Json::parse(R"([[{"x":0.1,"y":0.2}],[{"x":0.3,"y":0.4}]])"));
  EXPECT_EQ(drawingJson({}).dump(), R"({"v":1,"strokeWidth":18,"strokes":[]})");
  // An open last stroke is closed; reading it back gives the same points.
  const StrokePoints drawn{pt(0.25, 0.5), pt(0.75, 1), std::nullopt, pt(0, 0.125)};
  const Json written = drawingJson(drawn);
  EXPECT_EQ(written.dump(), R"({"v":1,"strokeWidth":18,"strokes":[[{"x":0.25,"y":0.5},{"x":0.75,"y":1.0}],[{"x":0.0,"y":0.125}]]})");
  EXPECT_EQ(readStrokes(written), drawn);
}

TEST(BodyMapDrag, ReportsPointsClampedAndClosesAnOpenStroke) {
  StrokePoints points;
  BodyMapDragReporter drag([&points](const StrokePoint& p) { points << p; });
  const QSizeF box(400, 550);
  drag.start(QPointF(100, 55), box, points);
  drag.move(QPointF(-20, 600), box);  // outside the box: its border
  drag.end();
  EXPECT_EQ(points, (StrokePoints{pt(0.25, 0.1), pt(0, 1), std::nullopt}));
  // A second drag after a finished one adds no extra separator.
  drag.start(QPointF(200, 275), box, points);
  EXPECT_EQ(points.size(), 4);
  // A drag that starts while a stroke is open (its end was lost) closes it.
  drag.start(QPointF(400, 0), box, points);
  EXPECT_EQ(points.mid(4), (StrokePoints{std::nullopt, pt(1, 0)}));
  // Without a size nothing is reported.
  drag.move(QPointF(1, 1), QSizeF(0, 550));
  EXPECT_EQ(points.size(), 6);
}

TEST(BodyMapHitTest, DistanceToSegment) {
  EXPECT_DOUBLE_EQ(distanceToSegment({5, 3}, {0, 0}, {10, 0}), 3.0);
  EXPECT_DOUBLE_EQ(distanceToSegment({-3, 4}, {0, 0}, {10, 0}), 5.0);    // before a
  EXPECT_DOUBLE_EQ(distanceToSegment({13, 4}, {0, 0}, {10, 0}), 5.0);    // past b
  EXPECT_DOUBLE_EQ(distanceToSegment({3, 4}, {0, 0}, {0.0001, 0}), 5.0);  // a point segment
}

TEST(BodyMapHitTest, FindsOpenComplaintsWithinTwentyTwoPixels) {
  const double w = bodyMapWidthForHeight(500);
  // A horizontal mark through (0.5 w, 250); the second complaint lies at
  // the same spot but is completed; the third has only one-point strokes.
  const Json mark = Json::parse(R"([[{"x":0.4,"y":0.5},{"x":0.6,"y":0.5}]])");
  const QList<PainArea> complaints{complaint(1, mark), complaint(2, mark, true),
                                   complaint(3, Json::parse(R"([[{"x":0.5,"y":0.5}],[{"x":0.5,"y":0.5}]])")),
                                   complaint(4, mark)};
  auto ids = [&](QPointF at) {
    QList<qint64> found;
    for (const PainArea& c : complaintsAt(complaints, at)) found << *c.id;
    return found;
  };
  EXPECT_EQ(ids({0.5 * w, 250 + 22}), (QList<qint64>{1, 4}));
  EXPECT_TRUE(ids({0.5 * w, 250 + 22.5}).isEmpty());
  EXPECT_TRUE(ids({w + 1, 250}).isEmpty());   // right of the box
  EXPECT_TRUE(ids({0.5 * w, -1}).isEmpty());  // above it
}

TEST(ComplaintTexts, SummaryDetailsAndDialogTitle) {
  PainArea c;
  EXPECT_EQ(complaintSummaryLine(c), QStringLiteral("Ohne Beschreibung"));
  EXPECT_TRUE(complaintDetailLines(c).isEmpty());
  c.description = QStringLiteral("Knie links");
  c.complaintDuration = QStringLiteral("1–4 Wochen");
  c.painLevel = 7;
  c.painCharacter = {QStringLiteral("stechend"), QStringLiteral("dumpf")};
  EXPECT_EQ(complaintSummaryLine(c), QStringLiteral("Knie links · seit 1–4 Wochen"));
  EXPECT_EQ(complaintDetailLines(c),
            (QStringList{QStringLiteral("Schmerzstärke: 7/10"), QStringLiteral("Schmerzcharakter: stechend, dumpf")}));
  // A duration written as a phrase of its own gets no second "seit".
  const struct {
    const char* duration;
    const char* line;
  } durations[] = {{"seit einigen Wochen", "Knie links · seit einigen Wochen"},
                   {"Seit  2019", "Knie links · seit 2019"},
                   {"  3 Monaten ", "Knie links · seit 3 Monaten"},
                   {"Seitenstechen", "Knie links · seit Seitenstechen"},
                   {"   ", "Knie links"}};
  for (const auto& d : durations) {
    c.complaintDuration = QString::fromUtf8(d.duration);
    EXPECT_EQ(complaintSummaryLine(c), QString::fromUtf8(d.line)) << d.duration;
  }
  EXPECT_EQ(complaintsDialogTitle(1), QStringLiteral("Beschwerde"));
  EXPECT_EQ(complaintsDialogTitle(2), QStringLiteral("Beschwerden an dieser Stelle"));
}

}  // namespace
}  // namespace tolvane::records
