// The Tcl/Tk glue: words stay data, exceptions stop at the trampoline,
// command data is freed, timers die with their window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>

#include "other_display_clients.h"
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

// Restores the current folder when the test ends.
struct CurrentFolder {
  std::string saved = fs::current_path().string();
  explicit CurrentFolder(const std::string& path) { fs::current_path(path); }
  ~CurrentFolder() { fs::current_path(saved); }
};

TEST(TkSession, ModulesComeOnlyFromTheBuildsFolder) {
  // Each case plants a msgcat-99.0.tm where Tcl's default module path would
  // find it: folders named by the module-path variables Tcl 8.6 reads (both
  // spellings, the current and older minor versions, a list of two), and
  // lib/tcl8/8.6 below the current folder, which Tcl derives from the
  // executable's place when it has none; or an auto-load index in the
  // current folder's lib, which Tcl's default auto_path would name then.
  const struct {
    const char* variable;  // null: below the current folder
    std::vector<std::string> folders;  // the variable's list; the last gets the file
    bool index = false;    // a tclIndex instead of a module
  } cases[] = {
      {"TCL8_6_TM_PATH", {"tm86"}},          {"TCL8.6_TM_PATH", {"tm86dot"}},
      {"TCL8_5_TM_PATH", {"tm85"}},          {"TCL8.0_TM_PATH", {"tm80dot"}},
      {"TCL8_3_TM_PATH", {"empty", "tm83"}}, {nullptr, {"lib/tcl8/8.6"}},
      {nullptr, {"lib"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : c.folders.back());
    TempDir tmp;
    std::string marker = tmp / "marker";
    std::string value, last;
    for (const std::string& folder : c.folders) {
      last = tmp / folder;
      fs::create_directories(last);
      value += (value.empty() ? "" : ":") + last;
    }
    if (c.index)
      writeFile(last + "/tclIndex", plantedIndex(marker));
    else
      writeFile(last + "/msgcat-99.0.tm", plantedMsgcat(marker, last));
    if (c.variable) ::setenv(c.variable, value.c_str(), 1);
    CurrentFolder here(tmp.path());

    std::unique_ptr<TkSession> tk;
    try {
      tk = std::make_unique<TkSession>();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_FALSE(fs::exists(marker)) << readFile(marker);
    if (c.variable) {
      EXPECT_EQ(::getenv(c.variable), nullptr);
    }
    if (!tk) continue;
    EXPECT_EQ(tk->evalList({"::tcl::tm::path", "list"}), std::vector<std::string>{tclModuleFolder()});
    std::string version = tk->eval({"package", "require", "msgcat"});
    EXPECT_NE(version, "99.0");
    EXPECT_NE(tk->eval({"package", "ifneeded", "msgcat", version}).find(tclModuleFolder()),
              std::string::npos);
    // Packages and auto-loaded commands: Tcl's and Tk's script folders only.
    for (const std::string& folder : tk->evalList({"set", "::auto_path"}))
      EXPECT_TRUE(folder.rfind(tclScriptFolder(), 0) == 0 || folder.rfind(tkScriptFolder(), 0) == 0)
          << folder;
  }
}

TEST(TkSession, AnswersNoSendFromAnotherApplication) {
  TkSession tk;
  EXPECT_EQ(tk.eval({"info", "commands", "send"}), "");
  const std::string self = std::to_string(getpid());

  // Other test programs on the display hold names of their own (the
  // default "tk" among them), so the script is sent to every name without
  // waiting for answers, and only a script that runs in this process leaves
  // the marker.
  TempDir tmp;
  std::string marker = tmp / "marker";
  OtherTkApplication other("quarlin-test-sender");
  const std::string script = "if {[pid] == " + self + "} {close [open {" + marker + "} a]}";
  const std::string sender = other.name();
  for (const std::string& name : other.registeredNames())
    if (name != sender) other.post(name, script);
  EXPECT_TRUE(other.post(sender, "set x 1"));  // posting reaches a live application
  // A send that reached the display is handled by the session's event loop.
  pumpFor(tk, 100);
  EXPECT_FALSE(fs::exists(marker));
}

// Every option of every Tk widget class whose database name or class
// matches pattern, as Tk reports them (class, option, database name,
// database class), from widgets made by cmds.
std::vector<std::vector<std::string>> optionsOf(TkSession& tk, const std::vector<std::string>& cmds,
                                                const std::string& pattern) {
  std::string found = tk.eval({"apply", Word::list({"cmds pattern", R"(
    set out {}
    set i 0
    foreach cmd $cmds {
      set w .quarlinProbe[incr i]
      $cmd $w
      foreach option [$w configure] {
        if {[llength $option] != 5} continue
        lassign $option switch name class
        if {[string match -nocase $pattern $name] || [string match -nocase $pattern $class]} {
          lappend out [list [winfo class $w] $switch $name $class]
        }
      }
      destroy $w
    }
    return $out)"}), Word::list(cmds), pattern});
  std::vector<std::vector<std::string>> out;
  for (const std::string& entry : tk.evalList({"lrange", found, 0, "end"}))
    out.push_back(tk.evalList({"lrange", entry, 0, "end"}));
  return out;
}

const std::vector<std::string> kTkWidgetCommands = {
    "button", "canvas", "checkbutton", "entry", "frame", "label", "labelframe", "listbox", "menu",
    "menubutton", "message", "panedwindow", "radiobutton", "scale", "scrollbar", "spinbox", "text",
    "toplevel", "ttk::button", "ttk::checkbutton", "ttk::combobox", "ttk::entry", "ttk::frame",
    "ttk::label", "ttk::labelframe", "ttk::menubutton", "ttk::notebook", "ttk::panedwindow",
    "ttk::progressbar", "ttk::radiobutton", "ttk::scale", "ttk::scrollbar", "ttk::separator",
    "ttk::sizegrip", "ttk::spinbox", "ttk::treeview"};

// One widget of every class, .w1 to .wN in kTkWidgetCommands' order, packed
// where it can be.
void makeWidgetOfEveryClass(TkSession& tk) {
  int i = 0;
  for (const std::string& cmd : kTkWidgetCommands) {
    std::string w = ".w" + std::to_string(++i);
    tk.eval({cmd, w});
    if (tk.eval({"winfo", "class", w}) != "Toplevel" && tk.eval({"winfo", "class", w}) != "Menu")
      tk.eval({"pack", w});
  }
}

// Each option planted by its database name and class for its widget class,
// and by its name for every widget; a probe frame's width of 17 shows that
// the resources were read at all.
std::string plantedResources(const std::vector<std::vector<std::string>>& options,
                             const std::string& planted) {
  std::string resources = "*QuarlinProbe.width: 17\n";
  for (const auto& o : options)
    resources += "*" + o[0] + "." + o[2] + ": " + planted + "\n*" + o[0] + "." + o[3] + ": " +
                 planted + "\n*" + o[2] + ": " + planted + "\n";
  return resources;
}

void expectResourcesWereRead(TkSession& tk) {
  tk.eval({"frame", ".probe", "-class", "QuarlinProbe"});
  EXPECT_EQ(cget(tk, ".probe", "-width"), "17") << "the display's resources were not read";
}

TEST(TkSession, NoWidgetTakesACommandFromTheDisplaysResources) {
  std::vector<std::vector<std::string>> options;
  {
    TkSession clean;
    options = optionsOf(clean, kTkWidgetCommands, "*command");
  }
  ASSERT_GT(options.size(), 30u);

  // Validation switched on for the entries.
  TempDir tmp;
  std::string planted = "close [open {" + (tmp / "marker") + "} a]";
  DisplayResources display("*validate: all\n" + plantedResources(options, planted));

  TkSession tk;
  expectResourcesWereRead(tk);
  makeWidgetOfEveryClass(tk);
  // Every widget of every class: no option holds the planted command.
  for (size_t k = 1; k <= kTkWidgetCommands.size(); ++k) {
    std::string w = ".w" + std::to_string(k);
    for (const auto& o : options) {
      if (o[0] == tk.eval({"winfo", "class", w})) {
        EXPECT_EQ(cget(tk, w, o[1].c_str()), "") << o[0] << " " << o[1];
      }
    }
  }
  pumpFor(tk, 100);
  EXPECT_FALSE(fs::exists(tmp / "marker"));
}

// A variable-valued option names the variable a widget shows and sets: one
// from the display's resources could show auto_path as a list's rows, or
// let an entry's text become an auto-load script. Each widget keeps what it
// has in a clean session (a check button's default variable is derived from
// its own name).
TEST(TkSession, NoWidgetTakesAVariableFromTheDisplaysResources) {
  std::vector<std::vector<std::string>> options;
  std::vector<std::string> cleanValues;
  auto valuesOf = [&options](TkSession& tk) {
    std::vector<std::string> values;
    for (size_t k = 1; k <= kTkWidgetCommands.size(); ++k) {
      std::string w = ".w" + std::to_string(k);
      for (const auto& o : options)
        if (o[0] == tk.eval({"winfo", "class", w}))
          values.push_back(o[0] + " " + o[1] + " " + cget(tk, w, o[1].c_str()));
    }
    return values;
  };
  {
    TkSession clean;
    options = optionsOf(clean, kTkWidgetCommands, "*variable");
    makeWidgetOfEveryClass(clean);
    cleanValues = valuesOf(clean);
  }
  ASSERT_GT(options.size(), 20u);

  DisplayResources display(plantedResources(options, "::quarlinPlanted"));
  TkSession tk;
  expectResourcesWereRead(tk);
  makeWidgetOfEveryClass(tk);
  EXPECT_EQ(valuesOf(tk), cleanValues);
  EXPECT_EQ(tk.eval({"info", "exists", "::quarlinPlanted"}), "0");
  // As Tk makes them: a check button's variable is named after it.
  for (size_t k = 1; k <= kTkWidgetCommands.size(); ++k) {
    std::string w = ".w" + std::to_string(k);
    if (kTkWidgetCommands[k - 1] == "checkbutton") {
      EXPECT_EQ(cget(tk, w, "-variable"), w.substr(1));
    } else if (kTkWidgetCommands[k - 1] == "ttk::checkbutton") {
      EXPECT_EQ(cget(tk, w, "-variable"), w);
    }
  }
}

// Tk runs a -takefocus value other than 0, 1 or empty as a script when the
// focus is moved with the keyboard (tk_focusNext, tk_focusPrev): a value from
// the display's resources must not reach any widget, and each widget class
// keeps its own default (empty, 0 or ttk::takefocus).
TEST(TkSession, NoWidgetTakesAFocusScriptFromTheDisplaysResources) {
  const std::string probe = R"(
    set out {}
    set i 0
    foreach cmd $cmds {
      set w .quarlinFocusProbe[incr i]
      $cmd $w
      if {![catch {$w configure -takefocus} config]} {
        lappend out [list $cmd [winfo class $w] [lindex $config 3]]
      }
      destroy $w
    }
    return $out)";
  std::vector<std::vector<std::string>> defaults;
  {
    TkSession clean;
    std::string found = clean.eval({"apply", Word::list({"cmds", probe}), Word::list(kTkWidgetCommands)});
    for (const std::string& entry : clean.evalList({"lrange", found, 0, "end"}))
      defaults.push_back(clean.evalList({"lrange", entry, 0, "end"}));
  }
  ASSERT_GT(defaults.size(), 20u);

  TempDir tmp;
  std::string planted = "apply {args {close [open {" + (tmp / "marker") + "} a]; return 0}}";
  std::string resources = "*takeFocus: " + planted + "\n*TakeFocus: " + planted + "\n";
  for (const auto& d : defaults)
    resources += "*" + d[1] + ".takeFocus: " + planted + "\n*" + d[1] + ".TakeFocus: " + planted + "\n";
  DisplayResources display(resources);

  TkSession tk;
  int i = 0;
  for (const auto& d : defaults) {
    std::string w = ".f" + std::to_string(++i);
    tk.eval({d[0], w});
    if (d[1] != "Toplevel" && d[1] != "Menu") tk.eval({"pack", w});
  }
  tk.eval({"frame", ".other", "-class", "QuarlinOther"});
  tk.eval({"pack", ".other"});
  pumpFor(tk, 50);
  i = 0;
  for (const auto& d : defaults) {
    std::string w = ".f" + std::to_string(++i);
    EXPECT_EQ(cget(tk, w, "-takefocus"), d[2]) << d[0];
    tk.eval({"tk_focusNext", w});
    tk.eval({"tk_focusPrev", w});
  }
  EXPECT_NE(cget(tk, ".other", "-takefocus"), planted);
  EXPECT_EQ(cget(tk, ".", "-takefocus"), "0");
  pumpFor(tk, 100);
  EXPECT_FALSE(fs::exists(tmp / "marker"));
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
