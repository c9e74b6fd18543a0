#pragma once
// Read and update access to the one enrolment record of the record store.
// opendb() runs once during start-up; afterwards getData() hands out the stored record itself and
// only updateData() changes it.

#include "core/model/user.h"

namespace quelmor {

class DatabaseService {
 public:
  DatabaseService();
  ~DatabaseService();
  DatabaseService(const DatabaseService&) = delete;
  DatabaseService& operator=(const DatabaseService&) = delete;

  // Opens the box "User" in the documents folder with the key from the protected key file,
  // seeding the record on a first start. Throws a std::runtime_error subclass whose message says
  // what failed (no documents folder, key file unreadable, another copy holds the store, ...).
  void opendb();

  // The stored record. Requires opendb() to have completed.
  User& getData();

  // Copies all five fields of source onto the stored record, saves it and returns it.
  User& updateData(const User& source);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace quelmor
