/*
 * Exercises the engine's path, date, file, text-encoding, Base64 and MD5 functions against literal
 * expected results and real files on Linux. Tables of cases drive the pure functions. The file
 * tests share a fixture with a temporary directory: one side of an operation often goes through
 * that helper and the other through the engine, so a mistake made alike in engine reading and
 * writing still shows. The project directory is state that outlives a single call, so the steps of
 * its test depend on their order, and it ends by going back to the default.
 */
#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "Misc/Base64.h"
#include "Misc/DateTime.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SecureHash.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

namespace
{
std::string utf8(const FString& Text) { return Text.ToUtf8(); }

// Both conversions go by iterator range, so zero bytes inside binary data survive; going through a
// C string would cut them off.
std::string bytesOf(const TArray<uint8>& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }
TArray<uint8> arrayOf(const std::string& Bytes) { return TArray<uint8>(Bytes.begin(), Bytes.end()); }

// Feeds the input in pieces of at most Piece bytes, so a caller can compare one large update with
// many small ones. 80 bytes with Piece 7 make eleven updates of 7 and a last one of 3. Piece must
// not be zero, or the loop never advances. Empty input makes no update at all.
std::string md5Hex(const std::string& Bytes, size_t Piece)
{
    FMD5 Md5;
    Md5.md5Init();
    for (size_t Start = 0; Start < Bytes.size(); Start += Piece)
        Md5.md5Update(reinterpret_cast<const uint8*>(Bytes.data()) + Start, std::min(Piece, Bytes.size() - Start));
    uint8 Digest[16];
    Md5.md5Final(Digest);
    std::string Hex;
    // Two digits per byte keep leading zeros: the digest of "a" starts with the byte 0x0c, which
    // would otherwise print as "c" and shorten the text.
    for (const uint8 Byte : Digest)
        Hex += utf8(FString::Printf(TEXT("%02x"), Byte));
    return Hex;
}

// Works on its own copy, so the caller's array keeps its order. Comparing sorted copies leaves a
// test independent of the order in which a directory lists its entries.
TArray<FString> sorted(TArray<FString> Names)
{
    std::sort(Names.begin(), Names.end());
    return Names;
}
} // namespace

TEST(PathTests, MakeAbsolutePath)
{
    const std::string Base = utf8(FPaths::baseDir());
    char Executable[4096] = {};
    // readlink adds no terminating zero. The zero-filled buffer and the size reduced by one
    // guarantee that the text ends.
    ASSERT_GT(readlink("/proc/self/exe", Executable, sizeof(Executable) - 1), 0);
    EXPECT_EQ(Base + "/" + std::filesystem::path(Executable).filename().string(), std::string(Executable));
    // Relative paths start at the executable's directory, not the working directory. Backslashes
    // become slashes, ".." stops at the root, and a trailing slash stays. A doubled slash is kept
    // as it is, yet ".." steps over it together with the name before it: "/p//../x" becomes "/x",
    // not "/p/x". A drive or server prefix counts as absolute.
    struct
    {
        const char* Path;
        std::string Full;
    } Cases[] = {
        {"Saved/x.txt", Base + "/Saved/x.txt"},
        {"C:\\Data\\x.txt", "C:/Data/x.txt"},
        {"/a/./b/../c", "/a/c"},
        {"/a/b/../../..", "/"},
        {"/p//x", "/p//x"},
        {"/p//../x", "/x"},
        {"\\\\server\\share\\..\\x", "//server/x"},
        {"/a/b/", "/a/b/"},
        {"/", "/"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(utf8(makeAbsolutePath(FString(Case.Path))), Case.Full) << Case.Path;
}

TEST(PathTests, NormalizeDirectoryAndCleanFileName)
{
    // Normalizing drops one trailing slash, but leaves "a//" and the drive root "C:/" as they are.
    // The clean name is whatever follows the last separator of either kind, so it is empty for a
    // path that ends in one.
    struct
    {
        const char* Path;
        const char* Normalized;
        const char* CleanName;
    } Cases[] = {
        {"Saved\\Logs\\", "Saved/Logs", ""},
        {"a/b", "a/b", "b"},
        {"a//", "a//", ""},
        {"C:/", "C:/", ""},
        {"dir\\file.bin", "dir/file.bin", "file.bin"},
        {"file.bin", "file.bin", "file.bin"},
    };
    for (const auto& Case : Cases)
    {
        FString Path(Case.Path);
        normalizeDirectoryPath(Path);
        EXPECT_EQ(utf8(Path), Case.Normalized) << Case.Path;
        // Takes the path as first given, not the normalized one: "Saved\Logs\" gives an empty name
        // here, while its normalized form would give "Logs".
        EXPECT_EQ(utf8(cleanFileName(FString(Case.Path))), Case.CleanName) << Case.Path;
    }
}

// The engine takes the project directory only as the program hands it over, never from the program's environment.
TEST(PathTests, ProjectDirSettingOptionAndDefault)
{
    char Cwd[4096];
    ASSERT_NE(getcwd(Cwd, sizeof(Cwd)), nullptr);
    const std::string WorkingDirectory = Cwd;

    FPaths::setProjectDir(FString("/data/project"));
    EXPECT_EQ(utf8(FPaths::ProjectDir()), "/data/project/");
    // A relative setting is resolved against the working directory, unlike makeAbsolutePath, which
    // starts at the executable. The ".." is folded away and the result ends in a single slash.
    FPaths::setProjectDir(FString("rel/../proj/"));
    EXPECT_EQ(utf8(FPaths::ProjectDir()), WorkingDirectory + "/proj/");
    const char* Arguments[] = {"corvane", "-other", "-projectdir=/srv/game"};
    // The count includes the program name. The option is found behind an unrelated one and
    // replaces the directory set before.
    FPaths::setProjectDirFromCommandLine(3, Arguments);
    EXPECT_EQ(utf8(FPaths::ProjectDir()), "/srv/game/");

    // An empty setting brings back the default, the working directory. Without this step the value
    // from the command line would still be in force below.
    FPaths::setProjectDir(FString());
    ::setenv("CORVANE_PROJECT_DIR", "/from/environment", 1);
    // The root already ends in a slash, so adding another would make the expected value wrong when
    // the tests run from "/".
    EXPECT_EQ(utf8(FPaths::ProjectDir()), WorkingDirectory == "/" ? "/" : WorkingDirectory + "/");
    ::unsetenv("CORVANE_PROJECT_DIR");
}

TEST(DateTimeTests, TicksAndUnixSeconds)
{
    EXPECT_EQ(FDateTime(1, 1, 1).GetTicks(), 0);
    // Ticks are 100 nanoseconds long and count from the start of year 1: 62135596800 seconds up to
    // 1970, times 10000000.
    EXPECT_EQ(FDateTime(1970, 1, 1).GetTicks(), 621355968000000000LL);
    const FDateTime Moment(2024, 5, 1, 12, 34, 56, 789);
    EXPECT_EQ(Moment.ToUnixTimestamp(), 1714566896);
    EXPECT_EQ(FDateTime::FromUnixTimestamp(1714566896), FDateTime(2024, 5, 1, 12, 34, 56));
    // Half a second before the epoch is -0.5 seconds, which must round down to -1. Cutting towards
    // zero would give 0 and merge it with the first second after the epoch.
    EXPECT_EQ(FDateTime(1969, 12, 31, 23, 59, 59, 500).ToUnixTimestamp(), -1);
}

// GoogleTest builds a new fixture object for each test, so file names can be reused between tests
// without clashing.
class PlatformFileTests : public ::testing::Test
{
protected:
    FTemporaryDirectory Temp;
    IPlatformFile& Platform = platformFileTopmost();
};

TEST_F(PlatformFileTests, SizeExistenceAndDeletion)
{
    Temp.write("five.bin", "12345");
    Temp.write("empty.bin", "");
    EXPECT_EQ(Platform.FileSize(Temp.text("five.bin")), 5);
    EXPECT_EQ(Platform.FileSize(Temp.text("empty.bin")), 0);
    // A missing file and a directory both report -1, which keeps them apart from an existing empty
    // file with size 0.
    EXPECT_EQ(Platform.FileSize(Temp.text("missing.bin")), -1);
    EXPECT_EQ(Platform.FileSize(Temp.text()), -1);
    EXPECT_TRUE(fileManagerFileExists(Temp.text("five.bin")));
    EXPECT_FALSE(fileManagerFileExists(Temp.text()));
    EXPECT_TRUE(fileManagerDirectoryExists(Temp.text()));
    EXPECT_FALSE(fileManagerDirectoryExists(Temp.text("five.bin")));
    // A zero character would otherwise cut the name short at "five.bin".
    EXPECT_FALSE(fileManagerFileExists(Temp.text("five.bin") + FString(std::u16string(1, u'\0')) + TEXT(".x")));

    // DeleteFile refuses a directory, and it reports false for a file that is already gone, as the
    // repeated call below shows.
    EXPECT_FALSE(Platform.DeleteFile(Temp.text()));
    EXPECT_TRUE(Platform.DeleteFile(Temp.text("five.bin")));
    EXPECT_FALSE(Platform.DeleteFile(Temp.text("five.bin")));
}

TEST_F(PlatformFileTests, ReadOnlyBlocksWritingAndDeletingForEveryone)
{
    Temp.write("locked.txt", "keep");
    const FString File = Temp.text("locked.txt");
    EXPECT_FALSE(Platform.IsReadOnly(File));
    EXPECT_FALSE(Platform.IsReadOnly(Temp.text("missing.txt")));
    EXPECT_FALSE(Platform.SetReadOnly(Temp.text("missing.txt"), true));
    ASSERT_TRUE(Platform.SetReadOnly(File, true));
    EXPECT_TRUE(Platform.IsReadOnly(File));
    // On Linux, removing a file depends on the permissions of its directory, not on those of the
    // file, so the file's mode bits alone would not stop this call.
    EXPECT_FALSE(Platform.DeleteFile(File));
    EXPECT_EQ(IFileManager::Get().createFileWriter(File), nullptr);
    EXPECT_EQ(IFileManager::Get().createFileWriter(File, FILEWRITE_Append), nullptr);
    EXPECT_EQ(Platform.OpenWrite(File), nullptr);
    // The refused opens must fail before they truncate anything; a null result with an emptied
    // file would still be data loss.
    EXPECT_EQ(Temp.read("locked.txt"), "keep");
    ASSERT_TRUE(Platform.SetReadOnly(File, false));
    EXPECT_FALSE(Platform.IsReadOnly(File));
    EXPECT_TRUE(Platform.DeleteFile(File));
}

TEST_F(PlatformFileTests, MoveNeverReplacesAnExistingFile)
{
    Temp.write("a.txt", "A");
    Temp.write("b.txt", "B");
    // The destination comes first and the source second. A plain POSIX rename would silently
    // replace b.txt, so both files are read afterwards to show that neither changed.
    EXPECT_FALSE(Platform.MoveFile(Temp.text("b.txt"), Temp.text("a.txt")));
    EXPECT_EQ(Temp.read("a.txt"), "A");
    EXPECT_EQ(Temp.read("b.txt"), "B");
    EXPECT_TRUE(Platform.MoveFile(Temp.text("c.txt"), Temp.text("a.txt")));
    EXPECT_FALSE(Temp.exists("a.txt"));
    EXPECT_EQ(Temp.read("c.txt"), "A");
    EXPECT_FALSE(Platform.MoveFile(Temp.text("d.txt"), Temp.text("missing.txt")));
}

TEST_F(PlatformFileTests, TimeStampsAreUtcWholeSeconds)
{
    Temp.write("t.txt", "t");
    const FString File = Temp.text("t.txt");
    // The 789 milliseconds are dropped on the way to disk, so the time read back equals the whole
    // second.
    Platform.SetTimeStamp(File, FDateTime(2024, 5, 1, 12, 34, 56, 789));
    EXPECT_EQ(Platform.GetTimeStamp(File), FDateTime(2024, 5, 1, 12, 34, 56));
    // Reads the time straight from the system, so an equal and opposite time zone shift in the
    // engine's setter and getter cannot pass unnoticed.
    struct stat Info;
    ASSERT_EQ(::stat(Temp.path("t.txt").c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mtim.tv_sec, 1714566896);
    EXPECT_EQ(Platform.GetAccessTimeStamp(File), FDateTime::FromUnixTimestamp(Info.st_atim.tv_sec));
    EXPECT_EQ(Platform.GetTimeStamp(Temp.text("missing.txt")), FDateTime::MinValue());
    EXPECT_EQ(Platform.GetAccessTimeStamp(Temp.text("missing.txt")), FDateTime::MinValue());
    // Setting the time of a missing file must not create it, as the touch command would.
    Platform.SetTimeStamp(Temp.text("missing.txt"), FDateTime(2024, 1, 1));
    EXPECT_FALSE(Temp.exists("missing.txt"));
}

TEST_F(PlatformFileTests, FilenameOnDiskIgnoresLetterCase)
{
    Temp.write("Docs/ReadMe.txt", "r");
    Temp.write("Docs/Straße.TXT", "s");
    // Directory and file parts are both matched without regard to case, and the result carries the
    // spelling stored on disk.
    EXPECT_EQ(utf8(Platform.GetFilenameOnDisk(Temp.text("docs/readme.TXT"))), Temp.path("Docs/ReadMe.txt"));
    EXPECT_EQ(utf8(Platform.GetFilenameOnDisk(Temp.text("DOCS/straße.txt"))), Temp.path("Docs/Straße.TXT"));
    EXPECT_EQ(utf8(Platform.GetFilenameOnDisk(Temp.text("Docs/ReadMe.txt"))), Temp.path("Docs/ReadMe.txt"));
    // When the last part has no match the path comes back exactly as given: "docs" is not
    // corrected to "Docs" even though that directory exists.
    EXPECT_EQ(utf8(Platform.GetFilenameOnDisk(Temp.text("docs/none.txt"))), Temp.path("docs/none.txt"));
}

TEST_F(PlatformFileTests, DirectoriesOneLevelAtATime)
{
    // Fails because the parents are missing, and must not leave a partly made chain behind.
    EXPECT_FALSE(Platform.CreateDirectory(Temp.text("a/b/c")));
    EXPECT_FALSE(Temp.exists("a"));
    EXPECT_TRUE(Platform.CreateDirectory(Temp.text("a")));
    // Creating a directory that exists counts as success, but a file holding the name, as below,
    // is a failure.
    EXPECT_TRUE(Platform.CreateDirectory(Temp.text("a")));
    Temp.write("a/file.txt", "x");
    EXPECT_FALSE(Platform.CreateDirectory(Temp.text("a/file.txt")));
    EXPECT_FALSE(Platform.DeleteDirectory(Temp.text("a")));
    EXPECT_TRUE(Temp.exists("a/file.txt"));
    // Deleting a missing directory succeeds, in contrast to DeleteFile on a missing file. A
    // directory with content is refused and keeps its files.
    EXPECT_TRUE(Platform.DeleteDirectory(Temp.text("missing")));
    ASSERT_TRUE(Platform.DeleteFile(Temp.text("a/file.txt")));
    EXPECT_TRUE(Platform.DeleteDirectory(Temp.text("a")));
    EXPECT_FALSE(Temp.exists("a"));
}

TEST_F(PlatformFileTests, OpenWriteCreatesOrEmpties)
{
    Temp.write("full.txt", "content");
    // Opening is enough to empty the file; nothing is written through the handle.
    EXPECT_NE(Platform.OpenWrite(Temp.text("full.txt")), nullptr);
    EXPECT_EQ(Temp.read("full.txt"), "");
    EXPECT_NE(Platform.OpenWrite(Temp.text("new.txt")), nullptr);
    EXPECT_TRUE(Temp.exists("new.txt"));
    // OpenWrite does not make missing parent directories, whereas createFileWriter does.
    EXPECT_EQ(Platform.OpenWrite(Temp.text("nodir/new.txt")), nullptr);
    Temp.write("dir/inside.txt", "x");
    EXPECT_EQ(Platform.OpenWrite(Temp.text("dir")), nullptr);
    EXPECT_EQ(Temp.read("dir/inside.txt"), "x");
}

TEST_F(PlatformFileTests, FindFilesByWildcardWithoutLetterCase)
{
    Temp.write("Logs/game.log", "");
    Temp.write("Logs/OLD.LOG", "");
    Temp.write("Logs/report_01.log", "");
    Temp.write("Logs/report_1.log", "");
    Temp.write("Logs/notes.txt", "");
    Temp.write("Logs/txt", "");
    // Makes a directory whose own name matches "*.log". Its inner file must not turn up in any
    // result, since the search stays on one level.
    Temp.write("Logs/Sub.log/inner.log", "");
    const FString Logs = Temp.text("Logs/");
    struct
    {
        const char* Pattern;
        bool bFiles;
        bool bDirectories;
        TArray<FString> Names;
    } Cases[] = {
        {"*.log", true, false, {TEXT("OLD.LOG"), TEXT("game.log"), TEXT("report_01.log"), TEXT("report_1.log")}},
        {"*.LOG", false, true, {TEXT("Sub.log")}},
        {"report_??.log", true, false, {TEXT("report_01.log"), TEXT("report_1.log")}},
        {"txt", true, true, {TEXT("txt")}},
        {"*.*", true, true,
         {TEXT("OLD.LOG"), TEXT("Sub.log"), TEXT("game.log"), TEXT("notes.txt"), TEXT("report_01.log"),
          TEXT("report_1.log"), TEXT("txt")}},
        {"*", false, false, {}},
    };
    for (const auto& Case : Cases)
    {
        // The entry placed here beforehand shows that findFiles appends to the array and does not
        // clear it.
        TArray<FString> Found{TEXT("kept")};
        IFileManager::Get().findFiles(Found, Logs + FString(Case.Pattern), Case.bFiles, Case.bDirectories);
        // Must stop the test on failure, because the next lines index and remove the first
        // element.
        ASSERT_FALSE(Found.IsEmpty());
        EXPECT_EQ(Found[0], FString(TEXT("kept"))) << Case.Pattern;
        Found.RemoveAt(0);
        EXPECT_EQ(sorted(Found), sorted(Case.Names)) << Case.Pattern;
    }
    TArray<FString> Missing;
    IFileManager::Get().findFiles(Missing, Temp.text("none/*"), true, true);
    EXPECT_TRUE(Missing.IsEmpty());
}

TEST_F(PlatformFileTests, ArchivesReadWriteAppendAndReportErrors)
{
    IFileManager& FileManager = IFileManager::Get();
    const FString File = Temp.text("deep/er/data.bin");
    {
        // The directories "deep" and "er" do not exist yet; creating the writer makes them.
        std::unique_ptr<FArchive> Writer = FileManager.createFileWriter(File);
        ASSERT_NE(Writer, nullptr);
        char Bytes[] = "abcdef";
        Writer->serializeBytes(Bytes, 6);
        // Going back overwrites in place: "abcdef" with "ab" written at offset 2 becomes "ababef",
        // and the size stays 6.
        Writer->seekTo(2);
        Writer->serializeBytes(Bytes, 2);
        EXPECT_EQ(Writer->totalSize(), 6);
        EXPECT_TRUE(Writer->closeArchive());
    }
    EXPECT_EQ(Temp.read("deep/er/data.bin"), "ababef");
    {
        // Append keeps the content and starts at its end, so "gh" lands at offset 6.
        std::unique_ptr<FArchive> Appender = FileManager.createFileWriter(File, FILEWRITE_Append);
        ASSERT_NE(Appender, nullptr);
        char Tail[] = "gh";
        Appender->serializeBytes(Tail, 2);
        EXPECT_TRUE(Appender->closeArchive());
    }
    EXPECT_EQ(Temp.read("deep/er/data.bin"), "ababefgh");
    {
        std::unique_ptr<FArchive> Reader = FileManager.createFileReader(File);
        ASSERT_NE(Reader, nullptr);
        EXPECT_EQ(Reader->totalSize(), 8);
        char Buffer[4] = {};
        Reader->seekTo(6);
        Reader->serializeBytes(Buffer, 2);
        EXPECT_FALSE(Reader->isError());
        EXPECT_EQ(std::string(Buffer, 2), "gh");
        // Past the end: zeros and an error that closing reports.
        Reader->serializeBytes(Buffer, 4);
        // Buffer still held "gh" from the read before, so zeros here prove that the failed read
        // overwrote it.
        EXPECT_EQ(std::string(Buffer, 4), std::string(4, '\0'));
        EXPECT_FALSE(Reader->closeArchive());
    }
    EXPECT_EQ(FileManager.createFileReader(Temp.text("missing.bin")), nullptr);
    EXPECT_EQ(FileManager.createFileReader(Temp.text("deep")), nullptr);
    EXPECT_EQ(FileManager.createFileWriter(Temp.text("deep")), nullptr);

    // Linux lets this device be opened but fails writes to it as if the disk were full, so the
    // error arises in writing, not in opening.
    std::unique_ptr<FArchive> Full = FileManager.createFileWriter(FString("/dev/full"));
    ASSERT_NE(Full, nullptr);
    char Byte = 'x';
    Full->serializeBytes(&Byte, 1);
    EXPECT_TRUE(Full->isError());
    EXPECT_FALSE(Full->closeArchive());
}

TEST_F(PlatformFileTests, TextEncodingsWrittenAndReadBack)
{
    IFileManager& FileManager = IFileManager::Get();
    using EEncodingOptions = FFileHelper::EEncodingOptions;
    const FString Umlaut(TEXT("a\u00E4"));
    // AutoDetect writes plain bytes for ASCII text and little-endian UTF-16 with a mark for
    // anything beyond. ForceAnsi puts one "?" for each character it cannot hold, even for the
    // emoji, which takes two UTF-16 units. Empty text gets no mark in either Unicode form.
    struct
    {
        FString Text;
        EEncodingOptions Encoding;
        // Expected UTF-16 bytes contain zeros, so those literals need the s suffix; a plain
        // literal would end at the first zero. They are split after the mark because an "a"
        // directly behind it would be read as another hex digit.
        std::string Bytes;
        FString ReadBack;
    } Cases[] = {
        {FString(TEXT("Hello")), EEncodingOptions::AutoDetect, "Hello", FString(TEXT("Hello"))},
        {Umlaut, EEncodingOptions::AutoDetect, "\xFF\xFE" "a\0\xE4\0"s, Umlaut},
        {Umlaut, EEncodingOptions::ForceAnsi, "a?", FString(TEXT("a?"))},
        {FString(TEXT("\U0001F600")), EEncodingOptions::ForceAnsi, "?", FString(TEXT("?"))},
        {Umlaut, EEncodingOptions::ForceUnicode, "\xFF\xFE" "a\0\xE4\0"s, Umlaut},
        {Umlaut, EEncodingOptions::ForceUTF8, "\xEF\xBB\xBF" "a\xC3\xA4", Umlaut},
        {Umlaut, EEncodingOptions::ForceUTF8WithoutBOM, "a\xC3\xA4", Umlaut},
        {FString(), EEncodingOptions::ForceUTF8, "", FString()},
        {FString(), EEncodingOptions::ForceUnicode, "", FString()},
    };
    for (const auto& Case : Cases)
    {
        const FString File = Temp.text("text.txt");
        ASSERT_TRUE(FFileHelper::SaveStringToFile(Case.Text.View(), File, Case.Encoding, FileManager));
        EXPECT_EQ(Temp.read("text.txt"), Case.Bytes) << utf8(Case.Text);
        // The old text must be replaced, including by the empty text of the last cases.
        FString ReadBack(TEXT("stale"));
        EXPECT_TRUE(FFileHelper::loadFileToText(ReadBack, File));
        EXPECT_EQ(ReadBack, Case.ReadBack) << utf8(Case.Text);
    }
}

TEST_F(PlatformFileTests, TextDecodingRule)
{
    // A mark selects the decoding and is not part of the text; without one the bytes are taken as
    // UTF-8. Malformed bytes become "?": 0xE9 opens a three-byte sequence that never continues, so
    // "caf\xE9" reads as "caf?".
    struct
    {
        std::string Bytes;
        FString Text;
    } Cases[] = {
        {std::string("\xFE\xFF\0a\0\xE4", 6), FString(TEXT("a\u00E4"))},
        // An odd length is no UTF-16: the bytes are UTF-8, the mark's bytes malformed.
        {std::string("\xFF\xFE" "a", 3), FString(TEXT("??a"))},
        {"\xEF\xBB\xBF" "x", FString(TEXT("x"))},
        {"caf\xE9", FString(TEXT("caf?"))},
        {"", FString()},
    };
    for (const auto& Case : Cases)
    {
        Temp.write("in.txt", Case.Bytes);
        FString Text;
        EXPECT_TRUE(FFileHelper::loadFileToText(Text, Temp.text("in.txt")));
        EXPECT_EQ(Text, Case.Text) << Case.Bytes;
    }
    // A failed load leaves the caller's text alone, so a default set beforehand survives.
    FString Untouched(TEXT("kept"));
    EXPECT_FALSE(FFileHelper::loadFileToText(Untouched, Temp.text("missing.txt")));
    EXPECT_EQ(Untouched, FString(TEXT("kept")));
}

TEST_F(PlatformFileTests, BytesSavedAndLoaded)
{
    IFileManager& FileManager = IFileManager::Get();
    const std::string Binary("\0\x01\xFFz", 4);
    ASSERT_TRUE(FFileHelper::saveBytesToFile(arrayOf(Binary), Temp.text("new/dir/b.bin"), FileManager));
    // Starts with two bytes to show that loading replaces the content and does not append to it.
    TArray<uint8> Loaded{1, 2};
    EXPECT_TRUE(FFileHelper::loadFileToBytes(Loaded, Temp.text("new/dir/b.bin")));
    EXPECT_EQ(bytesOf(Loaded), Binary);
    // Saving no bytes must still truncate the file; skipping the write would leave the four old
    // bytes.
    EXPECT_TRUE(FFileHelper::saveBytesToFile({}, Temp.text("new/dir/b.bin"), FileManager));
    EXPECT_EQ(Temp.read("new/dir/b.bin"), "");
    EXPECT_FALSE(FFileHelper::saveBytesToFile(arrayOf("x"), FString("/dev/full"), FileManager));
    TArray<uint8> Untouched{7};
    EXPECT_FALSE(FFileHelper::loadFileToBytes(Untouched, Temp.text("missing.bin")));
    EXPECT_EQ(Untouched, TArray<uint8>{7});
}

TEST(Base64Tests, EncodeAndDecodeRules)
{
    // RFC 4648, section 10.
    struct
    {
        const char* Bytes;
        const char* Text;
    } Vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& Vector : Vectors)
    {
        EXPECT_EQ(utf8(base64Encode(arrayOf(Vector.Bytes))), Vector.Text);
        TArray<uint8> Decoded;
        EXPECT_TRUE(base64Decode(FString(Vector.Text), Decoded)) << Vector.Text;
        EXPECT_EQ(bytesOf(Decoded), Vector.Bytes);
    }
    // The bits 11111011 11111111 split into 62, 63 and, padded with zeros, 60, which gives "+",
    // "/" and "8". This reaches the last two letters of the alphabet.
    EXPECT_EQ(utf8(base64Encode(arrayOf(std::string("\xFB\xFF", 2)))), "+/8=");
    // Padding at the end may be missing or too long. A single leftover character fails, as in
    // "Zm9vY", because its 6 bits cannot fill a byte. Line breaks, spaces, the URL alphabet and a
    // "=" before further data are refused.
    struct
    {
        const char* Text;
        bool bDecodes;
        const char* Bytes;
    } Rules[] = {
        {"Zm8", true, "fo"},   {"Zm9vYg", true, "foob"}, {"Zg", true, "f"},     {"+/8", true, "\xFB\xFF"},
        {"Zg===", true, "f"},  {"Z", false, ""},         {"Zm9vY", false, ""},  {"Zm9v\nYg==", false, ""},
        {"Zm 9v", false, ""},  {"-_8", false, ""},       {"Zm=9v", false, ""},  {"====", true, ""},
    };
    for (const auto& Rule : Rules)
    {
        TArray<uint8> Decoded;
        EXPECT_EQ(base64Decode(FString(Rule.Text), Decoded), Rule.bDecodes) << Rule.Text;
        // After a refusal the content of the output array is left unchecked, so callers should not
        // rely on it.
        if (Rule.bDecodes)
        {
            EXPECT_EQ(bytesOf(Decoded), Rule.Bytes) << Rule.Text;
        }
    }
}

TEST(MD5Tests, RFC1321Vectors)
{
    struct
    {
        std::string Input;
        const char* Digest;
    } Vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& Vector : Vectors)
    {
        EXPECT_EQ(md5Hex(Vector.Input, 1000), Vector.Digest) << Vector.Input;
        // Pieces of 7 do not line up with MD5's 64-byte blocks. In the 80-byte input the tenth
        // piece covers bytes 63 to 69 and so crosses a block boundary, while 1000 passes each
        // non-empty input in one update.
        EXPECT_EQ(md5Hex(Vector.Input, 7), Vector.Digest) << Vector.Input;
    }
}
