#pragma once
// Column groups that more than one table carries, read and written in one
// place so that the tables keep the same rules for them.

#include "core/JsonRead.h"

namespace tolvane::sharedcolumns {

// A Heilpraktiker fee line, on an appointment or in a service block: the fee
// schedule, the position and its name, the price, whether it is an analogue
// position, its place in the list and the deleted flag. A line the backend
// sends without one of them still reads.
template <class Line>
void readFeeLine(const RowReader& r, Line& line) {
  line.type = r.lenientText("type");
  line.code = r.lenientText("code");
  line.name = r.lenientText("name");
  line.priceCents = r.int6("price_cents", 0);
  line.isAnalog = r.boolOr("is_analog", false);
  line.sortOrder = r.int6("sort_order", 0);
  line.deleted = r.boolOr("deleted", false);
}

template <class Line>
void writeFeeLine(const Line& line, Json& m) {
  m["type"] = toJsonValue(line.type);
  m["code"] = toJsonValue(line.code);
  m["name"] = toJsonValue(line.name);
  m["price_cents"] = line.priceCents;
  m["is_analog"] = line.isAnalog;
  m["sort_order"] = line.sortOrder;
  m["deleted"] = line.deleted;
}

// A named entry of an office's list (a room, a service block): the id, the
// name it cannot do without, the office and the deleted flag.
template <class Entry>
Entry readNamedEntry(const RowReader& r) {
  Entry e;
  e.id = r.int2("id");
  e.name = r.textRequired("name");
  e.officeId = r.int1("office_id");
  e.deleted = r.boolOr("deleted", false);
  return e;
}

template <class Entry>
Json writeNamedEntry(const Entry& e) {
  Json m = Json::object();
  m["id"] = jsonOrNull(e.id);
  m["name"] = toJsonValue(e.name);
  m["office_id"] = e.officeId;
  m["deleted"] = e.deleted;
  return m;
}

}  // namespace tolvane::sharedcolumns
