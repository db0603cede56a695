// The shipped installer program itself, started as its own process the way
// the administrator prompt starts it (as root), from a bundle in a temporary
// folder: without a settings file it reports that and waits in its
// "Installer Cannot Run" box, writing nothing; with the sample data it shows
// its licence window. Whatever its environment and its display hold, it
// runs nothing planted there and answers no other program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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


// Plants the names of the environment, each variable's value replaced.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> env;
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool replaced = std::any_of(set.begin(), set.end(),
                                [&](const auto& s) { return v.rfind(s.first + "=", 0) == 0; });
    if (!replaced) env.push_back(v);
  }
  return env;
}

TEST(InstallerProgram, RunsNothingFromItsModulePathOrDisplayAndAnswersNoSend) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: the program would hand over to the administrator prompt";
  TempDir tmp;
  std::string contents = tmp / "Quarlin Installer.app/Contents";
  std::string program = bundleProgram(contents);
  fs::copy(QUARLIN_SAMPLE_INSTALLER_DATA, contents + "/InstallerData", fs::copy_options::recursive);
  // A title no other test's window has.
  std::string title = "Quarlin Probe " + std::to_string(::getpid()) + " Installer";
  std::ofstream(contents + "/InstallerData/installer-info.py", std::ios::app)
      << "softwareName = \"Quarlin Probe " << ::getpid() << "\"\n";

  // Each planted script leaves a line in the marker file: a msgcat module
  // where TCL8_6_TM_PATH points and in the current folder's lib/tcl8/8.6,
  // and a command for every command-valued option of the windows' widget
  // classes in ~/.Xdefaults (read through HOME).
  std::string marker = tmp / "marker";
  writeFile(tmp / "tm/msgcat-99.0.tm", plantedMsgcat(marker, "TCL8_6_TM_PATH"));
  writeFile(tmp / "cwd/lib/tcl8/8.6/msgcat-99.0.tm", plantedMsgcat(marker, "current folder"));
  std::string xdefaults;
  for (const char* cls : {"Text", "Listbox", "Scrollbar", "Button", "Checkbutton"})
    for (const char* option : {"command", "xScrollCommand", "yScrollCommand"})
      xdefaults += std::string("*") + cls + "." + option + ": close [open {" + marker + "} a]\n";
  writeFile(tmp / "home/.Xdefaults", xdefaults);
  std::vector<std::string> env = environmentWith(
      {{"TCL8_6_TM_PATH", tmp / "tm"}, {"HOME", tmp / "home"}});
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (tmp / "stdout.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (tmp / "stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  std::string saved = fs::current_path().string();
  fs::current_path(tmp / "cwd");
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  fs::current_path(saved);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0) << strerror(spawned);

  // The licence window appears (its text laid out, the scroll commands run).
  int status = 0;
  bool shown = false, ended = false;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!shown && !ended && std::chrono::steady_clock::now() < end) {
    shown = windowTitledIsViewable(title);
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(shown) << readFile(tmp / "stdout.txt") << readFile(tmp / "stderr.txt");

  // Another application on the display: whatever name it sends to, the
  // installer does not answer.
  if (shown) {
    OtherTkApplication other("quarlin-test-sender");
    for (const std::string& name : other.registeredNames()) {
      if (name == "quarlin-test-sender") continue;
      std::optional<std::string> answer = other.send(name, "pid");
      EXPECT_NE(answer.value_or(""), std::to_string(pid)) << name << " answered";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (!ended) {
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the program ended";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_FALSE(fs::exists(marker)) << readFile(marker);
}

}  // namespace
}  // namespace installer_test
