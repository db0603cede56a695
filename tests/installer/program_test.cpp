// The shipped installer program itself, started as its own process the way
// the administrator prompt starts it (as root), from a bundle in a temporary
// folder: without a settings file it reports that and waits in its
// "Installer Cannot Run" box, writing nothing; with the sample data it shows
// its licence window. Whatever its environment and its display hold, it
// runs nothing planted there and answers no other program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "other_display_clients.h"
#include "tk_harness.h"

extern char** environ;

namespace installer_test {
namespace {

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The built program copied into an application bundle's MacOS folder
// under contents; returns its path.
std::string bundleProgram(const std::string& contents) {
  fs::create_directories(contents + "/MacOS");
  std::string program = contents + "/MacOS/installer";
  fs::copy_file(QUARLIN_INSTALLER_PROGRAM, program);
  return program;
}

TEST(InstallerProgram, RunsNoPlantedTclScriptAndWritesItsConsoleLinesAtOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: the program would hand over to the administrator prompt";
  TempDir tmp;
  std::string contents = tmp / "Quarlin Installer.app/Contents";
  std::string program = bundleProgram(contents);

  // Start-up scripts and a package index where the environment points Tcl
  // and Tk; each would leave a line in the marker file.
  std::string marker = tmp / "marker";
  auto planted = [&](const std::string& what) {
    return "set f [open {" + marker + "} a]; puts $f " + what + "; close $f\n";
  };
  writeFile(tmp / "evil/tcl8.6/init.tcl", planted("init.tcl"));
  writeFile(tmp / "evil/tk8.6/tk.tcl", planted("tk.tcl"));
  writeFile(tmp / "evil/lib/quarlin_planted/pkgIndex.tcl", planted("pkgIndex.tcl"));
  std::vector<std::string> env = {"TCL_LIBRARY=" + (tmp / "evil/tcl8.6"),
                                  "TK_LIBRARY=" + (tmp / "evil/tk8.6"),
                                  "TCLLIBPATH=" + (tmp / "evil/lib")};
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("TCL_LIBRARY=", 0) && v.rfind("TK_LIBRARY=", 0) && v.rfind("TCLLIBPATH=", 0)) env.push_back(v);
  }
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, (tmp / "stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ASSERT_EQ(spawned, 0) << strerror(spawned);

  // The lines must arrive while the program still runs (it waits in its
  // box), not when it ends.
  std::string expected = "InstallerData path: " + contents + "\nError: needed file not found: " +
                         contents + "/installer-info.py\n";
  std::string seen;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!contains(seen, expected) && std::chrono::steady_clock::now() < end) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;  // the program ended
    seen.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  bool running = ::waitpid(pid, &status, WNOHANG) == 0;
  EXPECT_TRUE(running) << "exit status " << WEXITSTATUS(status);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  EXPECT_EQ(seen, expected) << readFile(tmp / "stderr.txt");
  EXPECT_FALSE(fs::exists(marker)) << readFile(marker);
}


// This process's environment with the variables of set given their values
// and those named in drop (unless set) removed.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& set,
                                         const std::vector<std::string>& drop = {}) {
  std::vector<std::string> env;
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    auto named = [&v](const std::string& name) { return v.rfind(name + "=", 0) == 0; };
    bool replaced = std::any_of(set.begin(), set.end(), [&](const auto& s) { return named(s.first); });
    if (!replaced && std::none_of(drop.begin(), drop.end(), named)) env.push_back(v);
  }
  return env;
}

// The built program in a bundle with the sample data, under a title no
// other test's window has.
struct ProgramBundle {
  TempDir tmp;
  std::string contents = tmp / "Quarlin Installer.app/Contents";
  std::string program = bundleProgram(contents);
  std::string title = "Quarlin Probe " + std::to_string(::getpid()) + " Installer";

  ProgramBundle() {
    fs::copy(QUARLIN_SAMPLE_INSTALLER_DATA, contents + "/InstallerData", fs::copy_options::recursive);
    std::ofstream(contents + "/InstallerData/installer-info.py", std::ios::app)
        << "softwareName = \"Quarlin Probe " << ::getpid() << "\"\n";
  }
};

// The bundle's program started (as this test's user) from folder (removed
// just before, with removed) with the environment env under the umask
// mask, its output in files beside the bundle; killed when the test ends.
class RunningProgram {
 public:
  RunningProgram(const ProgramBundle& bundle, std::vector<std::string> env, const std::string& folder,
                 mode_t mask, bool removed = false)
      : bundle_(bundle) {
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (bundle.tmp / "stdout.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (bundle.tmp / "stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    std::string program = bundle.program;
    char* argv[] = {program.data(), nullptr};
    std::string saved = fs::current_path().string();
    fs::current_path(folder);
    if (removed) fs::remove(folder);
    mode_t old = ::umask(mask);
    int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    ::umask(old);
    fs::current_path(saved);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << strerror(spawned);
      pid_ = 0;
    }
  }
  ~RunningProgram() {
    if (pid_ == 0 || ended_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Waits until the licence window shows (its text laid out, the scroll
  // commands run), the program ends, stop() holds or 60 s pass.
  bool waitUntilShown(const std::function<bool()>& stop = [] { return false; }) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid_ != 0 && !ended_ && !stop() && std::chrono::steady_clock::now() < end) {
      if (windowTitledIsViewable(bundle_.title)) return true;
      ended_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool running() {
    if (pid_ != 0 && !ended_) ended_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
    return pid_ != 0 && !ended_;
  }
  pid_t pid() const { return pid_; }
  // A file of the process's entry under /proc.
  std::string proc(const std::string& name) const { return "/proc/" + std::to_string(pid_) + "/" + name; }
  std::string output() const { return readFile(bundle_.tmp / "stdout.txt") + readFile(bundle_.tmp / "stderr.txt"); }

 private:
  const ProgramBundle& bundle_;
  pid_t pid_ = 0;
  bool ended_ = false;
};

TEST(InstallerProgram, RunsNothingFromItsFolderModulePathOrDisplayAndAnswersNoSend) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: the program would hand over to the administrator prompt";
  ProgramBundle bundle;
  const TempDir& tmp = bundle.tmp;

  // Each planted script leaves a line in the marker file: a msgcat module
  // where TCL8_6_TM_PATH points; in the folder it is started from, an
  // auto-load index, a module, start-up scripts and package indexes where
  // Tcl looks by default when it does not know its executable; a command
  // for every command-valued option of the windows' widget classes in the
  // display's resources and in ~/.Xdefaults (read through HOME).
  std::string marker = tmp / "marker";
  auto planted = [&](const std::string& what) {
    return "set f [open {" + marker + "} a]; puts $f {" + what + "}; close $f\n";
  };
  writeFile(tmp / "tm/msgcat-99.0.tm", plantedMsgcat(marker, "TCL8_6_TM_PATH"));
  writeFile(tmp / "cwd/lib/tcl8/8.6/msgcat-99.0.tm", plantedMsgcat(marker, "current folder"));
  writeFile(tmp / "cwd/lib/tclIndex", plantedIndex(marker));
  for (const char* script : {"init.tcl", "lib/init.tcl", "lib/tcl8.6/init.tcl", "pkgIndex.tcl",
                             "lib/pkgIndex.tcl", "lib/quarlin_planted/pkgIndex.tcl"})
    writeFile(tmp / "cwd/" + script, planted(script));
  std::string resources;
  for (const char* cls : {"Text", "Listbox", "Scrollbar", "Button", "Checkbutton"})
    for (const char* option : {"command", "xScrollCommand", "yScrollCommand"})
      resources += std::string("*") + cls + "." + option + ": close [open {" + marker + "} a]\n";
  writeFile(tmp / "home/.Xdefaults", resources);
  DisplayResources display(resources);

  RunningProgram run(bundle, environmentWith({{"TCL8_6_TM_PATH", tmp / "tm"}, {"HOME", tmp / "home"}}),
                     tmp / "cwd", 022);
  bool shown = run.waitUntilShown();
  EXPECT_TRUE(shown) << run.output();
  // It left the folder it was started from.
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink(run.proc("cwd"), ec).string(), "/") << ec.message();

  // Another application on the display: whatever name it sends to, the
  // installer does not answer.
  if (shown) {
    OtherTkApplication other("quarlin-test-sender");
    for (const std::string& name : other.registeredNames()) {
      if (name == "quarlin-test-sender") continue;
      std::optional<std::string> answer = other.send(name, "pid");
      EXPECT_NE(answer.value_or(""), std::to_string(run.pid())) << name << " answered";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_TRUE(run.running()) << "the program ended";
  EXPECT_FALSE(fs::exists(marker)) << readFile(marker);
}

// A program started from a folder removed meanwhile still starts.
TEST(InstallerProgram, StartsFromAFolderThatIsGone) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: the program would hand over to the administrator prompt";
  ProgramBundle bundle;
  fs::create_directories(bundle.tmp / "gone");
  RunningProgram run(bundle, environmentWith({}), bundle.tmp / "gone", 022, /*removed=*/true);
  EXPECT_TRUE(run.waitUntilShown()) << run.output();
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink(run.proc("cwd"), ec).string(), "/") << ec.message();
}

// Whether a named pipe is open for reading (a reader waits in its open).
bool pipeIsOpened(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A folder of the temporary folder's whose whole path is lowercase (Tcl
// lowercases a locale name before it looks for "<part after the dot>.enc");
// empty when the temporary folder's own path is not.
struct LowercaseFolder {
  std::string path = fs::temp_directory_path().string() + "/quarlin-locale-" + std::to_string(::getpid());
  LowercaseFolder() {
    if (std::any_of(path.begin(), path.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
      path.clear();
    else
      fs::create_directories(path);
  }
  ~LowercaseFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// The caller's environment reaches nothing that runs as root: fontconfig's
// configuration from HOME (both places), XDG_CONFIG_HOME or FONTCONFIG_FILE
// (each naming a font folder and a cache folder of its own), a locale name
// that makes Tcl look for an encoding file by path, or Xlib's locale folder.
// Those files are named pipes, so an open shows. Started under umask 000,
// the program works under 022.
TEST(InstallerProgram, StartsItsWorkWithAKnownEnvironmentAndUmask) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: the program would hand over to the administrator prompt";
  LowercaseFolder lower;
  ASSERT_NE(lower.path, "") << "the temporary folder's path is not lowercase";
  const struct {
    const char* variable;
    std::string value;  // below the bundle's temporary folder unless absolute
    std::string fontConfig;  // planted there, naming the cache folder "cache"
    std::vector<std::string> pipes;  // likewise
  } cases[] = {
      {"HOME", "home", ".config/fontconfig/fonts.conf", {}},
      {"HOME", "home", ".fonts.conf", {}},
      {"XDG_CONFIG_HOME", "xdg", "fontconfig/fonts.conf", {}},
      {"FONTCONFIG_FILE", "fc.conf", "", {}},
      {"LC_ALL", "en_US." + lower.path + "/evil", "", {lower.path + "/evil.enc"}},
      {"XLOCALEDIR", "xlocale", "", {"locale.alias", "locale.dir", "compose.dir"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + " " + c.fontConfig);
    ProgramBundle bundle;
    const TempDir& tmp = bundle.tmp;
    std::string value = c.value[0] == '/' ? c.value : tmp / c.value;
    std::string fontFile = c.fontConfig.empty() ? value : value + "/" + c.fontConfig;
    if (c.pipes.empty()) {
      fs::create_directories(tmp / "fonts");
      writeFile(fontFile, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                          "<fontconfig>\n<cachedir>" + (tmp / "cache") + "</cachedir>\n<dir>" +
                          (tmp / "fonts") + "</dir>\n</fontconfig>\n");
    }
    std::vector<std::string> pipes;
    for (const std::string& pipe : c.pipes) {
      pipes.push_back(pipe[0] == '/' ? pipe : value + "/" + pipe);
      fs::create_directories(fs::path(pipes.back()).parent_path());
      ASSERT_EQ(::mkfifo(pipes.back().c_str(), 0600), 0) << pipes.back();
    }

    RunningProgram run(bundle, environmentWith({{c.variable, value}}, {"XDG_CONFIG_HOME", "FONTCONFIG_FILE"}),
                       "/", 0);
    std::string opened;
    auto anyOpened = [&] {
      for (const std::string& pipe : pipes)
        if (pipeIsOpened(pipe)) opened += pipe + "\n";
      return !opened.empty();
    };
    EXPECT_TRUE(run.waitUntilShown(anyOpened)) << run.output();
    anyOpened();
    EXPECT_EQ(opened, "");
    EXPECT_FALSE(fs::exists(tmp / "cache"));
    EXPECT_NE(readFile(run.proc("status")).find("\nUmask:\t0022\n"), std::string::npos);
    EXPECT_TRUE(run.running()) << "the program ended";
    for (const std::string& pipe : pipes) fs::remove(pipe);
  }
}

}  // namespace
}  // namespace installer_test
