/*
 * Checks settings storage in two layers: INI files, edited directly or in memory, and a registry
 * kept as sections of one INI file. Most tests write through one object, then compare the exact
 * bytes on disk or read them back through a second object, so both the format and the parser are
 * covered. The registry classes share one static storage file name, which each test that sets it
 * must clear again. The last tests save through a link to a file that does not exist yet and under
 * a simulated disk failure.
 */
#include "platform/rtl/inifiles.h"

#include "platform/rtl/lists.h"
#include "platform/rtl/registry.h"
#include "platform/rtl/streams.h"
#include "support/safefile_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

namespace {

// Opened without the Text flag, so CR LF pairs arrive untouched and byte comparisons are exact. A
// file that cannot be opened gives an empty array.
QByteArray ReadFile(const String& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// WriteOnly alone truncates, so old content never shows through. The destructor closes the file,
// which puts the data on disk before the caller opens the path again.
void WriteFile(const String& path, const QByteArray& data) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

// Copies the lines out because gtest can compare and print a vector, which gives a readable
// failure.
std::vector<String> ToVector(TStrings* s) {
    std::vector<String> v;
    for (int i = 0; i < s->Count(); ++i) v.push_back(s->Strings(i));
    return v;
}

// The exact bytes Python's configparser writes (interpolation off, option names kept as given)
// for three sections; produced once with python3 and kept here.
const char* const PythonWritten =
    "[Grid]\nfrmMain.DBGrid1.Name = 0,64,1,1,0,7,0,0,0\n(Default) = 18,1\n\n"
    "[\xD0\x9F\xD1\x83\xD1\x82\xD0\xB8]\n"                                   // [Пути]
    "\xD0\x9A\xD0\xB0\xD1\x82\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xB3 = /home/"      // Каталог = /home/
    "\xD0\xBC\xD0\xB0\xD1\x81\xD1\x82\xD0\xB5\xD1\x80/"                      // мастер/
    "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B\n"                     // отчёты
    "Empty = \n\n"
    "[Flags]\nEnabled = 1\nRatio = 2,5\nHex = 0x1F\n\n";

}  // namespace

TEST(IniFiles, ReadsWhatPythonsConfigparserWrites) {
    QTemporaryDir dir;
    String path = dir.filePath("py.ini");
    WriteFile(path, PythonWritten);
    for (int kind = 0; kind < 2; ++kind) {
        // Round 0 tests TMemIniFile and round 1 TIniFile on the same bytes. The cast gives both
        // branches of the conditional one common pointer type.
        TOwned<TCustomIniFile> ini(kind ? static_cast<TCustomIniFile*>(New<TIniFile>(path))
                                                 : New<TMemIniFile>(path));
        // Section and key are spelled in another case than in the file, and the spaces around the
        // equals sign must not become part of the value.
        EXPECT_EQ(ini->ReadString("grid", "FRMMAIN.dbgrid1.name", "?"), "0,64,1,1,0,7,0,0,0");
        EXPECT_EQ(ini->ReadString("Grid", "(Default)", "?"), "18,1");
        EXPECT_EQ(ini->ReadString(u"пути"_S, u"каталог"_S, "?"), u"/home/мастер/отчёты"_S);
        EXPECT_EQ(ini->ReadString(u"Пути"_S, "Empty", "?"), "");  // present and empty: not the default
        EXPECT_EQ(ini->ReadString(u"Пути"_S, "Missing", "?"), "?");
        // The 0x prefix is understood: 0x1F is 1 * 16 + 15 = 31.
        EXPECT_EQ(ini->ReadInteger("Flags", "Hex", 0), 31);
        EXPECT_TRUE(ini->ReadBool("Flags", "Enabled", false));
        EXPECT_EQ(ini->ReadInteger("Flags", "Ratio", -1), -1);  // not an integer: the default
        EXPECT_EQ(ini->ReadFloat("Flags", "Ratio", 0), 2.5);     // the decimal comma of the settings
        TStringList sections, keys, values;
        ini->ReadSections(&sections);
        // Sections and keys come back in file order and in the spelling of the file, not sorted or
        // folded to one case.
        EXPECT_EQ(ToVector(&sections), (std::vector<String>{"Grid", u"Пути"_S, "Flags"}));
        ini->ReadSection("FLAGS", &keys);
        EXPECT_EQ(ToVector(&keys), (std::vector<String>{"Enabled", "Ratio", "Hex"}));
        ini->ReadSectionValues("Grid", &values);
        EXPECT_EQ(ToVector(&values), (std::vector<String>{"frmMain.DBGrid1.Name=0,64,1,1,0,7,0,0,0", "(Default)=18,1"}));
        EXPECT_TRUE(ini->SectionExists("flags"));
        EXPECT_FALSE(ini->SectionExists("Nope"));
        EXPECT_TRUE(ini->ValueExists(u"Пути"_S, "empty"));
    }
}

TEST(IniFiles, WritesWhatPythonsConfigparserReads) {
    QTemporaryDir dir;
    String path = dir.filePath("sub/out.ini");  // the folder is created
    TMemIniFile ini(path);
    ini.WriteString("Grid", "frmMain.DBGrid1.Name", "0,64,1,1,0,7,0,0,0");
    ini.WriteInteger("Grid", "RowHeight", 18);
    ini.WriteString(u"Пути"_S, u"Каталог"_S, u"  /home/мастер  "_S);
    ini.WriteBool("Flags", "Enabled", true);
    // The section header keeps its spelling [Grid], but the key takes the spelling of the last
    // write, so the expected bytes hold rowheight=20 where RowHeight=18 was.
    ini.WriteString("grid", "rowheight", "20");  // same key, other case: the line is replaced in place
    // Edits of the in-memory INI file are put on disk by this call, so it must come before
    // ReadFile.
    ini.UpdateFile();
    // configparser (interpolation off, option names kept) reads this back to the same values:
    // checked once with python3 on these exact bytes.
    EXPECT_EQ(ReadFile(path),
              QByteArray("[Grid]\r\nfrmMain.DBGrid1.Name=0,64,1,1,0,7,0,0,0\r\nrowheight=20\r\n\r\n"
                         "[\xD0\x9F\xD1\x83\xD1\x82\xD0\xB8]\r\n"
                         "\xD0\x9A\xD0\xB0\xD1\x82\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xB3=  /home/"
                         "\xD0\xBC\xD0\xB0\xD1\x81\xD1\x82\xD0\xB5\xD1\x80  \r\n\r\n"
                         "[Flags]\r\nEnabled=1\r\n"));
    // Values are trimmed on reading.
    TMemIniFile again(path);
    EXPECT_EQ(again.ReadString(u"Пути"_S, u"Каталог"_S, ""), u"/home/мастер"_S);
}

TEST(IniFiles, FirstMatchWinsAndEditsKeepOtherLines) {
    QTemporaryDir dir;
    String path = dir.filePath("edit.ini");
    WriteFile(path,
              "; settings of the shop floor\r\n"
              "[Main]\r\n"
              "Key = first\r\n"
              "KEY = second\r\n"
              "\r\n"
              "[main]\r\n"
              "Other=x\r\n"
              "[Tail]\r\n"
              "a=1\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Main", "key", ""), "first");
    EXPECT_EQ(ini.ReadString("MAIN", "Other", "none"), "none");  // only the first [Main] counts
    // The new key goes after the last entry of the first [Main] and before its blank line, so the
    // gap between the sections stays where it was.
    ini.WriteString("Main", "New", "v");
    // Only the first matching line is rewritten, as key=changed without the old spaces. The later
    // KEY = second stays, and reading still finds the first one.
    ini.WriteString("Main", "key", "changed");
    // Deleting the last key of a section leaves its header, so [Tail] is still in the expected
    // bytes.
    ini.DeleteKey("Tail", "a");
    EXPECT_EQ(ReadFile(path),
              QByteArray("; settings of the shop floor\r\n[Main]\r\nkey=changed\r\nKEY = second\r\nNew=v\r\n\r\n"
                         "[main]\r\nOther=x\r\n[Tail]\r\n"));
    // Both [Main] and [main] go with their entries and the blank line between them. The comment
    // line above the first header belongs to no section and stays.
    ini.EraseSection("main");  // every section of the name
    EXPECT_EQ(ReadFile(path), QByteArray("; settings of the shop floor\r\n[Tail]\r\n"));

    // A value with a line break would split into other entries: refused, the file unchanged.
    EXPECT_THROW(ini.WriteString("Tail", "b", "one\r\n[Injected]"), EIniFileException);
    // The refusal has to come before anything is written, hence the second look at the bytes.
    EXPECT_EQ(ReadFile(path), QByteArray("; settings of the shop floor\r\n[Tail]\r\n"));
}

TEST(IniFiles, AFileOfTheWindowsClientIn1251KeepsEveryOtherByteWhenAKeyIsWritten) {
    QTemporaryDir dir;
    // [Пути] / Отчёты=C:\Отчёты / Цех=№2 / Пусто= , in code page 1251 with LF breaks and no final break.
    const QByteArray before("[\xCF\xF3\xF2\xE8]\n"
                            "\xCE\xF2\xF7\xB8\xF2\xFB=C:\\\xCE\xF2\xF7\xB8\xF2\xFB\n"
                            "\xD6\xE5\xF5=\xB9\x32\n"
                            "\xCF\xF3\xF1\xF2\xEE=");
    const String path = dir.filePath("legacy.ini");
    WriteFile(path, before);
    TIniFile ini(path);
    // The file has no mark of its encoding. Its bytes are not valid UTF-8, and the values must be
    // decoded as code page 1251.
    EXPECT_EQ(ini.ReadString(u"Пути"_S, u"Отчёты"_S, ""), u"C:\\Отчёты"_S);
    EXPECT_EQ(ini.ReadString(u"Пути"_S, u"Цех"_S, ""), u"№2"_S);
    ini.WriteString(u"Пути"_S, u"Смена"_S, u"Вторая"_S);
    const QByteArray after = ReadFile(path);
    // The file ended without a break, so an LF is put in front of the new entry and none after it.
    // The new text is encoded in 1251 like the rest.
    EXPECT_EQ(after, before + "\n\xD1\xEC\xE5\xED\xE0=\xC2\xF2\xEE\xF0\xE0\xFF") << after.toHex().toStdString();
    ini.DeleteKey(u"Пути"_S, u"Смена"_S);
    // Deleting the added last entry must also take away the LF that came with it, or the file
    // would not return to its first bytes.
    EXPECT_EQ(ReadFile(path), before);
    // The same through the in-memory INI file.
    TMemIniFile mem(path);
    mem.WriteString(u"Пути"_S, u"Цех"_S, u"№3"_S);
    mem.UpdateFile();
    QByteArray changed = before;
    // Only the digit differs, byte 0x32 becoming 0x33. A rewrite that changed the encoding or the
    // line breaks would fail the comparison.
    changed.replace("=\xB9\x32", "=\xB9\x33");
    EXPECT_EQ(ReadFile(path), changed);
    // UTF-8 files stay UTF-8, with their own line breaks.
    WriteFile(path, "[A]\r\nk=\xD0\xB4\r\n");
    TIniFile utf(path);
    utf.WriteString("A", "m", u"ж"_S);
    EXPECT_EQ(ReadFile(path), QByteArray("[A]\r\nk=\xD0\xB4\r\nm=\xD0\xB6\r\n"));
}

TEST(IniFiles, OnePairOfEnclosingQuotesIsNotPartOfTheValue) {
    QTemporaryDir dir;
    const String path = dir.filePath("quotes.ini");
    WriteFile(path, "[Q]\na=\"C:\\Program Files\\\"\nb='x'\nc=\"\"y\"\"\nd='z\"\ne=\"\nf=it's\ng=''\n");
    struct Case { const char* key; String value; };
    const Case cases[] = {
        {"a", u"C:\\Program Files\\"_S}, {"b", u"x"_S}, {"c", u"\"y\""_S}, {"d", u"'z\""_S},
        {"e", u"\""_S}, {"f", u"it's"_S}, {"g", u""_S},
    };
    // A pair is removed only when the first and last characters are the same quote and are two
    // separate characters. So c loses just its outer pair, d keeps its unequal quotes, and e is a
    // single quote character that stays. For g the result is an empty value, not the default.
    TIniFile ini(path);
    for (const Case& c : cases) EXPECT_EQ(ini.ReadString("Q", c.key, "none"), c.value) << c.key;
}

TEST(IniFiles, TypedValuesAndBinaryStreams) {
    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath("t.ini"));
    ini.WriteFloat("S", "F", 1.25);
    // The number is stored with a decimal comma, the same form that ReadFloat takes back on the
    // next line.
    EXPECT_EQ(ini.ReadString("S", "F", ""), "1,25");
    EXPECT_EQ(ini.ReadFloat("S", "F", 0), 1.25);
    ini.WriteDate("S", "D", 45000);
    EXPECT_EQ(ini.ReadDate("S", "D", 0), 45000);
    // The key exists but holds 1,25, which is no date, so the caller's 7 comes back instead of an
    // exception.
    EXPECT_EQ(ini.ReadDate("S", "F", 7), 7);  // not a date: the default
    TMemoryStream in, out;
    // The length is passed because the first byte is zero, where a C string would end.
    in.WriteBuffer("\x00\x7F\xFF", 3);
    // Writing left the position at 3, behind the data. It goes back to 0 so that the three bytes
    // lie ahead of it.
    in.SetPosition(0);
    ini.WriteBinaryStream("S", "B", &in);
    // Each byte becomes two upper-case hex digits, so the bytes 00, 7F and FF give the six
    // characters 007FFF.
    EXPECT_EQ(ini.ReadString("S", "B", ""), "007FFF");
    EXPECT_EQ(ini.ReadBinaryStream("S", "B", &out), 3);
    EXPECT_EQ(QByteArray(static_cast<const char*>(out.Memory()), 3), QByteArray("\x00\x7F\xFF", 3));
    // A missing key counts as zero bytes read. Only text that is present but not hex, such as 0G
    // below, raises an exception.
    EXPECT_EQ(ini.ReadBinaryStream("S", "Missing", &out), 0);
    ini.WriteString("S", "Bad", "0G");
    EXPECT_THROW(ini.ReadBinaryStream("S", "Bad", &out), EIniFileException);
}

// ---- the registry over an INI file ----------------------------------------------------------------

#include "platform/rtl/registry.h"

namespace {
// Points the registry at a file in a fresh folder for the life of one test. The destructor body
// runs before the members are destroyed, so the static name is cleared before the folder goes
// away.
struct RegistryFile {
    QTemporaryDir Dir;
    // Must be declared after Dir, since members are initialised in order of declaration and this
    // one uses Dir. The reg folder does not exist yet, so the first save has to create it.
    String Path = Dir.filePath("reg/registry.ini");
    RegistryFile() { TRegistry::SetStorageFileName(Path); }
    ~RegistryFile() { TRegistry::SetStorageFileName(String()); }
};
}  // namespace

TEST(Registry, KeysValuesAndTypesLiveInOneIniFile) {
    RegistryFile file;
    TRegistry reg;
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    // The second argument says whether a missing key may be created. Without it the call reports
    // false and leaves nothing behind, which the next line relies on.
    EXPECT_FALSE(reg.OpenKey("Software\\Sdelka\\Grid", false));
    ASSERT_TRUE(reg.OpenKey("Software\\Sdelka\\Grid", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Sdelka\\Grid");
    reg.WriteString("Caption", u"Наряды"_S);
    reg.WriteInteger("Width", -2);
    reg.WriteBool("Visible", true);
    // The empty name is the key's default value. In the file it is stored under @, as the raw
    // check near the end shows.
    reg.WriteString("", "default value");
    const char bytes[] = {0, 1, '\xFE'};
    reg.WriteBinaryData("Blob", bytes, 3);
    // Texts that would not read back as themselves are quoted.
    const String tricky[] = {"  padded  ", "dword:0000002a", "\"quoted\"", "two\r\nlines\\", "hex:01"};
    // The loop index names the values T0 to T4, and the read loop below builds the same names.
    // Each text would change if stored plainly: outer spaces would be trimmed, dword:0000002a
    // would look like an integer, and a line break would start a new entry.
    for (int i = 0; i < 5; ++i) reg.WriteString(QStringLiteral("T%1").arg(i), tricky[i]);

    TRegistry other;  // a second instance reads the file
    // reg still has its key open, so its writes must be visible without CloseKey. The leading
    // backslash makes the path start at the root, and key names ignore case.
    ASSERT_TRUE(other.OpenKey("\\software\\SDELKA\\grid", false));
    EXPECT_EQ(other.ReadString("caption"), u"Наряды"_S);
    EXPECT_EQ(other.ReadInteger("Width"), -2);
    EXPECT_TRUE(other.ReadBool("Visible"));
    EXPECT_EQ(other.ReadString(""), "default value");
    char buf[8] = {};
    // The return value is the number of bytes stored, 3, not the buffer size 8.
    EXPECT_EQ(other.ReadBinaryData("Blob", buf, 8), 3);
    EXPECT_EQ(QByteArray(buf, 3), QByteArray(bytes, 3));
    // A buffer smaller than the data raises an exception instead of receiving the first two bytes.
    EXPECT_THROW(other.ReadBinaryData("Blob", buf, 2), ERegistryException);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(other.ReadString(QStringLiteral("T%1").arg(i)), tricky[i]);
    EXPECT_EQ(other.GetDataType("Width"), rdInteger);
    EXPECT_EQ(other.GetDataType("Blob"), rdBinary);
    EXPECT_EQ(other.GetDataType("Caption"), rdString);
    EXPECT_EQ(other.GetDataSize("Missing"), -1);
    EXPECT_EQ(other.ReadString("Missing"), "");
    try {
        other.ReadInteger("Missing");
        // FAIL reports the error and leaves the test, so a call that does not throw cannot pass
        // unnoticed.
        FAIL();
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Failed to get data for 'Missing'");
    }
    try {
        other.ReadInteger("Caption");
        FAIL();
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Invalid data type for 'Caption'");
    }

    // Key tree: parents exist through their sub-keys; deleting a key takes its sub-keys along.
    reg.CloseKey();
    EXPECT_TRUE(reg.KeyExists("Software\\Sdelka"));
    EXPECT_TRUE(reg.CreateKey("Software\\Sdelka\\Forms\\Main"));
    ASSERT_TRUE(reg.OpenKey("Software\\Sdelka", false));
    TStringList names;
    reg.GetKeyNames(&names);
    // Only the last part of each sub-key's path is listed, in the order of creation.
    EXPECT_EQ(ToVector(&names), (std::vector<String>{"Grid", "Forms"}));
    EXPECT_TRUE(reg.HasSubKeys());
    EXPECT_TRUE(reg.DeleteKey("Forms"));
    // Looked up both relative to the open key and from the root, so neither form of the path may
    // still find the deleted branch.
    EXPECT_FALSE(reg.KeyExists("Forms\\Main"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Sdelka\\Forms"));
    ASSERT_TRUE(reg.OpenKey("Grid", false));  // relative to the open key
    EXPECT_TRUE(reg.DeleteValue("Width"));
    EXPECT_FALSE(reg.ValueExists("Width"));
    // names still holds the key names from above. Finding Caption at index 0 shows that the call
    // replaces the content of the list instead of adding to it.
    reg.GetValueNames(&names);
    EXPECT_EQ(names.Strings(0), "Caption");

    // Machine-wide keys are another root; a read-only key refuses writes.
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(machine.KeyExists("Software\\Sdelka"));
    ASSERT_TRUE(machine.OpenKey("Software\\Sdelka", true));
    // The key is already open, so the path needs its leading backslash. Without it the name would
    // be looked up below Software\Sdelka.
    ASSERT_TRUE(machine.OpenKeyReadOnly("\\Software\\Sdelka"));
    EXPECT_THROW(machine.WriteInteger("X", 1), ERegistryException);
    // No key has been opened here, so there is nothing to write into and the call must raise an
    // exception.
    TRegistry closed;
    EXPECT_THROW(closed.WriteString("X", "y"), ERegistryException);

    // The file is an INI file with keys as sections.
    TMemIniFile raw(file.Path);
    // The section name is the root's name followed by the key path. A bool is stored as an
    // integer, in eight hex digits.
    EXPECT_EQ(raw.ReadString("HKEY_CURRENT_USER\\Software\\Sdelka\\Grid", "Visible", ""), "dword:00000001");
    EXPECT_EQ(raw.ReadString("HKEY_CURRENT_USER\\Software\\Sdelka\\Grid", "@", ""), "default value");
    EXPECT_TRUE(raw.SectionExists("HKEY_LOCAL_MACHINE\\Software\\Sdelka"));
}

TEST(Registry, RegIniFileReadsAndWritesSectionsAsSubKeys) {
    RegistryFile file;
    {
        TRegIniFile ini("Software\\Sdelka");
        ini.WriteString("TfrmMainDBGrid1", "Name", "0,64,1,1,0,7,0,0,0");
        ini.WriteInteger("TfrmMainDBGrid1", "RowHeight", 18);
        ini.WriteBool("Options", "Sound", true);
        // An empty section name means the open key itself, not a sub-key with an empty name.
        ini.WriteString("", "Top", "level");
        EXPECT_EQ(ini.CurrentPath(), "Software\\Sdelka");  // the open key is back where it was
    }
    // The first object is gone by now, so these values come from storage and not from its own
    // state.
    TRegIniFile ini("Software\\Sdelka");
    EXPECT_EQ(ini.ReadString("tfrmmaindbgrid1", "name", "?"), "0,64,1,1,0,7,0,0,0");
    EXPECT_EQ(ini.ReadInteger("TfrmMainDBGrid1", "RowHeight", 0), 18);
    EXPECT_EQ(ini.ReadString("TfrmMainDBGrid1", "RowHeight", ""), "18");  // integers are written as text
    EXPECT_TRUE(ini.ReadBool("Options", "Sound", false));
    EXPECT_EQ(ini.ReadString("", "Top", ""), "level");
    EXPECT_EQ(ini.ReadString("Nowhere", "x", "dflt"), "dflt");
    // The value exists but is a list of numbers, so reading it as an integer gives the default, as
    // with INI files.
    EXPECT_EQ(ini.ReadInteger("TfrmMainDBGrid1", "Name", -1), -1);

    TStringList list;
    ini.ReadSections(&list);
    EXPECT_EQ(ToVector(&list), (std::vector<String>{"TfrmMainDBGrid1", "Options"}));
    ini.ReadSectionValues("TfrmMainDBGrid1", &list);
    EXPECT_EQ(ToVector(&list), (std::vector<String>{"Name=0,64,1,1,0,7,0,0,0", "RowHeight=18"}));
    ini.DeleteKey("TfrmMainDBGrid1", "RowHeight");
    EXPECT_FALSE(ini.ValueExists("TfrmMainDBGrid1", "RowHeight"));
    ini.EraseSection("TfrmMainDBGrid1");
    EXPECT_FALSE(ini.SectionExists("TfrmMainDBGrid1"));
    EXPECT_TRUE(ini.SectionExists("Options"));

    // A registry integer is read through the INI calls too.
    TRegistry reg;
    // Opening without permission to create succeeds only because the Options section is still
    // there after the erase above.
    reg.OpenKey("Software\\Sdelka\\Options", false);
    reg.WriteInteger("Volume", 7);
    // ini was opened before this value was written by another object, and still has to see it.
    EXPECT_EQ(ini.ReadInteger("Options", "Volume", 0), 7);
    EXPECT_EQ(ini.ReadString("Options", "Volume", ""), "7");
}

TEST(Registry, StorageFileFollowsTheEnvironment) {
    QTemporaryDir dir;
    String path = dir.filePath("env.ini");
    // The environment holds bytes, so the path is converted to the local 8-bit encoding first.
    qputenv("SDELKA_REGISTRY_FILE", path.toLocal8Bit());
    EXPECT_EQ(TRegistry::StorageFileName(), path);
    // Removed before the next check so that the default name shows, and so that later tests in the
    // process do not inherit the variable.
    qunsetenv("SDELKA_REGISTRY_FILE");
    EXPECT_TRUE(TRegistry::StorageFileName().endsWith("/sdelka/registry.ini"));
}

// The INI file, the in-memory INI file (the grids' stored layouts) and the registry's file save
// through a symbolic link whose file is not made yet as every saver does: the file is created at the
// link's end and the link stays.
TEST(IniFiles, EachSaverCreatesTheFileAtTheEndOfALinkToNothing) {
    const std::vector<std::pair<const char*, std::function<void(const String&)>>> savers = {
        {"TIniFile", [](const String& Name) { TIniFile(Name).WriteString("Grid", "Width", "64"); }},
        {"TMemIniFile",
         [](const String& Name) {
             TMemIniFile ini(Name);
             ini.WriteString("Grid", "Width", "64");
             ini.UpdateFile();
         }},
        {"TRegistry",
         [](const String& Name) {
             TRegistry::SetStorageFileName(Name);
             // Clears the static name even when the ASSERT below returns early from the lambda.
             // reg is declared later and so is destroyed first, while the name is still set.
             struct TReset { ~TReset() { TRegistry::SetStorageFileName(String()); } } reset;
             TRegistry reg;
             ASSERT_TRUE(reg.OpenKey("Grid", true));
             reg.WriteString("Width", "64");
         }},
    };
    for (const auto& [what, save] : savers) {
        QTemporaryDir dir;
        const String link = dir.filePath("settings.ini"), target = dir.filePath("made.ini");
        // A relative target is resolved from the folder of the link, so this points to made.ini
        // beside it, which does not exist yet. The ASSERT stops the test where no link can be
        // made.
        ASSERT_EQ(::symlink("made.ini", QFile::encodeName(link).constData()), 0);
        EXPECT_NO_THROW(save(link)) << what;
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << what;
        // The content is read by the target's own name. Had the save replaced the link with a
        // plain file, made.ini would not exist and the read would be empty.
        EXPECT_TRUE(ReadFile(target).contains("64")) << what << ": " << ReadFile(target).toStdString();
        // Saved again, the file is read through the link and keeps one entry.
        EXPECT_NO_THROW(save(link)) << what;
        EXPECT_EQ(ReadFile(target).count("64"), 1) << what << ": " << ReadFile(target).toStdString();
    }
}

TEST(IniFiles, AnIniFileAndTheRegistrysFileKeepTheirOldBytesWhenTheDiskFails) {
    sdelka::test::ExpectSaverKeepsOldFile([](const String& Name) {
        TOwned<TMemIniFile> ini = NewOwned<TMemIniFile>(Name);
        // Do not shorten this text. It has to be longer than the point at which the simulated
        // fault strikes, or the save could succeed and prove nothing.
        ini->WriteString("Section", "Key", "a value long enough to pass the fault's limit");
        ini->UpdateFile();
    }, QStringLiteral("settings.ini"), 10);
    sdelka::test::ExpectSaverKeepsOldFile([](const String& Name) {
        TRegistry::SetStorageFileName(Name);
        // Clears the shared file name on every way out of the lambda, including an exception from
        // the failed save.
        struct TReset { ~TReset() { TRegistry::SetStorageFileName(String()); } } reset;
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Sdelka", true));
        reg.WriteString("Caption", "a value long enough to pass the fault's limit");
    }, QStringLiteral("registry.ini"), 10);
}
