/*
 * Runs the installer's start-up and keeps one run's state in a single InstallerApp local to
 * runSequence. Each step fills fields that later steps read: the session comes before the dialogs,
 * the dialogs before the settings that may need an error box, and the window and install contexts
 * before any window is built. Those contexts hold raw pointers into the same InstallerApp, so it
 * has to stay in place until the event loop ends. runInstaller wraps the sequence and turns an
 * escaping exception into a trace and status 1.
 */
#include "installer/startup.h"

#include <iostream>

#include "installer/errors.h"
#include "installer/fsutil.h"
#include "installer/plan.h"
#include "installer/tk_dialogs.h"

namespace installer {

// Members are destroyed after this body in reverse order of declaration, which alone would destroy
// the windows first and the session near the end.
InstallerApp::~InstallerApp() {
  // The interpreter goes first: its commands and timers point into the windows.
  tk.reset();
}

std::string findInstallerDataPath(const std::string& moduleDir) {
  for (const std::string& candidate :
       {joinPath(moduleDir, "InstallerData"), joinListToPath(moduleDir, {"Resources", "InstallerData"})})
    if (pathExists(candidate)) return candidate;
  // A missing data folder is not reported here; it surfaces in runSequence when installer-info.py
  // is not found under the returned path.
  return moduleDir;
}

// Pools the entries of all payload folders for a name, so files for a single version are enough.
// With two scripting and three host versions, each name gets 1 + 2 + 3 = 6 lookups.
bool checkExistenceOfInstallationFiles(const std::string& installerDataPath,
                                       const InstallerSettings& settings, std::ostream& out) {
  // Unset and empty differ: an unset list throws, while an empty one skips the loop and passes the
  // check.
  if (!settings.requiredInstallationDirectories)
    throw MissingSettingError("requiredInstallationDirectories", "checkExistenceOfInstallationFiles");
  for (const std::string& name : *settings.requiredInstallationDirectories) {
    std::vector<std::string> entries = getSubdirectoryFiles(installerDataPath, name);
    // Tested inside the loop, so an unset version list throws only when at least one folder is
    // required.
    if (!settings.supportedMayaPythonVersions)
      throw MissingSettingError("supportedMayaPythonVersions", "checkExistenceOfInstallationFiles");
    for (const std::string& python : *settings.supportedMayaPythonVersions) {
      auto more = getSubdirectoryFiles(installerDataPath, name, python);
      entries.insert(entries.end(), more.begin(), more.end());
    }
    // Unset host versions count as none, unlike the two settings above, which throw.
    for (double version : settings.supportedMayaVersions.value_or(std::vector<double>{})) {
      auto more = getSubdirectoryFiles(installerDataPath, name, mayaVersionString(version));
      entries.insert(entries.end(), more.begin(), more.end());
    }
    if (entries.empty()) {
      out << "Error: needed files were not found for: " << name << "\n" << std::flush;
      return false;
    }
  }
  return true;
}

namespace {

// Builds one top-level window: hidden, titled, closing ends the program.
// The title comes first: a warning box of the build runs the event loop,
// which shows the window behind the box.
template <class Window>
std::unique_ptr<Window> buildWindow(InstallerApp& app, const std::string& top, const char* what) {
  TkSession& tk = *app.tk;
  tk.eval({"toplevel", top});
  tk.eval({"wm", "title", top, app.windows.softwareName + " Installer"});
  tk.eval({"wm", "protocol", top, "WM_DELETE_WINDOW", app.windows.quitCommand});
  auto window = std::make_unique<Window>(app.windows, top);
  // displayErrors returns a callable; the trailing parentheses run the build at once.
  displayErrors(app.windows.reporter(), what, [&] { window->build(); })();
  // Closed from under a warning box of the build: the program is ending.
  if (!tk.alive()) return window;
  // Tk maps a new toplevel at idle time, so withdrawing it before events run keeps it from
  // appearing.
  tk.eval({"wm", "withdraw", top});
  return window;
}

int runSequence(const StartupEnvironment& env, std::ostream& out) {
  // 1. Elevation: a process that is not root hands over and ends.
  ElevationHooks elevation = env.elevation;
  if (!elevation.out) elevation.out = &out;
  runAsAdministrator(elevation);
  // The user id decides, not the outcome of the call above: a non-root process stops here before
  // any Tcl state exists.
  if (elevation.userId() != 0) return 0;

  // The elevated process's own state before Tcl starts: nothing of the
  // caller's folder or environment.
  if (env.enterElevatedState) env.enterElevatedState();

  // 2. Hidden root window.
  InstallerApp app;
  app.tk = std::make_unique<TkSession>(env.executablePath);
  TkSession& tk = *app.tk;
  tk.eval({"wm", "withdraw", "."});
  app.dialogs = env.makeDialogs ? env.makeDialogs(tk) : std::make_unique<TkDialogs>(tk.interp(), ".");
  if (env.onRootWindow) env.onRootWindow(tk);

  // 3-5. Data folder.
  std::string moduleDir = parentFolder(env.executableFolder);
  // For an executable folder of X.app/Contents/MacOS, the search base is X.app/Contents.
  app.installerDataPath = findInstallerDataPath(moduleDir);
  out << "InstallerData path: " << app.installerDataPath << "\n" << std::flush;

  // 7. Settings file present?
  app.infoPath = joinPath(app.installerDataPath, "installer-info.py");
  if (!pathExists(app.infoPath)) {
    out << "Error: needed file not found: " << app.infoPath << "\n" << std::flush;
    // The message texts need softwareName from the settings, so this box uses a text built from
    // the support address alone.
    showErrorDialogBox(*app.dialogs, kCannotRunTitle, settingsMissingText(env.supportAddress));
    throw InstallerError("Installer error - cannot find installer-info.py", "runInstaller");
  }

  // 8. Default window icon; any failure is silent.
  try {
    tk.eval({"wm", "iconbitmap", ".", "-default", joinPath(app.installerDataPath, "blank.ico")});
  } catch (const TclError&) {
  }

  // 9. Settings, read as data.
  try {
    app.settings = readSettingsFile(app.infoPath);
  } catch (...) {
    // Keeps the original exception so that it can be formatted for the box and then rethrown with
    // its type intact.
    std::exception_ptr failure = std::current_exception();
    showErrorDialogBox(*app.dialogs, kCannotRunTitle,
                       settingsUnreadableText(env.supportAddress)
                           .fill({failureTrace(failure, "reading " + app.infoPath)}));
    std::rethrow_exception(failure);
  }

  // 10-11. Message texts and copy rules.
  if (!app.settings.softwareName) throw MissingSettingError("softwareName", "runInstaller");
  app.messages = buildMessages(*app.settings.softwareName, env.supportAddress);
  CopyRules rules;
  rules.ignoreFiles = {".DS_Store"};
  rules.deletableDirectories = app.settings.deletableDirectories;

  // 12. Data check.
  if (!checkExistenceOfInstallationFiles(app.installerDataPath, app.settings, out)) {
    displayMissingFilesError(*app.dialogs, app.messages);
    // Returning instead of throwing gives status 0 and no trace, unlike the missing settings file
    // above.
    return 0;
  }

  // 13. Windows: chooser, licence, success.
  app.install.installerDataPath = app.installerDataPath;
  app.install.locations = env.hostLocations;
  app.install.rules = rules;
  app.install.dialogs = app.dialogs.get();
  app.install.messages = &app.messages;
  app.install.out = &out;

  std::vector<double> supported = app.settings.supportedMayaVersions.value_or(std::vector<double>{});
  WindowContext& w = app.windows;
  w.tk = &tk;
  w.dialogs = app.dialogs.get();
  w.messages = &app.messages;
  w.out = &out;
  w.softwareName = *app.settings.softwareName;
  w.installerReadMeMessage = app.settings.installerReadMeMessage;
  w.installerDataPath = app.installerDataPath;
  w.mayaTop = ".mayaWindow";
  w.eulaTop = ".eulaWindow";
  w.successTop = ".successWindow";
  HostLocations locations = env.hostLocations;
  // Captures copies, so the search does not depend on this function's locals.
  w.findInstallations = [locations, supported] { return findMayaInstallations(locations, supported); };
  InstallContext* install = &app.install;
  w.doInstall = [install](const std::vector<std::string>& dirs) { return doInstall(*install, dirs); };
  // Must be registered before the first buildWindow call, which binds it to the window's close
  // button.
  w.quitCommand = tk.createCommand([&tk] { quitApplication(tk); });

  app.mayaWindow = buildWindow<MayaWindow>(app, w.mayaTop, "MayaWindow");
  // Closing during a build is a normal quit; going on would run toplevel in a destroyed
  // application and throw TclError.
  if (!tk.alive()) return 0;
  app.eulaWindow = buildWindow<EulaWindow>(app, w.eulaTop, "EulaWindow");
  if (!tk.alive()) return 0;
  app.successWindow = buildWindow<SuccessWindow>(app, w.successTop, "SuccessWindow");
  if (!tk.alive()) return 0;

  // 14. The licence window first.
  tk.eval({"wm", "deiconify", w.eulaTop});
  raiseApplication(tk.interp(), ".");
  // The hook may end the program, hence the alive test before the loop.
  if (env.beforeEventLoop) env.beforeEventLoop(app);

  // 15. Until the root window is destroyed.
  if (tk.alive()) tk.mainLoop();
  return 0;
}

}  // namespace

int runInstaller(const StartupEnvironment& env) {
  std::ostream& out = env.out ? *env.out : std::cout;
  std::ostream& err = env.err ? *env.err : std::cerr;
  try {
    return runSequence(env, out);
  } catch (...) {
    out << std::flush;
    // The stack is already unwound here, so the windows are gone and the trace goes to the stream
    // only. Exceptions from Tk command handlers and timers do not arrive here, because TkSession
    // catches them.
    err << failureTrace(std::current_exception(), "runInstaller") << "\n" << std::flush;
    return 1;
  }
}

}  // namespace installer
