// Console lines reach standard output as they are written: when output is
// not a terminal it is buffered, so a line left unflushed would show only
// when the program ends, long after the box it explains.
#include <gtest/gtest.h>

#include <functional>
#include <streambuf>

#include "installer/elevation.h"
#include "installer/install.h"
#include "installer/startup.h"
#include "installer/windows.h"
#include "test_support.h"

using installer_test::TempTree;

namespace {

// A console that knows how much of what was written has been flushed.
class FlushRecorder : public std::streambuf {
 public:
  // True when nothing was appended since the last sync(). It also holds for an empty console, so
  // the test checks separately that text was written.
  bool allFlushed() const { return flushed_ == text_.size(); }
  const std::string& text() const { return text_; }

 protected:
  // No put area is ever set, so each character arrives here and text_ grows at once. An eof
  // argument adds nothing but must still return a value other than eof, which the stream would
  // take as failure.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) text_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  // Reached when the stream is flushed. After "ab\n" without a flush, text_ holds 3 characters and
  // flushed_ is 0; a flush makes both 3. Returning 0 reports success.
  int sync() override {
    flushed_ = text_.size();
    return 0;
  }

 private:
  std::string text_;
  size_t flushed_ = 0;
};

// Warning boxes that check the console is flushed whenever one comes up.
struct CheckingDialogs : installer_test::RecordingDialogs {
  // Not owned, and null until the test body sets it, which must happen before the first box comes
  // up.
  const FlushRecorder* console = nullptr;
  void showWarning(const std::string& title, const std::string& text) override {
    EXPECT_TRUE(console->allFlushed()) << "a box came up with unflushed console text:\n" << console->text();
    // The base class still records the box, so cases can count dialogs.warnings afterwards.
    RecordingDialogs::showWarning(title, text);
  }
};

struct ConsoleCase {
  const char* name;
  // Writes console lines to out; boxes go to dialogs.
  std::function<void(std::ostream& out, CheckingDialogs& dialogs, const TempTree& tree)> run;
};

// Lets the framework print a case by name instead of as raw bytes. It is found by
// argument-dependent lookup, so it must stay in the namespace of ConsoleCase.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleLines : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleLines, AreFlushedAsWritten) {
  TempTree tree;
  FlushRecorder recorder;
  // The stream only borrows the recorder, which is declared first and so outlives it.
  std::ostream out(&recorder);
  CheckingDialogs dialogs;
  dialogs.console = &recorder;
  GetParam().run(out, dialogs, tree);
  // Guards against a case that writes nothing, for which the flush check would pass trivially.
  EXPECT_FALSE(recorder.text().empty());
  // Covers lines written after the last box, and the cases that show no box.
  EXPECT_TRUE(recorder.allFlushed()) << recorder.text();
}

// The context keeps pointers to the dialogs, messages and stream, so all three must outlive it.
installer::InstallContext installContext(std::ostream& out, installer::UserDialogs& dialogs,
                                         const installer::Messages& messages, const TempTree& tree) {
  installer::InstallContext c;
  c.installerDataPath = tree.path("InstallerData");
  c.locations = {{}, tree.path("Shared/maya")};
  c.rules.deletableDirectories = std::vector<std::string>{};
  c.dialogs = &dialogs;
  c.messages = &messages;
  c.out = &out;
  return c;
}

// At namespace scope because the case lambdas capture nothing and the contexts store its address.
const installer::Messages kMessages = installer::buildMessages("Q", "a@b");

INSTANTIATE_TEST_SUITE_P(
    Writers, ConsoleLines,
    ::testing::Values(
        ConsoleCase{"ProbeProblems",
                    [](std::ostream& out, CheckingDialogs& dialogs, const TempTree& tree) {
                      tree.file("InstallerData/plug-ins/a.bundle", "new");
                      tree.file("InstallerData/plug-ins/b.bundle", "new");
                      tree.file("Shared/maya/2019/plug-ins/a.bundle", "old");
                      tree.file("Shared/maya/2019/plug-ins/b.bundle", "old");
                      std::string host = installer_test::makeHost(tree, "hosts/maya2019");
                      installer::InstallContext c = installContext(out, dialogs, kMessages, tree);
                      // Refuses every path containing ".bundle". Both a.bundle and b.bundle exist
                      // in the data and in the shared folder, so there are two problems, yet a
                      // single box is expected.
                      c.access = [](const std::string& p) { return p.find(".bundle") == std::string::npos; };
                      EXPECT_FALSE(installer::doInstall(c, {host}));
                      EXPECT_EQ(dialogs.warnings.size(), 1u);
                    }},
        ConsoleCase{"CopyFailureTrace",
                    [](std::ostream& out, CheckingDialogs& dialogs, const TempTree& tree) {
                      // The link's target does not exist, so the failure comes from copying and
                      // needs no access hook.
                      tree.link("InstallerData/icons/broken.png", tree.path("nowhere"));
                      std::string host = installer_test::makeHost(tree, "hosts/maya2019");
                      EXPECT_FALSE(installer::doInstall(installContext(out, dialogs, kMessages, tree), {host}));
                      EXPECT_EQ(dialogs.warnings.size(), 1u);
                    }},
        ConsoleCase{"UnexpectedErrorTrace",
                    [](std::ostream& out, CheckingDialogs& dialogs, const TempTree&) {
                      // Calls the reporter directly with a ready-made exception, so no
                      // installation has to fail first.
                      installer::ErrorReporter{&dialogs, &kMessages, &out}.report(
                          std::make_exception_ptr(installer::InstallerError("broke")), "here");
                    }},
        ConsoleCase{"DataCheck",
                    [](std::ostream& out, CheckingDialogs&, const TempTree& tree) {
                      installer::InstallerSettings s;
                      // The fresh tree has no such directory, so the check must return false.
                      s.requiredInstallationDirectories = std::vector<std::string>{"plug-ins"};
                      s.supportedMayaPythonVersions = std::vector<std::string>{};
                      EXPECT_FALSE(installer::checkExistenceOfInstallationFiles(tree.root(), s, out));
                    }},
        ConsoleCase{"MissingLicence",
                    [](std::ostream& out, CheckingDialogs&, const TempTree& tree) {
                      // The tree holds no licence and the result is ignored; only the console text
                      // matters here.
                      installer::getLicense(tree.root(), out);
                    }},
        ConsoleCase{"Elevation",
                    [](std::ostream& out, CheckingDialogs&, const TempTree&) {
                      installer::ElevationHooks h;
                      h.argv0 = "/A/installer";
                      h.scriptRunner = "/usr/bin/osascript";
                      // A user id other than 0, so the process does not appear to run as root.
                      h.userId = [] { return 501u; };
                      h.currentFolder = [] { return std::string("/"); };
                      h.out = &out;
                      // The cast is valid because the test body builds this stream on a
                      // FlushRecorder.
                      auto* recorder = static_cast<FlushRecorder*>(out.rdbuf());
                      // The line must be out before the prompt's runner starts.
                      h.launch = [recorder](const std::vector<std::string>&) {
                        EXPECT_TRUE(recorder->allFlushed());
                      };
                      // Replaces the real exit, which would end the test program before the final
                      // checks.
                      h.exitProcess = [](int) {};
                      installer::macOSElevation(h);
                    }}),
    [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

}  // namespace
