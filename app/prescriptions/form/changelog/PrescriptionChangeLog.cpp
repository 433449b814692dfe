/*
 * Turns the correction log's column text into a list of elements and back. read() pairs each array
 * element's raw JSON with a decoded entry where decoding works; entries() hands out the decoded
 * halves, while encode() writes only the raw ones, so an edit has to change both. Text that is no
 * JSON array clears writable_, after which append() and every lookup by key refuse to act.
 */
#include "prescriptions/form/changelog/PrescriptionChangeLog.h"

namespace tolvane {

namespace {

// A string comes back without its quotes, any other value as its JSON text: 12 gives "12", true
// gives "true".
std::optional<QString> textOf(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump());
}

// An element as an entry: an object with a non-empty "field" and an "at"
// that reads as a moment; anything else is none.
std::optional<PrescriptionCorrection> entryOf(const Json& e) {
  // value() below works only on objects, so numbers, texts and nested arrays leave here.
  if (!e.is_object()) return std::nullopt;
  const std::optional<QString> field = textOf(e.value("field", Json()));
  const Json at = e.value("at", Json());
  if (!field || field->isEmpty() || !at.is_string()) return std::nullopt;
  PrescriptionCorrection c;
  try {
    // A moment that fails to parse makes just this element unreadable; the exception must not
    // reach read(), or one bad element would cost the whole log.
    c.at = DateTime::parse(QString::fromStdString(at.get<std::string>())).toLocal();
  } catch (...) {
    return std::nullopt;
  }
  c.field = field;
  c.oldValue = textOf(e.value("old", Json()));
  c.newValue = textOf(e.value("new", Json()));
  c.by = textOf(e.value("by", Json())).value_or(QString());
  // Only a JSON true counts; the text "true" or the number 1 reads as not consulted.
  c.consulted = e.value("consulted", Json()) == Json(true);
  return c;
}

}  // namespace

Json PrescriptionCorrection::toJson() const {
  Json j = Json::object();
  if (field) j["field"] = field->toStdString();
  if (oldValue) j["old"] = oldValue->toStdString();
  if (newValue) j["new"] = newValue->toStdString();
  j["at"] = at.toUtc().toIso8601String().toStdString();
  if (!by.isEmpty()) j["by"] = by.toStdString();
  j["consulted"] = consulted;
  return j;
}

PrescriptionCorrectionKey correctionKeyOf(const PrescriptionCorrection& entry) {
  return {entry.field.value_or(QString()), entry.at};
}

PrescriptionChangeLog PrescriptionChangeLog::read(const std::optional<QString>& text) {
  PrescriptionChangeLog log;
  if (!text || text->trimmed().isEmpty()) return log;
  const std::optional<Json> parsed = parseJsonText(*text);
  // Valid JSON of another kind, such as {}, also locks the log. encode() gives none for a locked
  // log as well as for an empty one, so ask writable() before storing its result.
  if (!parsed || !parsed->is_array()) {
    log.writable_ = false;
    return log;
  }
  for (const Json& e : *parsed) log.elements_ << ChangeLogElement{entryOf(e), e};
  return log;
}

PrescriptionChangeLog PrescriptionChangeLog::of(const QList<PrescriptionCorrection>& entries) {
  PrescriptionChangeLog log;
  for (const PrescriptionCorrection& e : entries) log.append(e);
  return log;
}

QList<PrescriptionCorrection> PrescriptionChangeLog::entries() const {
  QList<PrescriptionCorrection> out;
  for (const ChangeLogElement& e : elements_)
    if (e.entry) out << *e.entry;
  return out;
}

int PrescriptionChangeLog::unreadableCount() const {
  int n = 0;
  for (const ChangeLogElement& e : elements_) n += e.entry ? 0 : 1;
  return n;
}

void PrescriptionChangeLog::append(const PrescriptionCorrection& entry) {
  if (!writable_) return;
  elements_ << ChangeLogElement{entry, entry.toJson()};
}

// With two entries of equal key the first wins, and remove() or setConsulted() leaves the second
// untouched.
int PrescriptionChangeLog::indexOf(const PrescriptionCorrectionKey& key) const {
  if (!writable_) return -1;
  for (int i = 0; i < elements_.size(); ++i)
    if (elements_[i].entry && correctionKeyOf(*elements_[i].entry) == key) return i;
  return -1;
}

bool PrescriptionChangeLog::remove(const PrescriptionCorrectionKey& key) {
  const int i = indexOf(key);
  if (i < 0) return false;
  elements_.removeAt(i);
  return true;
}

bool PrescriptionChangeLog::setConsulted(const PrescriptionCorrectionKey& key, bool consulted) {
  const int i = indexOf(key);
  if (i < 0) return false;
  // Only the flag changes: keys this build does not know stay in the element.
  elements_[i].entry->consulted = consulted;
  elements_[i].stored["consulted"] = consulted;
  return true;
}

// Removing the last element therefore yields none, not "[]".
std::optional<QString> PrescriptionChangeLog::encode() const {
  if (elements_.isEmpty()) return std::nullopt;
  Json list = Json::array();
  for (const ChangeLogElement& e : elements_) list.push_back(e.stored);
  return jsonText(list);
}

// Unreadable elements are lost here, so a log to be changed and stored again should go through the
// class instead.
QList<PrescriptionCorrection> parsePrescriptionCorrections(const std::optional<QString>& text) {
  return PrescriptionChangeLog::read(text).entries();
}

std::optional<QString> encodePrescriptionChangeLog(const QList<PrescriptionCorrection>& entries) {
  return PrescriptionChangeLog::of(entries).encode();
}

}  // namespace tolvane
