// Host discovery on fake trees: the search, version texts, scripting
// versions, site-packages and the shared per-version folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installer/discovery.h"
#include "installer/errors.h"
#include "test_support.h"

using installer_test::TempTree;

namespace {

// Checks how host folders are recognised, versioned and sorted, and where their shared folders go.
// The version text is taken from the last part of a host path; its number decides whether a host
// is supported, and the text itself names the shared folder that receives plug-ins and icons. Pure
// text functions are checked with tables, while functions that read or create folders run on a
// TempTree. For the shared folders three outcomes are kept apart: a path, no value when there is
// no usable version or the folder can't be made, and an UnsafePathError for a link that must not
// be followed.
struct VersionCase {
  const char* path;
  const char* text;
  double number;
  const char* display;
};

class VersionFromPath : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionFromPath, TextNumberAndDisplay) {
  const VersionCase& c = GetParam();
  EXPECT_EQ(installer::mayaVersionFromPath(c.path), c.text);
  // Exact comparison of doubles works here because whole numbers and halves have exact binary
  // values.
  EXPECT_EQ(installer::mayaVersionNumberFromPath(c.path), c.number);
  EXPECT_EQ(installer::mayaVersionDisplayStringFromPath(c.path), c.display);
}

// Text and number can disagree: "2019.5.1" and ".." are kept as text but are not decimal numbers,
// so they give 0, while "2019." still reads as 2019. Only the last path part counts, so
// /maya2018/other has no version. The "ayaaya  2020b" case shows that the leading m is not needed,
// that blanks before the digits are skipped and that the text ends at the first letter after them.
INSTANTIATE_TEST_SUITE_P(
    Names, VersionFromPath,
    ::testing::Values(
        VersionCase{"/Applications/Autodesk/maya2019", "2019", 2019, "2019"},
        VersionCase{"/Applications/Autodesk/maya2019/", "2019", 2019, "2019"},
        VersionCase{"/Applications/Autodesk/Maya 2013.5", "2013.5", 2013.5, "2013 Extension"},
        VersionCase{"/Applications/Autodesk/MAYA2019", "(Unknown version)", 0, "(Unknown version)"},
        VersionCase{"/Applications/Autodesk/mayaLT2019", "(Unknown version)", 0, "(Unknown version)"},
        VersionCase{"/Applications/Autodesk/maya", "(Unknown version)", 0, "(Unknown version)"},
        VersionCase{"/Applications/Autodesk/maya2019.5.1", "2019.5.1", 0, "2019.5.1"},
        VersionCase{"/x/maya2019.", "2019.", 2019, "2019."},
        VersionCase{"/x/maya.5", ".5", 0.5, ".5"},
        VersionCase{"/x/maya.", ".", 0, "."},
        VersionCase{"/x/maya..", "..", 0, ".."},
        VersionCase{"/x/ayaaya  2020b", "2020", 2020, "2020"},
        VersionCase{"/maya2018/other", "(Unknown version)", 0, "(Unknown version)"},
        VersionCase{"/", "(Unknown version)", 0, "(Unknown version)"}));

TEST(MayaPythonVersions, Table) {
  using V = std::vector<std::string>;
  EXPECT_EQ(installer::mayaPythonVersions(2010), V{"2.6"});
  EXPECT_EQ(installer::mayaPythonVersions(2013.5), V{"2.6"});
  EXPECT_EQ(installer::mayaPythonVersions(2014), V{"2.7"});
  EXPECT_EQ(installer::mayaPythonVersions(2021.5), V{"2.7"});
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(installer::mayaPythonVersions(2022), (V{"2.7", "3.7"}));
  EXPECT_EQ(installer::mayaPythonVersions(2023), V{"3.9"});
  // Versions are not rounded to a neighbour: 2009.9 is not 2010 and 2022.5 is not 2022. The 0.0 is
  // what a path without a readable version yields, so such a host is rejected here too.
  for (double v : {2009.0, 2009.9, 2022.5, 2023.5, 2024.0, 0.0})
    EXPECT_THROW(installer::mayaPythonVersions(v), installer::UnsupportedMayaVersionError) << v;
}

TEST(MayaVersionString, FolderNames) {
  EXPECT_EQ(installer::mayaVersionString(2019.0), "2019");
  EXPECT_EQ(installer::mayaVersionString(2013.5), "2013.5");
  EXPECT_EQ(installer::mayaVersionString(0), "0");
  EXPECT_EQ(installer::mayaVersionString(2019.1), "2019.1");
  // A large whole number must come out as plain digits, not in exponent form, since the text
  // serves as a folder name.
  EXPECT_EQ(installer::mayaVersionString(1e15), "1000000000000000");
  // Unlike mayaVersionString, this form keeps ".0" on whole numbers. The failure messages of
  // findSitePackages show versions in this form.
  EXPECT_EQ(installer::versionNumberText(2022), "2022.0");
  EXPECT_EQ(installer::versionNumberText(2013.5), "2013.5");
  // Whole numbers ending in zeros stay in plain decimal form.
  EXPECT_EQ(installer::versionNumberText(2020), "2020.0");
  EXPECT_EQ(installer::versionNumberText(2010), "2010.0");
  EXPECT_EQ(installer::versionNumberText(2000), "2000.0");
  EXPECT_EQ(installer::versionNumberText(0), "0.0");
}

TEST(IsMayaDirectory, Markers) {
  TempTree t;
  // Maya.app has to match exactly, which is why "lower" fails below, whereas the program names
  // inside bin match in any case, as MAYA.BIN and Maya.exe show.
  t.dir("app/Maya.app");
  t.file("binHost/bin/MAYA.BIN");
  t.file("exeHost/bin/Maya.exe");
  t.dir("lower/maya.app");
  // A plain file called bin simply means "not a host". An exception is kept for a folder that
  // can't be read at all, such as the missing one at the end.
  t.file("binFile/bin");
  t.file("fileApp/Maya.app");  // nothing checks that it is a folder
  t.dir("empty");
  EXPECT_TRUE(installer::isMayaDirectory(t.path("app")));
  EXPECT_TRUE(installer::isMayaDirectory(t.path("binHost")));
  EXPECT_TRUE(installer::isMayaDirectory(t.path("exeHost")));
  EXPECT_FALSE(installer::isMayaDirectory(t.path("lower")));
  EXPECT_FALSE(installer::isMayaDirectory(t.path("binFile")));
  EXPECT_TRUE(installer::isMayaDirectory(t.path("fileApp")));
  EXPECT_FALSE(installer::isMayaDirectory(t.path("empty")));
  EXPECT_THROW(installer::isMayaDirectory(t.path("missing")), installer::FileSystemError);
}

TEST(FindMayaInstallations, SearchesInOrderFiltersAndSorts) {
  TempTree t;
  std::string a = t.dir("Applications/Autodesk") + "/";
  std::string b = t.dir("autodesk") + "/";
  std::string c = t.path("usr/autodesk") + "/";  // missing: skipped
  t.dir("Applications/Autodesk/maya2019/Maya.app");
  t.dir("Applications/Autodesk/Maya 2013.5/Maya.app");
  t.file("Applications/Autodesk/maya2018/bin/maya");
  t.dir("Applications/Autodesk/mayaLT2019/Maya.app");   // no version: 0
  t.dir("Applications/Autodesk/MAYA2019/Maya.app");     // no version: 0
  t.dir("Applications/Autodesk/maya2017/maya.app");     // no marker
  t.dir("Applications/Autodesk/maya2012/Maya.app");     // unsupported
  t.file("Applications/Autodesk/maya2016.dmg");         // a file named like a host
  t.dir("Applications/Autodesk/other2019/Maya.app");    // not a candidate
  t.dir("autodesk/maya2019/Maya.app");
  t.file("autodesk/maya2020/bin/Maya");
  // The first root is listed twice, yet each host must appear once in the result.
  installer::HostLocations locations{{a, b, c, a}, t.path("shared")};
  std::vector<double> supported{2019, 2013.5, 2018, 2020};
  // The expected order does not follow the supported list, which starts with 2019. It agrees with
  // the byte order of the paths: "Maya" before "maya", and Applications before autodesk.
  EXPECT_EQ(installer::findMayaInstallations(locations, supported),
            (std::vector<std::string>{a + "Maya 2013.5", a + "maya2018", a + "maya2019",
                                      b + "maya2019", b + "maya2020"}));
  // An empty list of supported versions means that nothing is supported, not that every version
  // is.
  EXPECT_TRUE(installer::findMayaInstallations(locations, {}).empty());
  // Hosts without a readable version have the number 0, so a supported list containing 0 lets them
  // in. The version filter is what keeps them out otherwise.
  std::vector<std::string> zero = installer::findMayaInstallations(locations, {0});
  EXPECT_EQ(zero, (std::vector<std::string>{a + "MAYA2019", a + "mayaLT2019"}));
}

TEST(FindMayaInstallations, FolderAddedByHand) {
  TempTree t;
  std::string chosen = t.dir("Custom Place/My Maya") ;
  t.file("Custom Place/My Maya/bin/maya.bin");
  // Recognition depends on what the folder holds, not on its name, so a host can be valid and
  // still have no known version.
  EXPECT_TRUE(installer::isMayaDirectory(chosen));
  EXPECT_EQ(installer::mayaVersionDisplayStringFromPath(chosen), "(Unknown version)");
  EXPECT_FALSE(installer::isMayaDirectory(t.dir("Custom Place")));
}

TEST(FindDirectory, StarTakesTheFirstMatchingFolder) {
  TempTree t;
  // This matches python* too but is a file, so the search has to pass over it and go on to the
  // folder.
  t.file("lib/python-notes");
  t.dir("lib/python2.7/site-packages");
  EXPECT_EQ(installer::findDirectory(t.root(), {"lib", "python*", "site-packages"}),
            t.path("lib/python2.7/site-packages"));
  EXPECT_EQ(installer::findDirectory(t.root(), {"lib", "perl*", "site-packages"}), std::nullopt);
  // A missing fixed part gives no value, just like a pattern without a match; neither is an
  // exception.
  EXPECT_EQ(installer::findDirectory(t.root(), {"missing", "python*"}), std::nullopt);
}

TEST(FindSitePackages, ThroughCurrentOrAFailureNamingTheVersion) {
  TempTree t;
  std::string host = installer_test::makeHost(t, "maya2019");
  EXPECT_EQ(installer::findSitePackages(host, 2019, "2.7"), installer_test::sitePackagesOf(host));
  // Asking for another Python version gives the same folder for this host. On failure the
  // requested version appears in the message.
  EXPECT_EQ(installer::findSitePackages(host, 2019, "3.7"), installer_test::sitePackagesOf(host));
  try {
    installer::findSitePackages(t.dir("maya2022"), 2022, "3.7");
    FAIL();
  } catch (const installer::InstallerError& e) {
    EXPECT_EQ(e.message(), "Failed to find Python 3.7 site-packages directory for Maya 2022.0");
    // The catch clause would also accept a derived class, so kind() is compared as well.
    EXPECT_EQ(e.kind(), "InstallerError");
  }
  try {
    installer::findSitePackages(t.dir("maya2020"), 2020, "2.7");
    FAIL();
  } catch (const installer::InstallerError& e) {
    EXPECT_EQ(e.message(), "Failed to find Python 2.7 site-packages directory for Maya 2020.0");
  }
}

TEST(SharedFolders, CreatedPerVersionText) {
  TempTree t;
  // The list of search roots can stay empty, because these functions get the host path directly
  // and use only its name.
  installer::HostLocations loc{{}, t.path("Shared/Autodesk/maya")};
  EXPECT_EQ(installer::findPluginsDirectory(loc, "/Applications/Autodesk/maya2019"),
            t.path("Shared/Autodesk/maya/2019/plug-ins"));
  EXPECT_EQ(installer::findIconsDirectory(loc, "/Applications/Autodesk/maya2019/"),
            t.path("Shared/Autodesk/maya/2019/icons"));
  EXPECT_TRUE(t.exists("Shared/Autodesk/maya/2019/plug-ins"));
  EXPECT_TRUE(t.exists("Shared/Autodesk/maya/2019/icons"));
  // Named by the text, not the number.
  EXPECT_EQ(installer::findPluginsDirectory(loc, "/A/maya2019.5.1"),
            t.path("Shared/Autodesk/maya/2019.5.1/plug-ins"));
}

TEST(SharedFolders, NoVersionOrPointsOnlyCreateNothing) {
  TempTree t;
  installer::HostLocations loc{{}, t.path("Shared/Autodesk/maya")};
  // As folder names, "." and ".." would lead to the shared root itself or to its parent, so a text
  // made only of points counts as no version.
  for (const char* host : {"/A/MAYA2019", "/A/maya.", "/A/maya..", "/A/maya..."}) {
    EXPECT_EQ(installer::findPluginsDirectory(loc, host), std::nullopt) << host;
    EXPECT_EQ(installer::findIconsDirectory(loc, host), std::nullopt) << host;
  }
  // The version is judged before anything is created; not even the top folder may appear.
  EXPECT_FALSE(t.exists("Shared"));
}

TEST(SharedFolders, AFileAlreadyThereIsStillThePath) {
  TempTree t;
  t.file("Shared/maya/2019/plug-ins", "not a folder");
  t.file("Shared/maya/2019/icons", "not a folder either");
  installer::HostLocations loc{{}, t.path("Shared/maya")};
  // A returned path does not prove that a folder is there: an existing file of that name is left
  // as it is and its path is still returned.
  EXPECT_EQ(installer::findPluginsDirectory(loc, "/A/maya2019"), t.path("Shared/maya/2019/plug-ins"));
  EXPECT_EQ(installer::findIconsDirectory(loc, "/A/maya2019"), t.path("Shared/maya/2019/icons"));
  EXPECT_EQ(t.read("Shared/maya/2019/plug-ins"), "not a folder");
}

TEST(SharedFolders, UserOwnedSharedRootFollowsOnlyLinksThatStayInside) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to an ordinary user";
  TempTree t;
  t.dir("Shared/maya/2019.real");
  t.link("Shared/maya/2019", "2019.real");
  t.dir("elsewhere");
  t.link("Shared/maya/2020", t.path("elsewhere"));
  // Seen from Shared/maya, this climbs two levels to the tree's root and ends in the same folder
  // as the absolute link above. Both ways of leaving the shared root must be refused.
  t.link("Shared/maya/2021", "../../elsewhere");
  // lchown changes the owner of a link itself; chown would follow the links and hand over the
  // folders they point at.
  for (const char* p : {"Shared/maya", "Shared/maya/2019.real", "Shared/maya/2019",
                        "Shared/maya/2020", "Shared/maya/2021"})
    ASSERT_EQ(::lchown(t.path(p).c_str(), 65534, 65534), 0);
  installer::HostLocations loc{{}, t.path("Shared/maya")};
  // The returned path keeps the link's name, while the new folder is created in 2019.real.
  EXPECT_EQ(installer::findPluginsDirectory(loc, "/A/maya2019"), t.path("Shared/maya/2019/plug-ins"));
  EXPECT_TRUE(t.exists("Shared/maya/2019.real/plug-ins"));
  for (const char* host : {"/A/maya2020", "/A/maya2021"}) {
    SCOPED_TRACE(host);
    EXPECT_THROW(installer::findPluginsDirectory(loc, host), installer::UnsafePathError);
  }
  EXPECT_FALSE(t.exists("elsewhere/plug-ins"));
}

TEST(SharedFolders, CannotCreateGivesNone) {
  TempTree t;
  t.file("Shared/Autodesk");  // a file where a folder must go
  installer::HostLocations loc{{}, t.path("Shared/Autodesk/maya")};
  // A folder can't be made below a file. That ordinary failure gives no value, in contrast to the
  // exception for a refused link.
  EXPECT_EQ(installer::findPluginsDirectory(loc, "/A/maya2019"), std::nullopt);
}

TEST(SharedFolders, LinkPlantedInAWorldWritableFolderIsRefused) {
  TempTree t;
  t.dir("Shared");
  ::chmod(t.path("Shared").c_str(), 01777);
  t.dir("elsewhere");
  // In a folder of mode 01777 any user can create entries, so a link found there says nothing
  // about who chose its destination.
  t.link("Shared/Autodesk", t.path("elsewhere"));
  installer::HostLocations loc{{}, t.path("Shared/Autodesk/maya")};
  try {
    installer::findPluginsDirectory(loc, "/A/maya2019");
    FAIL();
  } catch (const installer::UnsafePathError& e) {
    // Only the path of the link is required in the message, so the rest of the wording can change
    // freely.
    EXPECT_NE(e.message().find(t.path("Shared/Autodesk")), std::string::npos) << e.message();
  }
  EXPECT_FALSE(t.exists("elsewhere/maya"));
}

TEST(SharedFolders, LinkInAFolderOnlyRootControlsIsFollowed) {
  TempTree t;  // 0755, owned by the test's user
  t.dir("real");
  // The link is like the refused one above; the difference is its parent folder, which other users
  // can't write to.
  t.link("Shared", t.path("real"));
  installer::HostLocations loc{{}, t.path("Shared/maya")};
  EXPECT_EQ(installer::findPluginsDirectory(loc, "/A/maya2019"), t.path("Shared/maya/2019/plug-ins"));
  EXPECT_TRUE(t.exists("real/maya/2019/plug-ins"));
}

}  // namespace
