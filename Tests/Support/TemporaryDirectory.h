#pragma once

#include "CoreMinimal.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Writes Bytes as the file at Path, making its directories first; replaces what was there.
inline void writeFile(const std::string& Path, const std::string& Bytes)
{
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

// The bytes of the file at Path; empty when it can't be read.
inline std::string readFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// A fresh directory under the system's temporary directory, removed with everything in it at the end.
class FTemporaryDirectory
{
public:
    FTemporaryDirectory()
    {
        std::string Template = (std::filesystem::temp_directory_path() / "corvane-XXXXXX").string();
        Root = ::mkdtemp(Template.data()) ? Template : std::string();
    }
    ~FTemporaryDirectory()
    {
        std::error_code Ignored;
        // Read-only entries are still removable by their directory's owner.
        std::filesystem::remove_all(Root, Ignored);
    }
    FTemporaryDirectory(const FTemporaryDirectory&) = delete;
    FTemporaryDirectory& operator=(const FTemporaryDirectory&) = delete;

    // The directory without a trailing "/".
    const std::string& path() const { return Root; }
    std::string path(const std::string& Relative) const { return Root + "/" + Relative; }
    FString text(const std::string& Relative = std::string()) const
    {
        return FString(Relative.empty() ? Root : path(Relative));
    }

    void write(const std::string& Relative, const std::string& Bytes) const { writeFile(path(Relative), Bytes); }
    std::string read(const std::string& Relative) const { return readFile(path(Relative)); }
    bool exists(const std::string& Relative) const { return std::filesystem::exists(path(Relative)); }

private:
    std::string Root;
};
