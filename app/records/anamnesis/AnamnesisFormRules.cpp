/*
 * Turns a template's questions and their answers into plain layout and progress values, with no
 * widgets and no state kept between calls. The section and table functions each walk the question
 * list once and depend on its order: only neighbours form a card or a row. The table scan reads
 * row and column names out of the labels, and the progress count asks the per-question check about
 * each question except info ones. Answers to text, textarea and number questions arrive in a text
 * map, the others as JSON.
 */
#include "records/anamnesis/AnamnesisFormRules.h"

#include <cmath>

namespace tolvane::records {

QList<RendererSection> rendererSections(const QList<AnamnesisField>& fields, const QString& formTitle) {
  QList<RendererSection> out;
  // Nested so that "no run yet" (outer empty) differs from "a run without a group" (inner empty).
  // With a single optional, a first question without a group would open no section, and
  // `out.last()` below would run on an empty list. Groups A, none, A give three sections, as a
  // group that returns later is not merged.
  std::optional<std::optional<QString>> runGroup;
  for (int i = 0; i < fields.size(); ++i) {
    const std::optional<QString>& g = fields[i].group;
    if (!runGroup || *runGroup != g) {
      RendererSection s;
      s.first = out.isEmpty();
      if (g)
        s.title = *g;
      else if (s.first)
        s.title = formTitle.trimmed().isEmpty() ? QStringLiteral("Anamnese") : formTitle;
      else
        s.title = QStringLiteral("Weitere Fragen");
      out << s;
      runGroup = g;
    }
    out.last().fieldIndexes << i;
  }
  return out;
}

QString rendererLabel(const AnamnesisField& field) {
  if (field.required && field.type != AnamnesisFieldType::info) return field.label + QStringLiteral(" *");
  return field.label;
}

std::optional<std::pair<QString, QString>> splitTableLabel(const QString& label) {
  static const QString dash = QStringLiteral(" – ");
  const int at = label.indexOf(dash);
  // Covers both a missing dash (-1) and a label that starts with it (0), which has no row name. "A
  // – B – C" splits into "A" and "B – C".
  if (at <= 0) return std::nullopt;
  const QString row = label.left(at);
  const QString column = label.mid(at + dash.size());
  // Trimming only serves the blank check; the parts are returned with their spaces, so titles
  // differing in spaces are different rows.
  if (row.trimmed().isEmpty() || column.trimmed().isEmpty()) return std::nullopt;
  return std::make_pair(row, column);
}

std::optional<FieldTable> fieldTableAt(const QList<AnamnesisField>& fields, int start) {
  QList<FieldTableRow> rows;
  QList<QStringList> columns;
  for (int i = start; i < fields.size(); ++i) {
    const AnamnesisField& f = fields[i];
    if (f.type != AnamnesisFieldType::text && f.type != AnamnesisFieldType::number) break;
    const auto parts = splitTableLabel(f.label);
    if (!parts) break;
    // Only the last row is compared: a title that comes back after another one opens a new row.
    // `rows` and `columns` grow together, so one index fits both.
    if (rows.isEmpty() || rows.last().title != parts->first) {
      rows.append(FieldTableRow{parts->first, {}});
      columns.append(QStringList{});
    }
    // A copy keeps the question's id and type for the answer control, while its label shrinks to
    // the column name.
    AnamnesisField cell = f;
    cell.label = parts->second;
    rows.last().fields << cell;
    columns.last() << parts->second;
  }
  // Rows with the first row's columns; the first that differs ends the table.
  int taken = 0;
  while (taken < rows.size() && columns[taken] == columns.first()) ++taken;
  // The row count is tested first, which keeps `columns.first()` from running on an empty list.
  // Rows A(1,2), B(1,2), C(1,3) give taken = 2 and a question count of 4, leaving both C questions
  // outside the table.
  if (taken < 2 || columns.first().size() < 2) return std::nullopt;
  FieldTable table;
  table.rows = rows.first(taken);
  for (const FieldTableRow& r : table.rows) table.questionCount += r.fields.size();
  return table;
}

int optionGridMaxColumns(int optionCount, bool compact) {
  if (!compact) return 2;
  // Up to four options fit side by side, five or more wrap at three; the lower bound of 1 keeps an
  // empty option list from giving zero columns.
  return optionCount > 4 ? 3 : std::max(1, optionCount);
}

double optionGridMinCellWidth(bool compact) { return compact ? 110 : 200; }

Json optionTapAnswer(const Json& answer, const QString& option, bool multi) {
  const Json tapped(toStd(option));
  if (!multi) return answer == tapped ? Json() : tapped;
  // The list is rebuilt rather than edited: the other options keep their order, and every copy of
  // the tapped one is dropped.
  Json next = Json::array();
  bool had = false;
  if (answer.is_array())
    for (const Json& x : answer) {
      if (x == tapped)
        had = true;
      else
        next.push_back(x);
    }
  if (!had) next.push_back(tapped);
  return next;
}

namespace {

bool drawingHasPoints(const Json& answer) {
  if (!answer.is_object()) return false;
  const auto it = answer.find("strokes");
  if (it == answer.end() || !it->is_array()) return false;
  for (const Json& stroke : *it)
    if (stroke.is_array() && !stroke.empty()) return true;
  return false;
}

bool nonBlankText(const Json& v) {
  if (v.is_null()) return false;
  // A value that is not a string is judged by its text form, since `get<std::string>()` throws on
  // it.
  const QString t = v.is_string() ? fromStd(v.get<std::string>()) : jsonValueText(v);
  return !t.trimmed().isEmpty();
}

}  // namespace

bool questionAnswered(const AnamnesisField& field, const std::optional<QString>& text, const Json& answer) {
  switch (field.type) {
    case AnamnesisFieldType::text:
    case AnamnesisFieldType::textarea:
    case AnamnesisFieldType::number: return text && !text->trimmed().isEmpty();
    // "Nein" is stored as false and counts as an answer, so the type is tested and not the value.
    case AnamnesisFieldType::yesno: return answer.is_boolean();
    case AnamnesisFieldType::select:
    case AnamnesisFieldType::date: return nonBlankText(answer);
    case AnamnesisFieldType::multiselect: return answer.is_array() && !answer.empty();
    case AnamnesisFieldType::drawing: return drawingHasPoints(answer);
    case AnamnesisFieldType::info: return false;
  }
  return false;
}

AnswerProgress answerProgress(const QList<AnamnesisField>& fields, const QMap<QString, QString>& texts,
                              const QMap<QString, Json>& answers) {
  AnswerProgress p;
  for (const AnamnesisField& f : fields) {
    if (f.type == AnamnesisFieldType::info) continue;
    ++p.counted;
    // A question without an entry in `texts` gets no text at all and counts as unanswered, just
    // like a blank one.
    const std::optional<QString> text = texts.contains(f.id) ? std::optional<QString>(texts.value(f.id)) : std::nullopt;
    if (questionAnswered(f, text, answers.value(f.id, Json()))) ++p.answered;
  }
  return p;
}

QString answerProgressText(const AnswerProgress& progress, bool filledWording) {
  return filledWording ? QStringLiteral("%1 von %2 ausgefüllt").arg(progress.answered).arg(progress.counted)
                       : QStringLiteral("%1 / %2 beantwortet").arg(progress.answered).arg(progress.counted);
}

bool fieldGroupWide(double availableWidth) {
  if (std::isnan(availableWidth)) return false;
  return std::isinf(availableWidth) || availableWidth >= 520;
}

}  // namespace tolvane::records
