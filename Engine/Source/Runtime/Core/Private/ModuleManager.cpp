/*
 * Creates modules by name from registered factories, keeps them in load order and shuts them down
 * in reverse. A module must be registered before LoadModule() can find it; its factory runs on the
 * first load, and later loads return the same object. The project and target names are held in
 * fixed buffers filled by the setters at the end.
 */
#include "Modules/ModuleManager.h"

#include "Logging/LogMacros.h"

#include <cstdlib>

TCHAR GInternalProjectName[64] = u"";
TCHAR GUBTTargetName[128] = u"UE4Game";

FModuleManager& FModuleManager::Get()
{
    static FModuleManager Manager;
    return Manager;
}

void FModuleManager::RegisterStaticallyLinkedModule(FName ModuleName, const FInitializeStaticallyLinkedModule& Factory)
{
    PendingStaticallyLinked.Add(FRegistered{ModuleName, Factory});
}

IModuleInterface* FModuleManager::LoadModule(FName ModuleName)
{
    if (IModuleInterface* Existing = GetModule(ModuleName))
        return Existing;
    for (const FRegistered& Entry : PendingStaticallyLinked)
    {
        if (Entry.Name == ModuleName)
        {
            IModuleInterface* Module = Entry.Factory();
            // Stored before startup, so a lookup of this name from within StartupModule() finds
            // the module instead of creating a second one. Modules it loads meanwhile land behind
            // it and are shut down first.
            Loaded.Add(FLoaded{ModuleName, std::unique_ptr<IModuleInterface>(Module)});
            Module->StartupModule();
            return Module;
        }
    }
    return nullptr;
}

IModuleInterface* FModuleManager::GetModule(FName ModuleName) const
{
    for (const FLoaded& Entry : Loaded)
    {
        if (Entry.Name == ModuleName)
            return Entry.Module.get();
    }
    return nullptr;
}

void FModuleManager::UnloadModulesAtShutdown()
{
    while (!Loaded.IsEmpty())
    {
        // The entry is removed only after ShutdownModule(), so the module can still be looked up
        // while it runs.
        Loaded.Last().Module->ShutdownModule();
        Loaded.pop_back();
    }
}

TArray<FName> FModuleManager::GetStaticallyLinkedModuleNames() const
{
    TArray<FName> Names;
    for (const FRegistered& Entry : PendingStaticallyLinked)
        Names.Add(Entry.Name);
    return Names;
}

namespace
{
void copyName(TCHAR* Buffer, int32 Capacity, const TCHAR* Name)
{
    int32 I = 0;
    // One place is kept for the terminator: a capacity of 64 holds 63 characters, and the rest is
    // cut off.
    for (; Name[I] && I < Capacity - 1; ++I)
        Buffer[I] = Name[I];
    Buffer[I] = 0;
}
} // namespace

void setInternalProjectName(const TCHAR* Name) { copyName(GInternalProjectName, 64, Name); }

void setTargetName(const TCHAR* Name)
{
    // At most 126 characters pass, so copyName() never shortens a target name.
    if (FString(Name).Len() >= 127)
    {
        writeLogLine(LogTemp, ELogVerbosity::Fatal, FString(TEXT("Target name too long: ")) + Name);
        std::abort();
    }
    copyName(GUBTTargetName, 128, Name);
}
