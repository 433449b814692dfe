#pragma once
// Reads the two files of an electronic health card: each holds a GZIP
// compressed XML document behind a short header (2 bytes for the personal
// data, 8 for the insurance data). The XML is decoded by the encoding its
// declaration names (cards write ISO-8859-15 as well as UTF-8) and the
// fields are taken by their local element names. Pure functions.

#include "capture/InsuredPersonData.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace tolvane::capture {

// The largest inflated document accepted: a card file holds a few KB, so a
// stream that inflates beyond this is not one.
inline constexpr qsizetype kMaxCardXmlBytes = 4 * 1024 * 1024;

// The offset `start` first when the GZIP magic 1F 8B stands there, then
// every other offset of the magic in ascending order.
QList<qsizetype> findGzipOffsets(const QByteArray& bytes, qsizetype start);
// The inflated bytes of the GZIP stream beginning at `offset`; none (and a
// log line) when it is no readable stream or inflates beyond the limit.
std::optional<QByteArray> gunzipAt(const QByteArray& bytes, qsizetype offset);
// The XML text decoded by the encoding of its declaration: UTF-8 (the
// default, malformed sequences as U+FFFD), ISO-8859-15 or ISO-8859-1.
QString decodeCardXml(const QByteArray& xml);

// YYYY[MM[DD]] from the digits of the text; a day beyond the month's end
// carries into the next month.
std::optional<QDate> parseCardDate(const std::optional<QString>& text);

std::optional<InsuredPersonData> parsePersonalData(const QByteArray& file);
std::optional<InsuredPersonData> parseInsuranceData(const QByteArray& file);
// The personal and the insurance value merged; either alone; none when
// neither file gave a document.
std::optional<InsuredPersonData> parseCardFiles(const std::optional<QByteArray>& personal,
                                                const std::optional<QByteArray>& insurance);

}  // namespace tolvane::capture
