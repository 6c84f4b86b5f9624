#pragma once

#include "ScriptValues.h"

#include <string>
#include <vector>

// The reserved object name of the client target: no node may take it as its label.
inline constexpr const char* ScriptClientLabel = "client";

enum class EScriptStatementKind
{
    // A blank line or a comment: nothing to run.
    Skipped,
    // A first word that is no statement.
    Unknown,
    Call,
    Activate,
    Wait,
};

// Where a statement's first fault lies, that is, which of its names a runner looks up before it reports the
// fault, so that of a fault and a name that resolves to nothing the leftmost is reported.
enum class EScriptFault
{
    None,
    // Before any name: the first word, call's target, wait's time-out, activate's label.
    Head,
    // In the text of FaultParameter's argument, after the arguments that came before it.
    Argument,
    // After every name: call's label, a wait without an awaited event.
    Tail,
};

struct FScriptArgument
{
    std::string Name;
    FScriptValueText Value;
    // Where the value is written in the statement's text: [ValueBegin, ValueEnd).
    size_t ValueBegin = 0;
    size_t ValueEnd = 0;
};

// One statement as written (README: "Scripts"), read without looking anything up and without running it.
// After a fault the fields hold what came before it.
struct FScriptStatement
{
    EScriptStatementKind Kind = EScriptStatementKind::Skipped;
    // call: Target as written, split at its first dot.
    std::string Target;
    std::string ClassName;
    std::string FunctionName;
    std::vector<FScriptArgument> Arguments;
    // call: the label after "as" (empty without one); activate: the node's label.
    std::string Label;
    // wait: the time-out as written and its value, then the events as written (<object>.<event>).
    std::string SecondsText;
    double Seconds = 0;
    std::vector<std::string> Awaited;
    std::vector<std::string> Unless;

    EScriptFault Fault = EScriptFault::None;
    // With Fault: the report, as the script's reader sees it.
    std::string Error;
    // With EScriptFault::Argument: the parameter that the faulty argument names.
    std::string FaultParameter;
};

// The longest time-out a wait takes, in seconds.
inline constexpr double ScriptWaitMaxSeconds = 86400;

FScriptStatement parseScriptStatement(const std::string& Text);

// Text as the script's reader is shown it, Statement being what parseScriptStatement made of it: the value after
// every name "password" (in any letter case) followed by blanks and "=" is masked, whatever else is wrong with the
// statement, unless it is one ${NAME} reference, and so is every value that the parser read for a password. A name
// begins where the parser may begin one: after a blank, or right after a closing quote or "]". The value is read as
// the parser reads one: a bare text up to the next blank, a quoted text or a list up to its close (past a fault in
// it) and on over what is glued to that up to the next blank, else to the end of the line. A raw command that
// sends a password (a quoted value after a name "command" that begins with "PASS ", in any letter case) shows
// "PASS ********". What the parser read as another argument's value is shown as written. Linear in the length of
// Text.
std::string maskedScriptStatement(const std::string& Text, const FScriptStatement& Statement);

// A word of a statement as a report quotes it: masked as the echo masks it ("password=********").
std::string maskedScriptWord(const std::string& Word);

// Whether two names are the same to the engine, which compares names without letter case.
bool sameEngineName(const std::string& A, const std::string& B);

// How a report about one argument of a call begins: parameter "port" of TarnwickBPLibrary.connectToFTP_Server:
std::string scriptParameterPlace(const std::string& Target, const std::string& Parameter);

// The report for an activate whose label names no node made by a call.
std::string activateLabelError(const std::string& Label);
