#pragma once
// SecureBuffer: secret bytes (a PIN, a key, a text that holds them) that are overwritten before
// their memory is given back. The bytes are wiped when the buffer is destroyed, cleared, assigned
// over or moved from, and every heap block the buffer outgrows is wiped before it is freed.
// It cannot be copied by accident: a second copy is made only with clone().
//
// What it cannot cover: a copy that a caller makes from view() is the caller's to wipe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelmor {

// Overwrites memory with zeros in a way the compiler may not drop as a dead store.
void cleanseMemory(void* data, std::size_t size) noexcept;

// An allocator that wipes each block before it goes back to the heap.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* block, std::size_t n) noexcept {
    cleanseMemory(block, n * sizeof(T));
    std::allocator<T>().deallocate(block, n);
  }
  template <typename U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// Wipes a string's whole allocation, the bytes past its length too, and empties it. A short
// string keeps its bytes inside the object, where neither an allocator nor a move clears them.
template <typename String>
void wipeString(String& text) noexcept {
  text.resize(text.capacity());  // never reallocates: fills [size, capacity) with zeros
  cleanseMemory(text.data(), text.size());
  text.clear();
}

class SecureBuffer {
 public:
  using Storage = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

  SecureBuffer() = default;
  // Takes the text over and wipes what the source still holds.
  explicit SecureBuffer(std::string&& text);
  explicit SecureBuffer(std::vector<std::uint8_t>&& bytes);
  static SecureBuffer copyOf(std::string_view bytes);
  static SecureBuffer copyOf(const std::uint8_t* data, std::size_t size);
  // UTF-8 written straight from UTF-16 text (a toolkit's string) into the wiped buffer, with no
  // conversion buffer in between; a lone surrogate becomes U+FFFD.
  static SecureBuffer fromUtf16(std::u16string_view text);
  SecureBuffer(SecureBuffer&& other) noexcept;
  SecureBuffer& operator=(SecureBuffer&& other) noexcept;
  SecureBuffer(const SecureBuffer&) = delete;
  SecureBuffer& operator=(const SecureBuffer&) = delete;
  ~SecureBuffer();

  // A deliberate second copy, wiped on its own.
  SecureBuffer clone() const { return copyOf(view()); }

  std::string_view view() const { return {bytes_.data(), bytes_.size()}; }
  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(bytes_.data()); }
  char* data() { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

  void append(std::string_view more) { bytes_.append(more.data(), more.size()); }
  void append(char c) { bytes_.push_back(c); }
  void reserve(std::size_t size) { bytes_.reserve(size); }
  // Zero bytes added, or bytes cut off the end (what a larger block replaces is wiped).
  void resize(std::size_t size) { bytes_.resize(size); }
  // Wipes the bytes; the buffer is empty afterwards.
  void clear() noexcept;

  // Calls use with a plain std::string copy, for an interface that takes one, and wipes the copy
  // when use returns or throws.
  template <typename Use>
  decltype(auto) withStringCopy(Use&& use) const {
    struct Wiped {
      std::string text;
      ~Wiped() { wipeString(text); }
    } copy{std::string(view())};
    return use(static_cast<const std::string&>(copy.text));
  }

  friend bool operator==(const SecureBuffer& a, const SecureBuffer& b) {
    return a.view() == b.view();
  }

 private:
  Storage bytes_;
};

}  // namespace quelmor
