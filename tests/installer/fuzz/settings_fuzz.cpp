// Feeds arbitrary bytes to the settings reader: it must either return the
// settings or reject the text with a SettingsError naming a line of the
// input, and a second reading of the same text must give the same result.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/errors.h"
#include "installer/settings.h"

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fault: %s: %s\n", what, detail.c_str());
  std::abort();
}

struct Outcome {
  bool accepted = false;
  installer::InstallerSettings settings;
  std::string message;
};

Outcome read(std::string_view text) {
  Outcome o;
  try {
    o.settings = installer::readSettingsText(text, "installer-info.py");
    o.accepted = true;
  } catch (const installer::SettingsError& e) {
    o.message = e.message();
  } catch (const std::exception& e) {
    fault("unexpected failure", e.what());
  }
  return o;
}

bool same(const installer::InstallerSettings& a, const installer::InstallerSettings& b) {
  return a.softwareName == b.softwareName && a.supportedMayaVersions == b.supportedMayaVersions &&
         a.supportedMayaPythonVersions == b.supportedMayaPythonVersions &&
         a.requiredInstallationDirectories == b.requiredInstallationDirectories &&
         a.deletableDirectories == b.deletableDirectories &&
         a.installerReadMeMessage == b.installerReadMeMessage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const Outcome first = read(text);
  if (!first.accepted) {
    // "installer-info.py, line N: problem" with 1 <= N <= the input's lines.
    const std::string prefix = "installer-info.py, line ";
    const std::string& m = first.message;
    if (m.rfind(prefix, 0) != 0) fault("unclear rejection", m);
    size_t end = prefix.size();
    long line = 0;
    while (end < m.size() && m[end] >= '0' && m[end] <= '9' && line < 100000000) line = line * 10 + (m[end++] - '0');
    if (end == prefix.size() || m.compare(end, 2, ": ") != 0 || m.size() <= end + 2)
      fault("rejection without a line and a problem", m);
    const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (line < 1 || line > lines) fault("rejection names a line outside the input", m);
  }
  const Outcome second = read(text);
  if (first.accepted != second.accepted || first.message != second.message ||
      (first.accepted && !same(first.settings, second.settings)))
    fault("a second reading differs", first.message + " / " + second.message);
  return 0;
}
