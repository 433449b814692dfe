#pragma once
// ServiceLocator: the one registry of the application's services. Each
// service is registered once at start-up, in the order the system builds
// them (a service may fetch those registered before it), and fetched by its
// type where it is needed, so that no constructor has to pass it along.
//
// - registerSingleton<T>(instance): the given object.
// - registerLazySingleton<T>(factory): the factory runs once, at the first get.
// - registerFactory<T>(factory): a new object on every get.
// - get<T>() throws ServiceNotRegistered naming the type when T is missing.
// - reset() disposes in reverse order of registration: the dispose callback
//   of a registration (if any) runs, then the locator drops its object, and
//   the registration is removed; a lazy singleton never fetched is not
//   created. A dispose callback may still get services registered before its
//   own.
//
// A service is registered under the type it is fetched by, which may be a
// base class of the object: registerSingleton<Base>(std::make_shared<Impl>()).
// Objects are held by shared_ptr; whoever keeps one from get<T>() past reset()
// keeps it alive. Tests build their own locator; the application uses
// `ServiceLocator::instance()`. UI thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace tolvane {

class ServiceLocatorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ServiceNotRegistered : public ServiceLocatorError {
 public:
  using ServiceLocatorError::ServiceLocatorError;
};

class ServiceLocator {
 public:
  template <class T>
  using Factory = std::function<std::shared_ptr<T>()>;
  template <class T>
  using Dispose = std::function<void(T&)>;

  ServiceLocator();
  // Resets.
  ~ServiceLocator();
  ServiceLocator(const ServiceLocator&) = delete;
  ServiceLocator& operator=(const ServiceLocator&) = delete;

  // The process-wide locator of the application.
  static ServiceLocator& instance();

  // A second registration of the same type throws ServiceLocatorError.
  template <class T>
  void registerSingleton(std::shared_ptr<T> object, std::type_identity_t<Dispose<T>> dispose = {}) {
    if (!object) throw ServiceLocatorError("ServiceLocator: null singleton for " + typeName(typeid(T)));
    add(typeid(T), Kind::Singleton, std::shared_ptr<void>(std::move(object)), {}, erase(std::move(dispose)));
  }
  template <class T>
  void registerSingleton(std::unique_ptr<T> object, std::type_identity_t<Dispose<T>> dispose = {}) {
    registerSingleton<T>(std::shared_ptr<T>(std::move(object)), std::move(dispose));
  }
  template <class T>
  void registerLazySingleton(std::type_identity_t<Factory<T>> factory,
                             std::type_identity_t<Dispose<T>> dispose = {}) {
    add(typeid(T), Kind::Lazy, nullptr, erase(std::move(factory)), erase(std::move(dispose)));
  }
  template <class T>
  void registerFactory(std::type_identity_t<Factory<T>> factory) {
    add(typeid(T), Kind::Factory, nullptr, erase(std::move(factory)), {});
  }

  // The object registered for T (created now for a lazy singleton on its
  // first get, or a new one for a factory).
  template <class T>
  std::shared_ptr<T> get() {
    return std::static_pointer_cast<T>(resolve(typeid(T)));
  }
  template <class T>
  bool isRegistered() const {
    return index_.count(std::type_index(typeid(T))) > 0;
  }
  // Whether the object of a singleton or lazy singleton exists.
  template <class T>
  bool isCreated() const {
    return created(typeid(T));
  }

  void reset();
  std::size_t registrationCount() const { return entries_.size(); }

  // The readable name of a type ("tolvane::ToastService").
  static std::string typeName(const std::type_info& type);

 private:
  enum class Kind { Singleton, Lazy, Factory };
  using ErasedFactory = std::function<std::shared_ptr<void>()>;
  using ErasedDispose = std::function<void(void*)>;
  struct Entry {
    std::type_index type;
    Kind kind;
    std::shared_ptr<void> object;
    ErasedFactory factory;
    ErasedDispose dispose;
    bool creating = false;
  };

  template <class T>
  static ErasedFactory erase(Factory<T> f) {
    if (!f) return {};
    return [f = std::move(f)]() -> std::shared_ptr<void> { return std::shared_ptr<void>(f()); };
  }
  template <class T>
  static ErasedDispose erase(Dispose<T> d) {
    if (!d) return {};
    return [d = std::move(d)](void* p) { d(*static_cast<T*>(p)); };
  }

  void add(const std::type_info& type, Kind kind, std::shared_ptr<void> object, ErasedFactory factory,
           ErasedDispose dispose);
  std::shared_ptr<void> resolve(const std::type_info& type);
  bool created(const std::type_info& type) const;

  std::vector<Entry> entries_;  // registration order
  std::unordered_map<std::type_index, std::size_t> index_;
};

}  // namespace tolvane
