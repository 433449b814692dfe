/*
 * Turns JSON values into readable or compact text, and reads JSON text back under a nesting limit.
 * Both parse functions pass through parseUtf8, which counts brackets before the parser runs, so a
 * text nested too deep never becomes a value. A refused read comes back as an empty optional or a
 * discarded value, not as an exception. The readable form and identicalJson call themselves for
 * each nested value, so their stack use grows with the depth let in here.
 */
#include "core/Json.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <string_view>

namespace tolvane {
namespace {

QString doubleText(double d) {
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // Zero is settled before the range test: it lies below 1e-6 and would otherwise come out in
  // exponent form.
  if (d == 0) return std::signbit(d) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
  char buf[64];
  const double a = std::fabs(d);
  // to_chars without a precision gives the shortest digits that read back as the same double. 1e20
  // becomes a 1 with twenty zeros and then ".0", while 1e21 takes the exponent form below.
  if (a >= 1e-6 && a < 1e21) {
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    if (!s.contains(QLatin1Char('.'))) s += QStringLiteral(".0");
    return s;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  QString s = QString::fromLatin1(buf, int(r.ptr - buf));
  // "1e+21" / "1.5e-7": no zero padding of the exponent.
  const int e = s.indexOf(QLatin1Char('e'));
  QString mant = s.left(e);
  QString exp = s.mid(e + 1);
  // to_chars writes a sign for positive exponents too, so the first character is never a digit.
  // "1.5e-07" splits into "1.5", '-' and "07", which is cut to "7".
  QChar sign = exp.at(0);
  QString digits = exp.mid(1);
  while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
  return mant + QLatin1Char('e') + sign + digits;
}

}  // namespace

// Texts inside lists and maps get no quotes, so ["a, b"] and ["a", "b"] both read "[a, b]": the
// result is not meant for parsing back.
QString jsonValueText(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::string: return QString::fromStdString(v.get_ref<const std::string&>());
    case Json::value_t::boolean: return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer: return QString::number(v.get<qint64>());
    case Json::value_t::number_unsigned: return QString::number(v.get<quint64>());
    case Json::value_t::number_float: return doubleText(v.get<double>());
    case Json::value_t::array: {
      QStringList parts;
      for (const auto& e : v) parts << jsonValueText(e);
      return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Json::value_t::object: {
      QStringList parts;
      for (auto it = v.begin(); it != v.end(); ++it) {
        parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + jsonValueText(it.value());
      }
      return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    // Binary and discarded values give an empty text.
    default: return QString();
  }
}

// dump throws on a string that is not valid UTF-8, and writes NaN and infinities as null.
QString jsonText(const Json& v) { return QString::fromStdString(v.dump()); }

namespace {

// Whether lists and maps nest deeper than `maxDepth`, counted outside
// strings. Only the brackets matter: malformed text is refused by the parser.
bool nestsDeeperThan(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so that an escaped quote does not end the string and let
      // brackets inside it count.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With maxDepth 2, [[1]] passes and the third bracket of [[[1]]] stops the scan.
      if (++depth > maxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<Json> parseUtf8(std::string_view text, int maxDepth) {
  if (nestsDeeperThan(text, maxDepth)) return std::nullopt;
  Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace

std::optional<Json> parseJsonText(const QString& text, int maxDepth) {
  // Named so that the bytes outlive the view handed to parseUtf8.
  const std::string utf8 = text.toStdString();
  return parseUtf8(utf8, maxDepth);
}

std::optional<Json> parseJsonBytes(const QByteArray& utf8, int maxDepth) {
  return parseUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())), maxDepth);
}

bool identicalJson(const Json& a, const Json& b) {
  // A parsed 1 is held as unsigned and Json(qint64(1)) as signed, so those two already differ
  // here.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::number_float: {
      const double x = a.get<double>();
      const double y = b.get<double>();
      // NaN equals nothing, so a value holding one is not identical even to itself.
      return x == y && std::signbit(x) == std::signbit(y);
    }
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (!identicalJson(a[i], b[i])) return false;
      return true;
    }
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      // Keys are compared place by place; the equal sizes checked above keep y from running past
      // its end.
      for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (x.key() != y.key() || !identicalJson(x.value(), y.value())) return false;
      return true;
    }
    default: return a == b;
  }
}

Json parseJsonOrDiscarded(const QByteArray& utf8) {
  return parseJsonBytes(utf8).value_or(Json(Json::value_t::discarded));
}

Json parseJsonOrDiscarded(const QString& text) {
  return parseJsonText(text).value_or(Json(Json::value_t::discarded));
}

}  // namespace tolvane
