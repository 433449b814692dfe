/*
 * Draws and captures a signature, shows the state of its check, and offers the text row of a
 * document. The pad turns pointer steps into strokes and signals each change of ink and each
 * finished stroke. The field answers the first by showing or hiding the delete button, and the
 * second by capturing a PNG in a later turn of the event loop and passing it to onSigned. The
 * check's state comes back through setStatus, which rebuilds the status row. The free functions
 * map verdicts and blocks to states and texts, and lay a PNG on white for the check.
 */
#include "ui/drawing/SignatureField.h"

#include "core/Log.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/fields/DateRules.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {

constexpr IconGlyph kLocation{0xE0C8};
constexpr IconGlyph kHourglass{0xE88B};
constexpr IconGlyph kCheckCircle{0xE86C};
constexpr IconGlyph kError{0xE000};
const QColor kAccepted(0x31, 0x88, 0x43);
const QColor kRejected(0xC3, 0x4A, 0x36);

// None covers a buffer that does not open, an encoder that fails and an encoder that writes
// nothing, so callers never get an empty array.
std::optional<QByteArray> encodePng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty()) return std::nullopt;
  return bytes;
}

}  // namespace

QString signingBlockMessage(DocumentSigningBlock block, bool formal) {
  switch (block) {
    case DocumentSigningBlock::unread:
      return formal ? QStringLiteral("Bitte lesen Sie das Dokument erst bis zum Ende durch.")
                    : QStringLiteral("Bitte lies das Dokument erst bis zum Ende durch.");
    case DocumentSigningBlock::answersMissing:
      return formal ? QStringLiteral("Bitte beantworten Sie zuerst alle Fragen im Dokument.")
                    : QStringLiteral("Bitte beantworte zuerst alle Fragen im Dokument.");
    case DocumentSigningBlock::placeMissing:
      return formal ? QStringLiteral("Bitte tragen Sie zuerst Ihren Ort ein.")
                    : QStringLiteral("Bitte trage zuerst deinen Ort ein.");
    case DocumentSigningBlock::unsigned_:
      return formal ? QStringLiteral("Bitte unterschreiben Sie zuerst.") : QStringLiteral("Bitte unterschreibe zuerst.");
    // This text addresses nobody, so it is the same in both salutations.
    case DocumentSigningBlock::verifying:
      return QStringLiteral("Die Unterschrift wird gerade geprüft.");
  }
  return {};
}

SignatureFieldStatus signatureFieldStatusOf(bool checking, std::optional<SignatureVerdict> verdict) {
  // Tested first, so a running check hides whatever verdict is passed along with it.
  if (checking) return SignatureFieldStatus::checking;
  if (!verdict || *verdict == SignatureVerdict::unknown) return SignatureFieldStatus::idle;
  if (*verdict == SignatureVerdict::signature) return SignatureFieldStatus::accepted;
  return SignatureFieldStatus::rejected;
}

SignatureVerdict parseSignatureVerdict(const Json& reply) {
  if (!reply.is_object()) return SignatureVerdict::unknown;
  const auto v = reply.find("verdict");
  // The type is tested before the conversion: a number or null under "verdict" becomes unknown
  // instead of throwing.
  if (v == reply.end() || !v->is_string()) return SignatureVerdict::unknown;
  const std::string text = v->get<std::string>();
  if (text == "signature") return SignatureVerdict::signature;
  if (text == "scribble") return SignatureVerdict::scribble;
  if (text == "empty") return SignatureVerdict::empty;
  return SignatureVerdict::unknown;
}

QByteArray composeSignatureOnWhite(const QByteArray& png) {
  QImage source;
  if (!source.loadFromData(png)) {
    log(QStringLiteral("⚠️ Unterschrift konnte nicht auf weiß gelegt werden: kein lesbares Bild"));
    return png;
  }
  // The format has no alpha channel, and the white fill comes first, so transparent parts of the
  // signature end up white and half-transparent ink is blended with white.
  QImage white(source.size(), QImage::Format_RGB32);
  white.fill(Qt::white);
  {
    // The painter lives in its own block, so it has finished with the image before the image is
    // encoded.
    QPainter p(&white);
    p.drawImage(0, 0, source);
  }
  const std::optional<QByteArray> out = encodePng(white);
  if (!out) {
    log(QStringLiteral("⚠️ Unterschrift konnte nicht auf weiß gelegt werden: PNG nicht erzeugt"));
    return png;
  }
  return *out;
}

// ---- pad -------------------------------------------------------------------

SignaturePad::SignaturePad(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("signature_pad"));
  // Without this attribute Qt does not deliver touch events to the widget as such.
  setAttribute(Qt::WA_AcceptTouchEvents);
  setCursor(Qt::CrossCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Empty or undecodable data leaves no image. Strokes already drawn stay and hide the new image,
// because showsImage asks for a pad without strokes. No inkChanged is sent, so a caller has to
// refresh what depends on the ink itself.
void SignaturePad::setImage(const QByteArray& png) {
  image_ = QImage();
  if (!png.isEmpty()) image_.loadFromData(png);
  update();
}

// Sends inkChanged but not strokeFinished, so clearing never leads to a capture; the field reports
// it through onCleared.
void SignaturePad::clear() {
  strokes_.clear();
  current_.clear();
  image_ = QImage();
  update();
  Q_EMIT inkChanged();
}

void SignaturePad::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setClipRect(rect());
  if (showsImage()) {
    // The image is scaled to fit and centred: 600 × 560 in a pad of 300 × 140 becomes 150 × 140 at
    // (75, 0).
    const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), image_);
  }
  SignaturePadPainter painter;
  painter.strokes = strokes_;
  painter.currentStroke = current_;
  painter.inkBaseColor = SignaturePadPainter::inkColor();
  painter.showHint = !showsImage();
  painter.paint(p, size());
}

// Draws the strokes alone, without the hint and without an earlier image. That image is already
// gone once a new stroke has begun, so the PNG shows what the pad shows.
std::optional<QByteArray> SignaturePad::capturePng() const {
  if (size().isEmpty()) return std::nullopt;
  QImage image(size() * 2, QImage::Format_ARGB32_Premultiplied);
  // With ratio 2 the painter keeps working in the pad's own coordinates: a pad of 300 × 140 fills
  // 600 × 280 pixels, and the strokes need no scaling.
  image.setDevicePixelRatio(2);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    SignaturePadPainter painter;
    painter.strokes = strokes_;
    painter.currentStroke = current_;
    painter.inkBaseColor = SignaturePadPainter::inkColor();
    painter.showHint = false;
    painter.paint(p, size());
  }
  // Back to ratio 1 before encoding, so the picture counts as its full number of pixels.
  image.setDevicePixelRatio(1);
  return encodePng(image);
}

bool SignaturePad::event(QEvent* e) {
  // Events that yield no pointer step go on to QWidget, among them the paint and resize events the
  // pad needs.
  const std::optional<SinglePointerInput::Step> step = pointer_.read(e);
  if (!step) return QWidget::event(e);
  switch (step->phase) {
    case SinglePointerInput::Phase::down: {
      const bool hadImage = !image_.isNull();
      // A new stroke replaces the earlier signature instead of adding to it. The ink is then gone
      // until the stroke ends, since hasInk does not count the current one; inkChanged lets the
      // delete button follow.
      image_ = QImage();
      current_ = {step->position};
      if (hadImage) Q_EMIT inkChanged();
      break;
    }
    case SinglePointerInput::Phase::move:
      // A move without a preceding down has no stroke to extend and is ignored, as is such an up
      // below.
      if (!current_.isEmpty()) current_ << step->position;
      break;
    case SinglePointerInput::Phase::up:
      if (current_.isEmpty()) break;
      // The exchange stores the stroke and empties current_ before the signals go out, so a slot
      // that captures or repaints does not draw it twice.
      strokes_ << std::exchange(current_, {});
      Q_EMIT inkChanged();
      Q_EMIT strokeFinished();
      break;
  }
  update();
  return true;
}

// ---- field -----------------------------------------------------------------

QString SignatureField::placeLine(const QString& place, const QDate& today) {
  const QString date = formatDate(today);
  // Trimmed before the test, so a place made of blanks counts as none and leaves no stray comma.
  const QString trimmed = place.trimmed();
  return trimmed.isEmpty() ? date : trimmed + QStringLiteral(", ") + date;
}

SignatureField::SignatureField(SignatureFieldParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("signature_field"));
  // Settled before any text is built, so both forms of the place row show the same day.
  if (!params_.today.isValid()) params_.today = QDate::currentDate();
  // Decided once here; a later change of width does not alter spacing, pad height or subtitle.
  const bool compact = params_.compact || isNarrowerThan(this, 600);
  place_.setText(params_.place);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(compact ? 8 : 16);
  const QString today = formatDate(params_.today);
  if (params_.placeEditable) {
    auto* row = new QHBoxLayout;
    LabeledTextFieldParams lp;
    lp.hint = QStringLiteral("Ort");
    lp.controller = &place_;
    lp.leadingIcon = kLocation;
    auto onPlace = params_.onPlaceChanged;
    lp.onChanged = [onPlace](const QString& text) {
      if (onPlace) onPlace(text);
    };
    auto* field = new LabeledTextField(std::move(lp));
    field->setObjectName(QStringLiteral("signature_place"));
    row->addWidget(field, 1);
    row->addWidget(new AppText(today));
    column->addLayout(row);
  } else {
    auto* row = new QHBoxLayout;
    row->addWidget(new AppIcon(kLocation, 18));
    auto* line = new AppText(placeLine(params_.place, params_.today));
    line->setObjectName(QStringLiteral("signature_place_line"));
    row->addWidget(line, 1);
    column->addLayout(row);
  }
  const int padHeight = compact ? 110 : 140;
  // While locked, pad_ and clear_ stay null. hasStrokes then answers false, capturePng none, and
  // refreshClear returns at once.
  if (params_.locked) {
    auto* notice = new QWidget;
    notice->setObjectName(QStringLiteral("signature_locked"));
    notice->setFixedHeight(padHeight);
    auto* nl = new QHBoxLayout(notice);
    nl->addStretch(1);
    nl->addWidget(new AppIcon(icons::lock, 20));
    nl->addWidget(new AppText(signingBlockMessage(DocumentSigningBlock::unread, params_.formal)));
    nl->addStretch(1);
    column->addWidget(notice);
  } else {
    pad_ = new SignaturePad;
    pad_->setFixedHeight(padHeight);
    pad_->setImage(params_.image);
    ButtonParams cp;
    cp.label = QStringLiteral("Löschen");
    QPointer<SignatureField> self(this);
    cp.onPressed = [self] {
      if (self) self->clearAll();
    };
    // A child of the pad outside any layout, so it floats over the drawing area and refreshClear
    // has to place it by hand.
    clear_ = new AppButton(ButtonKind::textLink, cp, pad_);
    clear_->setObjectName(QStringLiteral("signature_clear"));
    connect(pad_, &SignaturePad::inkChanged, this, [this] { refreshClear(); });
    // The capture is posted to the event loop, so the field may be gone when it runs; self is
    // therefore tested again inside.
    connect(pad_, &SignaturePad::strokeFinished, this, [self] {
      // After the frame that shows the stroke, not during the drag.
      QMetaObject::invokeMethod(
          self.data(),
          [self] {
            if (!self || !self->pad_) return;
            if (std::optional<QByteArray> png = self->pad_->capturePng(); png && self->params_.onSigned)
              self->params_.onSigned(*png);
          },
          Qt::QueuedConnection);
    });
    // The button's place depends on the pad's width, which the layout sets later; the filter sees
    // each resize and moves the button.
    pad_->installEventFilter(this);
    column->addWidget(pad_);
    refreshClear();
  }
  statusRow_ = new QWidget;
  statusRow_->setObjectName(QStringLiteral("signature_status"));
  auto* sl = new QHBoxLayout(statusRow_);
  sl->setContentsMargins(0, 0, 0, 0);
  // The label is the row's one lasting item; refreshStatus relies on it being there and being
  // last.
  statusLabel_ = new AppText(QString());
  sl->addWidget(statusLabel_, 1);
  column->addWidget(statusRow_);

  AppCardParams card;
  card.title = QStringLiteral("Unterschrift");
  card.titleIcon = icons::pen;
  if (!compact && !params_.label.isEmpty()) card.subtitle = params_.label;
  card.padding = QMargins(compact ? 8 : 16, compact ? 8 : 16, compact ? 8 : 16, compact ? 8 : 16);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(params_.flush ? 0 : 16, 0, params_.flush ? 0 : 16, 0);
  outer->addWidget(new AppCard(card, body));
  refreshStatus();
}

bool SignatureField::eventFilter(QObject* watched, QEvent* e) {
  if (watched == pad_ && e->type() == QEvent::Resize) refreshClear();
  return QWidget::eventFilter(watched, e);
}

// The pad is emptied before the owner hears of it, so a callback that asks hasStrokes gets false.
void SignatureField::clearAll() {
  if (pad_) pad_->clear();
  if (params_.onCleared) params_.onCleared();
}

void SignatureField::refreshClear() {
  if (!clear_ || !pad_) return;
  clear_->setVisible(pad_->hasInk());
  const QSize s = clear_->sizeHint();
  // Four pixels from the top and right edges: a pad 400 wide and a button of 80 × 32 give x = 400
  // - 80 - 4 = 316, y = 4.
  clear_->setGeometry(pad_->width() - s.width() - 4, 4, s.width(), s.height());
  clear_->raise();
}

void SignatureField::setStatus(SignatureFieldStatus status) {
  // Stored first, because refreshStatus and statusText both read the state from params_.
  params_.status = status;
  refreshStatus();
}

QString SignatureField::statusText() const {
  switch (params_.status) {
    case SignatureFieldStatus::idle:
      return {};
    case SignatureFieldStatus::checking:
      return QStringLiteral("Unterschrift wird geprüft …");
    case SignatureFieldStatus::accepted:
      return QStringLiteral("Unterschrift erkannt.");
    case SignatureFieldStatus::rejected:
      return params_.formal
                 ? QStringLiteral(
                       "Das sieht nicht nach einer Unterschrift aus. Bitte unterschreiben Sie mit Ihrem Namen.")
                 : QStringLiteral("Das sieht nicht nach einer Unterschrift aus. Bitte unterschreibe mit deinem Namen.");
  }
  return {};
}

void SignatureField::refreshStatus() {
  auto* row = static_cast<QHBoxLayout*>(statusRow_->layout());
  // Takes out the old icon in front and stops at the label. On the first call the label is alone
  // and nothing is removed. takeAt hands over the layout item, which is deleted here, while the
  // widget goes by deleteLater.
  while (row->count() > 1) {
    QLayoutItem* item = row->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  statusRow_->setVisible(params_.status != SignatureFieldStatus::idle);
  QColor colour = onPrimaryContainerOf(this);
  // The hourglass and the theme colour serve checking, and idle too, where the row is hidden.
  IconGlyph icon = kHourglass;
  if (params_.status == SignatureFieldStatus::accepted) {
    colour = kAccepted;
    icon = kCheckCircle;
  } else if (params_.status == SignatureFieldStatus::rejected) {
    colour = kRejected;
    icon = kError;
  }
  // Index 0 keeps the label last, as the loop above expects on the next call.
  row->insertWidget(0, new AppIcon(icon, 18, colour));
  statusLabel_->setText(statusText());
  statusLabel_->setOptions(textOptions(colour));
}

// ---- document text field ---------------------------------------------------

DocumentTextFieldRow::DocumentTextFieldRow(const QString& fieldId, const QString& label, const QString& value,
                                           std::function<void(const QString&)> onChanged, std::optional<QColor> color,
                                           QWidget* parent)
    : QWidget(parent), value_(value), label_(label) {
  // The default is black at 87 percent: int(0.87 * 255) = 221.
  const QColor text = color.value_or(QColor(0, 0, 0, int(0.87 * 255)));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Without a callback the row is read-only. Exactly one of line_ and edit_ is set, and shownText
  // and setValue tell the two forms apart by that.
  if (!onChanged) {
    line_ = new AppText(shownText(), textOptions(text));
    layout->addWidget(line_);
    return;
  }
  auto* caption = new AppText(label, textOptions(QColor(text.red(), text.green(), text.blue(), int(text.alpha() * 0.8))));
  layout->addWidget(caption);
  edit_ = new QLineEdit(value);
  edit_->setObjectName(QStringLiteral("document-field-") + fieldId);
  edit_->setAccessibleName(label);
  // The colours are written with their alpha. For the default the text is #dd000000 and the
  // resting underline #84000000, since int(221 * 0.6) = 132; on focus the underline takes the text
  // colour.
  edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; border-bottom: 1px solid %1; "
                                      "color: %2; } QLineEdit:focus { border-bottom-color: %2; }")
                           .arg(QColor(text.red(), text.green(), text.blue(), int(text.alpha() * 0.6)).name(QColor::HexArgb),
                                text.name(QColor::HexArgb)));
  // textEdited fires for the user's typing and not for setText, so a value set by the owner is not
  // reported back. value_ is updated before the callback, so an owner that returns the same text
  // through setValue changes nothing.
  connect(edit_, &QLineEdit::textEdited, this, [this, onChanged](const QString& t) {
    value_ = t;
    onChanged(t);
  });
  layout->addWidget(edit_);
}

QString DocumentTextFieldRow::shownText() const {
  if (edit_) return edit_->text();
  const QString v = value_.trimmed();
  // Trimming serves the test alone: a value of blanks shows the dash, any other appears with its
  // blanks kept.
  return label_ + QStringLiteral(": ") + (v.isEmpty() ? QStringLiteral("—") : value_);
}

void DocumentTextFieldRow::setValue(const QString& value) {
  if (value == value_) return;
  value_ = value;
  if (edit_) {
    // setText moves the cursor to the end, so it is skipped when the field already holds this
    // text.
    if (edit_->text() != value) edit_->setText(value);
  } else if (line_) {
    line_->setText(shownText());
  }
}

}  // namespace tolvane::ui
