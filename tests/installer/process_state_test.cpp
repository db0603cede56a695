// The elevated process's known environment: what it keeps of the caller's,
// and which locale names count as installed.
#include <gtest/gtest.h>

#include "installer/process_state.h"

namespace {

using installer::knownEnvironment;

// Each row pairs a caller's environment with the whole list expected back. The vectors are
// compared entry by entry, so order counts too: DISPLAY, XAUTHORITY, HOME, PATH, LANG, with no
// entry for a display or authority that has no value. The lambda replaces the system's locale
// lookup, so the rows do not depend on the machine's locales.
TEST(KnownEnvironment, KeepsOnlyWhatReachesTheDisplay) {
  auto installed = [](const std::string& name) { return name == "de_DE.UTF-8" || name == "C"; };
  const struct {
    const char* what;
    std::vector<std::string> caller;
    std::vector<std::string> known;
  } cases[] = {
      {"the rest dropped",
       {"DISPLAY=:7", "XAUTHORITY=/run/user/5/xauth", "HOME=/home/u", "PATH=/home/u/bin:/usr/bin",
        "LANG=de_DE.UTF-8", "FONTCONFIG_FILE=/home/u/fc.conf", "XDG_CONFIG_HOME=/home/u/.cfg",
        "XLOCALEDIR=/home/u/x", "LOCPATH=/home/u/l", "LD_PRELOAD=/home/u/p.so", "TCL_LIBRARY=/t"},
       {"DISPLAY=:7", "XAUTHORITY=/run/user/5/xauth", "HOME=/var/root",
        "PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=de_DE.UTF-8"}},
      {"authority from the caller's home",
       {"HOME=/home/u", "DISPLAY=:0"},
       {"DISPLAY=:0", "XAUTHORITY=/home/u/.Xauthority", "HOME=/var/root",
        "PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=C.UTF-8"}},
      {"relative authority, relative home",
       {"XAUTHORITY=x/auth", "HOME=home"},
       {"XAUTHORITY=/start/here/x/auth", "HOME=/var/root", "PATH=/usr/bin:/bin:/usr/sbin:/sbin",
        "LANG=C.UTF-8"}},
      {"no authority without an absolute home",
       {"HOME=home", "XAUTHORITY="},
       {"HOME=/var/root", "PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=C.UTF-8"}},
      {"first entry of a name",
       {"DISPLAY=:1", "DISPLAY=:2", "LANG=C", "LANG=de_DE.UTF-8"},
       {"DISPLAY=:1", "HOME=/var/root", "PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=C"}},
      {"LC_ALL before LC_CTYPE before LANG",
       {"LANG=C", "LC_CTYPE=de_DE.UTF-8", "LC_ALL="},
       {"HOME=/var/root", "PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=de_DE.UTF-8"}},
      {"a locale not installed",
       {"LANG=C", "LC_ALL=en_US./tmp/evil"},
       {"HOME=/var/root", "PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=C.UTF-8"}},
  };
  // The start folder completes a relative authority: x/auth becomes /start/here/x/auth. An empty
  // LC_ALL is passed over, but one that is set and not installed ends the search: the last row
  // gives C.UTF-8, not the C that LANG holds.
  for (const auto& c : cases)
    EXPECT_EQ(knownEnvironment(c.caller, "/start/here", "/var/root", installed), c.known) << c.what;
  // Started in a folder that is gone: a relative authority names nothing.
  EXPECT_EQ(knownEnvironment({"XAUTHORITY=x/auth", "HOME=/home/u"}, "", "/var/root", installed),
            (std::vector<std::string>{"HOME=/var/root", "PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=C.UTF-8"}));
}

// Unlike the table above, this asks the real system.
TEST(KnownEnvironment, InstalledLocalesAreThoseTheSystemLoads) {
  // C.UTF-8 is the fallback LANG above, so the machine running the test must have it.
  EXPECT_TRUE(installer::localeInstalled("C"));
  EXPECT_TRUE(installer::localeInstalled("C.UTF-8"));
  // C.UTF-8/x starts with an installed name, so matching a prefix is not enough.
  for (const char* name : {"", "en_US./tmp/evil", "../../tmp/evil", ".", "C.UTF-8/x", "no_SUCH.locale",
                           "C UTF-8"})
    EXPECT_FALSE(installer::localeInstalled(name)) << name;
}

}  // namespace
