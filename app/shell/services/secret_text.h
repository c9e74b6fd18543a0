#pragma once
// A secret typed into a text field (the PIN) taken into a wiped buffer straight from the
// string's own UTF-16 characters: QString::toStdString() would first make a UTF-8 QByteArray
// that is freed without being overwritten.

#include <QString>
#include <QStringView>

#include <string_view>

#include "base/secure_buffer.h"

namespace quelmor {

inline SecureBuffer secretFromText(QStringView text) {
  return SecureBuffer::fromUtf16(
      std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
}

}  // namespace quelmor
