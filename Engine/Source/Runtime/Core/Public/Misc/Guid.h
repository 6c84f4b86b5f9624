/*
 * Holds a 128-bit identifier as four words; all zeros counts as not valid.
 */
#pragma once

#include "Containers/UnrealString.h"

struct FGuid
{
    uint32 A = 0, B = 0, C = 0, D = 0;

    static FGuid NewGuid();
    // 32 upper-case hexadecimal digits without separators.
    FString ToString() const;
    bool IsValid() const { return (A | B | C | D) != 0; }
};
