#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace libtavrinfile {

// The keyword values a FITS header is made from: keyword -> value text, each
// keyword at most once.
class FitsHeaderData {
 public:
  FitsHeaderData() = default;
  virtual ~FitsHeaderData() = default;

  // The integer getters read the value's leading decimal number (optional
  // blanks and sign first, as strtol does); a missing or non-numeric value
  // reads as 0, which the FITS writer refuses as an image size.
  void SetNaxis1(int32_t value) { SetInteger("NAXIS1", value); }
  int32_t GetNaxis1() const { return GetInteger("NAXIS1"); }
  void SetNaxis2(int32_t value) { SetInteger("NAXIS2", value); }
  int32_t GetNaxis2() const { return GetInteger("NAXIS2"); }
  void SetBitpix(int32_t value) { SetInteger("BITPIX", value); }
  int32_t GetBitpix() const { return GetInteger("BITPIX"); }

  void SetObject(const std::string& text) { Set("OBJECT", text); }
  std::string GetObject() const { return Get("OBJECT"); }
  void SetTelescope(const std::string& text) { Set("TELESCOP", text); }
  std::string GetTelescope() const { return Get("TELESCOP"); }
  void SetInstrument(const std::string& text) { Set("INSTRUME", text); }
  std::string GetInstrument() const { return Get("INSTRUME"); }
  void SetObserver(const std::string& text) { Set("OBSERVER", text); }
  std::string GetObserver() const { return Get("OBSERVER"); }
  // Kept with the data but never written as a card.
  void SetComment(const std::string& text) { Set("COMMENT", text); }
  std::string GetComment() const { return Get("COMMENT"); }

  // Inserts or replaces.
  void Set(const std::string& keyword, const std::string& value) { values_[keyword] = value; }
  // The value, or an empty string when the keyword is absent.
  std::string Get(const std::string& keyword) const;
  bool Has(const std::string& keyword) const { return values_.count(keyword) != 0; }

 private:
  void SetInteger(const std::string& keyword, int32_t value) { Set(keyword, std::to_string(value)); }
  int32_t GetInteger(const std::string& keyword) const;

  std::map<std::string, std::string> values_;
};

}  // namespace libtavrinfile
