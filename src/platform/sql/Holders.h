// Which processes have a database file open, directly or through the engine's lock file of it
// (internal to src/platform/sql): what a message names when an attach cannot finish.
#pragma once

#include <string>
#include <vector>

namespace sql::holders {

// The engine's lock file of a database file in any lock folder: "fb_lock_" and the hex bytes of
// the file's device and inode, as the engine names it; "" when the file cannot be looked at.
std::string lockFileName(const std::string& database);

// "pid 123 (vurido-report)" for each other process of this user that has the database file or
// a lock file of it open, as /proc shows them.
std::vector<std::string> processesHolding(const std::string& database);

}  // namespace sql::holders
