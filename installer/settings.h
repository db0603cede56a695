// settings.h - reader of the installer's settings file (installer-info.py).
//
// The file is a list of assignments of literal values in the host scripting
// language's syntax; it is read as data and never run:
//   name = value          one statement per line; a statement goes on while a
//                         bracket is open or the line ends in a backslash
//   value: 'text' "text" '''text''' """text""" (prefix u allowed; adjacent
//          literals are joined), a number (-12, 2019, 2013.5), or a list in
//          [...] or (...) with an optional trailing comma; (x) alone is x
//   # starts a comment outside texts; blank lines are skipped
// Escapes in texts: \n \t \r \\ \' \" \xHH \uHHHH, backslash-newline (joins
// lines); any other backslash pair stays as written. UTF-8 text, LF or CR LF.
// Anything else (calls, names as values, operators, other statements) is
// rejected with a SettingsError naming the line. Names other than the six
// settings are read and ignored; a repeated name keeps its last value.
// A setting of the wrong kind is rejected too, naming the line of the value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

struct SettingValue {
  enum class Kind { Text, Number, List };
  Kind kind = Kind::Text;
  std::string text;                 // Kind::Text (UTF-8)
  double number = 0.0;              // Kind::Number
  std::vector<SettingValue> items;  // Kind::List
  int line = 0;                     // line on which the value starts
};

// The six settings; an absent one is nullopt (its users decide what that means).
struct InstallerSettings {
  std::optional<std::string> softwareName;
  std::optional<std::vector<double>> supportedMayaVersions;
  std::optional<std::vector<std::string>> supportedMayaPythonVersions;
  std::optional<std::vector<std::string>> requiredInstallationDirectories;
  std::optional<std::vector<std::string>> deletableDirectories;
  std::optional<std::string> installerReadMeMessage;
};

// Parses the text into its assignments (last one of a name wins).
// Throws SettingsError "<sourceName>, line N: <problem>".
std::map<std::string, SettingValue> parseSettingsAssignments(std::string_view text,
                                                             const std::string& sourceName);

// Parses the text and takes the six settings from it, checking their kinds.
InstallerSettings readSettingsText(std::string_view text, const std::string& sourceName);

// Reads the file at path. Throws FileSystemError when it cannot be opened or
// read (a folder included), SettingsError when it does not follow the syntax.
InstallerSettings readSettingsFile(const std::string& path);

}  // namespace installer
