/*
 * Reads the engine's reflection records and turns them into the names and listings that scripts
 * see. Two tests decide whether a class counts: it sits directly in the script package, and it has
 * at least one static function flagged as callable. The name list and the lookup by name share
 * both tests, so they agree on what a script class is. The printers walk functions, parameters and
 * events, collect the enumerations met on the way and print those last. Records are read on each
 * call, so they must be registered first.
 */
#include "ScriptVocabulary.h"

#include "UObject/Class.h"
#include "UObject/ReflectionRegistry.h"

#include <algorithm>
#include <set>

namespace
{
const TCHAR* const ScriptPackage = TEXT("/Script/Tarnwick");

// The outer is compared by identity, so an object nested inside another object of the package does
// not match.
bool inScriptPackage(const UObject* Object) { return Object->GetOuter() == findPackage(ScriptPackage); }

bool hasScriptFunction(const UClass* Class)
{
    const TArray<UFunction*>& Functions = Class->GetFunctions();
    return std::any_of(Functions.begin(), Functions.end(), isScriptCallable);
}

// The script classes by name; the engine finds a class in any letter case.
UClass* scriptClassNamed(const std::string& Name)
{
    UClass* Class = findClass(*FString(Name));
    // The null test must come first, as both tests after it dereference the class.
    return Class && inScriptPackage(Class) && hasScriptFunction(Class) ? Class : nullptr;
}

std::string typeOf(const FProperty& Property) { return Property.GetCPPType().ToUtf8(); }

const char* directionOf(const FProperty& Parameter)
{
    // A return value also carries the out flag, so testing for it later would list it as "out".
    if (Parameter.HasAnyPropertyFlags(CPF_ReturnParm))
        return "return";
    return isScriptInput(Parameter) ? "in" : "out";
}

// Adds nothing for a property that is not itself an enum property, such as an array, and keeps an
// enumeration once however many parameters use it.
void addEnumOf(const FProperty& Property, std::vector<const UEnum*>& Enums)
{
    const FEnumProperty* Enum = CastField<FEnumProperty>(&Property);
    if (Enum && Enum->GetEnum() && std::find(Enums.begin(), Enums.end(), Enum->GetEnum()) == Enums.end())
        Enums.push_back(Enum->GetEnum());
}

// The list is taken by value, so sorting it leaves the caller's order alone.
void printEnums(std::ostream& Out, std::vector<const UEnum*> Enums)
{
    std::sort(Enums.begin(), Enums.end(), [](const UEnum* A, const UEnum* B) {
        return A->GetName().ToLower().ToUtf8() < B->GetName().ToLower().ToUtf8();
    });
    for (const UEnum* Enum : Enums)
    {
        std::vector<std::string> Names;
        // Enumerators keep their index order, unlike the sorted enumerations: E_gd prints before
        // E_ad.
        for (int32 I = 0; I < Enum->NumEnums(); ++I)
            Names.push_back(Enum->GetNameStringByIndex(I).ToUtf8());
        Out << "  " << Enum->GetName().ToUtf8() << ": " << scriptNameList(Names) << "\n";
    }
}
} // namespace

bool isScriptCallable(const UFunction* Function)
{
    return Function->HasAllFunctionFlags(FUNC_Static | FUNC_BlueprintCallable);
}

bool isScriptInput(const FProperty& Parameter)
{
    // A plain value lacks the out flag and a const reference has both flags, so both are inputs;
    // an out parameter has the out flag alone.
    return !Parameter.HasAnyPropertyFlags(CPF_OutParm) || Parameter.HasAnyPropertyFlags(CPF_ReferenceParm);
}

std::vector<const FMulticastInlineDelegateProperty*> scriptEventsOf(const UClass* Class)
{
    std::vector<const FMulticastInlineDelegateProperty*> Events;
    // Goes from the class up to its parents, so its own events come first; a null class gives an
    // empty list.
    for (; Class; Class = Class->GetSuperClass())
    {
        for (const auto& Property : Class->GetProperties())
        {
            if (const auto* Event = CastField<FMulticastInlineDelegateProperty>(Property.get()))
                Events.push_back(Event);
        }
    }
    return Events;
}

UFunction* nodeActivateFunction(const UClass* Class)
{
    static const FName Activate(TEXT("Activate"));
    UFunction* Function = Class ? Class->FindFunctionByName(Activate) : nullptr;
    // Activate takes no parameter and runs on the node itself.
    return Function && !Function->HasAnyFunctionFlags(FUNC_Static) && Function->GetProperties().IsEmpty() ? Function
                                                                                                          : nullptr;
}

std::string scriptNameList(const std::vector<std::string>& Names)
{
    std::string Text;
    for (const std::string& Name : Names)
        Text += (Text.empty() ? "" : ", ") + Name;
    return Text.empty() ? "none" : Text;
}

std::string scriptFunctionNames(const UClass* Class)
{
    std::vector<std::string> Names;
    for (const UFunction* Function : Class->GetFunctions())
    {
        if (isScriptCallable(Function))
            Names.push_back(Function->GetName().ToUtf8());
    }
    return scriptNameList(Names);
}

std::vector<std::string> scriptClassNames()
{
    std::vector<std::string> Names;
    for (const UClass* Class : allClasses())
    {
        if (inScriptPackage(Class) && hasScriptFunction(Class))
            Names.push_back(Class->GetName().ToUtf8());
    }
    // Lower case matters to the order: FileFunctionsCorvane comes before FTP_ChangeDirAsyncNode
    // because "i" sorts before "t", while by raw bytes the capital "T" would sort before "i".
    std::sort(Names.begin(), Names.end(), [](const std::string& A, const std::string& B) {
        return FString(A).ToLower().ToUtf8() < FString(B).ToLower().ToUtf8();
    });
    return Names;
}

void printScriptVocabulary(std::ostream& Out)
{
    Out << "Classes (Corvane --list <Class> shows one with its functions and events):\n";
    for (const std::string& Name : scriptClassNames())
        Out << "  " << Name << "\n";
    Out << "Enumerations (a value names an enumerator: E_ad or EFTP_ClientDirectoryType::E_ad):\n";
    std::vector<const UEnum*> Enums;
    for (const UEnum* Enum : allEnums())
    {
        if (inScriptPackage(Enum))
            Enums.push_back(Enum);
    }
    printEnums(Out, Enums);
}

bool printScriptClass(std::ostream& Out, const std::string& ClassName, std::string& Error)
{
    const UClass* Class = scriptClassNamed(ClassName);
    if (!Class)
    {
        Error = "unknown class \"" + ClassName + "\" (classes: " + scriptNameList(scriptClassNames()) + ")";
        return false;
    }
    // The class's own spelling is printed, not the one typed, since the lookup ignores case.
    const std::string Name = Class->GetName().ToUtf8();
    std::vector<const UEnum*> Enums;
    Out << Name << "\nFunctions (call " << Name << ".<function> [<parameter>=<value> ...]):\n";
    for (const UFunction* Function : Class->GetFunctions())
    {
        if (!isScriptCallable(Function))
            continue;
        Out << "  " << Function->GetName().ToUtf8() << "\n";
        for (const auto& Parameter : Function->GetProperties())
        {
            Out << "    " << directionOf(*Parameter) << " " << Parameter->GetName().ToUtf8() << ": "
                << typeOf(*Parameter) << "\n";
            addEnumOf(*Parameter, Enums);
        }
    }
    if (nodeActivateFunction(Class))
        Out << "A node: a factory's result, named by \"as <label>\" and started by \"activate <label>\".\n";
    const auto Events = scriptEventsOf(Class);
    Out << "Events (wait <seconds> <object>.<event>):" << (Events.empty() ? " none" : "") << "\n";
    for (const FMulticastInlineDelegateProperty* Event : Events)
    {
        Out << "  " << Event->GetName().ToUtf8() << "\n";
        // Parameters come from the delegate's signature function, whose own name is not printed;
        // their enumerations join those of the functions, so a shared one is listed once.
        for (const auto& Parameter : Event->GetSignatureFunction()->GetProperties())
        {
            Out << "    " << Parameter->GetName().ToUtf8() << ": " << typeOf(*Parameter) << "\n";
            addEnumOf(*Parameter, Enums);
        }
    }
    if (!Enums.empty())
    {
        Out << "Enumerations:\n";
        printEnums(Out, Enums);
    }
    return true;
}
