/*
 * Turns the text of a script value into a typed value in a property's memory, and such a value
 * back into text. Import switches on the property's kind and writes at the place the caller gives;
 * a list sends its elements back through the same entry point, so their errors gain the element's
 * position. Export is split between two functions that call each other: strings and arrays are
 * appended piece by piece to a growing buffer, other kinds are formatted on their own. The code
 * keeps no state between calls, so the caller's place must already hold a live object of the
 * property's type.
 */
#include "ScriptValues.h"

#include "UObject/Class.h"
#include "UObject/CoreStructs.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

namespace
{
std::string typeName(const FProperty& Property) { return Property.GetCPPType().ToUtf8(); }

template <typename T>
bool parseInteger(const std::string& Text, T& Out)
{
    const char* End = Text.data() + Text.size();
    // std::from_chars takes no leading "+", so one is skipped here. A lone "+" is not skipped and
    // fails as no number.
    const auto [Stop, Error] = std::from_chars(Text.data() + (Text.size() > 1 && Text[0] == '+'), End, Out);
    // Stop must reach the end, so "12x" is refused although 12 was read. A number outside T's
    // range comes back as an error code: 256 fails for a uint8 instead of wrapping to 0.
    return Error == std::errc() && Stop == End && !Text.empty();
}

bool parseFloat(const std::string& Text, float& Out)
{
    // Without this check an empty text would pass as 0: strtof reads nothing, and Stop then points
    // at the terminating zero that the check below accepts.
    if (Text.empty())
        return false;
    char* Stop = nullptr;
    const float Value = std::strtof(Text.c_str(), &Stop);
    // Overflow such as "1e39" yields infinity, and strtof also reads "inf" and "nan" as numbers;
    // isfinite refuses them all.
    if (*Stop != 0 || !std::isfinite(Value))
        return false;
    Out = Value;
    return true;
}

// T must be the type stored at Place, since the result is written through a cast. It is parsed
// into a local first, so a bad text leaves Place untouched.
template <typename T>
bool importNumber(const std::string& Text, void* Place, const char* What, std::string& Error)
{
    T Parsed{};
    bool bParsed;
    if constexpr (std::is_floating_point_v<T>)
        bParsed = parseFloat(Text, Parsed);
    else
        bParsed = parseInteger(Text, Parsed);
    if (!bParsed)
    {
        Error = "\"" + Text + "\" is not " + What;
        return false;
    }
    *static_cast<T*>(Place) = Parsed;
    return true;
}

// Goes from name to index to value, because an enumerator's index need not equal its value. On an
// unknown name the error lists the enumerators; with a null Enum the lookup fails too, and the
// list in the parentheses stays empty.
bool importEnum(const UEnum* Enum, const FScriptValueText& Value, uint8& Out, std::string& Error)
{
    const int32 Index = Enum ? Enum->GetIndexByNameString(FString(Value.Text)) : INDEX_NONE;
    if (Index == INDEX_NONE)
    {
        Error = "\"" + Value.Text + "\" is no enumerator of " + (Enum ? Enum->GetName().ToUtf8() : "its type") + " (";
        for (int32 I = 0; Enum && I < Enum->NumEnums(); ++I)
            Error += (I ? ", " : "") + Enum->GetNameStringByIndex(I).ToUtf8();
        Error += ")";
        return false;
    }
    Out = static_cast<uint8>(Enum->GetValueByIndex(Index));
    return true;
}

// The engine's date and time structure, written as ISO 8601 text in UTC to the second: 2024-05-01T12:34:56.
bool isDateTime(const FProperty& Property)
{
    const FStructProperty* Struct = CastField<FStructProperty>(&Property);
    return Struct && Struct->GetStruct() == StaticStruct<FDateTime>();
}

// The pattern that importDateTime checks a text against: "d" stands for a digit, and the other
// characters must appear as they are. It is 19 characters long without its terminating zero.
constexpr char DateTimeForm[] = "dddd-dd-ddTdd:dd:dd";

bool importDateTime(const std::string& Text, FDateTime& Out)
{
    if (Text.size() != sizeof(DateTimeForm) - 1)
        return false;
    for (size_t I = 0; I < Text.size(); ++I)
    {
        if (DateTimeForm[I] == 'd' ? !std::isdigit(static_cast<unsigned char>(Text[I])) : Text[I] != DateTimeForm[I])
            return false;
    }
    // The pattern check has left only digits at these offsets, so std::stoi cannot throw here. In
    // "2024-05-01T12:34:56", field(5, 2) reads "05" and gives 5.
    auto field = [&](size_t At, size_t Length) { return std::stoi(Text.substr(At, Length)); };
    const int32 Year = field(0, 4), Month = field(5, 2), Day = field(8, 2);
    const int32 Hour = field(11, 2), Minute = field(14, 2), Second = field(17, 2);
    using namespace std::chrono;
    const year_month_day Date{year{Year}, month{static_cast<unsigned>(Month)}, day{static_cast<unsigned>(Day)}};
    // ok() checks the day against the month and leap years: 2024-02-29 passes, 2023-02-29 does
    // not. Year 0 is valid to chrono but lies before FDateTime's first year, so it is refused
    // separately.
    if (Year < 1 || !Date.ok() || Hour > 23 || Minute > 59 || Second > 59)
        return false;
    Out = FDateTime(Year, Month, Day, Hour, Minute, Second);
    return true;
}

std::string exportDateTime(const FDateTime& Value)
{
    using namespace std::chrono;
    const int64 Seconds = Value.ToUnixTimestamp();
    // What is left in ticks of 100 nanoseconds once the whole seconds are taken off.
    const int64 Fraction = Value.GetTicks() - FDateTime::FromUnixTimestamp(Seconds).GetTicks();
    const sys_seconds Time{seconds{Seconds}};
    // floor rounds towards the earlier day, so the time of day is not negative before 1970 either:
    // -1 second gives 1969-12-31 and 23:59:59.
    const sys_days Day = floor<days>(Time);
    const year_month_day Date{Day};
    const hh_mm_ss<seconds> Clock{Time - Day};
    char Text[48];
    std::snprintf(Text, sizeof(Text), "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(Date.year()),
                  static_cast<unsigned>(Date.month()), static_cast<unsigned>(Date.day()),
                  static_cast<int>(Clock.hours().count()), static_cast<int>(Clock.minutes().count()),
                  static_cast<int>(Clock.seconds().count()));
    std::string Exported = Text;
    // Sub-second ticks, which no file time here carries, are shown rather than dropped.
    if (Fraction != 0)
    {
        // Seven digits cover one second of ticks, so half a second shows as ".5000000".
        // importDateTime takes exactly 19 characters and so refuses a text with this suffix.
        std::snprintf(Text, sizeof(Text), ".%07lld", static_cast<long long>(Fraction));
        Exported += Text;
    }
    return Exported;
}

// A single value is not taken as a list of one: without brackets it is an error. An empty list is
// valid and replaces the caller's array with an empty one.
bool importList(const FArrayProperty& Array, const FScriptValueText& Value, void* Place, std::string& Error)
{
    if (!Value.bList)
    {
        Error = "takes a list in brackets ([a, b]) of " + typeName(*Array.GetInner());
        return false;
    }
    const FArrayOps& Ops = Array.GetOps();
    // Built aside, so that a bad element leaves the caller's array as it was.
    const auto Alignment = std::align_val_t(static_cast<size_t>(Ops.ArrayAlignment()));
    // Raw memory for an array whose type is known only at run time. Construct must come before any
    // other operation on it, and Destruct before the delete, which has to name the same alignment.
    void* Built = ::operator new(static_cast<size_t>(Ops.ArraySize()), Alignment);
    Ops.Construct(Built);
    // Creates all elements up front, as importScriptValue writes into existing objects. The size
    // does not change afterwards, so the element addresses stay valid.
    Ops.SetNum(Built, static_cast<int32>(Value.Elements.size()));
    bool bOk = true;
    for (size_t I = 0; I < Value.Elements.size() && bOk; ++I)
    {
        bOk = importScriptValue(*Array.GetInner(), Value.Elements[I], Ops.Element(Built, static_cast<int32>(I)), Error);
        if (!bOk)
            Error = "element " + std::to_string(I + 1) + ": " + Error;
    }
    if (bOk)
        Ops.Copy(Place, Built);
    Ops.Destruct(Built);
    ::operator delete(Built, Alignment);
    return bOk;
}
} // namespace

// Returns false with the reason in Error and nothing written at Place; on success Error is left as
// it was.
bool importScriptValue(const FProperty& Property, const FScriptValueText& Value, void* Place, std::string& Error)
{
    const EPropertyKind Kind = Property.GetKind();
    // Refusing lists here lets the cases below read Value.Text alone.
    if (Value.bList && Kind != EPropertyKind::Array)
    {
        Error = "takes one " + typeName(Property) + ", not a list";
        return false;
    }
    const std::string& Text = Value.Text;
    auto fail = [&](const char* What) {
        Error = "\"" + Text + "\" is not " + What;
        return false;
    };
    switch (Kind)
    {
    case EPropertyKind::Str:
        *static_cast<FString*>(Place) = FString(Text);
        return true;
    case EPropertyKind::Int:
        return importNumber<int32>(Text, Place, "an int32 (a whole number from -2147483648 to 2147483647)", Error);
    case EPropertyKind::Int64:
        return importNumber<int64>(Text, Place, "an int64 (a whole number)", Error);
    case EPropertyKind::Byte:
        return importNumber<uint8>(Text, Place, "a byte (a whole number from 0 to 255)", Error);
    case EPropertyKind::Float:
        return importNumber<float>(Text, Place, "a float (a decimal number)", Error);
    case EPropertyKind::Bool:
        // The match is exact: "True" and "1" are refused.
        if (Text != "true" && Text != "false")
            return fail("a bool (true or false)");
        static_cast<const FBoolProperty&>(Property).SetPropertyValue(Place, Text == "true");
        return true;
    case EPropertyKind::Enum:
    {
        uint8 Parsed = 0;
        if (!importEnum(static_cast<const FEnumProperty&>(Property).GetEnum(), Value, Parsed, Error))
            return false;
        *static_cast<uint8*>(Place) = Parsed;
        return true;
    }
    case EPropertyKind::Array:
        return importList(static_cast<const FArrayProperty&>(Property), Value, Place, Error);
    case EPropertyKind::Struct:
        if (!isDateTime(Property))
            break;
        if (!importDateTime(Text, *static_cast<FDateTime*>(Place)))
            return fail("a date and time (YYYY-MM-DDTHH:MM:SS, UTC)");
        return true;
    case EPropertyKind::Object:
    case EPropertyKind::MulticastInlineDelegate:
        break;
    }
    // Reached by the kinds that break out of the switch: objects, delegates and structures other
    // than the date and time.
    Error = "is a " + typeName(Property) + ", which a script cannot write";
    return false;
}

std::string quoteScriptText(const std::string& Text)
{
    std::string Quoted;
    appendQuotedScriptText(Quoted, Text);
    return Quoted;
}

namespace
{
// The escape of a character that a quoted text does not show as it is: a control character, '"' or '\\'.
void appendEscape(std::string& Quoted, uint32 Char)
{
    switch (Char)
    {
    case '"':
        Quoted += "\\\"";
        return;
    case '\\':
        Quoted += "\\\\";
        return;
    case '\n':
        Quoted += "\\n";
        return;
    case '\r':
        Quoted += "\\r";
        return;
    case '\t':
        Quoted += "\\t";
        return;
    }
    // Callers pass only control characters this far, so two hex digits are enough: 27 becomes
    // \x1b.
    char Escape[8];
    std::snprintf(Escape, sizeof(Escape), "\\x%02x", Char);
    Quoted += Escape;
}

// A printed listing runs to tens of megabytes: the characters between two escapes go over in one piece.
template <typename TChar, typename TAppendRun>
void appendQuoted(std::string& Quoted, std::basic_string_view<TChar> Text, TAppendRun AppendRun)
{
    Quoted += '"';
    // Start of the run not yet written. For a"b the quote at index 1 writes "a", moves Plain to 2
    // and adds the escape; the call after the loop writes "b".
    size_t Plain = 0;
    for (size_t Index = 0; Index < Text.size(); ++Index)
    {
        // Where char is signed, the bytes of a multi-byte UTF-8 character would be negative,
        // compare below 0x20 and be escaped.
        const auto Char = static_cast<std::make_unsigned_t<TChar>>(Text[Index]);
        if (Char >= 0x20 && Char != '"' && Char != '\\')
            continue;
        AppendRun(Text.substr(Plain, Index - Plain));
        Plain = Index + 1;
        appendEscape(Quoted, Char);
    }
    AppendRun(Text.substr(Plain));
    Quoted += '"';
}
} // namespace

void appendQuotedScriptText(std::string& Quoted, const std::string& Text)
{
    appendQuoted<char>(Quoted, Text, [&](std::string_view Run) { Quoted += Run; });
}

// Engine text goes from UTF-16 into the quoted text directly, without a UTF-8 copy of its own.
void appendQuotedScriptText(std::string& Quoted, const FString& Text)
{
    // Runs are cut only at ASCII characters, so a surrogate pair is never split between two
    // conversions.
    appendQuoted<char16_t>(Quoted, Text.View(), [&](std::u16string_view Run) { appendUtf8(Quoted, Run); });
}

// Kinds other than strings and arrays go to exportScriptValue, which sends only those two back
// here, so the mutual calls end.
void appendScriptValue(std::string& Out, const FProperty& Property, const void* Place, const FObjectLabeler& Labeler)
{
    if (Property.GetKind() == EPropertyKind::Str)
        return appendQuotedScriptText(Out, *static_cast<const FString*>(Place));
    if (Property.GetKind() != EPropertyKind::Array)
    {
        Out += exportScriptValue(Property, Place, Labeler);
        return;
    }
    const auto& Array = static_cast<const FArrayProperty&>(Property);
    void* Mutable = const_cast<void*>(Place);
    if (Array.GetInner()->GetKind() == EPropertyKind::Str)
    {
        // Room for the usual case, plain text with a line end escaped, so that a long list is not copied as
        // it grows.
        size_t Room = Out.size() + 2;
        // Six more per element: two quotes, the ", " separator and two for an escaped line end.
        // This is only an estimate; a longer text still makes the buffer grow.
        for (int32 I = 0; I < Array.GetOps().Num(Place); ++I)
            Room += static_cast<const FString*>(Array.GetOps().Element(Mutable, I))->GetStdString().size() + 6;
        Out.reserve(Room);
    }
    Out += '[';
    for (int32 I = 0; I < Array.GetOps().Num(Place); ++I)
    {
        if (I)
            Out += ", ";
        appendScriptValue(Out, *Array.GetInner(), Array.GetOps().Element(Mutable, I), Labeler);
    }
    Out += ']';
}

std::string exportScriptValue(const FProperty& Property, const void* Place, const FObjectLabeler& Labeler)
{
    switch (Property.GetKind())
    {
    case EPropertyKind::Str:
    case EPropertyKind::Array:
    {
        std::string Text;
        appendScriptValue(Text, Property, Place, Labeler);
        return Text;
    }
    case EPropertyKind::Int:
        return std::to_string(*static_cast<const int32*>(Place));
    case EPropertyKind::Int64:
        return std::to_string(*static_cast<const int64*>(Place));
    case EPropertyKind::Byte:
        return std::to_string(*static_cast<const uint8*>(Place));
    case EPropertyKind::Float:
    {
        char Text[32];
        // %g keeps six significant digits: 0.1f prints as 0.1, and 1234567 as 1.23457e+06.
        std::snprintf(Text, sizeof(Text), "%g", static_cast<double>(*static_cast<const float*>(Place)));
        return Text;
    }
    case EPropertyKind::Bool:
        return *static_cast<const bool*>(Place) ? "true" : "false";
    case EPropertyKind::Enum:
    {
        const UEnum* Enum = static_cast<const FEnumProperty&>(Property).GetEnum();
        const uint8 Value = *static_cast<const uint8*>(Place);
        const int32 Index = Enum ? Enum->GetIndexByValue(Value) : INDEX_NONE;
        // A value that matches no enumerator is shown as its number.
        return Index == INDEX_NONE ? std::to_string(Value) : Enum->GetNameStringByIndex(Index).ToUtf8();
    }
    case EPropertyKind::Object:
    {
        const UObject* Object = *static_cast<UObject* const*>(Place);
        if (!Object)
            return "null";
        // Without a labeler, or when it returns an empty label, the object's own name is shown.
        const std::string Label = Labeler ? Labeler(Object) : std::string();
        return Label.empty() ? Object->GetName().ToUtf8() : Label;
    }
    case EPropertyKind::Struct:
        if (isDateTime(Property))
            return exportDateTime(*static_cast<const FDateTime*>(Place));
        break;
    case EPropertyKind::MulticastInlineDelegate:
        break;
    }
    return "<" + typeName(Property) + ">";
}
