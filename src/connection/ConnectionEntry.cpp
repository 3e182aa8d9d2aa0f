/*
 * Turns one named section of the ini file into connect parameters. The file and the Database key
 * are checked first, then the optional keys are read, and both timeouts pass through one range
 * check. Any failure throws, so a caller never receives half-filled parameters.
 */
#include "connection/ConnectionEntry.h"

#include "platform/host/HostDir.h"
#include "platform/ini/Ini.h"

namespace connection {

namespace {

// A key of whole seconds from `least` to a day; empty: the default.
int secondsOf(const std::string& key, const std::string& text, int least, int byDefault, const std::string& name,
              const std::string& file) {
    if (text.empty()) return byDefault;
    // Five digits suffice for 86400 and keep std::stoi from overflowing. A sign, space or decimal
    // point gives -1, below either caller's minimum; "90000" converts but fails the upper bound.
    const bool digits = text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    const int seconds = digits ? std::stoi(text) : -1;
    if (seconds < least || seconds > 86400)
        throw ConnectionEntryError("connection entry '" + name + "' in " + file + ": " + key + " takes whole seconds "
                                   "from " + std::to_string(least) + " to 86400, not '" + text + "'");
    return seconds;
}

}  // namespace

sql::ConnectParams readConnectionEntry(const std::string& hostFolder, const std::string& name) {
    // Joined without a separator, so hostFolder must end in one: "/app/" gives
    // "/app/connections.ini".
    const std::string file = hostFolder + "connections.ini";
    if (!hostdir::fileExists(file))
        throw ConnectionEntryError("connection entry '" + name + "': the file " + file + " does not exist");
    sql::ConnectParams p;
    p.database = ini::readString(file, name, "Database");
    if (p.database.empty())
        throw ConnectionEntryError("connection entry '" + name + "' is missing or names no Database in " + file);
    p.user = ini::readString(file, name, "User_Name");
    p.password = ini::readString(file, name, "Password");
    p.role = ini::readString(file, name, "RoleName");
    p.charset = ini::readString(file, name, "ServerCharSet");
    if (p.charset.empty()) p.charset = "UTF8";
    // A default-constructed object supplies the fallback timeouts, so their values are kept in
    // ConnectParams alone.
    const sql::ConnectParams defaults;
    p.lockTimeout = secondsOf("LockTimeout", ini::readString(file, name, "LockTimeout"), 0, defaults.lockTimeout, name, file);
    p.attachTimeout =
        secondsOf("AttachTimeout", ini::readString(file, name, "AttachTimeout"), 1, defaults.attachTimeout, name, file);
    return p;
}

}  // namespace connection
