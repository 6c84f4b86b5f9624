#pragma once

#include "UObject/Class.h"

// The library's own DNS resolver over UDP: one A-record query at a time, answers cached per name.
class UDNSClientFTP : public UObject
{
    DECLARE_ENGINE_CLASS(UDNSClientFTP, UObject)
public:
    explicit UDNSClientFTP(const FObjectInitializer& Initializer) : UObject(Initializer) {}
    explicit UDNSClientFTP(FVTableHelper& Helper) : UObject(Helper) {}
};
