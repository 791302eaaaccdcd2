#pragma once

#include <cstdint>

#include "FitsHeaderData.h"
#include "IFileWriterAttributesProvider.h"

namespace libtavrinfile {

// Fills the header data of one exported frame: the image size, BITPIX 16,
// the file attributes of the provider (telescope, observer, instrument,
// object, each only when not empty) and the frame's DATE-OBS, DATE-END,
// DATE-AVG and EXPTIME (set also when empty, so a frame without a date shows
// none). A null provider gives the size and BITPIX alone, with those four
// empty.
void FillFitsHeader(FitsHeaderData& header, int32_t width, int32_t height, IFileWriterAttributesProvider* provider);

}  // namespace libtavrinfile
