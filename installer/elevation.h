// elevation.h - re-launching the installer with administrator rights.
//
// A process whose user id is not 0 asks the system's script runner to show
// the administrator prompt and run the same executable again as root, then
// exits with status 0 without waiting. The runner's path, the start path,
// the user id, the launch and the exit are hooks, so tests record them.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace installer {

// The script text; %s takes the escaped path.
inline constexpr const char* kElevationScript =
    "-edo shell script \"%s\" with prompt \"The Quarlin Installer is trying to install new "
    "software.\" with administrator privileges";

struct ElevationHooks {
  std::string argv0;          // the path the executable was started by
  std::string scriptRunner;   // /usr/bin/osascript in the shipped program
  std::function<unsigned()> userId;               // real user id
  std::function<std::string()> currentFolder;     // for a relative argv0
  std::function<void(const std::vector<std::string>&)> launch;  // start, do not wait
  std::function<void(int)> exitProcess;           // end the process
  std::ostream* out = nullptr;                    // console
};

// Hooks over the real process: getuid, getcwd, posix_spawn (standard streams
// shared; throws FileSystemError when the runner cannot be started), exit.
ElevationHooks systemElevationHooks(std::string argv0, std::string scriptRunner);

// argv0 made absolute against cwd and normalised ("." and ".." removed).
std::string absoluteScriptPath(const std::string& argv0, const std::string& cwd);

// The path as one shell word ('...' with ' as '"'"'), then fitted into a
// double-quoted script text (\ doubled, " as \").
std::string escapeScriptPath(const std::string& scriptPath);

// The runner's two arguments: the runner itself and the -e script.
std::vector<std::string> elevationArguments(const std::string& scriptRunner,
                                            const std::string& escapedPath);

// Returns at once for user id 0; otherwise prints the console line, launches
// the runner and ends the process with status 0.
void macOSElevation(const ElevationHooks& hooks);

// The elevation entry: macOSElevation and nothing else.
void runAsAdministrator(const ElevationHooks& hooks);

#ifdef _WIN32
// The other operating system's elevation; nothing calls it.
bool isAdmin();
void windowsUACElevation();
#endif

}  // namespace installer
