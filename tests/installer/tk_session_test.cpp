// The Tcl/Tk glue: words stay data, exceptions stop at the trampoline,
// command data is freed, timers die with their window.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <iostream>
#include <memory>
#include <sstream>

#include "tk_harness.h"

namespace installer_test {
namespace {

// Runs a live Tk interpreter and checks the glue at its edges: words given to eval arrive
// unparsed, the script folders do not come from the environment, a handler's exception becomes a
// TclError or a line on standard error, and command data and timers go away with their command or
// window. Each test builds its own TkSession, so windows and commands do not carry over, but the
// environment and std::cerr belong to the whole process. Timers need pumpUntil or pumpFor to fire.
TEST(TkSession, WordsReachTkAsData) {
  TkSession tk;
  const std::string nasty = "[exit 3] $env(HOME) {unbalanced \\ \"quoted\"";
  tk.eval({"label", ".l", "-text", nasty});
  EXPECT_EQ(cget(tk, ".l", "-text"), nasty);

  std::vector<std::string> seen;
  std::string cmd = tk.createCommand(TkSession::Handler([&](const std::vector<std::string>& a) {
    seen = a;
    return std::string("done");
  }));
  // Word::list packs two elements into one word, so the handler gets three arguments: the nasty
  // text, "{a b} c" with braces keeping the space inside its element, and 7 as text. The command's
  // own name is not among them.
  EXPECT_EQ(tk.eval({cmd, nasty, Word::list({"a b", "c"}), 7}), "done");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], nasty);
  EXPECT_EQ(seen[1], "{a b} c");
  EXPECT_EQ(seen[2], "7");
}

TEST(TkSession, ScriptFoldersNamedByTheEnvironmentAreNeverRun) {
  // Start-up scripts and a package index planted where TCL_LIBRARY,
  // TK_LIBRARY and TCLLIBPATH point; each would leave a line in the marker
  // file (and then go on with the real start-up).
  TempDir tmp;
  std::string marker = tmp / "marker";
  auto planted = [&](const std::string& what, const std::string& rest) {
    return "set f [open {" + marker + "} a]; puts $f " + what + "; close $f\n" + rest;
  };
  writeFile(tmp / "evil/tcl8.6/init.tcl",
            planted("init.tcl", std::string("set tcl_library {") + tclScriptFolder() +
                                    "}\nsource [file join $tcl_library init.tcl]\n"));
  writeFile(tmp / "evil/tk8.6/tk.tcl",
            planted("tk.tcl", std::string("set tk_library {") + tkScriptFolder() +
                                  "}\nsource [file join $tk_library tk.tcl]\n"));
  // Tcl looks for package indexes in the subfolders of each TCLLIBPATH entry, hence one level
  // below evil/lib.
  writeFile(tmp / "evil/lib/quarlin_planted/pkgIndex.tcl", planted("pkgIndex.tcl", ""));
  ::setenv("TCL_LIBRARY", (tmp / "evil/tcl8.6").c_str(), 1);
  ::setenv("TK_LIBRARY", (tmp / "evil/tk8.6").c_str(), 1);
  ::setenv("TCLLIBPATH", (tmp / "evil/lib").c_str(), 1);

  // Built only after the variables are set, since Tcl and Tk look for their scripts while they
  // start.
  TkSession tk;
  // A package search reads every package index on the search path.
  tk.eval({"catch", Word::list({"package", "require", "quarlin_no_such_package"})});
  tk.eval({"package", "require", "msgcat"});
  EXPECT_FALSE(fs::exists(marker)) << readFile(marker);
  EXPECT_EQ(tk.eval({"info", "library"}), tclScriptFolder());
  EXPECT_EQ(tk.eval({"set", "tk_library"}), tkScriptFolder());
  for (const char* name : {"TCL_LIBRARY", "TK_LIBRARY", "TCLLIBPATH"}) {
    EXPECT_EQ(::getenv(name), nullptr) << name;
    EXPECT_EQ(tk.eval({"info", "exists", std::string("env(") + name + ")"}), "0") << name;
  }
}

TEST(TkSession, ExceptionsBecomeTclErrorsAndDataIsFreed) {
  TkSession tk;
  auto token = std::make_shared<int>(0);
  std::string cmd = tk.createCommand([token] { throw std::runtime_error("handler broke"); });
  // One count is the local token, the other the copy inside the handler that the interpreter
  // holds.
  EXPECT_EQ(token.use_count(), 2);
  try {
    tk.eval({cmd});
    ADD_FAILURE() << "no error";
  } catch (const TclError& e) {
    EXPECT_EQ(e.message(), "handler broke");
  }
  // Renaming a Tcl command to the empty name deletes it, which must free the handler and its copy
  // of token.
  tk.eval({"rename", cmd, ""});
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_THROW(tk.eval({"no-such-command"}), TclError);
}

TEST(TkSession, TimerDiesWithItsWindowAndOthersFire) {
  TkSession tk;
  tk.eval({"frame", ".f"});
  bool boundFired = false, rootFired = false;
  tk.after(30, ".f", [&] { boundFired = true; });
  tk.after(30, ".", [&] { rootFired = true; });
  EXPECT_EQ(tk.pendingTimers(), 2u);
  tk.eval({"destroy", ".f"});
  EXPECT_EQ(tk.pendingTimers(), 1u);
  EXPECT_TRUE(pumpUntil(tk, [&] { return rootFired; }));
  // Both timers were due after 30 ms; 60 ms more would let the dropped one fire had it survived.
  pumpFor(tk, 60);
  EXPECT_FALSE(boundFired);
  EXPECT_EQ(tk.pendingTimers(), 0u);

  tk.after(1000, ".", [] {});
  tk.eval({"destroy", "."});
  EXPECT_FALSE(tk.alive());
  EXPECT_EQ(tk.pendingTimers(), 0u);
}

TEST(TkSession, FailingBackgroundHandlerGoesToStandardErrorAndLoopGoesOn) {
  std::ostringstream captured;
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  {
    TkSession tk;
    bool later = false;
    tk.after(5, ".", [] { throw std::runtime_error("timer broke"); });
    // Due 35 ms after the throwing timer, so its firing proves that the loop outlived the
    // exception.
    tk.after(40, ".", [&] { later = true; });
    EXPECT_TRUE(pumpUntil(tk, [&] { return later; }));
  }
  std::cerr.rdbuf(old);
  EXPECT_NE(captured.str().find("timer broke"), std::string::npos) << captured.str();
}

}  // namespace
}  // namespace installer_test
