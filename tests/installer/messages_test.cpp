// Message texts, failure traces, the failure wrapper and the Tk dialogs.
#include <gtest/gtest.h>
#include <tcl.h>

#include <sstream>

#include "installer/dialogs.h"
#include "installer/errors.h"
#include "installer/messages.h"
#include "installer/tk_dialogs.h"
#include "test_support.h"

using installer::Messages;

namespace {

// Checks what the installer tells the user and how it gets shown. Message sets are built from a
// name and an address and compared word for word, then exceptions are turned into traces, and
// wrapped callables send such a trace both to a console stream and to a warning box. The Tk
// dialogs run last, against a bare Tcl interpreter in which recording procedures stand in for Tk's
// commands. Names, addresses and filled-in values must come through all of this unchanged.
const std::string kName = "Q%s 100% %d";
// Like the name, it contains a printf-style sequence, which would be altered or consumed if a
// finished text were used as a format again.
const std::string kAddress = "help%s@example.com";

// The closing paragraph shared by the five error texts below. It is spelled out instead of built
// from the constants, so the expected text does not depend on joining them.
std::string support() {
  return "If you need help, send an email to help%s@example.com that contains the above error "
         "message and describes what steps you've performed so far while trying to install the "
         "Q%s 100% %d.";
}

TEST(Messages, PercentSignsInTheNameAndAddressShowUnchanged) {
  Messages m = installer::buildMessages(kName, kAddress);
  EXPECT_EQ(m.installerSupportMessage, support());
  EXPECT_EQ(m.installerErrorTitle, "Q%s 100% %d Installer Error");
  // A finished text without placeholders, as nothing in it depends on the failure.
  EXPECT_EQ(m.installerDataMissingError,
            "Q%s 100% %d Installer Error: Necessary installer data is missing.\n\nMake sure the "
            "installer is in the same folder as the 'InstallerData' folder that is distributed "
            "with this installer, or try downloading the Q%s 100% %d again.\n\nCannot continue "
            "with the installation.\n\n" + support());
  // Values go in by position: first the kind of folder, then the host. The %s inside the path is a
  // value and must not be filled again.
  EXPECT_EQ(m.installerMissingMayaDirectory.fill({"plug-ins", "/A/maya%s"}),
            "Q%s 100% %d Installer Error: Couldn't locate the plug-ins directory for the Maya "
            "installation located at '/A/maya%s'.\n\nCannot continue with the installation.\n\n" +
                support());
  // The file list is one value, already joined with blank lines by the caller.
  EXPECT_EQ(m.installerFileBadPermissions.fill({"/a\n\n/b%s"}),
            "Q%s 100% %d Installer Error: The following files on disk need to be overwritten by "
            "the installer, but do not have write permission or otherwise aren't allowing "
            "themselves to be overwritten:\n\n/a\n\n/b%s\n\nQ%s 100% %d cannot be installed.\n\n"
            "Please check the permissions on these files and quit Maya and any other software "
            "that may be using them.\n\n" + support());
  EXPECT_EQ(m.installerInstallationFailed.fill({"disk %s full"}),
            "Q%s 100% %d Installer Error: One or more files failed to copy to their target "
            "directory.\n\ndisk %s full\n\nWARNING: Q%s 100% %d may now be partially installed "
            "but incomplete.  It is not advisable to try and use it.  First resolve this error, "
            "and then try running the installer again.\n\n" + support());
  EXPECT_EQ(m.installerOtherError.fill({"T%s"}),
            "Q%s 100% %d Installer Error: An unexpected error occurred!  Here is the error:\n\n"
            "T%s\n\nWARNING: If you began installing Q%s 100% %d, it may now be partially "
            "installed but incomplete.  It is not advisable to try and use it.  First resolve "
            "this error, and then try running the installer again.\n\n" + support());
}

TEST(Messages, TemplatesNeedExactlyTheirValues) {
  Messages m = installer::buildMessages("Q", "a@b");
  EXPECT_EQ(m.installerMissingMayaDirectory.placeholderCount(), 2u);
  // Too few and too many values both throw, so a mismatch cannot reach the user as a text with a
  // gap or a lost value.
  EXPECT_THROW(m.installerOtherError.fill({}), std::invalid_argument);
  EXPECT_THROW(m.installerOtherError.fill({"a", "b"}), std::invalid_argument);
}

TEST(Messages, StartUpTexts) {
  // The start-up texts take the address as an argument and say "the installer" instead of a
  // product name, so they can be made without a Messages object.
  EXPECT_EQ(installer::settingsMissingText("a%s@b"),
            "A necessary file for running the installer cannot be found. Make sure this "
            "installer is in the same folder as the 'InstallerData' folder that is distributed "
            "with this installer, or try downloading the installer again. If you need help, "
            "send an email to a%s@b that mentions this error message.");
  // The address is set when the template is built and only the diagnostic is filled in later; each
  // holds a %s that must survive.
  EXPECT_EQ(installer::settingsUnreadableText("a%s@b").fill({"line 3: %s"}),
            "A necessary file for running the installer is corrupted and cannot be loaded. Try "
            "downloading this installer again. If you need further help, send an email to a%s@b "
            "which mentions this error message, and contains the following diagnostic "
            "information that will help solve this problem:\n\nline 3: %s");
  EXPECT_EQ(installer::notMayaDirectoryText("/x %s"),
            "The directory:\n/x %s\nis not a Maya installation.");
  EXPECT_STRNE(installer::supportAddress(), "");
}

TEST(FailureTrace, LastLineIsKindColonMessageOrKindAlone) {
  // Generic, because make_exception_ptr stores the static type it is given; a base-class parameter
  // would slice the error and lose its kind.
  auto trace = [](auto error) {
    return installer::failureTrace(std::make_exception_ptr(error), "Dialog.install");
  };
  // The second constructor argument adds the "raised by" line; the errors below have none and go
  // straight to the last line.
  EXPECT_EQ(trace(installer::InvalidFolderDeletionError("Not allowed to delete folder: /t/q", "copy")),
            "Failure in Dialog.install:\n  raised by copy\n"
            "InvalidFolderDeletionError: Not allowed to delete folder: /t/q");
  // An error without a message shows its kind alone, with no colon after it.
  EXPECT_EQ(trace(installer::UnsupportedMayaVersionError()),
            "Failure in Dialog.install:\nUnsupportedMayaVersionError");
  // Standard exceptions are given a kind name as well, here RuntimeError.
  EXPECT_EQ(trace(std::runtime_error("boom")), "Failure in Dialog.install:\nRuntimeError: boom");
  EXPECT_EQ(installer::errorText(std::make_exception_ptr(installer::UnsupportedMayaVersionError())),
            "UnsupportedMayaVersionError");
}

TEST(DisplayErrors, FailureGoesToConsoleAndOneBoxWithTheSameTrace) {
  installer_test::RecordingDialogs dialogs;
  Messages messages = installer::buildMessages("Q%s", "a@b");
  std::ostringstream console;
  installer::ErrorReporter reporter{&dialogs, &messages, &console};

  // displayErrors returns a wrapped callable and does not run it yet; the throw happens at
  // failing(7), whose argument turns up in the message as /x7.
  auto failing = installer::displayErrors(reporter, "MayaWindow", [](int n) -> int {
    throw installer::InvalidFolderDeletionError("Not allowed to delete folder: /x" +
                                                std::to_string(n));
  });
  // The caller gets an empty result in place of the exception.
  EXPECT_FALSE(failing(7).has_value());
  std::string trace = "Failure in MayaWindow:\nInvalidFolderDeletionError: Not allowed to delete folder: /x7";
  EXPECT_EQ(console.str(), trace + "\n");
  ASSERT_EQ(dialogs.warnings.size(), 1u);
  EXPECT_EQ(dialogs.warnings[0].first, "Q%s Installer Error");
  // The box wraps the trace in the general error text, while the console gets the bare trace and a
  // newline.
  EXPECT_EQ(dialogs.warnings[0].second, messages.installerOtherError.fill({trace}));

  // On success arguments and result pass through, so 2 and 3 give 5.
  auto working = installer::displayErrors(reporter, "f", [](int a, int b) { return a + b; });
  EXPECT_EQ(working(2, 3), 5);
  int calls = 0;
  auto voidOp = installer::displayErrors(reporter, "g", [&calls] { ++calls; });
  // A callable without a return value still reports success as true, so callers can tell it from a
  // failure.
  EXPECT_TRUE(voidOp());
  EXPECT_EQ(calls, 1);
  // Still the one box from the failure; the two successful calls added none.
  EXPECT_EQ(dialogs.warnings.size(), 1u);
}

TEST(Dialogs, WarningBoxAndIsFrozen) {
  installer_test::RecordingDialogs dialogs;
  Messages messages = installer::buildMessages("Q", "a@b");
  installer::displayMissingFilesError(dialogs, messages);
  ASSERT_EQ(dialogs.warnings.size(), 1u);
  EXPECT_EQ(dialogs.warnings[0].first, "Q Installer Error");
  EXPECT_EQ(dialogs.warnings[0].second, messages.installerDataMissingError);
  EXPECT_FALSE(installer::isFrozen());
}

// Tk's commands replaced by procedures that record their words, so the test
// sees exactly the command the dialogs run (and that nothing is evaluated).
class TkDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A bare interpreter without Tk, so no display is needed and the Tk commands exist only as the
    // procedures defined next.
    interp = Tcl_CreateInterp();
    // Each procedure appends its name and arguments as one list to ::calls, which keeps word
    // boundaries even when a word contains spaces.
    ASSERT_EQ(Tcl_Eval(interp,
                       "set ::calls {}\n"
                       "proc tk_messageBox {args} { lappend ::calls [list tk_messageBox {*}$args]; return ok }\n"
                       "proc tk_chooseDirectory {args} { lappend ::calls [list tk_chooseDirectory {*}$args]; return {/A dir/maya 2019} }\n"
                       "proc raise {args} { lappend ::calls [list raise {*}$args] }\n"),
              TCL_OK);
  }
  void TearDown() override { Tcl_DeleteInterp(interp); }
  std::string calls() { return Tcl_GetVar(interp, "::calls", TCL_GLOBAL_ONLY); }
  Tcl_Interp* interp = nullptr;
};

TEST_F(TkDialogsTest, WarningBoxGetsTitleAndTextAsPlainWords) {
  installer::TkDialogs dialogs(interp);
  // If this text were evaluated as a script, [exit] would be run and $x looked up as a variable.
  dialogs.showWarning("Q [exit] Installer Error", "$x {y} \"z\"\n[exit]");
  // Read as list objects and not as a string, so the words are compared without the quoting Tcl
  // adds when it prints a list.
  Tcl_Obj* list = Tcl_GetVar2Ex(interp, "::calls", nullptr, TCL_GLOBAL_ONLY);
  Tcl_Obj* call;
  ASSERT_EQ(Tcl_ListObjIndex(interp, list, 0, &call), TCL_OK);
  int n;
  Tcl_Obj** words;
  ASSERT_EQ(Tcl_ListObjGetElements(interp, call, &n, &words), TCL_OK);
  std::vector<std::string> got;
  for (int i = 0; i < n; ++i) got.push_back(Tcl_GetString(words[i]));
  EXPECT_EQ(got, (std::vector<std::string>{"tk_messageBox", "-icon", "warning", "-type", "ok",
                                           "-parent", ".", "-title", "Q [exit] Installer Error",
                                           "-message", "$x {y} \"z\"\n[exit]"}));
}

TEST_F(TkDialogsTest, FolderChooserAndRaise) {
  installer::TkDialogs dialogs(interp);
  // The path contains a space and must come back whole, not as the first word of a list.
  EXPECT_EQ(dialogs.chooseFolder(), "/A dir/maya 2019");
  installer::raiseApplication(interp);  // no window: nothing
  installer::raiseApplication(interp, ".");
  // Tcl puts braces around a list element that contains a space, so the two-word raise call has
  // them and the chooser call does not. The call without a window left no entry.
  EXPECT_EQ(calls(), "tk_chooseDirectory {raise .}");
}

TEST_F(TkDialogsTest, TclErrorBecomesAnInstallerError) {
  // Replaces the recording procedure with one that fails, as Tk would without a usable display.
  ASSERT_EQ(Tcl_Eval(interp, "proc tk_messageBox {args} { error {no display} }"), TCL_OK);
  installer::TkDialogs dialogs(interp);
  try {
    dialogs.showWarning("t", "m");
    FAIL();
  } catch (const installer::InstallerError& e) {
    // The Tcl error text becomes the exception's message without additions.
    EXPECT_EQ(e.message(), "no display");
  }
}

}  // namespace
