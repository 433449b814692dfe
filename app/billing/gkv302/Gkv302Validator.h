#pragma once
// The check of a finished §302 interchange on its text alone: character
// set and segment syntax, the interchange and message envelopes with their
// counts and numbering, the processing codes, the segment order of the
// SLGA and SLLA messages and the arithmetic of every case and invoice.
// Every problem becomes a German finding, in the order found; no finding
// means the file passed. Used on fresh and on stored texts, so it depends
// on core, model and the pure co-payment rules only.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// A segment as it stood in the file.
struct Gkv302SegmentRecord {
  QString tag;
  QList<QStringList> elements;  // after the tag, each a list of components
  QString raw;                  // every character up to and including its "'"
  // The component of an element (both counted from 1); empty when absent.
  QString component(int element, int component = 1) const;
};

// Splits the text into segments, reporting characters outside Latin-1, line
// breaks inside a segment, bad tags and a missing final terminator.
QList<Gkv302SegmentRecord> tokenizeGkv302Text(const QString& text, QStringList& findings);

struct Gkv302MessageCheck {
  Gkv302SegmentRecord fkt;
  Gkv302SegmentRecord rec;
  qint64 grossCents = 0;
  qint64 coPaymentCents = 0;
};

// `inner` are the segments between UNH and UNT; `number` as written in UNH.
std::optional<Gkv302MessageCheck> checkSlgaMessage(const QString& number, const QList<Gkv302SegmentRecord>& inner,
                                                   QStringList& findings);
std::optional<Gkv302MessageCheck> checkSllaMessage(const QString& number, const QList<Gkv302SegmentRecord>& inner,
                                                   QStringList& findings);
void compareSlgaWithSlla(const QString& slgaNumber, const Gkv302MessageCheck& slga, const Gkv302MessageCheck& slla,
                         QStringList& findings);

QStringList validateGkv302File(const QString& text);

}  // namespace tolvane
