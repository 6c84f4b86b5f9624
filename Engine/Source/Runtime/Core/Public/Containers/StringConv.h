#pragma once

#include "Containers/UnrealString.h"

#include <string>

// The UTF-8 bytes of Text up to its first zero character, without a terminating zero.
inline std::string wideToUtf8Converter(const FString& Text)
{
    const std::u16string_view View = Text.View();
    return stringToUtf8(FString(View.substr(0, View.find(u'\0'))));
}

// The text of zero-terminated UTF-8 bytes up to the first zero byte; a malformed sequence becomes "?".
inline FString utf8ToWideConverter(const char* Bytes) { return FString(Bytes); }
