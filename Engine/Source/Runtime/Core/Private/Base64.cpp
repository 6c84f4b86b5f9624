/*
 * Turns bytes into base64 text and back. Encoding packs three bytes into a 24-bit group and writes
 * it as four characters, with "=" for the missing bytes of a short last group. Decoding strips the
 * padding and feeds six bits per character into a bit buffer that gives up a byte whenever eight
 * are there.
 */
#include "Misc/Base64.h"

namespace
{
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int32 sextetOf(TCHAR Char)
{
    if (Char >= u'A' && Char <= u'Z')
        return Char - u'A';
    if (Char >= u'a' && Char <= u'z')
        return Char - u'a' + 26;
    if (Char >= u'0' && Char <= u'9')
        return Char - u'0' + 52;
    if (Char == u'+')
        return 62;
    if (Char == u'/')
        return 63;
    return -1;
}
} // namespace

FString base64Encode(const uint8* Bytes, int64 Count)
{
    std::u16string Text;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    Text.reserve(static_cast<size_t>((Count + 2) / 3 * 4));
    for (int64 Index = 0; Index < Count; Index += 3)
    {
        const int64 Left = Count - Index;
        const uint32 Group =
            Bytes[Index] << 16 | (Left > 1 ? Bytes[Index + 1] << 8 : 0) | (Left > 2 ? Bytes[Index + 2] : 0);
        Text += static_cast<TCHAR>(Alphabet[Group >> 18 & 63]);
        Text += static_cast<TCHAR>(Alphabet[Group >> 12 & 63]);
        Text += Left > 1 ? static_cast<TCHAR>(Alphabet[Group >> 6 & 63]) : u'=';
        Text += Left > 2 ? static_cast<TCHAR>(Alphabet[Group & 63]) : u'=';
    }
    return FString(std::move(Text));
}

bool base64Decode(const FString& Text, TArray<uint8>& OutBytes)
{
    int32 Length = Text.Len();
    while (Length > 0 && Text[Length - 1] == u'=')
        --Length;
    // A single character left over holds six bits, too few for a byte; two or three left over give
    // one or two bytes.
    if (Length % 4 == 1)
        return false;
    OutBytes.Empty(Length / 4 * 3 + 2);
    uint32 Bits = 0;
    int32 BitCount = 0;
    for (int32 Index = 0; Index < Length; ++Index)
    {
        const int32 Sextet = sextetOf(Text[Index]);
        // The bytes decoded before the bad character stay in OutBytes.
        if (Sextet < 0)
            return false;
        Bits = (Bits << 6 | static_cast<uint32>(Sextet)) & 0xFFFFFF;
        BitCount += 6;
        if (BitCount >= 8)
        {
            BitCount -= 8;
            // "TQ" is 19 and 16: Bits is 19 * 64 + 16 = 1232 with 12 bits, and 1232 >> 4 gives 77,
            // the letter "M".
            OutBytes.Add(static_cast<uint8>(Bits >> BitCount));
        }
    }
    return true;
}
