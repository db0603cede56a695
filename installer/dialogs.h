// dialogs.h - how the installer talks to the user about failures.
//
// UserDialogs is the one seam between the installer's logic and its windows:
// the modal warning box and the folder chooser. The Tk program implements it
// (TkDialogs, tk_dialogs.h); tests replace it with a recorder.
// displayErrors wraps an operation so that any failure is written to the
// console as a trace and shown in the unexpected-error box, and goes no
// further.
#pragma once

#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "installer/errors.h"
#include "installer/messages.h"

namespace installer {

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // Modal warning box: warning icon, one OK button; returns once dismissed.
  virtual void showWarning(const std::string& title, const std::string& text) = 0;
  // The system's folder chooser; the chosen path, or empty when cancelled.
  virtual std::string chooseFolder() = 0;
};

// Every warning box of the installer goes through here.
void showErrorDialogBox(UserDialogs& dialogs, const std::string& title, const std::string& text);

// The data-folder check failed: installerErrorTitle / installerDataMissingError.
void displayMissingFilesError(UserDialogs& dialogs, const Messages& messages);

// The installer is never a frozen stand-alone bundle of a script.
bool isFrozen();

// What a failure wrapper needs; all three must outlive the wrapped operation.
struct ErrorReporter {
  UserDialogs* dialogs = nullptr;
  const Messages* messages = nullptr;
  std::ostream* out = nullptr;  // console (standard output)

  // Trace on the console, then the installerOtherError box with that trace.
  void report(std::exception_ptr error, const std::string& where) const;
};

// Wraps f: the result is a callable taking f's arguments. It returns f's
// result as std::optional (bool for a void f: true when f completed); after a
// failure it reports it and returns nullopt (false).
template <class F>
auto displayErrors(const ErrorReporter& reporter, std::string where, F f) {
  return [reporter, where = std::move(where), f = std::move(f)](auto&&... args) mutable {
    using R = std::invoke_result_t<F&, decltype(args)...>;
    if constexpr (std::is_void_v<R>) {
      try {
        f(std::forward<decltype(args)>(args)...);
        return true;
      } catch (...) {
        reporter.report(std::current_exception(), where);
        return false;
      }
    } else {
      try {
        return std::optional<R>(f(std::forward<decltype(args)>(args)...));
      } catch (...) {
        reporter.report(std::current_exception(), where);
        return std::optional<R>();
      }
    }
  };
}

}  // namespace installer
