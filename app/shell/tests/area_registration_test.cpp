// An area's entry: its rows applied in the order they stand, once per run,
// another area's entry installed at the place of its row.

#include "shell/AreaRegistration.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

AreaOffer logged(QStringList& log, OfferKind kind, const char* label) {
  return offer(kind, label, [&log, label] { log << QString::fromUtf8(label); });
}

TEST(AreaRegistration, RowsRunInTheirOrderAndAnAreaOnlyOnce) {
  QStringList log;
  const AreaRegistration shared{QStringLiteral("test-shared"), {logged(log, OfferKind::Hook, "shared hook")}};
  const AreaRegistration first{QStringLiteral("test-first"),
                               {logged(log, OfferKind::Page, "first page"), areaOffer(shared),
                                logged(log, OfferKind::Tab, "first tab")}};
  // A second area standing on the same shared entry does not run it again.
  const AreaRegistration second{QStringLiteral("test-second"),
                                {areaOffer(shared), logged(log, OfferKind::Cleanup, "second clean-up")}};
  installArea(first);
  installArea(first);
  installArea(second);
  installArea(second);
  EXPECT_EQ(log, (QStringList{"first page", "shared hook", "first tab", "second clean-up"}));
}

}  // namespace
}  // namespace tolvane::shell
