/*
 * Finds Maya installations on disk and derives versions, Python folders and shared folders from
 * their paths. The version is read from the folder's name alone, by mayaVersionFromPath, and the
 * numeric, display and shared-folder functions build on that text. findMayaInstallations narrows
 * the entries of the search folders by name, then content, then supported version. A name without
 * a version is no exception at this level: it travels on as kUnknownVersion, 0.0 or nullopt.
 */
#include "installer/discovery.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "installer/errors.h"
#include "installer/fsutil.h"

namespace installer {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Shortest "%.Ng" text that reads back as the same double.
std::string shortest(double v) {
  char buf[64];
  // Seventeen significant digits are enough for any double to read back. 2013.5 fails with four
  // digits and stops at five; NaN equals nothing, so it runs to the end and still leaves its text.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

std::optional<std::string> sharedFolder(const HostLocations& locations,
                                        const std::string& mayaDirectory, const char* kind) {
  std::string version = mayaVersionFromPath(mayaDirectory);
  if (version == kUnknownVersion) return std::nullopt;
  // A version text of points alone would step out of the shared root.
  if (version.find_first_of("0123456789") == std::string::npos) return std::nullopt;
  // Version 2020 and kind icons give 2020/icons below the shared root; missing folders are created
  // on the way.
  std::string path = joinListToPath(locations.sharedRoot, {version, kind});
  try {
    openFolderWithin(locations.sharedRoot, path, /*createMissing=*/true);
  } catch (const UnsafePathError&) {
    // A refused path goes on to the caller instead of ending up as nullopt.
    throw;
  } catch (const FileSystemError&) {
    // Something that is not a folder is already there: the path is still
    // the answer, and the probe reports what is wrong with it.
    if (pathExists(path)) return path;
    return std::nullopt;
  }
  return path;
}

}  // namespace

// Accepts a folder holding Maya.app, spelled exactly so, or a bin folder with a Maya program in
// any letter case. Errors from listing the folders reach the caller.
bool isMayaDirectory(const std::string& path) {
  std::vector<std::string> entries = listFolder(path);
  if (std::find(entries.begin(), entries.end(), "Maya.app") != entries.end()) return true;
  if (std::find(entries.begin(), entries.end(), "bin") == entries.end()) return false;
  std::string bin = joinPath(path, "bin");
  if (!isFolder(bin)) return false;
  for (const std::string& name : listFolder(bin)) {
    std::string l = lower(name);
    if (l == "maya" || l == "maya.exe" || l == "maya.bin") return true;
  }
  return false;
}

std::string mayaVersionFromPath(const std::string& path) {
  std::string name = lastComponent(path);
  if (name.empty()) {
    // Trailing separator: the piece before the last one.
    std::vector<std::string> pieces;
    std::string cur;
    // For /apps/maya2020/ the pieces are an empty one, apps, maya2020 and an empty one, so the
    // last but one is the name.
    for (char c : path) {
      if (c == '/') {
        pieces.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    pieces.push_back(cur);
    name = pieces.size() >= 2 ? pieces[pieces.size() - 2] : "";
  }
  // Leaving out the first letter matches both Maya and maya. Spaces may precede the number, so
  // "Maya 2013.5" gives 2013.5. When no digit or point follows, the search goes on to the next
  // match.
  for (size_t at = name.find("aya"); at != std::string::npos; at = name.find("aya", at + 1)) {
    size_t i = at + 3;
    while (i < name.size() && name[i] == ' ') ++i;
    size_t start = i;
    while (i < name.size() && (std::isdigit(static_cast<unsigned char>(name[i])) || name[i] == '.'))
      ++i;
    // Points count as version characters, so maya.old gives a lone point; callers that need a
    // number check for a digit themselves.
    if (i > start) return name.substr(start, i - start);
  }
  return kUnknownVersion;
}

double mayaVersionNumberFromPath(const std::string& dirPath) {
  std::string text = mayaVersionFromPath(dirPath);
  if (text == kUnknownVersion) return 0.0;
  // strtod would stop at a second point and read 2020.1.2 as 2020.1, so such a text counts as
  // unknown instead.
  size_t points = std::count(text.begin(), text.end(), '.');
  if (points > 1 || text.find_first_of("0123456789") == std::string::npos) return 0.0;
  return std::strtod(text.c_str(), nullptr);
}

std::string mayaVersionDisplayStringFromPath(const std::string& path) {
  std::string text = mayaVersionFromPath(path);
  return text == "2013.5" ? "2013 Extension" : text;
}

// Exact comparison works here because whole years and halves such as 2013.5 have exact double
// values.
bool versionIsSupported(double versionNumber, const std::vector<double>& supported) {
  return std::find(supported.begin(), supported.end(), versionNumber) != supported.end();
}

std::vector<std::string> findMayaInstallations(const HostLocations& locations,
                                               const std::vector<double>& supported) {
  std::vector<std::string> found;
  for (const std::string& folder : locations.searchFolders) {
    if (!pathExists(folder)) continue;
    for (const std::string& entry : listFolder(folder)) {
      // The name test comes first, so unrelated folders are never listed.
      if (!startsWith(lower(entry), "maya")) continue;
      std::string path = joinPath(folder, entry);
      if (!isFolder(path)) continue;  // a stray file is no installation
      if (!isMayaDirectory(path)) continue;
      if (!versionIsSupported(mayaVersionNumberFromPath(path), supported)) continue;
      // Plain concatenation: a search folder has to bring its own trailing separator for the
      // result to be a usable path.
      std::string listed = folder + entry;
      // Keeps an installation from appearing twice when a search folder is given twice.
      if (std::find(found.begin(), found.end(), listed) == found.end()) found.push_back(listed);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Descends one item at a time. Once a step does not exist the loop stops, and the final check
// turns that into nullopt.
std::optional<std::string> findDirectory(const std::string& start,
                                         const std::vector<std::string>& items) {
  std::string current = start;
  for (const std::string& item : items) {
    if (!pathExists(current)) break;
    std::string add = item;
    // A trailing star stands for the first folder in listing order with that prefix, as python*
    // for python3.7. Without a match the star stays in the name, and the path then normally does
    // not exist.
    if (!item.empty() && item.back() == '*') {
      std::string prefix = item.substr(0, item.size() - 1);
      for (const std::string& name : listFolder(current)) {
        if (startsWith(name, prefix) && isFolder(joinPath(current, name))) {
          add = name;
          break;
        }
      }
    }
    current = joinPath(current, add);
  }
  if (pathExists(current)) return current;
  return std::nullopt;
}

// The search follows the framework's Current entry; pythonVersion and mayaVersion serve only the
// error text.
std::string findSitePackages(const std::string& mayaDirectory, double mayaVersion,
                             const std::string& pythonVersion) {
  auto found = findDirectory(mayaDirectory, {"Maya.app", "Contents", "Frameworks",
                                             "Python.framework", "Versions", "Current", "lib",
                                             "python*", "site-packages"});
  if (found) return *found;
  throw InstallerError("Failed to find Python " + pythonVersion +
                           " site-packages directory for Maya " + versionNumberText(mayaVersion),
                       "findSitePackages");
}

std::optional<std::string> findPluginsDirectory(const HostLocations& locations,
                                                const std::string& mayaDirectory) {
  return sharedFolder(locations, mayaDirectory, "plug-ins");
}

std::optional<std::string> findIconsDirectory(const HostLocations& locations,
                                              const std::string& mayaDirectory) {
  return sharedFolder(locations, mayaDirectory, "icons");
}

// Numbers outside the listed ranges throw, which includes the 0.0 of an unknown version and a
// fraction such as 2022.5. 2013.5 falls in the 2.6 range.
std::vector<std::string> mayaPythonVersions(double v) {
  if (v == 2023) return {"3.9"};
  if (v == 2022) return {"2.7", "3.7"};
  if (v >= 2014 && v < 2022) return {"2.7"};
  if (v >= 2010 && v < 2014) return {"2.6"};
  throw UnsupportedMayaVersionError("mayaPythonVersions");
}

namespace {

// Decimal integer text of a whole, finite number ("-0" as "0").
std::string wholeText(double v) {
  // The largest double has 309 digits before the point, so sign and terminator still fit.
  char buf[320];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return std::string(buf) == "-0" ? "0" : buf;
}

}  // namespace

// Whole versions carry no point, so 2020 gives "2020", while versionNumberText gives "2020.0".
std::string mayaVersionString(double v) {
  if (std::isfinite(v) && std::trunc(v) == v) return wholeText(v);
  return shortest(v);
}

std::string versionNumberText(double v) {
  // %g's shortest form turns whole numbers such as 2020 into 2.02e+03.
  if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 1e16) return wholeText(v) + ".0";
  std::string s = shortest(v);
  // A point, an exponent, nan or inf already completes the text, so 1e+16 stays as it is.
  if (s.find_first_of(".eni") == std::string::npos) s += ".0";
  return s;
}

}  // namespace installer
