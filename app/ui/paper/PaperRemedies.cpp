/*
 * Shows the prescribed remedies either as a compact list or as a ruled table, both filled once in
 * the constructor from the same parameters. When there are no remedies, the table places a list
 * inside itself, and the list in turn shows the empty-state card with its choice chips. While
 * building rows, both also record the texts they show, so these can be read back without searching
 * the child labels. The parameters are not kept, so changed remedies need a new widget.
 */
#include "ui/paper/PaperRemedies.h"

#include "ui/scopes/Scopes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {

// Plain text keeps markup characters in remedy names literal. The colour is written as #rrggbb, so
// any alpha is dropped.
QLabel* inkLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
  return l;
}

// A remedy without a count is shown as 1, while a stored 0 stays 0. List and table both go through
// here, so they agree.
qint64 countOf(const PaperRemedy& r) { return r.count.value_or(1); }

}  // namespace

RemedyTag::RemedyTag(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
  setObjectName(QStringLiteral("remedy-tag"));
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize RemedyTag::sizeHint() const {
  // The 16 extra pixels leave 8 on either side of the centred text: a text 30 wide asks for 46.
  // Font and weight must match those in paintEvent.
  return {QFontMetrics(paperLabelFont(11, QFont::Medium)).horizontalAdvance(text_) + 16, 20};
}

void RemedyTag::paintEvent(QPaintEvent*) {
  const PaperFormPalette pal = paperFormPaletteOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pal.grid, 1));
  p.setBrush(pal.fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
  p.setPen(pal.label);
  p.setFont(paperLabelFont(11, QFont::Medium));
  p.drawText(rect(), Qt::AlignCenter, text_);
}

PaperEmptyStateParams noRemediesEmptyState(const PaperRemediesParams& params) {
  PaperEmptyStateParams e;
  e.icon = IconGlyph{0xE3F7};
  e.title = QStringLiteral("Noch keine Heilmittel verordnet");
  e.description = QStringLiteral("Ohne Heilmittel können keine Termine geplant oder abgerechnet werden.");
  // Together the two flags give the card a dashed outline and a fill in the alert colours;
  // alerting alone would colour only the badge.
  e.highlighted = true;
  e.alerting = true;
  // Scanning is offered only when there is an action for it, and it is then the primary chip ahead
  // of the manual one. The manual chip is added in either case and does nothing if its action is
  // empty.
  if (params.onScan)
    e.chips << PaperChoiceChipParams{QStringLiteral("Aus Scan übernehmen"), IconGlyph{0xE3B0}, params.onScan, true};
  e.chips << PaperChoiceChipParams{QStringLiteral("Manuell"), IconGlyph{0xE3C9}, params.onManual, false};
  return e;
}

RemedyList::RemedyList(PaperRemediesParams params, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("remedy-list"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (params.remedies.isEmpty()) {
    empty_ = new PaperEmptyState(noRemediesEmptyState(params), this);
    column->addWidget(empty_);
    // No rows are built, so the recorded row texts stay empty.
    return;
  }
  const PaperFormPalette pal = paperFormPaletteOf(parent ? parent : this);
  for (const PaperRemedy& r : params.remedies) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const QString count = QString::number(countOf(r)) + QStringLiteral("×");
    // Baseline alignment sets the count level with the name although their weights differ.
    row->addWidget(inkLabel(count, paperValueFont(16, true), pal.ink, this), 0, Qt::AlignBaseline);
    QLabel* name = inkLabel(r.name, paperValueFont(16), pal.ink, this);
    name->setWordWrap(true);
    // The stretch gives the name all the spare width, which moves the tag to the right edge.
    row->addWidget(name, 1, Qt::AlignBaseline);
    QString text = count + QLatin1Char(' ') + r.name;
    const QString shortName = r.shortName.trimmed();
    // A short name of blanks counts as none. With count 6, name "Krankengymnastik" and short name
    // "KG" the recorded text is "6× Krankengymnastik [KG]"; without the short name the bracket is
    // left out.
    if (!shortName.isEmpty()) {
      row->addWidget(new RemedyTag(shortName, this), 0, Qt::AlignVCenter);
      text += QStringLiteral(" [") + shortName + QLatin1Char(']');
    }
    rowTexts_ << text;
    column->addLayout(row);
  }
}

RemedyTable::RemedyTable(PaperRemediesParams params, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("remedy-table"));
  auto* column = new QVBoxLayout(this);
  if (params.remedies.isEmpty()) {
    column->setContentsMargins(0, 0, 0, 0);
    // A set empty_ also tells paintEvent that there is no table to frame.
    empty_ = new RemedyList(params, this);
    column->addWidget(empty_);
    return;
  }
  const PaperFormPalette pal = paperFormPaletteOf(parent ? parent : this);
  // One pixel is kept free all round for the frame, which the rows would otherwise cover.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("remedy-table-header"));
  // A plain QWidget does not fill its background by itself; this makes it paint the Window colour
  // set below.
  header->setAutoFillBackground(true);
  QPalette hp = header->palette();
  hp.setColor(QPalette::Window, pal.fill);
  header->setPalette(hp);
  auto* hrow = new QHBoxLayout(header);
  hrow->setContentsMargins(12, 6, 12, 6);
  hrow->addWidget(inkLabel(QStringLiteral("Heilmittel"), paperLabelFont(11.5, QFont::Medium), pal.label, header), 1);
  QLabel* units = inkLabel(QStringLiteral("Behandlungseinheiten"), paperLabelFont(11.5, QFont::Medium), pal.label, header);
  // The same width as the count labels in the rows. Together with the equal right margins of 12 it
  // lines the heading up with the numbers, so both must change together.
  units->setFixedWidth(170);
  hrow->addWidget(units);
  column->addWidget(header);
  for (const PaperRemedy& r : params.remedies) {
    auto* line = new QWidget(this);
    line->setAutoFillBackground(true);
    QPalette lp = line->palette();
    lp.setColor(QPalette::Window, Qt::white);
    line->setPalette(lp);
    ruleAbove_ << line;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    QLabel* name = inkLabel(r.name, paperValueFont(16), pal.ink, line);
    name->setWordWrap(true);
    row->addWidget(name, 0, Qt::AlignVCenter);
    const QString shortName = r.shortName.trimmed();
    if (!shortName.isEmpty()) {
      auto* tag = new RemedyTag(shortName, line);
      tags_ << tag;
      row->addWidget(tag, 0, Qt::AlignVCenter);
    }
    // Only this exact label is shown as a tag; any other role leaves no mark in the row.
    if (r.roleLabel == QStringLiteral("ergänzend")) {
      auto* tag = new RemedyTag(QStringLiteral("ergänzend"), line);
      tags_ << tag;
      row->addWidget(tag, 0, Qt::AlignVCenter);
    }
    // Takes the spare width, so the tags stay beside the name and the count column keeps to the
    // right.
    row->addStretch(1);
    const QString count = QString::number(countOf(r));
    QLabel* countLabel = inkLabel(count, paperValueFont(17, true), pal.ink, line);
    countLabel->setFixedWidth(170);
    row->addWidget(countLabel, 0, Qt::AlignVCenter);
    rows_ << std::pair(r.name, count);
    column->addWidget(line);
  }
}

void RemedyTable::paintEvent(QPaintEvent*) {
  if (empty_) return;
  const PaperFormPalette pal = paperFormPaletteOf(this);
  QPainter p(this);
  p.setPen(QPen(pal.grid, 1));
  for (QWidget* line : ruleAbove_) p.drawLine(line->geometry().topLeft(), line->geometry().topRight());
  p.setPen(QPen(pal.frame, 1));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tolvane::ui
