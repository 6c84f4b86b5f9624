/*
 * Loads and saves whole files as bytes or as text. Loading reads the file into an array through a
 * reader from IFileManager, and decodeText then picks the encoding from the leading byte order
 * mark. Saving goes the other way: encodeText makes the bytes, mark included, and writeWholeFile
 * hands them to a writer. The outcome of a transfer comes from closeArchive(), which also reports
 * errors met earlier.
 */
#include "Misc/FileHelper.h"

#include <algorithm>
#include <climits>

namespace
{
bool writeWholeFile(const uint8* Bytes, int64 Count, const FString& Filename, IFileManager& FileManager,
                    uint32 WriteFlags)
{
    std::unique_ptr<FArchive> Writer = FileManager.createFileWriter(Filename, WriteFlags);
    if (!Writer)
        return false;
    // The cast is needed because serializeBytes() serves both directions; a writing archive only
    // reads from the buffer.
    Writer->serializeBytes(const_cast<uint8*>(Bytes), Count);
    return Writer->closeArchive();
}

FString decodeUtf16(const TArray<uint8>& Bytes, bool bBigEndian)
{
    std::u16string Units;
    Units.reserve(Bytes.size() / 2);
    // Starts at 2 to leave out the byte order mark.
    for (size_t Index = 2; Index + 1 < Bytes.size(); Index += 2)
    {
        const uint8 First = Bytes[Index];
        const uint8 Second = Bytes[Index + 1];
        Units += static_cast<TCHAR>(bBigEndian ? (First << 8 | Second) : (Second << 8 | First));
    }
    return FString(std::move(Units));
}

FString decodeText(const TArray<uint8>& Bytes)
{
    // An even size that is not zero also means at least two bytes, so Bytes[1] exists below. A
    // file of odd size is never taken as UTF-16, even with its mark.
    const bool bEven = !Bytes.empty() && Bytes.size() % 2 == 0;
    if (bEven && Bytes[0] == 0xFF && Bytes[1] == 0xFE)
        return decodeUtf16(Bytes, false);
    if (bEven && Bytes[0] == 0xFE && Bytes[1] == 0xFF)
        return decodeUtf16(Bytes, true);
    // The mark is dropped; text without any mark is read as UTF-8 too.
    const bool bMarked = Bytes.size() >= 3 && Bytes[0] == 0xEF && Bytes[1] == 0xBB && Bytes[2] == 0xBF;
    const size_t Start = bMarked ? 3 : 0;
    return utf8ToString(reinterpret_cast<const char*>(Bytes.data() + Start), static_cast<int32>(Bytes.size() - Start));
}

std::string encodeText(std::u16string_view Text, FFileHelper::EEncodingOptions Encoding)
{
    using EEncodingOptions = FFileHelper::EEncodingOptions;
    // Settled before the switch: pure ASCII is stored one byte per character, anything else as
    // UTF-16.
    if (Encoding == EEncodingOptions::AutoDetect)
        Encoding = std::all_of(Text.begin(), Text.end(), [](TCHAR Char) { return Char < 128; })
                       ? EEncodingOptions::ForceAnsi
                       : EEncodingOptions::ForceUnicode;
    std::string Bytes;
    switch (Encoding)
    {
    case EEncodingOptions::ForceAnsi:
        for (size_t Index = 0; Index < Text.size(); ++Index)
        {
            const TCHAR Char = Text[Index];
            // A surrogate pair is one character.
            if (Char >= 0xD800 && Char <= 0xDBFF && Index + 1 < Text.size() && Text[Index + 1] >= 0xDC00 &&
                Text[Index + 1] <= 0xDFFF)
                ++Index;
            // Char still holds the first half of a skipped pair, so the whole pair becomes one
            // "?".
            Bytes += Char < 128 ? static_cast<char>(Char) : '?';
        }
        break;
    case EEncodingOptions::ForceUnicode:
        // Little-endian mark, matched by writing the low byte first below.
        Bytes = "\xFF\xFE";
        for (const TCHAR Char : Text)
        {
            Bytes += static_cast<char>(Char & 0xFF);
            Bytes += static_cast<char>(Char >> 8);
        }
        break;
    case EEncodingOptions::ForceUTF8:
        Bytes = "\xEF\xBB\xBF" + stringToUtf8(FString(Text));
        break;
    // The remaining choice is UTF-8 without a mark.
    default:
        Bytes = stringToUtf8(FString(Text));
        break;
    }
    return Bytes;
}
} // namespace

bool FFileHelper::loadFileToBytes(TArray<uint8>& Result, const FString& Filename, uint32 ReadFlags)
{
    std::unique_ptr<FArchive> Reader = IFileManager::Get().createFileReader(Filename, ReadFlags);
    if (!Reader)
        return false;
    const int64 Size = Reader->totalSize();
    // An array holds at most INT32_MAX elements.
    if (Size < 0 || Size > INT32_MAX)
    {
        Reader->closeArchive();
        return false;
    }
    // The array can stay uninitialized because serializeBytes() fills all of it, with zeros where
    // the read falls short. On such a failure Result is already resized.
    Result.SetNumUninitialized(static_cast<int32>(Size));
    Reader->serializeBytes(Result.GetData(), Size);
    return Reader->closeArchive();
}

bool FFileHelper::loadFileToText(FString& Result, const FString& Filename, uint32 ReadFlags)
{
    // Read into a local array, so Result keeps its old text when loading fails.
    TArray<uint8> Bytes;
    if (!loadFileToBytes(Bytes, Filename, ReadFlags))
        return false;
    Result = decodeText(Bytes);
    return true;
}

bool FFileHelper::saveBytesToFile(const TArray<uint8>& Bytes, const FString& Filename, IFileManager& FileManager,
                                  uint32 WriteFlags)
{
    return writeWholeFile(Bytes.GetData(), Bytes.Num(), Filename, FileManager, WriteFlags);
}

bool FFileHelper::SaveStringToFile(std::u16string_view Text, const FString& Filename, EEncodingOptions Encoding,
                                   IFileManager& FileManager, uint32 WriteFlags)
{
    // Empty text gives a file of zero bytes; encodeText() would still add a mark for UTF-16 or
    // marked UTF-8.
    const std::string Bytes = Text.empty() ? std::string() : encodeText(Text, Encoding);
    return writeWholeFile(reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int64>(Bytes.size()), Filename,
                          FileManager, WriteFlags);
}
