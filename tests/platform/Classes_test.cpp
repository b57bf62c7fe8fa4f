/*
 * Runs the platform layer's component ownership, property access by name, string lists, code-page
 * conversion, Base64, streams and blank variants through GoogleTest. Two small component classes
 * act as probes: they publish their accessors under names, so the property tests can reach the
 * same state by text that the C++ accessors reach directly. The ANSI, OEM and legacy code pages
 * are process-wide state, so a test sets the pages it depends on, and those that switch to UTF-8
 * return to 1252 at the end. The locale test likewise puts back the environment variables it
 * changes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "korvanta/Classes.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/Graphics.h"
#include "korvanta/Streams.h"
#include "korvanta/Variant.h"

using namespace kvt;

namespace {

// A component that holds a reference to another, cleared on removal.
class Holder : public TComponent {
  // The macro has to declare StaticClassInfo, because that member is defined below, outside the
  // class body, with no other declaration here.
  KVT_CLASS_INFO
 public:
  using TComponent::TComponent;
  TComponent* Ref() const { return ref_; }
  void SetRef(TComponent* c) { ref_ = c; }
  TComponent* Other() const { return other_; }
  void SetOther(TComponent* c) { other_ = c; }
  // Receives a component on removal, but only once neither reference points at it any more, so an
  // entry here is also proof that the references were cleared.
  std::vector<TComponent*> notified;
  int Count() const { return count_; }
  void SetCount(int v) { count_ = v; }
  bool Flag() const { return flag_; }
  void SetFlag(bool v) { flag_ = v; }
  std::uint8_t Sep() const { return sep_; }
  void SetSep(std::uint8_t v) { sep_ = v; }
  TAlignment Align() const { return align_; }
  void SetAlign(TAlignment v) { align_ = v; }
  // The font is part of the holder, so the pointer lives as long as the holder does and a caller
  // must not delete it.
  TFont* Font() const { return &font_; }
  std::function<void(TObject*)> OnThing;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    // The references have cleared themselves by now.
    if (op == opRemove && ref_ != c && other_ != c) notified.push_back(c);
  }

 private:
  // Both references are built with this, tying them to the holder that needs the notice. As
  // members they are destroyed before the TComponent base, so they can still withdraw from their
  // target while the base part exists.
  TComponentRef<TComponent> ref_{this};
  TComponentRef<TComponent> other_{this};
  int count_ = 0;
  bool flag_ = false;
  std::uint8_t sep_ = 9;
  TAlignment align_ = taLeftJustify;
  // Mutable so that the const getter can hand out a non-const pointer, which the property table
  // needs for an object property.
  mutable TFont font_;
};

// Adds one string property on top of Holder, which gives the lookup tests a three-level chain of
// published properties to walk.
class SubHolder : public Holder {
  KVT_CLASS_INFO
 public:
  using Holder::Holder;
  std::string Text() const { return text_; }
  void SetText(const std::string& v) { text_ = v; }

 private:
  std::string text_;
};

// The table is a function-local static built on the first call, and building it calls the parent's
// function, so the parent's info exists first whatever the order of use. The order of the entries
// is the order in which properties are enumerated. Font is given a getter but no setter, which
// makes it read-only through the property functions.
const TClassInfo* Holder::StaticClassInfo() {
  static const TClassInfo info{
      "Holder",
      TComponent::StaticClassInfo(),
      {PropObj<Holder, TComponent>("Ref", "TComponent", &Holder::Ref, &Holder::SetRef),
       PropOrd<Holder, int>("Count", TypeInfoInteger(), &Holder::Count, &Holder::SetCount),
       PropOrd<Holder, bool>("Flag", TypeInfoBoolean(), &Holder::Flag, &Holder::SetFlag),
       PropOrd<Holder, std::uint8_t>("Sep", TypeInfoChar(), &Holder::Sep, &Holder::SetSep),
       PropOrd<Holder, TAlignment>("Align", TypeInfoAlignment(), &Holder::Align, &Holder::SetAlign),
       PropObj<Holder, TFont>("Font", "TFont", &Holder::Font),
       PropEvent<Holder>("OnThing", "TNotifyEvent", &Holder::OnThing)}};
  return &info;
}

const TClassInfo* SubHolder::StaticClassInfo() {
  static const TClassInfo info{"SubHolder", Holder::StaticClassInfo(),
                               {PropStr<SubHolder>("Text", &SubHolder::Text, &SubHolder::SetText)}};
  return &info;
}

}  // namespace

TEST(Component, OwnerFreesWhatItOwnsAndRemovalClearsReferences) {
  Holder holder(nullptr);
  auto* owner = new TComponent(nullptr);
  // Passing the owner to the constructor is what hands over ownership, so nothing in this test
  // deletes owned directly.
  auto* owned = new TComponent(owner);
  EXPECT_EQ(owner->ComponentCount(), 1);
  holder.SetRef(owned);
  delete owner;  // frees owned as well, which notifies holder
  EXPECT_EQ(holder.Ref(), nullptr);

  auto* free = new TComponent(nullptr);
  holder.SetRef(free);
  delete free;
  EXPECT_EQ(holder.Ref(), nullptr);
  // One notice for owned and one for free. The holder heard nothing of owner itself, to which it
  // never had a reference.
  EXPECT_EQ(holder.notified.size(), 2u);
}

TEST(Component, AReferenceKeepsTheNoticeWhileAnotherReferenceNeedsIt) {
  // Both references of one holder point at the same target, so a notice kept per pair of
  // components must not be dropped when the first of them lets go.
  auto* target = new Holder(nullptr);
  Holder holder(nullptr);
  holder.SetRef(target);
  holder.SetOther(target);
  holder.SetOther(nullptr);  // Ref still needs the notice
  delete target;
  EXPECT_EQ(holder.Ref(), nullptr);

  // The notice is mutual: letting go of a component that still refers back
  // keeps it.
  auto* a = new Holder(nullptr);
  Holder b(nullptr);
  a->SetRef(&b);
  b.SetRef(a);
  a->SetRef(nullptr);
  delete a;
  EXPECT_EQ(b.Ref(), nullptr);
}

TEST(Component, HolderDestroyedFirstLeavesNoDanglingNotice) {
  TComponent target(nullptr);
  {
    // The inner block ends the holder's life first, so its reference has to withdraw from target
    // while target is still alive.
    Holder holder(nullptr);
    holder.SetRef(&target);
  }
  SUCCEED();  // target's destructor must not notify the destroyed holder (ASan checks)
}

TEST(Persistent, AssignRefusesOtherClassesWithTheFrameworkText) {
  TFont font;
  TStringList list;
  try {
    font.Assign(list);
    FAIL();
  } catch (const EConvertError& e) {
    // The message names the class of the source first and that of the destination second.
    EXPECT_STREQ(e.what(), "Cannot assign a TStringList to a TFont");
  }
}

TEST(PropertyLookup, CaseInsensitiveInheritedAndInOrder) {
  SubHolder h(nullptr);
  std::vector<std::string> names;
  for (auto* p : h.ClassInfo()->PublishedProps()) names.push_back(p->Name);
  // Base class properties come first: Name from TComponent, then Holder's in table order, then
  // Text from SubHolder.
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Ref", "Count", "Flag", "Sep", "Align",
                                             "Font", "OnThing", "Text"}));
  EXPECT_TRUE(IsPublishedProp(&h, "tEXT"));
  EXPECT_FALSE(IsPublishedProp(&h, "Missing"));
  EXPECT_TRUE(PropIsObject(&h, "font"));
  EXPECT_FALSE(PropIsObject(&h, "count"));
  EXPECT_EQ(PropType(&h, "OnThing"), tkMethod);
  // The property getter gives the address of the embedded font itself, not of a copy.
  EXPECT_EQ(GetObjectProp(&h, "Font"), h.Font());
  // Count exists but is an ordinal, so asking for it as a string is an error rather than a
  // conversion.
  EXPECT_THROW(GetStrProp(&h, "Count"), EPropertyError);
  EXPECT_THROW(SetObjectProp(&h, "Font", nullptr), EPropertyError);  // read-only
}

TEST(PropertyLookup, SetPropTextParsesEachKind) {
  SubHolder h(nullptr);
  // readBack is the canonical text, which may differ from what was set: "FALSE" comes back as
  // "False", and the ordinal "1" comes back as the name taRightJustify. A character is given as
  // itself or as # and its decimal code.
  struct Case {
    const char* name;
    const char* text;
    const char* readBack;
  } cases[] = {
      {"Count", "42", "42"},      {"Flag", "true", "True"},       {"Flag", "FALSE", "False"},
      {"Sep", ";", ";"},          {"Sep", "#9", "#9"},             {"Align", "taCenter", "taCenter"},
      {"Align", "1", "taRightJustify"}, {"Text", "a b", "a b"},
  };
  for (const auto& c : cases) {
    SetPropText(&h, c.name, c.text);
    EXPECT_EQ(GetPropText(&h, c.name), c.readBack) << c.name << "=" << c.text;
  }
  // Four values that don't parse and one unknown name. Just the first pair spells out its type,
  // and the other braces take theirs from it.
  for (auto [name, text] : {std::pair{"Count", "x"}, {"Flag", "maybe"}, {"Sep", "ab"},
                            {"Align", "taNowhere"}, {"Nope", "1"}}) {
    try {
      SetPropText(&h, name, text);
      // ADD_FAILURE lets the loop go on to the remaining names, where FAIL would leave the test.
      ADD_FAILURE() << name;
    } catch (const EPropertyError& e) {
      // The message must contain the property's name, so that a bad setting can be traced to it.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

TEST(PropertyLookup, SetsByNamesOrNumber) {
  TFont font;
  SetPropText(&font, "Style", "[fsBold,fsUnderline]");
  // The mask has one bit per style: bold is 1 and underline 4, together 5.
  EXPECT_EQ(font.StyleMask(), 5);
  EXPECT_EQ(GetPropText(&font, "Style"), "[fsBold,fsUnderline]");
  // A bare number is taken as the whole mask, not as an ordinal or an addition: 2 sets the italic
  // bit and replaces the two styles set before.
  SetPropText(&font, "Style", "2");
  EXPECT_TRUE(font.Style().contains(fsItalic));
}

TEST(Colors, SystemColoursResolveThroughTheTable) {
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
  EXPECT_EQ(ColorToRGB(cl3DLight), 0xE3E3E3);
  EXPECT_EQ(ColorToRGB(clWindowText), 0);
  // A plain RGB value passes through unchanged, as only system colours are looked up.
  EXPECT_EQ(ColorToRGB(0x123456), 0x123456);
  EXPECT_EQ(static_cast<std::uint32_t>(clWindow), 0x80000005u);
}

TEST(Strings, TextSplitsAndJoinsWithCrLf) {
  TStringList s;
  // Both CR LF and a lone LF end a line, and the break after "c" doesn't open a fourth, empty
  // line. Joining writes CR LF after every line including the last, so mixed breaks come out
  // uniform.
  s.SetText("a\r\nb\nc\r\n");
  ASSERT_EQ(s.Count(), 3);
  EXPECT_EQ(s[1], "b");
  EXPECT_EQ(s.Text(), "a\r\nb\r\nc\r\n");
  // The empty line in the middle counts, giving "x", "" and "y". The lookup below ignores case and
  // finds "y" at index 2.
  s.SetText("x\r\n\r\ny");
  EXPECT_EQ(s.Count(), 3);
  EXPECT_EQ(s.IndexOf("Y"), 2);
}

TEST(CodePages, AnsiToOemKeepsLengthAndMapsAccents) {
  SetAnsiCodePage(1252);
  SetOEMCodePage(850);
  // "Café Müller" in 1252: é = E9, ü = FC; in 850: é = 82, ü = 81.
  std::string ansi = "Caf\xE9 M\xFCller";
  // Both pages use one byte per character, so the result can be compared with the input in length
  // as well as in content.
  std::string oem = AnsiToOem(ansi);
  EXPECT_EQ(oem, "Caf\x82 M\x81ller");
  EXPECT_EQ(oem.size(), ansi.size());
  EXPECT_EQ(AnsiToOem(""), "");
}

TEST(CodePages, Utf8ToAnsiReplacesWhatTheCodePageLacks) {
  SetAnsiCodePage(1252);
  EXPECT_EQ(Utf8ToAnsi("Caf\xC3\xA9"), "Caf\xE9");
  EXPECT_EQ(Utf8ToAnsi("\xD0\x96x"), "?x");          // Cyrillic Zhe is not in 1252
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(Utf8ToAnsi("a\xFF" "b"), "a?b");         // invalid UTF-8 byte
  EXPECT_EQ(AnsiToUtf8("\x80"), "\xE2\x82\xAC");     // the euro sign
  SetAnsiCodePage(CP_UTF8);
  EXPECT_EQ(Utf8ToAnsi("Caf\xC3\xA9"), "Caf\xC3\xA9");
  // Length is counted in characters: the five bytes hold four of them, as the accented letter
  // takes two.
  EXPECT_EQ(AnsiLength("Caf\xC3\xA9"), 4u);
  SetAnsiCodePage(1252);
  EXPECT_THROW(SetAnsiCodePage(12345), EConvertError);
}

// The ANSI code page follows the locale's character set; the legacy pair
// (ANSI, OEM) its language.
TEST(CodePages, LocaleTable) {
  // With a UTF-8 character set, or none named, ansi is UTF-8 while legacy and oem still come from
  // the language: el_GR.UTF-8 gives 1253 and 737. Any other set in the table yields its Windows
  // page, which legacy then equals, as KOI8-R yields 1251. A modifier such as @euro doesn't get in
  // the way of reading the set.
  struct Case {
    const char* locale;
    int ansi, legacy, oem;
  } cases[] = {
      {"C", CP_UTF8, 1252, 850},
      {"POSIX", CP_UTF8, 1252, 850},
      {"", CP_UTF8, 1252, 850},
      {"C.UTF-8", CP_UTF8, 1252, 850},
      {"en_US.UTF-8", CP_UTF8, 1252, 850},
      {"de_DE.utf8", CP_UTF8, 1252, 850},
      {"de_DE.ISO-8859-1", 1252, 1252, 850},
      {"fr_FR.ISO-8859-15@euro", 1252, 1252, 850},
      {"ru_RU.KOI8-R", 1251, 1251, 866},
      {"ru_RU.UTF-8", CP_UTF8, 1251, 866},
      {"el_GR.UTF-8", CP_UTF8, 1253, 737},
      {"el_GR.ISO-8859-7", 1253, 1253, 737},
      {"pl_PL", CP_UTF8, 1250, 852},
      {"sr_RS.UTF-8@latin", CP_UTF8, 1250, 852},
      {"ja_JP.eucJP", 932, 932, 932},
      {"zh_TW.Big5", 950, 950, 950},
      {"hy_AM.ARMSCII-8", 1252, 1252, 850},  // no Windows page: the language's
  };
  for (const auto& c : cases) {
    int legacy, oem;
    CodePagesOfLocale(c.locale, legacy, oem);
    EXPECT_EQ(AnsiCodePageOfLocale(c.locale), c.ansi) << c.locale;
    EXPECT_EQ(legacy, c.legacy) << c.locale;
    EXPECT_EQ(oem, c.oem) << c.locale;
  }
}

TEST(CodePages, LocaleComesFromLcAllThenLcCtypeThenLang) {
  // The optional keeps a variable that was unset apart from one that was set but empty, so that
  // each can be restored exactly.
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"LC_ALL", {}}, {"LC_CTYPE", {}}, {"LANG", {}}};
  // The value is copied into a string because the pointer from getenv need not survive the setenv
  // calls below.
  for (auto& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v;
  setenv("LANG", "el_GR.UTF-8", 1);
  setenv("LC_CTYPE", "ru_RU.KOI8-R", 1);
  setenv("LC_ALL", "", 1);  // empty counts as unset
  EXPECT_EQ(EnvironmentLocale(), "ru_RU.KOI8-R");
  setenv("LC_ALL", "de_DE.ISO-8859-1", 1);
  EXPECT_EQ(EnvironmentLocale(), "de_DE.ISO-8859-1");
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  EXPECT_EQ(EnvironmentLocale(), "el_GR.UTF-8");
  for (auto& s : saved) {
    if (s.value)
      setenv(s.name, s.value->c_str(), 1);
    else
      unsetenv(s.name);
  }
}

TEST(CodePages, SettingsWinAndTheLegacyPageIsSingleByte) {
  SetAnsiCodePage(CP_UTF8);
  SetLegacyCodePage(1253);
  // For a UTF-8 text page the configured legacy page stands in, here 1253.
  EXPECT_EQ(LegacyCodePageFor(AnsiCodePage()), 1253);
  EXPECT_EQ(LegacyCodePageFor(1251), 1251);  // a single-byte text page stays
  EXPECT_THROW(SetLegacyCodePage(CP_UTF8), EConvertError);
  EXPECT_THROW(SetLegacyCodePage(12345), EConvertError);
  // The two refused calls have left the earlier setting in place.
  EXPECT_EQ(LegacyCodePage(), 1253);
  SetLegacyCodePage(1252);
  SetAnsiCodePage(1252);
}

// Every character a conversion replaces is counted once, with the code page
// it could not be written in; counters nest, and what is only tried or cut
// away is not counted.
TEST(CodePages, ReplacedCharactersAreCounted) {
  TReplacementCounter outer;
  {
    TReplacementCounter run;
    // Omega and Zhe are both missing from 1252 and count as two, while the accented e converts. In
    // 1253 below, Omega exists and only Zhe counts.
    EXPECT_EQ(ConvertCodePage("\xCE\xA9 \xD0\x96 \xC3\xA9", CP_UTF8, 1252), "? ? \xE9");
    EXPECT_EQ(ConvertCodePage("\xCE\xA9\xD0\x96", CP_UTF8, 1253), "\xD9?");
    EXPECT_EQ(ConvertCodePage("a\xFF" "b", CP_UTF8, 1252), "a?b");  // not UTF-8 at all
    EXPECT_EQ(ConvertCodePage("\x80", 1252, 850), "?");             // no euro in 850
    EXPECT_EQ(ConvertCodePage("\xD0\x96", CP_UTF8, CP_UTF8), "\xD0\x96");
    std::string out;
    // A failed try reports through its return value and adds nothing to the counters.
    EXPECT_FALSE(TryConvertCodePage("\xD0\x96", CP_UTF8, 1252, out));
    EXPECT_TRUE(TryConvertCodePage("\xC3\xA9", CP_UTF8, 1252, out));
    EXPECT_EQ(out, "\xE9");
    // Four characters kept, the fifth (unconvertible) cut away uncounted.
    EXPECT_EQ(ConvertFitted("abc\xD0\x96\xD0\x96", CP_UTF8, 1252, 4), "abc?");
    EXPECT_EQ(run.Count(), 2 + 1 + 1 + 1 + 1);
    // Pages stand in order of first use and once each: 1252 was used again after 1253 but isn't
    // repeated.
    EXPECT_EQ(run.CodePages(), (std::vector<int>{1252, 1253, 850}));
  }
  // The outer counter holds the same six after the inner one is gone, so a nested counter doesn't
  // keep its counts from the enclosing one.
  EXPECT_EQ(outer.Count(), 6);
  EXPECT_EQ(outer.CodePages(), (std::vector<int>{1252, 1253, 850}));
}

// Text read as UTF-8 is handed on well-formed: every ill-formed sequence
// (its longest well-formed start) is one U+FFFD, counted under UTF-8.
TEST(CodePages, IllFormedUtf8BecomesTheReplacementCharacter) {
  const std::string R = "\xEF\xBF\xBD";
  // A mark covers the longest start that could still have become a character. E2 82 is such a
  // start and gives one mark. In ED A0 80, A0 may not follow ED, so ED ends alone and the two
  // stray continuation bytes each get their own mark, three in all.
  const std::pair<std::string, std::string> cases[] = {
      {"a\xFF" "b", "a" + R + "b"},                   // a byte no sequence starts with
      {"\xED\xA0\x80x", R + R + R + "x"},              // a surrogate (U+D800)
      {"\xC0\xAF", R + R},                             // an overlong "/"
      {"\xE0\x80\xAF", R + R + R},                     // another one
      {"\xF4\x90\x80\x80", R + R + R + R},             // past U+10FFFF
      {"\xE2\x82", R},                                 // cut short at the end
      {"\xE2\x82z", R + "z"},                           // cut short inside
      {"\xF0\x9F\x98\x80 \xE2\x82\xAC \xC3\xA9 \xEF\xBF\xBF",
       "\xF0\x9F\x98\x80 \xE2\x82\xAC \xC3\xA9 \xEF\xBF\xBF"},  // well-formed stays
  };
  for (const auto& [in, want] : cases) {
    TReplacementCounter run;
    EXPECT_EQ(ConvertCodePage(in, CP_UTF8, CP_UTF8), want);
    // The expected count is taken from the wanted text itself, by counting its marks, so a new row
    // needs no separate number.
    std::int64_t marks = 0;
    for (std::size_t p = want.find(R); p != std::string::npos; p = want.find(R, p + 1)) ++marks;
    EXPECT_EQ(run.Count(), marks);
    EXPECT_EQ(run.CodePages(), marks > 0 ? std::vector<int>{CP_UTF8} : std::vector<int>{});
    std::string out;
    // The strict variant succeeds only for input that needed no mark.
    EXPECT_EQ(TryConvertCodePage(in, CP_UTF8, CP_UTF8, out), marks == 0);
  }
  SetAnsiCodePage(CP_UTF8);
  EXPECT_EQ(Utf8ToAnsi("x\xFE"), "x" + R);
  SetAnsiCodePage(1252);
}

TEST(CodePages, FitBytesKeepsCharactersWhole) {
  // The result is the number of bytes that can be kept: with a limit of 2, "a" fits but the
  // two-byte letter would end at 3, so the answer is 1.
  EXPECT_EQ(FitBytes("a\xC3\xA9", CP_UTF8, 2), 1u);
  EXPECT_EQ(FitBytes("a\x82\xA0" "b", 932, 2), 1u);  // a Shift-JIS pair is not split
  EXPECT_EQ(FitBytes("a\x82\xA0" "b", 932, 3), 3u);
  EXPECT_EQ(FitBytes("abcdef", 1252, 4), 4u);
  // The limit applies to the converted bytes. Each character takes two bytes in 932, so a limit of
  // 3 leaves room for one.
  EXPECT_EQ(ConvertFitted("\xE3\x81\x82\xE3\x81\x82", CP_UTF8, 932, 3), "\x82\xA0");
}

TEST(Encoding, Base64MatchesRfc4648Vectors) {
  // Three bytes become four characters, so the vectors go through both padded forms: "f" ends in
  // two equals signs and "fo" in one.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (auto [plain, coded] : vectors) {
    EXPECT_EQ(Base64Encode(plain), coded);
    EXPECT_EQ(Base64Decode(coded), plain);
  }
  EXPECT_THROW(Base64Decode("Zm9*"), EConvertError);
}

TEST(Streams, FileStreamCreatesAppendsAndReadsBack) {
  std::string path = (std::filesystem::temp_directory_path() / "kvt_stream_test.bin").string();
  {
    // Each stream has its own block, so it is closed by its destructor before the file is opened
    // again or read.
    TFileStream f(path, fmCreate);
    f.Write("hello ");
    EXPECT_EQ(f.Position(), 6);
    EXPECT_EQ(f.Size(), 6);
  }
  {
    TFileStream f(path, fmAppend);
    f.Write("world");
    f.FlushToDisk();
  }
  EXPECT_EQ(ReadFileBytes(path), "hello world");
  {
    TFileStream f(path, fmOpenReadWrite);
    // Opening for read and write keeps the content, so a single byte at offset 6 is replaced and
    // the length stays 11.
    f.Seek(6, soBeginning);
    f.Write("W");
  }
  EXPECT_EQ(ReadFileBytes(path), "hello World");
  std::remove(path.c_str());
  EXPECT_THROW(TFileStream(path, fmOpenRead), EFileError);
}

TEST(Streams, MemoryStreamOverwritesAndGrows) {
  TMemoryStream m;
  m.Write("abcdef");
  m.Seek(2, soBeginning);
  // Five bytes written at offset 2 replace the four that are there and extend the data by one, to
  // seven.
  m.Write("XYZWV");
  EXPECT_EQ(m.Data(), "abXYZWV");
  m.SetPosition(0);
  char buf[3];
  EXPECT_EQ(m.Read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "abX");
}

TEST(Variants, BlankComparisonFollowsTheValueKind) {
  // A number, currency or date is blank when it is zero, but text is blank only as exactly "0":
  // both "0.00" and the empty string are not. Unassigned and Null are blank too.
  struct Case {
    Variant v;
    bool blank;
  } cases[] = {
      {Variant(), true},           {Variant::Null(), true},       {Variant(0), true},
      {Variant(0.0), true},        {Variant::Date(0.0), true},    {Variant("0"), true},
      {Variant("0.00"), false},    {Variant(7), false},           {Variant(""), false},
      {Variant::Currency(12.5), false},
  };
  for (const auto& c : cases) EXPECT_EQ(VarIsBlank(c.v), c.blank) << c.v.ToString();
}
