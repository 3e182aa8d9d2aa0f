// UTF-8 as the program reads it: one rule for well-formed text (the server's, which refuses
// the rest as "Malformed string") and one walk over its characters, for every reader, cutter
// and counter of texts.
#pragma once

#include <cstddef>
#include <string>

namespace utf8 {

// Well-formed as Unicode has it: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(const std::string& s);

// The bytes of the well-formed character that starts at s[at]; 0 when none starts there
// (a stray or overlong byte, a surrogate, a character cut short by the end of s).
size_t charLength(const std::string& s, size_t at);

// The code point of the character that starts at s[at]; -1 when none starts there.
long codePointAt(const std::string& s, size_t at);

// The characters of a text as the server counts them in a column's length: every byte that
// is not a continuation byte starts one.
size_t codePoints(const std::string& s);

}  // namespace utf8
