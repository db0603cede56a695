// The installation plan for general, host-version and scripting-version
// payloads, over fake hosts and a fake data folder.
#include <gtest/gtest.h>

#include "installer/errors.h"
#include "installer/plan.h"
#include "test_support.h"

using installer_test::TempTree;
using Items = std::vector<std::string>;

namespace {

// Checks which files the plan sends to which target folders, and in what order. Before each test
// the fixture builds a small data folder and a context over it; the test adds fake hosts, calls
// getInstallationFilesAndTargets and compares the target lists by position. The context holds
// plain pointers to the fixture's dialogs and messages, so both must outlive its use. Failures
// come out in two ways, as an empty result with a recorded warning or as an exception, and folders
// made before the failure remain. The last test exercises the ordered target list by itself,
// without the fixture.
class PlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = tree.dir("InstallerData");
    tree.file("InstallerData/plug-ins/general.bundle");
    tree.file("InstallerData/2019/plug-ins/v2019.bundle");
    tree.file("InstallerData/2013.5/plug-ins/ext.bundle");
    tree.file("InstallerData/icons/q.png");
    tree.dir("InstallerData/site-packages/quarlin");
    tree.file("InstallerData/2022/site-packages/v2022.py");
    tree.file("InstallerData/2.6/site-packages/py26.py");
    tree.file("InstallerData/2.7/site-packages/py27.py");
    tree.file("InstallerData/3.7/site-packages/py37.py");
    // The only file in 2019/icons has a dotted name, so the lists below also prove that hidden
    // files are taken.
    tree.file("InstallerData/2019/icons/.hidden");
    context.installerDataPath = data;
    // Expected plug-ins and icons targets lie under this second value, in a folder named after the
    // host version, such as Shared/maya/2019/icons.
    context.locations = {{}, tree.path("Shared/maya")};
    context.dialogs = &dialogs;
    context.messages = &messages;
  }
  std::string d(const std::string& rel) { return data + "/" + rel; }
  std::string shared(const std::string& rel) { return tree.path("Shared/maya/" + rel); }

  TempTree tree;
  std::string data;
  installer_test::RecordingDialogs dialogs;
  installer::Messages messages = installer::buildMessages("Q", "a@b");
  installer::PlanContext context;
};

TEST_F(PlanTest, SubdirectoryFilesAreFullPathsOrNothing) {
  EXPECT_EQ(installer::getSubdirectoryFiles(data, "icons"), Items{d("icons/q.png")});
  // With a version given, the lookup moves to <data>/2019/icons and leaves out the general
  // icons/q.png.
  EXPECT_EQ(installer::getSubdirectoryFiles(data, "icons", std::string("2019")),
            Items{d("2019/icons/.hidden")});
  // A version folder that does not exist gives an empty list, not an error, and so does an unknown
  // subdirectory.
  EXPECT_TRUE(installer::getSubdirectoryFiles(data, "icons", std::string("2020")).empty());
  EXPECT_TRUE(installer::getSubdirectoryFiles(data, "nothing").empty());
}

TEST_F(PlanTest, GeneralThenHostVersionThenScriptingVersion) {
  // The fake host states its version nowhere but in the folder name, so the name is what selects
  // 2019.
  std::string host = installer_test::makeHost(tree, "hosts/maya2019");
  auto plan = installer::getInstallationFilesAndTargets(context, {host});
  ASSERT_TRUE(plan);
  // The size must be asserted first, because indexing an empty hosts vector below would be
  // undefined.
  ASSERT_EQ(plan->hosts.size(), 1u);
  const auto& targets = plan->hosts[0].targets;
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].targetFolder, installer_test::sitePackagesOf(host));
  // The quarlin folder is one item and is not expanded into its files. There is no
  // 2019/site-packages, so the list goes straight from the general item to the 2.7 one.
  EXPECT_EQ(targets[0].items, (Items{d("site-packages/quarlin"), d("2.7/site-packages/py27.py")}));
  EXPECT_EQ(targets[1].targetFolder, shared("2019/plug-ins"));
  EXPECT_EQ(targets[1].items, (Items{d("plug-ins/general.bundle"), d("2019/plug-ins/v2019.bundle")}));
  EXPECT_EQ(targets[2].targetFolder, shared("2019/icons"));
  EXPECT_EQ(targets[2].items, (Items{d("icons/q.png"), d("2019/icons/.hidden")}));
  // Nothing in the test made this folder: building the plan already creates the shared target
  // folders on disk.
  EXPECT_TRUE(tree.exists("Shared/maya/2019/plug-ins"));
  EXPECT_TRUE(dialogs.warnings.empty());
}

TEST_F(PlanTest, ExtensionVersionUsesItsOwnFolders) {
  std::string host = installer_test::makeHost(tree, "hosts/Maya 2013.5");
  auto plan = installer::getInstallationFilesAndTargets(context, {host});
  ASSERT_TRUE(plan);
  const auto& targets = plan->hosts[0].targets;
  // The fake host has only a python2.7 folder on disk, yet the 2.6 files are expected, so the
  // scripting version follows from host version 2013.5 and not from the folder found.
  EXPECT_EQ(targets[0].items, (Items{d("site-packages/quarlin"), d("2.6/site-packages/py26.py")}));
  EXPECT_EQ(targets[1].targetFolder, shared("2013.5/plug-ins"));
  EXPECT_EQ(targets[1].items, (Items{d("plug-ins/general.bundle"), d("2013.5/plug-ins/ext.bundle")}));
}

TEST_F(PlanTest, TwoScriptingVersionsShareOneFolderWithTheLastList) {
  std::string host = installer_test::makeHost(tree, "hosts/maya2022");
  auto plan = installer::getInstallationFilesAndTargets(context, {host});
  ASSERT_TRUE(plan);
  const auto& targets = plan->hosts[0].targets;
  ASSERT_EQ(targets.size(), 3u);
  // Both 2.7 and 3.7 have files in the data folder, but only the 3.7 file is listed: a later list
  // for the same target folder replaces the earlier one.
  EXPECT_EQ(targets[0].items, (Items{d("site-packages/quarlin"), d("2022/site-packages/v2022.py"),
                                     d("3.7/site-packages/py37.py")}));
}

TEST_F(PlanTest, SameHostTwiceIsOneEntryHostsInGivenOrder) {
  std::string h19 = installer_test::makeHost(tree, "hosts/maya2019");
  std::string h22 = installer_test::makeHost(tree, "hosts/maya2022");
  // The repeated h22 keeps its first position, so three inputs give the two entries h22, h19 and
  // not h19, h22.
  auto plan = installer::getInstallationFilesAndTargets(context, {h22, h19, h22});
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->hosts.size(), 2u);
  EXPECT_EQ(plan->hosts[0].hostFolder, h22);
  EXPECT_EQ(plan->hosts[1].hostFolder, h19);
}

TEST_F(PlanTest, HostWithoutVersionStopsAtPlugInsWithTheDialog) {
  std::string h19 = installer_test::makeHost(tree, "hosts/maya2019");
  std::string unknown = installer_test::makeHost(tree, "hosts/MAYA");
  // One host without a version makes the whole result empty, even though h19 before it could be
  // planned.
  EXPECT_EQ(installer::getInstallationFilesAndTargets(context, {h19, unknown}), std::nullopt);
  ASSERT_EQ(dialogs.warnings.size(), 1u);
  EXPECT_EQ(dialogs.warnings[0].first, "Q Installer Error");
  EXPECT_EQ(dialogs.warnings[0].second,
            messages.installerMissingMayaDirectory.fill({"plug-ins", unknown}));
  EXPECT_TRUE(tree.exists("Shared/maya/2019/icons"));  // the first host's folders stay
}

TEST_F(PlanTest, UnsupportedVersionFailsAfterTheSharedFolders) {
  std::string host = installer_test::makeHost(tree, "hosts/maya2009");
  // Unlike a missing version, a version that is read but not supported throws. The folder checks
  // below fix the order: the shared 2009 folders are made before the exception.
  EXPECT_THROW(installer::getInstallationFilesAndTargets(context, {host}),
               installer::UnsupportedMayaVersionError);
  EXPECT_TRUE(tree.exists("Shared/maya/2009/plug-ins"));
  EXPECT_TRUE(tree.exists("Shared/maya/2009/icons"));
}

TEST_F(PlanTest, MissingSitePackagesFailsWithItsText) {
  // Only Maya.app itself exists here, without the framework folders that makeHost would add, so
  // the version is known but the site-packages search finds nothing.
  tree.dir("hosts/maya2019/Maya.app");
  try {
    installer::getInstallationFilesAndTargets(context, {tree.path("hosts/maya2019")});
    FAIL();
  } catch (const installer::InstallerError& e) {
    // The version is printed with a decimal part, so a folder named maya2019 reads as 2019.0 in
    // the text.
    EXPECT_EQ(e.message(), "Failed to find Python 2.7 site-packages directory for Maya 2019.0");
  }
}

// Storing a, b, a leaves two entries in the order a, b, with a now holding 3. The second store
// replaces the items and neither appends to them nor moves the entry to the end.
TEST(InstallPlanMaps, StoringAgainKeepsThePosition) {
  installer::HostInstallData h;
  h.store("a", {"1"});
  h.store("b", {"2"});
  h.store("a", {"3"});
  ASSERT_EQ(h.targets.size(), 2u);
  EXPECT_EQ(h.targets[0].targetFolder, "a");
  EXPECT_EQ(h.targets[0].items, Items{"3"});
  EXPECT_EQ(h.find("b")->items, Items{"2"});
  // An unknown folder gives a null pointer, so callers have to test the result before using it.
  EXPECT_EQ(h.find("c"), nullptr);
}

}  // namespace
