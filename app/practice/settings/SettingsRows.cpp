/*
 * Turns setting descriptions into widgets and redraws them as the search text changes. Each change
 * of query_ runs rebuild(), which passes the new text to the content callback. A callback that
 * uses buildSettingsSection() gets the rows filtered, built by buildSettingsRow() and flowed into
 * a card. Controls come from factories, so a row that is filtered out does not create its widgets.
 */
#include "practice/settings/SettingsRows.h"

#include "ui/cards/Cards.h"
#include "ui/cards/SettingCards.h"
#include "ui/fields/AppSearchField.h"
#include "ui/fields/Choices.h"
#include "ui/fields/SelectField.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

constexpr int kControlHeight = 48;
const QString kSearchExplanation = QStringLiteral(
    "Blendet in diesem Tab alle Einstellungen aus, deren Beschriftung nicht passt. Trifft der Text eine Überschrift "
    "wie „Kalender“, bleibt die ganze Section stehen.");

// A wrapped label in a text style, cut to its lines.
QLabel* styledLabel(const QString& text, const ui::TextStyle& style, int width, int maxLines, QWidget* parent) {
  auto* label = new QLabel(parent);
  const QFont font = style.font();
  label->setFont(font);
  label->setWordWrap(true);
  label->setFixedWidth(width);
  label->setText(elidedToLines(text, font, width, maxLines));
  label->setToolTip(text);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.color);
  label->setPalette(palette);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace

// Lays the text out line by line and tries for one line more than allowed: with maxLines 3, a
// fourth line proves that the text goes on. Text that fits comes back unchanged, without inserted
// breaks; so does any text when maxLines is 0, since no line was collected.
QString elidedToLines(const QString& text, const QFont& font, int width, int maxLines) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  QStringList lines;
  int lastStart = 0;
  bool more = false;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width decides how many characters the line takes, so it has to be set before textStart()
    // and textLength() are read.
    line.setLineWidth(width);
    if (int(lines.size()) == maxLines) {
      more = true;
      break;
    }
    lastStart = line.textStart();
    lines << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  if (!more || lines.isEmpty()) return text;
  lines.removeLast();
  const QFontMetrics metrics(font);
  // The last kept line is measured again from its start to the end of the whole text, not to its
  // wrap point; up to there it would already fit and get no ellipsis.
  lines << metrics.elidedText(text.mid(lastStart), Qt::ElideRight, width);
  for (QString& l : lines) l = l.trimmed();
  return lines.join(QLatin1Char('\n'));
}

QList<SettingsRow> filterSettingsBySearch(const QString& query, const QList<SettingsRow>& rows,
                                          const QStringList& sectionKeywords) {
  // A match on the section itself returns before the rows are tested, so the section stays whole
  // even when none of its rows match.
  if (ui::settingsSearchTokens(query).isEmpty() || ui::settingsTextMatches(query, sectionKeywords)) return rows;
  QList<SettingsRow> out;
  for (const SettingsRow& row : rows)
    if (ui::settingsTextMatches(query, {row.title, row.description})) out << row;
  return out;
}

QWidget* buildSettingsRow(const SettingsRow& row, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(QStringLiteral("settings-row"));
  w->setAccessibleName(row.title);
  w->setFixedWidth(kSettingsRowWidth);
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  // A row without a factory gets an empty widget, so the code below has a control to place; the
  // layout makes it a child of the row.
  QWidget* control = row.control ? row.control() : new QWidget;
  if (row.isSwitch) {
    // A minimum instead of a fixed height lets a switch with a two-line label grow beyond 48.
    control->setMinimumHeight(kControlHeight);
    l->addWidget(control, 0, Qt::AlignLeft);
  } else {
    auto* box = new QWidget(w);
    box->setFixedHeight(kControlHeight);
    auto* bl = new QHBoxLayout(box);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(control);
    l->addWidget(box);
  }
  if (!row.description.isEmpty()) {
    ui::TextStyle style = ui::themeSmallBodyStyle(w);
    // Scales the alpha the theme colour already has instead of replacing it: 0.8 becomes 0.6.
    style.color.setAlphaF(style.color.alphaF() * 0.75);
    QLabel* text = styledLabel(row.description, style, kSettingsRowWidth, row.descriptionMaxLines, w);
    text->setObjectName(QStringLiteral("settings-row-description"));
    l->addWidget(text);
  }
  l->addStretch(1);
  return w;
}

QWidget* buildSettingsSection(const SettingsSectionFrame& frame, const QList<SettingsRow>& rows, const QString& query) {
  const QList<SettingsRow> shown = filterSettingsBySearch(query, rows, frame.keywords);
  if (shown.isEmpty()) return nullptr;
  auto* body = new QWidget;
  auto* flow = new ui::FlowLayout(kSettingsRowSpacing, kSettingsRowSpacing, body);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const SettingsRow& row : shown) flow->addWidget(buildSettingsRow(row, body));
  return settingsSectionCard(frame, body);
}

QWidget* settingsSectionCard(const SettingsSectionFrame& frame, QWidget* body) {
  ui::AppCardParams card;
  card.title = frame.title;
  card.titleIcon = frame.icon;
  card.subtitle = frame.subtitle;
  card.padding = QMargins(16, 16, 16, 16);
  auto* out = new ui::AppCard(card, body);
  out->setObjectName(frame.key);
  return out;
}

QWidget* settingsSwitch(const QString& key, const QString& label, bool value, std::function<void(bool)> onChanged) {
  auto* w = new QWidget;
  w->setObjectName(key);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(12);
  auto* toggle = new ui::AppSwitch(value, std::move(onChanged), w);
  toggle->setObjectName(key + QStringLiteral("-switch"));
  const ui::TextStyle style = ui::bodyMediumStyleOf(w);
  // The label gets 280 - 64 = 216 pixels, which leaves 64 for the toggle and the 12 of spacing.
  QLabel* text = styledLabel(label, style, kSettingsRowWidth - 64, 2, w);
  text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  l->addWidget(toggle, 0, Qt::AlignVCenter);
  l->addWidget(text, 1, Qt::AlignVCenter);
  return w;
}

SettingsSearchPanel::SettingsSearchPanel(std::function<QWidget*(const QString&)> content, QWidget* parent)
    : QWidget(parent), build_(std::move(content)) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(16);
  ui::AppSearchFieldParams p;
  p.controller = &query_;
  p.hint = kHint;
  p.explanation = kSearchExplanation;
  p.key = kFieldKey;
  auto* field = new ui::AppSearchField(std::move(p), this);
  field->setObjectName(kFieldKey);
  l->addWidget(field);
  carrier_ = new QWidget(this);
  carrier_->setObjectName(QStringLiteral("settings-search-content"));
  auto* cl = new QVBoxLayout(carrier_);
  cl->setContentsMargins(0, 0, 0, 0);
  // Has to exist before the first rebuild() below, which writes the query into it.
  scope_ = new ui::SettingsSearchScope(carrier_, QString());
  l->addWidget(carrier_, 1);
  connect(&query_, &ui::TextController::changed, this, [this] { rebuild(); });
  rebuild();
}

// Keeps the old content alive until the new one stands, because an edit in progress moves between
// the two by object name. Without a callback, or when it returns null, the panel ends up with no
// content and no edit is moved.
void SettingsSearchPanel::rebuild() {
  scope_->setValue(query_.text());
  QWidget* old = content_;
  content_ = build_ ? build_(query_.text()) : nullptr;
  if (content_) {
    carrier_->layout()->addWidget(content_);
    content_->show();
  }
  // A field being edited (the one clicked while another value was taken,
  // which drew the settings anew) goes on being edited in the new content,
  // before the old one goes: leaving, it would take its unfinished text.
  if (old && content_)
    for (ui::IconTextField* was : old->findChildren<ui::IconTextField*>())
      if (was->editing() && !was->objectName().isEmpty())
        if (auto* now = content_->findChild<ui::IconTextField*>(was->objectName())) was->handOverTo(*now);
  if (old) {
    old->hide();
    // Deletion waits for the event loop, so a rebuild started from a signal of one of the old
    // widgets does not destroy that widget while its handler is still running.
    old->deleteLater();
  }
}

}  // namespace tolvane::practice
