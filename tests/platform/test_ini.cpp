/*
 * Checks reading and writing of single ini keys against real files, in a temporary folder that
 * each test makes anew. The writing tests compare the whole file afterwards, so a lost blank,
 * comment or line break fails just as a wrong value does. Damaged lines and refused writes are
 * held to the same standard: what the writer was not asked to change must come back byte for byte.
 * The sample text is constant and written out again for each case, so neither tests nor cases
 * build on each other.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ini/Ini.h"
#include "support/TestDb.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Each oddity here is something a rewrite could lose: CRLF breaks, blanks after a value, comments
// outside and inside a section, a key spelled in another case than its section, and a last line
// without a break.
const std::string kHandOff =
    "; settings of the report preview\r\n"
    "[Other]\r\n"
    "Keep = me  \r\n"
    "\r\n"
    "[PATH]\r\n"
    "path=old.rtm\r\n"
    "# a comment inside\r\n"
    "ItemName=1\r\n"
    "\r\n"
    "[Last]\r\n"
    "x=1";

TEST(Ini, ReadsWithDefaultsAndWithoutRegardToCase) {
    TempDir dir;
    const std::string f = dir.path() + "a.ini";
    // The byte order mark stands right before the first header, which must be found all the same.
    // The second SING1 in [x] would show a search that runs past the end of its section.
    writeFile(f, "\xEF\xBB\xBF[login]\nSING1 = 經辦 \nSING2=\n[x]\nSING1=other\n");
    EXPECT_EQ(ini::readString(f, "LOGIN", "sing1", "d"), "經辦");
    // A key that is there with nothing after the "=" answers the empty text; the default is for a
    // missing key, section or file.
    EXPECT_EQ(ini::readString(f, "login", "SING2", "d"), "");
    EXPECT_EQ(ini::readString(f, "login", "SING3", "d"), "d");
    EXPECT_EQ(ini::readString(f, "nope", "SING1", "d"), "d");
    EXPECT_EQ(ini::readString(dir.path() + "missing.ini", "login", "SING1", "d"), "d");
}

TEST(Ini, WritingOneKeyKeepsEveryOtherByte) {
    TempDir dir;
    const std::string f = dir.path() + "rpttemp.ini";
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    };
    const Case cases[] = {
        // replaced in place, the key's own spelling kept
        {"path", "PATH", "rtm/new.rtm",
         "; settings of the report preview\r\n[Other]\r\nKeep = me  \r\n\r\n[PATH]\r\npath=rtm/new.rtm\r\n"
         "# a comment inside\r\nItemName=1\r\n\r\n[Last]\r\nx=1"},
        // a new key goes after the section's last line, before its trailing blank line
        {"PATH", "Field", "報表",
         "; settings of the report preview\r\n[Other]\r\nKeep = me  \r\n\r\n[PATH]\r\npath=old.rtm\r\n"
         "# a comment inside\r\nItemName=1\r\nField=報表\r\n\r\n[Last]\r\nx=1"},
        // the last section without a final line break
        {"Last", "y", "2",
         "; settings of the report preview\r\n[Other]\r\nKeep = me  \r\n\r\n[PATH]\r\npath=old.rtm\r\n"
         "# a comment inside\r\nItemName=1\r\n\r\n[Last]\r\nx=1\r\ny=2\r\n"},
        // a new section at the end, in the file's own line breaks
        {"New", "k", "v",
         "; settings of the report preview\r\n[Other]\r\nKeep = me  \r\n\r\n[PATH]\r\npath=old.rtm\r\n"
         "# a comment inside\r\nItemName=1\r\n\r\n[Last]\r\nx=1\r\n[New]\r\nk=v\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // Starting again from the same bytes lets each expected text show one change alone.
        writeFile(f, kHandOff);
        ini::writeString(f, c.section, c.key, c.value);
        EXPECT_EQ(readFile(f), c.expected);
        // Read back with the caller's spelling, so the first case also needs "PATH" to find the
        // line "path=".
        EXPECT_EQ(ini::readString(f, c.section, c.key), c.value);
    }
}

TEST(Ini, CreatesAMissingFileAndRewritesRepeatedly) {
    TempDir dir;
    const std::string f = dir.path() + "new.ini";
    ini::writeString(f, "PATH", "path", "a");
    ini::writeString(f, "PATH", "ItemName", "b");
    // The third write must replace the first line where it stands: path stays ahead of ItemName
    // and no second path line appears.
    ini::writeString(f, "PATH", "path", "c");
    EXPECT_EQ(readFile(f), "[PATH]\npath=c\nItemName=b\n");
    // No temporary file left behind.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(Ini, DamagedLinesAreSkipped) {
    TempDir dir;
    const std::string f = dir.path() + "bad.ini";
    // The escape \x02 ends at the "g" because that is no hex digit; a word starting with a to f
    // would be drawn into the escape.
    const std::string damaged = "[a]\nno equals sign\n=nokey\n[broken\nk=1\n\x01\x02garbage\nj = 2\n";
    writeFile(f, damaged);
    EXPECT_EQ(ini::readString(f, "a", "k"), "1");   // the broken header does not end [a]
    EXPECT_EQ(ini::readString(f, "a", "j"), "2");
    EXPECT_EQ(ini::readString(f, "a", "no equals sign", "d"), "d");
    ini::writeString(f, "a", "j", "3");
    // The line is kept up to and including its "=", and what follows is replaced, blank included:
    // "j = 2" becomes "j =3".
    EXPECT_EQ(readFile(f), "[a]\nno equals sign\n=nokey\n[broken\nk=1\n\x01\x02garbage\nj =3\n");
}

TEST(Ini, WriteErrorsNameTheFileAndLeaveItAlone) {
    TempDir dir;
    const std::string missingFolder = dir.path() + "no/such/folder/x.ini";
    try {
        ini::writeString(missingFolder, "s", "k", "v");
        // Reached when the write into a folder that does not exist raises nothing; the writer is
        // expected to throw and not to create the folders.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missingFolder), std::string::npos) << e.what();
    }
    // A value with a line break would add a line of its own: refused, file unchanged.
    const std::string f = dir.path() + "x.ini";
    writeFile(f, "[s]\nk=1\n");
    EXPECT_THROW(ini::writeString(f, "s", "k", "2\n[evil]\nx=1"), std::runtime_error);
    EXPECT_EQ(readFile(f), "[s]\nk=1\n");
}

}  // namespace
