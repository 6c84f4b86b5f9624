#include "ScriptRunner.h"

#include "EngineLoop.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "ScriptValues.h"
#include "UObject/Stack.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>

namespace
{
constexpr const char* ClientLabel = "client";

bool isSpace(char Char) { return Char == ' ' || Char == '\t' || Char == '\r' || Char == '\n'; }

// Replaces each ${NAME} with the environment variable NAME.
bool expandEnvironment(std::string& Text, std::string& Error)
{
    std::string Expanded;
    for (size_t Pos = 0; Pos < Text.size();)
    {
        if (Text.compare(Pos, 2, "${") != 0)
        {
            Expanded += Text[Pos++];
            continue;
        }
        const size_t Close = Text.find('}', Pos + 2);
        if (Close == std::string::npos)
        {
            Error = "\"${\" without a closing \"}\"";
            return false;
        }
        const std::string Name = Text.substr(Pos + 2, Close - Pos - 2);
        const char* Value = std::getenv(Name.c_str());
        if (Name.empty() || !Value)
        {
            Error = "the environment variable \"" + Name + "\" is not set";
            return false;
        }
        Expanded += Value;
        Pos = Close + 1;
    }
    Text = std::move(Expanded);
    return true;
}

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

// Reads the words and values of one statement.
class FStatementCursor
{
public:
    explicit FStatementCursor(const std::string& InText) : Text(InText) {}

    bool atEnd()
    {
        skipSpaces();
        return Pos >= Text.size();
    }

    // Up to the next blank (or "=", when StopAtEquals).
    std::string word(bool StopAtEquals = false)
    {
        skipSpaces();
        const size_t Start = Pos;
        while (Pos < Text.size() && !isSpace(Text[Pos]) && !(StopAtEquals && Text[Pos] == '='))
            ++Pos;
        return Text.substr(Start, Pos - Start);
    }

    bool take(char Char)
    {
        if (Pos < Text.size() && Text[Pos] == Char)
        {
            ++Pos;
            return true;
        }
        return false;
    }

    // A quoted text, a bracketed list, or a bare word.
    bool value(FScriptValueText& Out, std::string& Error, bool InList = false)
    {
        if (!InList && take('['))
        {
            Out.bList = true;
            skipSpaces();
            if (take(']'))
                return true;
            while (true)
            {
                skipSpaces();
                FScriptValueText Element;
                if (!value(Element, Error, true))
                    return false;
                Out.Elements.push_back(std::move(Element));
                skipSpaces();
                if (take(']'))
                    return true;
                if (!take(','))
                {
                    Error = Pos < Text.size() ? "expected \",\" or \"]\" in a list" : "a list without its closing \"]\"";
                    return false;
                }
            }
        }
        if (take('"'))
        {
            Out.bQuoted = true;
            if (!quoted(Out.Text, Error))
                return false;
        }
        else
        {
            const size_t Start = Pos;
            while (Pos < Text.size() && !isSpace(Text[Pos]) && !(InList && (Text[Pos] == ',' || Text[Pos] == ']')))
                ++Pos;
            Out.Text = Text.substr(Start, Pos - Start);
            if (Out.Text.empty())
            {
                Error = "a value is missing";
                return false;
            }
        }
        return expandEnvironment(Out.Text, Error);
    }

private:
    void skipSpaces()
    {
        while (Pos < Text.size() && isSpace(Text[Pos]))
            ++Pos;
    }

    bool quoted(std::string& Out, std::string& Error)
    {
        while (Pos < Text.size())
        {
            const char Char = Text[Pos++];
            if (Char == '"')
                return true;
            if (Char != '\\')
            {
                Out += Char;
                continue;
            }
            if (Pos >= Text.size())
                break;
            const char Escaped = Text[Pos++];
            switch (Escaped)
            {
            case 'n':
                Out += '\n';
                break;
            case 't':
                Out += '\t';
                break;
            case 'r':
                Out += '\r';
                break;
            case '"':
            case '\\':
                Out += Escaped;
                break;
            default:
                Error = std::string("unknown escape \"\\") + Escaped + "\" in a quoted text";
                return false;
            }
        }
        Error = "a quoted text without its closing quote";
        return false;
    }

    const std::string& Text;
    size_t Pos = 0;
};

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

bool FScriptRunner::runStatement(const std::string& Text, const std::string& Origin)
{
    FStatementCursor Cursor(Text);
    if (Cursor.atEnd() || Cursor.take('#'))
        return true;
    printLine("> " + Text.substr(Text.find_first_not_of(" \t")));
    const std::string Keyword = Cursor.word();
    std::string Error;
    bool bDone = false;
    if (Keyword == "call")
        bDone = call(Cursor, Error);
    else if (Keyword == "activate")
        bDone = activate(Cursor, Error);
    else if (Keyword == "wait")
        bDone = wait(Cursor, Error);
    else
        Error = "unknown statement \"" + Keyword + "\" (statements: call, activate, wait)";
    if (!bDone)
    {
        printLine(std::string());
        Err << Origin << ": " << Error << "\n";
        Err.flush();
    }
    return bDone;
}

bool FScriptRunner::call(FStatementCursor& Cursor, std::string& Error)
{
    const std::string Target = Cursor.word();
    const size_t Dot = Target.find('.');
    if (Dot == std::string::npos)
    {
        Error = "call takes <Class>.<function>, not \"" + Target + "\"";
        return false;
    }
    const std::string ClassName = Target.substr(0, Dot);
    const std::string FunctionName = Target.substr(Dot + 1);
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
    std::set<std::string> Given;
    std::string Label;
    while (!Cursor.atEnd())
    {
        const std::string Name = Cursor.word(true);
        if (Name == "as" && !Cursor.take('='))
        {
            Label = Cursor.word();
            if (Label.empty() || Label.find('.') != std::string::npos || Label == ClientLabel || !Cursor.atEnd())
            {
                Error = "\"as\" takes one label, without dots, other than \"client\", at the end of the call";
                return false;
            }
            break;
        }
        const std::string Where = "parameter \"" + Name + "\" of " + Target + ": ";
        FProperty* Parameter = Name.empty() ? nullptr : Call.FindParameter(FName(FString(Name)));
        if (!Parameter || Parameter->GetName().ToUtf8() != Name || !isInput(*Parameter))
        {
            Error = Target + " has no input parameter \"" + Name + "\" (its inputs: " + inputsOf(Function) + ")";
            return false;
        }
        if (!Cursor.take('='))
        {
            Error = Where + "expected \"=\" and a value";
            return false;
        }
        if (!Given.insert(Name).second)
        {
            Error = Where + "given twice";
            return false;
        }
        FScriptValueText Value;
        if (!Cursor.value(Value, Error) || !importScriptValue(*Parameter, Value, Call.ValuePtr(Parameter), Error))
        {
            Error = Where + Error;
            return false;
        }
    }

    if (!Call.Invoke())
    {
        Error = Target + " has no native code to run";
        return false;
    }
    UObject* Node = nullptr;
    if (const FProperty* Return = Function->ReturnProperty; Return && Return->GetKind() == EPropertyKind::Object)
        Node = Cast<UBlueprintAsyncActionBase>(*static_cast<UObject**>(Call.ValuePtr(Return)));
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

bool FScriptRunner::activate(FStatementCursor& Cursor, std::string& Error)
{
    const std::string Label = Cursor.word();
    auto* Node = Cast<UBlueprintAsyncActionBase>(objectOf(Label));
    if (!Node || Label == ClientLabel || !Cursor.atEnd())
    {
        Error = "activate takes the label of a node made by a call, not \"" + Label + "\"";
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

bool FScriptRunner::wait(FStatementCursor& Cursor, std::string& Error)
{
    const std::string SecondsText = Cursor.word();
    char* Stop = nullptr;
    const double Seconds = std::strtod(SecondsText.c_str(), &Stop);
    if (SecondsText.empty() || *Stop != 0 || !std::isfinite(Seconds) || Seconds <= 0)
    {
        Error = "wait takes a time-out in seconds first, not \"" + SecondsText + "\"";
        return false;
    }
    std::vector<FWaitedEvent> Awaited, Unless;
    for (std::vector<FWaitedEvent>* Into = &Awaited; !Cursor.atEnd();)
    {
        const std::string Word = Cursor.word();
        if (Word == "unless" && Into == &Awaited)
        {
            Into = &Unless;
            continue;
        }
        FWaitedEvent Event;
        if (!resolveEvent(Word, Event, Error))
            return false;
        Into->push_back(Event);
    }
    if (Awaited.empty())
    {
        Error = "wait names no event to wait for";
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
    if (!match() && !FEngineLoop::tickUntil(match, Seconds))
    {
        std::vector<std::string> Names;
        for (const FWaitedEvent& Event : Awaited)
            Names.push_back(Event.Text);
        Error = "timed out after " + SecondsText + " s waiting for " + namesOf(Names);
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
        Line += " " + Parameter->GetName().ToUtf8() + "=" +
                exportScriptValue(*Parameter, Parameter->ContainerPtrToValuePtr(Block), Labeler);
    if (isProgress(Event, Block))
        printProgress(Line);
    else
        printLine(Line);
}

std::string FScriptRunner::labelOf(const UObject* Object) const
{
    if (Object && Object == clientTarget())
        return ClientLabel;
    for (const auto& [Label, Node] : Nodes)
    {
        if (Node->Get() == Object)
            return Label;
    }
    return Object ? Object->GetName().ToUtf8() : std::string("null");
}

UObject* FScriptRunner::objectOf(const std::string& Label) const
{
    if (Label == ClientLabel)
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
