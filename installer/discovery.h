// discovery.h - finding host (Maya) installations and their target folders.
//
// Stateless functions over the file system. The fixed places (search folders,
// the shared per-version root) come in as a HostLocations, which only the
// program's entry fills with the real macOS paths; tests pass temporary trees.
// Version numbers are doubles compared numerically (2019 == 2019.0).
// Failures: listing a folder that is missing or unreadable throws
// FileSystemError; mayaPythonVersions throws UnsupportedMayaVersionError;
// findSitePackages throws InstallerError when there is no such folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace installer {

struct HostLocations {
  // Searched in this order; each ends in "/".
  std::vector<std::string> searchFolders;
  // Root of the shared per-version folders ("/Users/Shared/Autodesk/maya").
  std::string sharedRoot;
};

inline constexpr const char* kUnknownVersion = "(Unknown version)";

// Entries "Maya.app", or a "bin" folder holding maya, maya.exe or maya.bin
// (any case). A "bin" that is not a folder is no marker.
bool isMayaDirectory(const std::string& path);

// Digits and points after "aya" (and blanks) in the folder's own name, or
// "(Unknown version)".
std::string mayaVersionFromPath(const std::string& path);
// That text read as a number (one point at most, a digit at least), else 0.
double mayaVersionNumberFromPath(const std::string& dirPath);
// The version text, "2013.5" shown as "2013 Extension".
std::string mayaVersionDisplayStringFromPath(const std::string& path);

bool versionIsSupported(double versionNumber, const std::vector<double>& supported);

// Supported host folders found in the search folders, sorted by code point.
// Entries that are not folders are skipped.
std::vector<std::string> findMayaInstallations(const HostLocations& locations,
                                               const std::vector<double>& supported);

// Walks start through items; one item may end in "*" (first sub-folder whose
// name starts with the rest). The folder reached, or nullopt.
std::optional<std::string> findDirectory(const std::string& start,
                                         const std::vector<std::string>& items);

// The host's site-packages folder (of its current scripting version).
std::string findSitePackages(const std::string& mayaDirectory, double mayaVersion,
                             const std::string& pythonVersion);

// <sharedRoot>/<version text>/plug-ins (or icons), created when missing;
// the path also when something other than a folder is there (the probe
// reports it). nullopt for a version text without digits (never "." or
// "..") or when nothing is there and the folder cannot be created. A link on
// the way to the shared root that others could have planted, or one below it
// that leads outside it, throws UnsafePathError.
std::optional<std::string> findPluginsDirectory(const HostLocations& locations,
                                                const std::string& mayaDirectory);
std::optional<std::string> findIconsDirectory(const HostLocations& locations,
                                              const std::string& mayaDirectory);

// Scripting-language versions of a host version ("2.7", ...).
std::vector<std::string> mayaPythonVersions(double mayaVersion);

// 2019 for whole numbers, else the shortest decimal form (2013.5).
std::string mayaVersionString(double mayaVersion);
// Shortest decimal form with at least one digit after the point (2022.0).
std::string versionNumberText(double value);

}  // namespace installer
