// messages.h - the installer's user-facing texts.
//
// A MessageTemplate is a sequence of plain text and %s placeholders. Only the
// placeholders of the fixed texts written here become placeholders: the
// product name, the support address and every value filled in are plain text
// and never scanned again, so a '%' in any of them shows unchanged.
#pragma once

#include <string>
#include <vector>

namespace installer {

class MessageTemplate {
 public:
  MessageTemplate() = default;
  // A fixed text whose "%s" are placeholders (everything else is literal).
  static MessageTemplate fixed(const std::string& text);
  // Plain text, no placeholders.
  static MessageTemplate plain(const std::string& text);

  MessageTemplate operator+(const MessageTemplate& other) const;

  size_t placeholderCount() const;
  // Fills the placeholders in order. Throws std::invalid_argument when the
  // number of values differs from placeholderCount().
  std::string fill(const std::vector<std::string>& values) const;
  // The text with each placeholder shown as "%s" (for diagnostics only).
  std::string pattern() const;

 private:
  struct Piece {
    std::string text;
    bool placeholder = false;
  };
  std::vector<Piece> pieces_;
};

// Title of the two start-up boxes about the settings file.
inline constexpr const char* kCannotRunTitle = "Installer Cannot Run";

// The seven message texts, built once from softwareName and the address.
struct Messages {
  std::string installerSupportMessage;
  std::string installerErrorTitle;
  std::string installerDataMissingError;
  MessageTemplate installerMissingMayaDirectory;  // folder kind, host folder
  MessageTemplate installerFileBadPermissions;    // list of paths
  MessageTemplate installerInstallationFailed;    // error text
  MessageTemplate installerOtherError;            // failure trace
};

Messages buildMessages(const std::string& softwareName, const std::string& supportAddress);

// Start-up texts under kCannotRunTitle: A (no settings file), B (settings
// file unreadable; one placeholder: the diagnostic).
std::string settingsMissingText(const std::string& supportAddress);
MessageTemplate settingsUnreadableText(const std::string& supportAddress);

// Rejection of a folder that the user chose and that is no host installation.
std::string notMayaDirectoryText(const std::string& path);

// The support address fixed at build time.
const char* supportAddress();

}  // namespace installer
