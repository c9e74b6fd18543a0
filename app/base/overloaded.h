#pragma once
// One call operator from each lambda, so that std::visit over a state variant can name every
// alternative in one place.

namespace quelmor {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace quelmor
