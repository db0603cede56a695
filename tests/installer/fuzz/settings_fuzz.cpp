// Feeds arbitrary bytes to the settings reader: it must either return the
// settings or reject the text with a SettingsError naming a line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/errors.h"
#include "installer/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    installer::InstallerSettings s = installer::readSettingsText(text, "installer-info.py");
    (void)s;
  } catch (const installer::SettingsError& e) {
    const std::string& m = e.message();
    if (m.rfind("installer-info.py, line ", 0) != 0 || m.size() < 28) {
      std::fprintf(stderr, "unclear rejection: %s\n", m.c_str());
      std::abort();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unexpected failure: %s\n", e.what());
    std::abort();
  }
  return 0;
}
