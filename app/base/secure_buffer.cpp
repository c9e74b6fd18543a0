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

SecureBuffer SecureBuffer::fromUtf16(std::u16string_view text) {
  SecureBuffer buffer;
  buffer.bytes_.reserve(text.size() * 3);  // the most UTF-8 can need: no regrowth, no stray copy
  auto put = [&buffer](char32_t c) {
    auto& out = buffer.bytes_;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      put(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(unit);
    }
  }
  return buffer;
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
