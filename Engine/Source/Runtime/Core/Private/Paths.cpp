/*
 * Resolves paths as text, without asking the file system whether they exist. collapseUnder() does
 * the main work: it joins a relative path to a base and removes "." and "..". The project
 * directory is resolved against the current directory and makeAbsolutePath() against the directory
 * of the executable. The project setting is shared between threads under ProjectDirLock.
 */
#include "Misc/Paths.h"

#include <mutex>
#include <unistd.h>

namespace
{
std::mutex ProjectDirLock;
FString ProjectDirSetting;

bool isRooted(const FString& Path)
{
    const int32 Length = Path.Len();
    if (Length >= 1 && Path[0] == u'/')
        return true;
    if (Length >= 2 && Path[0] == u'\\' && Path[1] == u'\\')
        return true;
    // The zero stands in for the first character of an empty path, which must not be indexed.
    const TCHAR Drive = FChar::ToUpper(Length >= 1 ? Path[0] : u'\0');
    return Length >= 2 && Path[1] == u':' && Drive >= u'A' && Drive <= u'Z';
}

// Joins a relative path to Base with one "/" and collapses "." and ".." segments. Doubled separators stay,
// except where a ".." climbs over them.
FString collapseUnder(const FString& Base, const FString& Path)
{
    // Done first, so that from here on only "/" separates segments and a leading "\\" pair counts
    // as "//".
    FString Text = Path.Replace(TEXT("\\"), TEXT("/"));
    if (!isRooted(Text))
    {
        FString Joined = Base;
        if (!Joined.EndsWith(TEXT("/")))
            Joined += TEXT("/");
        Text = Joined + Text;
    }
    TArray<FString> Segments;
    Text.ParseIntoArray(Segments, TEXT("/"), false);
    // The root ("" before a leading "/", a drive, or the two empty segments of "//server") is never removed.
    const int32 RootSegments = Text.StartsWith(TEXT("//")) ? 2 : 1;
    TArray<FString> Kept;
    for (int32 Index = 0; Index < Segments.Num(); ++Index)
    {
        const FString& Segment = Segments[Index];
        if (Index >= RootSegments && Segment == TEXT("."))
            continue;
        if (Index >= RootSegments && Segment == TEXT(".."))
        {
            // Empty segments come from doubled separators and name nothing, so they go before the
            // real one: "/a//.." drops the empty segment, then "a", and ends as "/".
            while (Kept.Num() > RootSegments && Kept.Last().IsEmpty())
                Kept.RemoveAt(Kept.Num() - 1);
            // At the root there is nothing left to climb, so "/.." is just "/".
            if (Kept.Num() > RootSegments)
                Kept.RemoveAt(Kept.Num() - 1);
            continue;
        }
        Kept.Add(Segment);
    }
    FString Result;
    for (int32 Index = 0; Index < Kept.Num(); ++Index)
    {
        if (Index > 0)
            Result += TEXT("/");
        Result += Kept[Index];
    }
    // Joining puts no separator after the last segment, so a bare root comes out one short:
    // "/a/.." leaves one empty segment and needs its "/", and "//server/.." needs the second one.
    if (Kept.Num() == RootSegments && Kept.Num() > 0 && Kept[0].IsEmpty())
        Result += TEXT("/");
    return Result.IsEmpty() ? FString(TEXT("/")) : Result;
}

FString currentDirectory()
{
    char Buffer[4096];
    return getcwd(Buffer, sizeof(Buffer)) ? FString(Buffer) : FString(TEXT("/"));
}

FString asDirectory(const FString& Directory)
{
    FString Full = collapseUnder(currentDirectory(), Directory);
    if (!Full.EndsWith(TEXT("/")))
        Full += TEXT("/");
    return Full;
}
} // namespace

FString FPaths::ProjectDir()
{
    {
        // The setting is copied under the lock, which is released before the slower fallback
        // below.
        std::lock_guard<std::mutex> Guard(ProjectDirLock);
        if (!ProjectDirSetting.IsEmpty())
            return ProjectDirSetting;
    }
    // With no setting, the current directory is looked up on each call and so follows later
    // changes.
    return asDirectory(FString());
}

void FPaths::setProjectDir(const FString& Directory)
{
    // A relative directory is fixed against the current directory now, not at each use. An empty
    // one clears the setting, which brings back the fallback in ProjectDir().
    const FString Full = Directory.IsEmpty() ? FString() : asDirectory(Directory);
    std::lock_guard<std::mutex> Guard(ProjectDirLock);
    ProjectDirSetting = Full;
}

void FPaths::setProjectDirFromCommandLine(int32 ArgumentCount, const char* const* Arguments)
{
    const FString Option(TEXT("-projectdir="));
    // Starts after the program name and does not stop at a match, so the last of several options
    // wins.
    for (int32 Index = 1; Index < ArgumentCount; ++Index)
    {
        FString Argument(Arguments[Index]);
        if (Argument.RemoveFromStart(Option))
            setProjectDir(Argument);
    }
}

FString FPaths::baseDir()
{
    // Worked out once, on first use. The result has no "/" at its end, and is empty if the link
    // cannot be read.
    static const FString Directory = [] {
        char Buffer[4096];
        // readlink() adds no terminator, so the text is built from the returned length.
        const ssize_t Length = readlink("/proc/self/exe", Buffer, sizeof(Buffer) - 1);
        const FString Executable = Length > 0 ? FString(std::string(Buffer, static_cast<size_t>(Length))) : FString();
        int32 Slash = INDEX_NONE;
        return Executable.FindLastChar(u'/', Slash) ? Executable.Left(Slash) : FString();
    }();
    return Directory;
}

FString makeAbsolutePath(const FString& Path) { return collapseUnder(FPaths::baseDir(), Path); }

void normalizeDirectoryPath(FString& Path)
{
    Path = Path.Replace(TEXT("\\"), TEXT("/"));
    // A drive root such as "C:/" keeps its slash, as "C:" alone would no longer name the root;
    // "Saved/" becomes "Saved".
    if (Path.EndsWith(TEXT("/")) && !Path.EndsWith(TEXT("//")) && !Path.EndsWith(TEXT(":/")))
        Path = Path.LeftChop(1);
}

FString cleanFileName(const FString& Path)
{
    int32 Slash = INDEX_NONE;
    int32 Backslash = INDEX_NONE;
    Path.FindLastChar(u'/', Slash);
    Path.FindLastChar(u'\\', Backslash);
    // INDEX_NONE is -1, so a path without separators starts at 0 and is returned whole.
    return Path.Mid(std::max(Slash, Backslash) + 1);
}
