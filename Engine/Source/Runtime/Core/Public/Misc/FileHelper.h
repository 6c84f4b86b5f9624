#pragma once

#include "CoreMinimal.h"
#include "HAL/FileManager.h"

#include <string_view>

// Whole files to and from bytes and text.
struct FFileHelper
{
    enum class EEncodingOptions : uint8
    {
        // 8-bit when every character is below 128, otherwise as ForceUnicode.
        AutoDetect,
        // One byte per character; a character of 128 or above becomes "?".
        ForceAnsi,
        // The mark FF FE, then UTF-16 little-endian.
        ForceUnicode,
        // The mark EF BB BF, then UTF-8.
        ForceUTF8,
        ForceUTF8WithoutBOM,
    };

    // Replaces Result with the file's bytes; false (Result untouched) when the file cannot be opened, or false
    // after a read error.
    static bool loadFileToBytes(TArray<uint8>& Result, const FString& Filename, uint32 ReadFlags = FILEREAD_None);
    // As loadFileToBytes, decoded: FF FE or FE FF before an even number of bytes is UTF-16 (little- or
    // big-endian); anything else is UTF-8 after an optional EF BB BF, each malformed sequence giving "?".
    static bool loadFileToText(FString& Result, const FString& Filename, uint32 ReadFlags = FILEREAD_None);
    // Creates or replaces the file; true when it opened and nothing failed while writing and closing.
    static bool saveBytesToFile(const TArray<uint8>& Bytes, const FString& Filename, IFileManager& FileManager,
                                uint32 WriteFlags = FILEWRITE_None);
    // As saveBytesToFile with the text in the given encoding; an empty text leaves an empty file, with no mark.
    static bool SaveStringToFile(std::u16string_view Text, const FString& Filename, EEncodingOptions Encoding,
                                 IFileManager& FileManager, uint32 WriteFlags = FILEWRITE_None);
};
