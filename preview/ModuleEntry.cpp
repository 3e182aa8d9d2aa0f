#include "PreviewModule.h"

#include <cstdio>

// The module's one export; the plug-in loads it by file name and reads no result.
extern "C" __attribute__((visibility("default"))) void ShowForm() {
    try {
        preview::showForm();
    } catch (...) {
        std::fputs("ZivAzazadu: unexpected error\n", stderr);
    }
}
