#pragma once
// The card in which a patient signs on the practice's tablet: place and
// date, the pad ("Löschen" while there is ink) or the notice that the
// document must be read first, and how the plausibility check stands. The
// field checks nothing itself: its owner passes the check's state in. After
// each finished stroke the whole drawing goes to the owner as a PNG, drawn
// at twice the pad's size on opaque white. UI thread only.
#include "core/Json.h"
#include "model/FeatureEnums.h"
#include "ui/drawing/DrawingControls.h"
#include "ui/feedback/TextController.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

class AppButton;
class AppCard;
class AppText;

// Why the signing page cannot go on yet, in the patient's salutation.
QString signingBlockMessage(DocumentSigningBlock block, bool formal);

// The field's state from the check: running → checking; no or an unknown
// verdict → idle; a signature → accepted; a scribble or nothing → rejected.
SignatureFieldStatus signatureFieldStatusOf(bool checking, std::optional<SignatureVerdict> verdict);
// The verdict of the check's answer ({"verdict": "signature" | "scribble" |
// "empty"}); anything else is unknown.
SignatureVerdict parseSignatureVerdict(const Json& reply);
// The signature laid on opaque white at its own size; the input unchanged
// when it cannot be decoded or encoded (logged).
QByteArray composeSignatureOnWhite(const QByteArray& png);

struct SignatureFieldParams {
  std::function<void(QByteArray)> onSigned;
  std::function<void()> onCleared;
  QByteArray image;  // an earlier signature to show (PNG); empty: none
  bool locked = false;
  bool placeEditable = false;
  QString place;
  std::function<void(const QString&)> onPlaceChanged;
  SignatureFieldStatus status = SignatureFieldStatus::idle;
  bool compact = false;
  bool flush = false;
  QString label;
  bool formal = false;  // the salutation of the texts
  QDate today;          // invalid: the current date
};

// The pad: strokes of one pointer in the pad's own pixels.
class SignaturePad : public QWidget {
  Q_OBJECT
 public:
  explicit SignaturePad(QWidget* parent = nullptr);
  // Whether a stroke was finished since the pad was made or cleared.
  bool hasStrokes() const { return !strokes_.isEmpty(); }
  const QList<StrokePoints>& strokes() const { return strokes_; }
  const StrokePoints& currentStroke() const { return current_; }
  void setImage(const QByteArray& png);
  bool showsImage() const { return !image_.isNull() && !hasStrokes(); }
  bool hasInk() const { return hasStrokes() || !image_.isNull(); }
  void clear();
  // The painted layer at pixel ratio 2 on white, as PNG; none when it
  // cannot be drawn.
  std::optional<QByteArray> capturePng() const;

 Q_SIGNALS:
  void strokeFinished();
  void inkChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  QList<StrokePoints> strokes_;
  StrokePoints current_;
  QImage image_;
  SinglePointerInput pointer_;
};

class SignatureField : public QWidget {
  Q_OBJECT
 public:
  explicit SignatureField(SignatureFieldParams params, QWidget* parent = nullptr);
  // The owner's new check state (the strokes stay).
  void setStatus(SignatureFieldStatus status);
  bool hasStrokes() const { return pad_ && pad_->hasStrokes(); }
  std::optional<QByteArray> capturePng() const { return pad_ ? pad_->capturePng() : std::nullopt; }
  SignaturePad* pad() const { return pad_; }
  // "Ort, dd.MM.yyyy" (only the date without a place).
  static QString placeLine(const QString& place, const QDate& today);
  QString statusText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void clearAll();
  void refreshStatus();
  void refreshClear();
  SignatureFieldParams params_;
  TextController place_;
  SignaturePad* pad_ = nullptr;
  AppButton* clear_ = nullptr;
  QWidget* statusRow_ = nullptr;
  AppText* statusLabel_ = nullptr;
};

// One free-text field of a practice document: an input labelled with the
// field's text, or read-only "label: value" ("—" when empty).
class DocumentTextFieldRow : public QWidget {
  Q_OBJECT
 public:
  DocumentTextFieldRow(const QString& fieldId, const QString& label, const QString& value,
                       std::function<void(const QString&)> onChanged, std::optional<QColor> color = std::nullopt,
                       QWidget* parent = nullptr);
  // The owner's new value: taken when it differs from the last one and from
  // what the field holds.
  void setValue(const QString& value);
  QString shownText() const;

 private:
  QString value_;
  class QLineEdit* edit_ = nullptr;
  AppText* line_ = nullptr;
  QString label_;
};

}  // namespace tolvane::ui
