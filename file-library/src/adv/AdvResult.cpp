/*
 * Turns an AdvResult code into the fixed text a caller shows for it, one literal per enumerated
 * code, with a shared text for anything else.
 */
#include "AdvResult.h"

// Each text is a string literal, so the pointer stays valid for the whole program and the caller
// never frees it.
const char* AdvResult::Message() const {
  switch (code_) {
    case kSuccess: return "Success";
    case kInvalidMagic: return "Invalid magic number";
    case kUnexpectedRsvd1: return "Unexpected rsvd1 value";
    case kInvalidStreamCount: return "Invalid number of data streams";
    case kUnexpectedStreamName: return "Unexpected data stream name";
    case kInvalidSectionCount: return "Invalid number of data sections";
    case kUnexpectedSectionName: return "Unexpected data section name";
    case kInvalidLayoutCount: return "Invalid number of image layouts";
    case kInvalidIndexStreamCount: return "Invalid number of index table streams";
    case kInvalidStatusEntryIndex: return "Invalid status section entry index";
    case kIndexTablesMissing: return "Index tables missing";
    case kOutOfMemory: return "Out of memory";
    case kUnknownCompression: return "Unknown compression algorithm";
    case kWriteError: return "Write error";
    case kFrameIndexOutOfRange: return "Frame index out of range";
    case kInvalidFrameLayout: return "Invalid frame layout number";
    case kInvalidFrameData: return "Invalid frame data";
    case kUnexpectedEndOfFile: return "Unexpected end of file";
    case kCancelled: return "Cancelled";
    // The implicit int32_t constructor lets any value through, so a code such as 19 or -1 lands
    // here.
    default: return "Unknown error";
  }
}
