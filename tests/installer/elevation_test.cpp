// Elevation: the quoting of the start path, the runner's arguments and the
// console line, with the runner and the exit replaced by recorders; and a
// check through a real shell that the quoted path arrives as one word.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "installer/elevation.h"

namespace {

// Checks how the installer restarts itself with administrator rights, without showing a prompt or
// ending the test process. Recorder supplies hooks that write down launches, exit codes and
// console text, so a test can compare them with the expected values. The quoting has two layers,
// one for the shell and one for the script runner's string. The table checks the exact escaped
// text, and the last part undoes the runner's layer and passes the rest to a real shell.
struct Recorder {
  std::vector<std::vector<std::string>> launches;
  std::vector<int> exits;
  std::ostringstream console;
  installer::ElevationHooks hooks(unsigned uid, std::string argv0, std::string cwd) {
    installer::ElevationHooks h;
    h.argv0 = std::move(argv0);
    h.scriptRunner = "/usr/bin/osascript";
    h.userId = [uid] { return uid; };
    h.currentFolder = [cwd] { return cwd; };
    // The hooks hold pointers to this Recorder, so it must outlive them. The user id and the
    // folder are copied.
    h.launch = [this](const std::vector<std::string>& a) { launches.push_back(a); };
    // Unlike a real exit this one returns, so the code under test carries on after it. The launch
    // has to be recorded first, because a real exit would end the process before the runner
    // started.
    h.exitProcess = [this](int s) {
      EXPECT_EQ(launches.size(), 1u) << "exit before launch";
      exits.push_back(s);
    };
    h.out = &console;
    return h;
  }
};

TEST(Elevation, RootGoesOnWithoutPromptOrConsoleLine) {
  Recorder r;
  installer::runAsAdministrator(r.hooks(0, "/Applications/Q.app/Contents/MacOS/installer", "/"));
  EXPECT_TRUE(r.launches.empty());
  EXPECT_TRUE(r.exits.empty());
  EXPECT_EQ(r.console.str(), "");
}

struct QuotingCase {
  const char* name;
  const char* argv0;
  const char* cwd;
  const char* escaped;  // worked out by hand from the four steps
};

class ElevationQuoting : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(ElevationQuoting, RunnerArgumentsConsoleLineAndExitStatus) {
  const QuotingCase& c = GetParam();
  Recorder r;
  installer::macOSElevation(r.hooks(501, c.argv0, c.cwd));
  // The option -e and its script are joined into one argument, which is why the text starts with
  // "-edo".
  std::string script = std::string("-edo shell script \"") + c.escaped +
                       "\" with prompt \"The Quarlin Installer is trying to install new "
                       "software.\" with administrator privileges";
  ASSERT_EQ(r.launches.size(), 1u);
  EXPECT_EQ(r.launches[0], (std::vector<std::string>{"/usr/bin/osascript", script}));
  EXPECT_EQ(r.console.str(),
            std::string("Attempting to re-execute script with administrator privileges: ") +
                c.escaped + "\n");
  // The comparison with the whole list also shows that exit was requested exactly once.
  EXPECT_EQ(r.exits, std::vector<int>{0});
}

// In "App's" the shell layer closes the single quotes, adds the quote inside double quotes and
// reopens them: '"'"'. The runner layer then puts a backslash before each double quote: '\"'\"'.
// Backslashes from the path are doubled, a\b to a\\b, but those added for quotes are not, so the
// doubling has to come first. Relative starts are joined to the current folder and normalised
// before quoting.
INSTANTIATE_TEST_SUITE_P(
    Paths, ElevationQuoting,
    ::testing::Values(
        QuotingCase{"SingleQuote", "/Applications/My App's Installer.app/Contents/MacOS/installer",
                    "/", "'/Applications/My App'\\\"'\\\"'s Installer.app/Contents/MacOS/installer'"},
        QuotingCase{"Blanks", "/Volumes/My Disk/Q Installer/installer", "/",
                    "'/Volumes/My Disk/Q Installer/installer'"},
        QuotingCase{"Backslash", "/tmp/a\\b/installer", "/", "'/tmp/a\\\\b/installer'"},
        QuotingCase{"DoubleQuote", "/tmp/a\"b/installer", "/", "'/tmp/a\\\"b/installer'"},
        QuotingCase{"RelativeStart", "./installer", "/Users/me/Q Installer.app/Contents/MacOS",
                    "'/Users/me/Q Installer.app/Contents/MacOS/installer'"},
        QuotingCase{"RelativeWithParent", "../MacOS/installer", "/Q.app/Contents/Resources",
                    "'/Q.app/Contents/MacOS/installer'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the script's double-quoted text as the script runner does (\\ and \"
// are the only escapes our text uses) and returns it with the rest of the
// script after the closing quote.
std::pair<std::string, std::string> decodeShellScript(const std::string& script) {
  const std::string start = "-edo shell script \"";
  EXPECT_EQ(script.rfind(start, 0), 0u);
  std::string text;
  size_t i = start.size();
  // Ends at the first double quote without a backslash before it, which is where the runner's
  // string closes.
  for (; i < script.size() && script[i] != '"'; ++i) {
    // Skips the backslash so that the next character is taken as it is and can't end the loop: \"
    // becomes a plain quote.
    if (script[i] == '\\' && i + 1 < script.size()) ++i;
    text += script[i];
  }
  // The rest begins with the closing quote itself, as the caller's comparison expects.
  return {text, script.substr(i)};
}

std::string runShell(const std::string& command) {
  int fds[2];
  if (pipe(fds) != 0) return "<pipe failed>";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only if the shell can't be started. _exit avoids running the test program's own exit
    // handlers in the child.
    _exit(127);
  }
  // The parent must close its copy of the write end, or read would never report the end of the
  // output and the loop would hang.
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

TEST(Elevation, QuotedPathReachesTheShellAsOneUnchangedWord) {
  // The paths hold characters that an unquoted shell would act on, such as $, backticks, ; and |,
  // and one ends in a backslash, right before the closing quotes.
  const char* paths[] = {
      "/Applications/My App's Installer.app/Contents/MacOS/installer",
      "/tmp/a\\b\"c'd/in staller",
      "/tmp/$HOME/`id`/$(id)/x;y|z&w",
      "/tmp/'\"'\"'/\\\"/end\\",
      "/tmp/only\"quote",
  };
  for (const char* path : paths) {
    std::string escaped = installer::escapeScriptPath(path);
    // Element 0 is the runner, element 1 the joined -e argument.
    std::string script = installer::elevationArguments("/usr/bin/osascript", escaped)[1];
    auto [shellText, rest] = decodeShellScript(script);
    // If a quote in the path had closed the string early, the rest would begin with a piece of the
    // path instead.
    EXPECT_EQ(rest.rfind("\" with prompt \"The Quarlin Installer", 0), 0u) << path;
    // The shell gets the word as the command; printf shows what it received.
    EXPECT_EQ(runShell("printf '[%s]' " + shellText), std::string("[") + path + "]") << path;
  }
}

TEST(Elevation, AbsoluteScriptPath) {
  EXPECT_EQ(installer::absoluteScriptPath("installer", "/a/b"), "/a/b/installer");
  // An absolute start path ignores the current folder, but its "." and ".." parts are still
  // resolved.
  EXPECT_EQ(installer::absoluteScriptPath("/x/./y/../installer", "/ignored"), "/x/installer");
  EXPECT_EQ(installer::absoluteScriptPath("./installer", "/a/b/"), "/a/b/installer");
}

}  // namespace
