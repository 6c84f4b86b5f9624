#pragma once

#include "CoreMinimal.h"

// Where the program's files live.
struct FPaths
{
    // The project directory, always ending in "/": the one set with setProjectDir, else the current working
    // directory.
    static FString ProjectDir();
    // A relative directory is taken against the current working directory; an empty one restores the default.
    static void setProjectDir(const FString& Directory);
    // Applies the option -projectdir=<dir> when the command line holds it.
    static void setProjectDirFromCommandLine(int32 ArgumentCount, const char* const* Arguments);
    // The directory of the executable, without a trailing "/".
    static FString baseDir();
};

// A full path: a path that is not rooted ("/", two backslashes, or a drive letter and a colon) is placed under
// the executable's directory; backslashes become "/"; "." segments are dropped and each ".." removes the
// segment before it; an empty result becomes "/".
FString makeAbsolutePath(const FString& Path);

// Backslashes become "/", then one trailing "/" is removed unless the text ends in "//" or ":/".
void normalizeDirectoryPath(FString& Path);

// The text after the last "/" or backslash; empty when the path ends in one.
FString cleanFileName(const FString& Path);
