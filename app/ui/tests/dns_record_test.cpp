// A sender domain's DNS record: its rows, the priority only when given,
// and each value copied by the row's button.
#include "UiTestSupport.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/DnsRecordTable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

TEST(DnsRecordTableTest, ThePriorityShowsOnlyWhenGiven) {
  const DnsRecordFields mx{{"type", "MX"}, {"name", "send"}, {"value", "mx.example"}, {"priority", "10"}};
  // The field keys become German labels, and the rows keep the order type, name, value, priority.
  EXPECT_EQ(dnsRecordRows(mx), (QList<DnsRecordRow>{{"Typ", "MX"}, {"Name", "send"}, {"Wert", "mx.example"},
                                                     {"Priorität", "10"}}));
  // Both an empty string and the literal text "null" count as no priority, so three rows remain.
  for (const char* none : {"", "null"}) {
    const DnsRecordFields txt{{"type", "TXT"}, {"name", "_dmarc"}, {"value", "v=DMARC1"}, {"priority", none}};
    EXPECT_EQ(dnsRecordRows(txt).size(), 3) << none;
  }
  // Keys that are absent altogether give no row either.
  EXPECT_EQ(dnsRecordRows({{"type", "TXT"}}), (QList<DnsRecordRow>{{"Typ", "TXT"}}));
}

TEST(DnsRecordTableTest, TheTypeShowsInCapitalsAndAnEmptyValueHasNoLine) {
  DnsRecordTable table({{"type", "cname"}, {"name", "mail"}, {"value", ""}, {"priority", ""}}, false);
  QStringList texts;
  for (auto* label : table.findChildren<QLabel*>()) texts << label->text();
  // Two of the four fields are empty and get neither a label nor a copy button. The two that
  // remain give two labels each and one button each.
  EXPECT_EQ(texts, (QStringList{"Typ:", "CNAME", "Name:", "mail"}));
  QStringList tips;
  for (auto* b : table.findChildren<IconActionButton*>()) tips << b->params().tooltip.value_or(QString());
  EXPECT_EQ(tips, (QStringList{"Typ kopieren", "Name kopieren"}));
}

TEST(DnsRecordTableTest, EachRowsButtonCopiesItsValue) {
  DnsRecordTable table({{"type", "TXT"}, {"name", "_dmarc"}, {"value", "v=DMARC1; p=none"}}, true);
  QStringList tips;
  IconActionButton* valueButton = nullptr;
  for (auto* b : table.findChildren<IconActionButton*>()) {
    tips << b->params().tooltip.value_or(QString());
    // The tooltip is optional; one that is not set never equals the text, so such a button is
    // passed over.
    if (b->params().tooltip == QStringLiteral("Wert kopieren")) valueButton = b;
  }
  EXPECT_EQ(tips, (QStringList{"Typ kopieren", "Name kopieren", "Wert kopieren"}));
  ASSERT_TRUE(valueButton);
  valueButton->click();
  // The value must arrive whole, with its semicolon and blank, and without the "Wert:" label in
  // front.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "v=DMARC1; p=none");
}

}  // namespace
}  // namespace tolvane::ui
