/*
 * Implements the UTF-16 string's searching, cutting, splitting, number parsing and printf-style
 * formatting, together with the UTF-8 conversions. Searches and replacements compare through
 * matchesAt, which does the bounds check and the case folding. Narrow text enters through
 * utf8ToString and leaves through appendUtf8, both of which put '?' in place of malformed input
 * instead of failing. Positions and lengths count UTF-16 code units, so a character outside the
 * basic plane takes up two.
 */
#include "Containers/UnrealString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Ignoring case folds only A to Z, because FChar::ToLower leaves other characters alone; accented
// letters must match exactly.
bool charsEqual(TCHAR A, TCHAR B, ESearchCase::Type Case)
{
    return Case == ESearchCase::CaseSensitive ? A == B : FChar::ToLower(A) == FChar::ToLower(B);
}

// An empty Sub matches at every Pos up to and including the end, so callers for which that makes
// no sense rule it out first.
bool matchesAt(const std::u16string& Text, size_t Pos, const std::u16string& Sub, ESearchCase::Type Case)
{
    if (Pos + Sub.size() > Text.size())
    {
        return false;
    }
    for (size_t I = 0; I < Sub.size(); ++I)
    {
        if (!charsEqual(Text[Pos + I], Sub[I], Case))
        {
            return false;
        }
    }
    return true;
}

// Values from 0x10000 up become a surrogate pair. For 0x1F600 the remainder is 0xF600: its top
// bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
void appendCodePoint(std::u16string& Out, uint32 CodePoint)
{
    if (CodePoint < 0x10000)
    {
        Out += static_cast<TCHAR>(CodePoint);
    }
    else
    {
        CodePoint -= 0x10000;
        Out += static_cast<TCHAR>(0xD800 + (CodePoint >> 10));
        Out += static_cast<TCHAR>(0xDC00 + (CodePoint & 0x3FF));
    }
}

// Length of the UTF-8 sequence that Lead starts, 0 for a byte that starts none.
int32 sequenceLength(uint8 Lead)
{
    if (Lead < 0x80)
        return 1;
    if (Lead >= 0xC2 && Lead <= 0xDF)
        return 2;
    if (Lead >= 0xE0 && Lead <= 0xEF)
        return 3;
    if (Lead >= 0xF0 && Lead <= 0xF4)
        return 4;
    // Left over are continuation bytes (0x80 to 0xBF), 0xC0 and 0xC1, which could only start
    // overlong forms, and bytes above 0xF4, which would exceed 0x10FFFF.
    return 0;
}
} // namespace

// A null pointer is given length 0 and so becomes an empty string.
FString::FString(const char* Utf8) : FString(utf8ToString(Utf8, Utf8 ? static_cast<int32>(std::strlen(Utf8)) : 0)) {}

FString::FString(const std::string& Utf8) : FString(utf8ToString(Utf8.data(), static_cast<int32>(Utf8.size()))) {}

FString FString::FromUtf8(const char* Bytes, int32 Count) { return utf8ToString(Bytes, Count); }

std::string FString::ToUtf8() const { return stringToUtf8(*this); }

bool FString::Equals(const FString& Other, ESearchCase::Type Case) const
{
    // With equal sizes established first, a match at position 0 covers the whole of both strings.
    return Data.size() == Other.Data.size() && matchesAt(Data, 0, Other.Data, Case);
}

FString FString::Left(int32 Count) const
{
    if (Count <= 0)
        return FString();
    // substr stops at the end of the text, so a Count beyond the length returns everything.
    return FString(Data.substr(0, static_cast<size_t>(Count)));
}

FString FString::Right(int32 Count) const
{
    if (Count <= 0)
        return FString();
    // Must come before the subtraction below, which would wrap around for a Count larger than the
    // text.
    if (Count >= Len())
        return *this;
    return FString(Data.substr(Data.size() - static_cast<size_t>(Count)));
}

FString FString::Mid(int32 Start, int32 Count) const
{
    if (Start < 0)
    {
        // The part of the range before the text is cut off: Mid(-2, 5) becomes Start 0, Count 3.
        // INT32_MAX means "to the end" and is therefore not reduced.
        Count = Count == INT32_MAX ? Count : Count + Start;
        Start = 0;
    }
    if (Start >= Len() || Count <= 0)
        return FString();
    return FString(Data.substr(static_cast<size_t>(Start), static_cast<size_t>(Count)));
}

int32 FString::Find(const FString& Sub, ESearchCase::Type Case, ESearchDir::Type Dir, int32 StartPosition) const
{
    if (Sub.Data.size() > Data.size())
        return INDEX_NONE;
    // The last position at which Sub still fits; the size check above keeps it from going
    // negative.
    const int32 Last = Len() - Sub.Len();
    if (Dir == ESearchDir::FromStart)
    {
        for (int32 Pos = StartPosition == INDEX_NONE ? 0 : StartPosition; Pos <= Last; ++Pos)
        {
            if (matchesAt(Data, static_cast<size_t>(Pos), Sub.Data, Case))
                return Pos;
        }
    }
    else
    {
        // Searching backwards, StartPosition is the exclusive end of the match: with a
        // two-character Sub and StartPosition 5, the first position tried is 3, covering 3 and 4.
        const int32 From = StartPosition == INDEX_NONE ? Last : std::min(StartPosition - Sub.Len(), Last);
        for (int32 Pos = From; Pos >= 0; --Pos)
        {
            if (matchesAt(Data, static_cast<size_t>(Pos), Sub.Data, Case))
                return Pos;
        }
    }
    return INDEX_NONE;
}

bool FString::FindChar(TCHAR Char, int32& OutIndex) const
{
    const size_t Pos = Data.find(Char);
    OutIndex = Pos == std::u16string::npos ? INDEX_NONE : static_cast<int32>(Pos);
    return OutIndex != INDEX_NONE;
}

bool FString::FindLastChar(TCHAR Char, int32& OutIndex) const
{
    const size_t Pos = Data.rfind(Char);
    OutIndex = Pos == std::u16string::npos ? INDEX_NONE : static_cast<int32>(Pos);
    return OutIndex != INDEX_NONE;
}

bool FString::StartsWith(const FString& Prefix, ESearchCase::Type Case) const
{
    // An empty prefix counts as absent, although matchesAt would accept it; RemoveFromStart
    // therefore returns false for one.
    return !Prefix.IsEmpty() && matchesAt(Data, 0, Prefix.Data, Case);
}

bool FString::EndsWith(const FString& Suffix, ESearchCase::Type Case) const
{
    // The size comparison has to precede the subtraction, which is unsigned and would wrap for a
    // Suffix longer than the text.
    return !Suffix.IsEmpty() && Suffix.Data.size() <= Data.size() &&
           matchesAt(Data, Data.size() - Suffix.Data.size(), Suffix.Data, Case);
}

bool FString::RemoveFromStart(const FString& Prefix, ESearchCase::Type Case)
{
    if (!StartsWith(Prefix, Case))
        return false;
    Data.erase(0, Prefix.Data.size());
    return true;
}

bool FString::RemoveFromEnd(const FString& Suffix, ESearchCase::Type Case)
{
    if (!EndsWith(Suffix, Case))
        return false;
    Data.erase(Data.size() - Suffix.Data.size());
    return true;
}

FString FString::Replace(const FString& From, const FString& To, ESearchCase::Type Case) const
{
    // An empty From would match at every position without advancing Pos, and the loop below would
    // never end.
    if (From.IsEmpty())
        return *this;
    std::u16string Out;
    Out.reserve(Data.size());
    size_t Pos = 0;
    while (Pos < Data.size())
    {
        if (matchesAt(Data, Pos, From.Data, Case))
        {
            // Scanning resumes after the matched text and never looks at the inserted To, so
            // replacing "a" with "aa" terminates. Matches do not overlap: "aaa" with "aa" replaced
            // by "b" gives "ba".
            Out += To.Data;
            Pos += From.Data.size();
        }
        else
        {
            Out += Data[Pos++];
        }
    }
    return FString(std::move(Out));
}

FString FString::ToUpper() const
{
    std::u16string Out = Data;
    for (TCHAR& Char : Out)
        Char = FChar::ToUpper(Char);
    return FString(std::move(Out));
}

FString FString::ToLower() const
{
    std::u16string Out = Data;
    for (TCHAR& Char : Out)
        Char = FChar::ToLower(Char);
    return FString(std::move(Out));
}

FString FString::TrimStart() const
{
    size_t Pos = 0;
    while (Pos < Data.size() && FChar::IsWhitespace(Data[Pos]))
        ++Pos;
    return FString(Data.substr(Pos));
}

FString FString::TrimEnd() const
{
    size_t End = Data.size();
    while (End > 0 && FChar::IsWhitespace(Data[End - 1]))
        --End;
    return FString(Data.substr(0, End));
}

// Delimiters are matched exactly, including case. "a,,b" split at "," gives "a", "", "b", or just
// "a", "b" with CullEmpty. Earlier contents of OutParts are discarded, and the result is the
// number of parts.
int32 FString::ParseIntoArray(TArray<FString>& OutParts, const TCHAR* Delimiter, bool CullEmpty) const
{
    OutParts.Reset();
    const std::u16string Delim(Delimiter);
    // An empty delimiter would be found at Start each time without moving on, so the text is
    // returned as a single part.
    if (Delim.empty())
    {
        if (!(CullEmpty && Data.empty()))
            OutParts.Add(*this);
        return OutParts.Num();
    }
    size_t Start = 0;
    while (true)
    {
        const size_t Pos = Data.find(Delim, Start);
        const size_t End = Pos == std::u16string::npos ? Data.size() : Pos;
        if (!CullEmpty || End > Start)
            OutParts.Add(FString(Data.substr(Start, End - Start)));
        if (Pos == std::u16string::npos)
            break;
        // After a trailing delimiter Start equals the size; the next find fails and yields one
        // last empty part, which CullEmpty drops.
        Start = Pos + Delim.size();
    }
    return OutParts.Num();
}

bool FString::Split(const FString& Delimiter, FString* OutLeft, FString* OutRight, ESearchCase::Type Case,
                    ESearchDir::Type Dir) const
{
    // When the delimiter is absent, both outputs keep their previous values. Either pointer may be
    // null if that side is not wanted.
    const int32 Pos = Find(Delimiter, Case, Dir);
    if (Pos == INDEX_NONE)
        return false;
    if (OutLeft)
        *OutLeft = Left(Pos);
    if (OutRight)
        *OutRight = Mid(Pos + Delimiter.Len());
    return true;
}

// The inner star yields this string and the outer one calls its operator*, giving the terminated
// characters.
bool FString::IsNumeric() const { return charsIsNumeric(**this); }

FString FString::FromInt(int64 Value) { return FString(std::to_string(Value)); }

// Walks Format, copying plain characters and rebuilding each conversion as a narrow spec for
// snprintf. Arguments are used up in order, and the Kind of each decides which field is read, so a
// mismatch between letter and argument does not read a wrong type from the stack.
FString FString::FormatArgs(const TCHAR* Format, const FFormatArg* Arguments, int32 Count)
{
    std::u16string Out;
    int32 Next = 0;
    for (const TCHAR* P = Format; *P; ++P)
    {
        if (*P != u'%')
        {
            Out += *P;
            continue;
        }
        if (P[1] == u'%')
        {
            Out += u'%';
            ++P;
            continue;
        }
        // Collect the conversion: flags, width, precision, length, then the conversion letter.
        std::string Spec = "%";
        ++P;
        // The test for zero comes first because strchr also finds the terminator. The test against
        // 128 rejects wide characters whose low byte happens to look like a flag or digit.
        while (*P && std::strchr("-+ #0123456789.", static_cast<char>(*P)) && *P < 128)
            Spec += static_cast<char>(*P++);
        // Length letters are kept apart from Spec, since integers arrive widened to 64 bits and
        // are printed with "ll" whatever the format said. They matter only for the negative hex
        // case below.
        std::string Length;
        while (*P == u'l' || *P == u'h' || *P == u'z' || *P == u'j')
            Length += static_cast<char>(*P++);
        const char Conversion = *P < 128 ? static_cast<char>(*P) : '?';
        // The format ended inside a conversion; leaving here keeps the loop's ++P from stepping
        // past the terminator.
        if (!*P)
            break;
        // With no arguments left, a conversion prints nothing and the rest of the format is still
        // copied.
        if (Next >= Count)
            continue;
        const FFormatArg& Arg = Arguments[Next++];
        // snprintf is bounded by this size, so a numeric result longer than 127 characters is cut
        // short.
        char Buffer[128];
        switch (Conversion)
        {
        // Text is appended whole: flags, width and precision in Spec are ignored here. An argument
        // that is not text adds nothing.
        case 's':
            if (Arg.Kind == FFormatArg::WideText)
                Out += Arg.Wide ? Arg.Wide : u"(null)";
            else if (Arg.Kind == FFormatArg::NarrowText)
                Out += FString(Arg.Narrow ? Arg.Narrow : "(null)").GetStdString();
            break;
        case 'c':
            Out += static_cast<TCHAR>(Arg.Kind == FFormatArg::Signed ? Arg.SignedValue : Arg.UnsignedValue);
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        {
            const bool SignedConversion = Conversion == 'd' || Conversion == 'i';
            std::string Full = Spec + "ll" + Conversion;
            if (SignedConversion)
            {
                const long long Value = Arg.Kind == FFormatArg::Signed     ? Arg.SignedValue
                                        : Arg.Kind == FFormatArg::Floating ? static_cast<long long>(Arg.FloatValue)
                                                                           : static_cast<long long>(Arg.UnsignedValue);
                std::snprintf(Buffer, sizeof(Buffer), Full.c_str(), Value);
            }
            else
            {
                // For an int of -1, "%x" prints ffffffff through the mask below, while "%llx" has
                // a Length and prints all sixteen digits.
                unsigned long long Value = Arg.Kind == FFormatArg::Signed
                                               ? static_cast<unsigned long long>(Arg.SignedValue)
                                               : static_cast<unsigned long long>(Arg.UnsignedValue);
                // A narrow argument formatted as hex keeps only its own width, as C's promotion does.
                if (Arg.Kind == FFormatArg::Signed && Length.empty() && Arg.SignedValue < 0 &&
                    Arg.SignedValue >= INT32_MIN)
                    Value &= 0xFFFFFFFFull;
                std::snprintf(Buffer, sizeof(Buffer), Full.c_str(), Value);
            }
            Out += FString(Buffer).GetStdString();
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'g':
        case 'G':
        {
            const double Value = Arg.Kind == FFormatArg::Floating ? Arg.FloatValue
                                 : Arg.Kind == FFormatArg::Signed ? static_cast<double>(Arg.SignedValue)
                                                                  : static_cast<double>(Arg.UnsignedValue);
            std::snprintf(Buffer, sizeof(Buffer), (Spec + Conversion).c_str(), Value);
            Out += FString(Buffer).GetStdString();
            break;
        }
        case 'p':
            std::snprintf(Buffer, sizeof(Buffer), "%p", Arg.Address);
            Out += FString(Buffer).GetStdString();
            break;
        default:
            break;
        }
    }
    return FString(std::move(Out));
}

// A sign is accepted only in front and a second dot fails, so "-1.5" passes and "1.2.3" does not.
// No digit is required: a lone sign or dot passes as well.
bool charsIsNumeric(const TCHAR* Text)
{
    if (*Text == u'-' || *Text == u'+')
        ++Text;
    bool SeenDot = false;
    for (; *Text; ++Text)
    {
        if (*Text == u'.')
        {
            if (SeenDot)
                return false;
            SeenDot = true;
        }
        else if (!FChar::IsDigit(*Text))
        {
            return false;
        }
    }
    return true;
}

// Parsing stops at the first non-digit, so " -42px" gives -42, and text without leading digits
// gives 0.
int64 _wtoi64(const TCHAR* Text)
{
    while (FChar::IsWhitespace(*Text))
        ++Text;
    bool Negative = false;
    if (*Text == u'-' || *Text == u'+')
        Negative = *Text++ == u'-';
    uint64 Value = 0;
    for (; FChar::IsDigit(*Text); ++Text)
    {
        // Saturate rather than overflow on absurdly long digit runs.
        if (Value > (static_cast<uint64>(INT64_MAX) - 9) / 10)
            return Negative ? INT64_MIN : INT64_MAX;
        // The check above guarantees that Value * 10 + 9 fits in INT64_MAX, so neither this step
        // nor the final negation can overflow.
        Value = Value * 10 + static_cast<uint64>(*Text - u'0');
    }
    return Negative ? -static_cast<int64>(Value) : static_cast<int64>(Value);
}

int32 _wtoi(const TCHAR* Text)
{
    const int64 Value = _wtoi64(Text);
    // Clamps instead of truncating: "3000000000" gives 2147483647.
    return Value > INT32_MAX ? INT32_MAX : Value < INT32_MIN ? INT32_MIN : static_cast<int32>(Value);
}

FString utf8ToString(const char* Bytes, int32 Count)
{
    std::u16string Out;
    // One unit per byte is always enough: sequences of one to three bytes give one unit, and four
    // bytes give two.
    Out.reserve(static_cast<size_t>(Count));
    const uint8* P = reinterpret_cast<const uint8*>(Bytes);
    int32 I = 0;
    while (I < Count)
    {
        const uint8 Lead = P[I];
        const int32 Length = sequenceLength(Lead);
        if (Length == 1)
        {
            // A run of ASCII goes over in one piece.
            int32 End = I + 1;
            while (End < Count && P[End] < 0x80)
                ++End;
            const size_t At = Out.size();
            Out.resize(At + static_cast<size_t>(End - I));
            std::copy(P + I, P + End, Out.begin() + static_cast<std::ptrdiff_t>(At));
            I = End;
            continue;
        }
        // A sequence that runs past Count is treated as malformed, so callers decoding a stream in
        // pieces should hold back the bytes utf8IncompleteTail reports.
        bool Valid = Length > 0 && I + Length <= Count;
        // The mask keeps the lead's payload bits, 0x0F for length 3. E2 82 AC starts as 2, becomes
        // 0x82 after the second byte and 0x20AC after the third.
        uint32 CodePoint = Valid ? (Lead & (0xFF >> (Length + 1))) : 0;
        for (int32 K = 1; Valid && K < Length; ++K)
        {
            const uint8 Cont = P[I + K];
            Valid = (Cont & 0xC0) == 0x80;
            CodePoint = (CodePoint << 6) | (Cont & 0x3F);
        }
        // Reject overlong forms, surrogates and values beyond Unicode.
        if (Valid && ((Length == 3 && (CodePoint < 0x800 || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF))) ||
                      (Length == 4 && (CodePoint < 0x10000 || CodePoint > 0x10FFFF))))
            Valid = false;
        if (Valid)
        {
            appendCodePoint(Out, CodePoint);
            I += Length;
        }
        else
        {
            Out += u'?';
            ++I;
        }
    }
    return FString(std::move(Out));
}

void appendUtf8(std::string& Out, std::u16string_view Data)
{
    for (size_t I = 0; I < Data.size(); ++I)
    {
        if (Data[I] < 0x80)
        {
            // A run of ASCII goes over in one piece.
            size_t End = I + 1;
            while (End < Data.size() && Data[End] < 0x80)
                ++End;
            const size_t At = Out.size();
            Out.resize(At + (End - I));
            for (size_t K = I; K < End; ++K)
                Out[At + K - I] = static_cast<char>(Data[K]);
            I = End - 1;
            continue;
        }
        uint32 CodePoint = Data[I];
        if (CodePoint >= 0xD800 && CodePoint <= 0xDBFF && I + 1 < Data.size() && Data[I + 1] >= 0xDC00 &&
            Data[I + 1] <= 0xDFFF)
        {
            CodePoint = 0x10000 + ((CodePoint - 0xD800) << 10) + (Data[I + 1] - 0xDC00);
            ++I;
        }
        else if (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)
        {
            // A surrogate without its partner has no UTF-8 form.
            CodePoint = '?';
        }
        if (CodePoint < 0x80)
        {
            Out += static_cast<char>(CodePoint);
        }
        else if (CodePoint < 0x800)
        {
            // The lead byte carries the length marker and the top bits, each later byte six more
            // bits: 0xE9 becomes C3 A9.
            Out += static_cast<char>(0xC0 | (CodePoint >> 6));
            Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
        }
        else if (CodePoint < 0x10000)
        {
            Out += static_cast<char>(0xE0 | (CodePoint >> 12));
            Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
        }
        else
        {
            Out += static_cast<char>(0xF0 | (CodePoint >> 18));
            Out += static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F));
            Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
        }
    }
}

std::string stringToUtf8(const FString& Text)
{
    std::string Out;
    // Exact for ASCII; other text can need up to three bytes per unit and grows the buffer.
    Out.reserve(Text.GetStdString().size());
    appendUtf8(Out, Text.View());
    return Out;
}

// Looks back over continuation bytes for the last lead and compares the length it announces with
// the bytes present. A text ending in E2 82 gives 2, since E2 announces three; a complete or
// invalid ending gives 0.
int32 utf8IncompleteTail(const char* Bytes, int32 Count)
{
    const uint8* P = reinterpret_cast<const uint8*>(Bytes);
    // A sequence is at most four bytes, so its lead is among the last three.
    for (int32 Back = 1; Back <= 3 && Back <= Count; ++Back)
    {
        const uint8 Byte = P[Count - Back];
        if ((Byte & 0xC0) == 0x80)
            continue;
        const int32 Length = sequenceLength(Byte);
        return Length > Back ? Back : 0;
    }
    // Reached for an empty input or when only continuation bytes were seen; three of them either
    // complete a four-byte sequence or belong to none.
    return 0;
}
