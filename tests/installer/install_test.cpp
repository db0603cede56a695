// The write-permission probe and the install driver over fake hosts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "installer/errors.h"
#include "installer/install.h"
#include "test_support.h"

using installer_test::TempTree;

namespace {

// Fixture for a source folder, one host and recorders for dialogs and console text. Nothing exists
// under Shared/maya at the start, so a test that wants a target there probed must create it first.
// The context's hooks for access and rename stay unset unless a test assigns them.
class InstallTest : public ::testing::Test {
 protected:
  // A derived fixture may leave its own SetUp before calling this one; data, host and sp are then
  // still empty strings.
  void SetUp() override {
    data = tree.dir("InstallerData");
    tree.file("InstallerData/plug-ins/quarlin.bundle", "plugin");
    tree.file("InstallerData/icons/q.png", "icon");
    tree.file("InstallerData/site-packages/quarlin/__init__.py", "init");
    tree.file("InstallerData/site-packages/quarlin/sub/m.py", "m");
    host = installer_test::makeHost(tree, "hosts/maya2019");
    // An absolute path, whereas the helpers of the tree (read, exists, dir, link) are given paths
    // relative to its root. That is why tests open files below sp directly or cut the root off
    // first.
    sp = installer_test::sitePackagesOf(host);
    context.installerDataPath = data;
    // The second value is the shared root. The version from the host's folder name goes below it:
    // maya2019 gives Shared/maya/2019/plug-ins, which is what plugins() returns.
    context.locations = {{}, tree.path("Shared/maya")};
    // Names of folders an install may replace. Tests add "tools" to the list, or reset the
    // optional to stand for a setting that was not given at all.
    context.rules.deletableDirectories = std::vector<std::string>{"quarlin"};
    context.dialogs = &dialogs;
    context.messages = &messages;
    context.out = &console;
  }
  // Makes the plan from the context's own values, so a test can run the probe alone, without the
  // copying that doInstall would add. On a failed plan the expectation is recorded and an empty
  // plan returned, so the empty optional is never dereferenced.
  installer::InstallPlan planFor(const std::vector<std::string>& hosts) {
    installer::PlanContext p{context.installerDataPath, context.locations, &dialogs, &messages};
    auto plan = installer::getInstallationFilesAndTargets(p, hosts);
    EXPECT_TRUE(plan);
    return plan ? *plan : installer::InstallPlan{};
  }
  std::string plugins() { return tree.path("Shared/maya/2019/plug-ins"); }

  TempTree tree;
  std::string data, host, sp;
  installer_test::RecordingDialogs dialogs;
  installer::Messages messages = installer::buildMessages("Q", "a@b");
  std::ostringstream console;
  // Declared last and so destroyed first: it holds pointers to dialogs, messages and console
  // above.
  installer::InstallContext context;
};

// Runs with no hooks set, so the real access check and the real rename are used. The first install
// finds no targets; the second finds the folder quarlin in place and has to replace it.
TEST_F(InstallTest, FirstInstallPassesTheProbeAndCopiesEverything) {
  EXPECT_TRUE(installer::doInstall(context, {host}));
  EXPECT_TRUE(dialogs.warnings.empty());
  EXPECT_EQ(tree.read("Shared/maya/2019/plug-ins/quarlin.bundle"), "plugin");
  EXPECT_EQ(tree.read("Shared/maya/2019/icons/q.png"), "icon");
  std::ifstream in(sp + "/quarlin/sub/m.py");
  EXPECT_TRUE(in.good());
  // Installing again replaces the deletable folder and passes the rename probe.
  EXPECT_TRUE(installer::doInstall(context, {host}));
  EXPECT_TRUE(dialogs.warnings.empty());
}

// The hook denies everything and notes each question. A probe of a missing target would therefore
// show up twice, as a problem and in the list of paths asked.
TEST_F(InstallTest, TargetsThatDoNotExistAreNeverProbed) {
  std::vector<std::string> asked;
  context.access = [&asked](const std::string& p) {
    asked.push_back(p);
    return false;
  };
  EXPECT_TRUE(installer::filesWithoutWritePermission(planFor({host}), context).empty());
  EXPECT_TRUE(asked.empty());
}

// One of two existing files is denied. The other must keep its old content, which shows that the
// whole plan is probed before the first copy.
TEST_F(InstallTest, UnwritableTargetsAreListedAndNothingIsCopied) {
  tree.file("Shared/maya/2019/plug-ins/quarlin.bundle", "old");
  tree.file("Shared/maya/2019/icons/q.png", "old icon");
  std::string bundle = plugins() + "/quarlin.bundle";
  context.access = [&bundle](const std::string& p) { return p != bundle; };
  EXPECT_FALSE(installer::doInstall(context, {host}));
  EXPECT_EQ(console.str(), "Cannot install over " + bundle + " ; do not have write access for that file\n");
  ASSERT_EQ(dialogs.warnings.size(), 1u);
  EXPECT_EQ(dialogs.warnings[0].first, "Q Installer Error");
  EXPECT_EQ(dialogs.warnings[0].second, messages.installerFileBadPermissions.fill({bundle}));
  EXPECT_EQ(tree.read("Shared/maya/2019/icons/q.png"), "old icon");
  // Cuts the tree's root and the slash after it from an absolute path: with root /t/x, the path
  // /t/x/hosts/maya2019 becomes hosts/maya2019.
  EXPECT_FALSE(tree.exists(sp.substr(tree.root().size() + 1) + "/quarlin"));
}

// Checks that the probe goes below the top folder of a copied tree and names a denied folder
// before the denied file inside it.
TEST_F(InstallTest, ExistingFoldersOfACopiedTreeAreProbed) {
  // Copies directly, without the probe, to leave an earlier installation behind. Without it the
  // targets would be missing and the access hook would not be asked.
  installer::installFiles({data + "/site-packages/quarlin"}, sp, context.rules);
  std::set<std::string> denied{sp + "/quarlin/sub", sp + "/quarlin/sub/m.py"};
  context.access = [&denied](const std::string& p) { return !denied.count(p); };
  auto problems = installer::filesWithoutWritePermission(planFor({host}), context);
  EXPECT_EQ(problems, (std::vector<std::string>{sp + "/quarlin/sub", sp + "/quarlin/sub/m.py"}));
  EXPECT_NE(console.str().find("Cannot install to " + sp +
                               "/quarlin/sub ; do not have write access to that directory\n"),
            std::string::npos);
}

// The limit itself is the edge case: five paths are shown in full with no extra line, while seven
// give the first five and the closing line. Entries are separated by an empty line, with none
// after the last.
TEST_F(InstallTest, ProblemListIsCutAtFive) {
  auto list = [](int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("/p" + std::to_string(i));
    return v;
  };
  EXPECT_EQ(installer::problemListText(list(5)), "/p1\n\n/p2\n\n/p3\n\n/p4\n\n/p5");
  EXPECT_EQ(installer::problemListText(list(7)),
            "/p1\n\n/p2\n\n/p3\n\n/p4\n\n/p5\n\n[ more files not displayed ]");
  EXPECT_EQ(installer::problemListText(list(1)), "/p1");
}

// The same limit seen through doInstall and its dialog: f0 to f5 exist on both sides and are
// denied, which makes six problems.
TEST_F(InstallTest, SixProblemsShowFiveAndTheMoreLine) {
  for (int i = 0; i < 6; ++i) tree.file("InstallerData/plug-ins/f" + std::to_string(i), "n");
  for (int i = 0; i < 6; ++i) tree.file("Shared/maya/2019/plug-ins/f" + std::to_string(i), "o");
  context.access = [](const std::string& p) { return p.find("/f") == std::string::npos; };
  EXPECT_FALSE(installer::doInstall(context, {host}));
  ASSERT_EQ(dialogs.warnings.size(), 1u);
  const std::string& text = dialogs.warnings[0].second;
  EXPECT_NE(text.find("[ more files not displayed ]"), std::string::npos);
  size_t shown = 0;
  // Each comparison adds 0 or 1. Counting the names shown, instead of expecting certain ones,
  // keeps the test independent of the order in which the folder is listed.
  for (int i = 0; i < 6; ++i) shown += text.find(plugins() + "/f" + std::to_string(i)) != std::string::npos;
  EXPECT_EQ(shown, 5u);
}

// The probe tests whether a deletable folder can be replaced by renaming it away and back. With
// quarlin_temp_1 already there, it has to use quarlin_temp_2.
TEST_F(InstallTest, RenameProbePutsTheFolderBackAndSkipsTakenNames) {
  installer::installFiles({data + "/site-packages/quarlin"}, sp, context.rules);
  tree.dir(sp.substr(tree.root().size() + 1) + "/quarlin_temp_1");
  std::vector<std::pair<std::string, std::string>> renames;
  // Records the call and also performs it, so the folder really moves; a hook that only reported
  // success would leave the final check for m.py meaningless.
  context.rename = [&renames](const std::string& a, const std::string& b) {
    renames.emplace_back(a, b);
    return ::rename(a.c_str(), b.c_str());
  };
  EXPECT_TRUE(installer::filesWithoutWritePermission(planFor({host}), context).empty());
  std::string q = sp + "/quarlin";
  EXPECT_EQ(renames, (std::vector<std::pair<std::string, std::string>>{
                         {q, q + "_temp_2"}, {q + "_temp_2", q}}));
  std::ifstream in(q + "/sub/m.py");
  EXPECT_TRUE(in.good());
}

// With _temp_1 to _temp_9 all taken, the probe gives up with an exception instead of a dialog and
// a false result. It does so before any file is copied.
TEST_F(InstallTest, NineTakenTemporaryNamesStopTheProbe) {
  installer::installFiles({data + "/site-packages/quarlin"}, sp, context.rules);
  std::string rel = sp.substr(tree.root().size() + 1);
  for (int i = 1; i <= 9; ++i) tree.dir(rel + "/quarlin_temp_" + std::to_string(i));
  // Written as try and catch because the message is checked too. FAIL is reached only when nothing
  // was thrown.
  try {
    installer::doInstall(context, {host});
    FAIL();
  } catch (const installer::InstallerError& e) {
    EXPECT_EQ(e.message(), "Too many temporary directories");
  }
  EXPECT_FALSE(tree.exists("Shared/maya/2019/plug-ins/quarlin.bundle"));
}

// When the folder cannot be given its old name again, the user must learn where it is now, so the
// entry holds both names.
TEST_F(InstallTest, FailedRenameBackIsReportedWithTheFoldersNewName) {
  installer::installFiles({data + "/site-packages/quarlin"}, sp, context.rules);
  int calls = 0;
  context.rename = [&calls](const std::string& a, const std::string& b) {
    // The first call, away to quarlin_temp_1, is real; every later one fails, so the folder stays
    // under the temporary name until the test's last line moves it back.
    return ++calls == 1 ? ::rename(a.c_str(), b.c_str()) : -1;
  };
  std::string q = sp + "/quarlin";
  auto problems = installer::filesWithoutWritePermission(planFor({host}), context);
  EXPECT_EQ(problems, std::vector<std::string>{q + " (left renamed to " + q + "_temp_1)"});
  EXPECT_NE(console.str().find("Cannot modify " + q + " ; it could not be renamed back and is now " +
                               q + "_temp_1\n"),
            std::string::npos);
  ::rename((q + "_temp_1").c_str(), q.c_str());
}

// Here the folder never left its place, so the entry is the bare path, without the note about a
// new name that a failed second rename adds.
TEST_F(InstallTest, FailedFirstRenameIsCannotModify) {
  installer::installFiles({data + "/site-packages/quarlin"}, sp, context.rules);
  context.rename = [](const std::string&, const std::string&) { return -1; };
  std::string q = sp + "/quarlin";
  EXPECT_EQ(installer::filesWithoutWritePermission(planFor({host}), context),
            std::vector<std::string>{q});
  EXPECT_EQ(console.str(), "Cannot modify " + q + "\n");
}

// A folder with the same name exists on both sides, but userfolder is not among the deletable
// names. That is an exception, not an entry in the list of problems, and the user's file is the
// reason for the rule.
TEST_F(InstallTest, FolderThatMayNotBeReplacedStopsBeforeAnyCopy) {
  tree.file("InstallerData/plug-ins/userfolder/x", "new");
  tree.file("Shared/maya/2019/plug-ins/userfolder/mine", "user data");
  try {
    installer::doInstall(context, {host});
    FAIL();
  } catch (const installer::InvalidFolderDeletionError& e) {
    EXPECT_EQ(e.message(), "Not allowed to delete folder: " + plugins() + "/userfolder");
  }
  // The site-packages target comes first in the plan and was not touched.
  EXPECT_FALSE(tree.exists(sp.substr(tree.root().size() + 1) + "/quarlin"));
  EXPECT_FALSE(tree.exists("Shared/maya/2019/plug-ins/quarlin.bundle"));
}

TEST_F(InstallTest, SameFolderTwiceThroughTwoHostsIsCaughtByTheProbe) {
  // Two hosts with one version text share the plug-ins folder: the second
  // copy of a folder item would have to replace the first.
  tree.file("InstallerData/plug-ins/tools/x", "new");
  // Only the last part of the path gives the version, so this host also leads to Shared/maya/2019,
  // though it lies in another folder.
  std::string other = installer_test::makeHost(tree, "other/maya2019");
  // The folder tools is not on disk yet when the probe runs, so the clash can be found only by
  // comparing the plan's own targets. Otherwise the first copy would succeed and the second would
  // fail halfway.
  EXPECT_THROW(installer::doInstall(context, {host, other}), installer::InvalidFolderDeletionError);
  EXPECT_FALSE(tree.exists("Shared/maya/2019/plug-ins/tools"));
  context.rules.deletableDirectories->push_back("tools");
  EXPECT_TRUE(installer::doInstall(context, {host, other}));
}

// A setting that is absent matters only once a folder has to be replaced. The first install
// creates quarlin and needs no permission for it; the second meets the existing folder and throws.
TEST_F(InstallTest, MissingDeletableSettingStopsBeforeAnyCopyOnlyWhenNeeded) {
  context.rules.deletableDirectories.reset();
  EXPECT_TRUE(installer::doInstall(context, {host}));
  // A new source file makes a copy visible: the other targets are already there from the first
  // install and would prove nothing.
  tree.file("InstallerData/plug-ins/extra.bundle", "e");
  EXPECT_THROW(installer::doInstall(context, {host}), installer::MissingSettingError);
  EXPECT_FALSE(tree.exists("Shared/maya/2019/plug-ins/extra.bundle"));
}

// All targets of the first host are fine and the denied icon belongs to 2022. A probe that ran
// host by host, between the copies, would already have filled the 2019 folder.
TEST_F(InstallTest, ProblemInTheSecondHostPreventsAnyCopyIntoTheFirst) {
  std::string h22 = installer_test::makeHost(tree, "hosts/maya2022");
  tree.file("Shared/maya/2022/icons/q.png", "old");
  std::string denied = tree.path("Shared/maya/2022/icons/q.png");
  context.access = [&denied](const std::string& p) { return p != denied; };
  EXPECT_FALSE(installer::doInstall(context, {host, h22}));
  EXPECT_FALSE(tree.exists("Shared/maya/2019/plug-ins/quarlin.bundle"));
}

// Writing to the linked target would overwrite a file outside it. The entry carries its reason in
// parentheses, the victim keeps its content and the site-packages target is not created either.
TEST_F(InstallTest, PlantedLinkInATargetIsRefusedByTheProbe) {
  std::string victim = tree.file("outside/victim", "precious");
  tree.dir("Shared/maya/2019/plug-ins");
  tree.link("Shared/maya/2019/plug-ins/quarlin.bundle", victim);
  EXPECT_FALSE(installer::doInstall(context, {host}));
  ASSERT_EQ(dialogs.warnings.size(), 1u);
  std::string entry = plugins() + "/quarlin.bundle (it is a symbolic link, which the installer does not write through)";
  EXPECT_EQ(dialogs.warnings[0].second, messages.installerFileBadPermissions.fill({entry}));
  EXPECT_EQ(tree.read("outside/victim"), "precious");
  EXPECT_FALSE(tree.exists(sp.substr(tree.root().size() + 1) + "/quarlin"));
}

// Two kinds of wrong entry in one plan: a link in place of the deletable folder itself, and a
// folder where a file belongs. Both are collected in the order of the plan, site-packages first.
TEST_F(InstallTest, LinkedTopFolderAndWrongKindsAreProblems) {
  tree.dir("outside/dir");
  tree.link(sp.substr(tree.root().size() + 1) + "/quarlin", tree.path("outside/dir"));
  tree.dir("Shared/maya/2019/icons/q.png");  // a folder where a file goes
  auto problems = installer::filesWithoutWritePermission(planFor({host}), context);
  ASSERT_EQ(problems.size(), 2u);
  // rfind with position 0 can match only at the start, so this compares the beginning of the entry
  // and leaves the rest of the wording open.
  EXPECT_EQ(problems[0].rfind(sp + "/quarlin (it is a symbolic link", 0), 0u) << problems[0];
  EXPECT_EQ(problems[1].rfind(tree.path("Shared/maya/2019/icons/q.png (it is a folder"), 0), 0u);
}

// The folder "open" gets mode 01777, in which any user may create entries, so the link to the host
// could be anyone's. The link keeps the name maya2019, so the plan still finds its version and the
// refusal comes from the probe.
TEST_F(InstallTest, TargetReachedThroughALinkOthersCouldPlantIsAProblem) {
  tree.dir("open");
  ::chmod(tree.path("open").c_str(), 01777);
  tree.link("open/maya2019", host);
  std::string linked = tree.path("open/maya2019");
  EXPECT_FALSE(installer::doInstall(context, {linked}));
  ASSERT_EQ(dialogs.warnings.size(), 1u);
  // The entry starts with the target as reached through the link, while the check for copied files
  // below uses the host's real path.
  std::string expected = installer_test::sitePackagesOf(linked) + " (Refusing to follow the symbolic link '" +
                         linked + "': the folder that holds it can be changed by other users)";
  EXPECT_EQ(dialogs.warnings[0].second, messages.installerFileBadPermissions.fill({expected}));
  EXPECT_FALSE(tree.exists(sp.substr(tree.root().size() + 1) + "/quarlin"));
}

// A dangling link among the sources passes the probe, which is about targets, and fails when the
// copy opens it. The dialog is the one for a failed installation, not the one for permissions, and
// the console line also names the kind of error.
TEST_F(InstallTest, CopyFailureAfterTheProbeShowsTheErrorText) {
  tree.link("InstallerData/icons/broken.png", tree.path("nowhere"));
  EXPECT_FALSE(installer::doInstall(context, {host}));
  ASSERT_EQ(dialogs.warnings.size(), 1u);
  std::string error = "Cannot open '" + data + "/icons/broken.png': No such file or directory";
  EXPECT_EQ(dialogs.warnings[0].second, messages.installerInstallationFailed.fill({error}));
  EXPECT_NE(console.str().find("FileSystemError: " + error), std::string::npos);
  // Nothing rolled back: earlier targets stay copied.
  EXPECT_TRUE(tree.exists("Shared/maya/2019/plug-ins/quarlin.bundle"));
}

// Exactly one warning is expected: the planning step shows its own dialog, and doInstall must not
// add a second for the same failure.
TEST_F(InstallTest, PlanFailureReturnsFalseWithItsOwnDialog) {
  std::string unknown = installer_test::makeHost(tree, "hosts/MAYA");
  EXPECT_FALSE(installer::doInstall(context, {unknown}));
  ASSERT_EQ(dialogs.warnings.size(), 1u);
  EXPECT_EQ(dialogs.warnings[0].second, messages.installerMissingMayaDirectory.fill({"plug-ins", unknown}));
}

#ifdef __linux__
// Tells whether any of the watched files was opened (inotify), so a test can
// check that the probe never opened what a planted entry names.
class OpenWatch {
 public:
  // Non-blocking, so that the read in anyOpened ends with an error once no events are left,
  // instead of waiting for the next one.
  OpenWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() { ::close(fd_); }
  void add(const std::string& path) {
    // The watch belongs to the file itself, not to its name, so an open through a symbolic link or
    // another hard link is noticed as well. IN_DONT_FOLLOW keeps a path that is itself a link from
    // watching the link's target.
    ASSERT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_DONT_FOLLOW), 0) << path;
  }
  // Reading takes the events out of the queue, so each call answers for the time since the call
  // before it.
  bool anyOpened() const {
    // The kernel writes inotify_event records into this buffer and they are read in place, hence
    // the alignment.
    alignas(inotify_event) char buf[4096];
    bool opened = false;
    ssize_t n;
    while ((n = ::read(fd_, buf, sizeof buf)) > 0) {
      for (ssize_t at = 0; at < n;) {
        auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        opened |= (e->mask & IN_OPEN) != 0;
        // Records vary in length: the fixed part is followed by len bytes of name. Stepping by
        // sizeof alone would land inside a name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return opened;
  }

 private:
  int fd_;
};

TEST_F(InstallTest, ProbeFollowsAndOpensNothingPlantedBelowATarget) {
  // An earlier copy of the deletable folder "tools" in the shared plug-ins
  // folder, into which others planted a link to a file, a link to a folder,
  // a named pipe and a hard link to a file of theirs.
  for (const char* f : {"a.bundle", "c.bundle", "d.bundle", "sub/b.bundle"})
    tree.file(std::string("InstallerData/plug-ins/tools/") + f, "new");
  // Without this the existing folder tools would end the probe with InvalidFolderDeletionError
  // before its entries were listed.
  context.rules.deletableDirectories->push_back("tools");
  std::string victim = tree.file("outside/victim", "precious");
  std::string linkedFile = tree.file("outside/dir/b.bundle", "theirs");
  std::string hard = tree.file("outside/hard", "theirs too");
  std::string tools = tree.dir("Shared/maya/2019/plug-ins/tools");
  tree.link("Shared/maya/2019/plug-ins/tools/a.bundle", victim);
  tree.link("Shared/maya/2019/plug-ins/tools/sub", tree.path("outside/dir"));
  // Each planted entry has the name of a source item, so the copy would write to it. Opening a
  // pipe for writing can also block until a reader comes, so the probe has to judge it without an
  // open.
  ASSERT_EQ(::mkfifo((tools + "/c.bundle").c_str(), 0666), 0);
  ASSERT_EQ(::link(hard.c_str(), (tools + "/d.bundle").c_str()), 0);
  // Created after all the files, because writing them opens them too and would count.
  OpenWatch watch;
  for (const std::string& p : {victim, linkedFile, hard, tools + "/c.bundle"}) watch.add(p);

  auto problems = installer::filesWithoutWritePermission(planFor({host}), context);
  EXPECT_FALSE(watch.anyOpened());
  // Sorted because the order in which a folder lists its entries is not fixed.
  std::sort(problems.begin(), problems.end());
  EXPECT_EQ(problems, (std::vector<std::string>{
                          tools + "/a.bundle (it is a symbolic link, which the installer does not write through)",
                          tools + "/c.bundle (it is not a plain file)",
                          tools + "/d.bundle (it has other hard links, which the installer does not write through)",
                          tools + "/sub (it is a symbolic link, which the installer does not follow)"}));
  EXPECT_FALSE(installer::doInstall(context, {host}));
  // Has to come before the reads below, which open the watched files themselves.
  EXPECT_FALSE(watch.anyOpened());
  EXPECT_EQ(tree.read("outside/victim"), "precious");
  EXPECT_EQ(tree.read("outside/dir/b.bundle"), "theirs");
  EXPECT_EQ(tree.read("outside/hard"), "theirs too");
}
#endif

// A missing plug-ins folder would simply be created, so the probe must tell "not there" from
// "there, but a file".
TEST_F(InstallTest, SharedTargetThatIsAFileIsAProblemNotAMissingFolder) {
  tree.file("Shared/maya/2019/plug-ins", "a file where the folder goes");
  EXPECT_FALSE(installer::doInstall(context, {host}));
  ASSERT_EQ(dialogs.warnings.size(), 1u);
  EXPECT_EQ(dialogs.warnings[0].second,
            messages.installerFileBadPermissions.fill({plugins() + " (it is not a folder)"}));
  // Nothing copied, not even into the targets that were fine.
  EXPECT_FALSE(tree.exists(sp.substr(tree.root().size() + 1) + "/quarlin"));
  EXPECT_FALSE(tree.exists("Shared/maya/2019/icons/q.png"));
}

TEST_F(InstallTest, EverythingInstalledIsUsableByEveryoneWhateverTheUmask) {
  // Sources of every kind of mode: a private folder, a private and an
  // executable file. Files keep their own bits plus the three read bits;
  // every folder the install creates ends 0755.
  tree.file("InstallerData/site-packages/quarlin/private/p.py", "p", 0600);
  tree.file("InstallerData/site-packages/quarlin/tool", "t", 0700);
  ::chmod(tree.path("InstallerData/site-packages/quarlin/private").c_str(), 0700);
  // With this umask a folder asked for as 0755 would come out as 0700, and a file as 0600 at most,
  // so the expected modes hold only if the install sets them explicitly. The result is kept in a
  // variable so that the umask is restored before an assertion can leave the test.
  mode_t old = ::umask(0077);
  bool installed = installer::doInstall(context, {host});
  ::umask(old);
  ASSERT_TRUE(installed);
  EXPECT_TRUE(dialogs.warnings.empty());

  std::string pkg = sp.substr(tree.root().size() + 1) + "/quarlin";
  const struct {
    std::string path;
    mode_t mode;
  } expected[] = {
      {"Shared", 0755},  // the shared root's missing parents are made too
      {"Shared/maya", 0755},
      {"Shared/maya/2019", 0755},
      {"Shared/maya/2019/plug-ins", 0755},
      {"Shared/maya/2019/icons", 0755},
      {"Shared/maya/2019/plug-ins/quarlin.bundle", 0644},
      {"Shared/maya/2019/icons/q.png", 0644},
      {pkg, 0755},
      {pkg + "/sub", 0755},
      {pkg + "/private", 0755},
      {pkg + "/__init__.py", 0644},
      {pkg + "/sub/m.py", 0644},
      {pkg + "/private/p.py", 0644},  // 0600 | 0444
      {pkg + "/tool", 0744},          // 0700 | 0444: execute bits are the file's own
  };
  for (const auto& e : expected)
    EXPECT_EQ(tree.mode(e.path), e.mode) << e.path << " is 0" << std::oct << tree.mode(e.path);
}

// lchown of every entry below path.
void chownTree(const std::string& path, uid_t uid, gid_t gid) {
  // lchown changes a link itself, not what it points to, and the iterator below does not enter
  // linked folders by default. Files outside the tree therefore keep their owner.
  ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
  for (const auto& e : std::filesystem::recursive_directory_iterator(path))
    ASSERT_EQ(::lchown(e.path().c_str(), uid, gid), 0) << e.path();
}

// Fixture for hosts that belong to an ordinary user while the installer runs as root. The skip
// comes before the base SetUp, and the test body does not run after it.
class UserOwnedHostTest : public InstallTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the host to an ordinary user";
    InstallTest::SetUp();
  }
  std::string versions(const std::string& h) const {
    return h + "/Maya.app/Contents/Frameworks/Python.framework/Versions";
  }
  // Points the host's Versions/Current at target and gives the host to nobody.
  void relink(const std::string& h, const std::string& target) {
    // create_symlink fails on a name that exists, so the old link goes first. The change of owner
    // comes last because the new link is created as root.
    std::filesystem::remove(versions(h) + "/Current");
    std::filesystem::create_symlink(target, versions(h) + "/Current");
    chownTree(h, 65534, 65534);
  }
};

TEST_F(UserOwnedHostTest, InstallsThroughLinksThatStayInsideTheHost) {
  std::string real = versions(host) + "/2.7/lib/python2.7/site-packages";
  // The same folder named in three ways: relative, relative through the parent folder, and
  // absolute. Only where the link ends decides, not how it is written.
  for (const std::string& target : {std::string("2.7"), std::string("../Versions/2.7"), versions(host) + "/2.7"}) {
    SCOPED_TRACE(target);
    relink(host, target);
    dialogs.warnings.clear();
    EXPECT_TRUE(installer::doInstall(context, {host}));
    EXPECT_TRUE(dialogs.warnings.empty()) << (dialogs.warnings.empty() ? "" : dialogs.warnings[0].second);
    EXPECT_EQ(tree.read(real.substr(tree.root().size() + 1) + "/quarlin/sub/m.py"), "m");
    // Removes the copy so that the next round cannot pass on files left by this one.
    std::filesystem::remove_all(real + "/quarlin");
  }
}

TEST_F(UserOwnedHostTest, LinksLeadingOutOfTheHostAreRefused) {
  // A copy of the framework's versions outside the host, reachable by links.
  std::string outside = tree.dir("hosts/outside/lib/python2.7/site-packages");
  std::string current = versions(host) + "/Current";
  // Both end at hosts/outside. From Versions, the six steps up pass Python.framework, Frameworks,
  // Contents, Maya.app and the host, and arrive in hosts.
  for (const std::string& target :
       {tree.path("hosts/outside"), std::string("../../../../../../outside")}) {
    SCOPED_TRACE(target);
    relink(host, target);
    dialogs.warnings.clear();
    EXPECT_FALSE(installer::doInstall(context, {host}));
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    std::string entry = sp + " (Refusing to follow the symbolic link '" + current +
                        "': it leads outside '" + host + "')";
    EXPECT_EQ(dialogs.warnings[0].second, messages.installerFileBadPermissions.fill({entry}));
    EXPECT_FALSE(tree.exists("hosts/outside/lib/python2.7/site-packages/quarlin"));
    EXPECT_FALSE(tree.exists("Shared/maya/2019/plug-ins/quarlin.bundle"));
  }
}

// The link is fine when the probe resolves it and leads outside by the time of the copy. The files
// must still go to the folder that was probed, so the copy may not resolve the path again.
TEST_F(UserOwnedHostTest, CopyWritesWhereTheProbeLookedEvenIfTheLinkChangesBetween) {
  std::string real = versions(host) + "/2.7/lib/python2.7/site-packages";
  tree.dir("hosts/outside/lib/python2.7/site-packages/quarlin");
  // An earlier copy has to exist, because the access hook is asked only about existing targets and
  // the swap happens inside it. The relink follows so that these files change owner too.
  installer::installFiles({data + "/site-packages/quarlin"}, real, context.rules);
  relink(host, "2.7");
  // While the probe runs, the host's owner points Current out of the host.
  bool swapped = false;
  context.access = [&](const std::string&) {
    if (!swapped) {
      std::filesystem::remove(versions(host) + "/Current");
      std::filesystem::create_symlink(tree.path("hosts/outside"), versions(host) + "/Current");
      swapped = true;
    }
    return true;
  };
  EXPECT_TRUE(installer::doInstall(context, {host}));
  EXPECT_TRUE(swapped);
  EXPECT_TRUE(tree.exists(real.substr(tree.root().size() + 1) + "/quarlin/sub/m.py"));
  EXPECT_FALSE(tree.exists("hosts/outside/lib/python2.7/site-packages/quarlin/__init__.py"));
}

TEST(UniqueTemporaryName, FirstFreeNameADanglingLinkCountsAsTaken) {
  TempTree t;
  t.dir("q");
  EXPECT_EQ(installer::uniqueTemporaryName(t.path("q")), t.path("q_temp_1"));
  // A check that follows links would call this name free, since the link's target does not exist,
  // yet the name is taken.
  t.link("q_temp_1", t.path("nowhere"));
  EXPECT_EQ(installer::uniqueTemporaryName(t.path("q")), t.path("q_temp_2"));
  EXPECT_EQ(installer::tempFilePath("/a/", "b", 7), "/a/b_temp_7");
}

// Runs f in a child whose user id is nobody's; the child's exit code is f's answer.
int asNobody(const std::function<int()>& f) {
  pid_t pid = fork();
  if (pid == 0) {
    // The group goes first: once the user id is dropped, the process may no longer change its
    // group. The code 100, like 101 below for a child that did not exit normally, cannot be
    // mistaken for the answers 0 and 1.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    // _exit leaves the child without running the test program's exit handlers or the destructors
    // of the copied objects, such as the temporary tree the parent still uses.
    _exit(f());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST(PathHasWriteAccess, UnprivilegedUserSeesOnlyWhatItMayWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to an unprivileged user";
  TempTree t;
  std::string mine = t.file("open.txt", "x", 0666);
  std::string locked = t.file("locked.txt", "x", 0644);
  std::string lockedDir = t.dir("lockedDir");
  std::string openDir = t.dir("openDir");
  ::chmod(openDir.c_str(), 0777);
  // The question is asked in a child because root may write to all four paths whatever their
  // modes.
  auto answer = [](const std::string& p) { return asNobody([p] { return installer::pathHasWriteAccess(p) ? 1 : 0; }); };
  EXPECT_EQ(answer(mine), 1);
  EXPECT_EQ(answer(locked), 0);
  EXPECT_EQ(answer(lockedDir), 0);
  EXPECT_EQ(answer(openDir), 1);
  EXPECT_EQ(t.read("open.txt"), "x");  // nothing written
}

TEST(Probe, UnprivilegedProbeFindsTheLockedTarget) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to an unprivileged user";
  TempTree t;
  std::string data = t.file("InstallerData/plug-ins/a.bundle", "new");
  t.file("target/a.bundle", "old", 0644);
  ::chmod(t.path("target").c_str(), 0777);
  // Built by hand, with one source and one target folder, so no host is needed on disk. The folder
  // is open to all and the file is not, which leaves the file as the single problem.
  installer::InstallPlan plan;
  installer::HostInstallData h;
  h.hostFolder = "/host";
  h.store(t.path("target"), {data});
  plan.store(h);
  // The list of problems exists only in the child's memory, so it is compared there and just 1 or
  // 0 comes back as the exit code.
  int found = asNobody([&] {
    installer::InstallContext c;
    std::ostringstream out;
    c.out = &out;
    auto problems = installer::filesWithoutWritePermission(plan, c);
    return problems == std::vector<std::string>{t.path("target/a.bundle")} ? 1 : 0;
  });
  EXPECT_EQ(found, 1);
}

}  // namespace
