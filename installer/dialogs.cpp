/*
 * Brings failures to the user, as a trace on the console and as a warning box built from the
 * message texts.
 */
#include "installer/dialogs.h"

#include <iostream>

namespace installer {

void showErrorDialogBox(UserDialogs& dialogs, const std::string& title, const std::string& text) {
  dialogs.showWarning(title, text);
}

void displayMissingFilesError(UserDialogs& dialogs, const Messages& messages) {
  showErrorDialogBox(dialogs, messages.installerErrorTitle, messages.installerDataMissingError);
}

bool isFrozen() { return false; }

void ErrorReporter::report(std::exception_ptr error, const std::string& where) const {
  std::string trace = failureTrace(error, where);
  // Printed and flushed before the box opens, so the trace can be read while the modal box waits.
  std::ostream& console = out ? *out : std::cout;
  console << trace << "\n" << std::flush;
  // Without dialogs or texts the console trace is the whole report.
  if (!dialogs || !messages) return;
  try {
    showErrorDialogBox(*dialogs, messages->installerErrorTitle,
                       messages->installerOtherError.fill({trace}));
  } catch (...) {
    // The box itself failed: the console line is all that is left.
    console << failureTrace(std::current_exception(), "showErrorDialogBox") << "\n" << std::flush;
  }
}

}  // namespace installer
