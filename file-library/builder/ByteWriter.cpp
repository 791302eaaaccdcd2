/*
 * Floats go out by their bit pattern, strings as a length and raw bytes.
 */
#include "ByteWriter.h"

#include <cstring>

namespace libtavrinfile {

void ByteWriter::Float32(float v) {
  uint32_t bits;
  // memcpy copies the bits with no numeric conversion.
  std::memcpy(&bits, &v, sizeof bits);
  UInt32(bits);
}

void ByteWriter::String(const std::string& text) {
  UInt16(static_cast<uint16_t>(text.size()));
  out_.insert(out_.end(), text.begin(), text.end());
}

}  // namespace libtavrinfile
