#include "installer/elevation.h"

#include <cstdlib>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

#include "installer/errors.h"
#include "installer/fsutil.h"
#include "installer/messages.h"
#include "installer/process_state.h"

namespace installer {
namespace {

std::string replaceAll(const std::string& s, const std::string& from, const std::string& to) {
  std::string out;
  // from must not be empty, as an empty match would leave i where it is. Inserted text is not
  // scanned again, so to may contain from.
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

}  // namespace

// Works on the text alone and resolves no links. "../bin/./app" against "/home/u" gives
// "/home/bin/app"; a ".." at the root is dropped.
std::string absoluteScriptPath(const std::string& argv0, const std::string& cwd) {
  std::string joined = !argv0.empty() && argv0[0] == '/' ? argv0 : joinPath(cwd, argv0);
  std::vector<std::string> parts;
  std::string cur;
  // Runs one step past the end so that the last component is stored too.
  for (size_t i = 0; i <= joined.size(); ++i) {
    if (i == joined.size() || joined[i] == '/') {
      if (cur == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!cur.empty() && cur != ".") {
        parts.push_back(cur);
      }
      cur.clear();
    } else {
      cur += joined[i];
    }
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The shell layer comes first, then the script layer. Backslashes must be doubled before quotes
// are escaped, or the backslashes added for the quotes would be doubled as well. it's becomes
// 'it'"'"'s' and then 'it'\"'\"'s'.
std::string escapeScriptPath(const std::string& scriptPath) {
  std::string s = replaceAll(scriptPath, "'", "'\"'\"'");
  s = "'" + s + "'";
  s = replaceAll(s, "\\", "\\\\");
  s = replaceAll(s, "\"", "\\\"");
  return s;
}

std::vector<std::string> elevationArguments(const std::string& scriptRunner,
                                            const std::string& escapedPath) {
  return {scriptRunner, MessageTemplate::fixed(kElevationScript).fill({escapedPath})};
}

void macOSElevation(const ElevationHooks& hooks) {
  if (hooks.userId() == 0) return;
  std::string scriptPath = absoluteScriptPath(hooks.argv0, hooks.currentFolder());
  std::string escaped = escapeScriptPath(scriptPath);
  std::vector<std::string> args = elevationArguments(hooks.scriptRunner, escaped);
  std::ostream& out = hooks.out ? *hooks.out : std::cout;
  out << "Attempting to re-execute script with administrator privileges: " << escaped << "\n"
      << std::flush;
  hooks.launch(args);
  hooks.exitProcess(0);
}

void runAsAdministrator(const ElevationHooks& hooks) { macOSElevation(hooks); }

ElevationHooks systemElevationHooks(std::string argv0, std::string scriptRunner) {
  ElevationHooks h;
  h.argv0 = std::move(argv0);
  h.scriptRunner = std::move(scriptRunner);
#ifndef _WIN32
  h.userId = [] { return static_cast<unsigned>(::getuid()); };
  h.currentFolder = [] { return currentFolder(); };
  h.launch = [](const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int err = ::posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ);
    if (err != 0) throw FileSystemError::fromErrno(err, "Cannot start", args[0], "macOSElevation");
  };
#endif
  h.exitProcess = [](int status) {
    std::cout.flush();
    std::exit(status);
  };
  return h;
}

#ifdef _WIN32
bool isAdmin() {
  try {
    return IsUserAnAdmin() != FALSE;
  } catch (...) {
    return false;
  }
}

void windowsUACElevation() {
  if (isAdmin()) return;
  wchar_t exe[32768];
  DWORD n = GetModuleFileNameW(nullptr, exe, 32768);
  // A result equal to the buffer size means the path was cut off.
  if (n == 0 || n >= 32768) return;
  // A native program is its own main file: no script path to pass.
  const wchar_t* parameters = L"";
  ShellExecuteW(nullptr, L"runas", exe, parameters, nullptr, 1);
  std::exit(0);
}
#endif

}  // namespace installer
