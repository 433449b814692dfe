/*
 * Exercises ServiceLocator with small services that write their creation and destruction into a
 * shared Journal. The tests register ready instances, lazy singletons and factories, fetch them by
 * type and compare the journal with the expected order. They also cover failing and self-dependent
 * factories, double registration, and the teardown by reset or by the destructor, which runs
 * backwards through the registrations.
 */
#include "core/ServiceLocator.h"

#include "core/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvane;

namespace {

struct Journal {
  std::vector<std::string> lines;
};

// Keeps a reference to the journal and writes to it even while being destroyed. The tests
// therefore declare the Journal before the locator, so that it is still alive when the locator
// lets go of its services.
struct Named {
  Named(Journal& j, std::string n) : journal(j), name(std::move(n)) { journal.lines.push_back("create " + name); }
  virtual ~Named() { journal.lines.push_back("destroy " + name); }
  Journal& journal;
  std::string name;
};

// This and the next three types add nothing to Named. They exist because the locator tells
// services apart by type.
struct Toasts : Named {
  using Named::Named;
};
struct Database : Named {
  using Named::Named;
};
struct Repository : Named {
  using Named::Named;
};
struct AddressLookup : Named {
  using Named::Named;
};

struct Greeter {
  virtual ~Greeter() = default;
  virtual std::string greet() const = 0;
};
struct GermanGreeter : Greeter {
  std::string greet() const override { return "Hallo"; }
};

TEST(ServiceLocator, SingletonGivesTheRegisteredInstance) {
  Journal j;
  ServiceLocator sl;
  auto toasts = std::make_shared<Toasts>(j, "toasts");
  sl.registerSingleton(toasts);
  EXPECT_TRUE(sl.isRegistered<Toasts>());
  EXPECT_TRUE(sl.isCreated<Toasts>());
  EXPECT_EQ(sl.get<Toasts>(), toasts);
  EXPECT_EQ(sl.get<Toasts>(), sl.get<Toasts>());
}

TEST(ServiceLocator, RegistersUnderABaseType) {
  ServiceLocator sl;
  // The explicit template argument decides the key. The lookup goes by that type alone, so the
  // concrete class stays unregistered.
  sl.registerSingleton<Greeter>(std::make_shared<GermanGreeter>());
  EXPECT_TRUE(sl.isRegistered<Greeter>());
  EXPECT_FALSE(sl.isRegistered<GermanGreeter>());
  EXPECT_EQ(sl.get<Greeter>()->greet(), "Hallo");
}

TEST(ServiceLocator, AUniquePtrSingletonIsOwned) {
  Journal j;
  {
    ServiceLocator sl;
    sl.registerSingleton(std::make_unique<Toasts>(j, "toasts"));
    EXPECT_EQ(sl.get<Toasts>()->name, "toasts");
  }
  EXPECT_EQ(j.lines, (std::vector<std::string>{"create toasts", "destroy toasts"}));
}

TEST(ServiceLocator, LazySingletonIsCreatedOnceOnTheFirstGet) {
  Journal j;
  ServiceLocator sl;
  int calls = 0;
  sl.registerLazySingleton<Database>([&] {
    ++calls;
    return std::make_shared<Database>(j, "db");
  });
  EXPECT_TRUE(sl.isRegistered<Database>());
  EXPECT_FALSE(sl.isCreated<Database>());
  EXPECT_EQ(calls, 0);
  auto first = sl.get<Database>();
  auto second = sl.get<Database>();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(sl.isCreated<Database>());
}

TEST(ServiceLocator, LazyFactoryMayFetchOtherServices) {
  Journal j;
  ServiceLocator sl;
  sl.registerLazySingleton<Database>([&] { return std::make_shared<Database>(j, "db"); });
  // The factory calls back into the locator while the outer get is still running, so get must
  // allow nested calls. The journal shows the database finished before the repository.
  sl.registerLazySingleton<Repository>([&] {
    auto db = sl.get<Database>();
    return std::make_shared<Repository>(j, "repo on " + db->name);
  });
  EXPECT_EQ(sl.get<Repository>()->name, "repo on db");
  EXPECT_EQ(j.lines, (std::vector<std::string>{"create db", "create repo on db"}));
}

TEST(ServiceLocator, AFailingLazyFactoryIsTriedAgainNextTime) {
  ServiceLocator sl;
  int calls = 0;
  sl.registerLazySingleton<GermanGreeter>([&]() -> std::shared_ptr<GermanGreeter> {
    // The first call throws, and the failure isn't remembered: the second get runs the factory
    // again, which makes two calls.
    if (++calls == 1) throw std::runtime_error("not yet");
    return std::make_shared<GermanGreeter>();
  });
  EXPECT_THROW(sl.get<GermanGreeter>(), std::runtime_error);
  EXPECT_EQ(sl.get<GermanGreeter>()->greet(), "Hallo");
  EXPECT_EQ(calls, 2);
}

TEST(ServiceLocator, ALazySingletonThatNeedsItselfFailsClearly) {
  ServiceLocator sl;
  sl.registerLazySingleton<GermanGreeter>([&] {
    // Asks for the very service being built. The locator has to notice this, or the calls would
    // nest until the stack ran out.
    sl.get<GermanGreeter>();
    return std::make_shared<GermanGreeter>();
  });
  try {
    sl.get<GermanGreeter>();
    FAIL() << "no error";
  } catch (const ServiceLocatorError& e) {
    EXPECT_NE(std::string(e.what()).find("GermanGreeter"), std::string::npos) << e.what();
  }
}

TEST(ServiceLocator, FactoryGivesANewInstanceOnEveryGet) {
  Journal j;
  ServiceLocator sl;
  int n = 0;
  sl.registerFactory<AddressLookup>([&] { return std::make_shared<AddressLookup>(j, "lookup " + std::to_string(++n)); });
  // Both instances are held at once, so the second can't reuse the address of the first and the
  // pointer comparison means something.
  auto a = sl.get<AddressLookup>();
  auto b = sl.get<AddressLookup>();
  EXPECT_NE(a, b);
  EXPECT_EQ(a->name, "lookup 1");
  EXPECT_EQ(b->name, "lookup 2");
  // The locator keeps no instance made by a factory, so the type doesn't count as created even
  // after two gets.
  EXPECT_FALSE(sl.isCreated<AddressLookup>());
}

TEST(ServiceLocator, GetOfAMissingTypeThrowsNamingIt) {
  ServiceLocator sl;
  EXPECT_FALSE(sl.isRegistered<Toasts>());
  try {
    sl.get<GermanGreeter>();
    FAIL() << "no error";
  } catch (const ServiceNotRegistered& e) {
    EXPECT_NE(std::string(e.what()).find("GermanGreeter"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("no service registered"), std::string::npos) << e.what();
  }
}

TEST(ServiceLocator, ASecondRegistrationOfATypeThrows) {
  ServiceLocator sl;
  sl.registerSingleton(std::make_shared<GermanGreeter>());
  EXPECT_THROW(sl.registerSingleton(std::make_shared<GermanGreeter>()), ServiceLocatorError);
  EXPECT_THROW(sl.registerFactory<GermanGreeter>([] { return std::make_shared<GermanGreeter>(); }),
               ServiceLocatorError);
  // The rejected registrations, one of the same kind and one of another, leave the first in place.
  EXPECT_EQ(sl.registrationCount(), 1u);
}

TEST(ServiceLocator, ResetDisposesInReverseOrderOfRegistration) {
  Journal j;
  ServiceLocator sl;
  // Builds a dispose callback that notes its label. The label is captured by value because the
  // parameter is gone when the callback runs, and auto& lets one helper serve different types.
  auto dispose = [&](const char* what) { return [&j, what](auto&) { j.lines.push_back(std::string("dispose ") + what); }; };
  sl.registerSingleton(std::make_shared<Toasts>(j, "toasts"), dispose("toasts"));
  sl.registerLazySingleton<Database>([&] { return std::make_shared<Database>(j, "db"); }, dispose("db"));
  sl.registerLazySingleton<Repository>([&] { return std::make_shared<Repository>(j, "repo"); });
  // Is never fetched, so neither its factory nor its dispose callback may run, and reset must not
  // create it just to dispose of it.
  sl.registerLazySingleton<AddressLookup>([&] { return std::make_unique<AddressLookup>(j, "never"); },
                                          [&](AddressLookup&) { j.lines.push_back("dispose never"); });
  // Created in another order than registered.
  sl.get<Repository>();
  sl.get<Database>();
  // Drops the creation lines, so that the comparison covers the teardown alone.
  j.lines.clear();
  sl.reset();
  // The repository was registered after the other two created services and goes first, without a
  // dispose line as it has no callback. For the others the callback runs before the destructor,
  // while the object is still whole.
  EXPECT_EQ(j.lines, (std::vector<std::string>{"destroy repo", "dispose db", "destroy db", "dispose toasts",
                                               "destroy toasts"}));
  EXPECT_EQ(sl.registrationCount(), 0u);
  EXPECT_FALSE(sl.isRegistered<Toasts>());
  // The locator is usable again.
  sl.registerSingleton(std::make_shared<GermanGreeter>());
  EXPECT_TRUE(sl.isRegistered<GermanGreeter>());
}

TEST(ServiceLocator, ADisposeCallbackCanStillReachEarlierServices) {
  Journal j;
  ServiceLocator sl;
  sl.registerSingleton(std::make_shared<Database>(j, "db"));
  std::string seen;
  sl.registerSingleton(std::make_shared<Repository>(j, "repo"), [&](Repository&) {
    seen = sl.get<Database>()->name;
    // The service's own registration is already gone when its callback runs, while the database,
    // registered earlier, is still there to be fetched.
    EXPECT_FALSE(sl.isRegistered<Repository>());
  });
  sl.reset();
  EXPECT_EQ(seen, "db");
}

TEST(ServiceLocator, AFailingDisposeIsLoggedAndResetGoesOn) {
  Journal j;
  LogCapture logs;
  ServiceLocator sl;
  sl.registerSingleton(std::make_shared<Database>(j, "db"));
  // The repository is disposed of first, so the destroyed database proves that reset carried on
  // after the exception.
  sl.registerSingleton(std::make_shared<Repository>(j, "repo"),
                       [](Repository&) { throw std::runtime_error("stuck"); });
  sl.reset();
  EXPECT_EQ(j.lines.back(), "destroy db");
  ASSERT_EQ(logs.lines().size(), 1);
  EXPECT_TRUE(logs.lines()[0].startsWith(QStringLiteral("❌ ServiceLocator: disposing"))) << logs.lines()[0].toStdString();
  EXPECT_TRUE(logs.lines()[0].contains(QStringLiteral("stuck")));
}

TEST(ServiceLocator, DestructionResets) {
  Journal j;
  {
    ServiceLocator sl;
    sl.registerSingleton(std::make_shared<Toasts>(j, "toasts"));
    sl.registerSingleton(std::make_shared<Database>(j, "db"));
  }
  EXPECT_EQ(j.lines, (std::vector<std::string>{"create toasts", "create db", "destroy db", "destroy toasts"}));
}

TEST(ServiceLocator, OneProcessWideInstance) {
  EXPECT_EQ(&ServiceLocator::instance(), &ServiceLocator::instance());
  // The name is the readable C++ one with its namespace, as the error messages need it, not the
  // raw string from typeid.
  EXPECT_EQ(ServiceLocator::typeName(typeid(Greeter)), "(anonymous namespace)::Greeter");
}

}  // namespace
