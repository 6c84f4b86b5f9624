#include "ScriptRunner.h"

#include "EngineLoop.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "ScriptStatement.h"
#include "ScriptValues.h"
#include "UObject/Stack.h"

#include <fstream>
#include <regex>

namespace
{
std::vector<const FMulticastInlineDelegateProperty*> eventsOf(const UClass* Class)
{
    std::vector<const FMulticastInlineDelegateProperty*> Events;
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

// An event reports progress when its name says so, or while its end flag is false.
bool isProgress(const FMulticastInlineDelegateProperty& Event, void* Block)
{
    if (Event.GetName().EndsWith(TEXT("Progress"), ESearchCase::CaseSensitive))
        return true;
    const FProperty* End = Event.GetSignatureFunction()->FindPropertyByName(FName(TEXT("end")));
    return End && End->GetKind() == EPropertyKind::Bool && !*static_cast<bool*>(End->ContainerPtrToValuePtr(Block));
}
} // namespace

namespace
{
// The client target, as scripts reach it: the result of TarnwickBPLibrary.getFTP_ClientTarget.
UObject* clientTarget()
{
    UFunction* Getter = findFunction(TEXT("TarnwickBPLibrary"), TEXT("getFTP_ClientTarget"));
    if (!Getter || !Getter->ReturnProperty)
        return nullptr;
    FFunctionCall Call(Getter);
    return Call.Invoke() ? *static_cast<UObject**>(Call.ValuePtr(Getter->ReturnProperty)) : nullptr;
}

std::string namesOf(const std::vector<std::string>& Names)
{
    std::string Text;
    for (const std::string& Name : Names)
        Text += (Text.empty() ? "" : ", ") + Name;
    return Text.empty() ? "none" : Text;
}

bool isScriptCallable(const UFunction* Function)
{
    return Function->HasAllFunctionFlags(FUNC_Static | FUNC_BlueprintCallable);
}

std::string scriptFunctionsOf(const UClass* Class)
{
    std::vector<std::string> Names;
    for (const UFunction* Function : Class->GetFunctions())
    {
        if (isScriptCallable(Function))
            Names.push_back(Function->GetName().ToUtf8());
    }
    return namesOf(Names);
}

bool isInput(const FProperty& Parameter)
{
    // A const reference (a list) is an input; other out parameters and the return value are results.
    return !Parameter.HasAnyPropertyFlags(CPF_OutParm) || Parameter.HasAnyPropertyFlags(CPF_ReferenceParm);
}

std::string inputsOf(const UFunction* Function)
{
    std::vector<std::string> Names;
    for (const auto& Parameter : Function->GetProperties())
    {
        if (isInput(*Parameter))
            Names.push_back(Parameter->GetName().ToUtf8());
    }
    return namesOf(Names);
}
} // namespace

FScriptRunner::FScriptRunner(std::ostream& InOut, std::ostream& InErr, bool bInTerminal)
    : Out(InOut), Err(InErr), bTerminal(bInTerminal)
{
    Listener = NewObject<UObject>(GetTransientPackage());
    Listener->AddToRoot();
    if (UObject* Client = clientTarget())
        bindEvents(Client);
}

FScriptRunner::~FScriptRunner()
{
    if (bProgressLineOpen)
        Out << "\n";
    for (auto& [Object, Event] : BoundEvents)
    {
        if (UObject* Bound = Object.Get())
            Event->GetMulticastDelegate(Bound)->RemoveAll(Listener);
    }
    Listener->RemoveFromRoot();
}

bool FScriptRunner::runFile(const std::string& Path)
{
    std::ifstream File(Path);
    if (!File)
    {
        Err << Path << ": cannot read the script\n";
        return false;
    }
    std::string Line;
    for (int32 Number = 1; std::getline(File, Line); ++Number)
    {
        if (!runStatement(Line, Path + ":" + std::to_string(Number)))
            return false;
    }
    return true;
}

namespace
{
// The echo of a statement shows no password written into it; a ${NAME} reference is shown as it stands.
std::string withPasswordsMasked(const std::string& Statement)
{
    static const std::regex PasswordArgument(R"((^|\s)(password=)("(?:[^"\\]|\\.)*"|\S+))");
    std::string Masked;
    auto Rest = Statement.cbegin();
    for (std::sregex_iterator It(Statement.begin(), Statement.end(), PasswordArgument), End; It != End; ++It)
    {
        const std::smatch& Match = *It;
        Masked.append(Rest, Match[3].first);
        Masked += Match[3].str().rfind("${", 0) == 0 ? Match[3].str() : std::string("********");
        Rest = Match[3].second;
    }
    Masked.append(Rest, Statement.cend());
    return Masked;
}
} // namespace

bool FScriptRunner::runStatement(const std::string& Text, const std::string& Origin)
{
    const FScriptStatement Statement = parseScriptStatement(Text);
    if (Statement.Kind == EScriptStatementKind::Skipped)
        return true;
    printLine("> " + withPasswordsMasked(Text.substr(Text.find_first_not_of(" \t"))));
    std::string Error;
    bool bDone = false;
    if (Statement.Fault == EScriptFault::Head)
        Error = Statement.Error;
    else if (Statement.Kind == EScriptStatementKind::Call)
        bDone = call(Statement, Error);
    else if (Statement.Kind == EScriptStatementKind::Activate)
        bDone = activate(Statement, Error);
    else
        bDone = wait(Statement, Error);
    if (!bDone)
    {
        printLine(std::string());
        Err << Origin << ": " << Error << "\n";
        Err.flush();
    }
    return bDone;
}

bool FScriptRunner::call(const FScriptStatement& Statement, std::string& Error)
{
    const std::string& Target = Statement.Target;
    const std::string& ClassName = Statement.ClassName;
    const std::string& FunctionName = Statement.FunctionName;
    UClass* Class = findClass(*FString(ClassName));
    if (!Class)
    {
        Error = "unknown class \"" + ClassName + "\"";
        return false;
    }
    UFunction* Function = Class->FindFunctionByName(FName(FString(FunctionName)));
    if (!Function || !isScriptCallable(Function) || Function->GetName().ToUtf8() != FunctionName)
    {
        Error = ClassName + " has no script function \"" + FunctionName + "\" (its script functions: " +
                scriptFunctionsOf(Class) + ")";
        return false;
    }

    FFunctionCall Call(Function);
    const auto findInput = [&](const std::string& Name) -> FProperty* {
        FProperty* Parameter = Name.empty() ? nullptr : Call.FindParameter(FName(FString(Name)));
        if (Parameter && Parameter->GetName().ToUtf8() == Name && isInput(*Parameter))
            return Parameter;
        Error = Target + " has no input parameter \"" + Name + "\" (its inputs: " + inputsOf(Function) + ")";
        return nullptr;
    };
    for (const FScriptArgument& Argument : Statement.Arguments)
    {
        FProperty* Parameter = findInput(Argument.Name);
        if (!Parameter)
            return false;
        if (!importScriptValue(*Parameter, Argument.Value, Call.ValuePtr(Parameter), Error))
        {
            Error = scriptParameterPlace(Target, Argument.Name) + Error;
            return false;
        }
    }
    // An unknown parameter is reported before what is wrong with its value.
    if (Statement.Fault == EScriptFault::Argument && !findInput(Statement.FaultParameter))
        return false;
    if (Statement.Fault != EScriptFault::None)
    {
        Error = Statement.Error;
        return false;
    }

    if (!Call.Invoke())
    {
        Error = Target + " has no native code to run";
        return false;
    }
    UObject* Node = nullptr;
    if (const FProperty* Return = Function->ReturnProperty; Return && Return->GetKind() == EPropertyKind::Object)
        Node = Cast<UBlueprintAsyncActionBase>(*static_cast<UObject**>(Call.ValuePtr(Return)));
    std::string Label = Statement.Label;
    if (!Label.empty() && !Node)
    {
        Error = "only a node factory's result can be named with \"as\"";
        return false;
    }
    if (Node)
    {
        if (Label.empty())
            Label = FunctionName;
        Nodes[Label] = std::make_unique<TStrongObjectPtr<UObject>>(Node);
        bindEvents(Node);
    }
    std::string Results;
    const auto Labeler = [this](const UObject* Object) { return labelOf(Object); };
    for (const auto& Parameter : Function->GetProperties())
    {
        if (!isInput(*Parameter))
            Results += "  " + Parameter->GetName().ToUtf8() + "=" +
                       exportScriptValue(*Parameter, Call.ValuePtr(Parameter.get()), Labeler);
    }
    if (!Results.empty())
        printLine(Results);
    return true;
}

bool FScriptRunner::activate(const FScriptStatement& Statement, std::string& Error)
{
    auto* Node = Cast<UBlueprintAsyncActionBase>(objectOf(Statement.Label));
    if (!Node)
    {
        Error = activateLabelError(Statement.Label);
        return false;
    }
    Node->Activate();
    return true;
}

bool FScriptRunner::resolveEvent(const std::string& Text, FWaitedEvent& Event, std::string& Error) const
{
    const size_t Dot = Text.find('.');
    UObject* Object = Dot == std::string::npos ? nullptr : objectOf(Text.substr(0, Dot));
    if (!Object)
    {
        Error = "\"" + Text + "\" names no event: events are <object>.<event>, where the object is \"client\" or a node's label";
        return false;
    }
    const std::string Name = Text.substr(Dot + 1);
    std::vector<std::string> Names;
    for (const FMulticastInlineDelegateProperty* Candidate : eventsOf(Object->GetClass()))
    {
        Names.push_back(Candidate->GetName().ToUtf8());
        if (Names.back() == Name)
        {
            Event = FWaitedEvent{FWeakObjectPtr(Object), Name, Text};
            return true;
        }
    }
    Error = Text.substr(0, Dot) + " has no event \"" + Name + "\" (its events: " + namesOf(Names) + ")";
    return false;
}

bool FScriptRunner::wait(const FScriptStatement& Statement, std::string& Error)
{
    std::vector<FWaitedEvent> Awaited, Unless;
    for (const auto& [Texts, Into] : {std::pair(&Statement.Awaited, &Awaited), std::pair(&Statement.Unless, &Unless)})
    {
        for (const std::string& Text : *Texts)
        {
            FWaitedEvent Event;
            if (!resolveEvent(Text, Event, Error))
                return false;
            Into->push_back(Event);
        }
    }
    if (Statement.Fault != EScriptFault::None)
    {
        Error = Statement.Error;
        return false;
    }

    const FWaitedEvent* Matched = nullptr;
    bool bUnless = false;
    size_t Next = PreviousWaitStart;
    PreviousWaitStart = Fired.size();
    auto match = [&] {
        for (; Next < Fired.size() && !Matched; ++Next)
        {
            FFired& Fire = Fired[Next];
            for (const auto* List : {&Awaited, &Unless})
            {
                for (const FWaitedEvent& Event : *List)
                {
                    if (!Matched && !Fire.bSeen && Fire.Object == Event.Object && Fire.Event == Event.Event)
                    {
                        Matched = &Event;
                        bUnless = List == &Unless;
                        Fire.bSeen = true;
                    }
                }
            }
        }
        return Matched != nullptr;
    };
    if (!match() && !FEngineLoop::tickUntil(match, Statement.Seconds))
    {
        std::vector<std::string> Names;
        for (const FWaitedEvent& Event : Awaited)
            Names.push_back(Event.Text);
        Error = "timed out after " + Statement.SecondsText + " s waiting for " + namesOf(Names);
        return false;
    }
    if (bUnless)
    {
        Error = Matched->Text + " fired";
        return false;
    }
    return true;
}

void FScriptRunner::bindEvents(UObject* Object)
{
    for (const FMulticastInlineDelegateProperty* Event : eventsOf(Object->GetClass()))
    {
        Event->GetMulticastDelegate(Object)->AddBinding(
            Listener, Event->GetFName(), [this, Weak = FWeakObjectPtr(Object), Event](void* Block) {
                if (UObject* Source = Weak.Get())
                    onFired(Source, *Event, Block);
            });
        BoundEvents.emplace_back(FWeakObjectPtr(Object), Event);
    }
}

void FScriptRunner::onFired(UObject* Object, const FMulticastInlineDelegateProperty& Event, void* Block)
{
    Fired.push_back(FFired{FWeakObjectPtr(Object), Event.GetName().ToUtf8()});
    std::string Line = labelOf(Object) + "." + Event.GetName().ToUtf8();
    const auto Labeler = [this](const UObject* Labelled) { return labelOf(Labelled); };
    for (const auto& Parameter : Event.GetSignatureFunction()->GetProperties())
    {
        Line += ' ';
        Line += Parameter->GetName().ToUtf8();
        Line += '=';
        appendScriptValue(Line, *Parameter, Parameter->ContainerPtrToValuePtr(Block), Labeler);
    }
    if (isProgress(Event, Block))
        printProgress(Line);
    else
        printLine(Line);
}

std::string FScriptRunner::labelOf(const UObject* Object) const
{
    if (Object && Object == clientTarget())
        return ScriptClientLabel;
    for (const auto& [Label, Node] : Nodes)
    {
        if (Node->Get() == Object)
            return Label;
    }
    return Object ? Object->GetName().ToUtf8() : std::string("null");
}

UObject* FScriptRunner::objectOf(const std::string& Label) const
{
    if (Label == ScriptClientLabel)
        return clientTarget();
    const auto Found = Nodes.find(Label);
    return Found != Nodes.end() ? Found->second->Get() : nullptr;
}

void FScriptRunner::printLine(const std::string& Line)
{
    if (bProgressLineOpen)
    {
        Out << "\n";
        bProgressLineOpen = false;
    }
    if (!Line.empty())
        Out << Line << "\n";
    Out.flush();
}

void FScriptRunner::printProgress(const std::string& Line)
{
    if (!bTerminal)
        return printLine(Line);
    // Back to the line's start, the new text, then clear what is left of a longer previous one.
    Out << "\r" << Line << "\x1b[K";
    Out.flush();
    bProgressLineOpen = true;
}
