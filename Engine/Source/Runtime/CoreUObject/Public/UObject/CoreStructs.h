#pragma once

#include "Misc/DateTime.h"
#include "UObject/ReflectionRegistry.h"

// The engine's own structures that other modules' records name as parameter types, in the package
// "/Script/CoreUObject". Each is built on its first request.

// "DateTime": an opaque block of an FDateTime, made, copied and released through its native operations.
template <>
UScriptStruct* StaticStruct<FDateTime>();
