// The installer program: binds the machine's fixed places and runs the
// start-up sequence. It takes no path from the environment or the command line.
#include "installer/fsutil.h"
#include "installer/process_state.h"
#include "installer/startup.h"

int main(int, char** argv) {
  installer::StartupEnvironment env;
  env.elevation = installer::systemElevationHooks(argv[0] ? argv[0] : "", "/usr/bin/osascript");
  // Made absolute now, while the current folder is still the caller's.
  env.executablePath = installer::runningExecutablePath(env.elevation.argv0);
  env.executableFolder = installer::parentFolder(env.executablePath);
  env.enterElevatedState = installer::enterElevatedState;
  env.hostLocations.searchFolders = {"/Applications/Autodesk/", "/autodesk/", "/usr/autodesk/"};
  env.hostLocations.sharedRoot = "/Users/Shared/Autodesk/maya";
  return installer::runInstaller(env);
}
