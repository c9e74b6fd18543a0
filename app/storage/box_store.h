#pragma once
// The process-wide set of open boxes and registered record adapters. Opening a box that is
// already open yields the same box.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "storage/box.h"

namespace quelmor::storage {

class BoxNotOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BoxStore {
 public:
  // The one store of the process. It is never destroyed, so boxes stay usable until the process
  // ends, whatever the order of other static destructors.
  static BoxStore& instance();

  BoxStore();
  void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);

  // Opens the box, or returns it when it is open already. Recovery is told to the reporter.
  Box& openBox(const std::string& name, const std::filesystem::path& folder,
               const BoxCipher& cipher, BoxReporter& reporter = developerLogBoxReporter());
  // The same with the box's lock, which the caller took already (Box::open); it is let go of when
  // the box is open already or cannot be opened.
  Box& openBox(const std::string& name, const std::filesystem::path& folder,
               const BoxCipher& cipher, std::unique_ptr<platform::ExclusiveFileLock> heldLock,
               BoxReporter& reporter = developerLogBoxReporter());
  // The open box; throws BoxNotOpenError when it is not open.
  Box& box(const std::string& name);
  bool isBoxOpen(const std::string& name) const;
  // Closes the box (files closed, lock let go of) and forgets it.
  void closeBox(const std::string& name);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<AdapterRegistry> adapters_;
  std::map<std::string, std::unique_ptr<Box>> boxes_;  // by lower-case name
};

}  // namespace quelmor::storage
