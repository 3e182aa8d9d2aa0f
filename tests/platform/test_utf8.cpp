// UTF-8 as every reader, cutter and counter of texts takes it: the server's rule of well-formed
// text, character by character.
#include <gtest/gtest.h>

#include "platform/text/CodePage.h"
#include "platform/text/Utf8.h"

namespace {

TEST(Utf8, WellFormedAsTheServerHasIt) {
    struct Case { const char* text; bool wellFormed; size_t firstLength; long firstCodePoint; };
    const Case cases[] = {
        {"A", true, 1, 0x41},
        {"\xC3\xA9", true, 2, 0xE9},                 // é
        {"\xE8\x8C\xB6", true, 3, 0x8336},           // 茶
        {"\xF0\x9F\x8D\xB5", true, 4, 0x1F375},      // a teacup past the BMP
        {"\xF4\x8F\xBF\xBF", true, 4, 0x10FFFF},     // the last code point
        {"\xC0\xAF", false, 0, -1},                  // overlong '/'
        {"\xE0\x80\xAF", false, 0, -1},              // overlong in three bytes
        {"\xF0\x80\x80\xAF", false, 0, -1},          // overlong in four bytes
        {"\xED\xA0\x80", false, 0, -1},              // a surrogate
        {"\xF4\x90\x80\x80", false, 0, -1},          // past U+10FFFF
        {"\xE8\x8C", false, 0, -1},                  // cut short
        {"\xFF\xFE", false, 0, -1},                  // no lead byte at all
        {"\x80", false, 0, -1},                      // a stray continuation byte
        {"\xA4\xA4", false, 0, -1},                  // Big5 bytes of 中
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(utf8::isUtf8(c.text), c.wellFormed);
        EXPECT_EQ(utf8::charLength(c.text, 0), c.firstLength);
        EXPECT_EQ(utf8::codePointAt(c.text, 0), c.firstCodePoint);
    }
    EXPECT_TRUE(utf8::isUtf8(""));
    EXPECT_EQ(utf8::codePoints("A\xE8\x8C\xB6\xF0\x9F\x8D\xB5"), 3u);
    EXPECT_FALSE(utf8::isUtf8("ok\xC0\xAF"));  // one bad character anywhere
}

TEST(Utf8, CodePageCutsAndCountsSkipBadBytesAsCharacters) {
    // A stray byte counts like a character the code page lacks (two bytes) and is never split.
    EXPECT_EQ(codepage::cp950Bytes("\xE8\x8C\xB6" "A"), 3u);
    EXPECT_EQ(codepage::cp950Bytes("\x80" "A"), 3u);
    EXPECT_EQ(codepage::cutToCp950Bytes("\xE8\x8C\xB6\xE8\x8C\xB6", 3), "\xE8\x8C\xB6");
}

}  // namespace
