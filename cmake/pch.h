/*
 * Bundles standard, Qt and JSON headers, and lets output streams print a QString as UTF-8, which
 * PrintTo wraps in double quotes.
 */
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <ostream>

// Readable QString values in test failure messages.
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
