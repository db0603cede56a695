/*
 * Builds the installer's user-facing texts. A template is held as a list of pieces, each either
 * literal text or a slot for a value; joining templates joins those lists, so "%s" is looked for
 * only once, in fixed(). buildMessages() composes the support sentence first, because the longer
 * messages end with it, and leaves slots open for values that come with a particular error. The
 * start-up texts take no product name, so they can be produced before any settings have been read.
 */
#include "installer/messages.h"

#include <stdexcept>

#ifndef QUARLIN_SUPPORT_ADDRESS
// Applies only when the build has not defined the macro. A build that does must include the
// quotes, since supportAddress() returns the macro as a C string.
#define QUARLIN_SUPPORT_ADDRESS "support@quarlin.example"
#endif

namespace installer {

// Cuts the text at each "%s": "a%sb" becomes the literal "a", a slot, and the literal "b". A '%'
// followed by anything else, or ending the text, stays literal, so there is no escape: "%%s" gives
// a literal "%" and then a slot. Empty literals are not stored.
MessageTemplate MessageTemplate::fixed(const std::string& text) {
  MessageTemplate t;
  std::string literal;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      if (!literal.empty()) t.pieces_.push_back({literal, false});
      literal.clear();
      t.pieces_.push_back({{}, true});
      // Steps over the 's' as well, or it would start the next literal.
      ++i;
    } else {
      literal += text[i];
    }
  }
  if (!literal.empty()) t.pieces_.push_back({literal, false});
  return t;
}

// Stores the text unscanned, so a "%s" inside it is shown as written and does not count in
// placeholderCount().
MessageTemplate MessageTemplate::plain(const std::string& text) {
  MessageTemplate t;
  if (!text.empty()) t.pieces_.push_back({text, false});
  return t;
}

// Works on a copy, leaving both operands unchanged. Pieces are not merged or rescanned, so a '%'
// ending one side and an 's' starting the other do not turn into a slot.
MessageTemplate MessageTemplate::operator+(const MessageTemplate& other) const {
  MessageTemplate t = *this;
  t.pieces_.insert(t.pieces_.end(), other.pieces_.begin(), other.pieces_.end());
  return t;
}

size_t MessageTemplate::placeholderCount() const {
  size_t n = 0;
  for (const Piece& p : pieces_) n += p.placeholder;
  return n;
}

std::string MessageTemplate::fill(const std::vector<std::string>& values) const {
  // Checked before any output is built; it also keeps values[next++] below within range, as each
  // slot takes exactly one value.
  if (values.size() != placeholderCount())
    throw std::invalid_argument("message needs " + std::to_string(placeholderCount()) +
                                " values, got " + std::to_string(values.size()));
  std::string out;
  size_t next = 0;
  for (const Piece& p : pieces_) out += p.placeholder ? values[next++] : p.text;
  return out;
}

// A literal "%s" and a slot look the same in the result, so passing it back to fixed() could yield
// more slots than this template has.
std::string MessageTemplate::pattern() const {
  std::string out;
  for (const Piece& p : pieces_) out += p.placeholder ? std::string("%s") : p.text;
  return out;
}

Messages buildMessages(const std::string& softwareName, const std::string& address) {
  using T = MessageTemplate;
  // Wrapped as plain text because the name is joined into templates that are filled later: a "%s"
  // in it, if scanned, would raise the slot count and make fill() throw.
  const T name = T::plain(softwareName);
  Messages m;
  // Filled at once, since its single value is already known; the result is a finished string.
  m.installerSupportMessage =
      (T::plain("If you need help, send an email to ") + T::plain(address) +
       T::fixed(" that contains the above error message and describes what steps you've "
                "performed so far while trying to install the %s."))
          .fill({softwareName});
  const T support = T::plain(m.installerSupportMessage);
  m.installerErrorTitle = softwareName + " Installer Error";
  m.installerDataMissingError =
      softwareName +
      " Installer Error: Necessary installer data is missing.\n\nMake sure the installer is in "
      "the same folder as the 'InstallerData' folder that is distributed with this installer, "
      "or try downloading the " +
      softwareName + " again.\n\nCannot continue with the installation.\n\n" +
      m.installerSupportMessage;
  // Two slots, filled in this order: the folder kind, then the host folder. The other three
  // templates below have one each, so callers must pass exactly one value.
  m.installerMissingMayaDirectory =
      name +
      T::fixed(" Installer Error: Couldn't locate the %s directory for the Maya installation "
               "located at '%s'.\n\nCannot continue with the installation.\n\n") +
      support;
  m.installerFileBadPermissions =
      name +
      T::fixed(" Installer Error: The following files on disk need to be overwritten by the "
               "installer, but do not have write permission or otherwise aren't allowing "
               "themselves to be overwritten:\n\n%s\n\n") +
      name + T::plain(" cannot be installed.\n\n") +
      T::plain("Please check the permissions on these files and quit Maya and any other "
               "software that may be using them.\n\n") +
      support;
  m.installerInstallationFailed =
      name +
      T::fixed(" Installer Error: One or more files failed to copy to their target "
               "directory.\n\n%s\n\nWARNING: ") +
      name +
      T::plain(" may now be partially installed but incomplete.  It is not advisable to try "
               "and use it.  First resolve this error, and then try running the installer "
               "again.\n\n") +
      support;
  m.installerOtherError =
      name +
      T::fixed(" Installer Error: An unexpected error occurred!  Here is the error:\n\n%s\n\n"
               "WARNING: If you began installing ") +
      name +
      T::plain(", it may now be partially installed but incomplete.  It is not advisable to "
               "try and use it.  First resolve this error, and then try running the installer "
               "again.\n\n") +
      support;
  return m;
}

std::string settingsMissingText(const std::string& address) {
  return "A necessary file for running the installer cannot be found. Make sure this installer "
         "is in the same folder as the 'InstallerData' folder that is distributed with this "
         "installer, or try downloading the installer again. If you need help, send an email "
         "to " +
         address + " that mentions this error message.";
}

// Returned unfilled, with one slot for the diagnostic. The address is joined as plain text, so it
// cannot add a second.
MessageTemplate settingsUnreadableText(const std::string& address) {
  using T = MessageTemplate;
  return T::plain("A necessary file for running the installer is corrupted and cannot be "
                  "loaded. Try downloading this installer again. If you need further help, "
                  "send an email to ") +
         T::plain(address) +
         T::fixed(" which mentions this error message, and contains the following diagnostic "
                  "information that will help solve this problem:\n\n%s");
}

std::string notMayaDirectoryText(const std::string& path) {
  return MessageTemplate::fixed("The directory:\n%s\nis not a Maya installation.").fill({path});
}

const char* supportAddress() { return QUARLIN_SUPPORT_ADDRESS; }

}  // namespace installer
