// Copy rules: overwrite files, replace only deletable folders, skip ignored
// names, keep and widen modes, and refuse planted links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "installer/copy.h"
#include "installer/errors.h"
#include "test_support.h"

using installer_test::TempTree;

namespace {

// Each test builds its own fixture object, so files and folders made in one test are not seen by
// the next. The tree helpers take paths relative to the tree root, while the installer is handed
// the full paths in src and target.
class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src = tree.dir("data/plug-ins");
    target = tree.dir("target");
    // "quarlin" is the one folder name that may be replaced; tests rely on names such as "keepme"
    // and "other" being absent from this list.
    rules.deletableDirectories = std::vector<std::string>{"quarlin"};
  }
  TempTree tree;
  std::string src, target;
  installer::CopyRules rules;
};

// The final mode is the source mode with 0444 added: 0600 gives 0644 and 0700 gives 0744. Execute
// bits are not widened, and the mode of an overwritten file does not carry over.
TEST_F(CopyTest, FileOverwritesAndKeepsSourceBitsPlusReadBits) {
  std::string a = tree.file("data/plug-ins/a.bundle", "new a", 0600);
  std::string b = tree.file("data/plug-ins/b.sh", "new b", 0700);
  // The old text is longer than "new a", so a write without truncation would leave a visible tail;
  // 0664 would likewise show up if the old mode survived.
  tree.file("target/a.bundle", "old content that is longer", 0664);
  installer::installFiles({a, b}, target, rules);
  EXPECT_EQ(tree.read("target/a.bundle"), "new a");
  EXPECT_EQ(tree.mode("target/a.bundle"), 0644u);
  EXPECT_EQ(tree.read("target/b.sh"), "new b");
  EXPECT_EQ(tree.mode("target/b.sh"), 0744u);
}

TEST_F(CopyTest, IgnoredNamesSkippedAtTopAndInsideTrees) {
  std::string top = tree.file("data/plug-ins/.DS_Store");
  tree.file("data/plug-ins/quarlin/.DS_Store");
  tree.file("data/plug-ins/quarlin/sub/.DS_Store");
  tree.file("data/plug-ins/quarlin/sub/keep.py");
  // The ignored name must match as a whole, so a name that merely starts with it is copied.
  tree.file("data/plug-ins/quarlin/.DS_Store_not");
  tree.file("data/other/.DS_Store/inside.txt");
  installer::installFiles({top, src + "/quarlin"}, target, rules);
  // This check has to come before the next install, which creates a folder at this very path.
  EXPECT_FALSE(tree.exists("target/.DS_Store"));
  installer::installFiles({tree.path("data/other/.DS_Store")}, target, rules);
  EXPECT_FALSE(tree.exists("target/quarlin/.DS_Store"));
  EXPECT_FALSE(tree.exists("target/quarlin/sub/.DS_Store"));
  EXPECT_TRUE(tree.exists("target/quarlin/sub/keep.py"));
  EXPECT_TRUE(tree.exists("target/quarlin/.DS_Store_not"));
  EXPECT_TRUE(tree.exists("target/.DS_Store/inside.txt"));  // a folder of that name is copied
}

TEST_F(CopyTest, DeletableFolderIsReplacedNotMerged) {
  tree.file("data/plug-ins/quarlin/new.py", "n");
  // This file has no counterpart in the source, so it tells a replacement from a merge: a merge
  // would leave it in place.
  tree.file("target/quarlin/old_only.py", "o");
  tree.file("target/quarlin/new.py", "stale");
  installer::installFiles({src + "/quarlin"}, target, rules);
  EXPECT_FALSE(tree.exists("target/quarlin/old_only.py"));
  EXPECT_EQ(tree.read("target/quarlin/new.py"), "n");
}

// Items are handled in list order and nothing is rolled back: first.bundle stays installed
// although the second item throws. The refused folder keeps its content and gains no new file.
TEST_F(CopyTest, OtherExistingFolderIsRefusedAfterEarlierItems) {
  std::string first = tree.file("data/plug-ins/first.bundle", "1");
  tree.file("data/plug-ins/keepme/x.py");
  tree.file("target/keepme/mine.py", "user data");
  try {
    installer::installFiles({first, src + "/keepme"}, target, rules);
    FAIL();
  } catch (const installer::InvalidFolderDeletionError& e) {
    EXPECT_EQ(e.message(), "Not allowed to delete folder: " + target + "/keepme");
  }
  EXPECT_EQ(tree.read("target/first.bundle"), "1");
  EXPECT_EQ(tree.read("target/keepme/mine.py"), "user data");
  EXPECT_FALSE(tree.exists("target/keepme/x.py"));
}

// The deletable list matters when the target folder already exists; here it doesn't, so an
// unlisted name is accepted.
TEST_F(CopyTest, NewFolderIsCopiedWhateverItsName) {
  tree.file("data/plug-ins/anything/N/S/f.txt", "deep");
  installer::copyDirectoryToTarget(src + "/anything", target, rules);
  EXPECT_EQ(tree.read("target/anything/N/S/f.txt"), "deep");
}

TEST_F(CopyTest, CreatedFoldersGetReadAndSearchBitsExistingOnesAreLeftAlone) {
  tree.file("data/plug-ins/quarlin/sub/f.txt");
  ::chmod(target.c_str(), 0700);
  // Under umask 0077 a new folder can get at most 0700, so 0755 below is reached only if the bits
  // are added after creation. The umask belongs to the whole process and is restored before the
  // checks.
  mode_t old = ::umask(0077);
  installer::recursiveCopy(src + "/quarlin", target, rules);
  ::umask(old);
  // Read bits alone (0744) would leave the folders unusable by others.
  EXPECT_EQ(tree.mode("target/quarlin"), 0755u);
  EXPECT_EQ(tree.mode("target/quarlin/sub"), 0755u);
  EXPECT_EQ(tree.mode("target"), 0700u);
}

// A new target file is nobody else's to open while it is written, whatever
// the umask: a file that another user could open for writing then would
// keep that user's handle into the installed file.
TEST_F(CopyTest, NewFileIsNeverOpenToOthersWhileItIsWritten) {
  // 64 << 20 is 67,108,864 bytes, large enough to give the watcher time to sample the file while
  // it is being written.
  std::string big(64 << 20, 'q');
  std::string a = tree.file("data/plug-ins/__init__.py", big, 0644);
  std::string b = tree.file("data/plug-ins/run.sh", "#!/bin/sh\n", 0775);
  std::atomic<bool> done{false};
  std::atomic<int> looks{0};
  // A plain variable is enough: only the watcher writes it, and the test reads it after join().
  mode_t widest = 0;
  std::thread watcher([&] {
    while (!done) {
      struct stat st;
      if (::lstat(tree.path("target/__init__.py").c_str(), &st) == 0) {
        widest |= st.st_mode & 07777;
        ++looks;
      }
    }
  });
  // With umask 0 nothing is filtered out, so the mode requested at creation shows as it is.
  mode_t old = ::umask(0);
  installer::installFiles({a, b}, target, rules);
  ::umask(old);
  done = true;
  watcher.join();
  // Without at least one sample the mode check below would pass without having tested anything.
  EXPECT_GT(looks, 0);
  // The watcher may also sample the finished 0644 file, so read bits are allowed here and just the
  // write bits of group and others are checked.
  EXPECT_EQ(widest & 022, 0u) << std::oct << widest;
  EXPECT_EQ(tree.read("target/__init__.py").size(), big.size());
  EXPECT_EQ(tree.mode("target/__init__.py"), 0644u);
  EXPECT_EQ(tree.mode("target/run.sh"), 0775u);
}

// A file cannot take the place of a folder, nor a folder that of a file. For a folder source the
// name rule decides first: "other" is refused as not deletable even though a file stands there,
// while "quarlin" passes that rule and fails on the kind.
TEST_F(CopyTest, TargetNameTakenByTheOtherKind) {
  std::string file = tree.file("data/plug-ins/thing");
  tree.dir("target/thing");
  EXPECT_THROW(installer::installFiles({file}, target, rules), installer::FileSystemError);

  tree.file("data/more/quarlin/x");
  tree.file("data/more/other/x");
  tree.file("target/quarlin");
  tree.file("target/other");
  EXPECT_THROW(installer::copyDirectoryToTarget(tree.path("data/more/quarlin"), target, rules),
               installer::FileSystemError);
  EXPECT_THROW(installer::copyDirectoryToTarget(tree.path("data/more/other"), target, rules),
               installer::InvalidFolderDeletionError);
}

// The later item wins. For folders the second replaces the first even within one call, so "a" is
// gone and just "b" remains.
TEST_F(CopyTest, SameNameTwiceInOneList) {
  std::string general = tree.file("data/plug-ins/p.bundle", "general");
  std::string specific = tree.file("data/2019/plug-ins/p.bundle", "2019");
  installer::installFiles({general, specific}, target, rules);
  EXPECT_EQ(tree.read("target/p.bundle"), "2019");

  tree.file("data/plug-ins/quarlin/a", "1");
  tree.file("data/2019/plug-ins/quarlin/b", "2");
  installer::installFiles({src + "/quarlin", tree.path("data/2019/plug-ins/quarlin")}, target, rules);
  EXPECT_FALSE(tree.exists("target/quarlin/a"));
  EXPECT_TRUE(tree.exists("target/quarlin/b"));
}

TEST_F(CopyTest, WithoutDeletableSettingOnlyAReplacementFails) {
  installer::CopyRules noSetting;
  tree.file("data/plug-ins/quarlin/a");
  // The first install finds no target/quarlin and never needs the setting; the second finds the
  // folder made here and does.
  installer::installFiles({src + "/quarlin"}, target, noSetting);
  EXPECT_THROW(installer::installFiles({src + "/quarlin"}, target, noSetting),
               installer::MissingSettingError);
}

TEST_F(CopyTest, WalkLeavesOutLinkedFoldersListsLinkedFiles) {
  tree.file("data/plug-ins/q/a.txt");
  tree.file("data/plug-ins/q/sub/b.txt");
  tree.dir("outside/dir");
  tree.link("data/plug-ins/q/linkdir", tree.path("outside/dir"));
  tree.link("data/plug-ins/q/linkfile", tree.path("data/plug-ins/q/a.txt"));
  // "/T" serves only to build the target paths, with the source folder's own name appended. The
  // parent comes before its subfolder, and linkdir appears neither as a folder nor among the
  // files.
  auto walk = installer::allInstallationFilesForTargetRoot(src + "/q", "/T");
  ASSERT_EQ(walk.size(), 2u);
  EXPECT_EQ(walk[0].sourceFolder, src + "/q");
  EXPECT_EQ(walk[0].targetFolder, "/T/q");
  std::vector<std::string> files = walk[0].files;
  // Directory listing order is not fixed, so the names are sorted before comparing.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "linkfile"}));
  EXPECT_EQ(walk[1].targetFolder, "/T/q/sub");
  EXPECT_EQ(walk[1].files, std::vector<std::string>{"b.txt"});
  EXPECT_TRUE(installer::allInstallationFilesForTargetRoot(tree.path("nothing"), "/T").empty());
}

TEST_F(CopyTest, PlantedLinksAreRefusedAndWhatTheyPointAtIsUntouched) {
  std::string victim = tree.file("outside/victim.conf", "precious", 0600);
  tree.dir("outside/victimdir");
  tree.file("outside/victimdir/keep", "k");
  tree.link("target/a.bundle", victim);
  // "quarlin" is deletable by name, so the refusal below comes from the link and not from the
  // folder rule.
  tree.link("target/quarlin", tree.path("outside/victimdir"));
  std::string a = tree.file("data/plug-ins/a.bundle", "evil");
  tree.file("data/plug-ins/quarlin/keep", "replaced");
  EXPECT_THROW(installer::installFiles({a}, target, rules), installer::UnsafePathError);
  EXPECT_THROW(installer::installFiles({src + "/quarlin"}, target, rules), installer::UnsafePathError);
  EXPECT_EQ(tree.read("outside/victim.conf"), "precious");
  EXPECT_EQ(tree.mode("outside/victim.conf"), 0600u);
  EXPECT_EQ(tree.read("outside/victimdir/keep"), "k");
}

TEST_F(CopyTest, HardLinkedTargetIsRefused) {
  std::string victim = tree.file("outside/victim.conf", "precious");
  // A hard link looks like a regular file to lstat, and writing to it in place would change the
  // victim's content too.
  ASSERT_EQ(::link(victim.c_str(), tree.path("target/a.bundle").c_str()), 0);
  std::string a = tree.file("data/plug-ins/a.bundle", "evil");
  EXPECT_THROW(installer::installFiles({a}, target, rules), installer::UnsafePathError);
  EXPECT_EQ(tree.read("outside/victim.conf"), "precious");
}

TEST_F(CopyTest, LinkedFolderInsideATargetIsNotRemovedThrough) {
  // A deletable folder whose old tree holds a link: the link goes, its target stays.
  tree.file("outside/keep", "k");
  tree.dir("target/quarlin");
  tree.link("target/quarlin/escape", tree.path("outside"));
  tree.file("data/plug-ins/quarlin/new.py");
  installer::installFiles({src + "/quarlin"}, target, rules);
  EXPECT_FALSE(tree.exists("target/quarlin/escape"));
  EXPECT_EQ(tree.read("outside/keep"), "k");
}

TEST_F(CopyTest, EnsureReadableRefusesALink) {
  std::string f = tree.file("outside/f", "", 0600);
  tree.link("target/l", f);
  EXPECT_THROW(installer::ensureReadable(tree.path("target/l")), installer::UnsafePathError);
  EXPECT_EQ(tree.mode("outside/f"), 0600u);
  // The same file is accepted through its real path and widened from 0600 to 0644, which shows
  // that the link caused the refusal.
  installer::ensureReadable(f);
  EXPECT_EQ(tree.mode("outside/f"), 0644u);
}

}  // namespace
