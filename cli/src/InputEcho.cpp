/*
 * Quotes the text, cutting it after `limit` characters and adding its full length.
 */
#include "InputEcho.h"

std::string InputEcho::Quoted(const std::string& text, size_t limit) {
  if (text.size() <= limit) return "\"" + text + "\"";
  return "\"" + text.substr(0, limit) + "...\" (" + std::to_string(text.size()) + " characters)";
}
