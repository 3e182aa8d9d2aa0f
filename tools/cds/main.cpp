// vurido-cds: prints a data-set file as a table, as JSON or as CSV.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dataset/DataSet.h"
#include "platform/host/CommandLine.h"
#include "platform/text/CodePage.h"
#include "platform/text/Csv.h"
#include "platform/text/Utf8.h"

namespace {

using dataset::DataSet;
using dataset::FieldType;
using dataset::FieldValue;

// main's catch block and the usage text spell this name out themselves, so a rename has to touch
// all three places.
const char* const kProgram = "vurido-cds";

// The exit statuses promised here are what main returns, so a changed return value needs a changed
// line in this text.
const char* const kUsage =
    "Usage: vurido-cds [--json | --csv] FILE\n"
    "Prints a data-set file of the report (temp.cds, temp2.cds) on standard output.\n"
    "\n"
    "Options:\n"
    "  FILE          print the data set as a table\n"
    "  --json FILE   print it as one JSON object {\"fields\":[...],\"rows\":[[...],...]}\n"
    "  --csv FILE    print it as CSV with a header line\n"
    "  -h, --help    this text\n"
    "  --version     the version\n"
    "Numbers in JSON and CSV take the shortest form that reads back as the same double.\n"
    "\n"
    "Example:\n"
    "  vurido-cds --csv /srv/shop/temp.cds\n"
    "\n"
    "Exit status:\n"
    "  0  the data set was printed\n"
    "  1  FILE cannot be read or is no data-set file, or standard output cannot be written\n"
    "  2  usage error (an unknown option, no FILE or more than one)\n";

// Appends the next code point of UTF-8 text s at i, or U+FFFD for a byte that starts none.
void appendChar(std::string& out, const std::string& s, size_t& i) {
    // A length of 0 marks a byte that starts no character; any other length is the number of bytes
    // to copy.
    const size_t n = utf8::charLength(s, i);
    if (n == 0) {
        out += "\xEF\xBF\xBD";
        // Stepping over just the one bad byte lets the next call try the byte after it, and keeps
        // jsonString's loop from standing still.
        ++i;
        return;
    }
    out.append(s, i, n);
    i += n;
}

// Quotes and escapes s as a JSON string, and stays valid JSON when s holds broken UTF-8, since
// appendChar replaces the bad bytes. The loop header has no step: each branch moves i itself, and
// a new branch must do so too.
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        // Plain char may be signed; without the cast the bytes of a Chinese character would be
        // negative and pass the test for control characters below.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The continue statements go on with the for loop, not the switch; only default falls out
        // to the code below.
        switch (c) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            ++i;
            continue;
        }
        appendChar(out, s, i);
    }
    return out + "\"";
}

// The shortest text that reads back as the same double: a value that was 359448.99 prints as
// "359448.99", and one that is not prints every digit that tells it from its neighbours.
std::string shortest(double d) {
    // The longest result has 24 characters (-2.2250738585072014e-308), so the buffer cannot
    // overflow and res.ec needs no look.
    char buf[32];
    // Without a format to_chars picks the shorter of plain and exponent notation: 100000 comes out
    // as 1e+05, which is a valid JSON number. It writes no closing zero, hence the string built
    // from two pointers below.
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

std::string jsonValue(const FieldValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return "null";
    if (const auto* d = std::get_if<double>(&v)) return std::isfinite(*d) ? shortest(*d) : "null";  // JSON has no NaN
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    // What reaches this line must be a string: std::get throws std::bad_variant_access for
    // anything else, which main reports with exit status 1.
    return jsonString(std::get<std::string>(v));
}

// Rows are arrays in the order of "fields", so a name is written once and two fields of the same
// name both keep their values. The text is built whole before the one write, so an exception on
// the way leaves standard output empty.
void printJson(const DataSet& ds) {
    std::string out = "{\"fields\":[";
    const auto& fields = ds.fields();
    for (size_t f = 0; f < fields.size(); ++f) {
        if (f) out += ",";
        out += "{\"name\":" + jsonString(fields[f].name) + ",\"type\":\"" + dataset::fieldTypeName(fields[f].type) +
               "\",\"size\":" + std::to_string(fields[f].size) + "}";
    }
    out += "],\"rows\":[";
    for (size_t r = 0; r < ds.rowCount(); ++r) {
        out += r ? ",[" : "[";
        for (size_t f = 0; f < fields.size(); ++f) {
            if (f) out += ",";
            out += jsonValue(ds.get(r, static_cast<int>(f)));
        }
        out += "]";
    }
    out += "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

std::string csvCell(const std::string& s) { return csv::field(s, csv::Quote::WhenNeeded); }

// A finite double skips the quoting, as its digits, sign, point and exponent never need it. NaN,
// infinity, null and the other types go through toText and are quoted where needed.
std::string csvValue(const FieldValue& v) {
    if (const auto* d = std::get_if<double>(&v); d && std::isfinite(*d)) return shortest(*d);
    return csvCell(dataset::toText(v));
}

void printCsv(const DataSet& ds) {
    std::string out;
    const auto& fields = ds.fields();
    // Names are quoted like values, so a comma in a field name does not shift the columns.
    for (size_t f = 0; f < fields.size(); ++f) out += (f ? "," : "") + csvCell(fields[f].name);
    out += "\n";
    for (size_t r = 0; r < ds.rowCount(); ++r) {
        for (size_t f = 0; f < fields.size(); ++f)
            out += (f ? "," : "") + csvValue(ds.get(r, static_cast<int>(f)));
        out += "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// Terminal columns a text takes: CJK characters are two wide, as they are two CP950 bytes.
size_t width(const std::string& s) { return codepage::cp950Bytes(s); }

// A line break inside a value would tear the table row apart. Each such character becomes one
// blank, so "\r\n" gives two.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return s;
}

void printTable(const DataSet& ds) {
    const auto& fields = ds.fields();
    // Row 0 holds the field names and data row r lies at r + 1, so the widths below take the
    // header into account.
    std::vector<std::vector<std::string>> cells(ds.rowCount() + 1);
    for (const auto& f : fields) cells[0].push_back(f.name);
    for (size_t r = 0; r < ds.rowCount(); ++r)
        for (size_t f = 0; f < fields.size(); ++f) {
            const FieldValue& v = ds.get(r, static_cast<int>(f));
            // A null is spelled out to tell it from an empty text.
            cells[r + 1].push_back(std::holds_alternative<std::monostate>(v) ? "(null)"
                                                                            : oneLine(dataset::toText(v)));
        }
    std::vector<size_t> widths(fields.size(), 0);
    for (const auto& row : cells)
        for (size_t f = 0; f < row.size(); ++f) widths[f] = std::max(widths[f], width(row[f]));
    // Only numbers are set to the right; the header row stays on the left in these columns too.
    auto rightAligned = [&](size_t f) {
        return fields[f].type == FieldType::Float || fields[f].type == FieldType::Integer;
    };
    std::string out;
    for (size_t r = 0; r < cells.size(); ++r) {
        for (size_t f = 0; f < fields.size(); ++f) {
            // widths[f] is the maximum over these same cells, so the unsigned subtraction cannot
            // wrap. With a width of 5 the number 42 gets three blanks in front.
            const std::string pad(widths[f] - width(cells[r][f]), ' ');
            if (f) out += " | ";
            out += (r > 0 && rightAligned(f)) ? pad + cells[r][f] : cells[r][f] + pad;
        }
        out += "\n";
        if (r == 0) {
            // "-+-" is as wide as the " | " between cells, which keeps the crosses under the bars.
            for (size_t f = 0; f < fields.size(); ++f) out += (f ? "-+-" : "") + std::string(widths[f], '-');
            out += "\n";
        }
    }
    out += "(" + std::to_string(ds.rowCount()) + (ds.rowCount() == 1 ? " row)\n" : " rows)\n");
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// "" when the arguments name a mode and one file; else the usage error's message.
std::string parseArguments(const std::vector<std::string>& args, std::string& mode, std::string& file) {
    for (const std::string& arg : args) {
        if (arg == "--json" || arg == "--csv") {
            // "table" here means that no mode option came before, so the caller must pass mode in
            // with that value.
            if (mode != "table") return "--json and --csv contradict each other";
            mode = arg.substr(2);
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short for this branch and counts as a file name. A file whose name
            // starts with a dash has to be given with a path, as in ./-x.cds.
            return "unknown option '" + arg + "'";
        } else if (!file.empty()) {
            return "one FILE only, not also '" + arg + "'";
        } else {
            file = arg;
        }
    }
    return file.empty() ? "FILE (the data-set file to print) is missing" : "";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help and version are looked for before the rest is parsed, so "--bogus --help" prints the
    // help and ends with 0.
    for (const std::string& arg : args) {
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs(cli::versionText(kProgram).c_str(), stdout);
            return 0;
        }
    }
    std::string mode = "table", file;
    if (const std::string error = parseArguments(args, mode, file); !error.empty())
        return cli::usageError(kProgram, error);
    try {
        const DataSet ds = DataSet::load(file);
        if (mode == "json") printJson(ds);
        else if (mode == "csv") printCsv(ds);
        else printTable(ds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vurido-cds: %s\n", e.what());
        return 1;
    }
    // Text still in the buffer may fail to reach its target only now, on a full disk for example,
    // so the flush decides the exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
