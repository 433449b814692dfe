#pragma once
// How often the patient should come, read out of the request text
// («2x pro Woche», «alle 14 Tage», «jede zweite Woche»), and which
// frequency the finder uses: chosen by hand, then read from the text, then
// the patient's stored one, then once a week.

#include "model/FeatureEnums.h"

#include <QString>

#include <optional>

namespace tolvane {

// Lower case, "ä ö ü ß" as "ae oe ue ss", whitespace runs as one blank,
// trimmed.
QString normalizeWishText(const QString& text);
// The normalised text without its frequency phrases, so that a frequency
// alone never sends a wish to the AI.
QString stripFrequencyPhrases(const QString& text);

std::optional<AppointmentFrequency> parseFrequencyWish(const QString& text);
// "ein"/"eins" 1, "zwei"/"zweite" 2, "drei"/"dritte" 3, "vier" 4, "fuenf" 5,
// else a decimal integer; none for anything else.
std::optional<qint64> numberWordValue(const QString& captured);

// The frequency in force: by hand, then from the text, then stored, then
// weeklyOnce.
AppointmentFrequency effectiveFrequency(std::optional<AppointmentFrequency> byHand,
                                        std::optional<AppointmentFrequency> fromText,
                                        std::optional<AppointmentFrequency> stored);

// "add_appt_frequency_<patient id>".
QString frequencyPreferenceKey(qint64 patientId);
// The stored value name read back; weeklyOnce for none or an unknown name.
AppointmentFrequency storedFrequencyOrDefault(const std::optional<QString>& stored);

}  // namespace tolvane
