/*
 * Builds the licence, chooser and success windows and handles their buttons. The constructors only
 * work out Tk path names; build creates the widgets and binds them to commands that capture this,
 * so a window object must neither move nor die while those commands can run. The user goes from
 * licence to chooser through Next and from chooser to success through a completed install, each
 * time by withdrawing one top-level window and showing another. The windows reach the session, the
 * dialogs and each other's path names through one shared WindowContext. In the chooser, a
 * repeating timer keeps the Install button in step with the list selection.
 */
#include "installer/windows.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "installer/discovery.h"
#include "installer/errors.h"
#include "installer/fsutil.h"

namespace installer {
namespace {

std::ostream& console(const WindowContext& ctx) { return ctx.out ? *ctx.out : std::cout; }

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one
// (overlong forms, surrogates and values above U+10FFFF are invalid).
size_t utf8SequenceLength(const std::string& s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t n;
  // These bounds hold for the second byte only, where the invalid forms show up. E0 80 80 is
  // overlong and fails because 80 is below A0; ED A0 80 is a surrogate and fails because A0 is
  // above 9F; F4 90 lies beyond U+10FFFF and fails because 90 is above 8F.
  unsigned lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid. With 7 bytes, a three-byte lead at
  // offset 5 would need 8, so the result is 0 and nothing is read past the end.
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

// Line ends (CR LF, lone CR) become LF.
std::string normaliseLineEnds(const std::string& s) {
  // A CR always gives one LF, and an LF right after it is swallowed: "a\r\n\rb" becomes "a\n\nb".
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Every Tk call of a handler goes through the session of its window.
std::string pack(TkSession& tk, const std::string& path, std::vector<Word> options) {
  std::vector<Word> words{"pack", path};
  words.insert(words.end(), options.begin(), options.end());
  return tk.eval(words);
}

void configure(TkSession& tk, const std::string& path, const char* option, const Word& value) {
  tk.eval({path, "configure", option, value});
}

}  // namespace

// ---- licence text ----

LicenseText getLicense(const std::string& installerDataPath, std::ostream& out) {
  std::string licensePath = joinPath(installerDataPath, "license.txt");
  std::string raw;
  bool ok = false;
  // Some systems let a stream open a folder, so that case is ruled out first and ends in the same
  // warning as a missing file. An empty file counts as read and gives an empty text.
  if (!isFolder(licensePath)) {
    std::ifstream in(licensePath, std::ios::binary);
    if (in) {
      raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      ok = !in.bad();
    }
  }
  if (!ok) {
    out << "Warning: Could not read license.txt\n" << std::flush;
    return {"License agreement not found", std::nullopt};
  }
  LicenseText result;
  std::string decoded;
  decoded.reserve(raw.size());
  // Only one byte is skipped after a failure, so a valid character right behind it survives. For
  // the bytes C3 28, C3 becomes U+FFFD and 28 is kept as "(".
  for (size_t i = 0; i < raw.size();) {
    size_t n = utf8SequenceLength(raw, i);
    if (n == 0) {
      // Keeps the first failure only. The offset counts bytes of the file itself, before
      // replacements and line ends change the length.
      if (!result.badUtf8Offset) result.badUtf8Offset = i;
      decoded += "\xEF\xBF\xBD";
      ++i;
    } else {
      decoded.append(raw, i, n);
      i += n;
    }
  }
  result.text = normaliseLineEnds(decoded);
  return result;
}

std::string licenseNotUtf8Text(size_t offset, const Messages& messages) {
  return "The license agreement (license.txt) is not valid UTF-8 text: the first byte that "
         "cannot be read is at offset " +
         std::to_string(offset) +
         ". Characters that cannot be read are shown as \xEF\xBF\xBD.\n\n" +
         messages.installerSupportMessage;
}

// May be called again after the window is gone, for example from both a button and the close box;
// the second call does nothing.
void quitApplication(TkSession& tk) {
  if (tk.alive()) tk.eval({"destroy", "."});
}

// ---- licence window ----

EulaWindow::EulaWindow(WindowContext& context, std::string top)
    : ctx_(context), top_(std::move(top)) {
  paddingFrame = top_ + ".padding";
  label1 = paddingFrame + ".label1";
  listFrame = paddingFrame + ".listFrame";
  scrollbarY = listFrame + ".scrollbarY";
  eulaTextField = listFrame + ".eulaTextField";
  buttonFrame = paddingFrame + ".buttonFrame";
  acceptButton = buttonFrame + ".acceptButton";
  eulaNextButton = buttonFrame + ".eulaNextButton";
}

void EulaWindow::build() {
  TkSession& tk = *ctx_.tk;
  tk.eval({"frame", paddingFrame});
  pack(tk, paddingFrame, {"-padx", 10, "-pady", 10, "-fill", "both", "-expand", 1});
  tk.eval({"label", label1, "-text",
           "Please read the license agreement for " + ctx_.softwareName + ":", "-anchor", "w"});
  pack(tk, label1, {"-side", "top"});
  tk.eval({"frame", listFrame, "-borderwidth", 2, "-relief", "ridge"});
  pack(tk, listFrame, {"-side", "top", "-fill", "both", "-expand", 1});
  tk.eval({"scrollbar", scrollbarY, "-orient", "vertical"});
  // The text and its scrollbar each need the other's path. Tk appends the position to the "set"
  // prefix, and the scrollbar appends its movement to "yview". The scrollbar's half is configured
  // afterwards, once the text exists.
  tk.eval({"text", eulaTextField, "-borderwidth", 0, "-wrap", "word", "-yscrollcommand",
           Word::list({scrollbarY, "set"})});
  configure(tk, scrollbarY, "-command", Word::list({eulaTextField, "yview"}));
  pack(tk, eulaTextField, {"-side", "left", "-fill", "both", "-expand", 1});
  pack(tk, scrollbarY, {"-side", "right", "-fill", "y"});

  std::ostream& out = console(ctx_);
  LicenseText license = getLicense(ctx_.installerDataPath, out);
  tk.eval({eulaTextField, "insert", "end", license.text});

  tk.eval({"frame", buttonFrame});
  pack(tk, buttonFrame, {"-side", "top", "-fill", "x"});
  // The check button writes 1 or 0 into this global Tcl variable, and acceptButtonPressed reads it
  // back. It starts at 0 to match the disabled Next button.
  checkBoxState = tk.newVariableName("checkBoxState");
  tk.setVar(checkBoxState, "0");
  tk.eval({"checkbutton", acceptButton, "-text", "I accept the terms of this license agreement.",
           "-variable", checkBoxState, "-command",
           tk.createCommand([this] { acceptButtonPressed(); })});
  pack(tk, acceptButton, {"-side", "left"});
  tk.eval({"button", eulaNextButton, "-text", "Next", "-state", "disabled", "-default", "active",
           "-command", tk.createCommand([this] { nextWindow(); })});
  pack(tk, eulaNextButton, {"-side", "right"});

  // A damaged licence is still shown (with replacement characters) and can
  // be accepted or the window closed; the user is told what is wrong.
  if (license.badUtf8Offset) {
    // Comes last because the box runs the event loop: by then the widgets and their commands are
    // all in place behind it.
    out << "Warning: license.txt is not valid UTF-8 text\n" << std::flush;
    showErrorDialogBox(*ctx_.dialogs, ctx_.messages->installerErrorTitle,
                       licenseNotUtf8Text(*license.badUtf8Offset, *ctx_.messages));
  }
}

void EulaWindow::acceptButtonPressed() {
  TkSession& tk = *ctx_.tk;
  // Tk updates the variable before it runs the button's command, so this is the new state.
  // Clearing the tick disables Next again.
  bool ticked = tk.getVar(checkBoxState) != "0";
  configure(tk, eulaNextButton, "-state", ticked ? "normal" : "disabled");
}

void EulaWindow::nextWindow() {
  // The licence window is only hidden; its widgets and commands remain until the root window is
  // destroyed.
  ctx_.tk->eval({"wm", "withdraw", top_});
  ctx_.tk->eval({"wm", "deiconify", ctx_.mayaTop});
}

// ---- chooser ----

Dialog::Dialog(WindowContext& context, std::string master) : ctx_(context) {
  // The master is the padding frame of MayaWindow, so for ".mayaWindow.padding" the frame is
  // ".mayaWindow.padding.dialog". Tk requires each parent to exist before its child is created.
  frame = master + ".dialog";
  label1 = frame + ".label1";
  label2 = frame + ".label2";
  listFrame = frame + ".listFrame";
  scrollbarY = listFrame + ".scrollbarY";
  scrollbarX = listFrame + ".scrollbarX";
  mayaList = listFrame + ".mayaList";
  buttonFrame = frame + ".buttonFrame";
  installButton = buttonFrame + ".installButton";
  otherButton = buttonFrame + ".otherButton";
}

void Dialog::build() {
  TkSession& tk = *ctx_.tk;
  tk.eval({"frame", frame});
  // Row i of the list box belongs to mayaListPaths[i]; the two are filled only together, in
  // addMayaInstallationToList.
  mayaListPaths.clear();
  tk.eval({"label", label1, "-text", ctx_.softwareName + " installer", "-pady", 10});
  pack(tk, label1, {"-side", "top"});
  tk.eval({"label", label2, "-text",
           "Please select the Maya installations for which you want to install " +
               ctx_.softwareName + ":",
           "-justify", "left", "-wraplength", 500});
  pack(tk, label2, {"-side", "top", "-fill", "both"});
  tk.eval({"frame", listFrame});
  pack(tk, listFrame, {"-side", "top", "-fill", "both", "-expand", 1});
  tk.eval({"scrollbar", scrollbarY, "-orient", "vertical"});
  tk.eval({"scrollbar", scrollbarX, "-orient", "horizontal"});
  // The chosen rows are not the X selection: another program taking that
  // must not clear them.
  tk.eval({"listbox", mayaList, "-selectmode", "multiple", "-exportselection", 0, "-yscrollcommand",
           Word::list({scrollbarY, "set"}), "-xscrollcommand", Word::list({scrollbarX, "set"})});
  configure(tk, scrollbarY, "-command", Word::list({mayaList, "yview"}));
  // The packer hands out space in the order of packing. Both scrollbars come before the list, so
  // they keep their place when the window gets small.
  pack(tk, scrollbarY, {"-side", "right", "-fill", "y"});
  configure(tk, scrollbarX, "-command", Word::list({mayaList, "xview"}));
  pack(tk, scrollbarX, {"-side", "bottom", "-fill", "x"});

  // A host search that fails is reported; the chooser still works, and
  // installations can be added by hand.
  displayErrors(ctx_.reporter(), "Dialog.populateMayaList", [this] { populateMayaList(); })();
  pack(tk, mayaList, {"-side", "top", "-fill", "both", "-expand", 1});
  // With no remembered selection, the first poll always sees a change and sets the Install button
  // to fit.
  mayaListCurrent.reset();

  tk.eval({"frame", buttonFrame});
  pack(tk, buttonFrame, {"-side", "bottom", "-fill", "x"});
  ErrorReporter reporter = ctx_.reporter();
  tk.eval({"button", installButton, "-text", "Install", "-state", "disabled", "-default",
           "active", "-command", tk.createCommand([this, reporter] {
             // Wrapped anew for each click, so a failure rethrown by install goes to the reporter
             // and does not leave the command as a Tcl error.
             displayErrors(reporter, "Dialog.install", [this] { install(); })();
           })});
  pack(tk, installButton, {"-side", "right"});
  tk.eval({"button", otherButton, "-text", "Add Other Maya Installation...", "-command",
           tk.createCommand([this] { addOtherMayaInstall(); })});
  pack(tk, otherButton, {"-side", "left"});
  poll();
}

void Dialog::addMayaInstallationToList(const std::string& directory) {
  // The row is inserted first; if that or the version text throws, no path is added and row
  // numbers still match mayaListPaths.
  ctx_.tk->eval({mayaList, "insert", "end",
                 "Maya " + mayaVersionDisplayStringFromPath(directory) + ": " + directory});
  mayaListPaths.push_back(directory);
}

void Dialog::populateMayaList() {
  // The search finishes before the first row is added, so a search that throws leaves the list
  // empty.
  for (const std::string& path : ctx_.findInstallations()) addMayaInstallationToList(path);
}

void Dialog::addOtherMayaInstall() {
  std::string directory = ctx_.dialogs->chooseFolder();
  // An empty path means the user cancelled the folder chooser, so no message is shown.
  if (directory.empty()) return;
  bool isHost = false;
  try {
    isHost = isMayaDirectory(directory);
  } catch (const std::exception&) {
    // A folder that cannot be read is told, not just logged.
    showErrorDialogBox(*ctx_.dialogs, ctx_.messages->installerErrorTitle,
                       "The directory:\n" + directory + "\ncannot be read:\n\n" +
                           errorText(std::current_exception()));
    return;
  }
  if (isHost) {
    addMayaInstallationToList(directory);
  } else {
    showErrorDialogBox(*ctx_.dialogs, ctx_.messages->installerErrorTitle,
                       notMayaDirectoryText(directory));
  }
}

// Tk returns the selected row numbers as a list of texts: "0 2" becomes {0, 2}, and no selection
// gives an empty vector.
std::vector<int> Dialog::currentSelection() {
  std::vector<int> rows;
  for (const std::string& s : ctx_.tk->evalList({mayaList, "curselection"}))
    rows.push_back(std::stoi(s));
  return rows;
}

void Dialog::poll() {
  std::vector<int> now = currentSelection();
  // An unset mayaListCurrent differs from every selection, even an empty one.
  if (!mayaListCurrent || *mayaListCurrent != now) {
    mayaListSelectionChanged(now);
    mayaListCurrent = now;
  }
  // Each run starts the next, so at most one poll is pending. The timer is bound to the frame and
  // is cancelled when the chooser is destroyed.
  ctx_.tk->after(100, frame, [this] { poll(); });
}

void Dialog::mayaListSelectionChanged(const std::vector<int>& now) {
  configure(*ctx_.tk, installButton, "-state", now.empty() ? "disabled" : "normal");
}

// Runs the whole install inside the button's command, so the event loop stands still unless
// something like a warning box runs it.
void Dialog::install() {
  TkSession& tk = *ctx_.tk;
  configure(tk, installButton, "-text", "Installing...");
  configure(tk, installButton, "-state", "disabled");
  // Draws the new label and the disabled button now, without handling user input; otherwise they
  // would not appear until the install is over.
  tk.eval({"update", "idletasks"});

  // The selection as it is now, not as the last poll saw it. The poll takes
  // it as seen, so it leaves the button alone while the install runs.
  std::vector<int> rows = currentSelection();
  mayaListCurrent = rows;
  std::vector<std::string> directories;
  // Turns rows into folders: with three paths, rows {0, 2} give the first and the third. A row
  // without a path is left out.
  for (int row : rows)
    if (row >= 0 && static_cast<size_t>(row) < mayaListPaths.size())
      directories.push_back(mayaListPaths[static_cast<size_t>(row)]);

  // Puts the label back and sets the button state on each way out, so the window can be used
  // again.
  auto restore = [&](bool enable) {
    // The user may have closed the program from inside a warning box.
    if (!tk.windowExists(installButton)) return;
    configure(tk, installButton, "-text", "Install");
    configure(tk, installButton, "-state", enable ? "normal" : "disabled");
  };
  if (directories.empty()) {
    // Nothing chosen: nothing to install, and never a success window.
    restore(false);
    return;
  }
  bool installed = false;
  try {
    installed = ctx_.doInstall(directories);
  } catch (...) {
    // A second failure while restoring the button is swallowed, so that the original exception is
    // the one rethrown and reported.
    try {
      restore(true);
    } catch (...) {
    }
    throw;
  }
  // The install can succeed although the user closed the program from a box on the way, and then
  // there is no window left to switch.
  if (installed && tk.alive()) {
    tk.eval({"wm", "withdraw", ctx_.mayaTop});
    tk.eval({"wm", "deiconify", ctx_.successTop});
  }
  restore(true);
}

// top is moved into top_ here, so top_ must be declared after paddingFrame and dialog: members are
// initialised in declaration order, and those two still read top.
MayaWindow::MayaWindow(WindowContext& context, std::string top)
    : paddingFrame(top + ".padding"), dialog(context, top + ".padding"), ctx_(context),
      top_(std::move(top)) {}

void MayaWindow::build() {
  TkSession& tk = *ctx_.tk;
  tk.eval({"frame", paddingFrame});
  pack(tk, paddingFrame, {"-padx", 10, "-pady", 10, "-fill", "both", "-expand", 1});
  // dialog.build creates dialog.frame inside paddingFrame, so it must run after the frame above
  // exists and before the pack below.
  dialog.build();
  pack(tk, dialog.frame, {"-fill", "both", "-expand", 1});
}

// ---- success window ----

SuccessWindow::SuccessWindow(WindowContext& context, std::string top)
    : ctx_(context), top_(std::move(top)) {
  paddingFrame = top_ + ".padding";
  titleLabel = paddingFrame + ".title";
  readMeLabel = paddingFrame + ".readMe";
  quitButton = paddingFrame + ".quit";
}

void SuccessWindow::build() {
  TkSession& tk = *ctx_.tk;
  tk.eval({"frame", paddingFrame});
  pack(tk, paddingFrame, {"-padx", 10, "-pady", 10, "-fill", "both", "-expand", 1});
  tk.eval({"label", titleLabel, "-text", "The installation completed successfully!", "-anchor",
           "w", "-pady", 10});
  pack(tk, titleLabel, {"-side", "top"});
  // Makes a bold copy of the label's own font. "font actual" lists every attribute, including a
  // -weight; the -weight bold added at the end wins because Tk applies options in order. "font
  // create" without a name returns a generated one, which the label then uses.
  std::vector<std::string> actual =
      tk.evalList({"font", "actual", tk.eval({titleLabel, "cget", "-font"})});
  std::vector<Word> create{"font", "create"};
  for (const std::string& a : actual) create.emplace_back(a);
  create.emplace_back("-weight");
  create.emplace_back("bold");
  configure(tk, titleLabel, "-font", tk.eval(create));

  // Without its text the window is still finished, so it can be quit.
  if (!ctx_.installerReadMeMessage) {
    // Reported directly and not thrown, because an exception would end the build before the Quit
    // button exists.
    ctx_.reporter().report(
        std::make_exception_ptr(MissingSettingError("installerReadMeMessage", "SuccessWindow")),
        "SuccessWindow");
  }
  tk.eval({"label", readMeLabel, "-text", ctx_.installerReadMeMessage.value_or(""), "-anchor",
           "w", "-justify", "left", "-wraplength", 500, "-font", Word::list({"system", 12})});
  pack(tk, readMeLabel, {"-side", "top"});
  // Runs the same command as the close box; it must already be in the context when this window is
  // built.
  tk.eval({"button", quitButton, "-text", "Quit", "-default", "active", "-command",
           ctx_.quitCommand});
  pack(tk, quitButton, {"-side", "top"});
}

}  // namespace installer
