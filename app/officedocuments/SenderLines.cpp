/*
 * Converts between a practice's address fields and its sender lines. Blank fields count as missing
 * in both directions: they give way to sample text when lines are built and stay unset when a line
 * is parsed.
 */
#include "officedocuments/SenderLines.h"

#include <QRegularExpression>
#include <QStringList>

namespace tolvane::officedocs {

namespace {

QString trimmed(const std::optional<QString>& v) { return v ? v->trimmed() : QString(); }

// A blank part adds no stray space: a street without house number yields just the street.
QString joined(const std::optional<QString>& a, const std::optional<QString>& b) {
  QStringList parts;
  if (const QString x = trimmed(a); !x.isEmpty()) parts << x;
  if (const QString y = trimmed(b); !y.isEmpty()) parts << y;
  return parts.join(QLatin1Char(' '));
}

std::optional<QString> nonEmpty(const QString& v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); }

}  // namespace

QString senderNameLine(const Office& office) {
  const QString name = trimmed(office.name);
  return name.isEmpty() ? QStringLiteral("Ihre Praxis") : name;
}

QString senderStreetLine(const Office& office) {
  const QString street = joined(office.street, office.houseNumber);
  return street.isEmpty() ? QStringLiteral("Musterstraße 1") : street;
}

QString senderCityLine(const Office& office) {
  const QString city = joined(office.zip, office.city);
  return city.isEmpty() ? QStringLiteral("70173 Stuttgart") : city;
}

Office officeFromSenderLine(const std::optional<QString>& practiceName, const std::optional<QString>& senderLine) {
  static const QRegularExpression separator(QStringLiteral("\\s*[|·]\\s*"));
  QStringList parts = senderLine.value_or(QString()).split(separator);
  // The separator eats only the spaces around it, so the outer ends of the line still need
  // trimming.
  for (QString& p : parts) p = p.trimmed();
  Office office;
  // A given name replaces the first part but does not shift the others; the street is still read
  // from the second.
  if (const QString given = trimmed(practiceName); !given.isEmpty())
    office.name = given;
  else if (!parts.isEmpty())
    office.name = nonEmpty(parts.first());
  if (parts.size() >= 2) office.street = nonEmpty(parts.at(1));
  const QString third = parts.size() >= 3 ? parts.at(2) : QString();
  // The first space divides postal code and city: "12345 Bad Ort" gives "12345" and "Bad Ort",
  // while "Ort" alone is taken as the city.
  if (const qsizetype space = third.indexOf(QLatin1Char(' ')); space >= 0) {
    office.zip = nonEmpty(third.left(space).trimmed());
    office.city = nonEmpty(third.mid(space + 1).trimmed());
  } else {
    office.city = nonEmpty(third);
  }
  return office;
}

}  // namespace tolvane::officedocs
