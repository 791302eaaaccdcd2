/*
 * Builds one frame's FITS keyword set. The image size and BITPIX 16 go in first. The provider then
 * fills a single attribute map with both its file-wide and its per-frame values, and the header
 * keywords are copied from that map.
 */
#include "FillFitsHeader.h"

#include <string>

namespace libtavrinfile {

namespace {

// A missing key reads as an empty string, so the checks below treat an absent attribute exactly
// like an empty one.
std::string ValueOf(const WriterAttributes& attributes, const char* key) {
  const auto found = attributes.find(key);
  return found == attributes.end() ? std::string() : found->second;
}

}  // namespace

void FillFitsHeader(FitsHeaderData& header, int32_t width, int32_t height, IFileWriterAttributesProvider* provider) {
  header.SetNaxis1(width);
  header.SetNaxis2(height);
  header.SetBitpix(16);

  WriterAttributes attributes;
  if (provider != nullptr) {
    provider->FillAttributes(attributes);
    provider->FillFrameAttributes(attributes);
  }
  if (const std::string v = ValueOf(attributes, "TELESCOP"); !v.empty()) header.SetTelescope(v);
  if (const std::string v = ValueOf(attributes, "OBSERVER"); !v.empty()) header.SetObserver(v);
  if (const std::string v = ValueOf(attributes, "INSTRUME"); !v.empty()) header.SetInstrument(v);
  if (const std::string v = ValueOf(attributes, "OBJECT"); !v.empty()) header.SetObject(v);
  header.Set("DATE-OBS", ValueOf(attributes, "DATE-OBS"));
  header.Set("DATE-END", ValueOf(attributes, "DATE-END"));
  header.Set("DATE-AVG", ValueOf(attributes, "DATE-AVG"));
  header.Set("EXPTIME", ValueOf(attributes, "EXPTIME"));
}

}  // namespace libtavrinfile
