#pragma once
// "Unterschriften anfragen": the sample mails of a consent request, one
// per form of address as the backend worked them out for one real patient,
// shown as they will arrive; the staff may rewrite subject and text of each
// form once for all its recipients. A text into which a sample patient's
// name was typed is refused (it would reach every recipient), and the
// changed texts go back to the caller, which sends the requests.

#include "core/Json.h"
#include "model/Office.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace tolvane::ui {
class TextController;
class BodyText;
}

namespace tolvane::communication {

struct ConsentMailSample {
  QString form;  // "formal" or "informal"
  int count = 0;
  QString patientName;
  QString recipientEmail;
  QString subject;
  QString bodyText;
  QString ctaMessage;
  QString ctaLabel;
  QString greeting;
  QString documents;
  QString appointment;
  QString subjectTemplate;
  QString bodyTemplate;
  bool operator==(const ConsentMailSample&) const = default;

  bool editable() const { return !subjectTemplate.trimmed().isEmpty() && !bodyTemplate.trimmed().isEmpty(); }
};

// The usable entries of a preview answer's `samples`, in order.
QList<ConsentMailSample> consentSamplesOf(const Json& samples);

// The staff's tokens for the backend's placeholders.
struct MailToken {
  QString token;
  QString placeholder;
};
const QList<MailToken>& mailTokens();
// Every placeholder as its token (plain replacement).
QString placeholdersAsTokens(const QString& text);
// Every token, in any case, as its placeholder.
QString tokensAsPlaceholders(const QString& text);
// An edited text for that sample as its patient gets it.
QString renderConsentSample(const QString& edited, const ConsentMailSample& sample);

// "Sie-Form · 1 Patient", "du-Form · 3 Patienten".
QString consentSampleTitle(const ConsentMailSample& sample);
// "An 1 Patienten senden", "An 7 Patienten senden".
QString consentConfirmLabel(const QList<ConsentMailSample>& samples);

// The edited texts of one form.
struct ConsentEdit {
  QString subject;
  QString body;
};

// The rules of the dialog over its samples and edits (edits keyed by form).
class ConsentRequestEdits {
 public:
  explicit ConsentRequestEdits(QList<ConsentMailSample> samples);

  const QList<ConsentMailSample>& samples() const { return samples_; }
  bool editing() const { return editing_; }
  void startEditing() { editing_ = true; }
  bool offersEditing() const;
  ConsentEdit edit(const QString& form) const { return edits_.value(form); }
  void setEdit(const QString& form, ConsentEdit edit) { edits_.insert(form, std::move(edit)); }

  bool isChanged(const ConsentMailSample& sample) const;
  bool anyChanged() const;
  // The first changed sample whose patient's name was typed into its text.
  std::optional<ConsentMailSample> nameInText() const;
  // Why sending cannot go ahead, or nothing.
  std::optional<QString> validationMessage() const;
  // {form: {subject, body_text}} of the changed forms, placeholders restored.
  Json overrides() const;
  // The subject and text a sample's preview shows.
  QString previewSubject(const ConsentMailSample& sample) const;
  QString previewBody(const ConsentMailSample& sample) const;

 private:
  QList<ConsentMailSample> samples_;
  bool editing_ = false;
  QHash<QString, ConsentEdit> edits_;
};

// The dialog's body: one card per sample with its preview, the fields while
// editing, and the dialog's buttons.
class ConsentRequestPreviewDialog : public QWidget {
  Q_OBJECT
 public:
  explicit ConsentRequestPreviewDialog(QList<ConsentMailSample> samples, std::optional<Office> office = std::nullopt,
                                       QWidget* parent = nullptr);
  ~ConsentRequestPreviewDialog() override;

  ConsentRequestEdits& edits() { return edits_; }
  const ConsentRequestEdits& edits() const { return edits_; }
  ui::TextController* subjectField(const QString& form) const;
  ui::TextController* bodyField(const QString& form) const;
  void startEditing();
  bool confirmEnabled() const;
  QString confirmLabel() const { return consentConfirmLabel(edits_.samples()); }
  QString shownHint() const;

 Q_SIGNALS:
  void finishedWith(std::optional<Json> overrides);

 private:
  void rebuild();
  void syncEdits();

  ConsentRequestEdits edits_;
  std::optional<Office> office_;
  QHash<QString, std::shared_ptr<ui::TextController>> subjects_;
  QHash<QString, std::shared_ptr<ui::TextController>> bodies_;
  QVBoxLayout* cards_ = nullptr;
  ui::BodyText* hint_ = nullptr;
  QPushButton* editButton_ = nullptr;
  QPushButton* confirmButton_ = nullptr;
};

// Shows the dialog over `context`; the overrides, or nothing when it was
// cancelled.
QCoro::Task<std::optional<Json>> showConsentRequestPreview(QWidget* context, QList<ConsentMailSample> samples,
                                                           std::optional<Office> office = std::nullopt);

}  // namespace tolvane::communication
