/*
 * Wraps the system calls on paths and compares names without regard to case. Paths are turned into
 * UTF-8 by nativePath(), whose empty result stands for an unusable path and makes statPath() and
 * forEachDirectoryEntry() fail without a system call. Name comparison and wildcard matching both
 * work one UTF-16 unit at a time through foldCase().
 */
#include "FileSystemNative.h"

#include <cerrno>
#include <clocale>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <vector>

namespace FileSystemNative
{
std::string nativePath(const FString& Path)
{
    return Path.View().find(u'\0') == std::u16string_view::npos ? stringToUtf8(Path) : std::string();
}

bool statPath(const std::string& Path, struct stat& Out) { return !Path.empty() && ::stat(Path.c_str(), &Out) == 0; }

int openForWriting(const std::string& Path, bool bAppend, bool bAllowRead)
{
    struct stat Info;
    // Checked before opening because a privileged process could open a read-only file anyway, and
    // O_TRUNC would empty it. A missing file passes and is created.
    if (statPath(Path, Info) && (S_ISDIR(Info.st_mode) || isReadOnlyMode(Info.st_mode)))
        return -1;
    // Appending only leaves out O_TRUNC; the offset still starts at 0.
    const int Flags = (bAllowRead ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC | (bAppend ? 0 : O_TRUNC);
    int Descriptor;
    do
        Descriptor = ::open(Path.c_str(), Flags, 0666);
    while (Descriptor < 0 && errno == EINTR);
    return Descriptor;
}

void makeParentDirectories(const std::string& Path)
{
    // The search starts at 1 to skip a leading "/". For "/a/b/c.txt" it makes "/a" and then
    // "/a/b"; directories that exist just make mkdir fail, which is ignored.
    for (size_t Slash = Path.find('/', 1); Slash != std::string::npos; Slash = Path.find('/', Slash + 1))
        ::mkdir(Path.substr(0, Slash).c_str(), 0777);
}

bool forEachDirectoryEntry(const std::string& Directory, const std::function<void(const std::string& Name)>& Visit)
{
    DIR* Stream = Directory.empty() ? nullptr : ::opendir(Directory.c_str());
    if (!Stream)
        return false;
    while (const dirent* Entry = ::readdir(Stream))
    {
        const std::string Name = Entry->d_name;
        if (Name != "." && Name != "..")
            Visit(Name);
    }
    ::closedir(Stream);
    return true;
}

namespace
{
// Letter case is folded with the Unicode tables of the C.UTF-8 locale, ASCII alone where it is missing.
TCHAR foldCase(TCHAR Char)
{
    static const locale_t Unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // Half of a surrogate pair is no character by itself, so it is not looked up in the Unicode
    // tables.
    if (Char < 0x80 || !Unicode || (Char >= 0xD800 && Char <= 0xDFFF))
        return FChar::ToLower(Char);
    const wint_t Lower = towlower_l(static_cast<wint_t>(Char), Unicode);
    // A result that does not fit one UTF-16 unit is dropped in favour of the original.
    return Lower <= 0xFFFF ? static_cast<TCHAR>(Lower) : Char;
}
} // namespace

bool namesEqualIgnoringCase(const FString& A, const FString& B)
{
    // Folding maps one unit to one unit, so names of different length cannot be equal.
    if (A.Len() != B.Len())
        return false;
    for (int32 Index = 0; Index < A.Len(); ++Index)
        if (foldCase(A[Index]) != foldCase(B[Index]))
            return false;
    return true;
}

bool wildcardMatchesIgnoringCase(const FString& Name, const FString& Pattern)
{
    // Matched[j]: the pattern so far matches the first j characters of the name.
    const size_t NameLength = static_cast<size_t>(Name.Len());
    // One row per pattern character, so the work is bounded by pattern length times name length
    // with no backtracking. For the name "a" and pattern "a?", the row goes from {1,0} to {0,1}
    // after "a" and stays {0,1} after "?", a match.
    std::vector<bool> Matched(NameLength + 1, false), Next(NameLength + 1);
    Matched[0] = true;
    for (const TCHAR Wanted : Pattern)
    {
        const bool bAnyRun = Wanted == u'*';
        const bool bAtMostOne = Wanted == u'?';
        Next[0] = (bAnyRun || bAtMostOne) && Matched[0];
        for (size_t J = 1; J <= NameLength; ++J)
        {
            // Matched[J] lets the run be empty; Next[J - 1] makes it one character longer.
            if (bAnyRun)
                Next[J] = Matched[J] || Next[J - 1];
            else if (bAtMostOne)
                Next[J] = Matched[J] || Matched[J - 1];
            else
                Next[J] = Matched[J - 1] && foldCase(Wanted) == foldCase(Name[static_cast<int32>(J - 1)]);
        }
        // The old row becomes scratch space; each of its cells is overwritten in the next round.
        Matched.swap(Next);
    }
    return Matched[NameLength];
}
} // namespace FileSystemNative
