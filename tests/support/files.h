// Files for the tests: whole files read and written, a file's size, and
// temporary files and folders, made in TMPDIR (in /tmp when TMPDIR is unset
// or empty).
#ifndef DENDSUM_TESTS_SUPPORT_FILES_H
#define DENDSUM_TESTS_SUPPORT_FILES_H

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

// The folder that temporary files and folders go in.
inline std::string Temporary_folder()
{
    const char* const tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

// A new empty file in the temporary folder, its name starting with stem;
// its path, or an empty string (and a failure) when it cannot be made.
inline std::string Make_temporary_file(const std::string& stem)
{
    std::string name = Temporary_folder() + "/" + stem + "_XXXXXX";
    const int fd = mkstemp(&name[0]);
    EXPECT_GE(fd, 0) << "cannot make a file in " << Temporary_folder();
    if (fd < 0) {
        return std::string();
    }
    close(fd);
    return name;
}

// A new empty folder in the temporary folder, its name starting with stem;
// its path, or an empty string (and a failure) when it cannot be made.
inline std::string Make_temporary_folder(const std::string& stem)
{
    std::string name = Temporary_folder() + "/" + stem + "_XXXXXX";
    const bool made = mkdtemp(&name[0]) != nullptr;
    EXPECT_TRUE(made) << "cannot make a folder in " << Temporary_folder();
    return made ? name : std::string();
}

// Every byte of the file at path: none while there is no such file (a test
// may wait for a run to make it), and a failure when it cannot be read.
inline std::string Read_file(const std::string& path)
{
    std::string bytes;
    std::FILE* const file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        EXPECT_EQ(errno, ENOENT) << "cannot open " << path;
        return bytes;
    }
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes.append(block, got);
    }
    EXPECT_EQ(std::ferror(file), 0) << "cannot read " << path;
    std::fclose(file);
    return bytes;
}

// Makes the file at path hold bytes and nothing else; a failure when it cannot.
inline void Write_file(const std::string& path, const std::string& bytes)
{
    std::FILE* const file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << "cannot open " << path;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size()) << "cannot write " << path;
    EXPECT_EQ(std::fclose(file), 0) << "cannot write " << path;
}

// The size of the file at path in bytes, or -1 when there is no such file.
inline long File_size(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

#endif
