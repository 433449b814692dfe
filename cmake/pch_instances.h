#pragma once
// Template instances that nearly every file of this code base uses, defined
// once in the precompiled header (clang builds with TOLVANE_PCH_CODE): their
// code is compiled once into the header's own object, and no other object
// carries a copy. Measured on the sanitizer build, these were the largest
// copies: the JSON value and its serializer (in about a hundred objects
// each), Qt's string lists and the lists of numbers. Only classes of outside
// libraries belong here, whose every member compiles for these arguments.
#include <QList>
#include <QString>
#include <coroutine>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

template class nlohmann::basic_json<nlohmann::ordered_map>;
template class nlohmann::detail::serializer<nlohmann::ordered_json>;
template class std::vector<nlohmann::ordered_json>;
template struct nlohmann::ordered_map<std::string, nlohmann::ordered_json>;

template class QList<QString>;
template struct QArrayDataPointer<QString>;
template struct QtPrivate::QMovableArrayOps<QString>;
template struct QtPrivate::QGenericArrayOps<QString>;
template class QList<qint64>;
template class QList<int>;
template class std::vector<std::coroutine_handle<>>;
