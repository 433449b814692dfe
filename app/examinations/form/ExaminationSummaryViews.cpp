/*
 * Turns a form's answers, an appointment's further examinations and a dictation's texts into cards
 * of labels, drawings and tappable rows. ExaminationTitledPanel is the shared card: each view
 * creates one, sets its public iconGlyph and, where needed, onHeaderTap afterwards, and fills
 * body(). In the form summary the data runs from sections through weights to balanced columns,
 * then to one widget per field. It builds first with one column and again from resizeEvent when
 * the width calls for another column count. The views keep the data passed to their constructors
 * and hand nothing back except the tapped examination.
 */
#include "examinations/form/ExaminationSummaryViews.h"

#include "examinations/form/ExaminationFormRules.h"
#include "examinations/form/ExaminationFormWidgets.h"
#include "examinations/form/ExaminationValues.h"
#include "model/DrawingData.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/components/AppTooltip.h"
#include "ui/drawing/DrawingControls.h"
#include "ui/feedback/FileSaving.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace tolvane::examinations {

namespace {

constexpr ui::IconGlyph kSummaryIcon{0xE873};     // description
constexpr ui::IconGlyph kHistoryIcon{0xE889};     // history
constexpr ui::IconGlyph kTranscriptIcon{0xE029};  // mic
constexpr ui::IconGlyph kUnassignedIcon{0xE8FD};  // help_outline
constexpr ui::IconGlyph kExpandIcon{0xE5CF};      // expand_more

// Used for the dictation texts, so that a part of them can be marked with the mouse or the
// keyboard and taken over into a field.
QLabel* selectable(const QString& text, QWidget* parent) {
  QLabel* label = examinationLabel(text, QFont::Normal, 1.0, parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

// One answered field: label and text side by side from 360 wide, else stacked.
class SummaryFieldView : public QWidget {
 public:
  // The real width is not known yet, so the constructor stacks the labels to give the view a
  // usable layout and size hint; the first resize decides between the two arrangements.
  SummaryFieldView(QString label, QString text, QWidget* parent)
      : QWidget(parent), label_(examinationLabel(label, QFont::Normal, 0.7, this)),
        text_(examinationLabel(text, QFont::DemiBold, 1.0, this)) {
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    arrange(false);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    arrange(true);
  }

 private:
  // An empty label width means stacked, a value means side by side with the label fixed to that
  // many pixels. With known false the width is not consulted at all.
  void arrange(bool known) {
    const std::optional<double> labelWidth = known ? summaryLabelWidth(width()) : std::nullopt;
    const bool side = labelWidth.has_value();
    // Skips the rebuild when nothing would change: still stacked, or still side by side with the
    // same whole-pixel label width. A width of 120.4 compares as 120, the value setFixedWidth
    // received. Without this check every resize would throw the layout away and invalidate the
    // geometry again. The first call passes because arranged_ is still false.
    if (arranged_ && side == side_ && (!side || label_->width() == int(*labelWidth))) return;
    arranged_ = true;
    side_ = side;
    // A widget can hold only one layout, so the old one must go before the new one is constructed
    // on this. Deleting a layout leaves its widgets alive; both labels stay children of the view
    // and are added again.
    delete layout();
    if (side) {
      auto* row = new QHBoxLayout(this);
      row->setContentsMargins(0, 8, 0, 8);
      row->setSpacing(16);
      label_->setFixedWidth(int(*labelWidth));
      row->addWidget(label_, 0, Qt::AlignTop);
      row->addWidget(text_, 1, Qt::AlignTop);
    } else {
      auto* column = new QVBoxLayout(this);
      column->setContentsMargins(0, 8, 0, 8);
      column->setSpacing(4);
      // Undoes the setFixedWidth of the side-by-side arrangement, which sets both minimum and
      // maximum. Otherwise a stacked label would keep its narrow column width.
      label_->setMinimumWidth(0);
      label_->setMaximumWidth(QWIDGETSIZE_MAX);
      column->addWidget(label_);
      column->addWidget(text_);
    }
  }
  QLabel* label_;
  QLabel* text_;
  bool arranged_ = false;
  bool side_ = false;
};

// Drawings get their own widget and all other types become text through answerDisplayText. The
// object name ends in the field id, so a single field's widget can be found.
QWidget* summaryField(const AnamnesisField& f, const Json& value, QWidget* parent) {
  if (f.type == AnamnesisFieldType::drawing) {
    ui::DrawingFieldParams p;
    p.label = f.label;
    // A drawing field without a template falls back to the body template.
    p.tmpl = f.drawingTemplate.value_or(AnamnesisDrawingTemplate::body);
    p.data = DrawingData::fromMap(value);
    // The summary never stores anything, so a change reported by the drawing would be dropped
    // here.
    p.onChanged = [](DrawingData) {};
    p.readOnly = true;
    auto* drawing = new ui::AnamnesisDrawingField(std::move(p), parent);
    drawing->setObjectName(QStringLiteral("summary-drawing-") + f.id);
    return drawing;
  }
  auto* view = new SummaryFieldView(f.label, answerDisplayText(f.type, value), parent);
  view->setObjectName(QStringLiteral("summary-field-") + f.id);
  return view;
}

// The fields one below the other with a thin divider between two.
void addFields(QVBoxLayout* box, const QList<AnamnesisField>& fields, const QMap<QString, QString>& texts,
               const QMap<QString, Json>& values, QWidget* parent) {
  for (int i = 0; i < fields.size(); ++i) {
    // The divider goes before each field but the first: three fields give two dividers, and an
    // empty list adds nothing to the box.
    if (i > 0) box->addWidget(examinationDivider(parent));
    box->addWidget(summaryField(fields[i], examinationFieldValue(fields[i], texts, values), parent));
  }
}

// Estimates a section's height for balancing: 2 for the card itself plus the weight of each field,
// measured on the same display text that summaryField shows. Fields weighing 1 and 3 give 2 + 1 +
// 3 = 6.
int sectionWeight(const ExaminationFormSection& s, const QMap<QString, QString>& texts,
                  const QMap<QString, Json>& values) {
  int w = 2;
  for (const AnamnesisField& f : s.fields)
    w += summaryFieldWeight(f, answerDisplayText(f.type, examinationFieldValue(f, texts, values)));
  return w;
}

}  // namespace

// Converts to local time before taking the day, since the calendar day can differ: 23:30 UTC on
// the 5th is shown as the 6th in a zone one hour ahead. Day and month are padded to two digits.
QString examinationDateText(const DateTime& value) {
  const DateTime d = value.toLocal();
  return QString::asprintf("%02d.%02d.%04d", d.day(), d.month(), d.year());
}

// ---- titled panel

ExaminationTitledPanel::ExaminationTitledPanel(const QString& title, bool icon, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
  new ui::SurfaceCard(this, Surface::light);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 14, 20, 18);
  column->setSpacing(10);
  header_ = new QWidget(this);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  if (icon) {
    auto* glyph = new QWidget(header_);
    glyph->setFixedSize(22, 22);
    row->addWidget(glyph);
    // The glyph is a plain widget without a paintEvent of its own; the panel paints it from
    // eventFilter. Without the filter the space would stay empty.
    glyph->installEventFilter(this);
    iconWidget_ = glyph;
  }
  auto* titleLabel = examinationLabel(title, QFont::DemiBold, 1.0, header_);
  titleLabel->setObjectName(QStringLiteral("examination-panel-title"));
  row->addWidget(titleLabel, 1);
  if (trailing) {
    // The header becomes the owner of the trailing widget, so callers may create it without a
    // parent, as the transcript and unassigned panels do.
    trailing->setParent(header_);
    row->addWidget(trailing);
  }
  column->addWidget(header_);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(0);
  column->addLayout(body_);
}

// Reads iconGlyph at paint time, which is why creators can set it after the constructor has
// returned. Returning true ends the handling of the paint event; other events pass through to the
// glyph.
bool ExaminationTitledPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == iconWidget_ && event->type() == QEvent::Paint) {
    QPainter p(iconWidget_);
    ui::paintIcon(p, QRectF(iconWidget_->rect()), iconGlyph, 20, ui::primaryColor(this));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ExaminationTitledPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset leaves room for the shadow, because painting is clipped to the widget. A panel of
  // 100 by 50 gets a card of 96 by 45 at (2, 1), with the larger gap below. The shadow is painted
  // first so that the white card covers its inner part.
  const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -4);
  ui::paintSoftShadow(p, box, 16, QColor(0, 0, 0, 24), 2, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(box, 16, 16);
}

// header_ is a direct child, so its geometry and the event position are both in panel coordinates.
// A release over the body does nothing, nor does one on a panel without onHeaderTap.
void ExaminationTitledPanel::mouseReleaseEvent(QMouseEvent* e) {
  if (onHeaderTap && e->button() == Qt::LeftButton && header_->geometry().contains(e->position().toPoint()))
    onHeaderTap();
}

// ---- form summary

ExaminationFormSummary::ExaminationFormSummary(QString formName, QList<AnamnesisField> fields,
                                               QMap<QString, QString> texts, QMap<QString, Json> values,
                                               QWidget* parent)
    : QWidget(parent),
      formName_(std::move(formName)),
      fields_(std::move(fields)),
      texts_(std::move(texts)),
      values_(std::move(values)) {
  setObjectName(QStringLiteral("examination-summary"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  // The width is not known in the constructor; one column is the starting point until resizeEvent
  // asks for more. It needs the box layout above, since build adds its content to layout().
  build(1);
}

// Measures the content as it is built now, with the current number of columns; a different count
// for this width takes effect only in resizeEvent.
int ExaminationFormSummary::heightForWidth(int width) const {
  return content_ && content_->layout() ? content_->layout()->totalHeightForWidth(width) : 0;
}

void ExaminationFormSummary::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int columns = summaryColumnCount(width());
  // Rebuilding recreates every field widget, so it happens only when the column count changes.
  // Within one count the layouts stretch the existing widgets.
  if (columns != columns_) build(columns);
}

void ExaminationFormSummary::build(int columns) {
  // Stored before the widgets are made, so that a later resize compares against the count being
  // built. shown_ is emptied with it and filled again below, one entry per column that has
  // content.
  columns_ = columns;
  shown_.clear();
  if (content_) {
    content_->hide();
    // Detaching takes the old content out of the layout at once, so it does not share the space
    // with the new one. The deletion itself waits for the event loop, as build can run inside a
    // resize event.
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  layout()->addWidget(content_);
  const QList<ExaminationFormSection> sections = summarySections(fields_, formName_, texts_, values_);
  if (sections.isEmpty()) {
    auto* box = new QVBoxLayout(content_);
    box->setContentsMargins(0, 0, 0, 0);
    // A name of only spaces counts as empty and gets the general title. shown_ stays empty in this
    // case, whatever the column count.
    const QString name = formName_.trimmed().isEmpty() ? QStringLiteral("Untersuchung") : formName_.trimmed();
    auto* panel = new ExaminationTitledPanel(name, true, nullptr, content_);
    panel->iconGlyph = kSummaryIcon;
    panel->body()->addWidget(examinationLabel(QStringLiteral("Noch nichts eingetragen."), QFont::Normal, 0.7, panel));
    box->addWidget(panel);
    return;
  }
  if (sections.size() == 1) {
    // One card, its fields spread over the columns; unused columns keep
    // their share so the used ones keep their width.
    const ExaminationFormSection& s = sections.first();
    QList<int> weights;
    for (const AnamnesisField& f : s.fields)
      weights << summaryFieldWeight(f, answerDisplayText(f.type, examinationFieldValue(f, texts_, values_)));
    // The groups hold indexes into s.fields, which works because weights was filled in the same
    // order.
    const QList<QList<int>> groups = balanceIntoColumns(weights, columns);
    auto* box = new QVBoxLayout(content_);
    box->setContentsMargins(0, 0, 0, 0);
    auto* panel = new ExaminationTitledPanel(s.title, true, nullptr, content_);
    panel->iconGlyph = kSummaryIcon;
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    for (int c = 0; c < columns; ++c) {
      auto* column = new QVBoxLayout;
      column->setSpacing(0);
      QStringList ids;
      // There can be fewer groups than columns. With two groups and three columns the third gets
      // only a stretch, and shown_ has two entries.
      if (c < groups.size()) {
        QList<AnamnesisField> fs;
        for (int i : groups[c]) {
          fs << s.fields[i];
          ids << s.fields[i].id;
        }
        addFields(column, fs, texts_, values_, panel);
        shown_ << ids;
      }
      // Takes up the spare height below the fields, so a short column stays at the top beside a
      // longer one.
      column->addStretch(1);
      row->addLayout(column, 1);
    }
    panel->body()->addLayout(row);
    box->addWidget(panel);
    return;
  }
  QList<int> weights;
  for (const ExaminationFormSection& s : sections) weights << sectionWeight(s, texts_, values_);
  const QList<QList<int>> groups = balanceIntoColumns(weights, columns);
  auto* row = new QHBoxLayout(content_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  // Unlike the single card above, only the returned groups become columns: two groups for three
  // columns share the whole width.
  for (const QList<int>& group : groups) {
    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    QStringList titles;
    for (int i : group) {
      // Only the first section's card carries the icon, whichever column it lands in.
      auto* panel = new ExaminationTitledPanel(sections[i].title, i == 0, nullptr, content_);
      panel->iconGlyph = kSummaryIcon;
      addFields(panel->body(), sections[i].fields, texts_, values_, panel);
      column->addWidget(panel);
      titles << sections[i].title;
    }
    column->addStretch(1);
    row->addLayout(column, 1);
    shown_ << titles;
  }
}

// ---- further examinations

OtherExaminationsTable::OtherExaminationsTable(QList<Examination> examinations,
                                               std::function<void(const Examination&)> onOpen, QWidget* parent)
    : QWidget(parent), examinations_(std::move(examinations)), onOpen_(std::move(onOpen)) {
  setObjectName(QStringLiteral("examination-others"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  auto* panel = new ExaminationTitledPanel(QStringLiteral("Weitere Untersuchungen"), true, nullptr, this);
  panel->iconGlyph = kHistoryIcon;
  box->addWidget(panel);
  // Without examinations just the titled card remains, with no column headings.
  if (examinations_.isEmpty()) return;
  auto* header = new QWidget(panel);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 6);
  headerRow->addWidget(examinationLabel(QStringLiteral("Bogen"), QFont::DemiBold, 0.6, header), 2);
  headerRow->addWidget(examinationLabel(QStringLiteral("Erstellt am"), QFont::DemiBold, 0.6, header), 1);
  panel->body()->addWidget(header);
  for (int i = 0; i < examinations_.size(); ++i) {
    if (i > 0) panel->body()->addWidget(examinationDivider(panel));
    auto* row = new ExaminationTapRow(panel);
    row->setObjectName(QStringLiteral("examination-other-") + QString::number(i));
    // The row keeps an index, not a copy; examinations_ is not changed after construction, so it
    // stays valid.
    row->onTap = [this, i] { open(i); };
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    // The labels come from rows(), so what rows() reports is what is on screen. The stretch
    // factors 2 and 1 repeat those of the headings, which keeps both columns aligned.
    const auto [form, date] = rows().at(i);
    line->addWidget(examinationLabel(form, QFont::Medium, 1.0, row), 2);
    line->addWidget(examinationLabel(date, QFont::Normal, 0.8, row), 1);
    panel->body()->addWidget(row);
  }
}

QList<QPair<QString, QString>> OtherExaminationsTable::rows() const {
  QList<QPair<QString, QString>> out;
  for (const Examination& e : examinations_) {
    // Trimming only decides whether the name is blank; a name with outer spaces is shown as
    // stored.
    const QString name = e.formName.trimmed().isEmpty() ? QStringLiteral("Untersuchung") : e.formName;
    out << qMakePair(name, examinationDateText(e.createdAt));
  }
  return out;
}

// An index outside the list or an empty callback is ignored.
void OtherExaminationsTable::open(int row) {
  if (row >= 0 && row < examinations_.size() && onOpen_) onOpen_(examinations_[row]);
}

ExaminationTapRow::ExaminationTapRow(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }

// The widget that took the press also receives the release outside its bounds, so the rect test
// lets the user drag off the row to cancel.
void ExaminationTapRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
}

// ---- transcript

TranscriptPanel::TranscriptPanel(QString transcript, QWidget* parent)
    : QWidget(parent), transcript_(std::move(transcript)) {
  setObjectName(QStringLiteral("examination-transcript"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  ui::IconButtonParams p;
  p.icon = kExpandIcon;
  p.size = 32;
  p.iconSize = 22;
  p.color = examinationInk();
  p.tooltip = QStringLiteral("Aufklappen");
  p.onPressed = [this] { toggle(); };
  // Created without a parent; the titled panel below adopts it as its trailing widget. The button
  // and the header tap both lead to toggle().
  toggle_ = new ui::IconActionButton(std::move(p));
  toggle_->setObjectName(QStringLiteral("examination-transcript-toggle"));
  toggle_->setToolTip(QStringLiteral("Aufklappen"));
  panel_ = new ExaminationTitledPanel(QStringLiteral("Gesprochener Text"), true, toggle_, this);
  panel_->iconGlyph = kTranscriptIcon;
  panel_->onHeaderTap = [this] { toggle(); };
  content_ = new QWidget(panel_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* text = selectable(transcript_, content_);
  text->setObjectName(QStringLiteral("examination-transcript-text"));
  column->addWidget(text);
  column->addWidget(examinationLabel(QStringLiteral("Mitschrift der Aufnahme zum Nachprüfen — wird nicht gespeichert."),
                                     QFont::Normal, 0.7, content_));
  panel_->body()->addWidget(content_);
  // Matches the initial expanded_ of false; toggle() relies on the two agreeing.
  content_->hide();
  box->addWidget(panel_);
}

// Flips the state, then brings the content and the button's texts in line with it. The tip names
// the next action, so an open panel says "Zuklappen", and the accessible name is changed along
// with it.
void TranscriptPanel::toggle() {
  expanded_ = !expanded_;
  content_->setVisible(expanded_);
  const QString tip = expanded_ ? QStringLiteral("Zuklappen") : QStringLiteral("Aufklappen");
  toggle_->setToolTip(tip);
  toggle_->setAccessibleName(tip);
  ui::AppTooltip::attach(toggle_, tip);
  toggle_->update();
}

// ---- unassigned text

UnassignedTextPanel::UnassignedTextPanel(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
  setObjectName(QStringLiteral("examination-unassigned"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  ui::IconButtonParams p;
  p.icon = ui::icons::copy;
  p.size = 32;
  p.iconSize = 20;
  p.color = examinationInk();
  p.tooltip = QStringLiteral("Kopieren");
  p.onPressed = [this] { copy(); };
  auto* copyButton = new ui::IconActionButton(std::move(p));
  copyButton->setObjectName(QStringLiteral("examination-unassigned-copy"));
  auto* panel = new ExaminationTitledPanel(QStringLiteral("Nicht zugeordnet"), true, copyButton, this);
  panel->iconGlyph = kUnassignedIcon;
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  column->addWidget(selectable(text_, panel));
  column->addWidget(examinationLabel(QStringLiteral("Wird nicht gespeichert — bei Bedarf in ein Feld übernehmen."),
                                     QFont::Normal, 0.7, panel));
  panel->body()->addLayout(column);
  box->addWidget(panel);
}

// Copies the whole text, regardless of any selection in the label. The QPointer becomes null if
// the panel is destroyed, so the callee can tell.
void UnassignedTextPanel::copy() { ui::copyTextToClipboard(QPointer<QWidget>(this), text_); }

}  // namespace tolvane::examinations
