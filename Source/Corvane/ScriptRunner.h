#pragma once

#include "UObject/WeakObjectPtr.h"

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class FMulticastInlineDelegateProperty;
class UFunction;
struct FScriptStatement;

// Runs script statements through the reflected vocabulary of the engine's classes (README: "Scripts"):
//   call <Class>.<function> [<parameter>=<value> ...] [as <label>]
//   activate <label>
//   wait <seconds> <object>.<event> ... [unless <object>.<event> ...]
// Every event of the client target and every pin of a node made by a call is printed as it fires. The engine
// must have started on the calling thread.
class FScriptRunner
{
public:
    // Terminal: progress reports update one line in place instead of adding lines.
    FScriptRunner(std::ostream& InOut, std::ostream& InErr, bool bInTerminal);
    ~FScriptRunner();
    FScriptRunner(const FScriptRunner&) = delete;
    FScriptRunner& operator=(const FScriptRunner&) = delete;

    // Runs the file's statements in order and stops at the first bad one; false when one failed (reported on
    // the error stream with the file name and line).
    bool runFile(const std::string& Path);
    // One statement; Origin names where it comes from in a report ("script.txt:3").
    bool runStatement(const std::string& Text, const std::string& Origin);

private:
    struct FFired
    {
        FWeakObjectPtr Object;
        std::string Event;
        // A wait has ended on this fire.
        bool bSeen = false;
    };
    struct FWaitedEvent
    {
        FWeakObjectPtr Object;
        std::string Event;
        std::string Text;
    };

    bool call(const FScriptStatement& Statement, std::string& Error);
    bool activate(const FScriptStatement& Statement, std::string& Error);
    bool wait(const FScriptStatement& Statement, std::string& Error);
    bool resolveEvent(const std::string& Text, FWaitedEvent& Out, std::string& Error) const;

    void bindEvents(UObject* Object);
    void onFired(UObject* Object, const FMulticastInlineDelegateProperty& Event, void* Block);
    std::string labelOf(const UObject* Object) const;
    UObject* objectOf(const std::string& Label) const;

    void printLine(const std::string& Line);
    void printProgress(const std::string& Line);

    std::ostream& Out;
    std::ostream& Err;
    bool bTerminal;
    bool bProgressLineOpen = false;

    // Owns the bindings; rooted while the runner exists.
    UObject* Listener;
    std::vector<std::pair<FWeakObjectPtr, const FMulticastInlineDelegateProperty*>> BoundEvents;
    // The nodes made by calls, by label, kept alive for the script.
    std::map<std::string, std::unique_ptr<TStrongObjectPtr<UObject>>> Nodes;
    std::vector<FFired> Fired;
    // A wait may end on a fire from the start of the previous wait on: events fire only while a wait runs the
    // game loop, so one that fired during the previous wait, before or after the fire that ended it, counts.
    size_t PreviousWaitStart = 0;
};
