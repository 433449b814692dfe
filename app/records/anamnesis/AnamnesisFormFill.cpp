/*
 * Holds a form's answers in two stores: a text controller for each text-like question and a JSON
 * value for each other answered one. loadForm fills both from stored answers, the renderer gets
 * them through rendererParams, and answers() merges them back into one map. Info fields are left
 * out of both stores, of the required check and of the written list.
 */
#include "records/anamnesis/AnamnesisFormFill.h"

#include "records/anamnesis/AnamnesisAnswers.h"
#include "ui/feedback/TextController.h"

namespace tolvane::records {

namespace {

bool textLike(AnamnesisFieldType t) {
  return t == AnamnesisFieldType::text || t == AnamnesisFieldType::textarea || t == AnamnesisFieldType::number;
}

}  // namespace

AnamnesisFormFill::AnamnesisFormFill() = default;
AnamnesisFormFill::~AnamnesisFormFill() = default;

void AnamnesisFormFill::setLoading(bool on) {
  loading_ = on;
}

void AnamnesisFormFill::setSaving(bool on) {
  saving_ = on;
}

void AnamnesisFormFill::loadForm(const AnamnesisForm& form, const Json& storedAnswers) {
  fields_ = parseAnamnesisFields(form.fields);
  formName_ = form.name;
  QMap<QString, Json> stored;
  // Stored answers are matched by question id alone; an entry without a string id is skipped.
  for (const Json& q : anamnesisCustomFields(storedAnswers)) {
    const auto id = q.find("id");
    if (id != q.end() && id->is_string()) stored.insert(fromStd(id->get<std::string>()), q.value("value", Json()));
  }
  // Loading drops typed text and picked values of the previous form, and controllers handed out
  // earlier die with owned_. Focus targets stay.
  controllers_.clear();
  owned_.clear();
  values_.clear();
  for (const AnamnesisField& f : fields_) {
    if (f.type == AnamnesisFieldType::info) continue;
    const Json value = stored.value(f.id, Json());
    if (textLike(f.type)) {
      // A text-like question gets a controller even without a stored answer, so its field has
      // something to write to.
      owned_.push_back(std::make_unique<ui::TextController>(anamnesisAnswerText(value, f.type)));
      controllers_.insert(f.id, owned_.back().get());
    } else if (!value.is_null()) {
      values_.insert(f.id, value);
    }
  }
}

void AnamnesisFormFill::setValue(const QString& id, Json value) {
  // A null clears the answer, so values_ holds no nulls and a lookup falls back to null for an
  // unanswered question.
  if (value.is_null())
    values_.remove(id);
  else
    values_.insert(id, std::move(value));
}

void AnamnesisFormFill::setFocusTarget(const QString& id, QWidget* widget) { focus_.insert(id, widget); }

QSet<QString> AnamnesisFormFill::missingRequired() const {
  QSet<QString> missing;
  for (const AnamnesisField& f : fields_) {
    if (!f.required || f.type == AnamnesisFieldType::info) continue;
    // Questions without a controller pass no text and are judged by their value.
    const std::optional<QString> text =
        controllers_.value(f.id) ? std::optional<QString>(controllers_.value(f.id)->text()) : std::nullopt;
    if (!questionAnswered(f, text, values_.value(f.id, Json()))) missing.insert(f.id);
  }
  return missing;
}

Json AnamnesisFormFill::answers(const Json& stored) const {
  // Starting from a copy keeps unrelated keys; anything but an object starts empty.
  Json out = stored.is_object() ? stored : Json::object();
  Json list = Json::array();
  for (const AnamnesisField& f : fields_) {
    // The questionnaire writes no object for an info text.
    if (f.type == AnamnesisFieldType::info) continue;
    Json q = Json::object();
    q["id"] = toStd(f.id);
    q["label"] = toStd(f.label);
    q["type"] = toStd(storedName(f.type));
    if (!f.options.isEmpty()) {
      Json options = Json::array();
      for (const QString& o : f.options) options.push_back(toStd(o));
      q["options"] = std::move(options);
    }
    // Text is stored trimmed and as a string, number fields included: " 12 " becomes "12". Other
    // unanswered questions are written with a null value.
    if (const auto c = controllers_.value(f.id))
      q["value"] = toStd(c->text().trimmed());
    else
      q["value"] = values_.value(f.id, Json());
    list.push_back(std::move(q));
  }
  out["custom_fields"] = std::move(list);
  out["form_name"] = toStd(formName_);
  return out;
}

AnamnesisFormRendererParams AnamnesisFormFill::rendererParams(bool compact) const {
  AnamnesisFormRendererParams p;
  p.title = formName_;
  p.fields = fields_;
  p.textControllers = controllers_;
  p.answers = values_;
  p.compact = compact;
  return p;
}

}  // namespace tolvane::records
