/*
 * Turns text into ASCII spellings. ToAscii decodes the text as UTF-8, and if any part fails, it
 * takes every byte as a Latin-1 code point instead. It then joins the Spell result of each code
 * point. Spell passes ASCII through and drops C1 codes and combining accents. It indexes two dense
 * tables for U+00A0 to U+017F and binary-searches a sorted sparse table for the rest, giving "?"
 * when nothing matches. The static_asserts keep the tables tied to that index arithmetic and
 * search.
 */
#include "AsciiTransliterator.h"

#include <algorithm>
#include <iterator>

namespace libtavrinfile {

namespace {

// U+00A0 to U+00FF, the upper half of Latin-1.
const char* const kLatin1[] = {
    " ",  "!",   "c",  "L",   "?",  "Y",   "|",  "S",   "\"", "(c)", "a",  "<<",  "-",  "-",   "(R)", "-",
    "o",  "+-",  "2",  "3",   "'",  "u",   "P",  ".",   ",",  "1",   "o",  ">>",  "1/4", "1/2", "3/4", "?",
    "A",  "A",   "A",  "A",   "A",  "A",   "AE", "C",   "E",  "E",   "E",  "E",   "I",  "I",   "I",  "I",
    "D",  "N",   "O",  "O",   "O",  "O",   "O",  "x",   "O",  "U",   "U",  "U",   "U",  "Y",   "TH", "ss",
    "a",  "a",   "a",  "a",   "a",  "a",   "ae", "c",   "e",  "e",   "e",  "e",   "i",  "i",   "i",  "i",
    "d",  "n",   "o",  "o",   "o",  "o",   "o",  "/",   "o",  "u",   "u",  "u",   "u",  "y",   "th", "y",
};

// U+0100 to U+017F, Latin Extended-A: the letters of the central and
// eastern European languages, mostly in capital/small pairs.
const char* const kLatinExtendedA[] = {
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D",  "d",   //
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G",  "g",   //
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I",  "i",   //
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",  //
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "'n", "N", "n", "O", "o", "O", "o",   //
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",  //
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U",  "u",   //
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z",  "s",   //
};

// A missing or extra entry fails to compile instead of shifting every later spelling by one.
static_assert(std::size(kLatin1) == 0x100 - 0xA0);
static_assert(std::size(kLatinExtendedA) == 0x180 - 0x100);

struct Spelling {
  char32_t codePoint;
  const char* ascii;
};

// Further letters and the punctuation that word processors put into names,
// sorted by code point.
constexpr Spelling kOthers[] = {
    {0x018F, "E"},  {0x0192, "f"},  {0x01CD, "A"},   {0x01CE, "a"},  {0x0218, "S"},  {0x0219, "s"},
    {0x021A, "T"},  {0x021B, "t"},  {0x0259, "e"},   {0x02BC, "'"},  {0x1E9E, "SS"}, {0x2010, "-"},
    {0x2011, "-"},  {0x2012, "-"},  {0x2013, "-"},   {0x2014, "-"},  {0x2018, "'"},  {0x2019, "'"},
    {0x201A, ","},  {0x201C, "\""}, {0x201D, "\""},  {0x201E, "\""}, {0x2026, "..."}, {0x2032, "'"},
    {0x2033, "\""}, {0x20AC, "EUR"}, {0x2212, "-"},
};

// Spell's lower_bound depends on this order; an entry out of place would silently never be found.
static_assert(std::is_sorted(std::begin(kOthers), std::end(kOthers),
                             [](const Spelling& a, const Spelling& b) { return a.codePoint < b.codePoint; }));

// Continuation bytes have the bit form 10xxxxxx.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool AsciiTransliterator::DecodeUtf8(const std::string& text, std::u32string& codePoints) {
  codePoints.clear();
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    // A byte below 0x80 is its own code point.
    if (lead < 0x80) {
      codePoints.push_back(lead);
      ++at;
      continue;
    }
    // Lead bytes 110xxxxx, 1110xxxx and 11110xxx carry 5, 4 and 3 payload bits. smallest is the
    // lowest value that needs that length, which rejects overlong forms. A stray continuation byte
    // or a byte of 0xF8 and above falls through to false.
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1Fu;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0Fu;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07u;
      smallest = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off at the end of the text fails instead of reading past it.
    if (text.size() - at < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[at + k]);
      if (!IsContinuation(byte)) return false;
      // For é (C3 A9), the lead gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80
      // and is kept.
      value = (value << 6) | (byte & 0x3Fu);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    if (value < smallest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return false;
    codePoints.push_back(value);
    at += length;
  }
  return true;
}

std::string AsciiTransliterator::Spell(char32_t codePoint) {
  // Control characters below 0x80 pass through as well.
  if (codePoint < 0x80) return std::string(1, static_cast<char>(codePoint));
  // C1 control codes are no characters of a name; combining accents belong
  // to the letter before them, which keeps its base form.
  if (codePoint < 0xA0 || (codePoint >= 0x0300 && codePoint <= 0x036F)) return {};
  // U+00E9 is entry 0xE9 - 0xA0 = 73, which is "e".
  if (codePoint < 0x100) return kLatin1[codePoint - 0xA0];
  if (codePoint < 0x180) return kLatinExtendedA[codePoint - 0x100];
  // lower_bound returns the first entry not below codePoint; only an exact match is used.
  const auto found = std::lower_bound(std::begin(kOthers), std::end(kOthers), codePoint,
                                      [](const Spelling& s, char32_t c) { return s.codePoint < c; });
  if (found != std::end(kOthers) && found->codePoint == codePoint) return found->ascii;
  // Any code point outside all three tables shows up as a visible '?' instead of vanishing.
  return "?";
}

std::string AsciiTransliterator::ToAscii(const std::string& text) {
  std::u32string codePoints;
  // One bad sequence drops the UTF-8 reading for the whole text. For "M\xFCller", the lead 0xFC
  // fails, so 0xFC is taken as U+00FC and spelt "u".
  if (!DecodeUtf8(text, codePoints)) {
    codePoints.clear();
    for (char c : text) codePoints.push_back(static_cast<unsigned char>(c));
  }
  std::string ascii;
  // Only an estimate: multi-letter spellings can grow past it, and dropped characters shrink below
  // it.
  ascii.reserve(text.size());
  for (char32_t c : codePoints) ascii += Spell(c);
  return ascii;
}

}  // namespace libtavrinfile
