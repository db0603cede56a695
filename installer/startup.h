// startup.h - the installer's start-up sequence, from main to the event loop.
//
// runInstaller: elevation (a process that is not root hands over to the
// elevated copy and ends with 0), the elevated process's known state
// (process_state.h), hidden root window, the InstallerData
// lookup, the settings file read as data, the message texts, the data
// check, the chooser, licence and success windows (all hidden), the licence
// window shown, the event loop. Exit statuses: 0 after the hand-over, after
// a failed data check and at the end of the event loop; 1 when start-up
// stops with a failure (its trace on the error stream).
//
// Everything the program binds to the machine comes in through a
// StartupEnvironment: only main fills it with the fixed macOS paths, tests
// pass temporary trees, a fake user id and script runner, and their own
// dialogs and hooks.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "installer/dialogs.h"
#include "installer/discovery.h"
#include "installer/elevation.h"
#include "installer/install.h"
#include "installer/messages.h"
#include "installer/settings.h"
#include "installer/tk_session.h"
#include "installer/windows.h"

namespace installer {

struct InstallerApp;

struct StartupEnvironment {
  ElevationHooks elevation;
  // The running executable's absolute path, given to Tcl (empty: none).
  std::string executablePath;
  // The folder that holds the running executable (modulePath()).
  std::string executableFolder;
  // Run once the process is root, before Tcl starts: main's puts the
  // process into its known state (enterElevatedState); null in tests.
  std::function<void()> enterElevatedState;
  HostLocations hostLocations;
  std::string supportAddress = installer::supportAddress();
  std::ostream* out = nullptr;  // console; null = standard output
  std::ostream* err = nullptr;  // failures; null = standard error
  // The warning box and folder chooser over the session; null = TkDialogs.
  std::function<std::unique_ptr<UserDialogs>(TkSession&)> makeDialogs;
  // Called once the hidden root window exists (tests answer boxes from here).
  std::function<void(TkSession&)> onRootWindow;
  // Called after the licence window is shown, before the event loop.
  std::function<void(InstallerApp&)> beforeEventLoop;
};

// The program-wide state of one run.
struct InstallerApp {
  std::unique_ptr<TkSession> tk;
  std::unique_ptr<UserDialogs> dialogs;
  std::string installerDataPath, infoPath;
  InstallerSettings settings;
  Messages messages;
  WindowContext windows;
  InstallContext install;
  std::unique_ptr<MayaWindow> mayaWindow;
  std::unique_ptr<EulaWindow> eulaWindow;
  std::unique_ptr<SuccessWindow> successWindow;

  ~InstallerApp();
};

// The data folder for a base folder: base/InstallerData, then
// base/Resources/InstallerData (whichever exists, file or folder), else base.
std::string findInstallerDataPath(const std::string& moduleDir);

// Whether every required installation folder has at least one entry (in the
// general, scripting-version or host-version payload folders). Writes the
// console line for the first that has none.
bool checkExistenceOfInstallationFiles(const std::string& installerDataPath,
                                       const InstallerSettings& settings, std::ostream& out);

// The whole sequence; returns the exit status.
int runInstaller(const StartupEnvironment& env);

}  // namespace installer
