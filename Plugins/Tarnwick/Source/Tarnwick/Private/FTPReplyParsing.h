#pragma once

#include "CoreMinimal.h"

// Pure functions over reply texts: no socket, no worker.

// The reply to CWD: a non-empty text between its first two double quotes is the current directory and also
// the message; otherwise the directory is empty and the message is the reply unchanged.
void applyGoToDirectoryRule(const FString& Reply, FString& OutCurrentDir, FString& OutMessage);

// The length in bytes of the first complete reply at the start of Bytes, its last CR LF included, or 0 while it
// is incomplete. A reply (RFC 959) is one line, or, when its first line begins with three digits and "-", every
// line from there up to the first one that begins with the same three digits and a blank.
int32 completeReplyLength(const uint8* Bytes, int32 Count);

// Whether Bytes begin the multi-line form of a reply: three digits and "-".
bool opensMultiLineReply(const uint8* Bytes, int32 Count);

// completeReplyLength over bytes that grow at their end, one read after the other: each call looks only at the
// bytes added since the previous one, so a long reply in many pieces costs one pass. The bytes already seen must
// stay as they were; reset() when the start of the bytes changes.
class FReplyFramer
{
public:
    int32 completeLength(const uint8* Bytes, int32 Count);
    // The multi-line reply at the start of the bytes was answered unfinished with its first Answered bytes, and
    // its rest is awaited. A line from there on that begins with three digits and a blank but another code is
    // not part of it (RFC 959 has a server pad inner lines that would look so): the rest will not come, and
    // completeLength answers where that line begins, the start of the next reply.
    void awaitRestAfter(int32 Answered) { OtherCodeEndsFrom = Answered; }
    void reset() { *this = FReplyFramer(); }

private:
    // Where the reply ends, given that the line from LineStart ends at LineEnd; 0 while it goes on.
    int32 replyEnd(const uint8* Bytes, int32 LineEnd) const;

    int32 Scanned = 0;
    int32 LineStart = 0;
    int32 Complete = 0;
    int32 OtherCodeEndsFrom = INT32_MAX;
};

// The six numbers of a 227 reply, "(h1,h2,h3,h4,p1,p2)". False, with nothing written, unless the text between
// the first "(" and the first ")" after it holds exactly six non-empty pieces between commas; then OutHost is
// the first four joined with "." as they stand, and OutPort, only when p1 and p2 are numbers, p1 * 256 + p2.
bool parsePassiveNumbers(const FString& Reply, FString& OutHost, int32& OutPort);

// The port of a 229 reply, "(|||port|)", blanks after "(|||" allowed. OutPort is written only when the text
// between the markers is a non-empty number.
void parseExtendedPassivePort(const FString& Reply, int32& OutPort);

enum class ESizeReply : uint8
{
    // The reply does not begin with "213".
    NotSize,
    // OutText is not a number.
    NotNumeric,
    // OutSize holds the number's leading integer (it may be negative).
    Size,
};
// The reply to SIZE: OutText is the text after "213", trimmed at both ends.
ESizeReply parseSizeReply(const FString& Reply, FString& OutText, int64& OutSize);

// The code of a reply as the change-directory, delete and rename events carry it: the text before the first
// blank when that is numeric, 0 otherwise (also for a reply without a blank).
int32 replyCode(const FString& Reply);

// Whether a name from a directory listing names an entry of the listed directory, so that the entry may be
// mirrored below a local directory as one entry of the same name. Not such a name: an empty one, "." or "..",
// one that holds a "/" or a backslash (a path, which would reach into another directory or out of this one, or
// put two server files into one local file), and one that begins with a drive letter and a colon, which a path
// join takes as a path of its own.
bool namesEntryInsideDirectory(const FString& Name);
