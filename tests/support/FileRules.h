// The rules every output file of the programs follows, checked for any writer: the mode of a
// new file follows the umask, a replaced file keeps its mode, a temporary file abandoned beside
// the target by a killed writer is removed at the next write while one that a live writer holds
// stays, and nothing but the target is left.
#pragma once

#include <functional>
#include <vector>
#include <string>

namespace testsupport {

// write(target) writes the file (and throws on failure). folder has a trailing '/'.
void expectOutputFileRules(const std::string& folder, const std::string& name,
                           const std::function<void(const std::string&)>& write);

// The names in folder that are temporary files of a writer (".part-").
std::vector<std::string> partFiles(const std::string& folder);

}  // namespace testsupport
