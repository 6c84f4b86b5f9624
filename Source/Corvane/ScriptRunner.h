#pragma once

#include "UObject/WeakObjectPtr.h"

#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

class FMulticastInlineDelegateProperty;
class UFunction;
struct FScriptStatement;

// Why the script file at Path cannot be read (the system's reason), or empty when it can.
std::string scriptFileProblem(const std::string& Path);

// Runs script statements through the reflected vocabulary of the engine's classes (README: "Scripts"):
//   call <Class>.<function> [<parameter>=<value> ...] [as <label>]
//   activate <label>
//   wait <seconds> <object>.<event> ... [unless <object>.<event> ...]
// Every event of the client target and every pin of a node made by a call is printed as it fires. The engine
// must have started on the calling thread.
class FScriptRunner
{
public:
    // Terminal: progress reports update one line in place instead of adding lines, and the runner writes the
    // log's lines to InErr itself (unless the log is quiet), clearing the progress line first.
    FScriptRunner(std::ostream& InOut, std::ostream& InErr, bool bInTerminal);
    ~FScriptRunner();
    FScriptRunner(const FScriptRunner&) = delete;
    FScriptRunner& operator=(const FScriptRunner&) = delete;

    // Runs the file's statements in order and stops at the first bad one; false when one failed (reported on
    // the error stream with the file name and line).
    bool runFile(const std::string& Path);
    // One statement; Origin names where it comes from in a report ("script.txt:3").
    bool runStatement(const std::string& Text, const std::string& Origin);

    // The records of fired events held for later waits.
    size_t heldFireRecords() const { return Fired.size(); }

private:
    struct FFired
    {
        FWeakObjectPtr Object;
        const FMulticastInlineDelegateProperty* Event;
        // A wait has ended on this fire.
        bool bSeen = false;
    };
    struct FWaitedEvent
    {
        FWeakObjectPtr Object;
        const FMulticastInlineDelegateProperty* Event = nullptr;
        // As a report quotes it.
        std::string Text;
    };
    class FLogToTerminal;

    bool call(const FScriptStatement& Statement, std::string& Error);
    bool activate(const FScriptStatement& Statement, std::string& Error);
    bool wait(const FScriptStatement& Statement, std::string& Error);
    bool resolveEvent(const std::string& Text, FWaitedEvent& Out, std::string& Error) const;
    void forgetUncountableFires();

    void bindEvents(UObject* Object);
    void onFired(UObject* Object, const FMulticastInlineDelegateProperty& Event, void* Block);
    UObject* client() const;
    void nameNode(const std::string& Label, UObject* Node);
    std::string labelOf(const UObject* Object) const;
    UObject* objectOf(const std::string& Label) const;

    void printLine(const std::string& Line);
    void printProgress(const std::string& Line);
    void printError(const std::string& Line);
    void printLogLine(const std::string& Line);

    std::ostream& Out;
    std::ostream& Err;
    bool bTerminal;
    // Guards the two streams and the progress line: log lines come from any thread.
    std::mutex OutputLock;
    bool bProgressLineOpen = false;
    std::string ProgressLine;

    // Owns the bindings; rooted while the runner exists.
    UObject* Listener;
    mutable FWeakObjectPtr Client;
    std::vector<std::pair<FWeakObjectPtr, const FMulticastInlineDelegateProperty*>> BoundEvents;
    // The nodes made by calls, by label, kept alive for the script by one holder for them all, and their labels
    // by node.
    class FHeldNodes final : public FGCObject
    {
    public:
        std::map<std::string, UObject*> ByLabel;
        void AddReferencedObjects(FReferenceCollector& Collector) override;
    };
    FHeldNodes Nodes;
    std::unordered_map<const UObject*, std::string> LabelOfNode;

    // The fires that a later wait may still end on. A wait may end on a fire from the start of the previous
    // wait on: events fire only while a wait runs the game loop, so one that fired during the previous wait,
    // before or after the fire that ended it, counts.
    std::vector<FFired> Fired;
    size_t PreviousWaitStart = 0;
    // How often each event of each object fired since the last wait began (object index and serial number).
    std::map<std::tuple<int32, int32, const FMulticastInlineDelegateProperty*>, int32> FiresSinceWaitStart;

    // Last: it stops receiving before what it writes to goes.
    std::unique_ptr<FLogToTerminal> TerminalLog;
};
