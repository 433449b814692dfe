#pragma once
// A screen's source of every row of one entity, held without keeping the
// repository alive: once the repository has gone (sign-out, a test's end),
// the source answers an empty stream.

#include "data/repositories/EntityRepository.h"

#include <functional>
#include <memory>

namespace tolvane {

template <class T>
std::function<Stream<QList<T>>()> watchAllWhileAlive(std::weak_ptr<EntityRepository> repository) {
  return [repository] {
    if (auto r = repository.lock()) return r->template watchAll<T>();
    return Stream<QList<T>>::empty();
  };
}

}  // namespace tolvane
