/*
 * Reads the settings file as data, by recursive descent over a checked copy of its text.
 * readSettingsFile() loads the bytes, readSettingsText() has Parser turn them into a map of names
 * to values, and the typed helpers then pick out the known settings and check their kinds. Parsing
 * stops at the first problem by throwing, so a caller gets complete settings or none. Each value
 * carries its starting line, which lets a wrong kind be reported by line after parsing has
 * finished.
 */
#include "installer/settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installer/errors.h"

namespace installer {
namespace {

// Bounds the recursion between parseValue() and parseList(), and with it the stack that a deeply
// bracketed file can use.
constexpr int kMaxNesting = 64;
constexpr size_t kMaxFileSize = 16u << 20;

// Names are ASCII only; bytes of multi-byte characters match none of these ranges.
bool isNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Handles code points up to 0xFFFF, which is enough because an escape has at most four hexadecimal
// digits. Example: 0xE9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Describes a character for an error message.
std::string shown(char c) {
  // Made unsigned first, so bytes from 0x80 up are not negative in the comparison and the
  // hexadecimal output. Spaces, control characters and non-ASCII bytes are shown as numbers: a tab
  // becomes "byte 0x09".
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "byte 0x%02X", u);
  return buf;
}

// Recursive-descent parser over text_, with pos_ as the cursor and line_ as the line it stands on.
// Both move together through advance(); code that sets pos_ directly must restore line_ too. A
// parser is meant for one run(), since the cursor is not reset.
class Parser {
 public:
  // source_ is set before normalise() runs because fail() puts it into its message.
  Parser(std::string_view text, const std::string& source) : source_(source) {
    normalise(text);
  }

  // Each pass handles one blank line, comment or statement. parseStatement() stops at a newline, a
  // '#' or the end, so a comment after a value is taken up by the next pass.
  std::map<std::string, SettingValue> run() {
    std::map<std::string, SettingValue> result;
    while (true) {
      // Blank lines, comment lines and the end of the file.
      size_t lineStart = pos_;
      skipBlanks();
      if (atEnd()) break;
      if (peek() == '#') { skipComment(); }
      if (atEnd()) break;
      if (peek() == '\n') { advance(); continue; }
      // Blanks were skipped since the start of the pass, so the statement is indented. Blank and
      // comment lines may be indented, as they were dealt with above.
      if (pos_ != lineStart) fail(line_, "unexpected indentation before the statement");
      parseStatement(result);
    }
    return result;
  }

 private:
  // CR LF becomes LF; a lone CR, a NUL or invalid UTF-8 is refused.
  void normalise(std::string_view in) {
    // Lines are counted separately here because line_ belongs to the cursor and must still be 1
    // when parsing begins.
    text_.reserve(in.size());
    int line = 1;
    for (size_t i = 0; i < in.size();) {
      unsigned char c = static_cast<unsigned char>(in[i]);
      if (c == '\r') {
        // Drops only the CR; the LF is handled by the next round, which also counts the line.
        if (i + 1 < in.size() && in[i + 1] == '\n') { ++i; continue; }
        fail(line, "a carriage return that does not end a line");
      }
      if (c == 0) fail(line, "the file holds a NUL character");
      if (c == '\n') ++line;
      if (c < 0x80) { text_ += static_cast<char>(c); ++i; continue; }
      size_t len; unsigned cp;
      // The lead byte gives the sequence length and the top bits of the code point; each
      // continuation byte then adds six bits.
      if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
      else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
      else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
      else fail(line, "the file is not valid UTF-8 text");
      if (i + len > in.size()) fail(line, "the file is not valid UTF-8 text");
      for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(in[i + k]);
        if ((cc & 0xC0) != 0x80) fail(line, "the file is not valid UTF-8 text");
        cp = (cp << 6) | (cc & 0x3F);
      }
      static const unsigned kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      // Refuses code points written in more bytes than needed, those above the Unicode range, and
      // surrogates. Example: the bytes C1 BF decode to 0x7F, which is below the two-byte minimum
      // of 0x80.
      if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        fail(line, "the file is not valid UTF-8 text");
      text_.append(in.data() + i, len);
      i += len;
    }
  }

  [[noreturn]] void fail(int line, const std::string& problem) const {
    throw SettingsError(source_ + ", line " + std::to_string(line) + ": " + problem,
                        "readSettings");
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  // Returns NUL past the end, so callers can look ahead without a bounds check. It cannot be
  // confused with content, since normalise() refuses NUL characters.
  char peek(size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  // Does not check for the end; callers must know that a character is left.
  char advance() {
    char c = text_[pos_++];
    if (c == '\n') ++line_;
    return c;
  }

  void skipBlanks() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\f')) advance();
  }
  void skipComment() {
    while (!atEnd() && peek() != '\n') advance();
  }
  // Space that may stand between tokens: within a line (with backslash
  // continuations) or, inside brackets, across lines and comments.
  void skipSpace(bool multiline) {
    while (!atEnd()) {
      char c = peek();
      if (c == ' ' || c == '\t' || c == '\f') { advance(); continue; }
      if (c == '\\') {
        // Consumes the backslash and the newline, so a statement continues on the next line even
        // outside brackets.
        if (peek(1) == '\n') { advance(); advance(); continue; }
        fail(line_, "a backslash outside a text must end the line");
      }
      if (multiline && c == '\n') { advance(); continue; }
      if (multiline && c == '#') { skipComment(); continue; }
      break;
    }
  }

  std::string readName() {
    size_t start = pos_;
    while (!atEnd() && isNameChar(peek())) advance();
    return std::string(text_.substr(start, pos_ - start));
  }

  void parseStatement(std::map<std::string, SettingValue>& result) {
    // Kept because a backslash continuation can move line_ on before a missing '=' is noticed.
    int statementLine = line_;
    if (!isNameStart(peek())) {
      if (isDigit(peek())) fail(line_, "a name cannot begin with a digit");
      fail(line_, "expected a setting name, found " + shown(peek()));
    }
    std::string name = readName();
    // A name of just u directly before a quote is the prefix of a text, so this gets its own
    // message instead of a complaint about '='.
    if (name == "u" && (peek() == '\'' || peek() == '"'))
      fail(statementLine, "expected an assignment, found a text");
    skipSpace(false);
    if (peek() == '(') fail(line_, "a function call is not allowed: " + name + "(...)");
    // A second '=' would make this a comparison, not an assignment.
    if (peek() != '=' || peek(1) == '=') {
      if (atEnd() || peek() == '\n' || peek() == '#')
        fail(statementLine, "expected '=' after " + name);
      fail(line_, "expected '=' after " + name + ", found " + shown(peek()));
    }
    advance();
    SettingValue value = parseValue(0);
    skipSpace(false);
    // Only the end of the line, a comment or the end of the file may follow. The checks inside
    // merely choose a clearer message for common cases.
    if (!atEnd() && peek() != '\n' && peek() != '#') {
      if (peek() == '=') fail(line_, "only one name may be assigned per statement");
      if (peek() == ';') fail(line_, "only one statement per line is allowed");
      if (peek() == '(') fail(line_, "a call is not allowed");
      fail(line_, "unexpected " + shown(peek()) + " after the value (only literal values are allowed)");
    }
    // Assigning through [] lets a repeated name overwrite its earlier value.
    result[name] = std::move(value);
  }

  // depth is the number of brackets open around the value. At 0 the value must begin on the
  // statement's line or a backslash continuation of it; above 0, newlines and comments may come
  // before it.
  SettingValue parseValue(int depth) {
    bool multiline = depth > 0;
    skipSpace(multiline);
    SettingValue v;
    v.line = line_;
    if (atEnd()) fail(line_, "expected a value at the end of the file");
    char c = peek();
    if (c == '\'' || c == '"' ||
        (c == 'u' && (peek(1) == '\'' || peek(1) == '"'))) {
      v.kind = SettingValue::Kind::Text;
      // Joins adjacent literals: 'ab' "cd" gives abcd. Inside brackets they may stand on separate
      // lines, so a comma left out between two texts in a list yields one item, not an error.
      while (true) {
        v.text += parseText();
        size_t save = pos_;
        int saveLine = line_;
        skipSpace(multiline);
        char n = peek();
        if (n == '\'' || n == '"' ||
            (n == 'u' && (peek(1) == '\'' || peek(1) == '"')))
          continue;
        // No further literal follows, so the look-ahead is undone. Position and line go back
        // together, or later errors would name the wrong line.
        pos_ = save;
        line_ = saveLine;
        break;
      }
      return v;
    }
    if (c == '-' || isDigit(c)) {
      v.kind = SettingValue::Kind::Number;
      v.number = parseNumber();
      return v;
    }
    if (c == '[' || c == '(') return parseList(depth);
    if (isNameStart(c)) {
      // A bare word is never a value; it is read whole so that the message can quote it, and tell
      // a call from a name.
      std::string name = readName();
      skipSpace(multiline);
      if (peek() == '(') fail(line_, "a function call is not allowed: " + name + "(...)");
      fail(v.line, "'" + name + "' is not a literal value (names, True, False and None are not allowed)");
    }
    if (c == '\n') fail(line_, "expected a value after '='");
    fail(line_, "expected a value, found " + shown(c));
  }

  // Accepts an optional minus, digits, and a point with or without digits after it, so "2013." is
  // valid but ".5" is not.
  double parseNumber() {
    int startLine = line_;
    size_t start = pos_;
    if (peek() == '-') advance();
    if (!isDigit(peek())) fail(startLine, "a minus sign must be followed by digits");
    while (isDigit(peek())) advance();
    if (peek() == '.') {
      advance();
      while (isDigit(peek())) advance();
    }
    // Catches what would otherwise be left over after the digits, such as 1e5, 0x10, 12abc or
    // 1.2.3.
    if (isNameChar(peek()) || peek() == '.')
      fail(startLine, "malformed number (only digits with at most one point are allowed)");
    std::string digits(text_.substr(start, pos_ - start));
    double value = std::strtod(digits.c_str(), nullptr);
    // A long enough run of digits overflows to infinity in strtod and is refused here.
    if (!std::isfinite(value)) fail(startLine, "number out of range: " + digits);
    return value;
  }

  SettingValue parseList(int depth) {
    // The outermost list has depth 0, so 64 nested lists are accepted and the 65th is refused.
    if (depth + 1 > kMaxNesting) fail(line_, "lists are nested too deeply");
    SettingValue list;
    list.kind = SettingValue::Kind::List;
    list.line = line_;
    // An unclosed bracket is noticed only at the end of the file, so the error names the line
    // where it was opened.
    int openLine = line_;
    char open = advance();
    char close = open == '[' ? ']' : ')';
    bool comma = false;
    while (true) {
      skipSpace(true);
      if (atEnd())
        fail(openLine, std::string("the '") + open + "' opened on this line is never closed");
      // Reached directly after the opening bracket or a comma, which is how empty lists and
      // trailing commas are accepted. A comma with no value before it fails in parseValue().
      if (peek() == close) { advance(); break; }
      list.items.push_back(parseValue(depth + 1));
      skipSpace(true);
      if (atEnd())
        fail(openLine, std::string("the '") + open + "' opened on this line is never closed");
      if (peek() == ',') { advance(); comma = true; continue; }
      if (peek() == close) { advance(); break; }
      fail(line_, std::string("expected ',' or '") + close + "', found " + shown(peek()));
    }
    // Round brackets around one value without a comma only group it: (5) is the number 5, while
    // (5,), [5] and () are lists. The value returned keeps its own line, not that of the bracket.
    if (open == '(' && !comma && list.items.size() == 1) {
      SettingValue single = std::move(list.items[0]);
      return single;
    }
    return list;
  }

  // Reads one literal, from the optional u prefix to the closing quote. Callers must have seen a
  // quote, or a u followed by one, at the cursor.
  std::string parseText() {
    int startLine = line_;
    if (peek() == 'u') advance();
    char q = advance();
    // The opening quote is already consumed, so two more mean a triple-quoted text. In '' only one
    // more follows; the loop then closes at once with an empty text.
    bool triple = peek() == q && peek(1) == q;
    if (triple) { advance(); advance(); }
    std::string out;
    while (true) {
      if (atEnd()) fail(startLine, "the text begun on this line is never closed");
      char c = peek();
      // Inside a triple-quoted text one or two quotes in a row are ordinary content; only three
      // end it.
      if (c == q && (!triple || (peek(1) == q && peek(2) == q))) {
        advance();
        if (triple) { advance(); advance(); }
        return out;
      }
      if (c == '\n' && !triple)
        fail(startLine, "the text begun on this line is not closed on it");
      if (c != '\\') { out += advance(); continue; }
      advance();
      if (atEnd()) fail(startLine, "the text begun on this line is never closed");
      char e = advance();
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        case '\'': out += '\''; break;
        case '"': out += '"'; break;
        // An escaped newline adds nothing, so a text in single quotes can continue on the next
        // line too.
        case '\n': break;
        case 'x':
        case 'u': {
          int count = e == 'x' ? 2 : 4;
          unsigned cp = 0;
          for (int k = 0; k < count; ++k) {
            int h = hexValue(peek());
            if (h < 0)
              fail(line_, std::string("\\") + e + " must be followed by " +
                              std::to_string(count) + " hexadecimal digits");
            advance();
            cp = cp * 16 + static_cast<unsigned>(h);
          }
          // Surrogate pairs are not combined, so a character above 0xFFFF must be written directly
          // in the file, not as escapes.
          if (cp >= 0xD800 && cp <= 0xDFFF)
            fail(line_, "\\u escape names a surrogate, which is not a character");
          // normalise() sees only the raw file, so a NUL spelled as an escape has to be refused
          // here.
          if (cp == 0) fail(line_, "a text cannot hold a NUL character");
          appendUtf8(out, cp);
          break;
        }
        default:
          // Unknown escapes keep their backslash: \d yields a backslash and a d.
          out += '\\';
          out += e;
      }
    }
  }

  std::string source_;
  std::string text_;
  size_t pos_ = 0;
  int line_ = 1;
};

const SettingValue* find(const std::map<std::string, SettingValue>& all, const char* name) {
  auto it = all.find(name);
  return it == all.end() ? nullptr : &it->second;
}

// The line is that of the value passed in; for a bad list entry this is the entry's own line,
// which may differ from the line of the list.
[[noreturn]] void wrongKind(const std::string& source, const SettingValue& v, const char* name,
                            const char* expected) {
  throw SettingsError(source + ", line " + std::to_string(v.line) + ": " + name + " must be " +
                          expected, "readSettings");
}

// Absent gives nullopt, while a present but empty text gives an empty string, so callers can tell
// the two apart.
std::optional<std::string> textSetting(const std::map<std::string, SettingValue>& all,
                                       const char* name, const std::string& source) {
  const SettingValue* v = find(all, name);
  if (!v) return std::nullopt;
  if (v->kind != SettingValue::Kind::Text) wrongKind(source, *v, name, "a text");
  return v->text;
}

// The whole list is refused if one entry has the wrong kind; entries are not skipped or converted.
std::optional<std::vector<std::string>> textListSetting(
    const std::map<std::string, SettingValue>& all, const char* name, const std::string& source) {
  const SettingValue* v = find(all, name);
  if (!v) return std::nullopt;
  if (v->kind != SettingValue::Kind::List) wrongKind(source, *v, name, "a list of texts");
  std::vector<std::string> out;
  for (const SettingValue& item : v->items) {
    if (item.kind != SettingValue::Kind::Text) wrongKind(source, item, name, "a list of texts");
    out.push_back(item.text);
  }
  return out;
}

// Entries must be written as numbers: a quoted '2019' is a text and is refused.
std::optional<std::vector<double>> numberListSetting(
    const std::map<std::string, SettingValue>& all, const char* name, const std::string& source) {
  const SettingValue* v = find(all, name);
  if (!v) return std::nullopt;
  if (v->kind != SettingValue::Kind::List) wrongKind(source, *v, name, "a list of numbers");
  std::vector<double> out;
  for (const SettingValue& item : v->items) {
    if (item.kind != SettingValue::Kind::Number) wrongKind(source, item, name, "a list of numbers");
    out.push_back(item.number);
  }
  return out;
}

}  // namespace

std::map<std::string, SettingValue> parseSettingsAssignments(std::string_view text,
                                                             const std::string& sourceName) {
  return Parser(text, sourceName).run();
}

InstallerSettings readSettingsText(std::string_view text, const std::string& sourceName) {
  // The entire file must parse before any setting is looked up, so a syntax error under an unused
  // name also rejects it.
  auto all = parseSettingsAssignments(text, sourceName);
  InstallerSettings s;
  s.softwareName = textSetting(all, "softwareName", sourceName);
  s.supportedMayaVersions = numberListSetting(all, "supportedMayaVersions", sourceName);
  s.supportedMayaPythonVersions = textListSetting(all, "supportedMayaPythonVersions", sourceName);
  s.requiredInstallationDirectories =
      textListSetting(all, "requiredInstallationDirectories", sourceName);
  s.deletableDirectories = textListSetting(all, "deletableDirectories", sourceName);
  s.installerReadMeMessage = textSetting(all, "installerReadMeMessage", sourceName);
  return s;
}

InstallerSettings readSettingsFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A folder usually passes this open on POSIX systems and fails at the first read instead.
  if (fd < 0) throw FileSystemError::fromErrno(errno, "Cannot open settings file", path, "readSettingsFile");
  std::string data;
  char buf[8192];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A read interrupted by a signal is repeated, not treated as a failure.
      if (errno == EINTR) continue;
      // Saved first because close() may change errno.
      int err = errno;
      ::close(fd);
      throw FileSystemError::fromErrno(err, "Cannot read settings file", path, "readSettingsFile");
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    // Checked after each block, so memory use exceeds the limit by at most one buffer. A file of
    // exactly 16 MiB (16 << 20 = 16777216 bytes) is accepted.
    if (data.size() > kMaxFileSize) {
      ::close(fd);
      throw SettingsError(path + ": the settings file is larger than 16 MiB", "readSettingsFile");
    }
  }
  ::close(fd);
  return readSettingsText(data, path);
}

}  // namespace installer
