/*
 * Works out which payload entries go into which target folders for each chosen host.
 * getInstallationFilesAndTargets() drives the rest: it gathers entries through
 * getFilesToInstall(), locates the target folders, and records both in a HostInstallData that is
 * then moved into the plan. Nothing is copied here. The plan is all or nothing: one host without a
 * usable plug-ins or icons folder discards the work done for the hosts before it.
 */
#include "installer/plan.h"

#include "installer/fsutil.h"

namespace installer {

// Linear search by exact string comparison, so two spellings of one path count as two targets. On
// a match both items and boundary are replaced and the old items are dropped, not merged.
void HostInstallData::store(const std::string& target, std::vector<std::string> items,
                            const std::string& boundary) {
  for (TargetFiles& t : targets) {
    if (t.targetFolder == target) {
      t.items = std::move(items);
      t.boundary = boundary;
      return;
    }
  }
  targets.push_back({target, std::move(items), boundary});
}

// The pointer refers into the targets vector, so a later store() that adds a target may invalidate
// it.
const TargetFiles* HostInstallData::find(const std::string& target) const {
  for (const TargetFiles& t : targets)
    if (t.targetFolder == target) return &t;
  return nullptr;
}

// A host folder stored twice keeps its first position but takes the targets of the later call.
void InstallPlan::store(HostInstallData host) {
  for (HostInstallData& h : hosts) {
    if (h.hostFolder == host.hostFolder) {
      h.targets = std::move(host.targets);
      return;
    }
  }
  hosts.push_back(std::move(host));
}

const HostInstallData* InstallPlan::find(const std::string& hostFolder) const {
  for (const HostInstallData& h : hosts)
    if (h.hostFolder == hostFolder) return &h;
  return nullptr;
}

std::vector<std::string> getSubdirectoryFiles(const std::string& installerDataPath,
                                              const std::string& subdirectory,
                                              const std::optional<std::string>& versionSpecificDir) {
  // With data folder D, subdirectory "icons" and version "2019" this is D/2019/icons; without a
  // version it is D/icons.
  std::string folder = versionSpecificDir
                           ? joinListToPath(installerDataPath, {*versionSpecificDir, subdirectory})
                           : joinPath(installerDataPath, subdirectory);
  std::vector<std::string> items;
  // A payload folder is optional: its absence gives an empty list, not an error.
  if (!pathExists(folder)) return items;
  for (const std::string& name : listFolder(folder)) items.push_back(joinPath(folder, name));
  return items;
}

std::vector<std::string> getFilesToInstall(const std::string& installerDataPath,
                                           const std::string& subdirectory, double mayaVersion,
                                           const std::optional<std::string>& pythonVersion) {
  // Entries with the same name in the general and a version folder are all kept, under their
  // different full paths, with the general one first.
  std::vector<std::string> items = getSubdirectoryFiles(installerDataPath, subdirectory);
  auto append = [&items](std::vector<std::string> more) {
    items.insert(items.end(), more.begin(), more.end());
  };
  append(getSubdirectoryFiles(installerDataPath, subdirectory, mayaVersionString(mayaVersion)));
  if (pythonVersion) append(getSubdirectoryFiles(installerDataPath, subdirectory, *pythonVersion));
  return items;
}

std::optional<InstallPlan> getInstallationFilesAndTargets(
    const PlanContext& context, const std::vector<std::string>& mayaDirectories) {
  InstallPlan plan;
  // Without dialogs or messages no box appears, but the callers below still return nullopt.
  auto missing = [&context](const char* kind, const std::string& host) {
    if (context.dialogs && context.messages)
      showErrorDialogBox(*context.dialogs, context.messages->installerErrorTitle,
                         context.messages->installerMissingMayaDirectory.fill({kind, host}));
  };
  const std::string& data = context.installerDataPath;
  for (const std::string& host : mayaDirectories) {
    double version = mayaVersionNumberFromPath(host);
    std::vector<std::string> plugins = getFilesToInstall(data, "plug-ins", version);
    std::vector<std::string> icons = getFilesToInstall(data, "icons", version);
    HostInstallData hostData;
    hostData.hostFolder = host;
    auto pluginsFolder = findPluginsDirectory(context.locations, host);
    // A folder that was not found and a path that does not exist are handled alike.
    if (!pluginsFolder || !pathExists(*pluginsFolder)) {
      missing("plug-ins", host);
      return std::nullopt;
    }
    auto iconsFolder = findIconsDirectory(context.locations, host);
    if (!iconsFolder || !pathExists(*iconsFolder)) {
      missing("icons", host);
      return std::nullopt;
    }
    // Site-packages come first, one target per scripting version. If two versions resolve to the
    // same folder, the later list replaces the earlier.
    for (const std::string& python : mayaPythonVersions(version)) {
      std::string sitePackages = findSitePackages(host, version, python);
      hostData.store(sitePackages, getFilesToInstall(data, "site-packages", version, python), host);
    }
    hostData.store(*pluginsFolder, std::move(plugins), context.locations.sharedRoot);
    hostData.store(*iconsFolder, std::move(icons), context.locations.sharedRoot);
    plan.store(std::move(hostData));
  }
  // With no chosen hosts this is an empty plan, which is distinct from the nullopt of a failure.
  return plan;
}

}  // namespace installer
