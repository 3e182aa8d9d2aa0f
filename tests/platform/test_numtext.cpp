#include <gtest/gtest.h>

#include "platform/text/CodePage.h"
#include "platform/text/NumText.h"

namespace {

struct FormCase {
    double value;
    const char* general;
    const char* pattern0;
    const char* grouped;
};

// Each row: the general text, pattern "0" and pattern "#,##0" of one value.
const FormCase kForms[] = {
    {0, "0", "0", "0"},
    {1200, "1200", "1200", "1,200"},
    {1234.5, "1234.5", "1235", "1,235"},
    {0.5, "0.5", "1", "1"},
    {1.5, "1.5", "2", "2"},
    {2.5, "2.5", "3", "3"},
    {-2.5, "-2.5", "-3", "-3"},
    {-0.4, "-0.4", "0", "0"},
    {1234567, "1234567", "1234567", "1,234,567"},
    {-1234567.89, "-1234567.89", "-1234568", "-1,234,568"},
    {999.5, "999.5", "1000", "1,000"},
    {952.38095, "952.38095", "952", "952"},
    {47.619047619047619, "47.6190476190476", "48", "48"},
    {0.1 + 0.2, "0.3", "0", "0"},
    {1e-6, "1E-6", "0", "0"},
    {0.00001, "0.00001", "0", "0"},
    {0.000012345, "0.000012345", "0", "0"},
    {1e20, "1E20", "100000000000000000000", "100,000,000,000,000,000,000"},
    {1.5e20, "1.5E20", "150000000000000000000", "150,000,000,000,000,000,000"},
    {123456789012345.0, "123456789012345", "123456789012345", "123,456,789,012,345"},
    {1234567890123456.0, "1.23456789012346E15", "1234567890123456", "1,234,567,890,123,456"},
    {1.0 / 3.0, "0.333333333333333", "0", "0"},
    {2.0 / 3.0, "0.666666666666667", "1", "1"},
    // A sum that should be 2.5 but is stored just below it still reads as 2.5.
    {2.4999999999999996, "2.5", "3", "3"},
};

TEST(NumText, FormsTable) {
    for (const FormCase& c : kForms) {
        SCOPED_TRACE(c.general);
        EXPECT_EQ(numtext::general(c.value), c.general);
        EXPECT_EQ(numtext::pattern0(c.value), c.pattern0);
        EXPECT_EQ(numtext::patternGrouped(c.value), c.grouped);
    }
}

TEST(NumText, PatternsRoundAHalfAwayFromZeroAtFifteenWholeDigits) {
    // The whole part alone fills the fifteen digits: the half must not go to the even side.
    EXPECT_EQ(numtext::pattern0(100000000000000.5), "100000000000001");
    EXPECT_EQ(numtext::pattern0(-500000000000002.5), "-500000000000003");
    EXPECT_EQ(numtext::patternGrouped(999999999999998.5), "999,999,999,999,999");
    EXPECT_EQ(numtext::pattern0(123456789012345.4), "123456789012345");
}

TEST(NumText, GeneralNullAndSeparators) {
    EXPECT_EQ(numtext::general(std::optional<double>{}), "");
    EXPECT_EQ(numtext::general(std::optional<double>{1234.5}, ','), "1234,5");
    EXPECT_EQ(numtext::patternGrouped(1234567, '.'), "1.234.567");
}

TEST(NumText, WholeNumberHalvesToEven) {
    const std::pair<std::optional<double>, int64_t> cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {-1.5, -2}, {0.4, 0},
        {1000.4, 1000}, {1000.6, 1001}, {std::nullopt, 0}, {210.0, 210},
    };
    for (const auto& [v, expected] : cases) EXPECT_EQ(numtext::wholeNumber(v), expected) << (v ? *v : -999);
}

TEST(NumText, ParseNumber) {
    EXPECT_EQ(numtext::parseNumber("952"), 952.0);
    EXPECT_EQ(numtext::parseNumber(" -12.5 "), -12.5);
    EXPECT_EQ(numtext::parseNumber("+3"), 3.0);
    EXPECT_EQ(numtext::parseNumber("1E-6"), 1e-6);
    for (const char* bad : {"", "  ", "abc", "12x", "inf", "nan", "0x10", "1,5", "-", "."})
        EXPECT_FALSE(numtext::parseNumber(bad).has_value()) << bad;
    // pattern "0" text read back gives the rounded value (the pre-tax amount).
    EXPECT_EQ(numtext::parseNumber(numtext::pattern0(1000 / 1.05)), 952.0);
}

TEST(CodePage, ByteCounts) {
    EXPECT_EQ(codepage::cp950Bytes(""), 0u);
    EXPECT_EQ(codepage::cp950Bytes("abc"), 3u);
    EXPECT_EQ(codepage::cp950Bytes("銷售日報表"), 10u);
    EXPECT_EQ(codepage::cp950Bytes("A大類1"), 6u);
    EXPECT_EQ(codepage::cp950Bytes("€"), 2u);         // in CP950 as A3E1
    EXPECT_EQ(codepage::cp950Bytes("😀"), 2u);        // outside the code page: counted as two
    EXPECT_EQ(codepage::cp950Bytes("\xFF"), 2u);      // a stray byte
}

TEST(CodePage, CutsNeverSplitACharacter) {
    // A title of 30 Chinese characters (60 bytes) cut to 50 bytes keeps 25 characters.
    std::string title;
    for (int i = 0; i < 30; ++i) title += "報";
    const std::string cut = codepage::cutToCp950Bytes(title, 50);
    EXPECT_EQ(codepage::cp950Bytes(cut), 50u);
    EXPECT_EQ(cut.size(), 25u * 3);

    // A cut that would fall inside a character stops before it.
    EXPECT_EQ(codepage::cutToCp950Bytes("ab銷售", 3), "ab");
    EXPECT_EQ(codepage::cutToCp950Bytes("ab銷售", 4), "ab銷");
    EXPECT_EQ(codepage::cutToCp950Bytes("ab銷售", 5), "ab銷");
    EXPECT_EQ(codepage::cutToCp950Bytes("ab銷售", 100), "ab銷售");
    EXPECT_EQ(codepage::cutToCp950Bytes("銷", 1), "");
    EXPECT_EQ(codepage::cutToCp950Bytes("abc", 0), "");

    // Every cut of a mixed text is valid UTF-8 and within the size.
    const std::string mixed = "A1 大類-測試 Test 😀 末";
    for (size_t n = 0; n <= 40; ++n) {
        const std::string c = codepage::cutToCp950Bytes(mixed, n);
        EXPECT_LE(codepage::cp950Bytes(c), n);
        EXPECT_EQ(mixed.compare(0, c.size(), c), 0);
        if (c.size() < mixed.size()) {
            const unsigned char next = static_cast<unsigned char>(mixed[c.size()]);
            EXPECT_NE(next & 0xC0, 0x80) << "cut inside a character at " << n;
        }
    }
}

}  // namespace
