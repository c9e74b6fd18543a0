#pragma once
// The record store's boxes.

#include "storage/box.h"

namespace quelmor {

class Boxes {
 public:
  static constexpr const char* kUserBoxName = "User";

  // The open box "User" of User records. Throws storage::BoxNotOpenError when it is not open.
  static storage::Box& getUser();
};

}  // namespace quelmor
