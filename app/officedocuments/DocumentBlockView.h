#pragma once
// The practice's documents on screen: the blocks of a parsed text as a
// readable, answerable column (headings, bullets, paragraphs, check boxes,
// yes/no questions, free-text fields), and the document view with its title,
// the app's appendix and the signature row. Nothing here stores anything:
// answers leave through the change callback and come back in the answers
// map. Every field control is named "document-field-" + its id (the yes
// and no options + "-yes" / "-no"), which is how the signing flow finds
// them. UI thread only.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/PracticeDocumentText.h"
#include "model/StoredEnums.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {
class ThemedText;
}

namespace tolvane::officedocs {

// A field's answer: a bool for check boxes and yes/no questions, a text
// for free text; anything else counts as unanswered.
using DocumentAnswers = QHash<QString, QVariant>;
using AnswerChanged = std::function<void(const QString& fieldId, const QVariant& answer)>;

QString documentFieldName(const QString& fieldId);

struct DocumentBlocksInput {
  QList<DocumentBlock> blocks;
  DocumentAnswers answers;
  QSet<QString> highlighted;
  AnswerChanged onChanged;  // none: read-only
  std::optional<QColor> textColor;
};

// The gap after a block and, for a heading that is not the list's first,
// the gap before it (24).
int gapAfterBlock(DocumentBlockKind kind);
// True only for an answer that is exactly the bool true.
bool checkboxAnswer(const DocumentAnswers& answers, const QString& fieldId);
// The bool of a yes/no answer, none for anything else.
std::optional<bool> yesNoAnswer(const DocumentAnswers& answers, const QString& fieldId);

// The controls in block order, each followed by its gap.
QList<QWidget*> renderDocumentBlocks(const DocumentBlocksInput& input);

class BulletRow : public QWidget {
  Q_OBJECT
 public:
  BulletRow(const QString& text, std::optional<QColor> color, QWidget* parent = nullptr);
};

class CheckboxField : public QWidget {
  Q_OBJECT
 public:
  CheckboxField(DocumentBlock block, bool answer, AnswerChanged onChanged, bool highlighted,
                std::optional<QColor> color, QWidget* parent = nullptr);
  bool answer() const { return answer_; }
  bool interactive() const { return bool(onChanged_); }
  // The box's colour: the warning colour when highlighted.
  QColor boxColor() const;
  // A tap: the negated answer to the callback (nothing without one).
  void toggle();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  DocumentBlock block_;
  bool answer_;
  AnswerChanged onChanged_;
  bool highlighted_;
  QColor color_;
};

class YesNoOption;

class YesNoField : public QWidget {
  Q_OBJECT
 public:
  YesNoField(DocumentBlock block, std::optional<bool> answer, AnswerChanged onChanged, bool highlighted,
             std::optional<QColor> color, QWidget* parent = nullptr);
  std::optional<bool> answer() const { return answer_; }
  YesNoOption* option(bool value) const { return value ? yes_ : no_; }
  void choose(bool value);

 private:
  friend class YesNoOption;
  DocumentBlock block_;
  std::optional<bool> answer_;
  AnswerChanged onChanged_;
  bool highlighted_;
  QColor accent_;
  YesNoOption* yes_ = nullptr;
  YesNoOption* no_ = nullptr;
};

// One pill of a yes/no question.
class YesNoOption : public QWidget {
  Q_OBJECT
 public:
  YesNoOption(YesNoField& field, bool value, QWidget* parent = nullptr);
  bool selected() const;
  bool interactive() const;
  QColor outlineColor() const;
  QString label() const { return value_ ? QStringLiteral("Ja") : QStringLiteral("Nein"); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  YesNoField& field_;
  bool value_;
};

struct SignatureRowInput {
  QString place;
  DateTime date;
  std::optional<QByteArray> signaturePng;
  Salutation addressing = Salutation::formal;
};
// "Ort, Datum" left (place + ", " + date, or the place hint), "Unterschrift
// Patient" right (the signature, or where it will land).
class SignatureRow : public QWidget {
  Q_OBJECT
 public:
  explicit SignatureRow(SignatureRowInput input, QWidget* parent = nullptr);
};
// The texts the row shows.
QString signaturePlaceText(const SignatureRowInput& input);  // empty: the hint shows
QString signaturePlaceHint(Salutation addressing);
QString signatureHint(Salutation addressing);

struct DocumentViewInput {
  QString type;
  QString text;
  QList<DocumentBlock> appendix;
  SignatureRowInput signature;
  DocumentAnswers answers;
  AnswerChanged onChanged;
  QSet<QString> highlighted;
};
// One white card: the type's title unless the text opens with "# ", the
// blocks, the appendix under its title, the signature row.
class DocumentView : public QWidget {
  Q_OBJECT
 public:
  explicit DocumentView(DocumentViewInput input, QWidget* parent = nullptr);
  // The title above the text, none when the text brings its own.
  static std::optional<QString> shownTitle(const QString& type, const QString& text);
};

}  // namespace tolvane::officedocs
