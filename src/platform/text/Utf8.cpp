/*
 * Reads UTF-8 by one rule. charLength judges the bytes at a position, and isUtf8 and codePointAt
 * both build on its answer, so they agree on what a character is. codePoints does no such check
 * and only counts bytes.
 */
#include "platform/text/Utf8.h"

namespace utf8 {

size_t charLength(const std::string& s, size_t at) {
    if (at >= s.size()) return 0;
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[at + k]); };
    const unsigned char lead = byte(0);
    // A continuation byte, C0, C1 and F5 to FF can start no character and give 0.
    const size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // Comes before the later bytes are read, so a character cut short never reads past the end.
    if (n == 0 || at + n > s.size()) return 0;
    if (n == 1) return 1;
    // The second byte's range narrows after E0 (overlong), ED (surrogates), F0 (overlong) and
    // F4 (past U+10FFFF).
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t k = 2; k < n; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    return n;
}

bool isUtf8(const std::string& s) {
    for (size_t at = 0; at < s.size();) {
        const size_t n = charLength(s, at);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

long codePointAt(const std::string& s, size_t at) {
    const size_t n = charLength(s, at);
    if (n == 0) return -1;
    const auto byte = [&](size_t k) { return static_cast<long>(static_cast<unsigned char>(s[at + k])); };
    static const long kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    // E2 82 AC: the lead leaves 2, then 2 << 6 | 0x02 is 0x82, and 0x82 << 6 | 0x2C is 0x20AC.
    long cp = byte(0) & kLeadMask[n];
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (byte(k) & 0x3F);
    return cp;
}

size_t codePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char b : s) n += (b & 0xC0) != 0x80;
    return n;
}

}  // namespace utf8
