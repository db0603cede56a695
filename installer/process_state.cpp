#include "installer/process_state.h"

#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include "installer/elevation.h"
#include "installer/errors.h"
#include "installer/fsutil.h"

extern char** environ;

namespace installer {
namespace {

// The value of the first entry called name; nullptr when there is none.
const std::string* lookup(const std::vector<std::string>& entries, const std::string& name) {
  for (const std::string& entry : entries)
    if (entry.size() > name.size() && entry[name.size()] == '=' && entry.compare(0, name.size(), name) == 0)
      return &entry;
  return nullptr;
}

std::string valueOf(const std::vector<std::string>& entries, const std::string& name) {
  const std::string* entry = lookup(entries, name);
  return entry ? entry->substr(name.size() + 1) : std::string();
}

// Some C libraries take a locale name holding "/" as a path to load.
bool plainLocaleName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-' || c == '.' || c == '@';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::string currentFolderOr(const std::string& unknown) {
  try {
    return currentFolder();
  } catch (const FileSystemError&) {
    return unknown;
  }
}

std::string currentFolder() {
  std::string buf(4096, '\0');
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) throw FileSystemError::fromErrno(errno, "Cannot read", "current folder");
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.c_str());
}

std::string runningExecutablePath(const std::string& argv0) {
  std::string path;
#ifdef __APPLE__
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  // The path may be relative or hold "." or ".." components.
  if (_NSGetExecutablePath(buf.data(), &size) == 0) path = absoluteScriptPath(buf.c_str(), currentFolderOr("/"));
#else
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) path.assign(buf, static_cast<size_t>(n));
#endif
  if (path.empty()) path = absoluteScriptPath(argv0, currentFolderOr("/"));
  return path;
}

std::vector<std::string> knownEnvironment(const std::vector<std::string>& caller,
                                          const std::string& currentFolder,
                                          const std::string& superuserHome,
                                          const std::function<bool(const std::string&)>& localeInstalled) {
  std::vector<std::string> known;
  if (const std::string* display = lookup(caller, "DISPLAY")) known.push_back(*display);
  // Xlib reads XAUTHORITY, else $HOME/.Xauthority: fixed while the caller's
  // HOME and folder are still known.
  std::string authority = valueOf(caller, "XAUTHORITY");
  std::string home = valueOf(caller, "HOME");
  if (authority.empty() && !home.empty() && home[0] == '/') authority = joinPath(home, ".Xauthority");
  if (!authority.empty() && authority[0] != '/')
    authority = currentFolder.empty() ? std::string() : joinPath(currentFolder, authority);
  if (!authority.empty()) known.push_back("XAUTHORITY=" + authority);
  known.push_back("HOME=" + superuserHome);
  known.push_back(std::string("PATH=") + kSystemPath);
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (locale.empty()) locale = valueOf(caller, name);
  known.push_back("LANG=" + (!locale.empty() && localeInstalled(locale) ? locale : kFallbackLocale));
  return known;
}

bool localeInstalled(const std::string& name) {
  if (!plainLocaleName(name)) return false;
  locale_t loaded = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
  if (loaded == static_cast<locale_t>(0)) return false;
  ::freelocale(loaded);
  return true;
}

std::string superuserHome() {
  const passwd* entry = ::getpwuid(0);
  if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') return "/";
  return entry->pw_dir;
}

void enterElevatedState() {
  ::umask(022);
  // A folder removed since the process started in it names no place: a
  // relative XAUTHORITY is then left out.
  std::string folder = currentFolderOr("");
  std::vector<std::string> caller;
  for (char** entry = environ; *entry; ++entry) caller.emplace_back(*entry);
  // Nothing of the caller's stays while the new environment is worked out:
  // the locale and password lookups read the process's environment.
  for (const std::string& entry : caller) ::unsetenv(entry.substr(0, entry.find('=')).c_str());
  for (const std::string& entry : knownEnvironment(caller, folder, superuserHome(), localeInstalled)) {
    size_t eq = entry.find('=');
    ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
  }
  if (::chdir("/") != 0) throw FileSystemError::fromErrno(errno, "Cannot change to", "/", "enterElevatedState");
}

}  // namespace installer
