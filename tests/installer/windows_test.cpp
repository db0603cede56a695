// The installer's real windows under Xvfb, driven through the whole start-up.
#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <map>

#include "installer/errors.h"
#include "installer/messages.h"
#include "other_display_clients.h"
#include "test_support.h"
#include "tk_harness.h"

namespace installer_test {
namespace {

// evalList splits the listbox's answer as a Tcl list, so a row with spaces in it, such as "Maya
// 2019: /some/path", stays one element. An empty listbox gives an empty vector.
std::vector<std::string> listRows(TkSession& tk, const Dialog& d) {
  return tk.evalList({d.mayaList, "get", 0, "end"});
}

// Waits for the selection poll to enable or disable Install.
bool installStateBecomes(TkSession& tk, const Dialog& d, const std::string& state) {
  // Tk raises no event when a script changes a listbox selection, so the button follows only once
  // the poll's timer has run. Reading the state right after "selection set" would still see the
  // old one, hence the pumping. Callers must check the result.
  return pumpUntil(tk, [&] { return cget(tk, d.installButton, "-state") == state; });
}

// The callback gets the built application and plays the user from licence to Quit. run hands back
// the exit status once the event loop has ended, so the installed files are compared after it.
TEST(InstallerWindows, LicenceChooserInstallAndSuccess) {
  InstallerRun run;
  std::string host = makeHost(run.bundle.search, "maya2019");
  makeHost(run.bundle.search, "maya2018");  // not supported: not listed
  // Shows that the callback ran at all. If start-up ended early, none of the expectations inside
  // it would be reached and the test would otherwise pass without having looked at a window.
  bool drove = false;
  int status = run([&](InstallerApp& app) {
    TkSession& tk = *app.tk;
    EulaWindow& eula = *app.eulaWindow;
    Dialog& d = app.mayaWindow->dialog;
    drove = true;
    EXPECT_EQ(windowState(tk, ".eulaWindow"), "normal");
    EXPECT_EQ(windowState(tk, ".mayaWindow"), "withdrawn");
    EXPECT_EQ(windowState(tk, ".successWindow"), "withdrawn");
    for (const char* top : {".eulaWindow", ".mayaWindow", ".successWindow"})
      EXPECT_EQ(tk.eval({"wm", "title", top}), "Quarlin Installer");
    EXPECT_EQ(cget(tk, eula.label1, "-text"), "Please read the license agreement for Quarlin:");
    // A Tk text widget keeps a newline of its own after the last character. "end-1c" leaves that
    // one out, so the text can be compared with the file byte for byte.
    EXPECT_EQ(tk.eval({eula.eulaTextField, "get", "1.0", "end-1c"}),
              readFile(run.bundle.data + "/license.txt"));

    // Next stays disabled (and does nothing) until the box is ticked.
    EXPECT_EQ(cget(tk, eula.eulaNextButton, "-state"), "disabled");
    tk.eval({eula.eulaNextButton, "invoke"});
    EXPECT_EQ(windowState(tk, ".eulaWindow"), "normal");
    tk.eval({eula.acceptButton, "invoke"});
    EXPECT_EQ(cget(tk, eula.eulaNextButton, "-state"), "normal");
    // The check button toggles on each invoke: ticked above, unticked here, ticked again below.
    // Next has to follow in both directions, not just open once.
    tk.eval({eula.acceptButton, "invoke"});
    EXPECT_EQ(cget(tk, eula.eulaNextButton, "-state"), "disabled");
    tk.eval({eula.acceptButton, "invoke"});
    tk.eval({eula.eulaNextButton, "invoke"});
    EXPECT_EQ(windowState(tk, ".eulaWindow"), "withdrawn");
    EXPECT_EQ(windowState(tk, ".mayaWindow"), "normal");

    EXPECT_EQ(cget(tk, d.label1, "-text"), "Quarlin installer");
    EXPECT_EQ(cget(tk, d.label2, "-text"),
              "Please select the Maya installations for which you want to install Quarlin:");
    EXPECT_EQ(listRows(tk, d), std::vector<std::string>{"Maya 2019: " + host});
    EXPECT_EQ(cget(tk, d.mayaList, "-selectmode"), "multiple");
    EXPECT_EQ(cget(tk, d.installButton, "-state"), "disabled");
    // "selection set" changes the listbox without any click, so what is tested from here is the
    // poll noticing the selection, its removal and its return.
    tk.eval({d.mayaList, "selection", "set", 0});
    EXPECT_TRUE(installStateBecomes(tk, d, "normal"));
    tk.eval({d.mayaList, "selection", "clear", 0});
    EXPECT_TRUE(installStateBecomes(tk, d, "disabled"));
    tk.eval({d.mayaList, "selection", "set", 0});
    EXPECT_TRUE(installStateBecomes(tk, d, "normal"));

    // invoke runs the button's handler before it returns. The install is therefore finished here
    // and the windows can be checked without pumping events.
    tk.eval({d.installButton, "invoke"});
    EXPECT_EQ(windowState(tk, ".mayaWindow"), "withdrawn");
    EXPECT_EQ(windowState(tk, ".successWindow"), "normal");
    EXPECT_EQ(cget(tk, d.installButton, "-text"), "Install");
    SuccessWindow& s = *app.successWindow;
    EXPECT_EQ(cget(tk, s.titleLabel, "-text"), "The installation completed successfully!");
    // The label's -font value may be just a font name, which says nothing about its weight. "font
    // actual" resolves it to the attributes really in use.
    EXPECT_EQ(tk.eval({"font", "actual", cget(tk, s.titleLabel, "-font"), "-weight"}), "bold");
    EXPECT_EQ(cget(tk, s.readMeLabel, "-text"),
              "Quarlin is now installed. Start Maya 2019 and load quarlin2019 from the Plug-in "
              "Manager to begin rigging.");
    EXPECT_EQ(cget(tk, s.quitButton, "-text"), "Quit");
    // Quit from inside the event loop ends it.
    tk.after(20, ".", [&tk, &s] { tk.eval({s.quitButton, "invoke"}); });
  });
  EXPECT_TRUE(drove);
  EXPECT_EQ(status, 0) << run.err.str();
  // The streamed message is evaluated only when the check fails, that is when there is at least
  // one box, so boxes[0] is never read from an empty vector.
  EXPECT_TRUE(run.watcher.boxes.empty()) << run.watcher.boxes[0].message;
  const std::string& data = run.bundle.data;
  // The Python package goes into the host's own site-packages. The other files go below the shared
  // folder's 2019, where the plug-ins common to all versions (data/plug-ins) and those for one
  // version (data/2019/plug-ins) end up side by side.
  EXPECT_EQ(readFile(sitePackages(host) + "/quarlin/__init__.py"),
            readFile(data + "/site-packages/quarlin/__init__.py"));
  EXPECT_EQ(readFile(run.bundle.shared + "/2019/plug-ins/quarlin_tools.txt"),
            readFile(data + "/plug-ins/quarlin_tools.txt"));
  EXPECT_EQ(readFile(run.bundle.shared + "/2019/plug-ins/quarlin2019.txt"),
            readFile(data + "/2019/plug-ins/quarlin2019.txt"));
  EXPECT_EQ(readFile(run.bundle.shared + "/2019/icons/quarlin_spline.txt"),
            readFile(data + "/icons/quarlin_spline.txt"));
  EXPECT_NE(run.out.str().find("InstallerData path: " + data + "\n"), std::string::npos);
}

// Options of every widget now in the session (from "." down) whose value
// holds text, as "widget option".
std::vector<std::string> widgetOptionsHolding(TkSession& tk, const std::string& text) {
  std::string found = tk.eval({"apply", Word::list({"text", R"(
    set out {}
    set todo [list .]
    while {[llength $todo]} {
      set todo [lassign $todo w]
      lappend todo {*}[winfo children $w]
      if {[catch {$w configure} options]} continue
      foreach option $options {
        if {[llength $option] == 5 && [string first $text [lindex $option 4]] >= 0} {
          lappend out "$w [lindex $option 0]"
        }
      }
    }
    return $out)"}), text});
  // The script returns one string holding a Tcl list. lrange over its full length lets evalList
  // split it, and an entry like ".f -command" stays whole despite its space. No finds give an
  // empty vector.
  return tk.evalList({"lrange", found, 0, "end"});
}

// Gives "" for no items, so a caller can compare with the empty string and a failing check prints
// the offending widgets one per line.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& i : items) out += i + "\n";
  return out;
}

// What a run of the installer shows when the display's resources hold
// planted for each of options (by database name and by class) of every
// widget class of the windows, of Tk's warning box and of its folder
// chooser, with validation turned on: every option of every widget that
// holds planted, in the windows, in the chooser (typed into and cancelled)
// and in the warning box.
struct PlantedWalk {
  // Starts at a value that expectNothingPlanted rejects.
  int status = -1;
  size_t boxes = 0;
  // An empty inChooser means something only when the chooser was really open while it was filled,
  // which this flag records.
  bool chooserSeen = false;
  bool plantedVariable = false;  // a variable named planted exists at the end
  std::string inWindows, inChooser, inBox, err;
};

// Takes an InstallerRun that has not been run yet, adds a host to it, runs it once and collects
// what was found. It checks little itself: the caller passes the result to expectNothingPlanted.
PlantedWalk walkWithPlantedOptions(InstallerRun& run, const std::vector<const char*>& options,
                                   const std::string& planted) {
  makeHost(run.bundle.search, "maya2019");
  const char* classes[] = {"Toplevel", "Frame", "Label", "Text", "Listbox", "Scrollbar",
                           "Button", "Checkbutton", "Radiobutton", "Entry", "Canvas", "Menu",
                           "Menubutton", "Message", "TFrame", "TLabel", "TButton", "TCheckbutton",
                           "TRadiobutton", "TEntry", "TCombobox", "TScrollbar", "TMenubutton"};
  // "validate: all" makes entries run their validation command on each edit. The probe line is
  // harmless and shows later that the resources arrived. The loop then adds one line for each
  // pair, for example "*Listbox.listVariable: ::quarlinPlanted"; 23 classes and 13 option names
  // make 299 lines.
  std::string resources = "*validate: all\n*QuarlinProbe.width: 17\n";
  for (const char* cls : classes)
    for (const char* option : options)
      resources += std::string("*") + cls + "." + option + ": " + planted + "\n";
  // Has to be in place before run starts Tk, because Tk loads the display's resources into the
  // option database of its main window.
  DisplayResources display(resources);

  PlantedWalk walk;
  walk.status = run([&](InstallerApp& app) {
    TkSession& tk = *app.tk;
    EulaWindow& eula = *app.eulaWindow;
    Dialog& d = app.mayaWindow->dialog;
    // Without this probe the test would also pass if the resources had never been read. The class
    // is given at creation because Tk looks up a widget's defaults by class at that moment.
    tk.eval({"frame", ".probe", "-class", "QuarlinProbe"});
    EXPECT_EQ(cget(tk, ".probe", "-width"), "17") << "the display's resources were not read";
    // Scrolling makes a text or listbox call its scroll command, so a planted one would run here
    // as well as show up in the option values.
    for (const char* view : {"xview", "yview"}) {
      tk.eval({eula.eulaTextField, view, "moveto", "0.5"});
      tk.eval({d.mayaList, view, "moveto", "0.5"});
    }
    // Goes on to the chooser with a row selected, so that the walk covers the windows in the state
    // in which a user works with them.
    tk.eval({eula.acceptButton, "invoke"});
    tk.eval({eula.eulaNextButton, "invoke"});
    tk.eval({d.mayaList, "selection", "set", 0});
    // Tk calls scroll commands when idle and the poll runs from a timer, so both need the event
    // loop before the widgets are read.
    pumpFor(tk, 200);
    walk.inWindows = joined(widgetOptionsHolding(tk, planted));

    // Tk's own folder chooser, typed into and cancelled.
    tk.after(200, ".", [&tk, &walk, planted] {
      const std::string w = ".__tk_choosedir";
      // Leaves chooserSeen false when the chooser is not open under this name, and
      // expectNothingPlanted then fails instead of accepting an empty result.
      if (!tk.windowExists(w)) return;
      walk.chooserSeen = true;
      // With validation on for all entries, this edit would run a planted validation command. It
      // also gives a linked variable something to receive.
      tk.eval({w + ".contents.f2.ent", "insert", "end", "x"});
      walk.inChooser = joined(widgetOptionsHolding(tk, planted));
      // Cancelling is what lets the tk_chooseDirectory call below return.
      tk.eval({w + ".contents.f2.cancel", "invoke"});
    });
    // On X11 this is a dialog written in Tcl that waits in its own event loop until it is
    // answered. The timer above must therefore be set first: code after this call runs only once
    // the chooser has closed.
    tk.eval({"tk_chooseDirectory", "-initialdir", run.bundle.tmp.path()});
    // Tk's warning box, looked at before it is dismissed.
    run.watcher.onBox = [&tk, &walk, planted](const BoxWatcher::Box&) {
      walk.inBox = joined(widgetOptionsHolding(tk, planted));
    };
    showErrorDialogBox(*app.dialogs, "Quarlin Installer Error", "a box");
    pumpFor(tk, 100);
    // A widget linked to a variable that does not exist may create it, and the variable outlives
    // the widget. This catches a link made by a widget that is already gone, such as one of the
    // chooser's.
    walk.plantedVariable = tk.eval({"info", "exists", planted}) == "1";
    // Closes the window from a timer, so that it happens inside the event loop and not within this
    // callback.
    tk.after(10, ".", [&tk] { closeWindow(tk, ".mayaWindow"); });
  });
  // Counted after run, so a box shown during start-up or while closing is included too.
  walk.boxes = run.watcher.boxes.size();
  walk.err = run.err.str();
  return walk;
}

void expectNothingPlanted(const PlantedWalk& walk) {
  EXPECT_EQ(walk.status, 0) << walk.err;
  // The one box is the one the walk raises itself. None would mean inBox was never filled; a
  // second would mean that something else reported an error.
  EXPECT_EQ(walk.boxes, 1u);
  EXPECT_EQ(walk.inWindows, "");
  EXPECT_TRUE(walk.chooserSeen);
  EXPECT_EQ(walk.inChooser, "");
  EXPECT_EQ(walk.inBox, "");
  EXPECT_FALSE(walk.plantedVariable);
}

TEST(InstallerWindows, NoWidgetTakesACommandFromTheDisplaysResources) {
  InstallerRun run;
  std::string marker = run.bundle.tmp / "marker";
  // The list mixes database names (xScrollCommand) with database classes (ScrollCommand), as a
  // resource may be matched by either. The planted script creates the marker file when run, which
  // also gives away a command that ran and was then removed from its widget.
  expectNothingPlanted(walkWithPlantedOptions(
      run,
      {"command", "Command", "xScrollCommand", "yScrollCommand", "ScrollCommand", "validateCommand",
       "ValidateCommand", "invalidCommand", "InvalidCommand", "postCommand", "PostCommand",
       "tearOffCommand", "TearOffCommand"},
      "close [open {" + marker + "} a]"));
  EXPECT_FALSE(fs::exists(marker)) << readFile(marker);
}

// A variable from the display's resources: the host list showing (and
// joining) auto_path, the chooser's entry writing an auto-load script.
TEST(InstallerWindows, NoWidgetTakesAVariableFromTheDisplaysResources) {
  // The planted name starts with "::", so widgets and the "info exists" at the end of the walk
  // mean the same global variable.
  InstallerRun run;
  expectNothingPlanted(walkWithPlantedOptions(
      run, {"variable", "textVariable", "listVariable", "Variable"}, "::quarlinPlanted"));
}

// Install takes the selection as it is when pressed, not the last poll's.
TEST(InstallerWindows, InstallUsesTheSelectionAtThePress) {
  InstallerRun run;
  std::string a = makeHost(run.bundle.search, "maya2019");
  std::string b = makeHost(run.bundle.search, "maya2019b");
  int status = run([&](InstallerApp& app) {
    TkSession& tk = *app.tk;
    Dialog& d = app.mayaWindow->dialog;
    // Row 0 is the host a and row 1 the host b; the final checks rely on this order.
    ASSERT_EQ(listRows(tk, d).size(), 2u);
    tk.eval({d.mayaList, "selection", "set", 0});
    ASSERT_TRUE(installStateBecomes(tk, d, "normal"));

    // Cleared just before the press: nothing is installed, no success.
    tk.eval({d.mayaList, "selection", "clear", 0});
    // No events are handled between the clearing and this press, so the poll has not run and the
    // button is still enabled. The handler itself has to find the selection empty and disable the
    // button.
    tk.eval({d.installButton, "invoke"});
    EXPECT_EQ(windowState(tk, ".successWindow"), "withdrawn");
    EXPECT_EQ(cget(tk, d.installButton, "-state"), "disabled");
    EXPECT_FALSE(fs::exists(run.bundle.shared));

    tk.eval({d.mayaList, "selection", "set", 0});
    ASSERT_TRUE(installStateBecomes(tk, d, "normal"));
    // The last poll saw row 0 and the list now holds row 1. An install from the remembered
    // selection would put the package into a, which the checks after run would show.
    tk.eval({d.mayaList, "selection", "clear", 0});
    tk.eval({d.mayaList, "selection", "set", 1});
    tk.eval({d.installButton, "invoke"});
    EXPECT_EQ(windowState(tk, ".successWindow"), "normal");
    quitApplication(tk);
  });
  EXPECT_EQ(status, 0) << run.err.str();
  EXPECT_FALSE(fs::exists(sitePackages(a) + "/quarlin"));
  EXPECT_TRUE(fs::exists(sitePackages(b) + "/quarlin/__init__.py"));
}

TEST(InstallerWindows, AddOtherInstallationThroughTheChooser) {
  InstallerRun run;
  // Lies outside the folder that is searched, so it is not listed at start-up and can only come in
  // through the chooser.
  std::string elsewhere = makeHost(run.bundle.tmp.path(), "maya2017");
  std::string plain = run.bundle.tmp / "Documents";
  fs::create_directories(plain);
  std::string file = run.bundle.tmp / "notes.txt";
  writeFile(file, "x");
  // One answer for each press of the button, in this order: cancelled, a folder that is no host, a
  // file, a real host.
  run.chooserAnswers = {"", plain, file, elsewhere};
  int status = run([&](InstallerApp& app) {
    TkSession& tk = *app.tk;
    Dialog& d = app.mayaWindow->dialog;
    EXPECT_EQ(cget(tk, d.otherButton, "-text"), "Add Other Maya Installation...");
    for (int i = 0; i < 4; ++i) tk.eval({d.otherButton, "invoke"});
    // Cancel and the two rejections change nothing; the host is added,
    // whatever its version.
    EXPECT_EQ(listRows(tk, d), std::vector<std::string>{"Maya 2017: " + elsewhere});
    // Has to stay in step with the rows: the list shows a label, while this holds the bare path at
    // the same index.
    EXPECT_EQ(d.mayaListPaths, std::vector<std::string>{elsewhere});
    tk.after(10, ".", [&tk] { closeWindow(tk, ".mayaWindow"); });
  });
  EXPECT_EQ(status, 0) << run.err.str();
  // Four presses give two boxes: the plain folder's first, then the file's. Cancelling and the
  // accepted host show none.
  ASSERT_EQ(run.watcher.boxes.size(), 2u);
  EXPECT_EQ(run.watcher.boxes[0].title, "Quarlin Installer Error");
  EXPECT_EQ(run.watcher.boxes[0].message, "The directory:\n" + plain + "\nis not a Maya installation.");
  EXPECT_EQ(run.watcher.boxes[1].title, "Quarlin Installer Error");
  // rfind with position 0 tests whether the message starts with this text. What follows is the
  // reason for the failure and is left open.
  EXPECT_EQ(run.watcher.boxes[1].message.rfind("The directory:\n" + file + "\ncannot be read:\n\n", 0),
            0u)
      << run.watcher.boxes[1].message;
}

// A failing install is reported by the wrapper; the chooser stays usable.
TEST(InstallerWindows, FailedInstallKeepsTheChooser) {
  InstallerRun run;
  std::string host = run.bundle.search + "/maya2019";
  fs::create_directories(host + "/Maya.app");  // no site-packages inside
  int status = run([&](InstallerApp& app) {
    TkSession& tk = *app.tk;
    Dialog& d = app.mayaWindow->dialog;
    tk.eval({d.mayaList, "selection", "set", 0});
    ASSERT_TRUE(installStateBecomes(tk, d, "normal"));
    tk.eval({d.installButton, "invoke"});
    EXPECT_EQ(windowState(tk, ".successWindow"), "withdrawn");
    // The button gets back both its text and its state, and the selection survives, so the user
    // can press Install again straight away.
    EXPECT_EQ(cget(tk, d.installButton, "-text"), "Install");
    EXPECT_EQ(cget(tk, d.installButton, "-state"), "normal");
    EXPECT_EQ(tk.evalList({d.mayaList, "curselection"}), std::vector<std::string>{"0"});
    quitApplication(tk);
  });
  // A failed install is told in the box and does not change the exit status.
  EXPECT_EQ(status, 0);
  ASSERT_EQ(run.watcher.boxes.size(), 1u);
  EXPECT_EQ(run.watcher.boxes[0].title, "Quarlin Installer Error");
  EXPECT_NE(run.watcher.boxes[0].message.find("Failed to find Python 2.7 site-packages directory"),
            std::string::npos)
      << run.watcher.boxes[0].message;
}

// Closing any window, with the poll pending, ends the loop with status 0
// and leaves no timer behind.
class ClosingWindow : public ::testing::TestWithParam<const char*> {};

TEST_P(ClosingWindow, EndsTheEventLoopWithStatusZero) {
  InstallerRun run;
  makeHost(run.bundle.search, "maya2019");
  // Starts at a value the last check rejects, so the test cannot pass if the closing timer never
  // fires.
  size_t timersAfterClose = 99;
  bool pollRunning = false;
  int status = run([&](InstallerApp& app) {
    TkSession& tk = *app.tk;
    // Read before the closing timer is added, so that one is not counted.
    pollRunning = tk.pendingTimers() >= 2;  // the poll and the box watcher
    // The count is taken in the same timer call, right after the close. No events run in between,
    // so closing has to cancel the timers itself and cannot leave them to run out.
    tk.after(30, ".", [&tk, &timersAfterClose] {
      closeWindow(tk, GetParam());
      timersAfterClose = tk.pendingTimers();
    });
  });
  EXPECT_EQ(status, 0) << run.err.str();
  EXPECT_TRUE(pollRunning);
  EXPECT_EQ(timersAfterClose, 0u);
}

INSTANTIATE_TEST_SUITE_P(AnyWindow, ClosingWindow,
                         ::testing::Values(".eulaWindow", ".mayaWindow", ".successWindow"));

// A licence that is not UTF-8 is told and still shown with its buttons.
TEST(InstallerWindows, LicenceThatIsNotUtf8StillHasItsButtons) {
  InstallerRun run;
  // A lone E9 byte followed by a space is not valid UTF-8. The window shows U+FFFD in its place
  // (EF BF BD), and both the CR LF and the single CR become one newline. The space also ends the
  // hex escape in the C++ literal.
  writeFile(run.bundle.data + "/license.txt", "Caf\xE9 terms\r\nline two\rthree\n");
  int status = run([&](InstallerApp& app) {
    TkSession& tk = *app.tk;
    EulaWindow& eula = *app.eulaWindow;
    EXPECT_EQ(tk.eval({eula.eulaTextField, "get", "1.0", "end-1c"}),
              "Caf\xEF\xBF\xBD terms\nline two\nthree\n");
    tk.eval({eula.acceptButton, "invoke"});
    tk.eval({eula.eulaNextButton, "invoke"});
    EXPECT_EQ(windowState(tk, ".mayaWindow"), "normal");
    closeWindow(tk, ".mayaWindow");
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(run.watcher.boxes.size(), 1u);
  EXPECT_EQ(run.watcher.boxes[0].message, licenseNotUtf8Text(3, buildMessages("Quarlin", "help@quarlin.example")));
}

TEST(InstallerWindows, MissingLicenceCanStillBeAccepted) {
  InstallerRun run;
  fs::remove(run.bundle.data + "/license.txt");
  int status = run([&](InstallerApp& app) {
    TkSession& tk = *app.tk;
    EulaWindow& eula = *app.eulaWindow;
    // The placeholder stands in the text field and the check button works as usual. Unlike a
    // licence with bad bytes, a missing one raises no box and gives just a warning on the output.
    EXPECT_EQ(tk.eval({eula.eulaTextField, "get", "1.0", "end-1c"}), "License agreement not found");
    tk.eval({eula.acceptButton, "invoke"});
    EXPECT_EQ(cget(tk, eula.eulaNextButton, "-state"), "normal");
    closeWindow(tk, ".eulaWindow");
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(run.watcher.boxes.empty());
  EXPECT_NE(run.out.str().find("Warning: Could not read license.txt\n"), std::string::npos);
}

// Without installerReadMeMessage the start-up tells so; the success window
// still has its Quit button.
TEST(InstallerWindows, MissingReadMeStillGivesAQuitButton) {
  InstallerRun run;
  makeHost(run.bundle.search, "maya2019");
  // Replaces the whole settings file, so the other settings have to be repeated here for the
  // message to be the one thing that is absent.
  writeFile(run.bundle.data + "/installer-info.py",
            "softwareName = 'Quarlin'\nsupportedMayaVersions = [2019]\n"
            "supportedMayaPythonVersions = ['2.7']\n"
            "requiredInstallationDirectories = ['plug-ins']\n");
  int status = run([&](InstallerApp& app) {
    TkSession& tk = *app.tk;
    EXPECT_EQ(windowState(tk, ".eulaWindow"), "normal");
    Dialog& d = app.mayaWindow->dialog;
    tk.eval({d.mayaList, "selection", "set", 0});
    ASSERT_TRUE(installStateBecomes(tk, d, "normal"));
    tk.eval({d.installButton, "invoke"});
    EXPECT_EQ(windowState(tk, ".successWindow"), "normal");
    EXPECT_EQ(cget(tk, app.successWindow->readMeLabel, "-text"), "");
    tk.eval({app.successWindow->quitButton, "invoke"});
  });
  EXPECT_EQ(status, 0) << run.err.str();
  // The single box comes from start-up. Installing and showing the success window with an empty
  // text add no further one.
  ASSERT_EQ(run.watcher.boxes.size(), 1u);
  EXPECT_EQ(run.watcher.boxes[0].title, "Quarlin Installer Error");
  EXPECT_NE(run.watcher.boxes[0].message.find(
                "MissingSettingError: the settings file does not define installerReadMeMessage"),
            std::string::npos)
      << run.watcher.boxes[0].message;
}

// A host search that fails is reported; the chooser keeps its buttons and
// its poll, and a host can still be added by hand.
TEST(InstallerWindows, FailedHostSearchLeavesAWorkingChooser) {
  // Builds the chooser by hand instead of through InstallerRun, so that the search and the install
  // can be replaced. ctx holds pointers to the locals above it; they are declared before the
  // window and so are destroyed after it.
  TempDir tmp;
  TkSession tk;
  tk.eval({"wm", "withdraw", "."});
  BoxWatcher watcher;
  watcher.attach(tk);
  std::string host = makeHost(tmp.path(), "maya2019");
  // Used up by the press on the "other" button below, which adds the host that the search could
  // not find.
  std::vector<std::string> answers = {host};
  ScriptedDialogs dialogs(tk, &answers);
  Messages messages = buildMessages("Quarlin", "help@quarlin.example");
  std::ostringstream out;
  WindowContext ctx;
  ctx.tk = &tk;
  ctx.dialogs = &dialogs;
  ctx.messages = &messages;
  ctx.out = &out;
  ctx.softwareName = "Quarlin";
  ctx.mayaTop = ".maya";
  ctx.findInstallations = []() -> std::vector<std::string> {
    throw FileSystemError("Cannot list '/Applications/Autodesk/': Permission denied");
  };
  std::vector<std::string> installed;
  std::string textDuring, stateDuring;
  // doInstall needs the window's dialog, but the window is created from ctx later. The lambda
  // captures this pointer by reference; it must be set before Install is pressed.
  Dialog* dialog = nullptr;
  // Starts true so that the check fails if doInstall never runs. Inside it, Tcl_DoOneEvent returns
  // 0 when no idle task, such as a redraw, is waiting.
  bool idleTasksLeft = true;
  ctx.doInstall = [&](const std::vector<std::string>& dirs) {
    installed = dirs;
    // "Installing..." was drawn before the work: no redraw is still pending.
    idleTasksLeft = Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT) != 0;
    textDuring = cget(tk, dialog->installButton, "-text");
    stateDuring = cget(tk, dialog->installButton, "-state");
    return false;
  };
  // The toplevel has to exist before MayaWindow puts its widgets into it.
  tk.eval({"toplevel", ctx.mayaTop});
  MayaWindow window(ctx, ctx.mayaTop);
  // The search runs within build, and its exception is turned into a box before build returns.
  // That is why the box can be counted without pumping events.
  window.build();
  Dialog& d = window.dialog;
  dialog = &d;
  ASSERT_EQ(watcher.boxes.size(), 1u);
  EXPECT_NE(watcher.boxes[0].message.find("Permission denied"), std::string::npos);
  EXPECT_TRUE(tk.windowExists(d.installButton));
  tk.eval({d.otherButton, "invoke"});
  tk.eval({d.mayaList, "selection", "set", 0});
  EXPECT_TRUE(installStateBecomes(tk, d, "normal"));
  tk.eval({d.installButton, "invoke"});
  EXPECT_EQ(installed, std::vector<std::string>{host});
  EXPECT_EQ(textDuring, "Installing...");
  EXPECT_EQ(stateDuring, "disabled");
  EXPECT_FALSE(idleTasksLeft);
  // A false result keeps the chooser, with Install enabled again.
  EXPECT_EQ(cget(tk, d.installButton, "-text"), "Install");
  EXPECT_EQ(cget(tk, d.installButton, "-state"), "normal");
}

}  // namespace
}  // namespace installer_test

namespace installer_test {
namespace {

// "pack info" of a widget as option -> value.
std::map<std::string, std::string> packInfo(TkSession& tk, const std::string& w) {
  // "pack info" answers with a flat list of options and values in turn: "-side top -fill x" gives
  // m["-side"] = "top" and m["-fill"] = "x". Stopping at i + 1 keeps the read of the value in
  // range, also for an empty list.
  std::vector<std::string> info = tk.evalList({"pack", "info", w});
  std::map<std::string, std::string> m;
  for (size_t i = 0; i + 1 < info.size(); i += 2) m[info[i]] = info[i + 1];
  return m;
}

// What is expected of one widget. Options are compared with cget and packing with "pack info";
// whatever is not named is not checked, so an empty list means no check of that kind.
struct WidgetSpec {
  std::string path, widgetClass;
  std::vector<std::pair<const char*, std::string>> options;
  std::vector<std::pair<const char*, std::string>> packing;
};

void expectWidget(TkSession& tk, const WidgetSpec& w) {
  SCOPED_TRACE(w.path);
  // A failing ASSERT leaves just this function, so a missing widget is reported under its path and
  // the caller goes on with the next one.
  ASSERT_TRUE(tk.windowExists(w.path));
  EXPECT_EQ(tk.eval({"winfo", "class", w.path}), w.widgetClass);
  for (const auto& [option, value] : w.options) EXPECT_EQ(cget(tk, w.path, option), value) << option;
  std::map<std::string, std::string> packed = packInfo(tk, w.path);
  // Indexing the map with an option that Tk did not report gives an empty string, which shows up
  // as a mismatch and does not throw.
  for (const auto& [option, value] : w.packing) EXPECT_EQ(packed[option], value) << option;
}

// Every option and packing the three windows are built with, and the order
// in which each container packs its children.
TEST(InstallerWindows, WidgetOptionsAndPacking) {
  InstallerRun run;
  makeHost(run.bundle.search, "maya2019");
  int status = run([&](InstallerApp& app) {
    TkSession& tk = *app.tk;
    const EulaWindow& e = *app.eulaWindow;
    const Dialog& d = app.mayaWindow->dialog;
    const SuccessWindow& s = *app.successWindow;
    using P = std::vector<std::pair<const char*, std::string>>;
    // Shared by the outer frames of all three windows.
    const P padded{{"-padx", "10"}, {"-pady", "10"}, {"-fill", "both"}, {"-expand", "1"}};
    // Values are written as Tk reports them, so -expand is "1" or "0". A scrollbar's -command and
    // its partner's scroll command name each other: both directions are needed for the bar to move
    // the view and for the view to move the bar.
    const std::vector<WidgetSpec> widgets = {
        // Licence window.
        {e.paddingFrame, "Frame", {}, padded},
        {e.label1, "Label", {{"-anchor", "w"}}, {{"-side", "top"}, {"-fill", "none"}, {"-expand", "0"}}},
        {e.listFrame, "Frame", {{"-borderwidth", "2"}, {"-relief", "ridge"}},
         {{"-side", "top"}, {"-fill", "both"}, {"-expand", "1"}}},
        {e.scrollbarY, "Scrollbar", {{"-orient", "vertical"}, {"-command", e.eulaTextField + " yview"}},
         {{"-side", "right"}, {"-fill", "y"}, {"-expand", "0"}}},
        {e.eulaTextField, "Text",
         {{"-borderwidth", "0"}, {"-wrap", "word"}, {"-state", "normal"},
          {"-yscrollcommand", e.scrollbarY + " set"}},
         {{"-side", "left"}, {"-fill", "both"}, {"-expand", "1"}}},
        {e.buttonFrame, "Frame", {}, {{"-side", "top"}, {"-fill", "x"}, {"-expand", "0"}}},
        {e.acceptButton, "Checkbutton",
         {{"-text", "I accept the terms of this license agreement."}, {"-variable", e.checkBoxState}},
         {{"-side", "left"}}},
        {e.eulaNextButton, "Button", {{"-text", "Next"}, {"-state", "disabled"}, {"-default", "active"}},
         {{"-side", "right"}}},
        // Chooser.
        {app.mayaWindow->paddingFrame, "Frame", {}, padded},
        {d.frame, "Frame", {}, {{"-fill", "both"}, {"-expand", "1"}, {"-padx", "0"}, {"-pady", "0"}}},
        {d.label1, "Label", {{"-text", "Quarlin installer"}, {"-pady", "10"}},
         {{"-side", "top"}, {"-fill", "none"}}},
        {d.label2, "Label", {{"-justify", "left"}, {"-wraplength", "500"}},
         {{"-side", "top"}, {"-fill", "both"}, {"-expand", "0"}}},
        {d.listFrame, "Frame", {}, {{"-side", "top"}, {"-fill", "both"}, {"-expand", "1"}}},
        {d.scrollbarY, "Scrollbar", {{"-orient", "vertical"}, {"-command", d.mayaList + " yview"}},
         {{"-side", "right"}, {"-fill", "y"}}},
        {d.scrollbarX, "Scrollbar", {{"-orient", "horizontal"}, {"-command", d.mayaList + " xview"}},
         {{"-side", "bottom"}, {"-fill", "x"}}},
        {d.mayaList, "Listbox",
         {{"-selectmode", "multiple"}, {"-width", "20"}, {"-height", "10"},
          {"-yscrollcommand", d.scrollbarY + " set"}, {"-xscrollcommand", d.scrollbarX + " set"}},
         {{"-side", "top"}, {"-fill", "both"}, {"-expand", "1"}}},
        {d.buttonFrame, "Frame", {}, {{"-side", "bottom"}, {"-fill", "x"}, {"-expand", "0"}}},
        {d.installButton, "Button", {{"-text", "Install"}, {"-state", "disabled"}, {"-default", "active"}},
         {{"-side", "right"}}},
        {d.otherButton, "Button",
         {{"-text", "Add Other Maya Installation..."}, {"-state", "normal"}, {"-default", "disabled"}},
         {{"-side", "left"}}},
        // Success window.
        {s.paddingFrame, "Frame", {}, padded},
        {s.titleLabel, "Label",
         {{"-text", "The installation completed successfully!"}, {"-anchor", "w"}, {"-pady", "10"}},
         {{"-side", "top"}, {"-fill", "none"}}},
        {s.readMeLabel, "Label",
         {{"-anchor", "w"}, {"-justify", "left"}, {"-wraplength", "500"}, {"-font", "system 12"}},
         {{"-side", "top"}, {"-fill", "none"}}},
        {s.quitButton, "Button", {{"-text", "Quit"}, {"-default", "active"}}, {{"-side", "top"}}},
    };
    for (const WidgetSpec& w : widgets) expectWidget(tk, w);
    // Built chooser first; the first poll took the empty selection.
    EXPECT_EQ(tk.evalList({"winfo", "children", "."}),
              (std::vector<std::string>{".mayaWindow", ".eulaWindow", ".successWindow"}));
    // An optional holding an empty vector means that a poll has run and found nothing selected; an
    // empty optional would mean that none has run yet.
    EXPECT_EQ(d.mayaListCurrent, std::optional<std::vector<int>>(std::vector<int>{}));

    // The bold title font is a new font, made from the label's own.
    std::string bold = cget(tk, s.titleLabel, "-font");
    // A fresh label shows the default font from which the title's font was made. The two may
    // differ in name and weight, but not in family, size or slant.
    tk.eval({"label", ".probe"});
    EXPECT_NE(bold, cget(tk, ".probe", "-font"));
    // "font names" lists named fonts, so finding the title's font there shows that it was created
    // under a name and is not a mere description.
    std::vector<std::string> created = tk.evalList({"font", "names"});
    EXPECT_NE(std::find(created.begin(), created.end(), bold), created.end()) << bold;
    for (const char* option : {"-family", "-size", "-slant"})
      EXPECT_EQ(tk.eval({"font", "actual", bold, option}),
                tk.eval({"font", "actual", cget(tk, ".probe", "-font"), option}));
    EXPECT_EQ(tk.eval({"font", "actual", bold, "-weight"}), "bold");

    using Slaves = std::vector<std::string>;
    // "pack slaves" lists the children in packing order. The packer hands out space in that order,
    // so a change here can alter the layout even when each widget's own options stay the same.
    EXPECT_EQ(tk.evalList({"pack", "slaves", e.paddingFrame}), (Slaves{e.label1, e.listFrame, e.buttonFrame}));
    EXPECT_EQ(tk.evalList({"pack", "slaves", e.listFrame}), (Slaves{e.eulaTextField, e.scrollbarY}));
    EXPECT_EQ(tk.evalList({"pack", "slaves", e.buttonFrame}), (Slaves{e.acceptButton, e.eulaNextButton}));
    EXPECT_EQ(tk.evalList({"pack", "slaves", d.frame}), (Slaves{d.label1, d.label2, d.listFrame, d.buttonFrame}));
    // Both scrollbars come before the list, so they take their edges first and the list gets what
    // is left. When the window shrinks, the list gives way and the bars stay visible.
    EXPECT_EQ(tk.evalList({"pack", "slaves", d.listFrame}), (Slaves{d.scrollbarY, d.scrollbarX, d.mayaList}));
    EXPECT_EQ(tk.evalList({"pack", "slaves", d.buttonFrame}), (Slaves{d.installButton, d.otherButton}));
    EXPECT_EQ(tk.evalList({"pack", "slaves", s.paddingFrame}), (Slaves{s.titleLabel, s.readMeLabel, s.quitButton}));
    EXPECT_EQ(tk.evalList({"pack", "slaves", ".eulaWindow"}), Slaves{e.paddingFrame});
    EXPECT_EQ(tk.evalList({"pack", "slaves", ".mayaWindow"}), Slaves{app.mayaWindow->paddingFrame});
    EXPECT_EQ(tk.evalList({"pack", "slaves", ".successWindow"}), Slaves{s.paddingFrame});
    // Closing a window ends the program.
    for (const char* top : {".eulaWindow", ".mayaWindow", ".successWindow"})
      EXPECT_EQ(tk.eval({"wm", "protocol", top, "WM_DELETE_WINDOW"}), app.windows.quitCommand);
    quitApplication(tk);
  });
  EXPECT_EQ(status, 0) << run.err.str();
  EXPECT_TRUE(run.watcher.boxes.empty());
}

}  // namespace
}  // namespace installer_test

namespace installer_test {
namespace {

// Closing the window under a start-up warning box ends the program as
// closing it later does: status 0, no failure.
TEST(InstallerWindows, ClosingAWindowDuringAStartUpBoxEndsWithStatusZero) {
  InstallerRun run;
  // Leaves out installerReadMeMessage, which makes start-up show a box.
  writeFile(run.bundle.data + "/installer-info.py",
            "softwareName = 'Quarlin'\nsupportedMayaVersions = [2019]\n"
            "supportedMayaPythonVersions = ['2.7']\n"
            "requiredInstallationDirectories = ['plug-ins']\n");
  run.watcher.onBox = [&](const BoxWatcher::Box&) {
    // The callback given to run has not been called yet at this point, so the session is reached
    // through the watcher and not through the application.
    TkSession& tk = *run.watcher.session();
    closeWindow(tk, ".successWindow");
  };
  bool drove = false;
  int status = run([&](InstallerApp&) { drove = true; });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run.err.str(), "");
  // Start-up ends while the box is up, so the callback is never reached. This also shows that the
  // box really came before it.
  EXPECT_FALSE(drove);
  EXPECT_EQ(run.watcher.boxes.size(), 1u);
}

}  // namespace
}  // namespace installer_test

namespace installer_test {
namespace {

// While an install runs (and its warning boxes run the event loop), the
// poll leaves the button "Installing..." and disabled, even when the
// selection changed just before the press.
TEST(InstallerWindows, PollKeepsInstallDisabledWhileInstalling) {
  TempDir tmp;
  TkSession tk;
  tk.eval({"wm", "withdraw", "."});
  std::string a = makeHost(tmp.path(), "maya2019");
  std::string b = makeHost(tmp.path(), "maya2019b");
  // Collects warnings instead of showing them, so no box runs the event loop and the pumping in
  // doInstall is the one source of events during the install.
  RecordingDialogs dialogs;
  Messages messages = buildMessages("Quarlin", "help@quarlin.example");
  std::ostringstream out;
  WindowContext ctx;
  ctx.tk = &tk;
  ctx.dialogs = &dialogs;
  ctx.messages = &messages;
  ctx.out = &out;
  ctx.softwareName = "Quarlin";
  ctx.mayaTop = ".maya";
  ctx.findInstallations = [&] { return std::vector<std::string>{a, b}; };
  std::vector<std::string> installed;
  std::vector<std::string> seen;
  // Set after build and before the press, since doInstall reads the button through it.
  Dialog* dialog = nullptr;
  ctx.doInstall = [&](const std::vector<std::string>& dirs) {
    installed = dirs;
    // Long enough for the poll to run several times during the install. The last poll saw row 0
    // and the list now holds rows 0 and 1, so the poll meets a changed selection and must still
    // leave the button alone.
    pumpFor(tk, 300);  // as a warning box would
    seen = {cget(tk, dialog->installButton, "-text"), cget(tk, dialog->installButton, "-state")};
    return false;
  };
  tk.eval({"toplevel", ctx.mayaTop});
  MayaWindow window(ctx, ctx.mayaTop);
  window.build();
  Dialog& d = window.dialog;
  dialog = &d;
  tk.eval({d.mayaList, "selection", "set", 0});
  ASSERT_TRUE(installStateBecomes(tk, d, "normal"));
  // Not followed by any pumping, so the poll has not yet seen the second row when Install is
  // pressed.
  tk.eval({d.mayaList, "selection", "set", 1});
  tk.eval({d.installButton, "invoke"});
  // Both hosts arrive, as the handler reads the list at the press.
  EXPECT_EQ(installed, (std::vector<std::string>{a, b}));
  EXPECT_EQ(seen, (std::vector<std::string>{"Installing...", "disabled"}));
  EXPECT_EQ(cget(tk, d.installButton, "-text"), "Install");
  EXPECT_EQ(cget(tk, d.installButton, "-state"), "normal");
  EXPECT_TRUE(dialogs.warnings.empty());
}

}  // namespace
}  // namespace installer_test

namespace installer_test {
namespace {

// A warning box at start-up runs the event loop, which shows the window
// being built behind it: every window that exists by then has its title.
struct StartUpBox {
  // Also becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  // Changes the bundle's files so that start-up shows a box. It has to run before the installer
  // reads them.
  std::function<void(Bundle&)> spoil;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter.
// Otherwise it would fall back to dumping the struct's bytes.
void PrintTo(const StartUpBox& b, std::ostream* os) { *os << b.name; }

class WindowsBehindAStartUpBox : public ::testing::TestWithParam<StartUpBox> {};

TEST_P(WindowsBehindAStartUpBox, HaveTheirTitles) {
  InstallerRun run;
  GetParam().spoil(run.bundle);
  // Filled while the box is up, and compared after run has returned.
  std::vector<std::pair<std::string, std::string>> titles;
  run.watcher.onBox = [&](const BoxWatcher::Box&) {
    TkSession& tk = *run.watcher.session();
    // Which windows exist depends on when the box appears. The chooser is built first, so a box
    // about the licence comes before the success window is made.
    for (const char* top : {".mayaWindow", ".eulaWindow", ".successWindow"})
      if (tk.windowExists(top)) titles.emplace_back(top, tk.eval({"wm", "title", top}));
  };
  int status = run([&](InstallerApp& app) { quitApplication(*app.tk); });
  EXPECT_EQ(status, 0) << run.err.str();
  ASSERT_EQ(run.watcher.boxes.size(), 1u);
  // Without this, a box that appeared before any window existed would leave the loop below with
  // nothing to check and the test would pass.
  ASSERT_FALSE(titles.empty());
  for (const auto& [top, title] : titles) EXPECT_EQ(title, "Quarlin Installer") << top;
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, WindowsBehindAStartUpBox,
    ::testing::Values(
        StartUpBox{"LicenceNotUtf8",
                   [](Bundle& b) { writeFile(b.data + "/license.txt", "Caf\xE9\n"); }},
        StartUpBox{"ReadMeMissing", [](Bundle& b) {
                     // The same settings without installerReadMeMessage as above, here to get a
                     // box at a later stage of start-up than the licence's.
                     writeFile(b.data + "/installer-info.py",
                               "softwareName = 'Quarlin'\nsupportedMayaVersions = [2019]\n"
                               "supportedMayaPythonVersions = ['2.7']\n"
                               "requiredInstallationDirectories = ['plug-ins']\n");
                   }}),
    [](const ::testing::TestParamInfo<StartUpBox>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace installer_test
