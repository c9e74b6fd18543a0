#include "protocol/model/boxes.h"

#include "storage/box_store.h"

namespace quelmor {

storage::Box& Boxes::getUser() { return storage::BoxStore::instance().box(kUserBoxName); }

}  // namespace quelmor
