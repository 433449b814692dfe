#pragma once
// What every text of the AI text service passes on its way: before it is
// sent, the patient's names come out of it; when it comes back, what the
// model likes to wrap around a report (code fences, a title line,
// placeholder lines) goes. Pure functions.

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::examinations {

// Code fences ("```markdown", "```text", "```") removed, the title line of
// a physiotherapy report and every line mentioning a "Freiraum" dropped,
// blank lines kept, the whole trimmed.
QString cleanReportText(const QString& text);

// Every part of the names (split at blanks and hyphens, at least three
// letters long) replaced by "Patient" wherever it stands as a whole word,
// also with a genitive "s", "'s" or "’s"; case does not matter. Longer
// parts go first, so a part inside another name part cannot split it.
QString redactPatientNames(const QString& text, const QList<std::optional<QString>>& names);

}  // namespace tolvane::examinations
