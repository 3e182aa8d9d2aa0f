// Where the programs find what a host folder need not hold: the plug-in, the preview module,
// the report templates and the schema scripts.
//
// A program, plug-in or module that lies where the package installs it (the installed bin/ or
// the installed module folder) takes them from the installed folders; any other copy (a build
// tree's bin/) takes them from its own folder, so a build never picks up an installed copy.
// A host folder that holds the preview module or rtm/ (as the host program's folder does) is
// used before either.
#pragma once

#include <string>

namespace layout {

// Whether the code that asks lies where the package installs programs or modules.
bool runsInstalled();

// With a trailing '/': the folder of the plug-in and the preview module, and the folder of
// rtm/ and the schema scripts; the installed ones, else the folder of the code that asks.
std::string moduleFolder();
std::string dataFolder();

// The preview module a run loads: the host folder's, else moduleFolder()'s, else its bare file
// name (the system's library search).
std::string previewModule(const std::string& hostDir);

// The folder whose rtm/ the run's template path names: the host folder when it has rtm/, else
// dataFolder() when that has it, else the host folder (the path is written all the same).
std::string templateFolder(const std::string& hostDir);

}  // namespace layout
