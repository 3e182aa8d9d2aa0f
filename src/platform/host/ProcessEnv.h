// What the programs and the plug-in put into the process's environment. setenv races any thread
// that reads the environment meanwhile, so each is called once, before any thread of the caller
// starts: the programs in main, the plug-in at the start of its first ShowDlg call.
#pragma once

namespace processenv {

// Qt wants a private runtime folder. Without XDG_RUNTIME_DIR (a cron job, a service, a login
// over ssh, root on a build machine) it warns on every start and falls back to
// /tmp/runtime-<user>: that same folder, made here and named in the variable, keeps a run quiet.
// A folder that is not the user's alone is left to Qt, which then warns about it as it should.
// Nothing is changed when XDG_RUNTIME_DIR is set.
void provideRuntimeFolder();

}  // namespace processenv
