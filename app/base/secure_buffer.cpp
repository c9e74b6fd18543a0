#include "base/secure_buffer.h"

#include <cstring>

namespace quelmor {

void cleanseMemory(void* data, std::size_t size) noexcept {
  if (data == nullptr || size == 0) return;
  std::memset(data, 0, size);
#if defined(__GNUC__) || defined(__clang__)
  // The empty statement claims to read the memory, so the zeroing above is not a dead store.
  __asm__ __volatile__("" : : "r"(data) : "memory");
#else
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
#endif
}

SecureBuffer::SecureBuffer(std::string&& text) : bytes_(text.data(), text.size()) {
  wipeString(text);
}

SecureBuffer::SecureBuffer(std::vector<std::uint8_t>&& bytes)
    : bytes_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {
  cleanseMemory(bytes.data(), bytes.capacity());
  bytes.clear();
}

SecureBuffer SecureBuffer::copyOf(std::string_view bytes) {
  SecureBuffer buffer;
  buffer.bytes_.assign(bytes.data(), bytes.size());
  return buffer;
}

SecureBuffer SecureBuffer::copyOf(const std::uint8_t* data, std::size_t size) {
  return copyOf(std::string_view(reinterpret_cast<const char*>(data), size));
}

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept : bytes_(std::move(other.bytes_)) {
  wipeString(other.bytes_);
}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept {
  if (this != &other) {
    wipeString(bytes_);
    bytes_ = std::move(other.bytes_);
    wipeString(other.bytes_);
  }
  return *this;
}

SecureBuffer::~SecureBuffer() { wipeString(bytes_); }

void SecureBuffer::clear() noexcept { wipeString(bytes_); }

}  // namespace quelmor
