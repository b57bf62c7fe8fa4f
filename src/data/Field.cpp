// TField: one class for every data type. The conversions follow the field
// classes of the dataset framework: each type has its own text form, and a
// value that arrived in another variant kind (a text in an integer column of
// a loosely typed database) is converted when it is read, not when loaded.
#include <climits>
#include <cmath>
#include <cstdint>

#include "korvanta/CodePages.h"
#include "korvanta/DB.h"

namespace kvt {

namespace {

// Indexed by the numeric value of TFieldType in FieldTypeName, so the entries must stay in the
// order of the enum. A name put in the wrong place shifts the names of the types after it without
// any compile error.
constexpr const char* kFieldTypeNames[] = {
    "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",  "ftWord",      "ftBoolean",
    "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",     "ftTime",      "ftDateTime",
    "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",     "ftMemo",      "ftGraphic",
    "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar",
    "ftWideString", "ftLargeint",   "ftADT",      "ftArray",    "ftReference", "ftDataSet",
    "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface", "ftIDispatch", "ftGuid",
    "ftTimeStamp",  "ftFMTBcd"};

// Decides which fields read and write whole numbers. ftLargeint belongs here too, although
// IntegerRange sets no narrower bounds for it.
bool IsIntegerType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}

// Used by DisplayText to choose between the display format for dates and the plain AsString form.
bool IsDateTimeType(TFieldType t) {
  return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}

// Blobs whose content is text: shown as their text, not as a placeholder.
bool IsTextBlobType(TFieldType t) { return t == ftMemo || t == ftFmtMemo || t == ftOraClob; }

// Asks about the kind of the stored value, not the type of the field. Raw bytes count as text, and
// callers then read either kind through Str(). A text can sit in a numeric or date column, which
// is why the readers test this before they look at dataType_.
bool HoldsText(const Variant& v) { return v.VarType() == varString || v.VarType() == varBytes; }

// Types whose value is text as the user types it.
bool HoldsTextType(TFieldType t) {
  // Unlike HoldsText this looks at the declared type. SetAsString uses it to pick the fields that
  // take typed text unparsed and untrimmed.
  return t == ftString || t == ftFixedChar || t == ftWideString || t == ftGuid || IsTextBlobType(t);
}

// The part of a "True;False" display format for Value.
std::string BooleanDisplayValue(const std::string& format, bool value) {
  // For "Ja;Nein" the semicolon is at 2, so true gives "Ja" and false gives "Nein". Without a
  // semicolon find returns npos, the whole format stands for true and false gives an empty string.
  auto semi = format.find(';');
  if (value) return format.substr(0, semi);
  return semi == std::string::npos ? std::string() : format.substr(semi + 1);
}

// The case of the letters tells whether there is content: a filled graphic field reads
// "(GRAPHIC)", an empty one "(graphic)". Types without a case of their own share "BLOB".
std::string PlaceholderText(TFieldType t, bool empty) {
  std::string name;
  switch (t) {
    case ftGraphic: name = "GRAPHIC"; break;
    case ftParadoxOle:
    case ftDBaseOle: name = "OLE"; break;
    case ftTypedBinary: name = "TYPED BINARY"; break;
    case ftOraBlob: name = "ORABLOB"; break;
    default: name = "BLOB"; break;
  }
  return "(" + (empty ? LowerCase(name) : name) + ")";
}

}  // namespace

const char* FieldTypeName(TFieldType type) {
  // The cast to an unsigned type turns a negative value into a huge index, so the single upper
  // bound check below catches bad values on both sides.
  auto index = static_cast<std::size_t>(type);
  if (index >= std::size(kFieldTypeNames)) return "ftUnknown";
  return kFieldTypeNames[index];
}

const TClassInfo* TField::StaticClassInfo() {
  // Built on the first call and kept until the program ends, so the returned pointer stays valid
  // and is the same on each call. FieldName is registered with a getter alone, which makes it
  // read-only through this table.
  static const TClassInfo info{
      "TField",
      TComponent::StaticClassInfo(),
      {
          PropStr<TField>("FieldName", &TField::GetFieldName),
          PropStr<TField>("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel),
          PropOrd<TField, int>("DisplayWidth", TypeInfoInteger(), &TField::DisplayWidth,
                               &TField::SetDisplayWidth),
          PropOrd<TField, TAlignment>("Alignment", TypeInfoAlignment(), &TField::Alignment,
                                      &TField::SetAlignment),
          PropOrd<TField, bool>("Visible", TypeInfoBoolean(), &TField::Visible, &TField::SetVisible),
          PropOrd<TField, bool>("Required", TypeInfoBoolean(), &TField::Required,
                                &TField::SetRequired),
          PropOrd<TField, bool>("ReadOnly", TypeInfoBoolean(), &TField::ReadOnly,
                                &TField::SetReadOnly),
          [] {
            // The property record is filled by hand with a getter and a setter that downcast
            // without a check, so they may be called only with an object that really is a TField.
            TPropInfo p;
            p.Name = "DisplayFormat";
            p.Type = TypeInfoString();
            p.GetStr = [](const TObject* o) { return static_cast<const TField*>(o)->DisplayFormat(); };
            p.SetStr = [](TObject* o, const std::string& v) {
              static_cast<TField*>(o)->SetDisplayFormat(v);
            };
            return p;
          }(),
      }};
  return &info;
}

// A field is not owned through the component tree: its dataset holds it and
// frees it with its field list.
TField::TField(TDataSet* dataSet, int fieldNo, const std::string& fieldName, TFieldType dataType,
               int size)
    : TComponent(nullptr),
      dataSet_(dataSet),
      fieldNo_(fieldNo),
      fieldName_(fieldName),
      dataType_(dataType),
      size_(size),
      precision_(IsFloatFieldType(dataType) ? 15 : 0),
      currency_(dataType == ftCurrency) {}

int TField::DataSize() const {
  // Size in bytes, including what the type adds to the declared size. With size_ 20, ftString
  // gives 21, ftWideString (20 + 1) * 2 = 42 and ftVarBytes 22. Types not listed, blobs among
  // them, report 0.
  switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftGuid: return size_ + 1;
    case ftWideString: return (size_ + 1) * 2;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDateTime: return 8;
    case ftBCD:
    case ftFMTBcd: return 34;
    case ftTimeStamp:
    case ftVariant: return 16;
    case ftBytes: return size_;
    case ftVarBytes: return size_ + 2;
    default: return 0;
  }
}

int TField::DisplayWidth() const {
  // A negative displayWidth_ means no width was set, so the default follows from the type. An
  // explicit 0 is therefore kept as a real width.
  if (displayWidth_ >= 0) return displayWidth_;
  switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid: return size_;
    case ftSmallint: return 6;
    case ftInteger:
    case ftAutoInc: return 11;
    case ftWord: return 5;
    case ftLargeint: return 15;
    case ftFloat:
    case ftCurrency: return 10;
    case ftBCD:
    // Two columns are added to the digits, so a precision of 18 gives 20. A precision of 0 means
    // it is unknown and falls back to 10.
    case ftFMTBcd: return precision_ > 0 ? precision_ + 2 : 10;
    case ftBoolean: return 5;
    case ftDate:
    case ftTime: return 10;
    case ftDateTime:
    case ftTimeStamp: return 18;
    default: return 10;
  }
}

TAlignment TField::Alignment() const {
  // A separate flag is needed because each alignment is a valid choice, so no value of alignment_
  // could mean that none was set.
  if (alignmentSet_) return alignment_;
  return IsNumericField() ? taRightJustify : taLeftJustify;
}

// Returns a copy of the value, which later edits of the record don't change. ValueRef reads the
// same value without copying it.
Variant TField::Value() const { return dataSet_->FieldValue(fieldNo_); }

bool TField::IsNull() const {
  // An empty variant counts as null, and the readers below make the same test. AsFloat, AsInteger,
  // AsBoolean and AsDateTime return 0 or false for null, so a caller who must tell null from a
  // real zero has to ask here.
  const Variant& v = dataSet_->FieldValue(fieldNo_);
  return v.IsNull() || v.IsEmpty();
}

const Variant& TField::ValueRef() const { return dataSet_->FieldValue(fieldNo_); }

std::string TField::AsString() const {
  std::string text;
  AsStringTo(text);
  return text;
}

void TField::AsStringTo(std::string& text, const TFieldTextPatterns* patterns) const {
  // Cleared before the null test, so a buffer that is reused for many fields doesn't keep the text
  // of the previous one. A null value leaves it empty.
  text.clear();
  const Variant& v = dataSet_->FieldValue(fieldNo_);
  if (v.IsNull() || v.IsEmpty()) return;
  // Comes before the tests of the field type so that a stored text is returned exactly as it is.
  // "007" in an integer column stays "007".
  if (HoldsText(v)) {
    text.assign(v.Str());
    return;
  }
  if (IsIntegerType(dataType_)) {
    // A value of another kind in an integer column goes through the floating point form instead,
    // so a stored 2.5 is shown with its fraction and not cut to a whole number.
    if (v.VarType() == varInteger || v.VarType() == varBoolean)
      AppendInt(text, v.ToInt64());
    else
      AppendFloat(text, v.ToDouble(), FormatSettings());
    return;
  }
  if (IsNumericField()) {
    AppendFloat(text, v.ToDouble(), FormatSettings());
    return;
  }
  switch (dataType_) {
    case ftBoolean: text.assign(v.ToBoolean() ? "True" : "False"); return;
    case ftDate:
      // The caller may pass patterns prepared beforehand, which saves handing over a format string
      // for each value. Without them the fixed format string is used, and both ways follow
      // FormatSettings().
      if (patterns)
        patterns->Date.Append(text, v.ToDouble(), FormatSettings());
      else
        AppendDateTime(text, "ddddd", v.ToDouble(), FormatSettings());
      return;
    case ftTime:
      if (patterns)
        patterns->Time.Append(text, v.ToDouble(), FormatSettings());
      else
        AppendDateTime(text, "tt", v.ToDouble(), FormatSettings());
      return;
    case ftDateTime:
    case ftTimeStamp:
      if (patterns)
        patterns->DateTime.Append(text, v.ToDouble(), FormatSettings());
      else
        AppendDateTime(text, "c", v.ToDouble(), FormatSettings());
      return;
    default: v.AppendTo(text); return;
  }
}

bool TField::AsBoolean() const {
  const Variant& v = dataSet_->FieldValue(fieldNo_);
  if (v.IsNull() || v.IsEmpty()) return false;
  if (HoldsText(v)) {
    // As the framework's string fields do: T(rue) and Y(es) are true.
    const std::string& s = v.Str();
    return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
  }
  // Any number other than zero is true, so -1 and 0.5 both are.
  return v.ToDouble() != 0;
}

double TField::AsFloat() const {
  const Variant& v = dataSet_->FieldValue(fieldNo_);
  if (v.IsNull() || v.IsEmpty()) return 0;
  // Raw bytes are refused with an error, while an ordinary text is left to the conversion of the
  // variant.
  if (v.VarType() == varBytes) throw EConvertError(Format("'%s' is not a valid floating point value", {v.Str()}));
  return v.ToDouble();
}

std::int64_t TField::AsInteger() const {
  const Variant& v = dataSet_->FieldValue(fieldNo_);
  if (v.IsNull() || v.IsEmpty()) return 0;
  switch (v.VarType()) {
    case varDouble:
    case varCurrency:
    // Rounds to the nearest whole number with halves away from zero: 2.5 gives 3 and -2.5 gives
    // -3. ValueForField is stricter when writing and rejects a fraction.
    case varDate: return std::llround(v.ToDouble());
    case varBytes: throw EConvertError(Format("'%s' is not a valid integer value", {v.Str()}));
    default: return v.ToInt64();
  }
}

TDateTime TField::AsDateTime() const {
  const Variant& v = dataSet_->FieldValue(fieldNo_);
  if (v.IsNull() || v.IsEmpty()) return 0;
  if (HoldsText(v)) {
    TDateTime d;
    // ISO is tried first because its form doesn't depend on the settings. Only a text that isn't
    // ISO goes on to StrToDateTime.
    if (TryISOToDateTime(v.Str(), d)) return d;
    return StrToDateTime(v.Str());
  }
  return v.ToDouble();
}

std::string TField::DisplayText() const {
  std::string text;
  const Variant& v = dataSet_->FieldValue(fieldNo_);
  const bool null = v.IsNull() || v.IsEmpty();
  // Binary blobs are handled before the null test because they show a placeholder even when null.
  // The null flag is tested first in the condition below, so Str() isn't called on a null value.
  if (IsBlob() && !IsTextBlobType(dataType_)) {
    text = PlaceholderText(dataType_, null || v.Str().empty());
  } else if (null) {
    // nothing to show
  } else if (HoldsText(v)) {
    // A text stored in a numeric or date column is shown unchanged, and the display format isn't
    // applied to it.
    text = v.Str();
  } else if (IsNumericField()) {
    if (!displayFormat_.empty()) {
      // The parsed format is built on first use and then kept, since this runs for each cell
      // shown. Whatever changes displayFormat_ must also reset numberFormat_, or the old format
      // stays in use.
      if (!numberFormat_) numberFormat_.emplace(displayFormat_);
      numberFormat_->Append(text, AsFloat(), FormatSettings());
    }
    else if (currency_)
      text = FloatToStrF(AsFloat(), ffCurrency, IsFloatField() ? precision_ : 15,
                         FormatSettings().CurrencyDecimals);
    else if (IsFloatField())
      text = FloatToStrF(AsFloat(), ffGeneral, precision_, 0);
    else
      text = AsString();
  } else if (IsDateTimeType(dataType_) && !displayFormat_.empty()) {
    text = FormatDateTime(displayFormat_, AsDateTime());
  } else if (dataType_ == ftBoolean && !displayFormat_.empty()) {
    text = BooleanDisplayValue(displayFormat_, AsBoolean());
  } else {
    text = AsString();
  }
  // Runs last and for null fields too, so a handler sees the finished text and can replace it, for
  // example to show a word in place of a null.
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, true);
  return text;
}

}  // namespace kvt

// ------------------------------------------------------------------ writing

namespace kvt {

namespace {

// A value of the kind the field's type holds, converted as the framework's
// field classes convert an assignment.
Variant ValueForField(const TField& f, const Variant& v) {
  // Null skips the conversions and checks below, so each type accepts it here. An empty variant is
  // stored as a proper null.
  if (v.IsNull() || v.IsEmpty()) return Variant::Null();
  const TFieldType t = f.DataType();
  if (IsIntegerType(t)) {
    if (v.VarType() == varDouble || v.VarType() == varCurrency) {
      double d = v.ToDouble();
      // Only whole numbers pass: 3.0 becomes 3, while 3.5 throws. The limit lies just under the
      // largest 64-bit integer, about 9.22e18, because casting a double beyond that range is
      // undefined. NaN is refused as well, since it never equals itself.
      if (d != std::trunc(d) || std::fabs(d) > 9.2e18)
        throw EConvertError(Format("'%s' is not a valid integer value", {v.ToString()}));
      return Variant(static_cast<std::int64_t>(d));
    }
    std::int64_t i = HoldsText(v) ? StrToInt64(Trim(v.Str())) : v.ToInt64();
    // Starts with the full 64-bit range, which remains in force for ftLargeint, and is narrowed
    // for the smaller types. A 70000 for an ftWord field then fails against 65535.
    std::int64_t lo = INT64_MIN, hi = INT64_MAX;
    if (t == ftSmallint) lo = -32768, hi = 32767;
    if (t == ftWord) lo = 0, hi = 65535;
    if (t == ftInteger || t == ftAutoInc) lo = INT32_MIN, hi = INT32_MAX;
    if (i < lo || i > hi)
      throw EDatabaseError(Format("%s is not a valid value for field '%s'",
                                  {std::to_string(i), f.FieldName()}));
    return Variant(i);
  }
  switch (t) {
    case ftFloat:
    case ftBCD:
    case ftFMTBcd: return Variant(HoldsText(v) ? StrToFloat(Trim(v.Str())) : v.ToDouble());
    case ftCurrency:
      return Variant::Currency(HoldsText(v) ? StrToFloat(Trim(v.Str())) : v.ToDouble());
    case ftBoolean:
      if (HoldsText(v)) {
        std::string s = LowerCase(Trim(v.Str()));
        // Accepts a fixed list of words in any letter case and ignores the display format. Texts
        // shaped by that format are resolved earlier, in SetAsString.
        if (s == "true" || s == "t" || s == "yes" || s == "y" || s == "1") return Variant(true);
        if (s == "false" || s == "f" || s == "no" || s == "n" || s == "0") return Variant(false);
        throw EConvertError(Format("'%s' is not a valid boolean value", {v.Str()}));
      }
      return Variant(v.ToBoolean());
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
      TDateTime d;
      if (HoldsText(v))
        d = TryISOToDateTime(v.Str(), d) ? d : StrToDateTime(v.Str());
      else
        d = v.ToDouble();
      // The whole part of the number is the day and the fraction is the time of day. From 45000.75
      // a date field keeps 45000 and a time field 0.75, which is 18:00.
      if (t == ftDate) d = std::floor(d);
      if (t == ftTime) d = d - std::floor(d);
      return Variant::Date(d);
    }
    default: break;
  }
  // Binary blobs are stored as bytes and leave before the length check, so their content is not
  // measured as text.
  if (f.IsBlob() && !IsTextBlobType(t)) return Variant::Bytes(HoldsText(v) ? v.Str() : v.ToString());
  std::string text = HoldsText(v) ? v.Str() : v.ToString();
  // The length is counted by AnsiLength, not by text.size(), so the limit need not equal the
  // number of bytes. A size of 0 means no limit.
  if (IsStringFieldType(t) && f.Size() > 0 && AnsiLength(text) > static_cast<std::size_t>(f.Size()))
    throw EDatabaseError(Format("The text is longer than the %s characters of field '%s'",
                                {std::to_string(f.Size()), f.FieldName()}));
  return Variant(std::move(text));
}


// The allowed range of a small integer type, or false for the wide ones.
bool IntegerRange(TFieldType t, std::int64_t& low, std::int64_t& high) {
  // The low and high arguments are left untouched when the result is false, so a caller must test
  // the result before using them.
  switch (t) {
    case ftSmallint: low = -32768; high = 32767; return true;
    case ftWord: low = 0; high = 65535; return true;
    case ftInteger:
    case ftAutoInc: low = INT32_MIN; high = INT32_MAX; return true;
    default: return false;
  }
}

}  // namespace

void TField::SetValue(const Variant& value) {
  // The checks and the conversion all come before SetFieldValue. If any of them throws, the
  // dataset has not been given a new value.
  if (readOnly_) throw EDatabaseError(Format("Field '%s' cannot be modified", {DisplayLabel()}));
  if (dataSet_->State() != dsEdit && dataSet_->State() != dsInsert)
    throw EDatabaseError("Dataset not in edit or insert mode");
  // Other kinds are brought to the kind of the field here, so callers may pass a text for a number
  // or a date.
  dataSet_->SetFieldValue(fieldNo_, ValueForField(*this, value));
}

void TField::SetAsString(const std::string& text) {
  // Each accepted text ends in SetValue, which checks for read-only fields and for edit or insert
  // mode. Parsing comes first, so a malformed text is reported before either of those.
  const bool textField = HoldsTextType(dataType_);
  if (textField) {
    if (size_ > 0 && dataType_ != ftMemo && AnsiLength(text) > static_cast<std::size_t>(size_))
      throw EDatabaseError(Format("Value of field '%s' is longer than %s characters",
                                  {DisplayLabel(), std::to_string(size_)}));
    // Text fields keep the blanks around the text, and an empty text stays an empty string. For
    // the other types a blank input means null.
    SetValue(Variant(text));
    return;
  }
  // Text blobs have already returned above, so this turns away only the binary ones.
  if (IsBlob()) throw EDatabaseError(Format("Field '%s' cannot be edited as text", {DisplayLabel()}));
  const std::string t = Trim(text);
  if (t.empty()) {
    SetValue(Variant::Null());
    return;
  }
  if (IsIntegerType(dataType_)) {
    std::int64_t v = 0;
    if (!TryStrToInt64(t, v)) throw EConvertError(Format("'%s' is not a valid integer value", {t}));
    std::int64_t low = 0, high = 0;
    // Checked here although ValueForField checks again, because this message can name the allowed
    // range. Typing 40000 into an ftSmallint field reports -32768 to 32767.
    if (IntegerRange(dataType_, low, high) && (v < low || v > high))
      throw EDatabaseError(Format("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                                  {t, DisplayLabel(), std::to_string(low), std::to_string(high)}));
    SetValue(Variant(v));
    return;
  }
  if (IsNumericField()) {
    double v = 0;
    if (!TryStrToFloat(t, v, FormatSettings()))
      throw EConvertError(Format("'%s' is not a valid floating point value", {t}));
    SetValue(dataType_ == ftCurrency ? Variant::Currency(v) : Variant(v));
    return;
  }
  if (dataType_ == ftBoolean) {
    // A prefix of either display value, as the framework's Boolean fields take it.
    std::string format = displayFormat_.empty() ? "True;False" : displayFormat_;
    // With a format that has no semicolon the false part is empty. It can't match by accident,
    // because the input is known not to be empty and is therefore longer.
    const std::string yes = BooleanDisplayValue(format, true), no = BooleanDisplayValue(format, false);
    auto prefixOf = [&](const std::string& whole) {
      return t.size() <= whole.size() && SameText(whole.substr(0, t.size()), t);
    };
    // Also the words people type for either (yes, no, 1, 0 ...).
    const std::string word = LowerCase(t);
    // False is tested first and wins when the input fits both. With the format "On;Off" a typed
    // "o" is a prefix of either word and stores false, while "on" stores true.
    if (prefixOf(no) || word == "no" || word == "n" || word == "0") SetValue(Variant(false));
    else if (prefixOf(yes) || word == "yes" || word == "y" || word == "1") SetValue(Variant(true));
    else throw EConvertError(Format("'%s' is not a valid boolean value for field '%s'", {t, DisplayLabel()}));
    return;
  }
  // Dates in the short date format of the settings, or in ISO 8601 as some
  // display formats write them.
  TDateTime d = 0;
  switch (dataType_) {
    case ftDate:
      // The settings come first, so a text that fits both forms is read the way the user's format
      // says.
      if (!TryStrToDate(t, d, FormatSettings()) && !TryISOToDateTime(t, d))
        throw EConvertError(Format("'%s' is not a valid date", {t}));
      break;
    case ftTime:
      if (!TryStrToTime(t, d, FormatSettings())) throw EConvertError(Format("'%s' is not a valid time", {t}));
      break;
    case ftDateTime:
    case ftTimeStamp:
      if (!TryStrToDateTime(t, d, FormatSettings()) && !TryISOToDateTime(t, d))
        throw EConvertError(Format("'%s' is not a valid date and time", {t}));
      break;
    // Types without a parser of their own, such as ftBytes, pass the trimmed text on and leave the
    // conversion to ValueForField.
    default:
      SetValue(Variant(t));
      return;
  }
  // ValueForField still trims the value to the type, so an ISO text with a time typed into a date
  // field loses its time there.
  SetValue(Variant::Date(d));
}

}  // namespace kvt
