// Named connection entries: the section [NAME] of "connections.ini" in the host folder, read at
// every connect, with the keys Database, User_Name, Password, RoleName, ServerCharSet,
// LockTimeout (seconds a run waits for rows another user holds; default 30, 0 not at all) and
// AttachTimeout (seconds an attach may take, waiting for another program to let an embedded
// database go included; default 30, at least 1).
// The password may instead come from ISC_PASSWORD in the environment, so no file holds it.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/sql/Sql.h"

namespace connection {

class ConnectionEntryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the entry; throws ConnectionEntryError naming the entry and the file (never the
// password) when the file or the entry or its Database key is missing.
sql::ConnectParams readConnectionEntry(const std::string& hostFolder, const std::string& name);

}  // namespace connection
