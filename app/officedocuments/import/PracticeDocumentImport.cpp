/*
 * Turns a picked PDF or image into suggested legal texts for the practice. The file becomes a
 * base64 request body, the backend's answer is parsed into suggestions and notes, and the section
 * shows them until they are saved through the editor or discarded. The view model holds this
 * state, and its changed signal makes the section render again. File dialog, backend call and
 * editor come in as ports, so the model itself knows none of them. Imports and reviews are
 * coroutines that can outlast the section, which is why they look at a weak pointer after waiting,
 * before they touch the model.
 */
#include "officedocuments/import/PracticeDocumentImport.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "model/PracticeDocumentText.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Toast.h"
#include "ui/images/CircularProgress.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBuffer>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace tolvane::officedocs {

namespace {

constexpr ui::IconGlyph kImportIcon{0xE3F4};          // auto awesome (the AI action)
constexpr ui::IconGlyph kSuggestionIcon{0xE873};      // description

// A value that is no string comes back as its JSON text, so the number 12 gives "12"; null gives
// an empty text, which the parser drops.
QString textForm(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

// The name alone decides, in any case ("Vertrag.PDF" counts); the bytes are not looked at.
bool isPdfName(const QString& fileName) { return fileName.toLower().endsWith(QLatin1String(".pdf")); }

// Out of the section at once (a later look finds only what is shown), gone later.
void retire(QWidget* widget) {
  widget->hide();
  widget->setParent(nullptr);
  // Deletion waits for the event loop because a press on a button inside the widget can lead here
  // through render(), while that button's handler is still running.
  widget->deleteLater();
}

QFrame* importCard(const QString& name, QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(name);
  ui::styleAsWhiteCard(card);
  return card;
}

}  // namespace

// No value means the answer was no JSON object. An object without usable texts gives an empty
// analysis instead, and importDocument() tells the user something different in each case.
std::optional<PracticeDocumentAnalysis> parsePracticeDocumentAnalysis(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  PracticeDocumentAnalysis analysis;
  // The order of this list is the order of the suggestions, whatever order the answer has. The
  // left side is the key in the answer, the right side the document type the editor is opened
  // with.
  const QList<QPair<const char*, const char*>> kinds = {
      {"privacy", kPrivacyType}, {"consent", kConsentType}, {"fee_agreement", kFeeAgreementType}};
  for (const auto& [key, kind] : kinds) {
    const auto it = answer.find(key);
    if (it == answer.end()) continue;
    const QString text = textForm(*it).trimmed();
    // A missing key, null and blank text all end the same way: no suggestion of that kind.
    if (!text.isEmpty()) analysis.suggestions << PracticeDocumentSuggestion{QString::fromLatin1(kind), text};
  }
  const auto notes = answer.find("notes");
  if (notes != answer.end() && !notes->is_null()) {
    // Throwing gives up the suggestions gathered above as well; importDocument() catches it and
    // reports a failed analysis.
    if (!notes->is_array()) throw std::runtime_error("notes is not a list");
    for (const Json& note : *notes) {
      const QString text = textForm(note).trimmed();
      if (!text.isEmpty()) analysis.notes << text;
    }
  }
  return analysis;
}

// A PDF goes out byte for byte; anything else has to decode as an image and is sent as JPEG,
// whatever format it came in. Throws when decoding or encoding fails.
Json practiceDocumentRequestBody(const QByteArray& bytes, const QString& fileName) {
  if (isPdfName(fileName))
    return Json{{"file_base64", bytes.toBase64().toStdString()}, {"mime_type", "application/pdf"}};
  QImage image = QImage::fromData(bytes);
  if (image.isNull()) throw std::runtime_error("the image cannot be decoded");
  const int longer = std::max(image.width(), image.height());
  if (image.width() > kPracticeDocumentImageSide || image.height() > kPracticeDocumentImageSide) {
    // Both sides get the same factor, so the proportions hold although scaled() is told to ignore
    // them. With a limit of 1000, an image of 3000 x 1500 gets the factor 1/3 and becomes 1000 x
    // 500. Images within the limit are not enlarged.
    const double factor = double(kPracticeDocumentImageSide) / double(longer);
    image = image.scaled(int(std::lround(image.width() * factor)), int(std::lround(image.height() * factor)),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  // JPEG has no alpha channel, so the image is brought to an opaque format first; 90 is the
  // quality on Qt's scale up to 100.
  if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 90))
    throw std::runtime_error("the image cannot be encoded");
  return Json{{"file_base64", jpeg.toBase64().toStdString()}, {"mime_type", "image/jpeg"}};
}

// A newer suggestion takes the place of an older one of its kind, and the older ones that remain
// come first. Older privacy and consent with newer consent and fee terms give: old privacy, new
// consent, new fee terms.
QList<PracticeDocumentSuggestion> mergeSuggestions(const QList<PracticeDocumentSuggestion>& older,
                                                   const QList<PracticeDocumentSuggestion>& newer) {
  QList<PracticeDocumentSuggestion> out;
  for (const PracticeDocumentSuggestion& s : older) {
    const bool replaced = std::any_of(newer.begin(), newer.end(),
                                      [&](const PracticeDocumentSuggestion& n) { return n.kind == s.kind; });
    if (!replaced) out << s;
  }
  out << newer;
  return out;
}

// The notes have no link to a single suggestion, so they stay until the last one is gone. A
// suggestion that is no longer in the list removes nothing.
PracticeDocumentImportState withoutSuggestion(const PracticeDocumentImportState& state,
                                              const PracticeDocumentSuggestion& suggestion) {
  PracticeDocumentImportState next = state;
  next.suggestions.removeIf([&](const PracticeDocumentSuggestion& s) { return s == suggestion; });
  if (next.suggestions.isEmpty()) next.notes.clear();
  return next;
}

// The first line that still has text once its leading marker is off. For "# " followed by "- Wir
// speichern Daten" the first line becomes empty and is passed over, and the result is "Wir
// speichern Daten". Empty when no line has text.
QString suggestionPreviewLine(const QString& text) {
  // One marker at the very start is taken off: "# ", "- " or a box such as "[ ] " or "[?] ". "##
  // Titel" keeps its signs, since the second character is no space.
  static const QRegularExpression marker(QStringLiteral("^(# |- |\\[[ ?_]\\] )"));
  for (QString line : text.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    line.remove(marker);
    if (line.trimmed().isEmpty()) continue;
    // A line of exactly 90 characters stays whole; a longer one is cut to 90 and gets the ellipsis
    // added.
    if (line.size() > 90) return line.left(90) + QStringLiteral(" …");
    return line;
  }
  return {};
}

// Any kind other than the first two gets the consent label, so a new document type needs its own
// case here.
QString suggestionLabel(const QString& kind) {
  if (kind == QLatin1String(kFeeAgreementType)) return QStringLiteral("Honorarvereinbarung (Bedingungen)");
  if (kind == QLatin1String(kPrivacyType)) return QStringLiteral("Datenschutzerklärung");
  return QStringLiteral("Einwilligungserklärung");
}

PracticeDocumentImportPorts PracticeDocumentImportPorts::from(ServiceLocator& locator) {
  PracticeDocumentImportPorts ports;
  // Without a registered client the port stays empty, and importDocument() turns that into a
  // failed analysis.
  if (locator.isRegistered<BackendClient>()) {
    QPointer<BackendClient> client(locator.get<BackendClient>().get());
    ports.analyze = ownedCoroutine([client](Json body) -> QCoro::Task<Json> {
      auto call = invokeEdgeFunctionWithin(client, QStringLiteral("analyze_practice_documents"), std::move(body),
                                           std::chrono::duration_cast<std::chrono::milliseconds>(
                                               kPracticeDocumentAnalysisLimit));
      const FunctionResponse response = co_await std::move(call);
      // A response that is not JSON becomes a null value, which the parser answers with no
      // analysis.
      co_return response.data.kind == FunctionData::Kind::Json ? response.data.json : Json();
    });
  }
  ports.pickFile = [](QWidget* context) {
    return ui::pickFile(context, QStringLiteral("Dokument wählen"),
                        {QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")});
  };
  ports.review = ownedCoroutine([](QPointer<QWidget> context, QString kind, QString text) -> QCoro::Task<bool> {
    if (!context) co_return false;
    shell::PracticeDocumentEditorRouteArgs args;
    args.docType = std::move(kind);
    args.initialText = std::move(text);
    auto pushed = shell::pushRouteFrom(context.data(), shell::PracticeDocumentEditorRoute(std::move(args)));
    const QVariant result = co_await std::move(pushed);
    // An editor closed without a result counts as not saved, so the suggestion stays in the list.
    co_return result.isValid() && result.toBool();
  });
  return ports;
}

// The parameters are taken by value because they must live in the coroutine across the wait. A
// file that cannot be read is logged and gives no value; an error from the call or the parser goes
// on to the caller as an exception.
QCoro::Task<std::optional<PracticeDocumentAnalysis>> analyzePracticeDocumentFile(
    std::function<QCoro::Task<Json>(Json body)> analyze, QByteArray bytes, QString fileName) {
  Json body;
  try {
    body = practiceDocumentRequestBody(bytes, fileName);
  } catch (...) {
    log(QStringLiteral("Could not read practice document file: ") + exceptionText(std::current_exception()));
    co_return std::nullopt;
  }
  QCoro::Task<Json> calling = analyze(std::move(body));
  const Json answer = co_await std::move(calling);
  co_return parsePracticeDocumentAnalysis(answer);
}

PracticeDocumentImportViewModel::PracticeDocumentImportViewModel(PracticeDocumentImportPorts ports,
                                                                 std::shared_ptr<ui::ToastService> toast)
    : BaseViewModel(PracticeDocumentImportState{}, std::move(toast)), ports_(std::move(ports)) {}

void PracticeDocumentImportViewModel::setAnalyzing(bool analyzing) {
  PracticeDocumentImportState next = state();
  next.analyzing = analyzing;
  emit(std::move(next));
}

QCoro::Task<void> PracticeDocumentImportViewModel::importDocument() {
  if (state().analyzing || isDisposed()) co_return;
  const std::optional<ui::PickedFile> picked = ports_.pickFile ? ports_.pickFile(page()) : std::nullopt;
  // A cancelled dialog, a missing port and an empty file all end here without a message.
  if (!picked || picked->bytes.isEmpty()) co_return;
  QPointer<PracticeDocumentImportViewModel> self(this);
  setAnalyzing(true);
  try {
    // Thrown inside the try, so a missing backend takes the same path as a failed call.
    if (!ports_.analyze) throw std::runtime_error("no backend");
    auto analysing = analyzePracticeDocumentFile(ports_.analyze, picked->bytes, picked->name);
    const std::optional<PracticeDocumentAnalysis> analysis = co_await std::move(analysing);
    if (!self) co_return;
    if (!analysis) {
      if (page()) toast().showPermissionDenied(page(), QStringLiteral("Das Dokument ließ sich nicht lesen."));
    } else if (!analysis->suggestions.isEmpty()) {
      // The state is read after the wait, so suggestions discarded during the analysis do not come
      // back. The suggestions are merged, but the notes are replaced by those of the latest file.
      PracticeDocumentImportState next = state();
      next.suggestions = mergeSuggestions(next.suggestions, analysis->suggestions);
      next.notes = analysis->notes;
      emit(std::move(next));
    } else if (page()) {
      toast().showPermissionDenied(
          page(),
          QStringLiteral("Im Dokument wurde keine Datenschutzerklärung, Einwilligung oder Honorarvereinbarung gefunden."));
    }
  } catch (...) {
    const std::exception_ptr cause = std::current_exception();
    log(QStringLiteral("analyze_practice_documents: ") + exceptionText(cause));
    // self has to be tested before page(), which is a call on the model. The log line above needs
    // neither and is written even when the section is gone.
    if (self && page() && isNotServedHere(cause)) {
      // No AI provider set up: no error, but what is left to do.
      toast().showWarning(page(), kNoAiProviderDocumentText);
    } else if (self && page()) {
      toast().showError(page(), QStringLiteral("Das Dokument ließ sich nicht auswerten. Bitte später erneut versuchen."),
                        cause);
    }
  }
  // Reached after success and after a caught error alike; without it the button would keep its
  // waiting label and further imports would be refused.
  if (self) setAnalyzing(false);
}

void PracticeDocumentImportViewModel::discard(const PracticeDocumentSuggestion& suggestion) {
  emit(withoutSuggestion(state(), suggestion));
}

// Taken by value: the row whose button started the review can be rebuilt or removed while the
// editor is open.
QCoro::Task<void> PracticeDocumentImportViewModel::review(PracticeDocumentSuggestion suggestion) {
  if (!ports_.review) co_return;
  QPointer<PracticeDocumentImportViewModel> self(this);
  auto reviewing = ports_.review(page(), suggestion.kind, suggestion.text);
  const bool saved = co_await std::move(reviewing);
  if (self && saved) self->discard(suggestion);
}

// ---- section

PracticeDocumentImportSection::PracticeDocumentImportSection(PracticeDocumentImportPorts ports,
                                                             std::shared_ptr<ui::ToastService> toast, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<PracticeDocumentImportViewModel>(std::move(ports), std::move(toast))) {
  setObjectName(QStringLiteral("practice-document-import"));
  model_->setContext(this);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);
  // The button has a layout of its own at the top of the column, so a replacement lands in the
  // same place.
  actionRow_ = new QVBoxLayout();
  column_->addLayout(actionRow_);
  connect(model_.get(), &ui::ViewModelBase::changed, this, [this] { render(); });
  // The signal reports changes, so the initial state has to be drawn by hand.
  render();
}

PracticeDocumentImportSection::~PracticeDocumentImportSection() { model_->dispose(); }

// Runs at each state change and compares the button, the analysis card and the suggestions card
// separately with what is shown, so that a change in one leaves the others' widgets alone.
void PracticeDocumentImportSection::render() {
  const PracticeDocumentImportState& s = model_->state();
  QPointer<PracticeDocumentImportSection> self(this);
  if (shownAnalyzing_ != s.analyzing) {
    shownAnalyzing_ = s.analyzing;
    if (action_) retire(action_);
    ui::ButtonParams p;
    p.label = s.analyzing ? QStringLiteral("Wird ausgewertet …") : QStringLiteral("Mit KI importieren");
    p.icon = kImportIcon;
    p.alignEnd = true;
    // Presses during an analysis are ignored by the import itself.
    p.onPressed = [self] {
      if (self) ui::launch(self->model_->importDocument(), self.data());
    };
    action_ = ui::makeOutlineButton(p, this);
    action_->setObjectName(QStringLiteral("practice-document-import-action"));
    actionRow_->addWidget(action_);
  }

  if (s.analyzing && !analysisCard_) {
    analysisCard_ = importCard(QStringLiteral("practice-document-analysis"), this);
    auto* row = new QHBoxLayout(analysisCard_);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(new ui::CircularProgress(20, std::nullopt, 3, analysisCard_));
    // The request waits up to 160 s; the text keeps its promise of a minute.
    row->addWidget(new QLabel(QStringLiteral("Die KI liest das Dokument — das dauert bis zu einer Minute."),
                              analysisCard_),
                   1);
    // Index 1 is right below the button's layout and above the suggestions card, which is appended
    // at the end.
    column_->insertWidget(1, analysisCard_);
  } else if (!s.analyzing && analysisCard_) {
    retire(analysisCard_);
    analysisCard_ = nullptr;
  }

  // Ends the whole method, so whatever must be drawn independently of the suggestions belongs
  // above this line.
  if (shownSuggestions_ && shownSuggestions_->first == s.suggestions && shownSuggestions_->second == s.notes) return;
  shownSuggestions_ = qMakePair(s.suggestions, s.notes);
  if (suggestionsCard_) {
    retire(suggestionsCard_);
    suggestionsCard_ = nullptr;
  }
  // Notes are shown along with suggestions; without a suggestion there is no card for them.
  if (s.suggestions.isEmpty()) return;
  suggestionsCard_ = importCard(QStringLiteral("practice-document-suggestions"), this);
  auto* body = new QVBoxLayout(suggestionsCard_);
  body->setContentsMargins(16, 12, 16, 12);
  auto* title = new QLabel(QStringLiteral("Aus dem Upload erkannt"), suggestionsCard_);
  QFont bold = title->font();
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  body->addWidget(title);
  auto* subtitle = new QLabel(QStringLiteral("Prüfen und speichern"), suggestionsCard_);
  subtitle->setStyleSheet(QStringLiteral("color: #5F6B6A;"));
  body->addWidget(subtitle);
  for (const PracticeDocumentSuggestion& suggestion : s.suggestions) {
    auto* row = new QWidget(suggestionsCard_);
    row->setObjectName(QStringLiteral("import-") + suggestion.kind);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 0);
    auto* icon = new QLabel(ui::iconText(kSuggestionIcon), row);
    icon->setFont(ui::iconFont(kSuggestionIcon.style, 24));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->addWidget(new QLabel(suggestionLabel(suggestion.kind), row));
    auto* preview = new QLabel(suggestionPreviewLine(suggestion.text), row);
    preview->setObjectName(QStringLiteral("import-preview"));
    preview->setStyleSheet(QStringLiteral("color: #5F6B6A;"));
    texts->addWidget(preview);
    line->addLayout(texts, 1);
    // On the white card: the primary colour for text and border.
    const QColor onCard = ui::themeOf(this).colors.primary;
    ui::ButtonParams check;
    check.label = QStringLiteral("Prüfen");
    check.foregroundColor = onCard;
    check.borderColor = onCard;
    // The handler keeps its own copy of the suggestion, since the loop variable refers to a list
    // in the state that the next change replaces.
    check.onPressed = [self, suggestion] {
      if (self) ui::launch(self->model_->review(suggestion), self.data());
    };
    QWidget* checkButton = ui::makeOutlineButton(check, row);
    checkButton->setObjectName(QStringLiteral("import-review"));
    line->addWidget(checkButton);
    ui::ButtonParams drop;
    drop.label = QStringLiteral("Verwerfen");
    drop.foregroundColor = onCard;
    drop.borderColor = onCard;
    drop.onPressed = [self, suggestion] {
      if (self) self->model_->discard(suggestion);
    };
    QWidget* dropButton = ui::makeOutlineButton(drop, row);
    dropButton->setObjectName(QStringLiteral("import-discard"));
    line->addWidget(dropButton);
    body->addWidget(row);
  }
  for (const QString& note : s.notes) {
    auto* label = new QLabel(QStringLiteral("· ") + note, suggestionsCard_);
    label->setObjectName(QStringLiteral("import-note"));
    label->setWordWrap(true);
    body->addWidget(label);
  }
  column_->addWidget(suggestionsCard_);
}

}  // namespace tolvane::officedocs
