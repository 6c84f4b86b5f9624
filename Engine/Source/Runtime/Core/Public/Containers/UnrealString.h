/*
 * Provides the engine's owned UTF-16 string, its character helpers and free functions that forward
 * to its methods. Editing methods such as Replace and the trims return new strings, while the
 * appending and RemoveFrom methods change the object in place. Printf turns each argument into a
 * tagged FFormatArg at compile time and passes the array to the non-template FormatArgs. Searches
 * ignore ASCII case by default, whereas Equals, the comparison operators and the hash are
 * case-sensitive.
 */
#pragma once

#include "Containers/Array.h"
#include "CoreTypes.h"

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

// The engine's string: UTF-16 code units, owned, always terminated.
class FString
{
public:
    FString() = default;
    // A null pointer gives an empty string.
    FString(const TCHAR* Text) : Data(Text ? Text : u"") {}
    // Takes exactly Count units, so Text needs no terminator and zeros inside it are kept.
    FString(const TCHAR* Text, int32 Count) : Data(Text, static_cast<size_t>(Count)) {}
    FString(std::u16string Text) : Data(std::move(Text)) {}
    FString(std::u16string_view Text) : Data(Text) {}
    // Narrow text is taken as UTF-8.
    explicit FString(const char* Utf8);
    explicit FString(const std::string& Utf8);

    static FString FromUtf8(const char* Bytes, int32 Count);
    std::string ToUtf8() const;

    // The pointer is zero-terminated and belongs to this string; changing or destroying the string
    // invalidates it.
    const TCHAR* operator*() const { return Data.c_str(); }
    TCHAR& operator[](int32 Index) { return Data[static_cast<size_t>(Index)]; }
    const TCHAR& operator[](int32 Index) const { return Data[static_cast<size_t>(Index)]; }

    int32 Len() const { return static_cast<int32>(Data.size()); }
    bool IsEmpty() const { return Data.empty(); }
    void Empty() { Data.clear(); }
    void Reserve(int32 Count) { Data.reserve(static_cast<size_t>(Count)); }
    const std::u16string& GetStdString() const { return Data; }
    // Borrows this string's storage, so the view must not outlive the string or a change to it.
    std::u16string_view View() const { return Data; }

    FString& operator+=(const FString& Other)
    {
        Data += Other.Data;
        return *this;
    }
    // Unlike the constructor, this requires a non-null Other.
    FString& operator+=(const TCHAR* Other)
    {
        Data += Other;
        return *this;
    }
    FString& operator+=(TCHAR Char)
    {
        Data += Char;
        return *this;
    }
    FString& AppendChar(TCHAR Char)
    {
        Data += Char;
        return *this;
    }
    FString& Append(const FString& Other) { return *this += Other; }
    FString& Append(const TCHAR* Text, int32 Count)
    {
        Data.append(Text, static_cast<size_t>(Count));
        return *this;
    }

    friend FString operator+(const FString& A, const FString& B) { return FString(A.Data + B.Data); }
    friend FString operator+(const FString& A, const TCHAR* B) { return FString(A.Data + B); }
    friend FString operator+(const TCHAR* A, const FString& B) { return FString(A + B.Data); }
    // Compares code units exactly, so "A" and "a" differ here even though Contains would match
    // them.
    friend bool operator==(const FString& A, const FString& B) { return A.Data == B.Data; }
    friend bool operator==(const FString& A, const TCHAR* B) { return A.Data == B; }
    // Orders by code unit value, not alphabetically: "Z" comes before "a".
    friend bool operator<(const FString& A, const FString& B) { return A.Data < B.Data; }

    bool Equals(const FString& Other, ESearchCase::Type Case = ESearchCase::CaseSensitive) const;

    FString Left(int32 Count) const;
    FString Right(int32 Count) const;
    FString Mid(int32 Start, int32 Count = INT32_MAX) const;
    // Chopping more than the length makes the argument negative, for which Left returns an empty
    // string.
    FString LeftChop(int32 Count) const { return Left(Len() - Count); }
    // A negative Count returns the whole text, as Mid moves the start up to 0 and keeps its
    // default length.
    FString RightChop(int32 Count) const { return Mid(Count); }

    int32 Find(const FString& Sub, ESearchCase::Type Case = ESearchCase::IgnoreCase,
               ESearchDir::Type Dir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const;
    bool Contains(const FString& Sub, ESearchCase::Type Case = ESearchCase::IgnoreCase) const
    {
        return Find(Sub, Case) != INDEX_NONE;
    }
    bool FindChar(TCHAR Char, int32& OutIndex) const;
    bool FindLastChar(TCHAR Char, int32& OutIndex) const;
    bool StartsWith(const FString& Prefix, ESearchCase::Type Case = ESearchCase::IgnoreCase) const;
    bool EndsWith(const FString& Suffix, ESearchCase::Type Case = ESearchCase::IgnoreCase) const;
    bool RemoveFromStart(const FString& Prefix, ESearchCase::Type Case = ESearchCase::IgnoreCase);
    bool RemoveFromEnd(const FString& Suffix, ESearchCase::Type Case = ESearchCase::IgnoreCase);

    FString Replace(const FString& From, const FString& To, ESearchCase::Type Case = ESearchCase::IgnoreCase) const;
    FString ToUpper() const;
    FString ToLower() const;
    FString TrimStart() const;
    FString TrimEnd() const;
    FString TrimStartAndEnd() const { return TrimStart().TrimEnd(); }

    // Splits at every Delimiter; empty parts are dropped when CullEmpty is set.
    int32 ParseIntoArray(TArray<FString>& OutParts, const TCHAR* Delimiter, bool CullEmpty = true) const;
    // Splits at the first (or last) occurrence of Delimiter; false when it is absent.
    bool Split(const FString& Delimiter, FString* OutLeft, FString* OutRight,
               ESearchCase::Type Case = ESearchCase::IgnoreCase, ESearchDir::Type Dir = ESearchDir::FromStart) const;

    // Optional sign, decimal digits, at most one '.'; an empty text passes.
    bool IsNumeric() const;

    static FString FromInt(int64 Value);

    // printf-style formatting; %s takes a TCHAR*, the numeric conversions take numbers.
    template <typename... Args>
    static FString Printf(const TCHAR* Format, Args&&... Arguments);

    auto begin() const { return Data.begin(); }
    auto end() const { return Data.end(); }

private:
    std::u16string Data;

public:
    // One formatting argument, already narrowed to what the formatter needs.
    struct FFormatArg
    {
        // Tells which one of the fields below holds the argument; the others stay at zero or null.
        enum EKind
        {
            Signed,
            Unsigned,
            Floating,
            WideText,
            NarrowText,
            Pointer
        } Kind;
        int64 SignedValue = 0;
        uint64 UnsignedValue = 0;
        double FloatValue = 0;
        // The text pointers are borrowed from the caller and must stay valid until formatting is
        // done.
        const TCHAR* Wide = nullptr;
        const char* Narrow = nullptr;
        const void* Address = nullptr;
    };
    static FString FormatArgs(const TCHAR* Format, const FFormatArg* Arguments, int32 Count);

private:
    // Picks the Kind from the argument's decayed type. An FString object matches no branch and is
    // rejected at compile time; pass *Text to format one.
    template <typename T>
    static FFormatArg MakeFormatArg(const T& Value)
    {
        using D = std::decay_t<T>;
        FFormatArg Arg{};
        // Text pointers have to be tested before the general pointer branch, which would record
        // only their address. The non-const form also covers literals, because T is deduced
        // without const and the array then decays to TCHAR*.
        if constexpr (std::is_same_v<D, const TCHAR*> || std::is_same_v<D, TCHAR*>)
        {
            Arg.Kind = FFormatArg::WideText;
            Arg.Wide = Value;
        }
        else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
        {
            Arg.Kind = FFormatArg::NarrowText;
            Arg.Narrow = Value;
        }
        else if constexpr (std::is_floating_point_v<D>)
        {
            Arg.Kind = FFormatArg::Floating;
            Arg.FloatValue = static_cast<double>(Value);
        }
        else if constexpr (std::is_enum_v<D>)
        {
            // The cast lets scoped enums through, which do not convert to integers by themselves.
            Arg.Kind = FFormatArg::Signed;
            Arg.SignedValue = static_cast<int64>(Value);
        }
        else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>)
        {
            Arg.Kind = FFormatArg::Signed;
            Arg.SignedValue = Value;
        }
        else if constexpr (std::is_integral_v<D>)
        {
            // bool and TCHAR arrive here too, so true formats as 1 and a character can be printed
            // with %c.
            Arg.Kind = FFormatArg::Unsigned;
            Arg.UnsignedValue = Value;
        }
        else if constexpr (std::is_pointer_v<D>)
        {
            Arg.Kind = FFormatArg::Pointer;
            Arg.Address = Value;
        }
        else
        {
            // The condition depends on D so that it fails only when this branch is instantiated,
            // not whenever the template is parsed.
            static_assert(sizeof(D) == 0, "unsupported Printf argument");
        }
        return Arg;
    }
};

template <typename... Args>
FString FString::Printf(const TCHAR* Format, Args&&... Arguments)
{
    // Handled apart because C++ does not allow an array of zero elements.
    if constexpr (sizeof...(Args) == 0)
    {
        return FormatArgs(Format, nullptr, 0);
    }
    else
    {
        // Lives on the stack until FormatArgs returns, which is long enough because the result
        // owns its text.
        const FFormatArg Converted[] = {MakeFormatArg(Arguments)...};
        return FormatArgs(Format, Converted, static_cast<int32>(sizeof...(Args)));
    }
}

// Lets FString serve as a TMap key. It hashes the same units that operator== compares, so equal
// strings hash equally; keys differing only in case are separate.
template <>
struct std::hash<FString>
{
    size_t operator()(const FString& Text) const noexcept { return std::hash<std::u16string>()(Text.GetStdString()); }
};

// Character tests and conversions of the engine's C-string helpers.
struct FChar
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    // Other Unicode spaces do not count.
    static bool IsWhitespace(TCHAR Char) { return Char == u' ' || (Char >= u'\t' && Char <= u'\r'); }
    static bool IsDigit(TCHAR Char) { return Char >= u'0' && Char <= u'9'; }
    // Upper and lower case ASCII letters lie 32 apart. Everything else passes through unchanged,
    // so conversion never alters a string's length.
    static TCHAR ToUpper(TCHAR Char) { return (Char >= u'a' && Char <= u'z') ? TCHAR(Char - 32) : Char; }
    static TCHAR ToLower(TCHAR Char) { return (Char >= u'A' && Char <= u'Z') ? TCHAR(Char + 32) : Char; }
};

// The engine's string operations under the names its callers use.
inline bool stringStartsWith(const FString& Text, const FString& Prefix) { return Text.StartsWith(Prefix); }
// Uses Replace's default and therefore ignores ASCII case when looking for From.
inline FString stringReplace(const FString& Text, const FString& From, const FString& To)
{
    return Text.Replace(From, To);
}
// Changes Text in place, ignoring ASCII case; false means that Text was left as it was.
inline bool stringRemoveFromStart(FString& Text, const FString& Prefix) { return Text.RemoveFromStart(Prefix); }
inline FString stringTrimStartAndEnd(const FString& Text) { return Text.TrimStartAndEnd(); }
inline int32 stringParseToArray(const FString& Text, TArray<FString>& OutParts, const TCHAR* Delimiter,
                                bool CullEmpty = true)
{
    return Text.ParseIntoArray(OutParts, Delimiter, CullEmpty);
}
template <typename... Args>
FString stringFormat(const TCHAR* Format, Args&&... Arguments)
{
    return FString::Printf(Format, std::forward<Args>(Arguments)...);
}
// Optional sign, decimal digits, at most one '.'; an empty text passes.
bool charsIsNumeric(const TCHAR* Text);
// The leading decimal integer of Text (after blanks and a sign); 0 when there is none.
int32 _wtoi(const TCHAR* Text);
// Digit runs too long for the type saturate at its minimum or maximum.
int64 _wtoi64(const TCHAR* Text);

// UTF-8 conversion in both directions. Invalid or cut-off sequences decode as '?'.
FString utf8ToString(const char* Bytes, int32 Count);
// A surrogate without its partner is written as '?'.
std::string stringToUtf8(const FString& Text);
// Appends Text to Out as UTF-8.
void appendUtf8(std::string& Out, std::u16string_view Text);
// How many bytes at the end of Bytes form the start of a UTF-8 sequence that is not yet complete.
int32 utf8IncompleteTail(const char* Bytes, int32 Count);
