// The custom chart's description as the chart service may answer it: what is
// accepted, what is dropped, what is forced.

#include "statistics/ChartSpec.h"

#include <gtest/gtest.h>

namespace tolvane::statistics {
namespace {

// Lays the extra fields over a pair that is accepted, so a case can vary one field and a refusal
// can only come from that field. A key present in both takes the extra value.
Json chartDescription(Json extra) {
  Json s{{"source", "patients"}, {"dimension", "age"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) s[it.key()] = it.value();
  return s;
}

TEST(ChartSpecPairs, OnlyAllowedSourceAndDimensionPairsAreAccepted) {
  // Source and dimension are judged as a pair: age is accepted for patients but refused for
  // appointments and prescriptions. A dimension that is not text is refused too.
  struct Case {
    Json source, dimension;
    bool accepted;
  } cases[] = {
      {"patients", "age", true},       {"patients", "city", true},         {"appointments", "hour", true},
      {"appointments", "age", false},  {"prescriptions", "month", true},   {"prescriptions", "age", false},
      {"invoices", "status", true},    {"invoices", "therapist", false},   {"patients", 5, false},
      {nullptr, "month", false},       {"staff", "month", false},
  };
  for (const Case& c : cases) {
    Json s = Json::object();
    // A null source in the table stands for a missing field; it is not sent as a JSON null.
    if (!c.source.is_null()) s["source"] = c.source;
    s["dimension"] = c.dimension;
    EXPECT_EQ(parseChartSpec(s).has_value(), c.accepted) << s.dump();
  }
  EXPECT_EQ(parseChartSpec(Json::array()), std::nullopt);
}

TEST(ChartSpecNumbers, ThresholdsAndMonthsAreBoundedWholeNumbers) {
  // Only 65 and 30 remain, in ascending order. 0 and 130 are dropped, not moved to a bound, and
  // the text "40" is not read as a number.
  const auto parsed = parseChartSpec(chartDescription({{"ageThresholds", Json::array({65, 0, 30, 130, "40"})}}));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->ageThresholds, (QList<int>{30, 65}));
  // Months are clamped where thresholds are dropped: 0 and -3 become 1, and 500 becomes 120. Text
  // and null leave the value unset, but the description as a whole is still accepted.
  struct Case {
    Json months;
    std::optional<int> expected;
  } cases[] = {{0, 1}, {500, 120}, {"6", std::nullopt}, {6, 6}, {-3, 1}, {nullptr, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parseChartSpec(chartDescription({{"monthsBack", c.months}}))->monthsBack, c.expected) << c.months.dump();
}

TEST(ChartSpecFilters, CancelWordsWidenPerSourceAndDuplicatesGo) {
  // For appointments the one word canceled widens to three statuses, while requested and the
  // number 5 are dropped. Among the types yoga goes, the second sporttherapie goes, and the others
  // keep their order.
  const Json appointments{{"source", "appointments"},
                          {"dimension", "status"},
                          {"statusFilter", Json::array({"canceled", "requested", 5})},
                          {"typeFilter", Json::array({"sporttherapie", "yoga", "sporttherapie", "heilpraktiker"})}};
  const auto a = parseChartSpec(appointments);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->statusFilter,
            (QStringList{QStringLiteral("canceledByOffice"), QStringLiteral("canceledByPatient"), QStringLiteral("canceledLate")}));
  EXPECT_EQ(a->typeFilter, (QStringList{QStringLiteral("sporttherapie"), QStringLiteral("heilpraktiker")}));
  // For invoices both spellings lead to the same status, so two entries fold into one and paid
  // follows.
  const Json invoices{{"source", "invoices"},
                      {"dimension", "status"},
                      {"statusFilter", Json::array({"canceled", "cancelled", "paid"})},
                      {"typeFilter", Json::array({"sporttherapie"})}};
  const auto i = parseChartSpec(invoices);
  ASSERT_TRUE(i);
  EXPECT_EQ(i->statusFilter, (QStringList{QStringLiteral("cancelled"), QStringLiteral("paid")}));
  EXPECT_TRUE(i->typeFilter.isEmpty()) << "types filter appointments only";
  // The status paid, kept for invoices above, is dropped for patients.
  EXPECT_TRUE(parseChartSpec(chartDescription({{"statusFilter", Json::array({"paid"})}}))->statusFilter.isEmpty());
}

TEST(ChartSpecMeasure, MeasureAndChartTypeFollowTheSource) {
  // A measure the source does not offer falls back to count: sumEuro stays for invoices but not
  // for appointments. The chart type is a wish only: the third case asks for pie and must get bar,
  // and a missing type or line becomes pie.
  struct Case {
    Json in;
    const char* measure;
    const char* chartType;
  } cases[] = {
      {Json{{"source", "appointments"}, {"dimension", "month"}, {"measure", "sumEuro"}, {"chartType", "bar"}}, "count", "bar"},
      {Json{{"source", "invoices"}, {"dimension", "month"}, {"measure", "sumEuro"}}, "sumEuro", "pie"},
      {Json{{"source", "prescriptions"}, {"dimension", "month"}, {"measure", "avgAppointments"}, {"chartType", "pie"}},
       "avgAppointments", "bar"},
      {Json{{"source", "patients"}, {"dimension", "month"}, {"measure", "avgAppointments"}, {"chartType", "line"}},
       "count", "pie"},
  };
  for (const Case& c : cases) {
    const auto parsed = parseChartSpec(c.in);
    ASSERT_TRUE(parsed) << c.in.dump();
    EXPECT_EQ(parsed->measure, QString::fromLatin1(c.measure)) << c.in.dump();
    EXPECT_EQ(parsed->chartType, QString::fromLatin1(c.chartType)) << c.in.dump();
  }
  // The title is trimmed first, so one of blanks only counts as missing and takes the default, as
  // does a number.
  EXPECT_EQ(parseChartSpec(chartDescription({{"title", "  "}}))->title, QStringLiteral("KI-Chart"));
  EXPECT_EQ(parseChartSpec(chartDescription({{"title", " Alter "}}))->title, QStringLiteral("Alter"));
  EXPECT_EQ(parseChartSpec(chartDescription({{"title", 3}}))->title, QStringLiteral("KI-Chart"));
}

TEST(ChartColours, TheCycleSkipsPositionsAndRepeatsAfterSeven) {
  EXPECT_EQ(chartPalette().size(), 10);
  // Each entry is a palette index: position 1 takes colour 6 and position 3 takes colour 2.
  // Colours 1, 3 and 8 never come up, and position 7 starts again at 0.
  const int expected[] = {0, 6, 7, 2, 4, 5, 9, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(chartColourCycle(i), chartPalette()[expected[i]]) << i;
}

}  // namespace
}  // namespace tolvane::statistics

namespace tolvane::statistics {
namespace {

TEST(ChartAnswer, UnsupportedNeedsTheBooleanAndAnyOtherAnswerWithoutSpecIsUnusable) {
  const QString unusable = QString::fromUtf8(kChartUnusableText);
  const Json good{{"source", "patients"}, {"dimension", "gender"}};
  // Only a boolean true under unsupported removes the chart; the text "true" is ignored, so a
  // valid description beside it is still used. An unusable answer gives a message but leaves
  // removeChart false. The reason is trimmed, and a blank or missing one gives way to the standard
  // text.
  struct Case {
    Json data;
    bool chart;
    bool remove;
    std::optional<QString> message;
  } cases[] = {
      {Json{{"unsupported", true}, {"reason", "  Keine Daten dazu "}}, false, true, QStringLiteral("Keine Daten dazu")},
      {Json{{"unsupported", true}}, false, true, QString::fromUtf8(kChartUnsupportedText)},
      {Json{{"unsupported", true}, {"reason", " "}}, false, true, QString::fromUtf8(kChartUnsupportedText)},
      {Json{{"unsupported", "true"}}, false, false, unusable},
      {Json{{"unsupported", "true"}, {kChartAnswerField, good}}, true, false, std::nullopt},
      {Json{{kChartAnswerField, good}}, true, false, std::nullopt},
      {Json{{kChartAnswerField, {{"source", "prescriptions"}, {"dimension", "age"}}}}, false, false, unusable},
      {Json{{kChartAnswerField, "x"}}, false, false, unusable},
      // The backend answers under its one field; a description under any other name (the provider's own) is not read.
      {Json{{"chart", good}}, false, false, unusable},
      {Json::array({good}), false, false, unusable},
  };
  for (const Case& c : cases) {
    const ChartAnswerOutcome o = chartAnswerOutcome(c.data);
    EXPECT_EQ(o.chart.has_value(), c.chart) << c.data.dump();
    EXPECT_EQ(o.removeChart, c.remove) << c.data.dump();
    EXPECT_EQ(o.message, c.message) << c.data.dump();
  }
  // A reason that is present but not text throws, where the malformed answers in the table end in
  // a message.
  EXPECT_THROW(chartAnswerOutcome(Json{{"unsupported", true}, {"reason", 3}}), std::invalid_argument);
}

}  // namespace
}  // namespace tolvane::statistics
