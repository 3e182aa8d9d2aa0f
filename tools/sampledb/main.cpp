// vurido-sampledb: creates a sample host database (never overwriting one) and fills it.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "SampleDb.h"
#include "platform/host/CommandLine.h"
#include "platform/host/Layout.h"
#include "platform/sql/Sql.h"

namespace {

// Handed to the cli helpers for usage errors and the version text. The usage text, the report and
// the messages in main spell the name out themselves, so a rename has to reach those too.
const char* const kProgram = "vurido-sampledb";

// The defaults named here repeat the initializers in Options and sampledb::Charsets; change them
// together.
const char* const kUsage =
    "Usage: vurido-sampledb [--size tiny|large|xlarge] [--seed N] [--charset SET] [--client-charset SET] FILE\n"
    "Creates the sample host database FILE (an existing file is never overwritten) and fills it.\n"
    "\n"
    "Options:\n"
    "  --size tiny|large|xlarge  tiny (default): a few categories, about 2,000 store lines in 2020/10;\n"
    "                        large: 1,000,000 store lines over 60 days, 20,000 products;\n"
    "                        xlarge: 4,000,000 store lines over 240 days, the same products\n"
    "  --seed N              a whole number (default 1); the same seed gives the same data\n"
    "  --charset SET         the database's default character set (default UTF8), e.g. BIG_5, NONE\n"
    "  --client-charset SET  the set the rows are sent in (default UTF8); a NONE database\n"
    "                        filled with --client-charset BIG_5 holds Big5 bytes\n"
    "  -h, --help            this text\n"
    "  --version             the version\n"
    "\n"
    "Example:\n"
    "  vurido-sampledb --size tiny /srv/shop/sample.fdb\n"
    "\n"
    "Exit status:\n"
    "  0  the database was made\n"
    "  1  it could not be made (FILE exists, the engine refused; the reason on standard error)\n"
    "  2  usage error (an unknown option, a value that is not one)\n";

// The initializers are what a run gets when an option is absent. An empty file means that no FILE
// has been seen yet, which parse relies on.
struct Options {
    sampledb::Size size = sampledb::Size::Tiny;
    uint64_t seed = 1;
    sampledb::Charsets charsets;
    std::string file;
};

// Ends the process with the status cli::usageError returns. Being noreturn, it lets callers go on
// as if the bad case were gone, with no dummy value to return.
[[noreturn]] void usageError(const std::string& message) {
    std::exit(cli::usageError(kProgram, message));
}

// The cast to unsigned char matters: std::toupper is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Checking for digits first keeps out what std::stoull would accept, such as leading blanks or
// "-1", which wraps to a huge number. The length limit rules out overflow: nineteen nines are
// below 2^64 - 1 (18446744073709551615), while twenty digits might not fit. Leading zeros count
// towards the limit.
uint64_t parseSeed(const std::string& s) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 19)
        usageError("--seed takes a whole number, not '" + s + "'");
    return std::stoull(s);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the value, so the loop doesn't read it again as an option or as FILE. It
        // must be called exactly once for an option that takes a value.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usageError(arg + " needs a value");
            return argv[++i];
        };
        // Acts as soon as it is reached: later arguments are not looked at, but an error in an
        // earlier one has already ended the run.
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--version") {
            std::cout << cli::versionText(kProgram);
            std::exit(0);
        } else if (arg == "--size") {
            const std::string v = value();
            if (v == "tiny") o.size = sampledb::Size::Tiny;
            else if (v == "large") o.size = sampledb::Size::Large;
            else if (v == "xlarge") o.size = sampledb::Size::XLarge;
            else usageError("--size takes tiny|large|xlarge, not '" + v + "'");
        } else if (arg == "--seed") {
            o.seed = parseSeed(value());
        } else if (arg == "--charset") {
            // Only the case is changed, so big_5 becomes BIG_5; the name itself is not checked
            // here.
            o.charsets.database = upper(value());
        } else if (arg == "--client-charset") {
            o.charsets.client = upper(value());
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" doesn't count as an option and falls through to be taken as FILE.
            usageError("unknown option '" + arg + "'");
        } else if (!o.file.empty()) {
            usageError("one FILE only, not also '" + arg + "'");
        } else {
            o.file = arg;
        }
    }
    if (o.file.empty()) usageError("FILE (the database to make) is missing");
    return o;
}

// Binary mode keeps the bytes as they are on disk. An empty file gives an empty string, not an
// error.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The scripts of the data folder: beside the program in a build (build/bin), else installed.
sampledb::SchemaScripts loadSchema() {
    const std::filesystem::path dir = layout::dataFolder();
    return {readText(dir / "schema.sql"), readText(dir / "indexes.sql")};
}

// The casts to long long match the printf formats, since the 64-bit types may be plain long on
// some platforms.
void printReport(const Options& o, const std::string& file, const sampledb::BuildReport& r) {
    std::printf("vurido-sampledb: created %s (size %s, seed %llu, forced writes %s)\n", file.c_str(),
                sampledb::sizeName(o.size), static_cast<unsigned long long>(o.seed),
                r.forcedWrites ? "on" : "off");
    for (const auto& t : r.counts) std::printf("  %-18s %10lld\n", t.table.c_str(), static_cast<long long>(t.rows));
    std::printf("  %-18s %10lld\n", "rows", static_cast<long long>(r.totalRows));
    // Guards against dividing by zero when no load time was measured. Only load time counts: 2,000
    // rows in 0.5 s give 4,000 rows/s, however long the indexes took.
    const double rate = r.loadSeconds > 0 ? r.totalRows / r.loadSeconds : 0;
    std::printf("schema %.2f s, load %.2f s (%.0f rows/s), indexes and statistics %.2f s, total %.2f s\n",
                r.schemaSeconds, r.loadSeconds, rate, r.indexSeconds, r.totalSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    // Normalizing works on the text alone, so /srv/shop/../a.fdb becomes /srv/a.fdb without
    // following symbolic links.
    const std::string file = std::filesystem::absolute(o.file).lexically_normal().string();
    if (std::filesystem::exists(file)) {
        std::cerr << "vurido-sampledb: " << file << " already exists; it is left as it is\n";
        return 1;
    }
    try {
        // Read before build is called, so an unreadable script ends the run before any database
        // file is created.
        const sampledb::SchemaScripts schema = loadSchema();
        sql::configureClient();
        printReport(o, file, sampledb::build(file, o.size, o.seed, schema, o.charsets));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vurido-sampledb: could not make " << file << ": " << e.what() << "\n";
        return 1;
    }
}
