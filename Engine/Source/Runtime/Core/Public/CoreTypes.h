/*
 * Defines the fixed-width integers, UTF-16 text type, literal macro and search options that the
 * other headers build on. ANSICHAR and UTF8CHAR are both plain char, so overloads cannot tell them
 * apart.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;

// Engine text is UTF-16 on every platform.
using TCHAR = char16_t;
using ANSICHAR = char;
using UTF8CHAR = char;

// The extra step through TEXT lets a macro argument expand before u is pasted on; pasting directly
// would join u to the macro's name instead of its text.
#define TEXT_PASTE(x) u##x
#define TEXT(x) TEXT_PASTE(x)

namespace ESearchCase
{
enum Type
{
    CaseSensitive,
    IgnoreCase,
};
}

namespace ESearchDir
{
enum Type
{
    FromStart,
    FromEnd,
};
}

constexpr int32 INDEX_NONE = -1;

// Combining flags of a flag enumeration keeps the enumeration's type.
#define ENUM_CLASS_FLAG_OR(Enum)                                                                                   \
    constexpr Enum operator|(Enum A, Enum B)                                                                       \
    {                                                                                                              \
        using Bits = std::underlying_type_t<Enum>;                                                                 \
        return static_cast<Enum>(static_cast<Bits>(A) | static_cast<Bits>(B));                                     \
    }
