#pragma once

#include "UObject/Class.h"

// Base of asynchronous script nodes: a factory makes the node, the script binds its pins, then Activate starts it.
class UBlueprintAsyncActionBase : public UObject
{
    DECLARE_ENGINE_CLASS(UBlueprintAsyncActionBase, UObject)
public:
    explicit UBlueprintAsyncActionBase(const FObjectInitializer& Initializer) : UObject(Initializer) {}
    explicit UBlueprintAsyncActionBase(FVTableHelper& Helper) : UObject(Helper) {}

    virtual void Activate() {}
};
