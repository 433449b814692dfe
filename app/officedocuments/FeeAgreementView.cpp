/*
 * Builds the fee agreement as a single column of widgets, filled once in the constructor from top
 * to bottom. Line items and their sum come first, then the terms, the clauses on home visits and
 * missed appointments, and the signature row. Amounts are already settled in the input's lines, so
 * the view only formats and adds them up. A changed agreement needs a new view, as nothing here
 * updates an existing one.
 */
#include "officedocuments/FeeAgreementView.h"
#include "officedocuments/CoverPage.h"

#include "model/Money.h"
#include "ui/text/ThemedText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvane::officedocs {

namespace {

ui::TextOptions onCard(std::optional<int> weight = std::nullopt, std::optional<Qt::Alignment> align = std::nullopt) {
  ui::TextOptions o;
  o.useColouredStyle = true;
  o.fontWeight = weight;
  o.align = align;
  return o;
}

// The fixed width lines up the right-aligned amounts of the separate row layouts, the total
// included.
QWidget* amountCell(const QString& text, int weight) {
  auto* cell = new ui::ThemedText(ui::TextRole::smallTitle, text, onCard(weight, Qt::AlignRight | Qt::AlignVCenter));
  cell->setFixedWidth(90);
  return cell;
}

}  // namespace

QString feeAgreementQuantityText(const FeeAgreementLine& line) {
  return QString::number(line.quantity) + QStringLiteral(" × ") + formatEuroCents(line.unitCents);
}

FeeAgreementView::FeeAgreementView(FeeAgreementViewInput in, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fee-agreement-view"));
  QVBoxLayout* col = whiteSheetColumn(this, 8);
  auto* title = new ui::ThemedText(ui::TextRole::title, feeAgreementTitle(in.kind), onCard());
  title->setObjectName(QStringLiteral("fee-agreement-title"));
  col->addWidget(title);
  col->addWidget(new ui::ThemedText(ui::TextRole::body, feeAgreementIntroduction(in.kind), onCard()));
  for (const FeeAgreementLine& line : in.lines) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // The stretch gives the name all spare width and pushes quantity and amount to the right edge.
    row->addWidget(new ui::ThemedText(ui::TextRole::body, line.name, onCard()), 1);
    row->addWidget(new ui::ThemedText(ui::TextRole::body, feeAgreementQuantityText(line), onCard()));
    row->addWidget(amountCell(formatEuroCents(line.totalCents()), 600));
    col->addLayout(row);
  }
  auto* divider = new QWidget;
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
  col->addWidget(divider);
  auto* total = new QHBoxLayout;
  total->addWidget(new ui::ThemedText(ui::TextRole::smallTitle, feeAgreementTotalLabel(in.kind), onCard(700)), 1);
  QWidget* sum = amountCell(formatEuroCents(feeAgreementTotalCents(in.lines)), 700);
  sum->setObjectName(QStringLiteral("fee-agreement-total"));
  total->addWidget(sum);
  col->addLayout(total);
  col->addSpacing(8);
  // No change callback is set, so the terms render read-only.
  DocumentBlocksInput terms;
  terms.blocks = feeAgreementClauses(in.kind, in.terms);
  for (QWidget* w : renderDocumentBlocks(terms)) col->addWidget(w);
  // Handing the formatter to the clauses makes their amounts read like those in the rows.
  const MoneyText money = [](qint64 cents) { return formatEuroCents(cents); };
  // The home-visit sentence appears only when the terms yield one; the no-show sentence is added
  // in either case.
  if (const std::optional<QString> visit = homeVisitClause(in.terms, money))
    col->addWidget(new ui::ThemedText(ui::TextRole::body, *visit, onCard()));
  col->addWidget(new ui::ThemedText(ui::TextRole::body, noShowClause(in.terms, money), onCard()));
  col->addSpacing(24);
  col->addWidget(new SignatureRow(in.signature));
  // Takes up spare height at the end, so the content stays at the top of a tall view.
  col->addStretch(1);
}

}  // namespace tolvane::officedocs
