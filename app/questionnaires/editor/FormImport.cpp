/*
 * Turns a photo, or a chosen picture or PDF, of a paper form into form fields: plain functions
 * build the request and map the reply, the dialog shows the progress and hands over the result.
 * readPhoto() and readChosenFile() both go busy, prepare the bytes, await read() and end in
 * finish(). busy_ turns away a second input while one is in work; generation_ numbers the
 * readings, so that an answer arriving after the time limit is dropped. A failed reading travels
 * as an empty optional, which finish() tells apart from a reply without questions.
 */
#include "questionnaires/editor/FormImport.h"

#include "capture/dialog/CaptureAnalysisView.h"
#include "capture/tabs/CaptureSourceTabs.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "data/client/FunctionsClient.h"
#include "ui/feedback/Toast.h"
#include "ui/motion/AnimationBlocks.h"
#include "ui/motion/Illustrations.h"
#include "ui/theme/Theme.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tolvane::questionnaires {

namespace {

// Takes whatever JSON type the reply holds: a string comes without its quotes, null as empty text,
// anything else as its JSON text, so the number 3 gives "3".
QString textOf(const Json& v) {
  if (v.is_string()) return fromStd(v.get<std::string>());
  if (v.is_null()) return QString();
  return fromStd(v.dump());
}

QString valueText(const Json& o, const char* key) { return o.contains(key) ? textOf(o[key]) : QString(); }

// An unknown key gives none instead of a default template; mapImportedFields() then turns the
// drawing into a note.
std::optional<AnamnesisDrawingTemplate> drawingTemplateOfKey(const QString& key) {
  if (key == QLatin1String("body")) return AnamnesisDrawingTemplate::body;
  if (key == QLatin1String("vaginal_anorectal")) return AnamnesisDrawingTemplate::vaginalAnorectal;
  if (key == QLatin1String("anorectal")) return AnamnesisDrawingTemplate::anorectal;
  return std::nullopt;
}

// The position in the names table is cast to the enum, so the table must stay in the order of the
// enumerators, counted from 0.
std::optional<AnamnesisFieldType> fieldTypeOfKey(const QString& key) {
  for (std::size_t i = 0; i < EnumInfo<AnamnesisFieldType>::names.size(); ++i)
    if (key == QLatin1String(EnumInfo<AnamnesisFieldType>::names[i])) return AnamnesisFieldType(i);
  return std::nullopt;
}

// A missing key or a value that is no array gives an empty list. Blank entries are dropped,
// duplicates stay.
QStringList trimmedTexts(const Json& o, const char* key) {
  QStringList out;
  if (!o.contains(key) || !o[key].is_array()) return out;
  for (const Json& v : o[key]) {
    const QString t = textOf(v).trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

QString kindKey(AnamnesisFormKind kind) { return storedName(kind); }

// The prepared picture, or none (logged) when the bytes are no picture.
std::optional<QString> preparedImageOrLogged(const QByteArray& bytes) {
  try {
    return prepareFormImage(bytes);
  } catch (const std::exception& e) {
    log(QStringLiteral("Could not decode anamnesis form image: ") + QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

}  // namespace

QString prepareFormImage(const QByteArray& imageBytes) { return capture::encodeScanImage(imageBytes, 1600, 90); }

// "Knie_Bogen-Neu (2).pdf" becomes "Knie Bogen Neu"; "IMG_1234.jpg" becomes "IMG 1234", which is
// generic and gives none.
std::optional<QString> formNameFromFileName(const QString& fileName) {
  QString name = fileName.trimmed();
  // The ending has to go first: the counter and copy patterns below are anchored to the end of the
  // name and would not match in front of ".pdf".
  name.remove(QRegularExpression(QStringLiteral("\\.(pdf|jpe?g|png|heic|webp)$"),
                                 QRegularExpression::CaseInsensitiveOption));
  // A hyphen is replaced only between two non-blank characters; one with spaces around it stays.
  name.replace(QRegularExpression(QStringLiteral("[_]+|(?<=\\S)-(?=\\S)")), QStringLiteral(" "));
  name.remove(QRegularExpression(QStringLiteral("\\s*\\(\\d+\\)$")));
  name.remove(QRegularExpression(QStringLiteral("\\s+(Kopie|copy)( \\d+)?$"), QRegularExpression::CaseInsensitiveOption));
  name = name.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
  // The word is optional, so a name of digits and blanks alone is generic too: "2024-01-05" has
  // become "2024 01 05" by now and gives none.
  static const QRegularExpression generic(
      QStringLiteral("^(img|image|scan|dsc|pxl|photo|foto|bild|dokument|document|file|datei)?[\\s\\d]*$"),
      QRegularExpression::CaseInsensitiveOption);
  if (name.isEmpty() || generic.match(name).hasMatch()) return std::nullopt;
  return name;
}

// None means the reply lacks a "fields" array and counts as a failed reading; an empty array gives
// a result without fields. Single bad elements never fail the whole reply: they are left out or
// fall back to a simpler type.
std::optional<FormImportResult> mapImportedFields(const Json& data, const FieldIdFactory& ids, AnamnesisFormKind kind) {
  if (!data.is_object() || !data.contains("fields") || !data["fields"].is_array()) return std::nullopt;
  FormImportResult result;
  for (const Json& element : data["fields"]) {
    if (!element.is_object()) continue;
    AnamnesisField f;
    f.label = valueText(element, "label").trimmed();
    if (f.label.isEmpty()) continue;
    // An unknown or missing type still keeps the question, as a text field.
    f.type = fieldTypeOfKey(valueText(element, "type")).value_or(AnamnesisFieldType::text);
    if (f.type == AnamnesisFieldType::drawing) {
      const auto drawing = drawingTemplateOfKey(valueText(element, "template"));
      // A drawing needs both an examination form and a known template.
      if (kind == AnamnesisFormKind::examination && drawing)
        f.drawingTemplate = drawing;
      else
        f.type = AnamnesisFieldType::info;  // its label shows as a note
    }
    if (f.type == AnamnesisFieldType::select || f.type == AnamnesisFieldType::multiselect) {
      f.options = trimmedTexts(element, "options");
      // A choice without a single usable option could not be answered, so it becomes a text field.
      if (f.options.isEmpty()) f.type = AnamnesisFieldType::text;
    }
    const QString group = valueText(element, "group").trimmed();
    if (!group.isEmpty()) f.group = group;
    // The factory gets the position among the accepted fields, not in the reply: if the second of
    // three elements has no label, the third gets 1. Without a factory the id stays empty.
    f.id = ids ? ids(int(result.fields.size())) : QString();
    // Only a JSON true counts, not the text "true". This has to follow the type fallbacks above,
    // since a drawing may have become a note, which is never required.
    f.required = element.contains("required") && element["required"].is_boolean() && element["required"].get<bool>() &&
                 f.type != AnamnesisFieldType::info;
    result.fields << f;
  }
  result.skipped = trimmedTexts(data, "skipped");
  return result;
}

Json formReadingBody(const QString& base64, const QString& mimeType, bool skipComplaints, AnamnesisFormKind kind) {
  Json body = Json::object();
  body["file_base64"] = toStd(base64);
  body["mime_type"] = toStd(mimeType);
  body["skip_complaint_questions"] = skipComplaints;
  body["form_kind"] = toStd(kindKey(kind));
  return body;
}

// The parameters are taken by value because the coroutine still uses them after it suspends, when
// a caller's references could be gone. A missing caller, a status other than 200, an exception and
// an unusable reply all end as none.
QCoro::Task<std::optional<FormImportResult>> readFormFile(capture::FunctionCaller call, QString base64, QString mimeType,
                                                          FieldIdFactory ids, bool skipComplaints, AnamnesisFormKind kind) {
  if (!call) co_return std::nullopt;
  const QString name = QString::fromLatin1(kFormReadingFunction);
  try {
    Json body = formReadingBody(base64, mimeType, skipComplaints, kind);
    auto calling = call(name, std::move(body));
    const FunctionResponse response = co_await std::move(calling);
    if (response.status != 200) {
      log(QStringLiteral("analyze_anamnesis_form failed: %1 %2").arg(response.status).arg(textOf(response.data.json)));
      co_return std::nullopt;
    }
    // Mapping stays inside the try, so a JSON exception thrown there also ends as none.
    co_return mapImportedFields(response.data.json, ids, kind);
  } catch (const FunctionException& e) {
    // The reply of a refusal names the reason, never the file.
    log(QStringLiteral("analyze_anamnesis_form failed: %1 %2")
            .arg(e.status())
            .arg(e.data().kind == FunctionData::Kind::Json ? textOf(e.data().json) : e.data().text));
  } catch (const std::exception& e) {
    log(QStringLiteral("Error invoking analyze_anamnesis_form: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

QString importedFieldsText(int count) {
  if (count == 0) return QStringLiteral("Keine neuen Felder übernommen.");
  if (count == 1) return QStringLiteral("Ein Feld übernommen.");
  return QString::number(count) + QStringLiteral(" Felder übernommen.");
}

QString noQuestionsFoundText(AnamnesisFormKind kind) {
  return QStringLiteral("Auf der Datei wurden keine Fragen erkannt. Ist es ein ") + label(kind) + QLatin1Char('?');
}

const QStringList& formReadingCaptions() {
  static const QStringList texts = {QStringLiteral("Bogen wird gelesen …"), QStringLiteral("Fragen werden erkannt …"),
                                    QStringLiteral("Antwortfelder werden aufgebaut …"),
                                    QStringLiteral("Abschnitte werden sortiert …")};
  return texts;
}

// The first three reading captions; the one about sorting sections is left out.
const QStringList& formPictureCaptions() {
  static const QStringList texts = formReadingCaptions().mid(0, 3);
  return texts;
}

// ---- the dialog ----

FormImportDialog::FormImportDialog(Params params, capture::CaptureParts parts, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("form-import"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  intro_ = new QLabel;
  intro_->setWordWrap(true);
  column->addWidget(intro_);
  progressBox_ = new QVBoxLayout;
  progressBox_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(progressBox_, 1);
  // The tabs' callbacks hold a guarded pointer, since they may be called when the dialog is
  // already gone.
  QPointer<FormImportDialog> self(this);
  capture::CaptureSourceTabsParams tp;
  tp.onImage = [self](QByteArray bytes) {
    if (self) launch(self->readPhoto(std::move(bytes)), self.data());
  };
  tp.allowUpload = true;
  tp.onPickFile = ownedCoroutine([self]() -> QCoro::Task<void> {
    if (!self) co_return;
    auto picking = self->pickFile();
    co_await std::move(picking);
  });
  tabs_ = new capture::CaptureSourceTabs(std::move(tp), std::move(parts));
  column->addWidget(tabs_);
  // Needs tabs_ and intro_ to exist: it shows the tabs and writes the idle introduction.
  setBusy(false);
}

FormImportDialog::~FormImportDialog() = default;

// At most one of the two progress views is set; with neither, the dialog is idle and the text is
// empty.
QString FormImportDialog::captionText() const {
  if (reading_) return reading_->caption();
  if (pictureProgress_) return pictureProgress_->message();
  return QString();
}

// Switches between the source tabs and a progress view. Going busy with an image shows that
// picture under the captions, without one (a PDF) the reading animation. A second busy call with
// an image, while a picture is already shown, only swaps the picture.
void FormImportDialog::setBusy(bool busy, const QByteArray& image) {
  busy_ = busy;
  tabs_->setVisible(!busy);
  if (busy && pictureProgress_ && !image.isEmpty()) {
    // The corrected picture replaces the shown one; the overlay runs on.
    pictureProgress_->picture()->setPicture(image);
    return;
  }
  // The old view is hidden at once but deleted later by the event loop, so it must leave the
  // layout and the pointer here.
  if (progress_) {
    progressBox_->removeWidget(progress_);
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
  }
  // These two name the same widget as progress_ and must be cleared with it, or captionText()
  // would ask the view just given up.
  reading_ = nullptr;
  pictureProgress_ = nullptr;
  if (busy) {
    intro_->setText(QStringLiteral("Der Bogen wird ausgelesen — die Felder erscheinen gleich im Editor."));
    if (!image.isEmpty()) {
      pictureProgress_ = new capture::CaptureAnalysisView(formPictureCaptions(), {}, this);
      pictureProgress_->setMinimumHeight(320);
      pictureProgress_->picture()->setPicture(image);
      progress_ = pictureProgress_;
    } else {
      ui::BusyCaptionsOptions options;
      options.textColor = ui::onPrimaryColor(this);
      options.captions = formReadingCaptions();
      options.secondsPerCaption = kFormCaptionSeconds;
      options.animation = ui::documentReadingAnimation(ui::onPrimaryColor(this));
      options.size = QSize(180, 220);
      options.gap = 16;
      reading_ = new ui::BusyCaptions(std::move(options), this);
      progress_ = reading_;
    }
    progress_->setObjectName(QStringLiteral("form-import-progress"));
    progressBox_->addWidget(progress_);
  } else {
    intro_->setText(QStringLiteral("Bestehenden ") + label(params_.kind) +
                    QStringLiteral(" fotografieren, scannen oder als Datei hochladen — die Felder werden übernommen."));
  }
}

// Without a toast service the message is dropped silently.
void FormImportDialog::showError(const QString& text) {
  if (ui::ToastService* toasts = ui::toastServiceOrNull()) toasts->showError(this, text);
}

QCoro::Task<void> FormImportDialog::pickFile() {
  QPointer<FormImportDialog> self(this);
  const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                    QStringLiteral("Bogen (*.pdf *.jpg *.jpeg *.png)"));
  // The file dialog runs its own event loop, in which this dialog can be destroyed, so the guard
  // is checked before any member is used. A cancelled choice gives an empty path.
  if (!self || path.isEmpty()) co_return;
  QFile file(path);
  // Stays empty when the file cannot be opened, which readChosenFile() reports; an opened file of
  // no bytes is a value.
  std::optional<QByteArray> bytes;
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  auto reading = readChosenFile(QFileInfo(path).fileName(), std::move(bytes));
  co_await std::move(reading);
}

QCoro::Task<std::optional<FormImportResult>> FormImportDialog::read(QString base64, QString mime) {
  // The answer is taken only while this reading is the dialog's current
  // one; the time limit ends it as a failure, and a late answer is dropped.
  const int generation = ++generation_;
  QPointer<FormImportDialog> self(this);
  // On expiry the number is raised once more, so the pending answer matches neither here nor in
  // the calling method, and finish() is launched from the timer instead.
  QTimer::singleShot(kFormReadingLimitMs, this, [self, generation] {
    if (!self || self->generation_ != generation || !self->busy_) return;
    ++self->generation_;
    log(QStringLiteral("Error invoking analyze_anamnesis_form: no answer within 160 s"));
    launch(self->finish(std::nullopt), self.data());
  });
  auto reading = readFormFile(params_.call, std::move(base64), std::move(mime), params_.ids, params_.skipComplaints,
                              params_.kind);
  std::optional<FormImportResult> result = co_await std::move(reading);
  // None stands for a failed reading as well as for an outdated one; the caller tells them apart
  // by comparing the generation itself.
  if (!self || self->generation_ != generation) co_return std::nullopt;
  co_return result;
}

// Refused while another input is in work. Missing bytes are reported before the dialog goes busy,
// so the tabs stay visible.
QCoro::Task<void> FormImportDialog::readChosenFile(QString fileName, std::optional<QByteArray> bytes) {
  if (busy_) co_return;
  if (!bytes) {
    showError(QString::fromUtf8(capture::kUploadUnreadableText));
    co_return;
  }
  QPointer<FormImportDialog> self(this);
  // The file name alone decides, in any letter case. A PDF is sent with its bytes unchanged;
  // everything else goes through the picture preparation and is sent as image/jpeg, a PNG too.
  const bool pdf = fileName.toLower().endsWith(QLatin1String(".pdf"));
  setBusy(true, pdf ? QByteArray() : *bytes);
  // The number read() is about to take, as nothing suspends in between. With generation_ at 4 this
  // is 5 and read() sets 5; if the time limit runs out it becomes 6, and the check after the await
  // leaves without a second finish().
  const int generation = generation_ + 1;
  QString base64;
  QString mime = pdf ? QStringLiteral("application/pdf") : QStringLiteral("image/jpeg");
  if (pdf) {
    base64 = QString::fromLatin1(bytes->toBase64());
  } else if (const std::optional<QString> prepared = preparedImageOrLogged(*bytes)) {
    base64 = *prepared;
  } else {
    // No reading has begun here, so finish() is called directly and the generation stays as it
    // was.
    auto ending = finish(std::nullopt);
    co_await std::move(ending);
    co_return;
  }
  auto reading = read(std::move(base64), std::move(mime));
  std::optional<FormImportResult> result = co_await std::move(reading);
  if (!self || self->generation_ != generation) co_return;
  // Only a chosen file can suggest a form name; readPhoto() has no file name to take one from.
  if (result) result->name = formNameFromFileName(fileName);
  auto ending = finish(std::move(result));
  co_await std::move(ending);
}

QCoro::Task<void> FormImportDialog::readPhoto(QByteArray bytes) {
  if (busy_) co_return;
  QPointer<FormImportDialog> self(this);
  // Goes busy before the first await, so a second photo taken during the correction is turned
  // away.
  setBusy(true, bytes);
  auto correcting = capture::correctMirroring(params_.call, bytes);
  const QByteArray corrected = co_await std::move(correcting);
  if (!self) co_return;
  // The view is already showing the first picture, so this only replaces it and the captions run
  // on.
  if (corrected != bytes) setBusy(true, corrected);
  // Taken after the correction, not before it: from here to read() nothing suspends, so the number
  // is the one read() will use.
  const int generation = generation_ + 1;
  const std::optional<QString> base64 = preparedImageOrLogged(corrected);
  if (!base64) {
    auto ending = finish(std::nullopt);
    co_await std::move(ending);
    co_return;
  }
  auto reading = read(*base64, QStringLiteral("image/jpeg"));
  std::optional<FormImportResult> result = co_await std::move(reading);
  if (!self || self->generation_ != generation) co_return;
  auto ending = finish(std::move(result));
  co_await std::move(ending);
}

// The common end of a reading: it leaves the busy state on each path and calls onResult only when
// there is something to hand over.
QCoro::Task<void> FormImportDialog::finish(std::optional<FormImportResult> result) {
  if (!result) {
    showError(QString::fromUtf8(kFormUnreadableText));
    setBusy(false);
    co_return;
  }
  // Skipped questions alone are still a result: with no fields but one skipped entry, onResult is
  // called and no error is shown.
  if (result->fields.isEmpty() && result->skipped.isEmpty()) {
    showError(noQuestionsFoundText(params_.kind));
    setBusy(false);
    co_return;
  }
  // The dialog is idle again before the callback runs, so the callback finds the tabs visible and
  // a new reading possible.
  setBusy(false);
  if (params_.onResult) params_.onResult(std::move(*result));
}

}  // namespace tolvane::questionnaires
