// settings/ini.cpp: the settings record in the INI file
#include "settings/ini.h"
#include "settings/limits.h"
#include "settings/numbers.h"
#include "settings/paths.h"
#include <stdio.h>
#include <string.h>

static const char Section[] = "Folder";

// The numbers a pass, the timer or the rotation acts on have a range (settings/limits.h);
// outside it (or not a number at all) the value is unusable and the field takes the stand-in
// instead. The others are flags, read as the platform reads them.
struct IntKey {
    const char *Name;
    INT32 FolderSettings::*Field;
    int Unusable; // index into FolderSettings::Unusable and the limits, or -1 for a flag
};

static const IntKey IntKeys[] = {
    {"Stop", &FolderSettings::Stop, -1},
    {"FindSubFolder", &FolderSettings::FindSubFolder, -1},
    {"DelSubFolder", &FolderSettings::DelSubFolder, -1},
    {"FreeSpaceSize", &FolderSettings::FreeSpaceSize, UNUSABLE_FREESPACESIZE},
    {"Interval", &FolderSettings::Interval, UNUSABLE_INTERVAL},
    {"ToTrashCan", &FolderSettings::ToTrashCan, -1},
    {"DelReadOnly", &FolderSettings::DelReadOnly, -1},
    {"DelHidden", &FolderSettings::DelHidden, -1},
    {"LogRotateSize", &FolderSettings::LogRotateSize, UNUSABLE_LOGROTATESIZE},
    {"MaxAgeDays", &FolderSettings::MaxAgeDays, UNUSABLE_MAXAGEDAYS},
    {"MaxFolderSize", &FolderSettings::MaxFolderSize, UNUSABLE_MAXFOLDERSIZE},
};

const char *UnusableKeyName(int unusable)
{
    for (const IntKey &key : IntKeys)
        if (key.Unusable == unusable)
            return key.Name;
    return "";
}

// An editor, a backup or a virus scan may hold the file for a moment as the program starts.
static const int ReadTries = 20;
static const DWORD RetryPause = 100;
// Far beyond any INI the program writes; a larger file is not one to load, nor to write over.
static const DWORD LargestFile = 16 * 1048576;

struct IniText {
    char *Bytes;
    size_t Length;
};

static int FreeIniText(IniText &text)
{
    if (text.Bytes != NULL)
        HeapFree(GetProcessHeap(), 0, text.Bytes);
    text.Bytes = NULL;
    text.Length = 0;
    return 0;
}

// The profile functions read files saved as UTF-16 or UTF-8 with a byte-order mark as well;
// their text reaches the record in the ANSI code page, as those functions gave it.
static int ToAnsi(IniText &text, UINT codePage, const char *bytes, size_t length)
{
    int wideLength = 0;
    WCHAR *wide = NULL;
    if (codePage == 1200 || codePage == 1201) {
        wideLength = (int)(length / 2);
        wide = (WCHAR *)HeapAlloc(GetProcessHeap(), 0, (wideLength + 1) * sizeof(WCHAR));
        if (wide == NULL)
            return -1;
        for (int i = 0; i < wideLength; i++) {
            BYTE first = (BYTE)bytes[2 * i], second = (BYTE)bytes[2 * i + 1];
            wide[i] = codePage == 1200 ? (WCHAR)(first | (second << 8)) : (WCHAR)((first << 8) | second);
        }
    } else {
        wideLength = MultiByteToWideChar(CP_UTF8, 0, bytes, (int)length, NULL, 0);
        wide = (WCHAR *)HeapAlloc(GetProcessHeap(), 0, (wideLength + 1) * sizeof(WCHAR));
        if (wide == NULL)
            return -1;
        MultiByteToWideChar(CP_UTF8, 0, bytes, (int)length, wide, wideLength);
    }
    int ansiLength = WideCharToMultiByte(CP_ACP, 0, wide, wideLength, NULL, 0, NULL, NULL);
    char *ansi = (char *)HeapAlloc(GetProcessHeap(), 0, ansiLength + 1);
    if (ansi != NULL) {
        WideCharToMultiByte(CP_ACP, 0, wide, wideLength, ansi, ansiLength, NULL, NULL);
        ansi[ansiLength] = 0;
        FreeIniText(text);
        text.Bytes = ansi;
        text.Length = (size_t)ansiLength;
    }
    HeapFree(GetProcessHeap(), 0, wide);
    return ansi != NULL ? 0 : -1;
}

static int DecodeIniText(IniText &text)
{
    const BYTE *b = (const BYTE *)text.Bytes;
    if (text.Length >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return ToAnsi(text, 1200, text.Bytes + 2, text.Length - 2);
    if (text.Length >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return ToAnsi(text, 1201, text.Bytes + 2, text.Length - 2);
    if (text.Length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return ToAnsi(text, CP_UTF8, text.Bytes + 3, text.Length - 3);
    return 0;
}

// 0 read, -1 not now (retry), -2 never (too large).
static int ReadOpenFile(HANDLE file, IniText &text)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return -1;
    if (size.QuadPart > LargestFile)
        return -2;
    DWORD length = (DWORD)size.QuadPart;
    text.Bytes = (char *)HeapAlloc(GetProcessHeap(), 0, length + 1);
    if (text.Bytes == NULL)
        return -2;
    DWORD read = 0;
    if (!ReadFile(file, text.Bytes, length, &read, NULL) || read != length) {
        FreeIniText(text);
        return -1;
    }
    text.Bytes[length] = 0;
    text.Length = length;
    return DecodeIniText(text) == 0 ? 0 : -2;
}

// 0 read, 1 there is no such file, -1 the file is there but could not be read.
static int ReadIniFile(const char *iniPath, IniText &text)
{
    for (int attempt = 0; attempt < ReadTries; attempt++) {
        if (attempt > 0)
            Sleep(RetryPause);
        HANDLE file = CreateFileA(iniPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return 1;
            continue;
        }
        int status = ReadOpenFile(file, text);
        CloseHandle(file);
        if (status == 0)
            return 0;
        if (status == -2)
            return -1;
    }
    return -1;
}

static int IsBlankByte(char c)
{
    return c == ' ' || c == '\t';
}

static int SameName(const char *name, size_t length, const char *wanted)
{
    return strlen(wanted) == length && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name, (int)length, wanted,
                                                      (int)length) == CSTR_EQUAL;
}

struct Span {
    const char *At;
    size_t Length;
};

static Span Trimmed(const char *at, const char *end)
{
    while (at < end && IsBlankByte(*at))
        at++;
    while (end > at && IsBlankByte(end[-1]))
        end--;
    return {at, (size_t)(end - at)};
}

// A section line names what lies between its "[" and its last "]", read by character: a
// second byte may have the value of "]".
static int SectionName(Span line, Span *name)
{
    if (line.Length == 0 || line.At[0] != '[')
        return 0;
    const char *end = line.At + line.Length, *close = NULL;
    for (const char *at = line.At + 1; at < end; at += (IsDBCSLeadByte((BYTE)*at) && at + 1 < end) ? 2 : 1)
        if (*at == ']')
            close = at;
    *name = close != NULL ? Trimmed(line.At + 1, close) : Trimmed(line.At + 1, end);
    return 1;
}

// As the profile functions read a file: section and key names without regard to case, blanks
// around names and values dropped, one pair of enclosing quotes taken off, the first key of
// the first section of that name counts.
static int FindValue(const IniText &text, const char *key, Span *value)
{
    int inSection = 0, sectionSeen = 0;
    const char *at = text.Bytes, *end = text.Bytes + text.Length;
    while (at < end) {
        const char *lineEnd = at;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n')
            lineEnd++;
        Span line = Trimmed(at, lineEnd), name;
        at = lineEnd < end ? lineEnd + 1 : end;
        if (SectionName(line, &name)) {
            if (sectionSeen)
                return 0;
            inSection = SameName(name.At, name.Length, Section);
            sectionSeen = inSection;
            continue;
        }
        const char *equals = inSection ? (const char *)memchr(line.At, '=', line.Length) : NULL;
        if (equals == NULL)
            continue;
        Span found = Trimmed(line.At, equals);
        if (!SameName(found.At, found.Length, key))
            continue;
        *value = Trimmed(equals + 1, line.At + line.Length);
        if (value->Length >= 2 && (value->At[0] == '"' || value->At[0] == '\'') &&
            value->At[value->Length - 1] == value->At[0]) {
            value->At++;
            value->Length -= 2;
        }
        return 1;
    }
    return 0;
}

// At most 259 bytes, never half a double-byte character, as a 260-byte field holds it.
static int CopyValue(Span value, char *field)
{
    size_t length = 0;
    while (length < value.Length) {
        size_t step = IsDBCSLeadByte((BYTE)value.At[length]) && length + 1 < value.Length ? 2 : 1;
        if (length + step > MAX_PATH - 1)
            break;
        length += step;
    }
    memcpy(field, value.At, length);
    field[length] = 0;
    return 0;
}

// The characters of a value that the profile functions read as a number (their buffer holds
// 29 and the terminator).
static const int ProfileNumberRoom = 29;

static int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return -1;
}

// A flag as the platform's profile functions read a number: an empty value gives the default;
// otherwise, within its first 29 characters, control characters and blanks, a sign, a base
// ("0x", "0o" or "0b"), then the digits of that base up to the first other character. No digit
// reads 0; a number beyond 32 bits wraps.
static INT32 FlagValue(const char *text, INT32 byDefault)
{
    if (text[0] == '\0')
        return byDefault;
    const char *end = text;
    for (int characters = 0; *end != '\0' && characters < ProfileNumberRoom; characters++)
        end += IsDBCSLeadByte((BYTE)*end) && end[1] != '\0' ? 2 : 1;
    const char *at = text;
    while (at < end && (BYTE)*at <= ' ')
        at++;
    int negative = at < end && *at == '-';
    if (at < end && (*at == '-' || *at == '+'))
        at++;
    int base = 10;
    if (end - at >= 2 && at[0] == '0' && (at[1] == 'x' || at[1] == 'o' || at[1] == 'b')) {
        base = at[1] == 'x' ? 16 : at[1] == 'o' ? 8 : 2;
        at += 2;
    }
    UINT32 number = 0;
    for (int digit; at < end && (digit = DigitValue(*at)) >= 0 && digit < base; at++)
        number = number * (UINT32)base + (UINT32)digit;
    return (INT32)(negative ? 0u - number : number);
}

// A flag as the program writes one: a signed decimal that fits 32 bits and that the profile
// functions read whole.
static int IsWrittenFlag(const char *text)
{
    if (strlen(text) > (size_t)ProfileNumberRoom)
        return 0;
    const char *at = text + (text[0] == '-' || text[0] == '+');
    INT64 number = 0;
    int digits = 0;
    for (; *at >= '0' && *at <= '9' && number <= 0x80000000LL; at++, digits++)
        number = number * 10 + (*at - '0');
    return digits > 0 && *at == '\0' && number <= (text[0] == '-' ? 0x80000000LL : 0x7FFFFFFFLL);
}

// The whole value decides, not the part a field can hold.
static int ReadUsable(Span value, int unusable, INT64 *number)
{
    char whole[64];
    if (value.Length >= sizeof whole)
        return -1;
    memcpy(whole, value.At, value.Length);
    whole[value.Length] = 0;
    if (ReadDigits(whole, number) != 0)
        return -1;
    return WithinLimits(unusable, *number) ? 0 : -1;
}

static int LoadFlag(const IntKey &key, const char *text, FolderSettings &loaded, FlagReadings *odd)
{
    loaded.*key.Field = FlagValue(text, loaded.*key.Field);
    if (odd != NULL && !IsWrittenFlag(text) && odd->Count < FLAG_COUNT) {
        FlagReading &reading = odd->Flags[odd->Count++];
        reading.Key = key.Name;
        memcpy(reading.Text, text, sizeof reading.Text);
        reading.Value = loaded.*key.Field;
    }
    return 0;
}

static int LoadNumber(const IntKey &key, Span value, FolderSettings &loaded, FlagReadings *odd)
{
    char text[MAX_PATH];
    CopyValue(value, text);
    if (key.Unusable < 0)
        return LoadFlag(key, text, loaded, odd);
    INT64 number = 0;
    if (ReadUsable(value, key.Unusable, &number) == 0) {
        loaded.*key.Field = (INT32)number;
        return 0;
    }
    loaded.*key.Field = NumberLimits[key.Unusable].StandIn;
    UnusableNumber &mark = loaded.Unusable[key.Unusable];
    mark.Present = 1;
    memcpy(mark.Text, text, sizeof mark.Text);
    return 0;
}

// The texts of the record, as the INI names them, in the order of FolderSettings::Overlong.
// An empty text of a key the program did not always have is no key at all, so that the file
// of a user who never set it stays as it was.
struct TextKey {
    const char *Name;
    char (FolderSettings::*Field)[MAX_PATH];
    int Overlong;
    int AbsentWhenEmpty;
};

static const TextKey TextKeys[] = {
    {"TargetFolder", &FolderSettings::TargetFolder, OVERLONG_TARGETFOLDER, 0},
    {"TargetExt", &FolderSettings::TargetExt, OVERLONG_TARGETEXT, 0},
    {"CompanionExt", &FolderSettings::CompanionExt, OVERLONG_COMPANIONEXT, 1},
    {"KeepPattern", &FolderSettings::KeepPattern, OVERLONG_KEEPPATTERN, 1},
};

const char *OverlongKeyName(int overlong)
{
    return overlong >= 0 && overlong < OVERLONG_COUNT ? TextKeys[overlong].Name : "";
}

static int MarkOverlong(FolderSettings &loaded, const TextKey &key, Span text)
{
    OverlongText &mark = loaded.Overlong[key.Overlong];
    mark.Present = 1;
    mark.Length = (INT32)text.Length;
    CopyValue(text, mark.Start);
    (loaded.*key.Field)[0] = 0;
    return 0;
}

static int LoadText(const TextKey &key, Span value, FolderSettings &loaded)
{
    if (value.Length > MAX_PATH - 1)
        return MarkOverlong(loaded, key, value);
    return CopyValue(value, loaded.*key.Field);
}

static int LoadFromText(const IniText &text, FolderSettings &loaded, FlagReadings *odd)
{
    Span value;
    for (const IntKey &key : IntKeys)
        if (FindValue(text, key.Name, &value))
            LoadNumber(key, value, loaded, odd);
    for (const TextKey &key : TextKeys)
        if (FindValue(text, key.Name, &value))
            LoadText(key, value, loaded);
    return 0;
}

int LoadSettings(FolderSettings &settings, const char *iniPath, FlagReadings *odd)
{
    FolderSettings loaded;
    ResetSettings(loaded);
    if (odd != NULL)
        odd->Count = 0;
    int status = 0;
    if (iniPath[0] != 0) {
        IniText text = {NULL, 0};
        int read = ReadIniFile(iniPath, text);
        if (read == 0)
            LoadFromText(text, loaded, odd);
        else if (read < 0)
            status = -1;
        FreeIniText(text);
    }
    // A value that fills the field leaves no room for the backslash; cutting a byte to make
    // room would name another folder, so such a value does not fit either. An empty value
    // stays empty: a backslash alone would name the root of whatever drive is current.
    size_t folderLength = strlen(loaded.TargetFolder);
    if (folderLength != 0 && AppendBackslash(loaded.TargetFolder, sizeof loaded.TargetFolder) != 0 &&
        folderLength + 2 > sizeof loaded.TargetFolder)
        MarkOverlong(loaded, TextKeys[OVERLONG_TARGETFOLDER], {loaded.TargetFolder, folderLength});
    CopySettings(settings, loaded);
    return status;
}

static int RemoveSpaces(char *text)
{
    char *out = text;
    for (const char *in = text; *in != 0; in++)
        if (*in != ' ')
            *out++ = *in;
    *out = 0;
    return 0;
}

// A name may hold blanks ("番組 保存"): only those around a pattern go, which are the list's
// layout. Walked by character: a second byte may have any value.
static int RemoveSpacesAroundPatterns(char *text)
{
    // `kept` ends the current pattern's last character that is not a blank.
    char *out = text, *kept = text;
    bool leading = true;
    for (const char *in = text; *in != 0;) {
        const char *next = CharNextA(in);
        if (*in == ',') {
            out = kept;
            *out++ = ',';
            kept = out;
            leading = true;
        } else if (!(leading && *in == ' ')) {
            bool blank = *in == ' ';
            for (const char *at = in; at < next; at++)
                *out++ = *at;
            if (!blank)
                kept = out;
            leading = false;
        }
        in = next;
    }
    *kept = 0;
    return 0;
}

static int WriteText(const TextKey &key, const FolderSettings &settings, const char *iniPath)
{
    const char *value = settings.*key.Field;
    if (key.AbsentWhenEmpty && value[0] == 0)
        value = NULL;
    return WritePrivateProfileStringA(Section, key.Name, value, iniPath) ? 0 : -1;
}

// An unusable number goes back to the file as the file held it.
static int WriteNumber(const IntKey &key, const FolderSettings &settings, const char *iniPath)
{
    char text[MAX_PATH];
    if (key.Unusable >= 0 && settings.Unusable[key.Unusable].Present)
        memcpy(text, settings.Unusable[key.Unusable].Text, sizeof text);
    else
        snprintf(text, sizeof text, "%d", (int)(settings.*key.Field));
    return WritePrivateProfileStringA(Section, key.Name, text, iniPath) ? 0 : -1;
}

static int SameNumber(const IntKey &key, const FolderSettings &a, const FolderSettings &b)
{
    if (key.Unusable < 0)
        return a.*key.Field == b.*key.Field;
    const UnusableNumber &x = a.Unusable[key.Unusable], &y = b.Unusable[key.Unusable];
    if (x.Present || y.Present)
        return x.Present && y.Present && strcmp(x.Text, y.Text) == 0;
    return a.*key.Field == b.*key.Field;
}

// A text that does not fit its field is in the file as the user wrote it, and only there.
static int ShouldWriteText(const TextKey &key, const FolderSettings *before, const FolderSettings &settings)
{
    if (settings.Overlong[key.Overlong].Present)
        return 0;
    return before == NULL || strcmp(before->*key.Field, settings.*key.Field) != 0;
}

// Writes the keys in which the record differs from `before` (every key when there is none).
static int WriteKeys(const FolderSettings *before, FolderSettings &settings, const char *iniPath)
{
    if (iniPath[0] == 0)
        return -1;
    for (const IntKey &key : IntKeys)
        if ((before == NULL || !SameNumber(key, *before, settings)) && WriteNumber(key, settings, iniPath) != 0)
            return -1;
    for (const TextKey &key : TextKeys)
        if (ShouldWriteText(key, before, settings) && WriteText(key, settings, iniPath) != 0)
            return -1;
    // The record may be the live one that a pass is about to copy.
    LockSettings();
    RemoveSpaces(settings.TargetExt);
    RemoveSpaces(settings.CompanionExt);
    RemoveSpacesAroundPatterns(settings.KeepPattern);
    UnlockSettings();
    return 0;
}

int SaveSettings(FolderSettings &settings, const char *iniPath)
{
    return WriteKeys(NULL, settings, iniPath);
}

int SaveChangedSettings(const FolderSettings &before, FolderSettings &settings, const char *iniPath)
{
    return WriteKeys(&before, settings, iniPath);
}
