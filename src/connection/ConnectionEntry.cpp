#include "connection/ConnectionEntry.h"

#include "platform/host/HostDir.h"
#include "platform/ini/Ini.h"

namespace connection {

sql::ConnectParams readConnectionEntry(const std::string& hostFolder, const std::string& name) {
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
    return p;
}

}  // namespace connection
