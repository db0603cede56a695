// The shipped installer program itself, started as its own process the way
// the administrator prompt starts it (as root), from a bundle in a temporary
// folder whose data folder has no settings file: it reports that and waits
// in its "Installer Cannot Run" box, writing nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tk_harness.h"

extern char** environ;

namespace installer_test {
namespace {

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(InstallerProgram, RunsNoPlantedTclScriptAndWritesItsConsoleLinesAtOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: the program would hand over to the administrator prompt";
  TempDir tmp;
  std::string contents = tmp / "Quarlin Installer.app/Contents";
  fs::create_directories(contents + "/MacOS");
  std::string program = contents + "/MacOS/installer";
  fs::copy_file(QUARLIN_INSTALLER_PROGRAM, program);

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

}  // namespace
}  // namespace installer_test
