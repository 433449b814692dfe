/*
 * Moves the values of an examination form between raw JSON, two in-memory maps and text for
 * storage or display. fromAnswers takes stored answers much as they are, while parse reads loosely
 * typed values by the kind of their field and notes which ids it filled. buildExaminationAnswers
 * and examinationAnswersText lead back to the stored text, which examinationAnswerList decodes
 * again. Which of the two maps holds a field hangs on isTextKind, so writers and readers have to
 * agree on it. Beyond constant word lists and patterns, the functions keep no state between calls.
 */
#include "examinations/form/ExaminationValues.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace tolvane::examinations {

namespace {

// The kinds that live in the texts map; the others live in values. Numbers belong here because
// parse keeps them in display form, such as "3,5". The switch in parse makes the same split by
// hand, so a kind moved here has to move there too.
bool isTextKind(AnamnesisFieldType type) {
  return type == AnamnesisFieldType::text || type == AnamnesisFieldType::textarea || type == AnamnesisFieldType::number;
}

// A value as plain text: texts as they are, every other value in its JSON
// text form (numbers "12", booleans "true"); none gives the empty text.
QString valueText(const Json& value) {
  if (value.is_null()) return QString();
  if (value.is_string()) return fromStd(value.get<std::string>());
  return jsonValueText(value);
}

// Trims, joins runs of white space into one blank and lowers the case: "  Links   OBEN " becomes
// "links oben".
QString normalised(const QString& text) { return text.simplified().toLower(); }

// The text and textarea reading of a raw value.
QString rawDisplayText(const Json& value) {
  if (value.is_array()) {
    QStringList parts;
    for (const Json& element : value) {
      // Empty elements are dropped before joining, so ["Knie", null, " "] gives "Knie" without
      // stray commas.
      const QString t = valueText(element).trimmed();
      if (!t.isEmpty()) parts << t;
    }
    return parts.join(QStringLiteral(", "));
  }
  // Has to come before valueText, which would give the JSON words "true" and "false".
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("Ja") : QStringLiteral("Nein");
  if (value.is_number()) return numberDisplayText(value);
  return valueText(value).trimmed();
}

// Takes a JSON boolean directly and looks other values up as a trimmed word without regard to
// case. A word in neither list, such as "vielleicht" or the number 1, gives none, so the field
// stays open instead of becoming a "no".
std::optional<bool> parseYesNo(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  static const QStringList yes{QStringLiteral("ja"), QStringLiteral("yes"), QStringLiteral("true"), QStringLiteral("j"),
                               QStringLiteral("positiv")};
  static const QStringList no{QStringLiteral("nein"), QStringLiteral("no"), QStringLiteral("false"), QStringLiteral("n"),
                              QStringLiteral("negativ")};
  const QString word = valueText(value).trimmed().toLower();
  if (yes.contains(word)) return true;
  if (no.contains(word)) return false;
  return std::nullopt;
}

// The first element that names an option wins, even when an earlier one does not: with the options
// "Links" and "Rechts", ["oben", "rechts"] gives "Rechts". When no element matches, the first one
// is kept as a free answer, so ["oben", "unten"] gives "oben".
std::optional<QString> parseSelect(const QStringList& options, const Json& value) {
  const QList<Json> candidates = value.is_array() ? QList<Json>(value.begin(), value.end()) : QList<Json>{value};
  for (const Json& candidate : candidates) {
    if (auto option = matchFieldOption(options, candidate)) return option;
  }
  // An empty list has no first element to fall back on.
  if (candidates.isEmpty()) return std::nullopt;
  const QString free = valueText(candidates.first()).trimmed();
  if (free.isEmpty()) return std::nullopt;
  return free;
}

// A list is read element by element, other values as text split at commas, semicolons and line
// breaks. Elements that match no option stay as free text.
QStringList parseMultiselect(const QStringList& options, const Json& value) {
  QList<Json> elements;
  if (value.is_array()) {
    elements = QList<Json>(value.begin(), value.end());
  } else {
    static const QRegularExpression separators(QStringLiteral("[,;\\n]"));
    for (const QString& part : valueText(value).split(separators)) elements << toJsonValue(part);
  }
  QStringList out;
  for (const Json& element : elements) {
    const QString text = matchFieldOption(options, element).value_or(valueText(element).trimmed());
    // Compared after matching, so different spellings of one option count once: with the option
    // "Knie", "knie; KNIE, Hals" gives "Knie" and "Hals".
    if (!text.isEmpty() && !out.contains(text)) out << text;
  }
  return out;
}

std::optional<QString> parseNumber(const Json& value) {
  if (value.is_number()) return numberDisplayText(value);
  QString text = valueText(value).trimmed();
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const double number = text.toDouble(&ok);
  if (!ok || !std::isfinite(number)) return std::nullopt;
  return numberDisplayText(number);
}

Json stringList(const QStringList& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(toStd(s));
  return out;
}

// Accepts a plain date or a date-time; of the latter the date part is kept without converting its
// time zone.
std::optional<QDate> isoDate(const QString& text) {
  const QDate date = QDate::fromString(text, Qt::ISODate);
  if (date.isValid()) return date;
  const QDateTime dateTime = QDateTime::fromString(text, Qt::ISODate);
  if (dateTime.isValid()) return dateTime.date();
  return std::nullopt;
}

}  // namespace

// Entries without an id or with a null value are skipped, so a missing key means "not answered".
// When an id occurs twice, the later non-null value replaces the earlier one.
ExaminationFieldValues ExaminationFieldValues::fromAnswers(const QList<Json>& answers) {
  ExaminationFieldValues out;
  for (const Json& answer : answers) {
    if (!answer.is_object()) continue;
    const QString id = valueText(answer.value("id", Json()));
    if (id.isEmpty()) continue;
    const auto typeIt = answer.find("type");
    const AnamnesisFieldType type = anamnesisFieldTypeFromStored(
        typeIt != answer.end() && typeIt->is_string() ? std::optional<QString>(fromStd(typeIt->get<std::string>()))
                                                      : std::nullopt);
    const auto valueIt = answer.find("value");
    if (valueIt == answer.end() || valueIt->is_null()) continue;
    const Json& value = *valueIt;
    if (isTextKind(type)) {
      out.texts.insert(id, valueText(value));
    } else if (type == AnamnesisFieldType::multiselect) {
      // A single stored value is wrapped as well, "Knie" becoming ["Knie"], so readers of this
      // kind find a list of texts.
      QStringList list;
      if (value.is_array()) {
        for (const Json& element : value) list << valueText(element);
      } else {
        list << valueText(value);
      }
      out.values.insert(id, stringList(list));
    } else {
      out.values.insert(id, value);
    }
  }
  return out;
}

// Goes by the form's fields, so raw ids unknown to the form are ignored. A field gets its id into
// filledFieldIds exactly when one of its readers produced a value; an unreadable one leaves no
// trace in the maps.
ExaminationFieldValues ExaminationFieldValues::parse(const QList<AnamnesisField>& fields, const Json& rawById) {
  ExaminationFieldValues out;
  if (!rawById.is_object()) return out;
  for (const AnamnesisField& field : fields) {
    if (field.type == AnamnesisFieldType::info || field.type == AnamnesisFieldType::drawing) continue;
    const auto it = rawById.find(toStd(field.id));
    if (it == rawById.end() || it->is_null()) continue;
    const Json& raw = *it;
    bool filled = false;
    switch (field.type) {
      case AnamnesisFieldType::text:
      case AnamnesisFieldType::textarea: {
        const QString text = rawDisplayText(raw);
        if (!text.isEmpty()) {
          out.texts.insert(field.id, text);
          filled = true;
        }
        break;
      }
      case AnamnesisFieldType::yesno:
        // Tests whether an answer was found, not what it says: "nein" gives false and still fills
        // the field.
        if (auto yes = parseYesNo(raw)) {
          out.values.insert(field.id, Json(*yes));
          filled = true;
        }
        break;
      case AnamnesisFieldType::select:
        if (auto choice = parseSelect(field.options, raw)) {
          out.values.insert(field.id, toJsonValue(*choice));
          filled = true;
        }
        break;
      case AnamnesisFieldType::multiselect: {
        const QStringList list = parseMultiselect(field.options, raw);
        if (!list.isEmpty()) {
          out.values.insert(field.id, stringList(list));
          filled = true;
        }
        break;
      }
      case AnamnesisFieldType::number:
        if (auto number = parseNumber(raw)) {
          out.texts.insert(field.id, *number);
          filled = true;
        }
        break;
      case AnamnesisFieldType::date:
        if (auto date = parseExaminationDate(raw)) {
          out.values.insert(field.id, toJsonValue(*date));
          filled = true;
        }
        break;
      // Already skipped at the top of the loop; listed so that the switch names these kinds too.
      case AnamnesisFieldType::info:
      case AnamnesisFieldType::drawing:
        break;
    }
    if (filled) out.filledFieldIds.insert(field.id);
  }
  return out;
}

ExaminationFieldValues ExaminationFieldValues::withManualEntries(const ExaminationFieldValues& parsed,
                                                                 const QMap<QString, QString>& manualTexts,
                                                                 const QMap<QString, Json>& manualValues) {
  ExaminationFieldValues out = parsed;
  for (auto it = manualTexts.cbegin(); it != manualTexts.cend(); ++it) {
    // A blank entry does not clear a parsed text: the proposal stays and keeps its filled mark.
    if (it.value().trimmed().isEmpty()) continue;
    out.texts.insert(it.key(), it.value());
    out.filledFieldIds.remove(it.key());
  }
  for (auto it = manualValues.cbegin(); it != manualValues.cend(); ++it) {
    // hasAnswer counts false as an answer, so a "no" chosen by hand does replace a parsed "yes".
    // Null and empty lists leave the parsed value alone.
    if (!hasAnswer(it.value())) continue;
    out.values.insert(it.key(), it.value());
    out.filledFieldIds.remove(it.key());
  }
  return out;
}

QList<Json> examinationAnswerList(const QString& answersText) {
  QList<Json> out;
  const std::optional<Json> doc = parseJsonText(answersText);
  if (!doc || !doc->is_array()) return out;
  for (const Json& element : *doc) {
    if (element.is_object()) out << element;
  }
  return out;
}

QList<Json> examinationAnswerList(const Examination& examination) { return examinationAnswerList(examination.answers); }

Json examinationFieldValue(const AnamnesisField& field, const QMap<QString, QString>& texts,
                           const QMap<QString, Json>& values) {
  if (isTextKind(field.type)) {
    const QString text = texts.value(field.id).trimmed();
    return text.isEmpty() ? Json(nullptr) : toJsonValue(text);
  }
  const auto it = values.constFind(field.id);
  return it == values.cend() ? Json(nullptr) : it.value();
}

QList<Json> buildExaminationAnswers(const QList<AnamnesisField>& fields, const QMap<QString, QString>& texts,
                                    const QMap<QString, Json>& values) {
  QList<Json> out;
  for (const AnamnesisField& field : fields) {
    if (field.type == AnamnesisFieldType::info) continue;
    Json answer = Json::object();
    answer["id"] = toStd(field.id);
    answer["label"] = toStd(field.label);
    answer["type"] = toStd(storedName(field.type));
    // Written even when null, so an unanswered field keeps its label, options and group in the
    // row; fromAnswers skips the null when reading.
    answer["value"] = examinationFieldValue(field, texts, values);
    if (!field.options.isEmpty()) answer["options"] = stringList(field.options);
    if (field.group && !field.group->trimmed().isEmpty()) answer["group"] = toStd(*field.group);
    if (field.type == AnamnesisFieldType::drawing && field.drawingTemplate)
      answer["template"] = toStd(storedName(*field.drawingTemplate));
    out << std::move(answer);
  }
  return out;
}

QString examinationAnswersText(const QList<Json>& answers) {
  Json list = Json::array();
  for (const Json& answer : answers) list.push_back(answer);
  return jsonText(list);
}

// "5.3.2024" gives "2024-03-05". A text in the German pattern is settled there: "31.2.2024" gives
// none and is not tried as an ISO date.
std::optional<QString> parseExaminationDate(const Json& value) {
  if (value.is_null()) return std::nullopt;
  const QString text = valueText(value).trimmed();
  static const QRegularExpression german(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
  const QRegularExpressionMatch m = german.match(text);
  std::optional<QDate> date;
  if (m.hasMatch()) {
    // QDate refuses impossible days instead of rolling them over.
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid()) return std::nullopt;
    date = d;
  } else {
    date = isoDate(text);
  }
  if (!date) return std::nullopt;
  return date->toString(QStringLiteral("yyyy-MM-dd"));
}

// Two passes, so an exact match beats a loose one that stands earlier in the list. With the
// options "Links" and "links", the value "links" gives the second and "LINKS" the first.
std::optional<QString> matchFieldOption(const QStringList& options, const Json& value) {
  if (value.is_null()) return std::nullopt;
  const QString text = valueText(value);
  for (const QString& option : options) {
    if (option == text) return option;
  }
  const QString wanted = normalised(text);
  // Without this a blank value would match a blank option.
  if (wanted.isEmpty()) return std::nullopt;
  for (const QString& option : options) {
    if (normalised(option) == wanted) return option;
  }
  return std::nullopt;
}

bool hasAnswer(const Json& value) {
  if (value.is_null() || value.is_discarded()) return false;
  if (value.is_string()) return !fromStd(value.get<std::string>()).trimmed().isEmpty();
  if (value.is_array()) return !value.empty();
  if (value.is_object()) {
    // A drawing map can carry other keys beside its strokes, so the stroke list decides and not
    // the size of the map.
    const auto strokes = value.find("strokes");
    if (strokes != value.end() && strokes->is_array()) return !strokes->empty();
    return !value.empty();
  }
  return true;
}

QString numberDisplayText(double number) {
  // The limit of 1e15 keeps the cast well inside qint64 and the double exact for whole numbers.
  // 12.0 gives "12"; 1e15 itself takes the path below and gives "1e+15".
  if (std::isfinite(number) && std::abs(number) < 1e15 && number == std::trunc(number))
    return QString::number(static_cast<qint64>(number));
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
  text.replace(QLatin1Char('.'), QLatin1Char(','));
  return text;
}

QString numberDisplayText(const Json& number) {
  if (number.is_number_integer()) {
    const double asDouble = number.get<double>();
    // Smaller integers are written from the JSON number itself; larger ones go through the double
    // form, so both overloads agree on them.
    if (std::abs(asDouble) < 1e15) return jsonValueText(number);
    return numberDisplayText(asDouble);
  }
  if (number.is_number()) return numberDisplayText(number.get<double>());
  return valueText(number).trimmed();
}

QString answerDisplayText(AnamnesisFieldType kind, const Json& value) {
  if (!hasAnswer(value)) return QString();
  if (kind == AnamnesisFieldType::date) {
    // A date that cannot be read falls through and is shown as the text it holds.
    if (const std::optional<QDate> date = isoDate(valueText(value).trimmed())) {
      return QStringLiteral("%1.%2.%3")
          .arg(date->day(), 2, 10, QLatin1Char('0'))
          .arg(date->month(), 2, 10, QLatin1Char('0'))
          .arg(date->year());
    }
  }
  if (value.is_array()) {
    QStringList parts;
    for (const Json& element : value) {
      const QString t = valueText(element).trimmed();
      if (!t.isEmpty()) parts << t;
    }
    return parts.join(QStringLiteral(", "));
  }
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("Ja") : QStringLiteral("Nein");
  if (value.is_number()) return numberDisplayText(value);
  return valueText(value).trimmed();
}

QList<AnamnesisField> formFieldsFromAnswers(const QList<Json>& answers) {
  QList<AnamnesisField> out;
  for (const Json& answer : answers) out << AnamnesisField::fromJson(answer);
  return out;
}

QString examinationAsText(const QList<AnamnesisField>& fields, const QString& formName,
                          const QMap<QString, QString>& texts, const QMap<QString, Json>& values) {
  QString out = QStringLiteral("Bogen: ") + formName.trimmed() + QLatin1Char('\n');
  QString lastHeading;
  for (const AnamnesisField& field : fields) {
    if (field.type == AnamnesisFieldType::info || field.type == AnamnesisFieldType::drawing) continue;
    const Json value = isTextKind(field.type) ? (texts.contains(field.id) ? toJsonValue(texts.value(field.id)) : Json())
                                              : values.value(field.id, Json());
    if (!hasAnswer(value)) continue;
    const QString answer = answerDisplayText(field.type, value).trimmed();
    // hasAnswer looks at a list's size, not its elements: [""] passes there but has no text to
    // show.
    if (answer.isEmpty()) continue;
    const QString group = field.group.value_or(QString()).trimmed();
    // Reached once an answer is certain, so a group without answers gets no heading. Fields
    // without a group leave lastHeading alone: the groups "Knie", none, "Knie" give one heading.
    if (!group.isEmpty() && group != lastHeading) {
      out += QLatin1Char('\n') + group + QLatin1Char('\n');
      lastHeading = group;
    }
    out += QStringLiteral("- ") + field.label.trimmed() + QStringLiteral(": ") + answer + QLatin1Char('\n');
  }
  return out.trimmed();
}

// Relies on the line format of examinationAsText: the title line comes first, so an answer line
// follows a line break. One answer gives "Bogen: \n- Schmerz: Ja"; without answers "Bogen:" is
// left and the search fails.
bool examinationHasContent(const QList<AnamnesisField>& fields, const QMap<QString, QString>& texts,
                           const QMap<QString, Json>& values) {
  return examinationAsText(fields, QString(), texts, values).contains(QStringLiteral("\n- "));
}

}  // namespace tolvane::examinations
