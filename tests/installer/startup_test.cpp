// The start-up sequence: hand-over, data folder, settings, data check.
#include <gtest/gtest.h>

#include "installer/messages.h"
#include "tk_harness.h"

namespace installer_test {
namespace {

// Runs the installer's start-up against a temporary bundle and checks where it stops. Most tests
// spoil one thing in the bundle or the user id before calling the run object, then look at the
// exit status, the recorded message boxes and the two output streams. The callback given to the
// run stands for the window stage, so in these tests reaching it is a failure. The last two tests
// call the data folder lookup and the data check directly, with no run around them.
bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(InstallerStartup, NonSuperuserHandsOverWithoutAWindow) {
  InstallerRun run;
  // Any id other than 0 is not the superuser, so start-up has to relaunch itself instead of going
  // on.
  run.uid = 501;
  bool windows = false;
  int status = run([&](InstallerApp&) { windows = true; });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(windows);
  // The exit is recorded by the harness instead of ending the test process, so both the returned
  // status and the list can be checked.
  EXPECT_EQ(run.exits, std::vector<int>{0});
  ASSERT_EQ(run.launched.size(), 1u);
  ASSERT_EQ(run.launched[0].size(), 2u);
  EXPECT_EQ(run.launched[0][0], "/usr/bin/osascript");
  // The program path is expected in single quotes, which keep a path with spaces in one piece for
  // a shell.
  std::string escaped = "'" + run.bundle.contents + "/MacOS/installer'";
  EXPECT_NE(run.launched[0][1].find(escaped), std::string::npos) << run.launched[0][1];
  // The whole output is compared, so nothing else may be printed before the hand-over.
  EXPECT_EQ(run.out.str(),
            "Attempting to re-execute script with administrator privileges: " + escaped + "\n");
  EXPECT_TRUE(run.watcher.boxes.empty());
}

TEST(InstallerStartup, MissingSettingsFileCannotRun) {
  InstallerRun run;
  fs::remove(run.bundle.data + "/installer-info.py");
  bool windows = false;
  int status = run([&](InstallerApp&) { windows = true; });
  // Missing settings count as a failure with status 1, unlike the failed data check further down,
  // which ends with 0.
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(windows);
  ASSERT_EQ(run.watcher.boxes.size(), 1u);
  EXPECT_EQ(run.watcher.boxes[0].title, "Installer Cannot Run");
  EXPECT_EQ(run.watcher.boxes[0].message, settingsMissingText("help@quarlin.example"));
  EXPECT_TRUE(contains(run.out.str(),
                       "Error: needed file not found: " + run.bundle.data + "/installer-info.py\n"));
  EXPECT_TRUE(contains(run.err.str(), "Installer error - cannot find installer-info.py"))
      << run.err.str();
}

// A settings file that cannot be understood, or read at all.
struct Unreadable {
  const char* name;
  // Receives the path of the bundle's settings file and damages it before the run starts.
  std::function<void(const std::string& infoPath)> spoil;
  const char* diagnostic;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Unreadable. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Unreadable& u, std::ostream* os) { *os << u.name; }

class UnreadableSettings : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableSettings, CannotRunWithTheDiagnostic) {
  InstallerRun run;
  GetParam().spoil(run.bundle.data + "/installer-info.py");
  // FAIL would return only from the lambda, not from the test, so the failure is recorded and the
  // checks below still run.
  int status = run([&](InstallerApp&) { ADD_FAILURE() << "no window may be built"; });
  EXPECT_EQ(status, 1);
  ASSERT_EQ(run.watcher.boxes.size(), 1u);
  EXPECT_EQ(run.watcher.boxes[0].title, "Installer Cannot Run");
  const std::string& message = run.watcher.boxes[0].message;
  // Filling the placeholder with an empty text leaves the fixed wording, which works as a prefix
  // because the diagnostic comes last.
  std::string prefix = settingsUnreadableText("help@quarlin.example").fill({""});
  EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
  EXPECT_TRUE(contains(message, GetParam().diagnostic)) << message;
  EXPECT_TRUE(contains(run.err.str(), GetParam().diagnostic)) << run.err.str();
}

// The first case can be opened but not parsed, so its diagnostic names a line. The second cannot
// be read as a file at all, so only the file name can be expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableSettings,
    ::testing::Values(
        Unreadable{"FunctionCall",
                   [](const std::string& p) {
                     writeFile(p, "softwareName = 'Quarlin'\nsupportedMayaVersions = versions()\n");
                   },
                   "line 2"},
        Unreadable{"Folder",
                   [](const std::string& p) {
                     // The file has to go first, because a folder cannot be created at a path that
                     // a file occupies.
                     fs::remove(p);
                     fs::create_directories(p);
                   },
                   "installer-info.py"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstallerStartup, FailedDataCheckEndsWithStatusZero) {
  InstallerRun run;
  // Takes away one required folder while the settings stay valid, so start-up gets past the
  // settings and stops at the data check.
  fs::remove_all(run.bundle.data + "/icons");
  int status = run([&](InstallerApp&) { ADD_FAILURE() << "no window may be built"; });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(run.watcher.boxes.size(), 1u);
  Messages m = buildMessages("Quarlin", "help@quarlin.example");
  EXPECT_EQ(run.watcher.boxes[0].title, m.installerErrorTitle);
  EXPECT_EQ(run.watcher.boxes[0].message, m.installerDataMissingError);
  EXPECT_TRUE(contains(run.out.str(), "Error: needed files were not found for: icons\n"));
}

TEST(InstallerStartup, MissingProductNameStopsWithoutABox) {
  InstallerRun run;
  // The empty directory list leaves the data check nothing to miss, so the absent softwareName is
  // the only reason to stop.
  writeFile(run.bundle.data + "/installer-info.py", "requiredInstallationDirectories = []\n");
  int status = run([&](InstallerApp&) { ADD_FAILURE() << "no window may be built"; });
  EXPECT_EQ(status, 1);
  // This failure shows up only on the error stream and in the status; no box is opened.
  EXPECT_TRUE(run.watcher.boxes.empty());
  EXPECT_TRUE(contains(run.err.str(), "softwareName")) << run.err.str();
}

TEST(InstallerStartup, DataFolderLookup) {
  TempDir tmp;
  std::string base = tmp / "Contents";
  fs::create_directories(base + "/Resources/InstallerData");
  EXPECT_EQ(findInstallerDataPath(base), base + "/Resources/InstallerData");
  // Once InstallerData exists directly under the base it wins over Resources/InstallerData, and
  // mere existence is enough, even for a plain file.
  writeFile(base + "/InstallerData", "a file counts too");
  EXPECT_EQ(findInstallerDataPath(base), base + "/InstallerData");
  TempDir empty;
  // With neither place present the base folder itself is returned, so the result is never empty
  // here.
  EXPECT_EQ(findInstallerDataPath(empty.path()), empty.path());
}

TEST(InstallerStartup, DataCheckLooksInVersionFolders) {
  TempDir tmp;
  InstallerSettings s;
  s.supportedMayaVersions = std::vector<double>{2019.0};
  s.supportedMayaPythonVersions = std::vector<std::string>{"2.7"};
  s.requiredInstallationDirectories = std::vector<std::string>{"plug-ins", "icons"};
  std::ostringstream out;
  // Neither directory exists at the top level: plug-ins is found only under the host version,
  // where 2019.0 becomes the folder name 2019, and icons only under the scripting version.
  writeFile(tmp / "2019/plug-ins/a.bundle", "");
  // A hidden file is enough for a folder to count as filled.
  writeFile(tmp / "2.7/icons/.DS_Store", "");
  EXPECT_TRUE(checkExistenceOfInstallationFiles(tmp.path(), s, out));
  s.requiredInstallationDirectories = std::vector<std::string>{"site-packages", "scripts"};
  EXPECT_FALSE(checkExistenceOfInstallationFiles(tmp.path(), s, out));
  // Both site-packages and scripts are missing, but only the first is reported, so the check stops
  // at the first gap. The exact match also shows that the successful call before it printed
  // nothing.
  EXPECT_EQ(out.str(), "Error: needed files were not found for: site-packages\n");
  // With nothing required the check passes, even when one of the version lists is absent.
  s.requiredInstallationDirectories = std::vector<std::string>{};
  s.supportedMayaPythonVersions.reset();
  EXPECT_TRUE(checkExistenceOfInstallationFiles(tmp.path(), s, out));
}

}  // namespace
}  // namespace installer_test
