/*
 * Owns the registered exporters in one list and lends out raw pointers to them, sorted by rank on
 * every call.
 */
#include "Export.h"

#include <algorithm>

namespace preview {

namespace {

// Filled while the module's files are initialised, before anything asks for it.
std::vector<std::unique_ptr<Exporter>>& registry() {
    // Built on the first call, so registration works in whatever order the files' static
    // initialisers run.
    static std::vector<std::unique_ptr<Exporter>> all;
    return all;
}

}  // namespace

void registerExporter(std::unique_ptr<Exporter> exporter) { registry().push_back(std::move(exporter)); }

std::vector<const Exporter*> exporters() {
    std::vector<const Exporter*> out;
    for (const auto& e : registry()) out.push_back(e.get());
    // Stable, so equal ranks keep their registration order.
    std::stable_sort(out.begin(), out.end(),
                     [](const Exporter* a, const Exporter* b) { return a->format().rank < b->format().rank; });
    return out;
}

const Exporter* findExporter(const std::string& key) {
    // Searched in rank order: of two exporters with the same key, the lower rank wins.
    for (const Exporter* e : exporters())
        if (e->format().key == key) return e;
    return nullptr;
}

}  // namespace preview
