// The rules every output file of the programs follows, checked for any writer: the mode of a
// new file follows the umask, a replaced file keeps its mode, a temporary file abandoned beside
// the target by a killed writer is removed at the next write while one that a live writer holds
// stays, and nothing but the target is left. A target that is no regular file: a symbolic link
// is followed (the file it names is replaced, the link stays), a character device and a FIFO
// are written into and stay what they are, a folder is refused with an error naming it.
#pragma once

#include <functional>
#include <vector>
#include <string>

namespace testsupport {

// write(target) writes the file (and throws on failure). folder has a trailing '/'. A writer
// that reads the target before it writes it (readsTarget: a settings file keeps its other keys)
// refuses a device and a FIFO as well, naming them, and leaves them as they were.
void expectOutputFileRules(const std::string& folder, const std::string& name,
                           const std::function<void(const std::string&)>& write, bool readsTarget = false);

// A character device that takes what is written and gives nothing back, as /dev/null does: for
// root one made in folder with mknod, never the real one, which a faulty writer run by root
// would replace for every user of the machine; for others /dev/null itself, which they cannot
// replace.
std::string nullDevice(const std::string& folder);

// The names in folder that are temporary files of a writer (".part-").
std::vector<std::string> partFiles(const std::string& folder);

}  // namespace testsupport
