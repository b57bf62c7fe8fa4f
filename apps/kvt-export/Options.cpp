// Reading a command line and writing help from the option table.
#include "Options.h"

#include <optional>

#include "korvanta/SysUtils.h"

namespace kvt::cli {

namespace {

using K = ValueKind;

// "a, b or c"
std::string ChoiceList(const OptionDef& o) {
  // The separator is chosen by what follows it: " or " only before the last word, ", " before the
  // others. Three choices give "a, b or c", two give "a or b", one stands alone and an empty list
  // gives an empty string.
  std::string s;
  for (std::size_t i = 0; i < o.choices.size(); ++i) {
    if (i > 0) s += i + 1 == o.choices.size() ? " or " : ", ";
    s += o.choices[i];
  }
  return s;
}

std::string FullHelp(const OptionDef& o) {
  std::string s(o.help);
  if (o.kind == K::kChoice) s += ": " + ChoiceList(o);
  return s;
}

// "tab", "space", "none", "#n" or one character.
char ReadChar(const std::string& option, const std::string& value) {
  // The words are tried before the one-character test and the code form last. So "#" alone is the
  // character itself, "9" is the digit, and "#9" is the character with code 9, the same as "tab".
  if (value == "tab") return '\t';
  if (value == "none") return '\0';
  if (value == "space") return ' ';
  if (value.size() == 1) return value[0];
  if (value.size() > 1 && value[0] == '#') {
    std::int64_t n;
    if (TryStrToInt64(value.substr(1), n) && n >= 0 && n <= 255) return static_cast<char>(n);
  }
  throw UsageError{option + ": expected one character, 'tab' or 'none', got '" + value + "'"};
}

OptionValue ReadValue(const OptionDef& o, const std::string& option, const std::string& text) {
  OptionValue v;
  v.option = option;
  v.text = text;
  switch (o.kind) {
    case K::kNone:
    case K::kText:
      break;
    case K::kChar:
      v.ch = ReadChar(option, text);
      break;
    case K::kNumber: {
      std::int64_t n;
      // The upper bound is the largest 32-bit int, so the cast below cannot lose digits. With the
      // default minimum of 0 a negative number is refused too, and the message then names no lower
      // limit.
      if (!TryStrToInt64(text, n) || n < o.minimum || n > 0x7FFFFFFF)
        throw UsageError{option + ": expected a number" +
                         (o.minimum > 0 ? " of at least " + IntToStr(o.minimum) : std::string()) +
                         ", got '" + text + "'"};
      v.number = static_cast<int>(n);
      break;
    }
    case K::kChoice:
      // choice starts at -1 and is set only on a match, so a negative value after the loop means
      // that no word fitted.
      for (std::size_t i = 0; i < o.choices.size(); ++i)
        if (SameText(o.choices[i], text)) v.choice = static_cast<int>(i);
      if (v.choice < 0) throw UsageError{option + ": " + ChoiceList(o) + ", not '" + text + "'"};
      break;
  }
  return v;
}

// Only the full name matches, not an abbreviation. The pointer leads into the table itself, so the
// table must outlive its use; null means unknown.
const OptionDef* FindLong(std::string_view name) {
  for (const OptionDef& o : OptionTable())
    if (o.name == name) return &o;
  return nullptr;
}

const OptionDef* FindShort(char c) {
  // Options without a short name hold '\0' there, and the first test keeps them from matching.
  for (const OptionDef& o : OptionTable())
    if (o.shortName != '\0' && o.shortName == c) return &o;
  return nullptr;
}

// The option as --help and the manual show it, without the value's placeholder.
std::string Spelling(const OptionDef& o) {
  std::string s;
  if (o.shortName) s = std::string("-") + o.shortName + ", ";
  return s + "--" + std::string(o.name);
}

// Words of Text on lines of at most Width characters, each line after the
// first led by Indent spaces.
std::string Wrap(const std::string& text, std::size_t indent, std::size_t width) {
  std::string out, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    // The indent counts against the width on the first line as well, because the caller has
    // already filled that column. With indent 26 and width 79 a line holds up to 53 characters. A
    // longer word is not split but gets a line to itself.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return out + line;
}

// A line of roff text: backslashes escaped, a leading control character
// made harmless.
std::string Roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // roff takes a line starting with a dot or an apostrophe as a request. The zero-width \& in
  // front makes it plain text.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const OptionDef* o = nullptr;
    std::string option;  // the option as given, without a value
    std::optional<std::string> inlineValue;
    // "--" alone fails this test and the next one, as does "-" alone, so both end as unexpected
    // arguments. Either can still be the value of an option before it.
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::size_t eq = a.find('=');
      option = a.substr(0, eq);
      // The optional tells "--name=" from "--name": the first gives an empty value, the second
      // takes the next argument. Only the first '=' splits, so a value may contain more of them.
      if (eq != std::string::npos) inlineValue = a.substr(eq + 1);
      o = FindLong(std::string_view(option).substr(2));
    } else if (a.size() > 1 && a[0] == '-' && a[1] != '-') {
      option = a.substr(0, 2);
      o = FindShort(a[1]);
      // Everything after the letter is the value, an '=' included: "-x=5" gives "=5".
      if (a.size() > 2) inlineValue = a.substr(2);
    } else {
      throw UsageError{"unexpected argument '" + a + "'"};
    }
    if (!o) throw UsageError{"unknown option '" + option + "'"};
    std::string text;
    if (o->kind == K::kNone) {
      if (inlineValue) {
        // A size of 2 marks the short form. Switches cannot be bundled, so "-ab" with a switch "a"
        // is reported whole as unknown.
        if (o->shortName && option.size() == 2) throw UsageError{"unknown option '" + a + "'"};
        throw UsageError{option + " takes no value"};
      }
    } else if (inlineValue) {
      text = *inlineValue;
    } else {
      if (i + 1 >= args.size()) throw UsageError{option + " needs a value"};
      // Advancing i here keeps the loop from reading the value as an option. The value is taken
      // even if it starts with a dash.
      text = args[++i];
    }
    // Options take effect one by one in the order given, so what a repeated option does is up to
    // its apply. An error further on throws and drops the whole result.
    o->apply(cl, ReadValue(*o, option, text));
  }
  return cl;
}

std::string HelpText() {
  constexpr std::size_t kColumn = 26, kWidth = 79;
  std::string out;
  std::string_view group;
  for (const OptionDef& o : OptionTable()) {
    // A heading is written whenever the group changes, so the options of one group must be
    // adjacent in the table or the heading appears twice.
    if (o.group != group) {
      group = o.group;
      out += "\n" + std::string(group) + ":\n";
    }
    std::string left = "  " + Spelling(o);
    if (o.kind != K::kNone) left += " " + std::string(o.valueName);
    // At least two spaces must part the option from its help. A left part of 24 characters is
    // padded to 26; one of 25 stays alone and the help starts on the next line, under the same
    // column.
    if (left.size() + 2 > kColumn)
      left += "\n" + std::string(kColumn, ' ');
    else
      left.resize(kColumn, ' ');
    out += left + Wrap(FullHelp(o), kColumn, kWidth) + "\n";
  }
  return out;
}

std::string ManPageOptions() {
  std::string out;
  std::string_view group;
  for (const OptionDef& o : OptionTable()) {
    if (o.group != group) {
      group = o.group;
      out += ".SS " + std::string(group) + "\n";
    }
    out += ".TP\n";
    if (o.shortName) out += "\\fB\\-" + std::string(1, o.shortName) + "\\fR, ";
    out += "\\fB" + Roff("--" + std::string(o.name)) + "\\fR";
    if (o.kind != K::kNone) out += " \\fI" + Roff(o.valueName) + "\\fR";
    // The help begins a new roff line, which is where the guard against a leading dot in Roff
    // matters. The full stop is added here, so help texts in the table go without one.
    out += "\n" + Roff(FullHelp(o)) + ".\n";
  }
  return out;
}

}  // namespace kvt::cli
