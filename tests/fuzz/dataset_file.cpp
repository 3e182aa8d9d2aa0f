// The reader of data-set files: any bytes load or throw DataSetError. A file that loads saves
// to a file that loads again, and saving that gives the same bytes (nothing read is lost or
// changed on the way through).
#include <cstdint>
#include <cstdlib>

#include "ScratchFile.h"
#include "platform/dataset/DataSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchFile input("input.cds"), saved("saved.cds");
    input.write(data, size);
    dataset::DataSet loaded;
    try {
        loaded = dataset::DataSet::load(input.path());
    } catch (const dataset::DataSetError&) {
        return 0;
    }
    loaded.save(saved.path());
    const std::string first = saved.read();
    const dataset::DataSet again = dataset::DataSet::load(saved.path());
    if (again.rowCount() != loaded.rowCount() || again.fields().size() != loaded.fields().size()) abort();
    again.save(saved.path());
    if (saved.read() != first) abort();
    return 0;
}
