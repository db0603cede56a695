// The settings reader: every syntax rule and escape, as a table of accepted
// texts (with the value worked out by hand) and a table of rejected ones
// (with the line that the message must name).
#include <gtest/gtest.h>

#include <cstdio>

#include "installer/errors.h"
#include "installer/messages.h"
#include "installer/settings.h"
#include "test_support.h"

using installer::SettingValue;

namespace {

// Canonical form: T:<text>, N:<number>, [a,b].
std::string render(const SettingValue& v) {
  // Each kind gets its own prefix so that a text and a number with the same characters cannot
  // compare equal: '2019' renders as T:2019 and 2019 as N:2019.
  switch (v.kind) {
    case SettingValue::Kind::Text:
      return "T:" + v.text;
    case SettingValue::Kind::Number: {
      char buf[64];
      // Seventeen significant digits are enough to tell any two doubles apart, while %g drops
      // trailing zeros, so 2019.0 prints as 2019 and 2013.5 stays 2013.5.
      std::snprintf(buf, sizeof buf, "N:%.17g", v.number);
      return buf;
    }
    case SettingValue::Kind::List: {
      std::string out = "[";
      // The comma goes before every item but the first, and nested lists recurse: [1, (2,), ()]
      // becomes [N:1,[N:2],[]].
      for (size_t i = 0; i < v.items.size(); ++i) out += (i ? "," : "") + render(v.items[i]);
      return out + "]";
    }
  }
  // Reached only when kind holds none of the three values; the switch has no default, and the
  // function must still return something.
  return "?";
}

// One row of the table. The name becomes part of the test's name, so it has to be unique and made
// of letters and digits, as GoogleTest requires.
struct Accepted {
  const char* name;
  const char* text;
  const char* expected;  // render() of x
};

class SettingsAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(SettingsAccepts, ReadsTheValue) {
  // The whole text is parsed, so a row may hold other assignments around x, as the repeated-name
  // and line-end rows do; only x is compared.
  auto all = installer::parseSettingsAssignments(GetParam().text, "installer-info.py");
  // Asserted before at("x") is used, which would throw if the name were absent.
  ASSERT_EQ(all.count("x"), 1u);
  EXPECT_EQ(render(all.at("x")), GetParam().expected);
}

// The rows pin down cases that are easy to get wrong. Unknown escapes keep their backslash, so \q
// stays two characters. Leading zeros do not mean octal: 02019 is 2019. Brackets around one value
// are only grouping, so ('a') is a text, while the comma in (2,) makes a list. CRLF inside a
// triple-quoted text becomes a single newline. The name without a trailing newline and the last of
// two assignments to one name are covered too.
INSTANTIATE_TEST_SUITE_P(
    Syntax, SettingsAccepts,
    ::testing::Values(
        Accepted{"SingleQuotes", "x = 'abc'\n", "T:abc"},
        Accepted{"DoubleQuotes", "x = \"abc\"", "T:abc"},
        Accepted{"UnicodePrefix", "x = u'abc'\n", "T:abc"},
        Accepted{"AdjacentLiteralsJoined", "x = 'a' \"b\" u'c'\n", "T:abc"},
        Accepted{"AdjacentLiteralsInParensOverLines", "x = (\n  'one '\n  # note\n  \"two\"\n)\n",
                 "T:one two"},
        Accepted{"BackslashContinuation", "x = 'a' \\\n    'b'\n", "T:ab"},
        Accepted{"TripleQuotedSpansLines", "x = '''a\nb'''\n", "T:a\nb"},
        Accepted{"TripleDoubleHoldsQuotes", "x = \"\"\"a'b\"c\"\"\"\n", "T:a'b\"c"},
        Accepted{"SimpleEscapes", "x = '\\n\\t\\r\\\\\\'\\\"'\n", "T:\n\t\r\\'\""},
        Accepted{"HexAndUnicodeEscapes", "x = '\\x41\\u00e9\\u20AC'\n", "T:A\xC3\xA9\xE2\x82\xAC"},
        Accepted{"BackslashNewlineInsideText", "x = 'ab\\\ncd'\n", "T:abcd"},
        Accepted{"OtherBackslashPairsStay", "x = '\\q\\0\\a'\n", "T:\\q\\0\\a"},
        Accepted{"HashInsideTextIsText", "x = '#not a comment' # a comment\n",
                 "T:#not a comment"},
        Accepted{"Utf8PassesThrough", "x = 'Qu\xC3\xA4rlin'\n", "T:Qu\xC3\xA4rlin"},
        Accepted{"WholeNumber", "x = 2019\n", "N:2019"},
        Accepted{"DecimalNumber", "x = 2013.5\n", "N:2013.5"},
        Accepted{"NegativeNumber", "x=-1.25", "N:-1.25"},
        Accepted{"NumberWithTrailingPoint", "x = 2019.\n", "N:2019"},
        Accepted{"LeadingZerosAreDecimal", "x = [02019, -007.5, 00]\n", "[N:2019,N:-7.5,N:0]"},
        Accepted{"MixedList", "x = [1, 'a', (2,), ()]\n", "[N:1,T:a,[N:2],[]]"},
        Accepted{"TrailingComma", "x = ['a', 'b',]\n", "[T:a,T:b]"},
        Accepted{"ParenthesisedSingleValueIsTheValue", "x = ('a')\n", "T:a"},
        Accepted{"ListOverLinesWithComments", "x = [\n  2019,  # first\n\n  2020\n]\n",
                 "[N:2019,N:2020]"},
        Accepted{"CommentsAndBlankLines", "# top\n\n   # indented comment\n\nx = 1 # tail\n\n",
                 "N:1"},
        Accepted{"CrLfLineEnds", "y = 1\r\nx = '''b\r\nc'''\r\n", "T:b\nc"},
        Accepted{"RepeatedNameKeepsTheLast", "x = 1\nother = 'z'\nx = 2\n", "N:2"}),
    [](const auto& info) { return std::string(info.param.name); });

// One rejected text. The line counts from 1, and the problem is only a fragment, so the rest of
// the wording may change without touching the table.
struct Rejected {
  const char* name;
  const char* text;
  int line;
  const char* problem;  // part of the message
};

class SettingsRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(SettingsRejects, NamesTheLineAndTheProblem) {
  try {
    installer::parseSettingsAssignments(GetParam().text, "installer-info.py");
    // Reached only if the parser returns normally, which is itself the failure.
    FAIL() << "accepted";
  } catch (const installer::SettingsError& e) {
    std::string expectedStart = "installer-info.py, line " + std::to_string(GetParam().line) + ": ";
    // rfind with position 0 can match only at the start, so this is a prefix test: the message
    // must open with the given file name and line.
    EXPECT_EQ(e.message().rfind(expectedStart, 0), 0u) << e.message();
    EXPECT_NE(e.message().find(GetParam().problem), std::string::npos) << e.message();
    // This kind is the word that a failure trace puts before the message, as the diagnostic test
    // at the end of the file expects.
    EXPECT_EQ(e.kind(), "SettingsError");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, SettingsRejects,
    ::testing::Values(
        Rejected{"FunctionCall", "a = 1\nsoftwareName = f('x')\n", 2, "function call"},
        Rejected{"CallStatement", "print('x')\n", 1, "function call"},
        Rejected{"NameAsValue", "x = y\n", 1, "not a literal value"},
        Rejected{"TrueIsNotALiteral", "x = True\n", 1, "not a literal value"},
        Rejected{"Operator", "x = 1 + 2\n", 1, "'+'"},
        Rejected{"MethodCallOnText", "x = 'a'.upper()\n", 1, "'.'"},
        Rejected{"ImportStatement", "import os\n", 1, "expected '='"},
        Rejected{"TwoStatementsOnALine", "x = 1; y = 2\n", 1, "one statement per line"},
        Rejected{"ChainedAssignment", "x = 1 = 2\n", 1, "one name"},
        Rejected{"Indentation", "x = 1\n  y = 2\n", 2, "indentation"},
        Rejected{"TextNotClosedOnItsLine", "x = 'abc\ny = 1\n", 1, "not closed"},
        Rejected{"TripleTextNeverClosed", "x = 1\ny = '''abc\n\n", 2, "never closed"},
        Rejected{"BracketNeverClosed", "x = [1,\n 2\n", 1, "never closed"},
        Rejected{"MissingValue", "x = 1\ny = \n", 2, "expected a value"},
        Rejected{"MissingValueAtEnd", "x =", 1, "expected a value"},
        Rejected{"DictIsNotAllowed", "x = 1\n\n\nz = {}\n", 4, "expected a value"},
        Rejected{"MissingComma", "x = [1 2]\n", 1, "expected ','"},
        Rejected{"LoneComma", "x = (,)\n", 1, "expected a value"},
        Rejected{"ShortHexEscape", "x = '\\x4'\n", 1, "hexadecimal"},
        Rejected{"ShortUnicodeEscape", "x = '\\u12g4'\n", 1, "hexadecimal"},
        Rejected{"SurrogateEscape", "x = '\\ud800'\n", 1, "surrogate"},
        Rejected{"Exponent", "x = 1e5\n", 1, "malformed number"},
        Rejected{"TwoPoints", "x = 1.2.3\n", 1, "malformed number"},
        Rejected{"CapitalUnicodePrefix", "x = U'abc'\n", 1, "not a literal value"},
        Rejected{"CapitalPrefixAfterALiteral", "x = 'a' U'b'\n", 1, "'U'"},
        Rejected{"MinusBeforeText", "x = -'a'\n", 1, "minus"},
        Rejected{"NameStartsWithDigit", "1x = 2\n", 1, "digit"},
        Rejected{"StrayBackslash", "x = 5 \\ y\n", 1, "backslash"},
        Rejected{"InvalidUtf8", "x = 1\ny = '\xff'\n", 2, "UTF-8"},
        Rejected{"LoneCarriageReturn", "x = 'a'\ry = 1\n", 1, "carriage return"},
        Rejected{"DeepNesting",
                 "x = [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", 1,
                 "nested too deeply"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsReader, TakesTheSixSettings) {
  installer_test::TempTree tree;
  // The text mixes forms on purpose: a name set twice, a u prefix, a one-item tuple, a trailing
  // comma, and a message split into two literals that must join without an added space. The
  // unknown name at the end must be ignored and not rejected.
  std::string path = tree.file("installer-info.py",
                               "# Quarlin installer settings\n"
                               "softwareName = 'Old name'\n"
                               "softwareName = u\"Quarlin\"\n"
                               "supportedMayaVersions = [2019, 2013.5]\n"
                               "supportedMayaPythonVersions = ('2.7',)\n"
                               "requiredInstallationDirectories = ['plug-ins', 'icons',]\n"
                               "deletableDirectories = ['quarlin']\n"
                               "installerReadMeMessage = ('Restart Maya, '\n"
                               "                          'then load the plug-in.')\n"
                               "unrelated = [1, 'two']\n");
  installer::InstallerSettings s = installer::readSettingsFile(path);
  EXPECT_EQ(s.softwareName, "Quarlin");
  // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
  // inside the braces.
  EXPECT_EQ(s.supportedMayaVersions, (std::vector<double>{2019.0, 2013.5}));
  EXPECT_EQ(s.supportedMayaPythonVersions, (std::vector<std::string>{"2.7"}));
  EXPECT_EQ(s.requiredInstallationDirectories, (std::vector<std::string>{"plug-ins", "icons"}));
  EXPECT_EQ(s.deletableDirectories, (std::vector<std::string>{"quarlin"}));
  EXPECT_EQ(s.installerReadMeMessage, "Restart Maya, then load the plug-in.");
}

TEST(SettingsReader, AbsentSettingsStayAbsent) {
  installer::InstallerSettings s = installer::readSettingsText("softwareName = 'Q'\n", "f");
  EXPECT_EQ(s.softwareName, "Q");
  // These fields are optionals, so this tests that no value was set, which differs from a setting
  // given as an empty list.
  EXPECT_FALSE(s.supportedMayaVersions);
  EXPECT_FALSE(s.deletableDirectories);
  EXPECT_FALSE(s.installerReadMeMessage);
}

TEST(SettingsReader, RejectsASettingOfTheWrongKindAtItsLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"a = 1\nsoftwareName = 5\n", "f, line 2: softwareName must be a text"},
      {"supportedMayaVersions = [2019,\n '2020']\n", "f, line 2: supportedMayaVersions must be a list of numbers"},
      {"deletableDirectories = 'quarlin'\n", "f, line 1: deletableDirectories must be a list of texts"},
      {"installerReadMeMessage = ['a']\n", "f, line 1: installerReadMeMessage must be a text"},
  };
  for (const Case& c : cases) {
    try {
      installer::readSettingsText(c.text, "f");
      // Records the failure and goes on, so one wrongly accepted text does not hide the results of
      // the remaining cases.
      ADD_FAILURE() << c.text;
    } catch (const installer::SettingsError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(SettingsReader, ListsNestUpToTheCapOfSixtyFour) {
  struct Case {
    char open, close;
  } cases[] = {{'[', ']'}, {'(', ')'}};
  for (const Case& c : cases) {
    // Builds that many opening brackets followed by as many closing ones, so nested(2) gives x =
    // [[]] for the square pair.
    auto nested = [&](int depth) {
      return "x = " + std::string(depth, c.open) + std::string(depth, c.close) + "\n";
    };
    auto all = installer::parseSettingsAssignments(nested(64), "f");
    // Only square brackets are counted in the result. Round ones around a single value are just
    // grouping, so (()) yields one empty list and its depth cannot be seen in the value; for them
    // the test shows only that 64 levels parse.
    if (c.open == '[') {
      const SettingValue* v = &all.at("x");
      int levels = 1;
      // Follows the first item down until a list is empty. The count starts at 1 for the outermost
      // list, so [[]] would give 2.
      for (; !v->items.empty(); v = &v->items[0]) ++levels;
      EXPECT_EQ(levels, 64);
    }
    try {
      // One level past the cap, with every bracket properly closed, so depth is the only reason
      // left to reject it.
      installer::parseSettingsAssignments(nested(65), "f");
      ADD_FAILURE() << "65 levels of " << c.open << " accepted";
    } catch (const installer::SettingsError& e) {
      EXPECT_NE(e.message().find("nested too deeply"), std::string::npos) << e.message();
    }
  }
}

TEST(SettingsReader, FileOfSixteenMebibytesIsReadOneByteMoreIsNot) {
  // 16 shifted left by 20 bits is 16,777,216 bytes.
  const size_t cap = size_t{16} << 20;
  installer_test::TempTree tree;
  std::string text = "softwareName = 'Q'\n# ";
  // Pads a comment line up to the exact cap. The text so far is 21 bytes and one is kept for the
  // newline, so 16,777,194 letters are added.
  text += std::string(cap - text.size() - 1, 'a') + "\n";
  ASSERT_EQ(text.size(), cap);
  EXPECT_EQ(installer::readSettingsFile(tree.file("at_cap.py", text)).softwareName, "Q");
  // Turns the final newline into a letter and appends a new one, which makes the file exactly one
  // byte longer while its content stays valid.
  text.back() = 'a';
  text += "\n";
  const std::string over = tree.file("over_cap.py", text);
  try {
    installer::readSettingsFile(over);
    FAIL() << "a file one byte over 16 MiB was read";
  } catch (const installer::SettingsError& e) {
    // The size applies to the file as a whole, so this message has the path but no line number.
    EXPECT_EQ(e.message(), over + ": the settings file is larger than 16 MiB");
  }
}

TEST(SettingsReader, FileThatCannotBeReadIsAFileSystemError) {
  installer_test::TempTree tree;
  EXPECT_THROW(installer::readSettingsFile(tree.path("missing.py")), installer::FileSystemError);
  // A folder now stands where the file is expected: the path exists but cannot be read as a file,
  // and the error must still name it.
  tree.dir("installer-info.py");
  try {
    installer::readSettingsFile(tree.path("installer-info.py"));
    FAIL();
  } catch (const installer::FileSystemError& e) {
    EXPECT_NE(e.message().find(tree.path("installer-info.py")), std::string::npos);
  }
}

TEST(SettingsReader, SyntaxErrorInAFileNamesItsPathAndLine) {
  installer_test::TempTree tree;
  std::string path = tree.file("installer-info.py", "softwareName = 'Q'\n\nx = os.getcwd()\n");
  try {
    installer::readSettingsFile(path);
    FAIL();
  } catch (const installer::SettingsError& e) {
    EXPECT_EQ(e.message().rfind(path + ", line 3: ", 0), 0u) << e.message();
  }
}

}  // namespace

namespace {

TEST(SettingsReader, FunctionCallDiagnosticFillsTextB) {
  installer_test::TempTree tree;
  std::string path = tree.file("installer-info.py", "softwareName = 'Q'\nx = open('/etc/passwd')\n");
  std::string diagnostic;
  try {
    installer::readSettingsFile(path);
  } catch (...) {
    // The exception is fetched inside the handler, because std::current_exception returns null
    // once no exception is being handled.
    diagnostic = installer::failureTrace(std::current_exception(), "reading " + path);
  }
  std::string text = installer::settingsUnreadableText("help@example.com").fill({diagnostic});
  // The argument of the call is not repeated: open('/etc/passwd') is shown as open(...).
  std::string lastLine =
      "SettingsError: " + path + ", line 2: a function call is not allowed: open(...)";
  // Compares the tail of the filled text, so the diagnostic must be the very last thing the user
  // reads.
  EXPECT_EQ(text.substr(text.size() - lastLine.size()), lastLine);
  EXPECT_NE(text.find("corrupted and cannot be loaded"), std::string::npos);
}

}  // namespace
