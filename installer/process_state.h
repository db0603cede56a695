// process_state.h - the elevated installer's own starting state.
//
// The installer's work runs as root, in a process started by the
// administrator prompt or by a root shell, and nothing of the caller's
// current folder or environment may reach the libraries that run in it
// (Tcl's encodings and auto-load paths, fontconfig's configuration and
// caches, Xlib's locale files). Before Tcl starts, the elevated process:
//   - knows its executable by an absolute path, made absolute while the
//     caller's current folder is still its own (runningExecutablePath);
//   - sets its umask to 022, so nothing it creates is wider than that;
//   - replaces its environment by knownEnvironment's;
//   - makes "/" its current folder, so no relative path is left to resolve.
// Threads: main thread only, before Tcl or any other thread exists (the
// environment is the process's).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace installer {

// The search path of the elevated process: the system's folders.
constexpr const char* kSystemPath = "/usr/bin:/bin:/usr/sbin:/sbin";
// The locale of the elevated process when the caller's is not installed.
constexpr const char* kFallbackLocale = "C.UTF-8";

// The process's current folder. Throws FileSystemError.
std::string currentFolder();
// The same, or unknown when it cannot be read (a folder removed meanwhile).
std::string currentFolderOr(const std::string& unknown);

// The absolute path of the running executable: the system's answer, or
// argv0 made absolute against the current folder ("/" when that cannot be
// read) when it has none.
std::string runningExecutablePath(const std::string& argv0);

// The environment ("NAME=value" entries, in this order) the elevated
// process works in, from the caller's entries (the first of a name counts):
//   DISPLAY     the caller's, when set;
//   XAUTHORITY  the caller's made absolute against currentFolder (a
//               relative one is left out when currentFolder is empty, not
//               known), or when it is unset, the caller's absolute HOME
//               joined with ".Xauthority" (where Xlib would look);
//   HOME        superuserHome;
//   PATH        kSystemPath;
//   LANG        the first non-empty of the caller's LC_ALL, LC_CTYPE and
//               LANG when localeInstalled says so, otherwise kFallbackLocale.
// Nothing else is kept.
std::vector<std::string> knownEnvironment(const std::vector<std::string>& caller,
                                          const std::string& currentFolder,
                                          const std::string& superuserHome,
                                          const std::function<bool(const std::string&)>& localeInstalled);

// Whether name is a plain locale name (letters, digits, "_", "-", "." and
// "@", not starting with ".") that the system can load from its own
// locale folders. Reads the process's environment: call it once the
// caller's has been removed, so that no LOCPATH redirects the lookup.
bool localeInstalled(const std::string& name);

// The home folder of the superuser's password entry; "/" when there is no
// such entry or it names no absolute folder.
std::string superuserHome();

// Puts the process into the state above: umask 022, the known environment
// (built from the current one and folder), "/" as current folder. Throws
// FileSystemError when it cannot change to "/".
void enterElevatedState();

}  // namespace installer
