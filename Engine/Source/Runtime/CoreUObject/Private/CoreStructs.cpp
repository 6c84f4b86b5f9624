/*
 * Builds the reflection structure for FDateTime on first use and hands it out through
 * StaticStruct. The getter has getStaticStructObject run the builder and check the result's
 * package, name and size; both functions keep the pointer in a static, so later calls skip that
 * work.
 */
#include "UObject/CoreStructs.h"

namespace
{
UPackage* coreUObjectPackage() { return findOrCreatePackage(TEXT("/Script/CoreUObject")); }

UScriptStruct::ICppStructOps* newDateTimeOps() { return new TCppStructOps<FDateTime>(); }

UScriptStruct* dateTimeStructBuilder()
{
    static UScriptStruct* Built = nullptr;
    if (!Built)
    {
        constructStructFromParams(Built, FStructParams{&coreUObjectPackage, &newDateTimeOps, "DateTime",
                                                       sizeof(FDateTime), alignof(FDateTime), nullptr, 0,
                                                       CompiledInObjectFlags, STRUCT_Native});
    }
    return Built;
}
} // namespace

template <>
UScriptStruct* StaticStruct<FDateTime>()
{
    static UScriptStruct* Stored = nullptr;
    if (!Stored)
        Stored = getStaticStructObject(&dateTimeStructBuilder, coreUObjectPackage(), TEXT("DateTime"),
                                       sizeof(FDateTime), 0);
    return Stored;
}
