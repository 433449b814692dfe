/*
 * Stores type-erased registrations in a vector, in order, with a map from each type to its
 * position there. The header's templates erase the types and end up in add() or resolve(), which
 * either returns the stored object or runs a factory. Positions stay valid because entries are
 * appended and removed only at the back, which also gives reset() its reverse order.
 */
#include "core/ServiceLocator.h"

#include "core/Log.h"

#include <cxxabi.h>

#include <cstdlib>

namespace tolvane {

ServiceLocator::ServiceLocator() = default;

ServiceLocator::~ServiceLocator() { reset(); }

ServiceLocator& ServiceLocator::instance() {
  static ServiceLocator locator;
  return locator;
}

namespace {

std::string demangle(const char* mangled) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? std::string(demangled) : std::string(mangled);
  // __cxa_demangle allocates its result with malloc, so it is released with free, which accepts
  // the null left by a failure.
  std::free(demangled);
  return name;
}

}  // namespace

std::string ServiceLocator::typeName(const std::type_info& type) { return demangle(type.name()); }

void ServiceLocator::add(const std::type_info& type, Kind kind, std::shared_ptr<void> object,
                         ErasedFactory factory, ErasedDispose dispose) {
  const std::type_index key(type);
  if (index_.count(key) > 0) throw ServiceLocatorError("ServiceLocator: " + typeName(type) + " is already registered");
  if (kind != Kind::Singleton && !factory)
    throw ServiceLocatorError("ServiceLocator: empty factory for " + typeName(type));
  entries_.push_back(Entry{key, kind, std::move(object), std::move(factory), std::move(dispose)});
  index_.emplace(key, entries_.size() - 1);
}

std::shared_ptr<void> ServiceLocator::resolve(const std::type_info& type) {
  auto it = index_.find(std::type_index(type));
  if (it == index_.end())
    throw ServiceNotRegistered("ServiceLocator: no service registered for " + typeName(type));
  const std::size_t i = it->second;
  switch (entries_[i].kind) {
    case Kind::Singleton:
      return entries_[i].object;
    case Kind::Factory: {
      // Runs a copy, because a registration made inside the factory can reallocate entries_ and
      // destroy the stored function during its own call.
      auto factory = entries_[i].factory;  // the factory may register more
      auto object = factory();
      if (!object) throw ServiceLocatorError("ServiceLocator: the factory of " + typeName(type) + " gave nothing");
      return object;
    }
    case Kind::Lazy:
      break;
  }
  if (entries_[i].object) return entries_[i].object;
  // If A's factory gets B and B's factory gets A, the second resolve of A stops here instead of
  // recursing without end.
  if (entries_[i].creating)
    throw ServiceLocatorError("ServiceLocator: " + typeName(type) + " needs itself while it is being created");
  entries_[i].creating = true;
  std::shared_ptr<void> object;
  try {
    auto factory = entries_[i].factory;
    object = factory();
  } catch (...) {
    // Clearing the flag lets a later get try again; the check covers a factory that reset the
    // locator before throwing.
    if (i < entries_.size() && entries_[i].type == std::type_index(type)) entries_[i].creating = false;
    throw;
  }
  // Index again: the factory may have registered further services.
  auto again = index_.find(std::type_index(type));
  if (again == index_.end()) return object;  // reset while creating
  Entry& e = entries_[again->second];
  e.creating = false;
  if (!object) throw ServiceLocatorError("ServiceLocator: the factory of " + typeName(type) + " gave nothing");
  e.object = object;
  return object;
}

// False for a Factory registration even after gets, since its objects are not stored.
bool ServiceLocator::created(const std::type_info& type) const {
  auto it = index_.find(std::type_index(type));
  return it != index_.end() && entries_[it->second].object != nullptr;
}

void ServiceLocator::reset() {
  while (!entries_.empty()) {
    // The entry leaves both containers before its callback runs, so the callback finds its own
    // type unregistered but earlier ones still available.
    Entry e = std::move(entries_.back());
    entries_.pop_back();
    index_.erase(e.type);
    if (e.object && e.dispose) {
      // An exception is caught here so that the remaining entries are still disposed and none
      // escapes the destructor.
      try {
        e.dispose(e.object.get());
      } catch (const std::exception& ex) {
        logf(QStringLiteral("❌ ServiceLocator: disposing %1 failed: %2"), demangle(e.type.name()), ex.what());
      } catch (...) {
        logf(QStringLiteral("❌ ServiceLocator: disposing %1 failed"), demangle(e.type.name()));
      }
    }
    e.object.reset();
  }
}

}  // namespace tolvane
