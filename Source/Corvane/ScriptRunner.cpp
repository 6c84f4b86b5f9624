/*
 * Runs script statements against the reflected classes and reports what happens. A statement is
 * parsed, echoed and dispatched; a call fills a parameter block from texts, invokes the function
 * and, when the result is a node, labels it and binds its events. Fired events arrive through one
 * listener object, are printed, and are recorded for the waits, which scan the records while they
 * tick the engine loop. Errors travel up as a string and are printed once with the statement's
 * origin. While statements run, both streams are written under one lock, because log lines can
 * come from other threads.
 */
#include "ScriptRunner.h"

#include "EngineLoop.h"
#include "Logging/LogMacros.h"
#include "ScriptStatement.h"
#include "ScriptValues.h"
#include "ScriptVocabulary.h"
#include "UObject/Stack.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// An event reports progress when its name says so, or while its end flag is false.
bool isProgress(const FMulticastInlineDelegateProperty& Event, void* Block)
{
    if (Event.GetName().EndsWith(TEXT("Progress"), ESearchCase::CaseSensitive))
        return true;
    // The block is laid out by the event's signature, so the flag is read through the signature's
    // own property. An event without a boolean "end" counts as an ordinary report.
    const FProperty* End = Event.GetSignatureFunction()->FindPropertyByName(FName(TEXT("end")));
    return End && End->GetKind() == EPropertyKind::Bool && !*static_cast<bool*>(End->ContainerPtrToValuePtr(Block));
}

// The client target, as scripts reach it: the result of TarnwickBPLibrary.getFTP_ClientTarget.
UObject* clientTarget()
{
    UFunction* Getter = findFunction(TEXT("TarnwickBPLibrary"), TEXT("getFTP_ClientTarget"));
    if (!Getter || !Getter->ReturnProperty)
        return nullptr;
    // The result lives in the call's own parameter block, so the pointer is copied out before Call
    // goes out of scope. A getter without native code gives null.
    FFunctionCall Call(Getter);
    return Call.Invoke() ? *static_cast<UObject**>(Call.ValuePtr(Getter->ReturnProperty)) : nullptr;
}

std::string inputsOf(const UFunction* Function)
{
    std::vector<std::string> Names;
    for (const auto& Parameter : Function->GetProperties())
    {
        if (isScriptInput(*Parameter))
            Names.push_back(Parameter->GetName().ToUtf8());
    }
    return scriptNameList(Names);
}
} // namespace

std::string scriptFileProblem(const std::string& Path)
{
    // Really opening the file lets the system judge permissions and path as the later read will
    // meet them.
    const int File = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (File < 0)
        return std::strerror(errno);
    struct stat Status;
    // A directory can be opened read-only without an error, so it has to be ruled out by its mode.
    const int Error = ::fstat(File, &Status) != 0 ? errno : S_ISDIR(Status.st_mode) ? EISDIR : 0;
    ::close(File);
    return Error ? std::strerror(Error) : std::string();
}

// Stands in for the log's own standard error output on a terminal, so that no log line runs into the progress
// line: that is cleared first and drawn again after.
class FScriptRunner::FLogToTerminal final : public FLogOutput
{
public:
    explicit FLogToTerminal(FScriptRunner& InRunner) : Runner(InRunner)
    {
        // The log's direct output goes off before receiving starts, so no line is written twice;
        // the destructor undoes the two steps in reverse for the same reason.
        setLogToStandardError(false);
        startReceiving();
    }
    ~FLogToTerminal() override
    {
        stopReceiving();
        // Turns the direct output on unconditionally, so this object may exist only where that
        // output was on before.
        setLogToStandardError(true);
    }
    void receive(const FLogLine& Line) override { Runner.printLogLine(formatLogLine(Line).ToUtf8()); }

private:
    FScriptRunner& Runner;
};

FScriptRunner::FScriptRunner(std::ostream& InOut, std::ostream& InErr, bool bInTerminal)
    : Out(InOut), Err(InErr), bTerminal(bInTerminal)
{
    // A blank object that serves as the identity of all the runner's bindings: the destructor
    // removes them by it. It is rooted so that garbage collection leaves it alone.
    Listener = NewObject<UObject>(GetTransientPackage());
    Listener->AddToRoot();
    if (UObject* Target = client())
        bindEvents(Target);
    // A quiet log gets no replacement; otherwise its lines would appear here, and the log would be
    // switched on when the runner goes.
    if (bTerminal && logsToStandardError())
        TerminalLog = std::make_unique<FLogToTerminal>(*this);
}

FScriptRunner::~FScriptRunner()
{
    // Goes first, so that no log line redraws the progress line while it is being closed.
    TerminalLog.reset();
    if (bProgressLineOpen)
        Out << "\n";
    // The bound callbacks capture this runner, so they must be gone before it is. Objects that
    // have died since are skipped through their weak pointers.
    for (auto& [Object, Event] : BoundEvents)
    {
        if (UObject* Bound = Object.Get())
            Event->GetMulticastDelegate(Bound)->RemoveAll(Listener);
    }
    Listener->RemoveFromRoot();
}

bool FScriptRunner::runFile(const std::string& Path)
{
    std::ifstream File;
    std::string Problem = scriptFileProblem(Path);
    if (Problem.empty())
    {
        File.open(Path);
        if (!File)
            Problem = std::strerror(errno);
    }
    std::string Line;
    // A file that could not be opened skips the loop through Problem. Numbers start at 1 and
    // include skipped lines, so the third line of script.txt is reported as "script.txt:3".
    for (int32 Number = 1; Problem.empty() && std::getline(File, Line); ++Number)
    {
        if (!runStatement(Line, Path + ":" + std::to_string(Number)))
            return false;
    }
    // Reaching the end of the file also stops getline but does not set the bad state; only a read
    // error does.
    if (Problem.empty() && File.bad())
        Problem = std::strerror(errno);
    if (!Problem.empty())
    {
        printError(Path + ": cannot read the script: " + Problem);
        return false;
    }
    return true;
}

bool FScriptRunner::runStatement(const std::string& Text, const std::string& Origin)
{
    const FScriptStatement Statement = parseScriptStatement(Text);
    if (Statement.Kind == EScriptStatementKind::Skipped)
        return true;
    const std::string Echo = maskedScriptStatement(Text, Statement);
    // Drops the indentation. Text of blanks alone would make substr throw, so such lines must have
    // been returned as skipped above.
    printLine("> " + Echo.substr(Echo.find_first_not_of(" \t")));
    std::string Error;
    bool bDone = false;
    // Only a fault in the statement's head stops it here. Later faults go to the handlers, which
    // first check the names that come before the fault.
    if (Statement.Fault == EScriptFault::Head)
        Error = Statement.Error;
    else if (Statement.Kind == EScriptStatementKind::Call)
        bDone = call(Statement, Error);
    else if (Statement.Kind == EScriptStatementKind::Activate)
        bDone = activate(Statement, Error);
    else
        bDone = wait(Statement, Error);
    if (!bDone)
        printError(Origin + ": " + Error);
    return bDone;
}

bool FScriptRunner::call(const FScriptStatement& Statement, std::string& Error)
{
    const std::string& Target = Statement.Target;
    const std::string& ClassName = Statement.ClassName;
    const std::string& FunctionName = Statement.FunctionName;
    // Names are found as the engine finds them, in any letter case.
    UClass* Class = findClass(*FString(ClassName));
    if (!Class)
    {
        Error = "unknown class \"" + maskedScriptWord(ClassName) + "\" (classes: " +
                scriptNameList(scriptClassNames()) + ")";
        return false;
    }
    UFunction* Function = Class->FindFunctionByName(FName(FString(FunctionName)));
    if (!Function || !isScriptCallable(Function))
    {
        Error = ClassName + " has no script function \"" + FunctionName + "\" (its script functions: " +
                scriptFunctionNames(Class) + ")";
        return false;
    }

    FFunctionCall Call(Function);
    // Sets Error when it returns null, so callers only need to return. Output parameters and the
    // return value are refused like unknown names.
    const auto findInput = [&](const std::string& Name) -> FProperty* {
        FProperty* Parameter = Name.empty() ? nullptr : Call.FindParameter(FName(FString(Name)));
        if (Parameter && isScriptInput(*Parameter))
            return Parameter;
        Error = Target + " has no input parameter \"" + Name + "\" (its inputs: " + inputsOf(Function) + ")";
        return nullptr;
    };
    // Arguments are imported in the order written, so the leftmost mistake is the one reported,
    // ahead of any parse fault further on.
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
    // Every parse fault ends the call before Invoke, so a malformed statement never runs its
    // function.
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
    // A node is an object that the reflected Activate starts.
    UObject* Node = nullptr;
    if (const FProperty* Return = Function->ReturnProperty; Return && Return->GetKind() == EPropertyKind::Object)
    {
        UObject* Result = *static_cast<UObject**>(Call.ValuePtr(Return));
        // Other objects are valid results too; they are printed below but get neither a label nor
        // bindings.
        Node = Result && nodeActivateFunction(Result->GetClass()) ? Result : nullptr;
    }
    std::string Label = Statement.Label;
    // The function has already run at this point; what fails is the naming of its result.
    if (!Label.empty() && !Node)
    {
        Error = "only a node factory's result can be named with \"as\"";
        return false;
    }
    if (Node)
    {
        // An unlabelled node takes the function's name as written, so a second unlabelled call
        // spelled the same way takes the label over from the first node.
        nameNode(Label.empty() ? FunctionName : Label, Node);
        // Binding happens before any activate statement can reach the node, so its first event is
        // not missed.
        bindEvents(Node);
    }
    std::string Results;
    const auto Labeler = [this](const UObject* Object) { return labelOf(Object); };
    // Prints outputs and the return value. This follows nameNode so that a new node shows under
    // its label instead of its object name.
    for (const auto& Parameter : Function->GetProperties())
    {
        if (!isScriptInput(*Parameter))
            Results += "  " + Parameter->GetName().ToUtf8() + "=" +
                       exportScriptValue(*Parameter, Call.ValuePtr(Parameter.get()), Labeler);
    }
    if (!Results.empty())
        printLine(Results);
    return true;
}

bool FScriptRunner::activate(const FScriptStatement& Statement, std::string& Error)
{
    UObject* Node = objectOf(Statement.Label);
    // The label "client" resolves as well, so it is the lookup of Activate that decides whether
    // the object can be started.
    UFunction* Activate = Node ? nodeActivateFunction(Node->GetClass()) : nullptr;
    if (!Activate)
    {
        Error = activateLabelError(Statement.Label);
        return false;
    }
    FFunctionCall Call(Activate);
    if (!Call.Invoke(Node))
    {
        Error = Statement.Label + ": Activate has no native code to run";
        return false;
    }
    return true;
}

bool FScriptRunner::resolveEvent(const std::string& Text, FWaitedEvent& Event, std::string& Error) const
{
    // Splits at the first dot: "login.onDone" has it at index 5, giving the object "login" and the
    // event "onDone".
    const size_t Dot = Text.find('.');
    UObject* Object = Dot == std::string::npos ? nullptr : objectOf(Text.substr(0, Dot));
    if (!Object)
    {
        Error = "\"" + maskedScriptWord(Text) +
                "\" names no event: events are <object>.<event>, where the object is \"client\" or a node's label";
        return false;
    }
    const std::string Name = Text.substr(Dot + 1);
    std::vector<std::string> Names;
    for (const FMulticastInlineDelegateProperty* Candidate : scriptEventsOf(Object->GetClass()))
    {
        // Names are collected during the search, so a failed search has the full list ready for
        // its message.
        Names.push_back(Candidate->GetName().ToUtf8());
        if (sameEngineName(Names.back(), Name))
        {
            Event = FWaitedEvent{FWeakObjectPtr(Object), Candidate, maskedScriptWord(Text)};
            return true;
        }
    }
    Error = maskedScriptWord(Text.substr(0, Dot)) + " has no event \"" + maskedScriptWord(Name) + "\" (its events: " +
            scriptNameList(Names) + ")";
    return false;
}

void FScriptRunner::forgetUncountableFires()
{
    // Fires from before the previous wait began, and those a wait has ended on, can end no wait any more.
    Fired.erase(Fired.begin(), Fired.begin() + static_cast<std::ptrdiff_t>(PreviousWaitStart));
    // Must follow the erase above, whose index counts positions with seen fires included. With 5
    // records and a previous start of 2, the first 2 go; if one of the other 3 was seen, 2 stay
    // and the new start is 2. Those 2 remain usable in this wait and go at the next.
    std::erase_if(Fired, [](const FFired& Fire) { return Fire.bSeen; });
    PreviousWaitStart = Fired.size();
    FiresSinceWaitStart.clear();
}

bool FScriptRunner::wait(const FScriptStatement& Statement, std::string& Error)
{
    std::vector<FWaitedEvent> Awaited, Unless;
    // All names are resolved before any record is dropped, so a wait with a bad name leaves the
    // recorded fires as they were.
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
    forgetUncountableFires();
    // Kept across calls of match, so each record is looked at once per wait. An index stays valid
    // when onFired grows the vector during a tick; an iterator might not.
    size_t Next = 0;
    auto match = [&] {
        for (; Next < Fired.size() && !Matched; ++Next)
        {
            FFired& Fire = Fired[Next];
            // The awaited list is searched first, so an event named in both lists ends the wait as
            // a success.
            for (const auto* List : {&Awaited, &Unless})
            {
                for (const FWaitedEvent& Event : *List)
                {
                    if (!Matched && !Fire.bSeen && Fire.Event == Event.Event && Fire.Object == Event.Object)
                    {
                        Matched = &Event;
                        bUnless = List == &Unless;
                        // Uses the fire up for later waits, also when it matched the "unless"
                        // list. Fires passed over stay unseen, and the next wait may still end on
                        // them.
                        Fire.bSeen = true;
                    }
                }
            }
        }
        return Matched != nullptr;
    };
    // Records are tried before any ticking, so an event that has already fired ends the wait at
    // once.
    if (!match() && !FEngineLoop::tickUntil(match, Statement.Seconds))
    {
        std::vector<std::string> Names;
        for (const FWaitedEvent& Event : Awaited)
            Names.push_back(Event.Text);
        Error = "timed out after " + Statement.SecondsText + " s waiting for " + scriptNameList(Names);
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
    for (const FMulticastInlineDelegateProperty* Event : scriptEventsOf(Object->GetClass()))
    {
        // The callback holds the object weakly, so a binding does not keep a node alive.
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
    // Of the fires of one event since the last wait began, a wait can end only on the first two: that wait
    // and the next each end on the first fire that no wait has ended on.
    if (++FiresSinceWaitStart[{Object->GetUniqueID(), objectSerialNumber(Object), &Event}] <= 2)
        Fired.push_back(FFired{FWeakObjectPtr(Object), &Event});
    // Each fire is printed, recorded or not: an event firing 500 times during one wait gives 500
    // reports but 2 records.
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

UObject* FScriptRunner::client() const
{
    UObject* Target = Client.Get();
    // Cached weakly and fetched again once the object is gone; the member is mutable so that const
    // lookups can refresh it.
    if (!Target)
        Client = Target = clientTarget();
    return Target;
}

void FScriptRunner::FHeldNodes::AddReferencedObjects(FReferenceCollector& Collector)
{
    // Only nodes that still have a label are reported, so one whose last label was taken over is
    // no longer kept alive from here.
    for (auto& [Label, Node] : ByLabel)
        Collector.AddReferencedObject(Node);
}

void FScriptRunner::nameNode(const std::string& Label, UObject* Node)
{
    UObject*& Held = Nodes.ByLabel[Label];
    // The replaced node may now be collected, so its entry must go, or a later object at the same
    // address would inherit the label. Erasing before storing also keeps the entry right when the
    // same node is named again.
    if (Held)
        LabelOfNode.erase(Held);
    Held = Node;
    LabelOfNode[Node] = Label;
}

std::string FScriptRunner::labelOf(const UObject* Object) const
{
    if (!Object)
        return "null";
    if (Object == client())
        return ScriptClientLabel;
    // Objects that no call has labelled fall back to their engine name.
    const auto Found = LabelOfNode.find(Object);
    return Found != LabelOfNode.end() ? Found->second : Object->GetName().ToUtf8();
}

UObject* FScriptRunner::objectOf(const std::string& Label) const
{
    // Checked first, so this name means the client target whatever labels the nodes have.
    if (Label == ScriptClientLabel)
        return client();
    const auto Found = Nodes.ByLabel.find(Label);
    return Found != Nodes.ByLabel.end() ? Found->second : nullptr;
}

void FScriptRunner::printLine(const std::string& Line)
{
    std::lock_guard<std::mutex> Guard(OutputLock);
    // Ends an open progress line so that the new text starts on a line of its own; the last
    // progress report stays visible above it.
    if (bProgressLineOpen)
    {
        Out << "\n";
        bProgressLineOpen = false;
    }
    // An empty line closes the progress line and adds nothing more, which is what printError uses
    // it for.
    if (!Line.empty())
        Out << Line << "\n";
    Out.flush();
}

void FScriptRunner::printProgress(const std::string& Line)
{
    // Must come before the lock: printLine takes the same mutex, which one thread cannot lock
    // twice.
    if (!bTerminal)
        return printLine(Line);
    std::lock_guard<std::mutex> Guard(OutputLock);
    // Back to the line's start, the new text, then clear what is left of a longer previous one.
    Out << "\r" << Line << "\x1b[K";
    Out.flush();
    bProgressLineOpen = true;
    // Kept so that printLogLine can draw the line again.
    ProgressLine = Line;
}

void FScriptRunner::printError(const std::string& Line)
{
    // Runs before the lock is taken here, since printLine locks and releases it itself.
    printLine(std::string());
    std::lock_guard<std::mutex> Guard(OutputLock);
    Err << Line << "\n";
    Err.flush();
}

void FScriptRunner::printLogLine(const std::string& Line)
{
    std::lock_guard<std::mutex> Guard(OutputLock);
    if (bProgressLineOpen)
    {
        Out << "\r\x1b[K";
        // The two streams buffer separately, so the clearing has to reach the terminal before the
        // log line does.
        Out.flush();
    }
    Err << Line << "\n";
    Err.flush();
    // The flag stays set throughout: the line is open again once redrawn, and the next report
    // overwrites it in place.
    if (bProgressLineOpen)
    {
        Out << ProgressLine << "\x1b[K";
        Out.flush();
    }
}
