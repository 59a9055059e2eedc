// settings/paths.h: path splitting and composing, the backslash that ends a folder text, and
// the names derived from the executable
#pragma once
#include <windows.h>

// Each output buffer must hold the source's length plus the terminator; null skips a part.
void SplitPath(const char *source, char *directory, char *base, char *extension);
// The output must hold the three parts plus the terminator; returns the output.
char *ComposePath(const char *directorySource, const char *baseSource, const char *extensionSource,
                  char *output, int extensionFromBase);

// Whether the last character of the text is a backslash. A path is read character by
// character in the ANSI code page: the second byte of 表 or 能 has a backslash's value but
// ends no folder name.
bool EndsWithBackslash(const char *text);
// Ends a folder text with a backslash unless its last character is one; -1 (text unchanged)
// when a buffer of `size` bytes has no room for it, or when the text ends in the first byte
// of a double-byte character, which would take the backslash as its second byte.
int AppendBackslash(char *text, size_t size);

// INI path (260 bytes) from the executable's path; -1 (output empty) when it would not fit.
int MakeIniPath(const char *executablePath, char *output);
int GetIniPath(char *output);

// The log's path, the executable's full file name with ".log" appended, and its rotated
// copy's, the log's with ".2" appended; -1 (path empty) when it does not fit `size` bytes.
int MakeLogPath(const char *executable, char *path, size_t size);
int MakeRotatedLogPath(const char *logPath, char *path, size_t size);
// The log's path, set once per process by GetLogPath.
extern char LogPath[360];
int GetLogPath(void);
