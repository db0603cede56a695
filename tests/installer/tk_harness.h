// Helpers for driving the installer's real Tk windows under Xvfb: temporary
// trees, an installer bundle made from the sample data folder, a watcher
// that reads and dismisses Tk's warning boxes, and event pumping.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "installer/startup.h"
#include "installer/tk_dialogs.h"
#include "installer/fsutil.h"
#include "installer/tk_session.h"

namespace installer_test {

namespace fs = std::filesystem;
using namespace installer;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quarlin-windows-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

inline void writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A host installation whose script-package folder exists.
inline std::string makeHost(const std::string& searchFolder, const std::string& name) {
  std::string host = searchFolder + "/" + name;
  fs::create_directories(host +
                         "/Maya.app/Contents/Frameworks/Python.framework/Versions/Current/lib/"
                         "python2.7/site-packages");
  return host;
}

inline std::string sitePackages(const std::string& host) {
  return host +
         "/Maya.app/Contents/Frameworks/Python.framework/Versions/Current/lib/python2.7/"
         "site-packages";
}

// An installer "bundle" in a temporary folder: Contents/MacOS holds the
// executable's place, Contents/InstallerData a copy of the sample data;
// a host search folder and the shared-folder root live beside it.
struct Bundle {
  TempDir tmp;
  std::string contents = tmp / "Quarlin Installer.app/Contents";
  std::string data = contents + "/InstallerData";
  std::string search = tmp / "Applications/Autodesk";
  std::string shared = tmp / "Shared/maya";

  Bundle() {
    fs::create_directories(contents + "/MacOS");
    fs::create_directories(search);
    fs::copy(QUARLIN_SAMPLE_INSTALLER_DATA, data, fs::copy_options::recursive);
  }

  StartupEnvironment environment(std::ostream* out, std::ostream* err, unsigned uid = 0) const {
    StartupEnvironment env;
    env.elevation.argv0 = contents + "/MacOS/installer";
    env.elevation.scriptRunner = "/usr/bin/osascript";
    env.elevation.userId = [uid] { return uid; };
    env.elevation.currentFolder = [] { return std::string("/"); };
    env.elevation.launch = [](const std::vector<std::string>&) {
      ADD_FAILURE() << "the script runner must be replaced by the test";
    };
    env.elevation.exitProcess = [](int) { ADD_FAILURE() << "exit must be replaced by the test"; };
    env.executableFolder = contents + "/MacOS";
    env.hostLocations.searchFolders = {search + "/"};
    env.hostLocations.sharedRoot = shared;
    env.supportAddress = "help@quarlin.example";
    env.out = out;
    env.err = err;
    return env;
  }
};

// Tcl's own msgcat module, made version 99.0 and leaving a line in marker
// first: Tk's start-up requires msgcat and takes the highest version on the
// module path, and with this one it still starts as usual.
inline std::string plantedMsgcat(const std::string& marker, const std::string& what) {
  std::string real;
  for (const auto& entry : fs::directory_iterator(tclModuleFolder()))
    if (entry.path().filename().string().rfind("msgcat-", 0) == 0) real = readFile(entry.path());
  size_t provide = real.find("package provide msgcat ");
  if (provide == std::string::npos) {
    ADD_FAILURE() << "no msgcat module in " << tclModuleFolder();
    return "";
  }
  real.replace(provide, real.find('\n', provide) - provide, "package provide msgcat 99.0");
  return "set f [open {" + marker + "} a]; puts $f {" + what + "}; close $f\n" + real;
}

// An auto-load index (read whole by Tcl's first auto-load from every folder
// on auto_path) that leaves a line in marker.
inline std::string plantedIndex(const std::string& marker) {
  return "# Tcl autoload index file, version 2.0\napply {{} {set f [open {" + marker +
         "} a]; puts $f tclIndex; close $f}}\n";
}

// Pumps Tk events until pred holds or the time runs out.
inline bool pumpUntil(TkSession& tk, const std::function<bool()>& pred, int timeoutMs = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!tk.alive()) return pred();
    if (!tk.doOneEvent(false)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline void pumpFor(TkSession& tk, int ms) {
  pumpUntil(tk, [] { return false; }, ms);
}

// Reads and dismisses Tk's warning boxes (tk_messageBox) as they appear.
struct BoxWatcher {
  struct Box {
    std::string title, message;
  };
  std::vector<Box> boxes;
  std::function<void(const Box&)> onBox;  // runs before the box is dismissed

  void attach(TkSession& tk) {
    tk_ = &tk;
    arm();
  }
  TkSession* session() const { return tk_; }

 private:
  void arm() {
    tk_->after(10, ".", [this] {
      const std::string w = ".__tk__messagebox";
      if (tk_->windowExists(w) && tk_->eval({"winfo", "ismapped", w}) == "1") {
        Box box{tk_->eval({"wm", "title", w}), tk_->eval({w + ".msg", "cget", "-text"})};
        boxes.push_back(box);
        if (onBox) onBox(box);
        if (tk_->windowExists(w)) tk_->eval({w + ".ok", "invoke"});
      }
      arm();
    });
  }
  TkSession* tk_ = nullptr;
};

// Tk's own warning box, with the folder chooser answered by the test.
class ScriptedDialogs : public TkDialogs {
 public:
  ScriptedDialogs(TkSession& tk, std::vector<std::string>* answers)
      : TkDialogs(tk.interp(), "."), answers_(answers) {}
  std::string chooseFolder() override {
    ++chooserCalls;
    if (!answers_ || answers_->empty()) return {};
    std::string a = answers_->front();
    answers_->erase(answers_->begin());
    return a;
  }
  int chooserCalls = 0;

 private:
  std::vector<std::string>* answers_;
};

// A run of the installer with real windows, answered boxes and a hook.
struct InstallerRun {
  Bundle bundle;
  std::ostringstream out, err;
  BoxWatcher watcher;
  std::vector<std::string> chooserAnswers;
  unsigned uid = 0;
  std::vector<std::vector<std::string>> launched;
  std::vector<int> exits;

  int operator()(std::function<void(InstallerApp&)> drive) {
    StartupEnvironment env = bundle.environment(&out, &err, uid);
    env.elevation.launch = [this](const std::vector<std::string>& a) { launched.push_back(a); };
    env.elevation.exitProcess = [this](int s) { exits.push_back(s); };
    env.makeDialogs = [this](TkSession& tk) {
      return std::make_unique<ScriptedDialogs>(tk, &chooserAnswers);
    };
    env.onRootWindow = [this](TkSession& tk) { watcher.attach(tk); };
    env.beforeEventLoop = [drive = std::move(drive)](InstallerApp& app) {
      drive(app);
      // A failed assertion left the hook early: end the run, never hang.
      if (::testing::Test::HasFailure()) quitApplication(*app.tk);
      if (app.tk->alive())
        app.tk->after(10000, ".", [&app] {
          ADD_FAILURE() << "the event loop did not end";
          quitApplication(*app.tk);
        });
    };
    return runInstaller(env);
  }
};

// The command Tk runs when the window manager asks the window to close.
inline void closeWindow(TkSession& tk, const std::string& top) {
  std::string command = tk.eval({"wm", "protocol", top, "WM_DELETE_WINDOW"});
  tk.eval({command});
}

inline std::string cget(TkSession& tk, const std::string& widget, const char* option) {
  return tk.eval({widget, "cget", option});
}

inline std::string windowState(TkSession& tk, const std::string& top) {
  return tk.eval({"wm", "state", top});
}

}  // namespace installer_test
