#pragma once

#include "UObject/Class.h"

// Base of classes whose static functions scripts call.
class UBlueprintFunctionLibrary : public UObject
{
    DECLARE_ENGINE_CLASS(UBlueprintFunctionLibrary, UObject)
public:
    explicit UBlueprintFunctionLibrary(const FObjectInitializer& Initializer) : UObject(Initializer) {}
    explicit UBlueprintFunctionLibrary(FVTableHelper& Helper) : UObject(Helper) {}
};
