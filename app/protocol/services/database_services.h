#pragma once
// Read and update access to the one enrolment record of the record store.
// opendb() runs once during start-up; afterwards getData() hands out the stored record itself and
// only updateData() changes it.
//
// The store is the box "User" in the documents folder, encrypted with the store key that the
// secure key store keeps under "key". Saves are written synchronously: when updateData() returns,
// the record is in the data file (or updateData() threw and nothing changed).

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "protocol/model/user.h"

namespace quelmor {

namespace storage {
class SecureKeyStore;
}

// A start-up or save failure of the record store; the message says what happened.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DatabaseService {
 public:
  // The platform's documents folder and protected key file, found when opendb() runs.
  DatabaseService();
  // The box in documentsFolder with the store key from keyStore (tools and tests).
  DatabaseService(std::filesystem::path documentsFolder,
                  std::shared_ptr<storage::SecureKeyStore> keyStore);
  // Closes the box if this service opened it (the program's service lives until the process ends).
  ~DatabaseService();
  DatabaseService(const DatabaseService&) = delete;
  DatabaseService& operator=(const DatabaseService&) = delete;

  // Opens the box "User" in the documents folder with the key from the protected key file,
  // seeding the record on a first start. The store's lock is taken first (waiting as
  // setLockWait says) and held from before the key file is read until the box is open, so that
  // two copies started together never make a key each. Throws DatabaseError (a
  // std::runtime_error) whose message says what failed (no documents folder, key file unreadable,
  // another copy holds the store, ...).
  void opendb();

  // How long opendb() waits for another copy to let go of the store before it fails (default:
  // none; the program's own service waits kProgramLockWait). The installer of an update starts
  // the new version as its last step, while the version that ran it is still closing.
  void setLockWait(std::chrono::milliseconds wait);
  static constexpr std::chrono::milliseconds kProgramLockWait{5000};

  // A test seam: opendb() calls hook once, right after it has read the key file and before it
  // makes or writes a key (the race tests hold one copy there while another one starts).
  void setAfterKeyReadForTests(std::function<void()> hook);

  // The stored record. Requires opendb() to have completed; throws DatabaseError otherwise.
  User& getData();

  // Copies all five fields of source onto the stored record, saves it and returns it. When the
  // save fails, the stored record keeps its previous values and DatabaseError is thrown.
  User& updateData(const User& source);

  // Closes the box (files closed, lock file deleted). Tools and tests use it; the program does not.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quelmor
