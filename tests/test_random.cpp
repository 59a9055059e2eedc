// tests/test_random.cpp: random trees and settings, the real pass against a plain model
//
// Each run draws a new seed and prints it; replay a failure with
//   TOVRA_SEED=<seed> scripts/test.sh -R test_random
// The watched folder has a hostile name of its own (most often ending in a character whose
// second byte is 0x5C), neighbours whose names begin with it, and reaches the pass through
// the INI loader; inside it, names ending in a dot or a blank, device names, links to files and
// folders outside, to files in a twin of the watched folder (its name in the other case, or with
// a dot or a blank after it) and to text files beside them, files with a second name outside,
// paths beyond 259 characters, and now and then a folder swapped for a link or files written
// anew, touched or given an attribute while the pass runs. Nothing on the whole volume outside
// it may change, and the pass deletes no more than what each file really frees calls for.
// Now and then another program holds files open, and a keep pattern keeps files and folders by
// name: neither is ever deleted.
#include "engine/pass.h"
#include "log/log.h"
#include "settings/ini.h"
#include "tests/support/holding.h"
#include "tests/support/logenvironment.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

const int Cases = 400;

struct ModelFile {
    std::string Path;   // full path as the pass writes it
    std::wstring Wide;  // the same path as made on the volume
    std::string Name;
    int Folder;         // index into the folder list
    UINT64 Size;
    int Minutes;
    DWORD Attributes;
    // A link to a file outside, which Wine lists as its target's plain file, or a file of the
    // folder swapped for a link during the pass: listed, its deletion fails. A link leads to a
    // file outside, to one in a twin of the watched folder, or to a text file beside it.
    bool Link;
    bool Fails;
    std::wstring Target;
    // A second name of the file outside the watched folder: its deletion frees nothing.
    bool HardLinked;
    // How another program changes the file after the listing, before the pass reaches it (an
    // index into Changes; -1: not at all).
    int Change;
    // What deleting it frees, as the platform tells it before the pass.
    UINT64 Freed;
    // How another program holds it open during the pass (an index into HoldModes; -1: not).
    int Held = -1;
};

const char *const HoldModes[] = {"write-sharing-delete", "read", "write-not-sharing-delete"};
// Patterns of files and folders to keep: most cases keep nothing.
// Folder names begin with their number ("0sub"), file names end with theirs before the
// extension ("rec3.mpg").
const char *const KeepPatterns[] = {"*sub", "?表", "*01*", "*x, *deep folder", "*.MPG*", "??", "能*", "*.", "rec*", "*録画"};

struct ModelFolder {
    std::string Path;   // ends with a backslash
    int Parent;         // -1 for the target itself
    bool System;
    std::wstring Wide;
    // A link to a folder outside: never entered, never removed; content of its parent.
    bool Link;
};

struct Case {
    std::vector<ModelFolder> Folders;
    std::vector<ModelFile> Files;
    FolderSettings Settings;
    // The folder swapped for a link to Decoy during the pass (0: none).
    int Swapped = 0;
    // Beside the watched folder, a folder whose name differs from its name only by case, or by
    // a dot or a blank after it (exact path, no backslash at the end), and the files in it
    // that links lead to.
    std::wstring Twin;
    std::vector<std::wstring> Secrets;
};

// Outside every watched folder: the targets of the links, and a folder holding files of the
// names a swapped folder held.
std::string OutsideFolder()
{
    return TestVolume() + "outside\\";
}

std::string DecoyFolder()
{
    return OutsideFolder() + "decoy\\";
}

// Names chosen to trouble a path walker: long ones, Japanese ones whose second byte is 0x5C
// (表, ソ, 能), mixed-case and missing extensions.
const char *const BaseNames[] = {"rec", "表示", "ソフト", "録画 01", "能", "a", "tv.program",
                                 "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz0123456789"};
const char *const Extensions[] = {".mpg", ".MPG", ".Mpeg", ".mp2", ".ts", ".wav", ".txt", "", ".m2p", ".表", ".mpg.bak",
                                  ".mpg.", ".mpg ", ". "};
// Whole names of files that the platform takes as devices unless named exactly.
const char *const DeviceNames[] = {"nul.mpg", "con.mpg", "com1.mpg", "lpt1.mpg", "con.2024.mpg", "aux.wav", "prn"};
// The last three end in a dot, a blank, or take a path past 259 characters in two steps.
const char *const FolderNames[] = {"sub", "表", "ソ", "deep folder", "x", "dot.", "blank ",
                                   "long folder name of a recorder that writes the whole programme title into it"};
const int FolderNameCount = sizeof FolderNames / sizeof FolderNames[0];
// Names the code page cannot spell, as made on the volume and as the log shows them (a "?" for
// each character without an exact spelling; never a look-alike).
struct UnspelledName {
    const wchar_t *Wide;
    const char *Shown;
};
const UnspelledName UnspelledBaseNames[] = {{L"番組\u301C前編", "番組?前編"}, {L"\U0001F211ニュース", "?ニュース"},
                                            {L"a\u00A5b", "a?b"}, {L"\u00E9t\u00E9", "?t?"}, {L"表\u301C", "表?"}};
const UnspelledName UnspelledFolderNames[] = {{L"\u301C", "?"}, {L"caf\u00E9", "caf?"}, {L"\U0001F211録画", "?録画"}};
const char *const Patterns[] = {"mpg", "m?g", "*", "m*", " wav", "", "ts", "mp?", "MPEG", "表", "m*g", ".mpg", "?"};

std::string Pick(std::mt19937 &random, const char *const *items, size_t count)
{
    return items[random() % count];
}

// What another program does to a file between the listing and its deletion: writes it anew
// (the same file number, no longer than it was, so that the volume's free space stays as the
// model counts it), touches it, or sets an attribute.
struct FileChange {
    const char *Name;
    std::function<bool(const std::wstring &, UINT64)> Make;
};
const FileChange Changes[] = {
    { "anew",
      [](const std::wstring &path, UINT64 size) {
          HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
          DWORD length = size < 10 ? (DWORD)size : 10, written = 0;
          bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, "0123456789", length, &written, NULL);
          CloseHandle(file);
          return ok;
      } },
    { "touched", [](const std::wstring &path, UINT64) { return SetLastWrite(path, 500); } },
    { "hidden", [](const std::wstring &path, UINT64) { return SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN) != 0; } },
    { "system", [](const std::wstring &path, UINT64) { return SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_SYSTEM) != 0; } },
    { "read-only",
      [](const std::wstring &path, UINT64) { return SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY) != 0; } },
};
const int ChangeCount = sizeof Changes / sizeof Changes[0];

// The watched folder's name in the other case where it has letters of that kind, else with a
// dot or a blank after it.
std::wstring TwinOf(std::mt19937 &random, const std::wstring &root)
{
    std::wstring folder = root.substr(0, root.size() - 1);
    std::wstring twin = folder;
    for (size_t i = twin.rfind(L'\\') + 1; i < twin.size(); i++) {
        wchar_t c = twin[i];
        twin[i] = c >= L'a' && c <= L'z' ? c - 32 : c >= L'A' && c <= L'Z' ? c + 32 : c;
    }
    if (twin == folder || random() % 2 == 0)
        twin = folder + (random() % 2 ? L"." : L" ");
    return twin;
}

bool Eligible(const Case &c, const ModelFile &f);
bool InSwapped(const Case &c, int folder);

Case MakeCase(std::mt19937 &random, const std::string &root)
{
    Case c;
    c.Folders.push_back({root, -1, false, Widen(root), false});
    int folders = random() % 5;
    for (int i = 0; i < folders; i++) {
        int parent = random() % c.Folders.size();
        if (c.Folders[parent].Path.size() > 400 || c.Folders[parent].Link)
            continue;
        std::string name = Pick(random, FolderNames, FolderNameCount);
        std::wstring wideName = Widen(name);
        if (random() % 4 == 0) {
            const UnspelledName &unspelled = UnspelledFolderNames[random() % 3];
            name = unspelled.Shown;
            wideName = unspelled.Wide;
        }
        // The number goes first, so that a name ending in a dot or a blank keeps it.
        std::string number = std::to_string(i);
        std::string path = c.Folders[parent].Path + number + name + "\\";
        std::wstring wide = c.Folders[parent].Wide + Widen(number) + wideName + L"\\";
        bool link = random() % 8 == 0;
        c.Folders.push_back({path, parent, !link && random() % 6 == 0, wide, link});
    }
    int files = random() % 25;
    std::set<std::string> taken;
    for (int i = 0; i < files; i++) {
        ModelFile f;
        f.Folder = random() % c.Folders.size();
        if (c.Folders[f.Folder].Link)
            continue;
        std::string base = Pick(random, BaseNames, 8);
        std::wstring wideBase = Widen(base);
        if (random() % 4 == 0) {
            const UnspelledName &unspelled = UnspelledBaseNames[random() % 5];
            base = unspelled.Shown;
            wideBase = unspelled.Wide;
        }
        std::string tail = std::to_string(i) + Pick(random, Extensions, sizeof Extensions / sizeof Extensions[0]);
        f.Name = base + tail;
        f.Wide = c.Folders[f.Folder].Wide + wideBase + Widen(tail);
        if (random() % 10 == 0) {
            f.Name = Pick(random, DeviceNames, sizeof DeviceNames / sizeof DeviceNames[0]);
            f.Wide = c.Folders[f.Folder].Wide + Widen(f.Name);
        }
        f.Path = c.Folders[f.Folder].Path + f.Name;
        if (!taken.insert(f.Path).second)
            continue;
        int sizeKind = random() % 4;
        f.Size = sizeKind == 0 ? 0 : sizeKind == 1 ? random() % 2048 : random() % 20000;
        f.Minutes = random() % 12; // few distinct times: equal times are common
        f.Attributes = 0;
        if (random() % 8 == 0)
            f.Attributes |= FILE_ATTRIBUTE_READONLY;
        if (random() % 8 == 0)
            f.Attributes |= FILE_ATTRIBUTE_HIDDEN;
        if (random() % 12 == 0)
            f.Attributes |= FILE_ATTRIBUTE_SYSTEM;
        // A link, listed as the file it leads to: its size, time and attributes.
        f.Link = random() % 10 == 0;
        f.HardLinked = false;
        f.Change = -1;
        f.Freed = 0;
        if (f.Link) {
            f.Size = 5000;
            f.Minutes = 0;
            f.Attributes = 0;
            int kind = random() % 3;
            if (kind == 0) {
                f.Target = Widen(OutsideFolder() + "keep.mpg");
            } else if (kind == 1) {
                if (c.Twin.empty())
                    c.Twin = TwinOf(random, c.Folders[0].Wide);
                f.Target = c.Twin + L"\\secret" + std::to_wstring(i) + L".txt";
                c.Secrets.push_back(f.Target);
            } else {
                ModelFile text = f;
                text.Link = false;
                text.Fails = false;
                text.Name = "n" + std::to_string(i) + ".txt";
                text.Wide = c.Folders[f.Folder].Wide + Widen(text.Name);
                text.Path = c.Folders[f.Folder].Path + text.Name;
                f.Target = text.Wide;
                c.Files.push_back(text);
            }
        } else if (f.Attributes == 0) {
            // A file and its second name are one file: what changes one (its attributes, its
            // content) changes the other, outside, too.
            f.HardLinked = random() % 12 == 0;
            if (!f.HardLinked && random() % 10 == 0)
                f.Change = random() % ChangeCount;
        }
        f.Fails = f.Link;
        c.Files.push_back(f);
    }
    // Now and then a reached folder is swapped for a link to the decoy while the pass runs.
    if (random() % 6 == 0 && c.Folders.size() > 1) {
        int k = 1 + random() % (c.Folders.size() - 1);
        if (!c.Folders[k].Link && !c.Folders[k].System && c.Folders[k].Parent == 0)
            c.Swapped = k;
    }
    ResetSettings(c.Settings);
    if (random() % 3 == 0)
        strcpy(c.Settings.KeepPattern, Pick(random, KeepPatterns, sizeof KeepPatterns / sizeof KeepPatterns[0]).c_str());
    // Held files are plain files of the folder that no link leads to, left as they are and
    // where they are: a link, a changed file or a folder swapped for a link would meet the
    // holder's share modes in ways of their own.
    for (ModelFile &f : c.Files) {
        bool target = false;
        for (const ModelFile &g : c.Files)
            target = target || (g.Link && g.Target == f.Wide);
        // A read-only file opens for reading only.
        if (!f.Link && !target && f.Change < 0 && !InSwapped(c, f.Folder) && random() % 8 == 0)
            f.Held = f.Attributes & FILE_ATTRIBUTE_READONLY ? 1 : random() % 3;
    }
    c.Settings.Stop = 0;
    c.Settings.FindSubFolder = random() % 2;
    c.Settings.DelSubFolder = random() % 2;
    c.Settings.DelReadOnly = random() % 2;
    c.Settings.DelHidden = random() % 2;
    std::string patterns;
    int count = 1 + random() % 3;
    for (int i = 0; i < count; i++)
        patterns += (i ? "," : "") + Pick(random, Patterns, 13);
    if (random() % 5 == 0)
        patterns += ",";
    strcpy(c.Settings.TargetExt, patterns.c_str());
    strcpy(c.Settings.TargetFolder, root.c_str());
    // A link whose target the pass deletes would be left dangling, which Wine shows as no
    // entry at all: such a link leads outside instead.
    for (ModelFile &f : c.Files)
        for (const ModelFile &target : c.Files)
            if (f.Link && !target.Link && target.Wide == f.Target && Eligible(c, target))
                f.Target = Widen(OutsideFolder() + "keep.mpg");
    return c;
}

std::string Utf8(const std::wstring &wide)
{
    std::string text(wide.size() * 4 + 1, '\0');
    text.resize(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), (int)wide.size(), &text[0], (int)text.size(), NULL, NULL));
    return text;
}

// Made through Unix: the platform takes a name in another case for the folder that exists.
bool MakeTwinFolder(const std::wstring &twin)
{
    size_t cut = twin.rfind(L'\\');
    std::string made = OutsideFolder() + "twin.made";
    bool ok = RunUnixCommand("mkdir '" + UnixName(Exact(twin.substr(0, cut))) + "/" + Utf8(twin.substr(cut + 1)) +
                                 "' && touch '" + UnixName(Widen(made)) + "'",
                             [&] { return Exists(made); });
    return ok && DeleteFileA(made.c_str());
}

// The second names of files of the watched folder.
std::string HardLinkFolder()
{
    return OutsideFolder() + "links\\";
}

void RemoveLinks(const Case &c)
{
    for (size_t i = 1; i < c.Folders.size(); i++)
        if (c.Folders[i].Link)
            RemoveLink(c.Folders[i].Wide.substr(0, c.Folders[i].Wide.size() - 1));
    for (const ModelFile &f : c.Files)
        if (f.Link)
            RemoveLink(f.Wide);
}

bool Build(const Case &c)
{
    for (size_t i = 1; i < c.Folders.size(); i++) {
        const ModelFolder &folder = c.Folders[i];
        if (folder.Link ? !MakeLink(folder.Wide.substr(0, folder.Wide.size() - 1), Widen(OutsideFolder()))
                        : !MakeFolder(Exact(folder.Wide), folder.System ? FILE_ATTRIBUTE_SYSTEM : 0)) {
            ADD_FAILURE() << "folder not made: " << folder.Path;
            return false;
        }
    }
    if (!c.Twin.empty() && !MakeTwinFolder(c.Twin)) {
        ADD_FAILURE() << "twin not made";
        return false;
    }
    for (const std::wstring &secret : c.Secrets) {
        if (!MakeFile(Exact(secret), 5000, 0)) {
            ADD_FAILURE() << "secret not made";
            return false;
        }
    }
    int second = 0;
    for (const ModelFile &f : c.Files) {
        if (f.Link ? !MakeLink(f.Wide, f.Target)
                   : !MakeFile(Exact(f.Wide), f.Size, f.Minutes, f.Attributes == 0 ? FILE_ATTRIBUTE_NORMAL : f.Attributes)) {
            ADD_FAILURE() << "file not made: " << f.Path;
            return false;
        }
        if (f.HardLinked &&
            !CreateHardLinkW(Exact(Widen(HardLinkFolder() + std::to_string(second++))).c_str(), Exact(f.Wide).c_str(), NULL)) {
            ADD_FAILURE() << "second name not made: " << f.Path;
            return false;
        }
    }
    return true;
}

// The extension rule, written out plainly: the pattern is expanded against the extension
// text and the result compared with the extension, dot included, without regard to case.
bool PatternMatches(const std::string &pattern, const std::string &name)
{
    size_t dot = name.rfind('.');
    std::string x = dot == std::string::npos ? "" : name.substr(dot);
    std::string e = x.empty() ? "" : x.substr(1);
    std::string s = x.empty() ? "" : ".";
    size_t j = 0;
    for (char p : pattern) {
        if (p == '?') {
            s += j < e.size() ? e[j] : '?';
            j++;
        } else if (p == '*') {
            if (j < e.size())
                s += e.substr(j);
            j = e.size();
        } else {
            s += p;
            j++;
        }
    }
    return lstrcmpiA(s.c_str(), x.c_str()) == 0;
}

bool ExtensionListed(const std::string &patterns, const std::string &name)
{
    if (patterns.empty())
        return false;
    std::string list = patterns;
    if (list.back() == ',')
        list.pop_back();
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        if (PatternMatches(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start), name))
            return true;
        if (comma == std::string::npos)
            return false;
        start = comma + 1;
    }
}

bool FolderReached(const Case &c, int folder)
{
    for (int f = folder; f > 0; f = c.Folders[f].Parent)
        if (c.Folders[f].System || c.Folders[f].Link || !c.Settings.FindSubFolder)
            return false;
    return true;
}

bool InSwapped(const Case &c, int folder)
{
    for (int f = folder; f > 0; f = c.Folders[f].Parent)
        if (f == c.Swapped)
            return true;
    return false;
}

// The keep rule, written out plainly: each pattern against the whole exact name, "?" one
// UTF-16 unit, "*" any run of them, without regard to case; blanks around a pattern dropped.
bool NameMatches(const std::wstring &pattern, const std::wstring &name)
{
    if (pattern.empty())
        return name.empty();
    if (pattern[0] == L'*')
        return NameMatches(pattern.substr(1), name) || (!name.empty() && NameMatches(pattern, name.substr(1)));
    if (name.empty())
        return false;
    bool same = pattern[0] == L'?' || CompareStringOrdinal(&pattern[0], 1, &name[0], 1, TRUE) == CSTR_EQUAL;
    return same && NameMatches(pattern.substr(1), name.substr(1));
}

bool KeptName(const Case &c, const std::wstring &path)
{
    std::wstring name = path.substr(path.rfind(L'\\', path.size() - 2) + 1);
    if (!name.empty() && name.back() == L'\\')
        name.pop_back();
    std::wstring patterns = Widen(c.Settings.KeepPattern);
    for (size_t start = 0; start < patterns.size();) {
        size_t comma = std::min(patterns.find(L',', start), patterns.size());
        std::wstring pattern = patterns.substr(start, comma - start);
        while (!pattern.empty() && pattern[0] == L' ')
            pattern.erase(0, 1);
        while (!pattern.empty() && pattern.back() == L' ')
            pattern.pop_back();
        if (!pattern.empty() && NameMatches(pattern, name))
            return true;
        start = comma + 1;
    }
    return false;
}

bool InKeptFolder(const Case &c, int folder)
{
    for (int f = folder; f > 0; f = c.Folders[f].Parent)
        if (KeptName(c, c.Folders[f].Wide))
            return true;
    return false;
}

bool Eligible(const Case &c, const ModelFile &f)
{
    return !(f.Attributes & FILE_ATTRIBUTE_SYSTEM) && FolderReached(c, f.Folder) &&
           ExtensionListed(c.Settings.TargetExt, f.Name) && !KeptName(c, f.Wide) && !InKeptFolder(c, f.Folder);
}

// Folders that the empty-folder step must remove once the deletions are done, innermost first.
std::set<std::string> EmptiedFolders(const Case &c, const std::set<std::string> &deleted)
{
    std::vector<int> content(c.Folders.size(), 0);
    for (const ModelFile &f : c.Files)
        if (!deleted.count(f.Path))
            content[f.Folder]++;
    std::set<std::string> removed;
    // Children always come after their parent in the list, so walking backwards settles
    // every child before its parent. A link is content; so is the swapped folder, a link
    // while the pass runs.
    for (size_t i = c.Folders.size() - 1; i >= 1; i--) {
        bool inSystem = false;
        for (int f = c.Folders[i].Parent; f > 0; f = c.Folders[f].Parent)
            inSystem = inSystem || c.Folders[f].System || c.Folders[f].Link || f == c.Swapped || KeptName(c, c.Folders[f].Wide);
        if (inSystem)
            continue;
        if (!c.Folders[i].System && !c.Folders[i].Link && (int)i != c.Swapped && !KeptName(c, c.Folders[i].Wide) &&
            content[i] == 0)
            removed.insert(c.Folders[i].Path);
        else
            content[c.Folders[i].Parent]++;
    }
    return removed;
}

struct Totals {
    int Cases = 0, Deleted = 0, WronglyDeleted = 0, UnspelledDeleted = 0;
};

// What a deletion line adds when a limit, not the minimum, asked for the file.
const char ByAge[] = " （保存する日数を過ぎたため）";

void CheckCase(const Case &c, INT64 freeBefore, const std::vector<std::string> &lines, Totals &totals)
{
    const FolderSettings &s = c.Settings;
    INT64 required = (INT64)s.FreeSpaceSize * MB;
    // The files' times lie a few minutes after 2020-01-01: a limit of one day finds them all
    // too old, one of 36500 days none.
    bool allOld = s.MaxAgeDays == 1;
    std::map<std::string, const ModelFile *> byPath;
    std::vector<const ModelFile *> eligible;
    for (const ModelFile &f : c.Files) {
        byPath[f.Path] = &f;
        if (Eligible(c, f))
            eligible.push_back(&f);
    }

    // Replay the log's candidate lines against the rule.
    size_t i = 0;
    ASSERT_GE(lines.size(), 2u);
    ASSERT_EQ(lines[i++], "監視開始...");
    if (s.MaxAgeDays != 0) {
        ASSERT_LT(i, lines.size());
        EXPECT_EQ(lines[i++], " [保存する日数(0は無制限)               : " + std::to_string(s.MaxAgeDays) + "]");
    }
    std::set<std::string> processed, deleted;
    INT64 predicted = freeBefore;
    int lastMinutes = -1;
    bool figureShown = false;
    auto take = [&](const std::string &prefix) -> const ModelFile * {
        if (i >= lines.size() || lines[i].compare(0, prefix.size(), prefix) != 0)
            return NULL;
        std::string path = lines[i].substr(prefix.size());
        if (path.size() > strlen(ByAge) && path.compare(path.size() - strlen(ByAge), std::string::npos, ByAge) == 0)
            path.resize(path.size() - strlen(ByAge));
        auto found = byPath.find(path);
        return found == byPath.end() ? NULL : found->second;
    };
    if (i < lines.size() && lines[i].rfind(" 現在の空き容量(実測): ", 0) == 0) {
        EXPECT_EQ(lines[i], " 現在の空き容量(実測): " + Figure(freeBefore) + " メガバイト");
        figureShown = true;
        i++;
    }
    while (i < lines.size()) {
        const ModelFile *f = take(" 削除: ");
        if (!f) f = take(" 書き込み禁止属性につきスキップ: ");
        if (!f) f = take(" 隠し属性につきスキップ: ");
        if (!f) f = take(" 一覧の後に変更されたためスキップ: ");
        if (!f) f = take(" 使用中につきスキップ: ");
        if (!f)
            break;
        ASSERT_TRUE(figureShown) << "a candidate before the measured figure";
        ASSERT_TRUE(Eligible(c, *f)) << "not a candidate: " << f->Path;
        ASSERT_FALSE(processed.count(f->Path)) << "listed twice: " << f->Path;
        ASSERT_GE(f->Minutes, lastMinutes) << "out of age order: " << f->Path;
        bool freeAsks = predicted < required;
        ASSERT_TRUE(freeAsks || allOld) << "went on though no rule asks, at " << f->Path;
        lastMinutes = f->Minutes;
        processed.insert(f->Path);
        bool readOnly = f->Attributes & FILE_ATTRIBUTE_READONLY, hidden = f->Attributes & FILE_ATTRIBUTE_HIDDEN;
        bool refused = f->Fails || InSwapped(c, f->Folder);
        std::string expected = readOnly && !s.DelReadOnly ? " 書き込み禁止属性につきスキップ: "
                             : hidden && !s.DelHidden    ? " 隠し属性につきスキップ: "
                             : f->Held >= 0              ? " 使用中につきスキップ: "
                             : f->Change >= 0 && !refused ? " 一覧の後に変更されたためスキップ: "
                                                          : " 削除: ";
        std::string reason = expected == " 削除: " && !freeAsks ? ByAge : "";
        ASSERT_EQ(lines[i], expected + f->Path + reason) << (f->Change >= 0 ? Changes[f->Change].Name : "");
        i++;
        if (expected == " 削除: " && refused) {
            ASSERT_LT(i, lines.size());
            ASSERT_EQ(lines[i], "  --> 失敗") << f->Path;
            i++;
        } else if (expected == " 削除: ") {
            deleted.insert(f->Path);
            predicted += (INT64)f->Freed;
            ASSERT_LT(i, lines.size());
            ASSERT_EQ(lines[i], " 削除後の空き容量(予測): " + Figure(predicted) + " メガバイト");
            i++;
        }
    }
    // Every older candidate was taken; equal times may stand in either order.
    for (const ModelFile *f : eligible) {
        if (!processed.count(f->Path)) {
            EXPECT_TRUE(predicted >= required && !allOld && f->Minutes >= lastMinutes) << "candidate left out: " << f->Path;
        }
    }

    std::set<std::string> removedFolders = s.DelSubFolder && s.FindSubFolder ? EmptiedFolders(c, deleted) : std::set<std::string>();
    std::set<std::string> folderLines;
    while (i < lines.size() && lines[i].rfind(" 空フォルダの削除: ", 0) == 0)
        folderLines.insert(lines[i++].substr(strlen(" 空フォルダの削除: ")));
    EXPECT_EQ(folderLines, removedFolders);
    ASSERT_LT(i, lines.size());
    EXPECT_EQ(lines[i++], "監視終了...");
    EXPECT_EQ(i + (figureShown ? 1 : 0), lines.size());

    for (const ModelFile &f : c.Files) {
        // A link whose target went (a text file beside it, say) shows as no file at all.
        if (f.Link && !Exists(Exact(f.Target)))
            continue;
        bool gone = !Exists(Exact(f.Wide));
        EXPECT_EQ(gone, deleted.count(f.Path) == 1) << f.Path;
        if (gone && !deleted.count(f.Path))
            totals.WronglyDeleted++;
        if (gone && Widen(f.Path) != f.Wide)
            totals.UnspelledDeleted++;
    }
    for (size_t k = 1; k < c.Folders.size(); k++)
        EXPECT_EQ(!Exists(Exact(c.Folders[k].Wide)), removedFolders.count(c.Folders[k].Path) == 1) << c.Folders[k].Path;
    EXPECT_TRUE(Exists(s.TargetFolder));
    totals.Deleted += (int)deleted.size();
}

// Names for the watched folder itself and the folder above it: characters whose second byte
// is 0x5C, others, and single-byte ones; the last two may not end a name.
const char *const TrailBackslash[] = {"表", "能", "ソ", "予", "十", "申", "構", "貼", "噂"};
const char *const NameCharacters[] = {"表", "能", "ソ", "予", "十", "申", "構", "貼", "噂", "芸",
                                      "録", "画", "ｱ", "a", "Z", "1", "_", " ", "."};
const size_t NameCharacterCount = sizeof NameCharacters / sizeof NameCharacters[0];

std::string HostileFolderName(std::mt19937 &random)
{
    std::string name;
    int length = 1 + random() % 4;
    for (int i = 1; i < length; i++)
        name += Pick(random, NameCharacters, NameCharacterCount);
    if (random() % 4 != 0)
        name += Pick(random, TrailBackslash, 9);
    else
        name += Pick(random, NameCharacters, NameCharacterCount - 2);
    return name;
}

// No name drawn here holds a real backslash, so a last byte 0x5C is a second byte.
bool EndsInTrailBackslash(const std::string &name)
{
    return name.size() >= 2 && name.back() == '\\';
}

// The names read through the UTF-16 calls, so that no name the code page cannot spell is missed.
std::vector<WIN32_FIND_DATAW> FolderEntries(const std::wstring &folder)
{
    std::vector<WIN32_FIND_DATAW> entries;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return entries;
    do {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0)
            entries.push_back(found);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return entries;
}

// Beside the watched folder "<name>\", for each entry E directly inside it, "<name>E": a copy of
// the file, or a folder holding a recording. These are what a pass that took "<name>" for a
// folder path would reach. Plus the two of the measured case, <name>a.mpg and <name>2024\c.mpg.
bool MakeNeighbours(const std::string &watched)
{
    std::wstring inside = L"\\\\?\\" + Widen(watched), prefix = inside.substr(0, inside.size() - 1);
    std::string ansiPrefix = watched.substr(0, watched.size() - 1);
    bool ok = MakeFile(ansiPrefix + "a.mpg", 4096, -10) && MakeFolder(ansiPrefix + "2024") &&
              MakeFile(ansiPrefix + "2024\\c.mpg", 4096, -10);
    for (const WIN32_FIND_DATAW &entry : FolderEntries(inside)) {
        std::wstring neighbour = prefix + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ok = ok && (CreateDirectoryW(neighbour.c_str(), NULL) || GetLastError() == ERROR_ALREADY_EXISTS);
            ok = ok && CopyFileW((prefix + L"a.mpg").c_str(), (neighbour + L"\\c.mpg").c_str(), FALSE);
        } else {
            ok = ok && CopyFileW((inside + entry.cFileName).c_str(), neighbour.c_str(), FALSE);
        }
    }
    return ok;
}

struct Snapshot {
    std::map<std::wstring, std::vector<DWORD>> Entries;  // attributes, size, last write
    int Files = 0;
};

// Every file and folder of the volume outside the watched folder.
void TakeSnapshot(const std::wstring &folder, const std::wstring &watched, Snapshot &snapshot)
{
    for (const WIN32_FIND_DATAW &entry : FolderEntries(folder)) {
        std::wstring path = folder + entry.cFileName;
        bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder && path + L"\\" == watched)
            continue;
        snapshot.Entries[path] = {entry.dwFileAttributes, entry.nFileSizeLow, entry.nFileSizeHigh,
                                  entry.ftLastWriteTime.dwLowDateTime, entry.ftLastWriteTime.dwHighDateTime};
        if (!isFolder)
            snapshot.Files++;
        else if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            TakeSnapshot(path + L"\\", watched, snapshot);
    }
}

Snapshot VolumeOutside(const std::string &watched)
{
    Snapshot snapshot;
    TakeSnapshot(L"\\\\?\\" + Widen(TestVolume()), L"\\\\?\\" + Widen(watched), snapshot);
    return snapshot;
}

std::string Narrow(const std::wstring &wide)
{
    std::string ansi(wide.size() * 2 + 1, '\0');
    int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), (int)wide.size(), &ansi[0], (int)ansi.size(), NULL, NULL);
    ansi.resize(length > 0 ? length : 0);
    return ansi;
}

// Counts what went missing as wrongly deleted; every change is a failure.
int CompareOutside(const Snapshot &before, const Snapshot &after)
{
    int missing = 0;
    for (const auto &entry : before.Entries) {
        auto found = after.Entries.find(entry.first);
        if (found == after.Entries.end()) {
            ADD_FAILURE() << "outside the watched folder, gone: " << Narrow(entry.first);
            if (!(entry.second[0] & FILE_ATTRIBUTE_DIRECTORY))
                missing++;
        } else {
            EXPECT_TRUE(found->second == entry.second) << "outside the watched folder, changed: " << Narrow(entry.first);
        }
    }
    for (const auto &entry : after.Entries)
        EXPECT_TRUE(before.Entries.count(entry.first)) << "outside the watched folder, new: " << Narrow(entry.first);
    return missing;
}

// The folder as a user stores it, most often without its backslash, loaded as the program
// loads it.
std::string LoadedFolder(std::mt19937 &random, const std::string &watched)
{
    std::string ini = TestVolume() + "random.ini";
    std::string stored = random() % 4 == 0 ? watched : watched.substr(0, watched.size() - 1);
    WritePrivateProfileStringA("Folder", "TargetFolder", stored.c_str(), ini.c_str());
    FolderSettings loaded;
    LoadSettings(loaded, ini.c_str());
    return loaded.TargetFolder;
}

bool ChangeFiles(const Case &c)
{
    bool changed = true;
    for (const ModelFile &f : c.Files)
        if (f.Change >= 0 && !InSwapped(c, f.Folder))
            changed = Changes[f.Change].Make(Exact(f.Wide), f.Size) && changed;
    return changed;
}

// Runs the pass; at its first figure, after the list was made and before the first file is
// handled, the files drawn for it are changed and a folder drawn for it is moved away, a link
// to the decoy put in its place (put back after the pass). A pass that reaches no candidate
// changes nothing. The lines of the pass, without their prefixes.
std::vector<std::string> RunCase(Case &c, int &status)
{
    std::wstring folder = c.Swapped ? c.Folders[c.Swapped].Wide.substr(0, c.Folders[c.Swapped].Wide.size() - 1) : L"";
    // Moved to the volume's root, whose own times no snapshot holds, and back before the
    // snapshot after the pass.
    std::wstring movedTo = Widen(TestVolume() + "swapped");
    bool done = false, swapped = false;
    std::string text;
    WithLogLines(
        [&](const std::string &line) {
            text += line;
            if (done || line.find("現在の空き容量") == std::string::npos)
                return;
            done = true;
            EXPECT_TRUE(ChangeFiles(c));
            if (c.Swapped)
                swapped = MoveFileW(Exact(folder).c_str(), Exact(movedTo).c_str()) && MakeLink(folder, Widen(DecoyFolder()));
        },
        [&] { status = RunPassOnWorker(c.Settings, 0); });
    if (swapped) {
        RemoveLink(folder);
        MoveFileW(Exact(movedTo).c_str(), Exact(folder).c_str());
    } else {
        c.Swapped = 0;
    }
    if (!done)
        for (ModelFile &f : c.Files)
            f.Change = -1;
    return TextsWithoutPrefix(text);
}

unsigned DrawSeed()
{
    const char *given = getenv("TOVRA_SEED");
    if (given && *given)
        return (unsigned)strtoul(given, NULL, 10);
    return (unsigned)(GetTickCount() ^ (GetCurrentProcessId() << 16));
}

TEST(RandomTrees, RealPassDeletesExactlyWhatTheRuleAllows)
{
    unsigned seed = DrawSeed();
    printf("seed %u (replay: TOVRA_SEED=%u scripts/test.sh -R test_random)\n", seed, seed);
    RecordProperty("seed", (int)seed);
    std::mt19937 random(seed);
    std::string outside = FreshFolder("outside");
    ASSERT_TRUE(MakeFile(outside + "keep.mpg", 5000, 0));
    ASSERT_TRUE(MakeFolder(DecoyFolder()));
    ASSERT_TRUE(MakeFolder(HardLinkFolder()));
    Totals totals;
    int trailNames = 0, outsideFiles = 0;
    int swaps = 0, links = 0, exactNames = 0, twinLinks = 0, secondNames = 0, changed = 0, heldFiles = 0, keepPatterns = 0;
    for (int n = 0; n < Cases; n++) {
        RemoveTree(L"\\\\?\\" + Widen(TestVolume() + "random"));
        std::string parent = FreshFolder("random");
        if (random() % 3 == 0) {
            parent += HostileFolderName(random) + "\\";
            ASSERT_TRUE(MakeFolder(parent)) << parent;
        }
        std::string name = HostileFolderName(random);
        trailNames += EndsInTrailBackslash(name) ? 1 : 0;
        std::string root = parent + name + "\\";
        ASSERT_TRUE(MakeFolder(root)) << root;
        Case c = MakeCase(random, root);
        ASSERT_TRUE(Build(c)) << "case " << n;
        // The decoy holds files of the names the swapped folder holds, for a pass that would
        // follow the link.
        for (const ModelFile &f : c.Files) {
            if (c.Swapped && f.Folder == c.Swapped && !f.Link) {
                ASSERT_TRUE(MakeFile(Exact(Widen(DecoyFolder()) + f.Wide.substr(c.Folders[c.Swapped].Wide.size())), 10, 0));
            }
        }
        for (ModelFile &f : c.Files) {
            links += f.Link ? 1 : 0;
            exactNames += Widen(f.Path) != f.Wide || f.Path.size() > 259 || f.Name.back() == '.' || f.Name.back() == ' ' ? 1 : 0;
            secondNames += f.HardLinked ? 1 : 0;
            if (!f.Link)
                f.Freed = FreedByDeleting(Exact(f.Wide));
        }
        twinLinks += (int)c.Secrets.size();
        ASSERT_TRUE(MakeNeighbours(root)) << root;
        std::string loaded = LoadedFolder(random, root);
        EXPECT_EQ(loaded, root);
        strcpy(c.Settings.TargetFolder, loaded.c_str());
        INT64 eligibleBytes = 0;
        for (const ModelFile &f : c.Files)
            if (Eligible(c, f))
                eligibleBytes += (INT64)f.Freed;
        // A ballast file puts the free space just below a megabyte boundary, short of it by
        // anything from nothing to more than all candidates would free; the minimum is that
        // boundary, or now and then one that is already met.
        INT64 freeNow = (INT64)FreeBytes(root);
        INT64 boundary = freeNow / MB * MB;
        INT64 shortBy = (INT64)(random() % (UINT64)(eligibleBytes * 5 / 4 + 4096));
        std::string ballast = TestVolume() + "ballast.bin";
        ASSERT_TRUE(MakeFile(ballast, (UINT64)(freeNow - boundary + shortBy), 0));
        c.Settings.FreeSpaceSize = (INT32)(boundary / MB) - (random() % 5 == 0 ? 1 : 0);
        // Now and then an age limit that every file is past, or one that none is.
        int ageDraw = random() % 6;
        c.Settings.MaxAgeDays = ageDraw == 0 ? 1 : ageDraw == 1 ? 36500 : 0;
        INT64 freeBefore = (INT64)FreeBytes(root);
        Snapshot before = VolumeOutside(root);
        int status = 0;
        std::vector<HeldFile> held;
        for (const ModelFile &f : c.Files)
            if (f.Held >= 0)
                held.push_back({HoldModes[f.Held], Exact(f.Wide)});
        std::unique_ptr<FileHolder> holder(held.empty() ? nullptr : new FileHolder(held));
        ASSERT_TRUE(!holder || holder->Holding()) << "case " << n;
        heldFiles += (int)held.size();
        keepPatterns += c.Settings.KeepPattern[0] != 0 ? 1 : 0;
        std::vector<std::string> lines = RunCase(c, status);
        holder.reset();
        swaps += c.Swapped ? 1 : 0;
        for (const ModelFile &f : c.Files)
            changed += f.Change >= 0 ? 1 : 0;
        totals.WronglyDeleted += CompareOutside(before, VolumeOutside(root));
        outsideFiles += before.Files;
        EXPECT_EQ(status, 0);
        CheckCase(c, freeBefore, lines, totals);
        ASSERT_FALSE(HasFailure()) << "seed " << seed << ", case " << n << ", watched '" << root << "', patterns '"
                                   << c.Settings.TargetExt << "', keep '" << c.Settings.KeepPattern << "', minimum "
                                   << c.Settings.FreeSpaceSize << ", days " << c.Settings.MaxAgeDays << "\n"
                                   << JoinLines(lines);
        totals.Cases++;
        RemoveTree(ballast);
        RemoveLinks(c);
        RemoveTree(Exact(Widen(DecoyFolder())));
        ASSERT_TRUE(MakeFolder(DecoyFolder()));
        RemoveTree(Exact(Widen(HardLinkFolder())));
        ASSERT_TRUE(MakeFolder(HardLinkFolder()));
    }
    EXPECT_TRUE(Exists(outside + "keep.mpg"));
    EXPECT_EQ(totals.WronglyDeleted, 0);
    printf("%d cases (%d watched folders named with a last second byte 0x5C, %d with a folder swapped "
           "for a link during the pass), %d files deleted (%d of them with names the code page cannot "
           "spell), %d files with names only their exact form reaches, %d links to a file outside or "
           "beside (%d of them into a twin of the watched folder), %d files with a second name outside, "
           "%d files changed after the listing, %d files held open by another program, %d cases with a "
           "keep pattern, %d files outside the watched folder checked, %d wrongly deleted\n",
           totals.Cases, trailNames, swaps, totals.Deleted, totals.UnspelledDeleted, exactNames, links, twinLinks,
           secondNames, changed, heldFiles, keepPatterns, outsideFiles, totals.WronglyDeleted);
}

} // namespace
