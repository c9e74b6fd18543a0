#pragma once
// A small type-keyed service registry: each registered type has a factory that runs at the first
// request for that type; every later request answers the same instance. Instances live until the
// registry is destroyed (for the process-wide registry: until the process ends).

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace quelmor {

class LocatorError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class ServiceLocator {
 public:
  ServiceLocator() = default;
  ~ServiceLocator() { reset(); }
  ServiceLocator(const ServiceLocator&) = delete;
  ServiceLocator& operator=(const ServiceLocator&) = delete;

  // Registers T with a factory that makes it on first request. Registering a type twice is an
  // error.
  template <class T>
  void registerLazySingleton(std::function<std::unique_ptr<T>()> factory) {
    const std::type_index type(typeid(T));
    if (entries_.count(type)) {
      throw LocatorError(std::string("service registered twice: ") + typeid(T).name());
    }
    Entry entry;
    entry.make = [factory = std::move(factory)]() -> std::shared_ptr<void> {
      return std::shared_ptr<T>(factory());
    };
    entries_.emplace(type, std::move(entry));
    registrationOrder_.push_back(type);
  }

  // The single instance of T, made now if this is the first request. Requesting a type that was
  // never registered, or a type whose factory requests itself, is an error.
  template <class T>
  T& get() {
    const std::type_index type(typeid(T));
    auto it = entries_.find(type);
    if (it == entries_.end()) {
      throw LocatorError(std::string("service not registered: ") + typeid(T).name());
    }
    if (!it->second.instance) {
      if (it->second.creating) {
        throw LocatorError(std::string("service requests itself while being made: ") +
                           typeid(T).name());
      }
      it->second.creating = true;
      std::shared_ptr<void> made;
      try {
        made = it->second.make();
      } catch (...) {
        entries_.at(type).creating = false;
        throw;
      }
      Entry& entry = entries_.at(type);
      entry.creating = false;
      if (!made) throw LocatorError(std::string("factory made nothing: ") + typeid(T).name());
      entry.instance = std::move(made);
      creationOrder_.push_back(type);
    }
    return *static_cast<T*>(it->second.instance.get());
  }

  template <class T>
  bool isRegistered() const {
    return entries_.count(std::type_index(typeid(T))) != 0;
  }

  // Whether T's instance has been made (the registrations are lazy).
  template <class T>
  bool isCreated() const {
    auto it = entries_.find(std::type_index(typeid(T)));
    return it != entries_.end() && it->second.instance != nullptr;
  }

  // The registered types in registration order.
  const std::vector<std::type_index>& registrationOrder() const { return registrationOrder_; }

  // Destroys the instances, last made first, and forgets every registration. The program never
  // does this; tests start each case from an empty registry.
  void reset() {
    for (auto it = creationOrder_.rbegin(); it != creationOrder_.rend(); ++it) {
      auto entry = entries_.find(*it);
      if (entry != entries_.end()) entry->second.instance.reset();
    }
    creationOrder_.clear();
    registrationOrder_.clear();
    entries_.clear();
  }

 private:
  struct Entry {
    std::function<std::shared_ptr<void>()> make;
    std::shared_ptr<void> instance;
    bool creating = false;
  };

  std::unordered_map<std::type_index, Entry> entries_;
  std::vector<std::type_index> registrationOrder_;
  std::vector<std::type_index> creationOrder_;
};

}  // namespace quelmor
