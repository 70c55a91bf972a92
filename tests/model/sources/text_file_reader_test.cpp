#include "model/sources/text_file_reader.h"

#include "model/base/string_list.h"
#include "platform/codec.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

namespace {

using testsupport::Python;
using testsupport::ShellQuote;

using Rows = std::vector<std::vector<std::string>>;

// Splits text at a one-character separator.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == sep) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// Python's csv reader over the file: one row per record, fields separated
// by \x1f, rows by \x1e.
Rows PythonCsv(const std::string& path, char delimiter, const std::string& encoding)
{
    const std::string script = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding=sys.argv[3]) as f:
    rows = list(csv.reader(f, delimiter=sys.argv[2], quotechar='"'))
sys.stdout.write('\x1e'.join('\x1f'.join(r) for r in rows))
)";
    std::string out, err;
    EXPECT_EQ(testsupport::Run(Python() + " -c " + ShellQuote(script) + " " + ShellQuote(path) + " " +
                                   ShellQuote(std::string(1, delimiter)) + " " + encoding,
                               &out, &err),
              0)
        << err;
    Rows rows;
    if (out.empty())
        return rows;
    for (const std::string& row : Split(out, '\x1e'))
        rows.push_back(Split(row, '\x1f'));
    return rows;
}

Rows OurRows(TPlikCSV& csv)
{
    Rows rows;
    for (int64_t line = 1; line <= csv.LiczbaLinii(); ++line) {
        std::vector<std::string> row;
        for (int32_t f = 1; f <= csv.LiczbaPol(line); ++f)
            row.emplace_back(csv.PobierzPole(line, f));
        rows.push_back(row);
    }
    return rows;
}

std::string Join(const std::vector<std::string>& lines, const std::string& end, bool finalEnd)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() || finalEnd)
            out += end;
    }
    return out;
}

// Records where the dialect agrees with RFC 4180: plain and quoted fields,
// separators inside quotes, empty fields, a trailing separator, Polish text.
const std::vector<std::string> kAgreed = {
    "Nazwa;Ludnosc;Opis;Kod",
    "Łódź;670000;\"miasto; wojewódzkie\";PL-10",
    "Kutno;43000;;",
    "\"Żółć\";;\"\";x",
    "a;b;",
    ";;;",
    "Zażółć gęślą jaźń;1.5;\"ą;ę;ś\";ŻŹĆ",
};

TEST(TextFileReader, FieldsAgreeWithPythonCsvAcrossLineEndsAndEncodings)
{
    testsupport::TempDir dir;
    const struct {
        const char* name;
        const char* end;
        bool finalEnd;
        bool cp1250;
        bool bom;
    } variants[] = {
        {"crlf_cp1250", "\r\n", true, true, false},
        {"lf_cp1250", "\n", true, true, false},
        {"lf_utf8_bom", "\n", false, false, true},
        {"crlf_utf8", "\r\n", false, false, false},
    };
    Rows first;
    for (const auto& v : variants) {
        std::string text = Join(kAgreed, v.end, v.finalEnd);
        if (v.cp1250)
            text = EncodeCodePage(text, kCodePageSystem);
        if (v.bom)
            text = "\xEF\xBB\xBF" + text;
        const std::string path = dir.file(std::string(v.name) + ".csv");
        testsupport::WriteFile(path, text);

        TPlikCSV csv;
        csv.UstawKwalifikator('"');
        ASSERT_TRUE(csv.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
        EXPECT_EQ(csv.Utf8(), !v.cp1250) << v.name;
        const Rows ours = OurRows(csv);
        EXPECT_EQ(ours, PythonCsv(path, ';', v.cp1250 ? "cp1250" : "utf-8-sig")) << v.name;
        if (first.empty())
            first = ours;
        EXPECT_EQ(ours, first) << v.name << ": line ends and encodings give the same records";
    }
    ASSERT_EQ(first.size(), kAgreed.size());
    EXPECT_EQ(first[4], (std::vector<std::string>{"a", "b", ""}));

    // The same file with "," read by both with "," as the separator.
    const std::string comma = dir.file("comma.csv");
    testsupport::WriteFile(comma, "x,y,z\n1,\"2,5\",\n\"a\",b,\"c,d,e\"\n");
    TPlikCSV csv;
    csv.UstawSeparator(',');
    csv.UstawKwalifikator('"');
    ASSERT_TRUE(csv.Otworz(comma, TPlikTekstowy::kTrybOdczytuWspolnego));
    EXPECT_EQ(OurRows(csv), PythonCsv(comma, ',', "utf-8"));
}

TEST(TextFileReader, FieldsAgreeWithSqliteImport)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("t.csv");
    testsupport::WriteFile(path, "1;\"a;b\";x\r\n2;;\"y\"\r\n3;\"\";zz\r\n");
    const std::string db = dir.file("t.db");
    std::string out, err;
    ASSERT_EQ(testsupport::Run("sqlite3 " + ShellQuote(db) +
                                   " 'CREATE TABLE t(a TEXT, b TEXT, c TEXT);' '.mode csv' '.separator ;' "
                                   "'.import " +
                                   path + " t' '.mode list' '.separator \x1f \x1e' 'SELECT * FROM t;'",
                               &out, &err),
              0)
        << err;
    if (!out.empty() && out.back() == '\x1e')
        out.pop_back();
    Rows sqlite;
    for (const std::string& row : Split(out, '\x1e'))
        sqlite.push_back(Split(row, '\x1f'));
    TPlikCSV csv;
    csv.UstawKwalifikator('"');
    ASSERT_TRUE(csv.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
    EXPECT_EQ(OurRows(csv), sqlite);
}

// Where the dialect is not RFC 4180, the file's own rules hold; each case
// shows what Python's csv makes of the same text.
TEST(TextFileReader, DialectDifferencesFromRfc4180ArePinned)
{
    testsupport::TempDir dir;
    const struct {
        const char* line;
        std::vector<std::string> ours;
        std::vector<std::string> rfc;
    } cases[] = {
        // A doubled quote stays doubled: only the outer quotes go.
        {"\"a\"\"b\";c", {"a\"\"b", "c"}, {"a\"b", "c"}},
        // A quote after the first character is text and protects nothing.
        {"ab\"c;d\";e", {"ab\"c", "d\"", "e"}, {"ab\"c", "d\"", "e"}},
        // After the closing quote quoting never reopens; the outer quotes go.
        {"\"x\"y\";z", {"x\"y", "z"}, {"xy\"", "z"}},
        // A field that opens a quote and never closes it loses that quote.
        {"1;\"abc;d", {"1", "abc;d"}, {"1", "abc;d\n"}},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("d.csv");
        testsupport::WriteFile(path, std::string(c.line) + "\n");
        TPlikCSV csv;
        csv.UstawKwalifikator('"');
        ASSERT_TRUE(csv.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
        EXPECT_EQ(OurRows(csv), Rows{c.ours}) << c.line;
        EXPECT_EQ(PythonCsv(path, ';', "utf-8"), Rows{c.rfc}) << c.line;
    }

    // A line feed inside quotes ends the record here; RFC 4180 goes on.
    const std::string path = dir.file("lf.csv");
    testsupport::WriteFile(path, "\"a\nb\";c\n");
    TPlikCSV csv;
    csv.UstawKwalifikator('"');
    ASSERT_TRUE(csv.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
    EXPECT_EQ(OurRows(csv), (Rows{{"a"}, {"b\"", "c"}}));
    EXPECT_EQ(PythonCsv(path, ';', "utf-8"), (Rows{{"a\nb", "c"}}));
}

// The tokenizer gives the fields up to the last separator; a record of the
// same line also has the empty field after a final separator. Both are
// checked as they are, the record's through a file.
TEST(TextFileReader, TokenizerCases)
{
    TPlikCSV csv;
    csv.UstawKwalifikator('"');
    const struct {
        const char* line;
        std::vector<std::string> tokens;
        std::vector<std::string> fields;
    } cases[] = {
        {"a;b;", {"a", "b"}, {"a", "b", ""}},
        {"\"x;y\";z", {"x;y", "z"}, {"x;y", "z"}},
        {"\"only", {"only"}, {"only"}},
        {"mid\"dle;q", {"mid\"dle", "q"}, {"mid\"dle", "q"}},
        {"\"p\"\"q\"", {"p\"\"q"}, {"p\"\"q"}},
        // The separator went into the field: no empty one after it.
        {"\"unclosed;", {"unclosed;"}, {"unclosed;"}},
        {";", {""}, {"", ""}},
        {"\"", {""}, {""}},
    };
    std::string plik;
    for (const auto& c : cases) {
        std::vector<std::string> tokens;
        int32_t pos = 1;
        std::string f;
        while (csv.NastepnePole(c.line, pos, f))
            tokens.push_back(f);
        EXPECT_EQ(tokens, c.tokens) << c.line;
        plik += std::string(c.line) + "\n";
    }
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("cases.csv"), plik);
    TPlikCSV rekordy;
    rekordy.UstawKwalifikator('"');
    ASSERT_TRUE(rekordy.Otworz(dir.file("cases.csv"), TPlikTekstowy::kTrybOdczytuWspolnego));
    const Rows wiersze = OurRows(rekordy);
    ASSERT_EQ(wiersze.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(wiersze[i], cases[i].fields) << cases[i].line;
    int32_t pos = 0;
    std::string f = "x";
    EXPECT_FALSE(csv.NastepnePole("a;b", pos, f));
    EXPECT_EQ(f, "");
    pos = 4;
    EXPECT_FALSE(csv.NastepnePole("a;b", pos, f));
    pos = 1;
    EXPECT_FALSE(csv.NastepnePole("", pos, f));

    // Without a qualifier quotes are plain text.
    TPlikCSV plain;
    pos = 1;
    ASSERT_TRUE(plain.NastepnePole("\"a;b\"", pos, f));
    EXPECT_EQ(f, "\"a");
}

TEST(TextFileReader, LinesIndexAndOpenRules)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("a.txt");
    testsupport::WriteFile(path, "one\ntwo\r\n\nfour");
    TPlikCSV csv;
    ASSERT_TRUE(csv.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
    EXPECT_EQ(csv.LiczbaLinii(), 4); // no final line feed: line feeds + 1
    EXPECT_EQ(csv.PobierzLinie(1), "one");
    EXPECT_EQ(csv.PobierzLinie(2), "two");
    EXPECT_EQ(csv.PobierzLinie(3), "");
    EXPECT_EQ(csv.PobierzLinie(4), "four");
    EXPECT_EQ(csv.PobierzLinie(0), "");
    EXPECT_EQ(csv.PobierzLinie(5), "");
    EXPECT_EQ(csv.PobierzLinie(-1), "");
    TStringList names;
    csv.NazwyPol(names);
    EXPECT_EQ(names.Lines(), std::vector<std::string>{"one"});
    EXPECT_EQ(csv.LiczbaPol(3), 0);
    EXPECT_EQ(csv.PobierzPole(1, 2), "");

    // Reopening an unchanged file keeps its index; a changed one is read
    // again (the old offsets would read garbled values).
    const int indexed = csv.LiczbaIndeksowan();
    ASSERT_TRUE(csv.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
    EXPECT_EQ(csv.LiczbaIndeksowan(), indexed);
    testsupport::WriteFile(path, "longer first line\nx\n");
    ASSERT_TRUE(csv.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
    EXPECT_EQ(csv.LiczbaIndeksowan(), indexed + 1);
    EXPECT_EQ(csv.LiczbaLinii(), 2);
    EXPECT_EQ(csv.PobierzLinie(2), "x");

    // Missing files: the mode and the reason are said in words.
    const std::string missing = dir.file("missing.csv");
    try {
        csv.Otworz(missing, TPlikTekstowy::kTrybZamkniety);
        ADD_FAILURE() << "opened a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Błąd otwarcia pliku \"" + missing + "\" do odczytu i zapisu.\nPlik nie istnieje.");
    }
    EXPECT_FALSE(csv.Otwarty());
    EXPECT_EQ(csv.LiczbaLinii(), 0);
    EXPECT_EQ(csv.Tryb(), TPlikTekstowy::kTrybZamkniety);
    EXPECT_EQ(csv.PobierzLinie(1), "");
    // The create mode refuses an existing file and leaves it as it was.
    try {
        csv.Otworz(path, TPlikTekstowy::kTrybTworzenia);
        ADD_FAILURE() << "created over an existing file";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Błąd otwarcia pliku \"" + path + "\" do utworzenia.\nPlik już istnieje.");
    }
    EXPECT_EQ(testsupport::ReadFile(path), "longer first line\nx\n");
    // and makes a new, empty one.
    const std::string made = dir.file("new.csv");
    ASSERT_TRUE(csv.Otworz(made, TPlikTekstowy::kTrybTworzenia));
    EXPECT_EQ(csv.LiczbaLinii(), 0);
    csv.Zamknij();

    // A file that is read-only on disk opens for reading.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    TPlikTXT txt;
    ASSERT_TRUE(txt.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
    EXPECT_EQ(txt.PobierzLinie(1), "longer first line");
}

TEST(TextFileReader, IndexIsTheSameForEveryBufferSize)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("b.csv");
    std::string text = "\xEF\xBB\xBF";
    for (int i = 0; i < 60; ++i)
        text += "wiersz " + std::to_string(i) + ";Łąka" + std::string(size_t(i % 7), 'x') + (i % 3 ? "\r\n" : "\n");
    text += "\r\r";
    testsupport::WriteFile(path, text);
    TPlikCSV reference;
    ASSERT_TRUE(reference.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
    ASSERT_EQ(reference.LiczbaLinii(), 60); // the trailing CRs make no line
    EXPECT_EQ(reference.PobierzLinie(1), "wiersz 0;Łąka");
    for (const int32_t size : {1, 2, 3, 5, 7, 13, 64, 4096}) {
        TPlikCSV csv;
        csv.UstawRozmiarBufora(size);
        ASSERT_TRUE(csv.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
        ASSERT_EQ(csv.LiczbaLinii(), 60) << size;
        EXPECT_TRUE(csv.Utf8());
        // Forwards, backwards, and repeated: the read-ahead block and the
        // cached line give the same texts.
        for (int64_t line = 1; line <= 60; ++line)
            EXPECT_EQ(csv.PobierzLinie(line), reference.PobierzLinie(line)) << size << " " << line;
        for (int64_t line = 60; line >= 1; line -= 7) {
            EXPECT_EQ(csv.PobierzPole(line, 2), reference.PobierzPole(line, 2)) << size << " " << line;
            EXPECT_EQ(csv.PobierzPole(line, 1), reference.PobierzPole(line, 1));
        }
    }
}

// The fast split cuts the file's bytes and decodes a field when it is read;
// it must give the fields of the plain split, which decodes the line first,
// for every encoding, block size and order of reading.
TEST(TextFileReader, FastSplitGivesThePlainSplitsFields)
{
    const std::vector<std::string> lines = {
        "Nazwa;Ludność;Opis",
        "Łódź;670000;\"miasto; wojewódzkie\"",
        "a\rb;\r\"x;y\";z", // carriage returns inside the line
        "\"niezamknięty; cudzysłów",
        "ą;ę;",
        "",
        ";;;",
        "\"Żółć\"\"x\";\"\";\"ś\"ć;koniec",
        "zwykły tekst bez separatora",
        "Zażółć gęślą jaźń;1.5;\"ą;ę;ś\";ŻŹĆ\r",
    };
    testsupport::TempDir dir;
    for (const bool utf8 : {true, false}) {
        const std::string path = dir.file(utf8 ? "u.csv" : "c.csv");
        const std::string text = Join(lines, "\r\n", false);
        testsupport::WriteFile(path, utf8 ? text : EncodeCodePage(text, kCodePageSystem));
        for (const char separator : {';', ' '})
            for (const int32_t size : {1, 7, 4096}) {
                TPlikCSV plain, fast;
                for (TPlikCSV* csv : {&plain, &fast}) {
                    csv->UstawRozmiarBufora(size);
                    csv->UstawSeparator(separator);
                    csv->UstawKwalifikator('"');
                    ASSERT_TRUE(csv->Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
                }
                plain.UstawSzybkiPodzial(false);
                ASSERT_EQ(fast.Utf8(), utf8);
                const std::string where =
                    std::string(utf8 ? "UTF-8" : "CP1250") + " '" + separator + "' " + std::to_string(size);
                EXPECT_EQ(OurRows(fast), OurRows(plain)) << where;
                // Fields read backwards, with the line read between them:
                // each view stays valid until another line is read.
                for (int64_t line = plain.LiczbaLinii(); line >= 1; --line) {
                    const int32_t count = fast.LiczbaPol(line);
                    ASSERT_EQ(count, plain.LiczbaPol(line)) << where << " " << line;
                    std::vector<std::string_view> views;
                    for (int32_t f = count; f >= 1; --f) {
                        views.push_back(fast.PobierzPole(line, f));
                        if (f == 2) {
                            EXPECT_EQ(fast.PobierzLinie(line), plain.PobierzLinie(line));
                        }
                    }
                    for (int32_t f = count; f >= 1; --f)
                        EXPECT_EQ(views[size_t(count - f)], plain.PobierzPole(line, f)) << where << " " << line;
                }
            }
    }
}

// Lines of every length with separators, qualifiers, carriage returns and
// letters past ASCII at every place, so that each falls on and beside the
// steps of the fast cut (16 and 64 bytes).
TEST(TextFileReader, FastSplitGivesThePlainSplitsFieldsOnRandomLines)
{
    const std::vector<std::string> pieces = {";", "\"", "a", "ą", "Ż", " ", "xyz", "\r", ";;", "\"\""};
    std::mt19937 random(31);
    std::vector<std::string> lines;
    for (size_t length = 0; lines.size() < 400; length = (length + 7) % 190) {
        std::string line;
        while (line.size() < length)
            line += pieces[random() % (random() % 4 == 0 ? pieces.size() : 6)];
        lines.push_back(line);
    }
    testsupport::TempDir dir;
    for (const bool utf8 : {true, false}) {
        const std::string path = dir.file(utf8 ? "u.csv" : "c.csv");
        const std::string text = Join(lines, "\n", true);
        testsupport::WriteFile(path, utf8 ? text : EncodeCodePage(text, kCodePageSystem));
        for (const char qualifier : {'"', '\0', ';'}) {
            TPlikCSV plain, fast;
            for (TPlikCSV* csv : {&plain, &fast}) {
                csv->UstawKwalifikator(qualifier);
                ASSERT_TRUE(csv->Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
            }
            plain.UstawSzybkiPodzial(false);
            EXPECT_EQ(OurRows(fast), OurRows(plain)) << (utf8 ? "UTF-8 " : "CP1250 ") << int(qualifier);
        }
    }
}

// Whole files of the awkward kinds, read with every small piece size so that
// a carriage return, a line feed or a letter falls at every place of a piece
// and of the eight-byte steps: the fast split must give the plain split's
// fields, and a line's text must be the codec's decoding of its bytes
// without carriage returns.
TEST(TextFileReader, FastSplitGivesThePlainSplitsFieldsOnAwkwardFiles)
{
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        if (b != '\n' && b != '\r')
            everyByte += char(b);
    std::string endless;
    while (endless.size() < 70000)
        endless += "\"ą;b\";c\"\"d;;" + std::string(endless.size() % 97, 'x');
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"quotes", "\"a;b\";\"\"\"x\";\"ć\"\"d\"\r\n\"\";\"\"\"\";\"q\r\n"},
        {"crlf and lf", "a;b\r\nć;d\n\r\n;\r\r\n\"x\r\";y\r\n"},
        // A carriage return before other bytes of a line, at a field's edge
        // and before a qualifier, where cutting the bytes would differ.
        {"stray cr", "a;b\r\n;\r\"x;y\";\r\n\"p\"\r;q\rr\r\r\n\rs;t"},
        // The only such one, so that finding it rests on looking past the
        // end of the piece that holds it.
        {"one stray cr", "a;b\n;\r\"x;y\";z\n"},
        {"cr only", "a;\"b\r;c\"\rd;e\r"},
        {"nul", std::string("a\0;\"\0;\"\n\0\0;ł\0\n", 15)},
        {"invalid utf-8", "Zo\xC5\xBC;\xC5;\"\xE2\x82;x\"\n\xF0\x9F\x98\n\xB9\xEA;\xFF\xFE\n"},
        {"every byte", everyByte + "\n;" + everyByte + ";\"" + everyByte.substr(1) + "\"\n"},
        {"every byte and cr", everyByte.substr(0, 100) + "\r" + everyByte.substr(100) + "\n"},
        {"endless", endless},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("f.csv");
        testsupport::WriteFile(path, c.bytes);
        for (int32_t size = 1; size <= 17; size += c.bytes.size() > 1000 ? 16 : 1) {
            TPlikCSV plain, fast;
            for (TPlikCSV* csv : {&plain, &fast}) {
                csv->UstawRozmiarBufora(size);
                csv->UstawKwalifikator('"');
                ASSERT_TRUE(csv->Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
            }
            plain.UstawSzybkiPodzial(false);
            const std::string where = std::string(c.name) + " " + std::to_string(size);
            EXPECT_EQ(OurRows(fast), OurRows(plain)) << where;
            size_t from = 0;
            for (int64_t line = 1; line <= fast.LiczbaLinii(); ++line) {
                const size_t feed = std::min(c.bytes.find('\n', from), c.bytes.size());
                std::string bytes = c.bytes.substr(from, feed - from);
                from = feed + 1;
                std::erase(bytes, '\r');
                EXPECT_EQ(fast.PobierzLinie(line), fast.Utf8() ? bytes : DecodeCodePage(bytes, kCodePageSystem))
                    << where << " " << line;
            }
        }
    }
}

TEST(TextFileReader, EncodingDecidedOncePerFile)
{
    testsupport::TempDir dir;
    const struct {
        std::string bytes;
        bool utf8;
        std::string line1;
    } cases[] = {
        {"Łódź;Kraków\n", true, "Łódź;Kraków"},
        {"\xEF\xBB\xBFŁódź\n", true, "Łódź"},
        {EncodeCodePage("Łódź;Kraków\n", kCodePageSystem), false, "Łódź;Kraków"},
        // One invalid sequence late in the file makes it all CP1250.
        {"Zo\xC5\xBC\n" + std::string(3000, 'a') + "\xB9\n", false, "Zo\xC5\xBC"},
        {"ab\xE2\x82", false, "ab\xC3\xA2\xE2\x80\x9A"}, // an unfinished sequence at the end
        {"plain ascii", true, "plain ascii"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("e.txt");
        testsupport::WriteFile(path, c.bytes);
        TPlikTXT txt;
        txt.UstawRozmiarBufora(512);
        ASSERT_TRUE(txt.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
        EXPECT_EQ(txt.Utf8(), c.utf8) << c.line1;
        const std::string expected =
            c.utf8 ? c.line1 : DecodeCodePage(std::string(c.bytes.substr(0, c.bytes.find('\n'))), kCodePageSystem);
        EXPECT_EQ(txt.PobierzLinie(1), expected);
    }
    // Fixed-width positions and widths count characters.
    const std::string path = dir.file("w.txt");
    testsupport::WriteFile(path, EncodeCodePage("ŁódźAB12\n", kCodePageSystem));
    TPlikTXT txt;
    ASSERT_TRUE(txt.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego));
    EXPECT_EQ(txt.PobierzFragment(1, 0, 4), "Łódź");
    EXPECT_EQ(txt.PobierzFragment(1, 4, 2), "AB");
    EXPECT_EQ(txt.PobierzFragment(1, 6, 100), "12");
    EXPECT_EQ(txt.PobierzFragment(1, 1, 1), "ó");
    EXPECT_EQ(txt.PobierzFragment(1, 8, 1), "");
    EXPECT_EQ(txt.PobierzFragment(1, -1, 3), "");
    EXPECT_EQ(txt.PobierzFragment(1, 0, -3), "");
    EXPECT_EQ(txt.PobierzFragment(1, 2147483647, 2147483647), "");
    EXPECT_EQ(txt.PobierzFragment(2, 0, 1), "");
}

TEST(TextFileReader, BadInputGivesEmptyTextsOrTheClearError)
{
    testsupport::TempDir dir;
    std::mt19937 random(7);
    std::string binary;
    for (int i = 0; i < 20000; ++i)
        binary += char(random() & 0xFF);
    const std::string endless(100000, 'q');
    const struct {
        const char* name;
        std::string bytes;
        int64_t lines;
    } cases[] = {
        {"binary", binary, -1},  {"nul", std::string("a\0b;c\0\nd\0", 9), 2},
        {"endless", endless, 1}, {"cr_only", "a\rb\rc\r", 1},
        {"empty", "", 0},        {"only_lf", "\n\n", 2},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        testsupport::WriteFile(path, c.bytes);
        TPlikCSV csv;
        csv.UstawKwalifikator('"');
        ASSERT_TRUE(csv.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego)) << c.name;
        if (c.lines >= 0) {
            EXPECT_EQ(csv.LiczbaLinii(), c.lines) << c.name;
        }
        // Every read in and out of range; the sanitizers catch a read past
        // the data.
        for (int64_t line = 0; line <= csv.LiczbaLinii() + 1; ++line) {
            // A decoded byte takes at most three bytes of UTF-8.
            EXPECT_LE(csv.PobierzLinie(line).size(), 3 * c.bytes.size()) << c.name;
            for (int32_t f = 0; f <= csv.LiczbaPol(line) + 1; ++f)
                EXPECT_LE(csv.PobierzPole(line, f).size(), 3 * c.bytes.size());
            EXPECT_LE(csv.PobierzFragment(line, 3, 5).size(), 15u);
        }
        EXPECT_EQ(testsupport::ReadFile(path), c.bytes) << c.name << ": nothing is written";
    }
    TPlikTXT endlessReader;
    ASSERT_TRUE(endlessReader.Otworz(dir.file("endless"), TPlikTekstowy::kTrybOdczytuWspolnego));
    EXPECT_EQ(endlessReader.PobierzLinie(1), endless);
    TPlikTXT crOnly;
    ASSERT_TRUE(crOnly.Otworz(dir.file("cr_only"), TPlikTekstowy::kTrybOdczytuWspolnego));
    EXPECT_EQ(crOnly.PobierzLinie(1), "abc");
    TPlikCSV nul;
    ASSERT_TRUE(nul.Otworz(dir.file("nul"), TPlikTekstowy::kTrybOdczytuWspolnego));
    EXPECT_EQ(nul.PobierzPole(1, 2), std::string("c\0", 2));

    // More lines than a record number holds: refused with a clear error
    // (the limit is lowered here; a real such file would be tens of GiB).
    const std::string many = dir.file("many");
    testsupport::WriteFile(many, "1\n2\n3\n4\n");
    TPlikCSV limited;
    limited.UstawLimitLinii(3);
    try {
        limited.Otworz(many, TPlikTekstowy::kTrybOdczytuWspolnego);
        ADD_FAILURE() << "opened a file with too many lines";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Błąd otwarcia pliku \"" + many + "\" do odczytu.\nPlik ma więcej linii niż 3.");
    }
    EXPECT_FALSE(limited.Otwarty());
    limited.UstawLimitLinii(4);
    EXPECT_TRUE(limited.Otworz(many, TPlikTekstowy::kTrybOdczytuWspolnego));

    // A folder is no file.
    TPlikCSV folder;
    EXPECT_THROW(folder.Otworz(dir.path().string(), TPlikTekstowy::kTrybOdczytuWspolnego), std::runtime_error);
}

} // namespace
