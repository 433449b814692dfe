#pragma once
// The read models hand out lists either of plain items or of shared
// immutable items. The rules work on one item at a time; `itemOf` gives the
// item behind either element form, so list-level helpers are written once.

#include <memory>
#include <type_traits>

namespace tolvane {

template <class T>
const T& itemOf(const T& item) {
  return item;
}
template <class T>
const T& itemOf(const std::shared_ptr<const T>& item) {
  return *item;
}
template <class T>
const T& itemOf(const std::shared_ptr<T>& item) {
  return *item;
}

// The item type behind a list's elements.
template <class List>
using ItemOf = std::remove_cvref_t<decltype(itemOf(*std::declval<const List&>().begin()))>;

}  // namespace tolvane
