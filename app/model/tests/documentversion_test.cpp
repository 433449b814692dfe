// The version id of a composed document text.
#include "model/DocumentVersion.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// The same text under another base or type gives another id. The prefix does not identify the type
// alone: two types share "ew-".
TEST(DocumentVersionTest, HashesTextAndBaseJoinedWithTheTypesPrefix) {
  EXPECT_EQ(documentVersionId("2026-11-02", "einwilligung", "abc"), "ew-75e1a045");
  EXPECT_EQ(documentVersionId("", "honorarvereinbarung", "abc"), "ew-d6348655");
  EXPECT_TRUE(documentVersionId("tolvane-2026-10", "datenschutz", "abc").startsWith("ds-"));
}

TEST(DocumentVersionTest, SeparatorsInsideTheTextCannotImitateAnotherSplit) {
  EXPECT_EQ(escapeVersionField("a|b=c,d:e\\"), "a\\|b\\=c\\,d\\:e\\\\");
  // Joined unescaped with "|", both pairs would read "a||b" and share an id; escaping keeps them
  // apart.
  EXPECT_NE(documentVersionId("b", "einwilligung", "a|"), documentVersionId("|b", "einwilligung", "a"));
  // Even a trailing line end makes a new version.
  EXPECT_NE(documentVersionId("x", "einwilligung", "Text\n"), documentVersionId("x", "einwilligung", "Text"));
}

}  // namespace
}  // namespace tolvane
