// plan.h - the installation plan: what goes where.
//
// For each chosen host folder, its target folders in order (site-packages,
// plug-ins, icons), each with the ordered list of data-folder entries (full
// paths, files and folders alike) to copy into it. Keys keep the position
// where they were first stored; storing again replaces the value only.
// Payload folders in the data folder: <kind>, <host version>/<kind> and, for
// site-packages, <scripting version>/<kind>.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "installer/dialogs.h"
#include "installer/discovery.h"
#include "installer/messages.h"

namespace installer {

// boundary: the folder that links on the way to targetFolder must stay
// inside (the host folder for site-packages, the shared root for plug-ins
// and icons; see openFolderWithin). Empty: targetFolder itself.
struct TargetFiles {
  std::string targetFolder;
  std::vector<std::string> items;
  std::string boundary;
};

// mayaInstallData: target folder -> items, in first-stored order.
struct HostInstallData {
  std::string hostFolder;
  std::vector<TargetFiles> targets;
  void store(const std::string& target, std::vector<std::string> items,
             const std::string& boundary = {});
  const TargetFiles* find(const std::string& target) const;
};

// allInstallData: host folder -> HostInstallData, in first-stored order.
struct InstallPlan {
  std::vector<HostInstallData> hosts;
  void store(HostInstallData host);
  const HostInstallData* find(const std::string& hostFolder) const;
};

// What the plan builder reads and whom it tells.
struct PlanContext {
  std::string installerDataPath;
  HostLocations locations;
  UserDialogs* dialogs = nullptr;
  const Messages* messages = nullptr;
};

// Entries of <data>/<subdirectory> or <data>/<versionSpecificDir>/<subdirectory>,
// in listing order; empty when that folder does not exist.
std::vector<std::string> getSubdirectoryFiles(
    const std::string& installerDataPath, const std::string& subdirectory,
    const std::optional<std::string>& versionSpecificDir = std::nullopt);

// General items, then the host version's, then (when given) the scripting version's.
std::vector<std::string> getFilesToInstall(
    const std::string& installerDataPath, const std::string& subdirectory, double mayaVersion,
    const std::optional<std::string>& pythonVersion = std::nullopt);

// The plan for the chosen hosts, in order. A plug-ins or icons folder that
// cannot be located or created: installerMissingMayaDirectory box, nullopt.
// UnsupportedMayaVersionError and the site-packages failure pass through.
std::optional<InstallPlan> getInstallationFilesAndTargets(
    const PlanContext& context, const std::vector<std::string>& mayaDirectories);

}  // namespace installer
