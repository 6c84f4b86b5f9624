/*
 * Exercises the static file functions of UFileFunctionsCorvane on real files below a temporary
 * directory. The fixture installs that directory as the project directory, so E_gd paths are
 * relative to it, while E_ad is used with absolute paths or the executable's directory. Test files
 * are mostly prepared and inspected through Project, which keeps a mistake in a writer from being
 * hidden by the matching reader. Output parameters are often loaded with a stale or opposite value
 * before a call, so a parameter that was not written shows up as a failure.
 */
#include "FileFunctionsCorvane.h"
#include "Misc/Paths.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;
using EType = EFileFunctionsCorvaneDirectoryType;
using EEncoding = EFileFunctionsCorvaneEncodingOptions;
using Files = UFileFunctionsCorvane;

namespace
{
std::string utf8(const FString& Text) { return Text.ToUtf8(); }
// Built from the iterator range, so zero bytes inside the string are carried over as well.
TArray<uint8> arrayOf(const std::string& Bytes) { return TArray<uint8>(Bytes.begin(), Bytes.end()); }
std::string bytesOf(const TArray<uint8>& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }

// A byte pattern with no period that divides the digest's 64-byte blocks.
std::string patternOf(size_t Count)
{
    std::string Bytes(Count, '\0');
    // 251 is prime, so the values repeat only after 251 bytes: index 36 gives 252 % 251 = 1, not a
    // return to 0. Blocks read twice or in the wrong order therefore change the digest.
    for (size_t Index = 0; Index < Count; ++Index)
        Bytes[Index] = static_cast<char>(Index * 7 % 251);
    return Bytes;
}
} // namespace

// A fresh project directory for every test; E_gd paths land in it.
class FileFunctionsTests : public ::testing::Test
{
protected:
    void SetUp() override { FPaths::setProjectDir(Project.text()); }
    // The project directory is static state in FPaths and outlives the fixture; without the reset
    // it would still name a temporary directory that belongs to a finished test.
    void TearDown() override { FPaths::setProjectDir(FString()); }

    FTemporaryDirectory Project;
    // Initialised from Project, so it must stay declared after it. The trailing slash is part of
    // what resolvePath returns for an empty E_gd path.
    const std::string ProjectDir = Project.path() + "/";
};

TEST_F(FileFunctionsTests, PathRuleForBothDirectoryTypes)
{
    const std::string Base = utf8(FPaths::baseDir());
    // Expected root for the path that climbs out of the project: one ".." removes the last
    // component of the project directory.
    const std::string Parent = std::filesystem::path(Project.path()).parent_path().string();
    struct
    {
        // The value 7 in the last row names no enumerator; such a type is resolved like E_gd.
        EType Type;
        const char* Path;
        // The expected text is exact: E_gd with "/x.txt" keeps both slashes, because ProjectDir
        // already ends in one. Backslashes become slashes, and "." and ".." parts are collapsed.
        std::string Full;
    } Cases[] = {
        {EType::E_gd, "Saved/x.txt", ProjectDir + "Saved/x.txt"},
        {EType::E_ad, "Saved/x.txt", Base + "/Saved/x.txt"},
        {EType::E_ad, "C:\\Data\\x.txt", "C:/Data/x.txt"},
        {EType::E_ad, "/data/./in/../x.txt", "/data/x.txt"},
        // The join inserts and removes nothing.
        {EType::E_gd, "/x.txt", ProjectDir + "/x.txt"},
        {EType::E_gd, "..\\Other\\x.txt", Parent + "/Other/x.txt"},
        {EType::E_gd, "", ProjectDir},
        {static_cast<EType>(7), "Saved/x.txt", ProjectDir + "Saved/x.txt"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(utf8(Files::resolvePath(Case.Type, FString(Case.Path))), Case.Full) << Case.Path;

    // With E_ad a relative path is taken against the executable's directory.
    char Executable[4096] = {};
    // readlink adds no terminator. The zeroed buffer and the one byte held back guarantee one, and
    // a failed call has to stop the test because the name below would be empty.
    ASSERT_GT(readlink("/proc/self/exe", Executable, sizeof(Executable) - 1), 0);
    const FString ExecutableName(std::filesystem::path(Executable).filename().string());
    EXPECT_TRUE(Files::fileExists(EType::E_ad, ExecutableName));
    // The same bare name is not found below the project, which shows that the type alone selects
    // the root.
    EXPECT_FALSE(Files::fileExists(EType::E_gd, ExecutableName));
}

TEST_F(FileFunctionsTests, ExistenceSizeAndDeletion)
{
    Project.write("Saved/five.bin", "12345");
    Project.write("Saved/empty.bin", "");
    struct
    {
        const char* Path;
        bool bFile;
        bool bDirectory;
        // -1 means there is no file to measure, for directories and missing paths alike; an empty
        // file gives 0, so the two must not be confused.
        int64 Size;
    } Cases[] = {
        {"Saved/five.bin", true, false, 5},
        {"Saved/empty.bin", true, false, 0},
        {"Saved", false, true, -1},
        {"Saved/", false, true, -1},
        {"Saved/missing.bin", false, false, -1},
    };
    for (const auto& Case : Cases)
    {
        const FString Path(Case.Path);
        EXPECT_EQ(Files::fileExists(EType::E_gd, Path), Case.bFile) << Case.Path;
        EXPECT_EQ(Files::directoryExists(EType::E_gd, Path), Case.bDirectory) << Case.Path;
        EXPECT_EQ(Files::fileSize(EType::E_gd, Path), Case.Size) << Case.Path;
        EXPECT_EQ(Files::fileSize(EType::E_ad, Project.text(Case.Path)), Case.Size) << Case.Path;
    }
    // A directory is refused here; only deleteDirectory removes one.
    EXPECT_FALSE(Files::deleteFile(EType::E_gd, FString("Saved")));
    EXPECT_TRUE(Files::deleteFile(EType::E_ad, Project.text("Saved/five.bin")));
    EXPECT_FALSE(Project.exists("Saved/five.bin"));
    // Deleting a file that is already gone is a failure, whereas deleteDirectory accepts a missing
    // directory.
    EXPECT_FALSE(Files::deleteFile(EType::E_gd, FString("Saved/five.bin")));
}

TEST_F(FileFunctionsTests, MoveTakesTheTargetFirstAndNeverReplaces)
{
    Project.write("a.txt", "A");
    Project.write("b.txt", "B");
    // The target pair comes before the source pair: this asks for a.txt to be moved onto b.txt,
    // and both contents must survive the refusal.
    EXPECT_FALSE(Files::moveFile(EType::E_gd, FString("b.txt"), EType::E_gd, FString("a.txt")));
    EXPECT_EQ(Project.read("a.txt"), "A");
    EXPECT_EQ(Project.read("b.txt"), "B");
    // A project-relative target with an absolute source.
    EXPECT_TRUE(Files::moveFile(EType::E_gd, FString("Saved/../c.txt"), EType::E_ad, Project.text("a.txt")));
    EXPECT_FALSE(Project.exists("a.txt"));
    // No Saved directory was prepared, yet the file lands in the project root, since
    // "Saved/../c.txt" names the same place as "c.txt".
    EXPECT_EQ(Project.read("c.txt"), "A");
    EXPECT_FALSE(Files::moveFile(EType::E_gd, FString("d.txt"), EType::E_gd, FString("missing.txt")));
}

TEST_F(FileFunctionsTests, ReadOnlyFlagBlocksDeletingAndWriting)
{
    Project.write("locked.txt", "keep");
    const FString File("locked.txt");
    EXPECT_FALSE(Files::isReadOnly(EType::E_gd, File));
    // A missing file also answers false, so false alone does not prove that a writable file is
    // there.
    EXPECT_FALSE(Files::isReadOnly(EType::E_gd, FString("missing.txt")));
    EXPECT_FALSE(Files::setReadOnly(EType::E_gd, FString("missing.txt"), true));
    ASSERT_TRUE(Files::setReadOnly(EType::E_gd, File, true));
    EXPECT_TRUE(Files::isReadOnly(EType::E_gd, File));
    // On POSIX systems the right to unlink depends on the directory and not on the file's own
    // write bits, so clearing those bits would not by itself produce this refusal.
    EXPECT_FALSE(Files::deleteFile(EType::E_gd, File));

    // Set to true before each refused call, so that false can only come from the call.
    bool bSuccess = true;
    Files::writeStringToFile(EType::E_gd, FString("new"), File, EEncoding::E_AutoDetect, bSuccess);
    EXPECT_FALSE(bSuccess);
    bSuccess = true;
    Files::writeBytesToFile(EType::E_gd, File, arrayOf("new"), bSuccess);
    EXPECT_FALSE(bSuccess);
    bSuccess = true;
    Files::addBytesToFile(EType::E_gd, File, arrayOf("new"), bSuccess);
    EXPECT_FALSE(bSuccess);
    // The old content must be whole: a writer that truncated the file before noticing the flag
    // would leave it empty.
    EXPECT_EQ(Project.read("locked.txt"), "keep");

    ASSERT_TRUE(Files::setReadOnly(EType::E_gd, File, false));
    EXPECT_FALSE(Files::isReadOnly(EType::E_gd, File));
    EXPECT_TRUE(Files::deleteFile(EType::E_gd, File));
}

TEST_F(FileFunctionsTests, TimeStampsInWholeSecondsUtc)
{
    Project.write("t.txt", "t");
    Files::setTimeStamp(EType::E_gd, FString("t.txt"), FDateTime(2024, 5, 1, 12, 34, 56, 789));
    // The 789 milliseconds are dropped, not rounded up to second 57.
    EXPECT_EQ(Files::getTimeStamp(EType::E_gd, FString("t.txt")), FDateTime(2024, 5, 1, 12, 34, 56));
    struct stat Info;
    ASSERT_EQ(::stat(Project.path("t.txt").c_str(), &Info), 0);
    // 1714566896 is 2024-05-01 12:34:56 in UTC. Checking the raw value matters because equal
    // local-time shifts in the setter and the getter would cancel out in the comparison above.
    EXPECT_EQ(Info.st_mtim.tv_sec, 1714566896);
    EXPECT_EQ(Files::getAccessTimeStamp(EType::E_gd, FString("t.txt")),
              FDateTime::FromUnixTimestamp(Info.st_atim.tv_sec));
    // The earliest date stands for a missing file; there is no separate error result.
    EXPECT_EQ(Files::getTimeStamp(EType::E_gd, FString("missing.txt")), FDateTime(1, 1, 1));
    EXPECT_EQ(Files::getAccessTimeStamp(EType::E_gd, FString("missing.txt")), FDateTime::MinValue());
    // The setter reports nothing, so the only thing to check is that it does not create the file
    // as touch would.
    Files::setTimeStamp(EType::E_gd, FString("missing.txt"), FDateTime(2024, 1, 1));
    EXPECT_FALSE(Project.exists("missing.txt"));
}

TEST_F(FileFunctionsTests, FilenameOnDiskAsStored)
{
    Project.write("Docs/ReadMe.txt", "r");
    // The lookup ignores case in the folder and in the file name, and returns the full path in the
    // spelling stored on disk.
    EXPECT_EQ(utf8(Files::getFilenameOnDisk(EType::E_gd, FString("docs\\readme.TXT"))),
              ProjectDir + "Docs/ReadMe.txt");
    // Without a match the resolved path comes back as it was asked for, so a non-empty result is
    // no proof that the file exists.
    EXPECT_EQ(utf8(Files::getFilenameOnDisk(EType::E_gd, FString("Docs/missing.txt"))),
              ProjectDir + "Docs/missing.txt");
}

TEST_F(FileFunctionsTests, DirectoriesCreatedAndDeletedOneLevel)
{
    // Missing parents make the call fail, and nothing may be left behind half made.
    EXPECT_FALSE(Files::createDirectory(EType::E_gd, FString("a/b/c")));
    EXPECT_FALSE(Project.exists("a"));
    EXPECT_TRUE(Files::createDirectory(EType::E_gd, FString("a")));
    // A directory that already exists counts as success.
    EXPECT_TRUE(Files::createDirectory(EType::E_gd, FString("a")));
    EXPECT_TRUE(Files::createDirectory(EType::E_ad, Project.text("a/b")));
    // Only an empty directory can be deleted, so the inner one has to go first.
    EXPECT_FALSE(Files::deleteDirectory(EType::E_gd, FString("a")));
    EXPECT_TRUE(Project.exists("a/b"));
    EXPECT_TRUE(Files::deleteDirectory(EType::E_gd, FString("a/b")));
    EXPECT_TRUE(Files::deleteDirectory(EType::E_gd, FString("a")));
    EXPECT_FALSE(Project.exists("a"));
    EXPECT_TRUE(Files::deleteDirectory(EType::E_gd, FString("missing")));
}

TEST_F(FileFunctionsTests, ListingByPattern)
{
    // Archive and sub are never created on their own; they come into being as parents of the files
    // written here.
    for (const char* File : {"Saved/Logs/game.log", "Saved/Logs/OLD.LOG", "Saved/Logs/notes.txt", "Saved/Logs/txt",
                             "Saved/Logs/Archive/inner.log", "Saved/Logs/sub/a.txt", "Saved/Logs/sub/b.TXT"})
        Project.write(File, "");
    struct
    {
        const char* Directory;
        // The pattern is matched against the whole name without regard to case, and an empty one
        // matches everything. "txt" is therefore no extension filter: it finds the file called txt
        // and not notes.txt.
        const char* FileType;
        bool bFiles;
        bool bDirectories;
        // Must be listed in byte order, capitals before small letters, because the result is
        // sorted that way before the comparison: Archive, OLD.LOG, game.log.
        std::vector<std::string> Paths;
    } Cases[] = {
        {"Saved\\Logs\\", "*.LOG", true, false, {"Saved/Logs/OLD.LOG", "Saved/Logs/game.log"}},
        {"Saved/Logs", "", false, true, {"Saved/Logs/Archive", "Saved/Logs/sub"}},
        {"Saved/Logs", "", true, true,
         {"Saved/Logs/Archive", "Saved/Logs/OLD.LOG", "Saved/Logs/game.log", "Saved/Logs/notes.txt",
          "Saved/Logs/sub", "Saved/Logs/txt"}},
        {"Saved/Logs", "txt", true, false, {"Saved/Logs/txt"}},
        {"Saved/Logs", "g?me.log", true, false, {"Saved/Logs/game.log"}},
        // A folder part searches that folder; the paths still join the names to the directory given.
        {"Saved/Logs", "sub/*.txt", true, false, {"Saved/Logs/a.txt", "Saved/Logs/b.TXT"}},
        {"Saved/Logs", "*", false, false, {}},
    };
    for (const auto& Case : Cases)
    {
        int32 Count = -5;
        TArray<FString> Names{TEXT("stale")};
        TArray<FString> Paths{TEXT("stale")};
        Files::getAllFilesFromDirectory(EType::E_gd, FString(Case.Directory), Count, Names, Paths,
                                        FString(Case.FileType), Case.bFiles, Case.bDirectories);
        std::vector<std::string> Got;
        for (int32 Index = 0; Index < Paths.Num(); ++Index)
        {
            Got.push_back(utf8(Paths[Index]));
            // Names and Paths run in parallel: for "Saved/Logs/game.log" the last slash is at 10,
            // and the text from 11 on must equal the name at the same index.
            EXPECT_EQ(utf8(Paths[Index]).substr(Got.back().rfind('/') + 1), utf8(Names[Index]));
        }
        // A file system promises no order for directory entries, so the paths are sorted before
        // they are compared.
        std::sort(Got.begin(), Got.end());
        EXPECT_EQ(Got, Case.Paths) << Case.Directory << " " << Case.FileType;
        // With both flags off the count becomes 0, which differs from the untouched -5 that a
        // missing directory leaves.
        EXPECT_EQ(Count, static_cast<int32>(Case.Paths.size())) << Case.Directory << " " << Case.FileType;
    }

    // A missing directory empties the lists and keeps the count; an empty path writes nothing at all.
    int32 Count = -5;
    TArray<FString> Names{TEXT("stale")};
    TArray<FString> Paths{TEXT("stale")};
    Files::getAllFilesFromDirectory(EType::E_gd, FString("Saved/None"), Count, Names, Paths, FString(), true, true);
    EXPECT_EQ(Count, -5);
    EXPECT_TRUE(Names.IsEmpty());
    EXPECT_TRUE(Paths.IsEmpty());
    // Filled again because the call above emptied both lists; otherwise untouched and cleared
    // lists would look the same.
    Names = {TEXT("stale")};
    Paths = {TEXT("stale")};
    Files::getAllFilesFromDirectory(EType::E_gd, FString(), Count, Names, Paths, FString(), true, true);
    EXPECT_EQ(Count, -5);
    EXPECT_EQ(Names.Num(), 1);
    EXPECT_EQ(Paths.Num(), 1);
}

TEST_F(FileFunctionsTests, EveryEncodingWrittenAndReadBack)
{
    // One letter outside ASCII is enough to make the encodings differ: AutoDetect writes plain
    // bytes for "Hello" but little-endian UTF-16 with its mark for this text.
    const FString Umlaut(TEXT("Gr\u00E4s"));
    struct
    {
        FString Text;
        EEncoding Encoding;
        // Rows with zero bytes need the s suffix, since a plain literal would end at the first
        // one. The UTF-16 row is 10 bytes long: 2 for the mark and 2 for each of the 4 characters.
        std::string Bytes;
        FString ReadBack;
    } Cases[] = {
        {FString(TEXT("Hello")), EEncoding::E_AutoDetect, "Hello", FString(TEXT("Hello"))},
        {Umlaut, EEncoding::E_AutoDetect, "\xFF\xFEG\0r\0\xE4\0s\0"s, Umlaut},
        {Umlaut, EEncoding::E_ForceAnsi, "Gr?s", FString(TEXT("Gr?s"))},
        {Umlaut, EEncoding::E_ForceUnicode, "\xFF\xFEG\0r\0\xE4\0s\0"s, Umlaut},
        {Umlaut, EEncoding::E_ForceUTF8, "\xEF\xBB\xBFGr\xC3\xA4s", Umlaut},
        {Umlaut, EEncoding::E_ForceUTF8WithoutBOM, "Gr\xC3\xA4s", Umlaut},
        {FString(), EEncoding::E_ForceUTF8, "", FString()},
    };
    for (const auto& Case : Cases)
    {
        // These 16 bytes are longer than any expected result, so a write that failed to truncate
        // would leave a visible tail.
        Project.write("Saved/text.txt", "previous content");
        bool bSuccess = false;
        Files::writeStringToFile(EType::E_gd, Case.Text, FString("Saved/text.txt"), Case.Encoding, bSuccess);
        EXPECT_TRUE(bSuccess);
        // Empty text gives an empty file even with E_ForceUTF8: no byte order mark is written for
        // it.
        EXPECT_EQ(Project.read("Saved/text.txt"), Case.Bytes) << utf8(Case.Text);
        FString Data(TEXT("stale"));
        bSuccess = false;
        Files::readStringFromFile(EType::E_gd, FString("Saved/text.txt"), bSuccess, Data);
        EXPECT_TRUE(bSuccess);
        EXPECT_EQ(Data, Case.ReadBack) << utf8(Case.Text);
    }

    bool bSuccess = false;
    // Unlike createDirectory, writing a file creates all missing parent directories.
    Files::writeStringToFile(EType::E_gd, FString("x"), FString("New/Deeper/t.txt"), EEncoding::E_ForceUTF8, bSuccess);
    EXPECT_TRUE(bSuccess);
    EXPECT_EQ(Project.read("New/Deeper/t.txt"), "\xEF\xBB\xBFx");

    // An odd length is no UTF-16 text: it is read as UTF-8.
    Project.write("odd.txt", "\xFF\xFE" "abc");
    FString Data;
    Files::readStringFromFile(EType::E_gd, FString("odd.txt"), bSuccess, Data);
    // The five bytes are not taken as UTF-16 despite the mark. FF and FE are never valid in UTF-8,
    // so each turns into a question mark, and abc follows unchanged.
    EXPECT_EQ(Data, FString(TEXT("??abc")));

    Data = TEXT("stale");
    bSuccess = true;
    Files::readStringFromFile(EType::E_gd, FString("missing.txt"), bSuccess, Data);
    EXPECT_FALSE(bSuccess);
    EXPECT_TRUE(Data.IsEmpty());
}

TEST_F(FileFunctionsTests, BytesWrittenAppendedAndRead)
{
    // The length is given because the first byte is zero; without it the string would be empty.
    const std::string Binary("\0\x01\xFF\x7F", 4);
    bool bSuccess = false;
    Files::writeBytesToFile(EType::E_gd, FString("New/b.bin"), arrayOf(Binary), bSuccess);
    EXPECT_TRUE(bSuccess);
    EXPECT_EQ(Project.read("New/b.bin"), Binary);
    bSuccess = false;
    EXPECT_EQ(bytesOf(Files::readBytesFromFile(EType::E_gd, FString("New/b.bin"), bSuccess)), Binary);
    EXPECT_TRUE(bSuccess);
    // Writing no bytes is a success that empties the existing file.
    Files::writeBytesToFile(EType::E_gd, FString("New/b.bin"), {}, bSuccess);
    EXPECT_TRUE(bSuccess);
    EXPECT_EQ(Project.read("New/b.bin"), "");

    Files::addBytesToFile(EType::E_gd, FString("Add/a.bin"), arrayOf("abc"), bSuccess);
    EXPECT_TRUE(bSuccess);
    Files::addBytesToFile(EType::E_gd, FString("Add/a.bin"), arrayOf("def"), bSuccess);
    EXPECT_TRUE(bSuccess);
    EXPECT_EQ(Project.read("Add/a.bin"), "abcdef");
    bSuccess = false;
    // Appending nothing still creates the file and its directory.
    Files::addBytesToFile(EType::E_gd, FString("Add/empty.bin"), {}, bSuccess);
    EXPECT_TRUE(bSuccess);
    EXPECT_TRUE(Project.exists("Add/empty.bin"));

    // A failed write is reported, not taken for success.
    bSuccess = true;
    // /dev/full can be opened, but writing to it fails for lack of space. With buffered output
    // three bytes may fail only on flush or close, so success must not be decided before that.
    Files::addBytesToFile(EType::E_ad, FString("/dev/full"), arrayOf("abc"), bSuccess);
    EXPECT_FALSE(bSuccess);
    bSuccess = true;
    Files::writeBytesToFile(EType::E_ad, FString("/dev/full"), arrayOf("abc"), bSuccess);
    EXPECT_FALSE(bSuccess);

    bSuccess = true;
    EXPECT_TRUE(Files::readBytesFromFile(EType::E_gd, FString("missing.bin"), bSuccess).IsEmpty());
    EXPECT_FALSE(bSuccess);
}

TEST_F(FileFunctionsTests, Base64OfTextsAndBytes)
{
    struct
    {
        FString Text;
        // Text is encoded as UTF-8 first: U+00E9 becomes C3 A9, whose 16 bits split into the
        // sextets 48, 58 and 36, giving "w6k" and one padding sign.
        const char* Base64;
    } Texts[] = {
        {FString(TEXT("\u00E9")), "w6k="},
        {FString(TEXT("foobar")), "Zm9vYmFy"},
        {FString(), ""},
    };
    for (const auto& Case : Texts)
    {
        FString Encoded(TEXT("stale"));
        Files::stringToBase64String(Case.Text, Encoded);
        EXPECT_EQ(utf8(Encoded), Case.Base64);
        FString Decoded(TEXT("stale"));
        Files::base64StringToString(Decoded, Encoded);
        EXPECT_EQ(Decoded, Case.Text);
    }
    // Decoding: padding optional; a zero byte ends the text; anything outside the alphabet fails.
    struct
    {
        // "YWIAY2Q=" holds ab, a zero byte and cd, so only ab is left. "Zm9vY" fails because a
        // single leftover character carries 6 bits, too few for a byte.
        const char* Base64;
        const char* Text;
    } Decodings[] = {
        {"w6k", "\u00E9"}, {"YWIAY2Q=", "ab"}, {"Zm9v\nYmFy", ""}, {"Zm9v-_", ""}, {"Zm9vY", ""}, {"/w==", "?"},
    };
    for (const auto& Case : Decodings)
    {
        // This decoder has no success flag; a failed call shows only in that the stale text was
        // replaced by an empty one.
        FString Decoded(TEXT("stale"));
        Files::base64StringToString(Decoded, FString(Case.Base64));
        EXPECT_EQ(utf8(Decoded), Case.Text) << Case.Base64;
    }

    FString Encoded;
    Files::bytesToBase64String(arrayOf("\xFB\xFF\x00"s), Encoded);
    // FB FF 00 splits into the sextets 62, 63, 60 and 0, which covers both signs of the standard
    // alphabet and a zero byte at the end.
    EXPECT_EQ(utf8(Encoded), "+/8A");
    struct
    {
        // Missing and surplus padding are both accepted: "+/8" gives two bytes and "+/8A=" the
        // same three as "+/8A". A fifth character or a blank inside makes the call fail.
        const char* Base64;
        bool bSuccess;
        std::string Bytes;
    } Bytes[] = {
        {"+/8A", true, "\xFB\xFF\x00"s}, {"", true, ""}, {"+/8", true, "\xFB\xFF"}, {"+/8A=", true, "\xFB\xFF\x00"s},
        {"+/8AB", false, ""},           {"+/ 8", false, ""},
    };
    // The result has to be the same for both directory types.
    for (const auto& Case : Bytes)
        for (const EType Type : {EType::E_gd, EType::E_ad})
        {
            bool bSuccess = !Case.bSuccess;
            const TArray<uint8> Decoded = Files::base64StringToBytes(Type, FString(Case.Base64), bSuccess);
            EXPECT_EQ(bSuccess, Case.bSuccess) << Case.Base64;
            // After a failure only the flag is checked; the returned bytes are left open.
            if (Case.bSuccess)
            {
                EXPECT_EQ(bytesOf(Decoded), Case.Bytes) << Case.Base64;
            }
        }
}

TEST_F(FileFunctionsTests, Base64OfFiles)
{
    Project.write("Docs/report.pdf", "foobar");
    Project.write("Docs/empty.pdf", "");
    struct
    {
        const char* Path;
        bool bSuccess;
        const char* Base64;
        const char* FileName;
    } Cases[] = {
        {"Docs/report.pdf", true, "Zm9vYmFy", "report.pdf"},
        {"Docs\\empty.pdf", true, "", "empty.pdf"},
        {"Docs/missing.pdf", false, "", "unchanged"},
    };
    for (const auto& Case : Cases)
    {
        bool bSuccess = !Case.bSuccess;
        FString Base64(TEXT("stale"));
        // On failure the name must keep this value while Base64 is cleared, so callers cannot use
        // the name to detect an error.
        FString FileName(TEXT("unchanged"));
        Files::fileToBase64String(EType::E_gd, FString(Case.Path), bSuccess, Base64, FileName);
        EXPECT_EQ(bSuccess, Case.bSuccess) << Case.Path;
        EXPECT_EQ(utf8(Base64), Case.Base64) << Case.Path;
        EXPECT_EQ(utf8(FileName), Case.FileName) << Case.Path;
    }
}

TEST_F(FileFunctionsTests, MD5OfFilesAroundTheStepSize)
{
    struct
    {
        // Sizes one below, at and one above 1024, and twice 1024, exercise a last step that is
        // short, exactly full or a single byte; 0 must give the digest of empty input and not a
        // failure.
        size_t Size;
        const char* Digest;
    } Cases[] = {
        {0, "d41d8cd98f00b204e9800998ecf8427e"},    {1023, "b0a37b64cd5a2809811af99da4cab04d"},
        {1024, "9b39cd2b118cba2e82859a59859618c2"}, {1025, "fa3714ff2ff0a19341bd1c15445e586a"},
        {2048, "8d6611c62ed45e3116b3d827459ff1d1"},
    };
    for (const auto& Case : Cases)
    {
        Project.write("m.bin", patternOf(Case.Size));
        bool bSuccess = false;
        FString MD5(TEXT("stale"));
        Files::getMD5FromFile(EType::E_gd, FString("m.bin"), bSuccess, MD5);
        EXPECT_TRUE(bSuccess) << Case.Size;
        EXPECT_EQ(utf8(MD5), Case.Digest) << Case.Size;
    }
    bool bSuccess = true;
    FString MD5(TEXT("stale"));
    Files::getMD5FromFile(EType::E_gd, FString("missing.bin"), bSuccess, MD5);
    EXPECT_FALSE(bSuccess);
    // A failed call clears the digest, so a stale one cannot be mistaken for the result.
    EXPECT_TRUE(MD5.IsEmpty());
}

// A file that opens but yields fewer bytes than it claims (kernel attribute files claim a page) is a failed read.
TEST_F(FileFunctionsTests, MD5FailsWhenAReadFailsAfterOpening)
{
    const char* Attribute = "/sys/devices/system/cpu/online";
    struct stat Info;
    // A CPU list such as "0-7" needs only a few bytes. If the file is missing or claims 16 bytes
    // or fewer, the mismatch this test relies on is not assured, and it is skipped.
    if (::stat(Attribute, &Info) != 0 || Info.st_size <= 16)
        GTEST_SKIP() << "no kernel attribute file that claims more than it holds";
    bool bSuccess = true;
    FString MD5(TEXT("stale"));
    Files::getMD5FromFile(EType::E_ad, FString(Attribute), bSuccess, MD5);
    // Opening succeeded, so only comparing the bytes read with the claimed size can reveal the
    // failure; a digest of the shorter content must not be handed out.
    EXPECT_FALSE(bSuccess);
    EXPECT_TRUE(MD5.IsEmpty());
}
