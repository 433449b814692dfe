/*
 * Turns parsed document blocks into widgets and puts them on a white sheet with title, optional
 * appendix and signature row. DocumentView parses the text and passes blocks, answers and callback
 * to renderDocumentBlocks, which makes a widget and a gap for each block. The fields keep no
 * edited state of their own: a click reports field id and new value through onChanged, and the new
 * answer becomes visible when the view is built again with it. An empty onChanged makes the
 * document read-only. Answers are matched by field id and by exact type, so a value of the wrong
 * type counts as unanswered.
 */
#include "officedocuments/DocumentBlockView.h"
#include "officedocuments/CoverPage.h"

#include "model/DocumentTexts.h"
#include "officedocuments/DocumentAppendix.h"
#include "ui/drawing/SignatureField.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvane::officedocs {

namespace {

// The space is a widget and not layout spacing, so it can travel in the flat list that
// renderDocumentBlocks returns.
QWidget* gap(int height) {
  auto* w = new QWidget;
  w->setFixedHeight(height);
  w->setObjectName(QStringLiteral("document-gap"));
  return w;
}

ui::TextOptions colouredText(std::optional<QColor> color) {
  ui::TextOptions o;
  o.useColouredStyle = true;
  o.color = std::move(color);
  return o;
}

QColor textColourOf(const QWidget* context, std::optional<QColor> given) {
  if (given) return *given;
  return ui::onPrimaryContainerOf(context);
}

QColor warningColourOf(const QWidget* context) { return ui::errorColor(context); }

// A labelled field of the signature row: 72 high, a thin grey line, the label.
QWidget* labelledField(QWidget* content, const QString& label) {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* area = new QWidget;
  // The same fixed height for place and signature keeps the two grey lines of the row level,
  // whatever stands above them.
  area->setFixedHeight(72);
  auto* inner = new QVBoxLayout(area);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->addWidget(content);
  col->addWidget(area);
  auto* line = new QWidget;
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  line->setStyleSheet(QStringLiteral("background: #BDBDBD;"));
  col->addWidget(line);
  col->addSpacing(4);
  col->addWidget(new ui::ThemedText(ui::TextRole::small, label, ui::textOptions(QColor(0x88, 0x88, 0x88))));
  return box;
}

// The tinted frame of the signature row. The fill is stronger behind a hint (8 percent) than
// behind a signature (3 percent), so the strokes stay easy to read.
class TintedBox : public QWidget {
 public:
  TintedBox(bool holdsSignature, QWidget* parent = nullptr) : QWidget(parent), holdsSignature_(holdsSignature) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = ui::primaryColor(this);
    fill.setAlphaF(holdsSignature_ ? 0.03 : 0.08);
    QColor edge = ui::primaryColor(this);
    edge.setAlphaF(0.35);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // The pen is 1 wide and centred on the path, so the half-unit inset keeps the whole edge
    // inside: at width 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }

 private:
  bool holdsSignature_;
};

class SignatureImage : public QWidget {
 public:
  explicit SignatureImage(QImage image, QWidget* parent = nullptr) : QWidget(parent), image_(std::move(image)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fits the picture into the widget with its proportions kept and centres it, enlarging small
    // ones too. A 300 x 100 image in a 200 x 60 widget becomes 180 x 60, with 10 free on the left
    // and right.
    const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, image_);
  }

 private:
  QImage image_;
};

}  // namespace

// Field id "a" gives "document-field-a"; a block without an id ends up with the bare prefix.
// YesNoField adds "-yes" and "-no" for its two options.
QString documentFieldName(const QString& fieldId) { return QStringLiteral("document-field-") + fieldId; }

int gapAfterBlock(DocumentBlockKind kind) {
  // There is no default branch, so a compiler with switch warnings can point out a kind added
  // later. The return after the switch covers values outside the enum.
  switch (kind) {
    case DocumentBlockKind::heading:
      return 8;
    case DocumentBlockKind::bullet:
    case DocumentBlockKind::checkbox:
      return 4;
    case DocumentBlockKind::paragraph:
      return 16;
    case DocumentBlockKind::yesNo:
    case DocumentBlockKind::freeText:
      return 8;
  }
  return 8;
}

// The type test comes before toBool because QVariant would convert other types: the string "true"
// would otherwise tick the box. Missing answers count as not ticked.
bool checkboxAnswer(const DocumentAnswers& answers, const QString& fieldId) {
  const auto it = answers.find(fieldId);
  return it != answers.end() && it->typeId() == QMetaType::Bool && it->toBool();
}

// As strict about the type as checkboxAnswer, but unanswered stays distinct from "no". YesNoOption
// relies on that to leave both options unselected and to show the warning outline.
std::optional<bool> yesNoAnswer(const DocumentAnswers& answers, const QString& fieldId) {
  const auto it = answers.find(fieldId);
  if (it == answers.end() || it->typeId() != QMetaType::Bool) return std::nullopt;
  return it->toBool();
}

// The widgets come back without a parent, in reading order with their gaps between them. The
// caller has to add all of them to a layout, which then takes them over.
QList<QWidget*> renderDocumentBlocks(const DocumentBlocksInput& in) {
  QList<QWidget*> out;
  for (qsizetype i = 0; i < in.blocks.size(); ++i) {
    const DocumentBlock& b = in.blocks.at(i);
    const QString id = b.fieldId.value_or(QString());
    // Tests for an id first, since a block without one would otherwise be looked up under the
    // empty string.
    const bool highlighted = b.fieldId && in.highlighted.contains(id);
    switch (b.kind) {
      case DocumentBlockKind::heading:
        // Added to the gap of the block before: a heading after a paragraph stands 16 + 24 = 40
        // below it. The first block gets no space on top.
        if (i > 0) out << gap(24);
        out << new ui::ThemedText(b.level == 1 ? ui::TextRole::title : ui::TextRole::subtitle, b.text,
                                  colouredText(in.textColor));
        break;
      case DocumentBlockKind::bullet:
        out << new BulletRow(b.text, in.textColor);
        break;
      case DocumentBlockKind::paragraph:
        out << new ui::ThemedText(ui::TextRole::body, b.text, colouredText(in.textColor));
        break;
      case DocumentBlockKind::checkbox:
        out << new CheckboxField(b, checkboxAnswer(in.answers, id), in.onChanged, highlighted, in.textColor);
        break;
      case DocumentBlockKind::yesNo:
        out << new YesNoField(b, yesNoAnswer(in.answers, id), in.onChanged, highlighted, in.textColor);
        break;
      case DocumentBlockKind::freeText: {
        const auto it = in.answers.find(id);
        const QString value =
            it != in.answers.end() && it->typeId() == QMetaType::QString ? it->toString() : QString();
        // Left empty when there is no onChanged, because a lambda around an empty callback would
        // look callable to the row and throw when invoked. It holds copies of callback and id, as
        // the row lives longer than the input.
        std::function<void(const QString&)> changed;
        if (in.onChanged)
          changed = [onChanged = in.onChanged, id](const QString& text) { onChanged(id, QVariant(text)); };
        // Read-only it is the line "label: value" ("—" when empty); to fill
        // in, one line under the label.
        auto* field = new ui::DocumentTextFieldRow(id, b.text, value, std::move(changed), in.textColor);
        field->setObjectName(documentFieldName(id));
        out << field;
        break;
      }
    }
    // Follows the last block as well, so a text that ends in a paragraph has 16 + 24 = 40 above
    // the signature row in DocumentView.
    out << gap(gapAfterBlock(b.kind));
  }
  return out;
}

// ---- bullet

BulletRow::BulletRow(const QString& text, std::optional<QColor> color, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 0, 0);
  row->setSpacing(8);
  auto* dot = new ui::ThemedText(ui::TextRole::body, QStringLiteral("•"), colouredText(color));
  // Aligned to the top so the dot stays beside the first line when the text wraps.
  row->addWidget(dot, 0, Qt::AlignTop);
  row->addWidget(new ui::ThemedText(ui::TextRole::body, text, colouredText(color)), 1);
}

// ---- check box

CheckboxField::CheckboxField(DocumentBlock block, bool answer, AnswerChanged onChanged, bool highlighted,
                             std::optional<QColor> color, QWidget* parent)
    : QWidget(parent),
      block_(std::move(block)),
      answer_(answer),
      onChanged_(std::move(onChanged)),
      highlighted_(highlighted),
      color_(textColourOf(this, color)) {
  setObjectName(documentFieldName(block_.fieldId.value_or(QString())));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(8);
  const bool ticked = answer_;
  const QColor boxColour = boxColor();
  auto* icon = new QLabel;
  icon->setFixedSize(22, 22);
  // 44 pixels at a ratio of 2 make a sharp picture of 22 x 22 units, the size of the label. The
  // painter below therefore draws in units from 0 to 22, with the box from 3 to 19.
  QImage image(44, 44, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is turned into a pixmap; an image
    // shouldn't be read while it is still being painted on.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(boxColour, 2));
    p.setBrush(ticked ? boxColour : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(3, 3, 16, 16), 3, 3);
    if (ticked) {
      p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath tick;
      tick.moveTo(6.5, 11.5);
      tick.lineTo(9.5, 14.5);
      tick.lineTo(15.5, 8);
      p.drawPath(tick);
    }
  }
  icon->setPixmap(QPixmap::fromImage(image));
  icon->setObjectName(QStringLiteral("document-checkbox-icon"));
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addWidget(new ui::ThemedText(ui::TextRole::body, block_.text, colouredText(color)), 1);
  if (interactive()) setCursor(Qt::PointingHandCursor);
}

// Highlighting changes the box whether it is ticked or not, and for a ticked one also its fill,
// unlike YesNoOption::outlineColor, which stops warning once answered.
QColor CheckboxField::boxColor() const { return highlighted_ ? warningColourOf(this) : color_; }

// Reports the opposite of answer_ and leaves the field itself as it is. The icon is painted once
// in the constructor, so the tick changes when the field is created again from the new answer.
void CheckboxField::toggle() {
  if (onChanged_) onChanged_(block_.fieldId.value_or(QString()), QVariant(!answer_));
}

void CheckboxField::mouseReleaseEvent(QMouseEvent* event) {
  // The base handler runs first and the callback last, so no member is used after the owner has
  // reacted to the change.
  QWidget::mouseReleaseEvent(event);
  // Counts on release and just inside the field, so a press that is dragged off before letting go
  // changes nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
}

// ---- yes / no

YesNoField::YesNoField(DocumentBlock block, std::optional<bool> answer, AnswerChanged onChanged, bool highlighted,
                       std::optional<QColor> color, QWidget* parent)
    : QWidget(parent),
      block_(std::move(block)),
      answer_(answer),
      onChanged_(std::move(onChanged)),
      highlighted_(highlighted),
      accent_(textColourOf(this, color)) {
  const QString name = documentFieldName(block_.fieldId.value_or(QString()));
  setObjectName(name);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  col->addWidget(new ui::ThemedText(ui::TextRole::body, block_.text, colouredText(color)));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // The options keep a reference to this field and read its callback in their own constructor, so
  // they can be made only after the members are set. Adding the row to the column makes them
  // children of the field, which therefore outlives them.
  yes_ = new YesNoOption(*this, true);
  yes_->setObjectName(name + QStringLiteral("-yes"));
  no_ = new YesNoOption(*this, false);
  no_->setObjectName(name + QStringLiteral("-no"));
  row->addWidget(yes_);
  row->addWidget(no_);
  row->addStretch(1);
  col->addLayout(row);
}

// Reports the pressed value even if it is already the answer. There is no way back to unanswered
// through the options.
void YesNoField::choose(bool value) {
  if (onChanged_) onChanged_(block_.fieldId.value_or(QString()), QVariant(value));
}

YesNoOption::YesNoOption(YesNoField& field, bool value, QWidget* parent)
    : QWidget(parent), field_(field), value_(value) {
  if (interactive()) setCursor(Qt::PointingHandCursor);
}

// Without an answer neither option is selected; with the answer false, just the option whose
// value_ is false is.
bool YesNoOption::selected() const { return field_.answer_ && *field_.answer_ == value_; }
bool YesNoOption::interactive() const { return bool(field_.onChanged_); }

QColor YesNoOption::outlineColor() const {
  // The warning colour lasts as long as the question is open; any answer, yes or no, brings back
  // the accent colour on both options.
  return field_.highlighted_ && !field_.answer_ ? warningColourOf(this) : field_.accent_;
}

QSize YesNoOption::sizeHint() const {
  QFont f = font();
  f.setBold(true);
  // Measured in bold even when unselected, since paintEvent sets the label bold on selection and
  // the option would otherwise be too narrow. A label 30 wide gives 30 + 40 = 70, which leaves 20
  // on either side.
  return QSize(QFontMetrics(f).horizontalAdvance(label()) + 40, 36);
}

void YesNoOption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half the pen width of 1.5, so the outline isn't cut off at the edge. At 36 high, 34.5 remain,
  // and the radius of 17.25 rounds the ends fully.
  const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  p.setPen(QPen(outlineColor(), 1.5));
  p.setBrush(selected() ? field_.accent_ : QColor(Qt::transparent));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  QFont f = font();
  f.setBold(selected());
  p.setFont(f);
  p.setPen(selected() ? QColor(Qt::white) : field_.accent_);
  p.drawText(rect(), Qt::AlignCenter, label());
}

void YesNoOption::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (interactive() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    field_.choose(value_);
}

// ---- signature row

QString signaturePlaceText(const SignatureRowInput& in) {
  const QString place = in.place.trimmed();
  return place.isEmpty() ? QString() : place + QStringLiteral(", ") + formatGermanDate(in.date);
}

QString signaturePlaceHint(Salutation addressing) {
  return addressing == Salutation::informal ? QStringLiteral("Trage unten deinen Ort ein")
                                            : QStringLiteral("Tragen Sie unten Ihren Ort ein");
}

QString signatureHint(Salutation addressing) {
  return addressing == Salutation::informal ? QStringLiteral("Hier landet deine Unterschrift")
                                            : QStringLiteral("Hier landet Ihre Unterschrift");
}

SignatureRow::SignatureRow(SignatureRowInput in, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("document-signature-row"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);
  const QColor primary = ui::primaryColor(this);

  QWidget* placeContent = nullptr;
  if (const QString text = signaturePlaceText(in); !text.isEmpty()) {
    auto* holder = new QWidget;
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 4);
    l->addStretch(1);
    auto* t = new ui::ThemedText(ui::TextRole::body, text, colouredText(std::nullopt));
    t->setObjectName(QStringLiteral("document-signature-place"));
    l->addWidget(t);
    placeContent = holder;
  } else {
    // While the place is missing, the date still stands beside the hint, so the reader sees what
    // will be added to the place.
    auto* holder = new QWidget;
    auto* l = new QHBoxLayout(holder);
    l->setContentsMargins(0, 8, 0, 8);
    l->setSpacing(8);
    auto* box = new TintedBox(false);
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(10, 6, 10, 6);
    auto* hint = new ui::ThemedText(ui::TextRole::small, signaturePlaceHint(in.addressing), ui::textOptions(primary));
    hint->setObjectName(QStringLiteral("document-signature-place-hint"));
    bl->addWidget(hint);
    l->addWidget(box, 1);
    l->addWidget(new ui::ThemedText(ui::TextRole::body, formatGermanDate(in.date), colouredText(std::nullopt)));
    placeContent = holder;
  }
  row->addWidget(labelledField(placeContent, QStringLiteral("Ort, Datum")), 1, Qt::AlignBottom);

  QImage image;
  // Bytes that don't decode as PNG leave the image null, so a damaged signature is treated like a
  // missing one: hint text and stronger tint instead of an empty box.
  if (in.signaturePng) image.loadFromData(*in.signaturePng, "PNG");
  auto* box = new TintedBox(!image.isNull());
  auto* bl = new QVBoxLayout(box);
  bl->setContentsMargins(6, 4, 6, 4);
  if (!image.isNull()) {
    auto* shown = new SignatureImage(image);
    shown->setObjectName(QStringLiteral("document-signature-image"));
    bl->addWidget(shown);
  } else {
    auto* hint = new ui::ThemedText(ui::TextRole::small, signatureHint(in.addressing),
                                    ui::textOptions(primary, Qt::AlignCenter));
    hint->setObjectName(QStringLiteral("document-signature-hint"));
    bl->addWidget(hint, 0, Qt::AlignCenter);
  }
  // The same stretch as the place field, so both share the width equally.
  row->addWidget(labelledField(box, QStringLiteral("Unterschrift Patient")), 1, Qt::AlignBottom);
}

// ---- document view

std::optional<QString> DocumentView::shownTitle(const QString& type, const QString& text) {
  // A text that opens with its own main heading gets no further title, otherwise the sheet would
  // carry two.
  if (startsWithMainHeading(parseDocumentBlocks(text))) return std::nullopt;
  return documentTypeTitle(type);
}

DocumentView::DocumentView(DocumentViewInput in, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("document-view"));
  // Spacing 0, because the distances come as gap widgets from renderDocumentBlocks and from the
  // calls below; layout spacing would be added to each of them.
  QVBoxLayout* col = whiteSheetColumn(this, 0);
  if (const std::optional<QString> title = shownTitle(in.type, in.text)) {
    auto* t = new ui::ThemedText(ui::TextRole::title, *title, colouredText(std::nullopt));
    t->setObjectName(QStringLiteral("document-title"));
    col->addWidget(t);
    col->addWidget(gap(16));
  }
  DocumentBlocksInput blocks;
  blocks.blocks = parseDocumentBlocks(in.text);
  blocks.answers = in.answers;
  blocks.highlighted = in.highlighted;
  blocks.onChanged = in.onChanged;
  for (QWidget* w : renderDocumentBlocks(blocks)) col->addWidget(w);
  // Divider, title and blocks appear together or not at all, so an empty appendix leaves no trace.
  if (!in.appendix.isEmpty()) {
    col->addWidget(gap(24));
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
    col->addWidget(divider);
    col->addWidget(gap(16));
    auto* t = new ui::ThemedText(ui::TextRole::subtitle, appendixTitle(in.type), colouredText(std::nullopt));
    t->setObjectName(QStringLiteral("document-appendix-title"));
    col->addWidget(t);
    col->addWidget(gap(16));
    // Neither answers nor a callback are passed on, so the appendix stays read-only even while the
    // document above it is being filled in.
    DocumentBlocksInput appendix;
    appendix.blocks = in.appendix;
    for (QWidget* w : renderDocumentBlocks(appendix)) col->addWidget(w);
  }
  col->addWidget(gap(24));
  col->addWidget(new SignatureRow(in.signature));
  // Room beyond the content stays below it; no field grows into it.
  col->addStretch(1);
}

}  // namespace tolvane::officedocs
