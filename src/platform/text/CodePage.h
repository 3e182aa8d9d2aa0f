// Byte counts in the Traditional Chinese ANSI code page (CP950/Big5): one byte for ASCII,
// two for a Chinese character. Field sizes of the client data sets are counted this way.
#pragma once

#include <string>

namespace codepage {

// Bytes that the UTF-8 text takes in CP950 (characters CP950 lacks count as two bytes).
size_t cp950Bytes(const std::string& utf8);
// The longest prefix of the UTF-8 text that fits maxBytes CP950 bytes, never cut inside a character.
std::string cutToCp950Bytes(const std::string& utf8, size_t maxBytes);

}  // namespace codepage
