// Renders the licence, chooser and success windows under Xvfb and saves them as PNG
// files in the build tree's screenshots folder, for a person to look at.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tk_harness.h"

extern char** environ;

namespace installer_test {
namespace {

// Runs a program with these arguments (no shell); its exit status, or -1.
int runProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveTool(const char* name) { return runProgram({"sh", "-c", "command -v \"$0\" >/dev/null", name}) == 0; }

// The window's pixels as a PNG file (xwd, then ImageMagick's convert). A busy
// display may not have drawn the window yet: an image with nearly nothing in
// it (a small PNG) is taken again after more events.
void capture(TkSession& tk, const std::string& top, const std::string& png, const TempDir& tmp) {
  tk.eval({"update"});
  ASSERT_TRUE(pumpUntil(tk, [&] { return tk.eval({"winfo", "ismapped", top}) == "1"; }));
  std::string xwd = tmp / (lastComponent(png) + ".xwd");
  std::string id = tk.eval({"wm", "frame", top});  // the window's outer frame
  bool taken = false;
  for (int attempt = 0; attempt < 30 && !taken; ++attempt) {
    pumpFor(tk, attempt == 0 ? 300 : 500);
    tk.eval({"update"});
    taken = runProgram({"xwd", "-silent", "-id", id, "-out", xwd}) == 0 &&
            runProgram({"convert", "xwd:" + xwd, "png:" + png}) == 0 && fs::file_size(png) > 1000u;
  }
  EXPECT_TRUE(taken) << "no drawn image of " << top << " (" << id << ")";
}

TEST(InstallerScreenshots, LicenceAndChooserWindows) {
  if (!haveTool("xwd") || !haveTool("convert")) GTEST_SKIP() << "xwd or convert missing";
  fs::create_directories(QUARLIN_SCREENSHOT_DIR);
  std::string dir = QUARLIN_SCREENSHOT_DIR;
  InstallerRun run;
  makeHost(run.bundle.search, "maya2019");
  makeHost(run.bundle.search, "Maya 2019");
  TempDir scratch;
  int status = run([&](InstallerApp& app) {
    TkSession& tk = *app.tk;
    capture(tk, ".eulaWindow", dir + "/licence.png", scratch);
    tk.eval({app.eulaWindow->acceptButton, "invoke"});
    tk.eval({app.eulaWindow->eulaNextButton, "invoke"});
    tk.eval({app.mayaWindow->dialog.mayaList, "selection", "set", 1});
    capture(tk, ".mayaWindow", dir + "/chooser.png", scratch);
    pumpUntil(tk, [&] { return cget(tk, app.mayaWindow->dialog.installButton, "-state") == "normal"; });
    tk.eval({app.mayaWindow->dialog.installButton, "invoke"});
    capture(tk, ".successWindow", dir + "/success.png", scratch);
    quitApplication(tk);
  });
  EXPECT_EQ(status, 0) << run.err.str();
  std::cout << "screenshots: licence.png, chooser.png, success.png in " << dir << "\n";
}

}  // namespace
}  // namespace installer_test
