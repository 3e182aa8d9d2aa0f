// The connection entry [Orvane] of connections.ini: any file gives an entry with a Database
// and a character set, or ConnectionEntryError, whose message does not depend on the password
// (so it never shows it).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ScratchFile.h"
#include "connection/ConnectionEntry.h"
#include "platform/ini/Ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchFile file("connections.ini");
    file.write(data, size);
    const std::string& folder = fuzz::scratchFolder();
    std::string refused;
    try {
        const sql::ConnectParams p = connection::readConnectionEntry(folder, "Orvane");
        if (p.database.empty() || p.charset.empty()) abort();
        return 0;
    } catch (const connection::ConnectionEntryError& e) {
        refused = e.what();
    }
    ini::writeString(file.path(), "Orvane", "Password", "another password");
    try {
        connection::readConnectionEntry(folder, "Orvane");
    } catch (const connection::ConnectionEntryError& e) {
        if (e.what() != refused) abort();
        return 0;
    }
    abort();  // a new password made a refused entry good
}
