// The sample host database: a fresh database file with the host schema, filled
// deterministically from a seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sampledb {

// Large: 1,000,000 store lines over 60 days; XLarge: the same products and history with four
// times the store lines, over 240 days.
enum class Size { Tiny, Large, XLarge };

const char* sizeName(Size size);

// The first and last sales day of the tiny sample ("yyyy/mm/dd"): the range of a first run.
struct SalesDates {
    const char* first;
    const char* last;
};
inline constexpr SalesDates kTinySalesDates{"2020/10/01", "2020/10/31"};

struct TableCount {
    std::string table;
    int64_t rows = 0;
};

struct BuildReport {
    std::vector<TableCount> counts;  // in the order the tables were filled
    int64_t totalRows = 0;
    double schemaSeconds = 0, loadSeconds = 0, indexSeconds = 0, totalSeconds = 0;
    bool forcedWrites = true;
};

// The texts of the two schema scripts: tables, then the indexes built after the load.
struct SchemaScripts {
    std::string tables;
    std::string indexes;
};

// The character sets of a sample: the database's default set, and the set its rows are sent in.
// A NONE database filled through a BIG_5 connection holds Big5 bytes, as the databases of
// older hosts do.
struct Charsets {
    std::string database = "UTF8";
    std::string client = "UTF8";
};

// Creates `file` (which must not exist) and fills it. Throws sql::Error or std::runtime_error;
// on failure the half-built file is removed.
BuildReport build(const std::string& file, Size size, uint64_t seed, const SchemaScripts& schema,
                  const Charsets& charsets = {});

}  // namespace sampledb
