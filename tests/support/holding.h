// tests/support/holding.h: files held open by another program (tests/support/fileholder.cpp)
#pragma once
#include <string>
#include <vector>

struct HeldFile {
    // write-sharing-delete, read, write-not-sharing-delete or attributes
    const char *Mode;
    std::wstring Path;
};

// Starts a second program that opens the files and holds them until this is destroyed, which
// waits until it has closed them. Holding() is false when it could not open them all.
class FileHolder {
public:
    explicit FileHolder(const std::vector<HeldFile> &files);
    ~FileHolder();
    bool Holding() const { return IsHolding; }
    // Closes the files now and waits until the holder has ended.
    void Release();
    FileHolder(const FileHolder &) = delete;
    FileHolder &operator=(const FileHolder &) = delete;

private:
    void *Process = nullptr;
    void *Ready = nullptr;
    void *Done = nullptr;
    bool IsHolding = false;
};
