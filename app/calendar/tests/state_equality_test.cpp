// The calendar state's equality: the therapist lists hold entities and
// compare by identity (a copied state is equal, a list read afresh is not),
// the day labels and every other field by value, and the hash agrees.

#include "calendar/CalendarState.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

Therapist therapistNumbered(qint64 id) {
  Therapist t;
  t.id = id;
  t.firstName = QStringLiteral("Anna");
  return t;
}

TEST(CalendarStateEquality, TherapistListsByIdentityTheRestByValue) {
  CalendarState state;
  state.therapists = {therapistNumbered(1), therapistNumbered(2)};
  state.selectedTherapists = state.therapists;
  state.dayNotesByDate.insert(QStringLiteral("2026-12-24"), QStringLiteral("Heiligabend"));

  const CalendarState copied = state;
  EXPECT_TRUE(copied == state);
  EXPECT_EQ(copied.hash(), state.hash());

  // The same rows in a list of its own: another list, so another state.
  CalendarState reread = state;
  reread.therapists = QList<Therapist>{therapistNumbered(1), therapistNumbered(2)};
  EXPECT_FALSE(reread == state);
  reread.therapists = state.therapists;
  EXPECT_TRUE(reread == state);

  // Day labels are values: a map built anew with the same entries is equal.
  CalendarState labelled = state;
  labelled.dayNotesByDate = QMap<QString, QString>{{QStringLiteral("2026-12-24"), QStringLiteral("Heiligabend")}};
  EXPECT_TRUE(labelled == state);
  EXPECT_EQ(labelled.hash(), state.hash());
  labelled.filterText = QStringLiteral("Böhm");
  EXPECT_FALSE(labelled == state);

  // Empty lists are equal however they came about.
  CalendarState a;
  CalendarState b;
  b.therapists = QList<Therapist>{therapistNumbered(1)};
  b.therapists.clear();
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.hash(), b.hash());
}

}  // namespace
}  // namespace tolvane
