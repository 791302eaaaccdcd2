#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>

#include "ByteOrder.h"

namespace tavrintest {

// The little-endian integer at `offset` of the bytes of a written file (a
// std::vector<uint8_t>, std::string or QByteArray). A field past the end
// throws, which fails the test instead of reading beyond the buffer.
template <typename T, typename Bytes>
T LittleEndianAt(const Bytes& bytes, size_t offset) {
  const size_t size = static_cast<size_t>(std::size(bytes));
  if (offset > size || size - offset < sizeof(T)) {
    throw std::out_of_range("a " + std::to_string(sizeof(T)) + "-byte field at " + std::to_string(offset) +
                            " of " + std::to_string(size) + " bytes");
  }
  return libtavrinbase::LoadLittleEndian<T>(reinterpret_cast<const uint8_t*>(std::data(bytes)) + offset);
}

}  // namespace tavrintest
