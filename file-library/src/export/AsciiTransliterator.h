#pragma once

#include <string>

namespace libtavrinfile {

// Writes texts of a recording (observer, object, telescope names) in plain
// ASCII for formats that allow nothing else, such as FITS header values:
// letters with diacritics lose them (é -> e, ü -> u, Ł -> L), ligatures and
// sharp s are spelt out (æ -> ae, ß -> ss), so a name stays readable instead
// of losing letters.
//
// The text is taken as UTF-8 when it is valid UTF-8 and otherwise byte by
// byte as Latin-1, the two ways recorders write such names. Combining
// accents and the C1 control codes vanish; any other character without an
// ASCII spelling becomes '?', so that nothing is dropped unseen. ASCII,
// control characters included, passes unchanged.
//
// A fixed table does the work, not the C library's transliteration, whose
// result depends on the locale the program runs in ("M?ller" in the C
// locale).
class AsciiTransliterator {
 public:
  static std::string ToAscii(const std::string& text);
  // The ASCII spelling of one Unicode code point.
  static std::string Spell(char32_t codePoint);

 private:
  // The code points of `text` as UTF-8; false when it is not valid UTF-8.
  static bool DecodeUtf8(const std::string& text, std::u32string& codePoints);
};

}  // namespace libtavrinfile
