// The four programs behave alike on their command lines, as Debian's tools do: -h/--help and
// --version on standard output with status 0, the help ending with an example and the exit
// statuses; a usage error names the option on standard error, points to --help, exits 2.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "support/ReportHost.h"
#include "support/TestDb.h"

namespace {

// Standard output and standard error stay apart here because the tests assert which of the two a
// text arrives on.
struct Outcome {
    int status;
    std::string out, err;
};

// Runs the program through the shell: runCommand captures standard output, while standard error
// goes to a file that is read back afterwards. The arguments are not quoted, so the shell splits
// them into words.
Outcome runProgram(const std::string& program, const std::string& args) {
    // The process id keeps test processes running side by side off each other's file; within one
    // process each run overwrites it, so runs must follow one another.
    const std::string err = testing::TempDir() + "cli-" + std::to_string(::getpid()) + ".err";
    const auto r = testsupport::runCommand(testsupport::pinnedProgram(program) + " " + args + " 2>'" + err + "'");
    return {r.status, r.output, testsupport::readFile(err)};
}

// Each name serves both to start the program and as the text expected in its output.
const char* const kPrograms[] = {"vurido-report", "report-host", "vurido-cds", "vurido-sampledb"};

}  // namespace

TEST(CommandLine, HelpAndVersionOnStandardOutput) {
    for (const std::string program : kPrograms) {
        SCOPED_TRACE(program);
        const Outcome help = runProgram(program, "--help");
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        // Searching backwards from position 0 can match only at the very start, so nothing may
        // precede the usage line.
        EXPECT_EQ(help.out.rfind("Usage: " + program + " ", 0), 0u) << help.out;
        EXPECT_EQ(runProgram(program, "-h").out, help.out);
        // The last two blocks: an example line of the program, then the exit statuses.
        const size_t example = help.out.rfind("\n\nExample:\n  " + program + " ");
        const size_t statuses = help.out.rfind("\n\nExit status:\n  0  ");
        // Both positions must be real before the searches below use them: npos + 13 would wrap
        // round to 12 and search from there.
        ASSERT_NE(example, std::string::npos) << help.out;
        ASSERT_NE(statuses, std::string::npos) << help.out;
        // "\n\nExample:\n" and the two spaces make 13 characters, so the search starts at the
        // program's name; the first line end after it must be the one that opens the statuses
        // block.
        EXPECT_EQ(help.out.find('\n', example + 13), statuses) << "one example line, then the statuses";
        EXPECT_NE(help.out.find("\n  2  usage error", statuses), std::string::npos) << help.out;
        // The + 2 steps over the two newlines that open the block itself.
        EXPECT_EQ(help.out.find("\n\n", statuses + 2), std::string::npos) << "the statuses end the help";

        const Outcome version = runProgram(program, "--version");
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, program + " (Vurido) " VURIDO_VERSION "\n");
        EXPECT_EQ(version.err, "");
    }
    EXPECT_NE(runProgram("vurido-report", "--help").out.find("\n  75  another run holds the host folder"), std::string::npos);
}

TEST(CommandLine, AUsageErrorNamesTheOptionAndExitsTwo) {
    // The message is the text between the program's name and the line pointing to --help.
    const struct {
        const char* program;
        const char* args;
        const char* message;
    } cases[] = {
        {"vurido-report", "--host-dir /nowhere --bogus", "unknown option '--bogus'"},
        {"vurido-report", "--host-dir", "--host-dir needs a value"},
        {"vurido-report", "--host-dir /nowhere --level huge", "--level takes top|middle|minor, not 'huge'"},
        {"report-host", "--bogus", "unknown option '--bogus'"},
        {"report-host", "--times 0", "--times takes a whole number of at least 1, not '0'"},
        {"report-host", "--times", "--times needs a value"},
        {"vurido-cds", "--bogus x.cds", "unknown option '--bogus'"},
        {"vurido-cds", "--json", "FILE (the data-set file to print) is missing"},
        {"vurido-cds", "--json --csv x.cds", "--json and --csv contradict each other"},
        {"vurido-sampledb", "--bogus x.fdb", "unknown option '--bogus'"},
        {"vurido-sampledb", "--size huge x.fdb", "--size takes tiny|large|xlarge, not 'huge'"},
        {"vurido-sampledb", "--seed", "--seed needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args);
        const Outcome r = runProgram(c.program, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Compared whole, so a second complaint fails too: "report-host --times 0" must give
        // "report-host: --times takes a whole number of at least 1, not '0'", then "Try
        // 'report-host --help'."
        EXPECT_EQ(r.err, std::string(c.program) + ": " + c.message + "\nTry '" + c.program + " --help'.\n");
    }
}
