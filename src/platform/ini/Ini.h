// INI settings files, UTF-8. A missing file, section or key gives the default, and a damaged
// line is skipped; a file that exists but cannot be read (no regular file, unreadable, larger
// than 16 MiB) throws std::runtime_error naming the file. Writing one key keeps every other byte of the file
// (other sections, keys, comments, blank lines, their order); a missing file is created.
#pragma once

#include <string>

namespace ini {

// The text of key in section (section and key matched without regard to case), or def.
std::string readString(const std::string& file, const std::string& section,
                       const std::string& key, const std::string& def = "");

// Writes key=value in section: replaces the key's line when present, else appends it at the
// end of the section, else appends the section. Throws std::runtime_error naming the file when
// the file cannot be written; the file is replaced atomically so a failure leaves it as it was.
void writeString(const std::string& file, const std::string& section,
                 const std::string& key, const std::string& value);

// Throws what writeString would throw for the file itself, before anything is written: the
// file is missing or a regular file within the bound, and a temporary file can be made beside
// the file it replaces.
void checkWritable(const std::string& file);

}  // namespace ini
