/*
 * Makes identifiers from two 64-bit draws of a per-thread generator, which needs no lock, and
 * prints them as 32 upper-case hexadecimal digits.
 */
#include "Misc/Guid.h"

#include <random>

FGuid FGuid::NewGuid()
{
    thread_local std::mt19937_64 Generator{std::random_device{}()};
    const uint64 High = Generator();
    const uint64 Low = Generator();
    return FGuid{static_cast<uint32>(High >> 32), static_cast<uint32>(High), static_cast<uint32>(Low >> 32),
                 static_cast<uint32>(Low)};
}

FString FGuid::ToString() const { return FString::Printf(TEXT("%08X%08X%08X%08X"), A, B, C, D); }
