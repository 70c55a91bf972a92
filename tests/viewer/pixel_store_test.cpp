// The tiled raster store: its templates, dialects and connection texts as
// tables, its cells and cache, and whole exports into SQLite over ODBC and a
// throwaway PostgreSQL server, judged by the sqlite3 CLI, psql and GDAL.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/odbc/connection_text.h"
#include "kernel/drawing_fixture.h"
#include "kernel/gdi.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_paths.h"
#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/password_list.h"
#include "kernel/odbc/shared_connections.h"
#include "kernel/odbc/sql_dialect.h"
#include "platform/errors.h"
#include "platform/ini_reader.h"
#include "platform/program_folder.h"
#include "harness/postgres_server.h"
#include "support/test_support.h"
#include "viewer/image_export.h"
#include "viewer/pixel_store_odbc.h"
#include "viewer/viewer.h"

namespace {

using testsupport::ShellQuote;

// Runs a command and returns its standard output. A nonzero exit code is reported with the command
// and its error text, but the test goes on with whatever output there was.
std::string Sh(const std::string& command)
{
    std::string out, err;
    const int rc = testsupport::Run(command, &out, &err);
    EXPECT_EQ(rc, 0) << command << "\n" << err;
    return out;
}

// Queries the database from a separate process, so it sees what has been committed to the file and
// not what a store holds in memory. Both arguments are quoted for the shell because paths and
// statements contain blanks and quotes.
std::string Sqlite(const std::string& db, const std::string& sql)
{
    return Sh("sqlite3 " + ShellQuote(db) + " " + ShellQuote(sql));
}

// ---- Tables ------------------------------------------------------------------

TEST(PixelStoreText, TemplatesExpandTokenByToken)
{
    // EMPTY is listed with an empty value and UNKNOWN is not listed at all: the first expands to
    // nothing, the second to its own name.
    const TGIS_StorageLines lines = {{"DOUBLE", "DOUBLE PRECISION"}, {"ONE", "1"}, {"EMPTY", ""}};
    // A name runs up to "#>", so a single '#' inside it belongs to the name, as in "<#A#B#>". Text
    // that ends inside a token loses the token but keeps what came before it.
    const std::pair<const char*, const char*> cases[] = {
        {"a <#DOUBLE#> b", "a DOUBLE PRECISION b"},
        {"<#ONE#>", "1"},
        {"<#UNKNOWN#>", "UNKNOWN"},
        {"x<#EMPTY#>y", "xy"},
        {"a < b <= c", "a < b <= c"}, // a lone '<' stays
        {"<<#ONE#>", "<<#ONE#>"},     // '<' then "<#": the second '<' is copied with its follower
        {"a<#ONE#", "a"},             // unfinished: dropped
        {"a<#ONE", "a"},
        {"<#A#B#>", "A#B"},
        {"<##>", ""},
        {"<", ""},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(GisExpandTemplate(text, &lines), expected) << text;
    // Without a list the callback answers.
    EXPECT_EQ(GisExpandTemplate("pwd=<#PWD#>;", nullptr, [](const std::string& n) { return "[" + n + "]"; }),
              "pwd=[PWD];");
    // With neither a list nor a callback a token expands to nothing, unlike a name that a given
    // list does not know.
    EXPECT_EQ(GisExpandTemplate("pwd=<#PWD#>;", nullptr), "pwd=;");
}

TEST(PixelStoreText, DialectsBuiltInAndOverridden)
{
    testsupport::TempDir dir;
    SetProgramFolder(dir.path().string());
    // Puts the program folder back however the test ends, since FAIL returns from the function at
    // once. It is declared after dir and therefore destroyed before the folder is removed.
    struct Reset {
        ~Reset() { SetProgramFolder(""); }
    } reset;
    // PostgreSQL has a system column called xmin, so the extent columns need other names there.
    // The dialect itself is found without regard to case.
    EXPECT_EQ(GisStorageValue(GisSqlDialect("postgresql"), "XMIN"), "_XMIN");
    EXPECT_EQ(GisStorageValue(GisSqlDialect("DB2"), "orvGISPixelStore2"), "orvGISPS2");
    EXPECT_EQ(GisStorageValue(GisSqlDialect("INTERBASE"), "AS"), " ");
    EXPECT_EQ(GisStorageValue(GisSqlDialect("MSJET"), "VARCHAR(2048)"), "MEMO");
    for (const char* name :
         {"MSJET", "MSSQL", "INTERBASE", "MYSQL", "DB2", "ORACLE", "ADVANTAGE", "SAPDB", "POSTGRESQL", "SQLITE"})
        EXPECT_EQ(GisStorageValue(GisSqlDialect(name), "ENGINE"), name);
    try {
        GisSqlDialect("NOSUCH");
        FAIL() << "an unknown dialect is refused";
    } catch (const EGIS_Exception& e) {
        // The whole message is compared, code number included, so rewording it breaks this test.
        EXPECT_STREQ(e.what(), "0146 Unsupported dialect NOSUCH");
    }
    // An override file in the program's folder wins, also over a built-in name.
    testsupport::WriteFile(dir.file("MYDB"), "ENGINE=MYDB\r\nDOUBLE=FLOAT8\r\n");
    testsupport::WriteFile(dir.file("ORACLE"), "ENGINE=OWN\n");
    // The file is written with CRLF line ends, and the value must come back without the carriage
    // return.
    EXPECT_EQ(GisStorageValue(GisSqlDialect("MYDB"), "DOUBLE"), "FLOAT8");
    EXPECT_EQ(GisStorageValue(GisSqlDialect("ORACLE"), "ENGINE"), "OWN");
    // Only a plain name is looked up: no path leaves the dialect folders.
    std::filesystem::create_directories(dir.path() / "sub");
    // The file really exists, so a refusal below comes from the form of the name and not from a
    // failed lookup.
    testsupport::WriteFile(dir.file("sub/X"), "ENGINE=X\n");
    // The first three names would each lead to an existing file if they were joined to the folder
    // as paths. An empty result from GisReadOverrideFile means that no override was found, after
    // which GisSqlDialect has no built-in dialect of that name either and throws.
    for (const std::string& name : std::vector<std::string>{"sub/X", "../" + dir.path().filename().string() + "/MYDB",
                                                            dir.file("MYDB"), "..", "sub\\X"}) {
        EXPECT_EQ(GisReadOverrideFile("SQLDialect", name), "") << name;
        EXPECT_THROW(GisSqlDialect(name), EGIS_Exception) << name;
    }
}

TEST(PixelStoreText, SafeIdentifiersAndNames)
{
    // A few odd characters are replaced by '_' and letters are raised to upper case. When too much
    // would be replaced, or the name begins with a digit, the given prefix and a generated ending
    // are used instead, so only the first five characters can be compared.
    EXPECT_EQ(GisSafeIdentifier("map", "NAME"), "MAP");
    EXPECT_EQ(GisSafeIdentifier("mapa 2026", "NAME"), "MAPA_2026");
    EXPECT_EQ(GisSafeIdentifier("Łódź", "NAME").substr(0, 5), "NAME_"); // three of four replaced
    EXPECT_EQ(GisSafeIdentifier("", "NAME").substr(0, 5), "NAME_");
    EXPECT_EQ(GisSafeIdentifier("9abc", "NAME").substr(0, 5), "NAME_"); // one of four, at the start
    // The limit passed below is 9 characters, so the ten letters of the last name are too many.
    // Names must start with a letter: a leading digit or underscore is refused, while both are
    // accepted further on.
    const std::pair<const char*, bool> names[] = {{"MAP", true},        {"map_1", true},      {"1MAP", false},
                                                  {"MA'P", false},      {"", false},          {"_MAP", false},
                                                  {"A\"; DROP", false}, {"ABCDEFGHIJ", false}};
    for (auto [name, safe] : names)
        EXPECT_EQ(GisIsSafeSqlName(name, 9), safe) << name;
}

TEST(PixelStoreText, ConnectionTextsBecomeOdbc)
{
    // Keys that only ADO understands, such as Provider, are dropped and the others renamed to
    // their ODBC forms. A value is put in braces only when it needs them: {PostgreSQL Unicode}
    // loses its braces, while the quoted 'p;w' becomes {p;w}. Unquoted, the same password ends at
    // its ';' and only "p" is left. A relative SQLite file is joined to the folder given as second
    // argument, an absolute one is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"Provider=MSDASQL.1;Persist Security Info=False;DSN=Mapy;UID=jan", "DSN=Mapy;UID=jan;"},
        {"Provider=MSDASQL;Extended Properties=\"DSN=Mapy;PWD={a;b}\"", "DSN=Mapy;PWD={a;b};"},
        {"\"Driver=SQLite3;Database=map.sqlite\"", "Driver=SQLite3;Database=/data/map.sqlite;"},
        {"Driver=SQLite3;Database=/abs/x.sqlite", "Driver=SQLite3;Database=/abs/x.sqlite;"},
        {"Driver={PostgreSQL Unicode};Database=map", "Driver=PostgreSQL Unicode;Database=map;"},
        {"Provider=SQLOLEDB.1;Data Source=srv\\SQL;Initial Catalog=GIS;User ID=sa;Password=p;w",
         "Driver=FreeTDS;Server=srv\\SQL;Database=GIS;UID=sa;PWD=p;"},
        {"Provider=SQLNCLI10;Data Source=srv;Initial Catalog=GIS;Password='p;w'",
         "Driver=FreeTDS;Server=srv;Database=GIS;PWD={p;w};"},
    };
    for (const auto& [ado, odbc] : cases)
        EXPECT_EQ(GisAdoToOdbc(ado, "/data"), odbc) << ado;
    // Nothing after a NUL reaches the driver.
    EXPECT_EQ(GisAdoToOdbc(std::string("Provider=MSDASQL;DSN=Mapy\0;DSN=Inne;PWD=x", 41), ""), "DSN=Mapy;");
    // Each pair holds a text and the exact message it must raise. Most of the texts contain a
    // password, and the messages name at most the provider or the kind of mistake.
    const std::pair<std::string, std::string> refused[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb", "0145 Unsupported feature Access database (0)"},
        {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=a.accdb;Jet OLEDB:Database Password=secret",
         "0145 Unsupported feature Access database (0)"},
        {"Provider=OraOLEDB.Oracle;Password=secret", "0145 Unsupported feature OLE DB provider OraOLEDB.Oracle (0)"},
        // A ';' missing after the provider: its first word at most, and not
        // another provider taken with the password dropped.
        {"Provider=OraOLEDB.Oracle Password=secret;User ID=scott;Data Source=db",
         "0110 Invalid parameter \"Provider OraOLEDB.Oracle\""},
        {"Provider=SQLOLEDB.1,Password=secret;User ID=sa;Data Source=srv",
         "0110 Invalid parameter \"Provider SQLOLEDB.1\""},
        // A brace or quote that is not closed is no value swallowing the rest.
        {"Provider=MSDASQL;DSN=x;PWD={secret;UID=u",
         "0110 Invalid parameter \"connection text: a value in braces or quotes is not closed\""},
        {"Provider=SQLNCLI10;Data Source=srv;Password='secret",
         "0110 Invalid parameter \"connection text: a value in braces or quotes is not closed\""},
    };
    for (const auto& [ado, message] : refused) {
        try {
            GisAdoToOdbc(ado, "/data");
            // ADD_FAILURE records the case and lets the loop go on, where FAIL would leave the
            // test and hide the remaining cases.
            ADD_FAILURE() << ado;
        } catch (const EGIS_Exception& e) {
            EXPECT_EQ(std::string(e.what()), message);
            // Checked apart from the exact message, so that a later change to the expected texts
            // cannot let the password slip in unnoticed.
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
        }
    }
    // The dbExpress parameters arrive as separate pairs and not as one text, but a relative
    // database file is resolved against the folder in the same way. A driver that has no ODBC
    // counterpart here throws.
    EXPECT_EQ(GisDbxToOdbc("Sqlite", {{"Database", "m.db"}}, "/data"), "Driver=SQLite3;Database=/data/m.db;");
    EXPECT_EQ(GisDbxToOdbc("PostgreSQL", {{"HostName", "/run/pg"}, {"Database", "gis"}, {"User_Name", "u"}}, ""),
              "Driver=PostgreSQL Unicode;Server=/run/pg;Database=gis;UID=u;");
    EXPECT_THROW(GisDbxToOdbc("Oracle", {}, ""), EGIS_Exception);
}

TEST(PixelStoreCells, CacheKeepsTheFifteenLastUsed)
{
    // Cells are keyed by level, column and row, and the least recently used one makes room for a
    // new one. The loop fills the cache exactly to its limit of 15 with columns 0 to 14.
    T_lruList cache;
    for (int i = 0; i < 15; ++i)
        cache.Store(1, i, 0, QByteArray(1, char('a' + i)));
    // A lookup counts as a use. Without it cell 0 would be the oldest and the next Store would
    // drop it instead of cell 1.
    ASSERT_NE(cache.Find(1, 0, 0), nullptr); // cell 0 is now the most recent
    cache.Store(1, 15, 0, "p");              // the 16th drops the least recent: cell 1
    EXPECT_EQ(cache.Count(), 15u);
    EXPECT_EQ(cache.Find(1, 1, 0), nullptr);
    EXPECT_NE(cache.Find(1, 0, 0), nullptr);
    cache.Store(1, 0, 0, "new"); // a present cell is replaced, not added
    EXPECT_EQ(cache.Count(), 15u);
    EXPECT_EQ(cache.Find(1, 0, 0)->Content, "new");
    // Column and row match a stored cell but the level does not, so the level must be part of the
    // key.
    EXPECT_EQ(cache.Find(2, 0, 0), nullptr);
}

// Gives each channel a pattern of its own, so that swapped channels, a flipped image or shifted
// rows change the result. Red wraps about every 37 columns, which puts sharp edges in the way of
// the lossy formats.
QImage Pattern()
{
    QImage image(512, 512, QImage::Format_RGB888);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, ((x + y) / 4) & 255));
    return image;
}

// Returns the largest difference in a single channel. The loop runs over the size of a, so b must
// be at least as large.
int MaxDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// Peak signal-to-noise ratio in dB over the three colour channels, where higher means more alike.
// Sizes that differ or a null image give 0, which fails any threshold used here.
double Psnr(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += double(d) * d;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    // Identical images have a zero error and would divide by zero, so they get the fixed value 99.
    // For scale, a difference of 8 in each channel gives a mean square of 64 and 10 * log10(65025
    // / 64), about 30 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(PixelStoreCells, EveryImageTypeRoundTrips)
{
    drawingtest::EnsureGui();
    TGIS_PixelStoreCell2 cell;
    cell.Bitmap = Pattern();
    // The values are multiples of a quarter and small enough for a float to hold exactly, so the
    // grid can be compared for equality after the round trip. One value in seven is no-data, which
    // mixes both kinds throughout the cell.
    cell.Grid.resize(512 * 512);
    for (size_t i = 0; i < cell.Grid.size(); ++i)
        cell.Grid[i] = i % 7 == 0 ? GIS_PIXELSTORE_NODATA : float(i) * 0.25f - 1000;
    struct Case {
        int type;
        // The two lossless types have to reach the value for identical images. JPEG loses detail
        // at the sharp edges, and the 8-bit PNG has to squeeze the pattern into at most 256
        // colours.
        double psnr; // at least, in dB; 99 is exact
    } cases[] = {{gisPixelStoreBmp, 99}, {gisPixelStorePng24, 99}, {gisPixelStoreJpeg, 25}, {gisPixelStorePng8, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QByteArray blob = GisEncodePixelStoreCell(cell, c.type, 90);
        // Stops here on an empty blob, since decoding it would only add errors that follow from
        // the first.
        ASSERT_FALSE(blob.isEmpty());
        TGIS_PixelStoreCell2 back;
        GisDecodePixelStoreCell(blob, c.type, back, "cell");
        EXPECT_GE(
            Psnr(back.Bitmap.convertToFormat(QImage::Format_RGB32), cell.Bitmap.convertToFormat(QImage::Format_RGB32)),
            c.psnr);
        // Trailing bytes, as older stores wrote one zero more, change nothing.
        TGIS_PixelStoreCell2 padded;
        GisDecodePixelStoreCell(blob + QByteArray(1, '\0'), c.type, padded, "cell");
        EXPECT_EQ(padded.Bitmap, back.Bitmap);
    }
    {
        // The grey and one-bit types cannot give the colours back, so only their nature is
        // checked: equal channels for grey, pure black or white for one bit.
        TGIS_PixelStoreCell2 back;
        GisDecodePixelStoreCell(GisEncodePixelStoreCell(cell, gisPixelStoreJpegGrey, 90), gisPixelStoreJpegGrey, back,
                                "cell");
        const QRgb p = back.Bitmap.pixel(100, 50);
        EXPECT_EQ(qRed(p), qGreen(p));
        EXPECT_EQ(qGreen(p), qBlue(p));
        GisDecodePixelStoreCell(GisEncodePixelStoreCell(cell, gisPixelStorePng1, 90), gisPixelStorePng1, back, "cell");
        for (int x = 0; x < 512; x += 37) {
            const QRgb q = back.Bitmap.pixel(x, 200);
            EXPECT_TRUE(q == qRgb(0, 0, 0) || q == qRgb(255, 255, 255));
        }
    }
    {
        const QByteArray blob = GisEncodePixelStoreCell(cell, gisPixelStoreGrid, 90);
        TGIS_PixelStoreCell2 back;
        // The grid blob also gets a stray zero byte at its end, which must not count as data.
        GisDecodePixelStoreCell(blob + QByteArray(1, '\0'), gisPixelStoreGrid, back, "cell");
        EXPECT_EQ(back.Grid, cell.Grid);
    }
}

TEST(PixelStoreCells, BadBlobsNameTheCellAndLargeImagesAreClipped)
{
    drawingtest::EnsureGui();
    TGIS_PixelStoreCell2 cell;
    // The caller supplies this text, and the decoder has to repeat it in its message so that a
    // damaged cell can be found in the store.
    const std::string name = "MAP cell level 2 column 3 row 4";
    for (int type : {gisPixelStoreBmp, gisPixelStoreJpeg, gisPixelStorePng24, gisPixelStoreGrid}) {
        try {
            GisDecodePixelStoreCell("not an image at all", type, cell, name);
            ADD_FAILURE() << type;
        } catch (const EGIS_Exception& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
    // A grid stream of the wrong shape.
    std::vector<float> grid(512 * 512, 1.0f);
    QByteArray raw = GisGridCellBytes(grid);
    // 512 is 0x0200 and 256 is 0x0100, so changing this one byte from 2 to 1 halves the row count
    // while the values behind it stay complete.
    raw[5] = 1; // 256 rows
    TGIS_PixelStoreCell2 wrong;
    // The raw bytes go in through Stream, because encoding from Grid would write a correct header
    // again.
    wrong.Stream = raw;
    EXPECT_THROW(
        GisDecodePixelStoreCell(GisEncodePixelStoreCell(wrong, gisPixelStoreGrid, 0), gisPixelStoreGrid, cell, name),
        EGIS_Exception);
    // An image type that is not known is a mistake of the caller, so it raises an assertion and
    // not the exception used for bad data.
    EXPECT_THROW(GisEncodePixelStoreCell(wrong, 9, 0), EAssertionFailed);
    // A cell image larger than the cell is cut to it; a smaller one lies in
    // its corner on black.
    TGIS_PixelStoreCell2 big;
    big.Bitmap = QImage(600, 530, QImage::Format_RGB888);
    big.Bitmap.fill(Qt::red);
    GisDecodePixelStoreCell(GisEncodePixelStoreCell(big, gisPixelStorePng24, 50), gisPixelStorePng24, cell, name);
    EXPECT_EQ(cell.Bitmap.size(), QSize(512, 512));
    // The far corner is still inside the image of 600 by 530, so it must be red.
    EXPECT_EQ(cell.Bitmap.pixel(511, 511), qRgb(255, 0, 0));
    big.Bitmap = QImage(100, 100, QImage::Format_RGB888);
    big.Bitmap.fill(Qt::red);
    // The same cell object still holds the red 512 by 512 image from above, so black at (200, 200)
    // also proves that the old pixels are cleared before the small image is laid in.
    GisDecodePixelStoreCell(GisEncodePixelStoreCell(big, gisPixelStorePng24, 50), gisPixelStorePng24, cell, name);
    EXPECT_EQ(cell.Bitmap.pixel(50, 50), qRgb(255, 0, 0));
    EXPECT_EQ(cell.Bitmap.pixel(200, 200), qRgb(0, 0, 0));
}

// ---- Stores on SQLite ----------------------------------------------------------

// A descriptor of an SQLite store in the folder.
std::string Descriptor(const testsupport::TempDir& dir, const std::string& name, const std::string& layer,
                       const std::string& extra = "")
{
    // The database is named without a folder, so it lies beside the descriptor, and descriptors
    // written to the same folder share one store.sqlite. The extra lines follow the ADO line
    // inside the same section.
    const std::string path = dir.file(name);
    testsupport::WriteFile(path, "[Orvemark Layer]\nStorage=PixelStore2\nLayer=" + layer +
                                     "\nDialect=SQLITE\nADO=\"Driver=SQLite3;Database=store.sqlite\"\n" + extra);
    return path;
}

// A store of 1024 × 1024 pixels of one map unit each over (0, 0)-(1024, 1024).
std::unique_ptr<TGIS_FilePixelStoreAdo2> NewStore(const std::string& path, int subFormat = 100)
{
    // With cells of 512 pixels this store has two columns and two rows at level 1. The sub-format
    // chooses the kind of cell: 100 gives 24-bit PNG and 103 gives grids, as the tests below
    // confirm.
    auto store = std::make_unique<TGIS_FilePixelStoreAdo2>();
    store->Create(path, GisExtent(0, 0, 1024, 1024), 1024, 1024, 90, subFormat, 96);
    return store;
}

// Exactly one cell in size, as WriteTile requires.
QImage Filled(QColor color)
{
    QImage image(512, 512, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

TEST(PixelStoreSqlite, CellsRangesReadingAndRefusals)
{
    drawingtest::EnsureGui();
    testsupport::TempDir dir;
    auto store = NewStore(Descriptor(dir, "s.orvps", "TILES"));
    EXPECT_EQ(store->PixelSize(), 1.0);
    EXPECT_EQ(store->ImageType(), gisPixelStorePng24);
    // The upper bounds are exclusive and rows count downwards from YMax. The extent (100,
    // 600)-(200, 700) lies (1024 - 700) / 512 = 0.63 to (1024 - 600) / 512 = 0.83 rows down, which
    // is row 0 up to but not including 1.
    struct Range {
        TGIS_Extent extent;
        int cMin, cMax, rMin, rMax;
    } ranges[] = {
        {GisExtent(0, 0, 1024, 1024), 0, 2, 0, 2},
        // Beyond the tolerance of 1e-7 cell (5.12e-5 pixels here) a hair
        // reaches into the next cell; within it the edges snap.
        {GisExtent(512 - 1e-3, 512, 512 + 1e-3, 1024), 0, 2, 0, 1},
        {GisExtent(512 - 1e-5, 0, 512 + 1e-5, 512), 1, 1, 1, 2},
        {GisExtent(100, 600, 200, 700), 0, 1, 0, 1},
        {GisExtent(-600, -600, -10, -10), -2, 0, 2, 4},
    };
    // Extents outside the store are not clipped. For the last one the columns run from floor(-600
    // / 512) = -2 to 0, and the rows from floor(1034 / 512) = 2 to ceil(1624 / 512) = 4.
    for (const Range& r : ranges) {
        int cMin, cMax, rMin, rMax;
        store->CellRange(1, r.extent, cMin, cMax, rMin, rMax);
        // Compared as one vector, so a failure prints the four bounds together.
        EXPECT_EQ(std::vector<int>({cMin, cMax, rMin, rMax}), std::vector<int>({r.cMin, r.cMax, r.rMin, r.rMax}))
            << r.extent.XMin << " " << r.extent.YMin;
    }
    // An extent whose left edge lies to the right of its right edge is refused instead of being
    // read as empty.
    EXPECT_THROW(store->BeginRead(GisExtent(10, 0, 0, 10), 1), EAssertionFailed);

    // A tile goes into the cell of its top-left corner; a missing cell reads black.
    store->WriteTile(512, 0, Filled(Qt::red));
    store->WriteTile(100, 600, Filled(Qt::green)); // corner in cell (0, 1)
    // A tile of half the width does not fill a cell, so it is refused and not padded.
    EXPECT_THROW(store->WriteTile(0, 0, QImage(256, 512, QImage::Format_RGB32)), EGIS_Exception);
    store->BeginRead(GisExtent(0, 0, 1024, 1024), 1);
    std::vector<QRgb> seen;
    while (store->NextCell())
        seen.push_back(store->CurrentCell().Bitmap.pixel(10, 10));
    // NextCell goes along each row before moving down, so the order is (0, 0), (1, 0), (0, 1), (1,
    // 1). The first and last were never written.
    EXPECT_EQ(seen, (std::vector<QRgb>{qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 0)}));
    const std::string db = dir.file("store.sqlite");
    // Reading the two missing cells must not have added rows for them.
    EXPECT_EQ(Sqlite(db, "SELECT NLEVEL, NCOL, NROW FROM TILES ORDER BY NROW, NCOL"), "1|1|0\n1|0|1\n");
    // Written twice, a cell stays one row.
    store->WriteTile(512, 0, Filled(Qt::blue));
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM TILES WHERE NCOL = 1 AND NROW = 0"), "1\n");
    store->Close();

    // A read-only store takes every write and writes nothing.
    const std::string readOnly = Descriptor(dir, "ro.orvps", "TILES", "ReadOnly=YES\n");
    auto ro = std::make_unique<TGIS_FilePixelStoreAdo2>();
    // The layer name is the one already stored. Creating a writable store over it would replace
    // the raster, so the two rows counted below show that neither Create, WriteTile nor Finish
    // reached the database.
    ro->Create(readOnly, GisExtent(0, 0, 1024, 1024), 1024, 1024, 90, 100, 96);
    ro->WriteTile(0, 0, Filled(Qt::yellow));
    ro->Finish();
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM TILES"), "2\n");
    // Finish would otherwise have built the coarser level and raised this number to 2.
    EXPECT_EQ(Sqlite(db, "SELECT NLEVEL FROM orvGISPixelStore2 WHERE NAME = 'TILES'"), "1\n");

    // Unsafe or missing layer names and unknown dialects are refused before
    // anything is written.
    for (const std::string& layer :
         std::vector<std::string>{"X'; DROP TABLE TILES; --", "", "1ST", std::string(70, 'A')}) {
        // A new store for each name, so that a failed Create cannot influence the next attempt.
        auto bad = std::make_unique<TGIS_FilePixelStoreAdo2>();
        EXPECT_THROW(
            bad->Create(Descriptor(dir, "bad.orvps", layer), GisExtent(0, 0, 1024, 1024), 1024, 1024, 90, 100, 96),
            EGIS_Exception)
            << layer;
    }
    auto unknown = std::make_unique<TGIS_FilePixelStoreAdo2>();
    // This descriptor names a database file of its own. SQLite creates the file on connecting, so
    // its absence afterwards proves that the dialect was refused before that point.
    testsupport::WriteFile(dir.file("d.orvps"), "[Orvemark Layer]\nStorage=PixelStore2\nLayer=T\nDialect=NOSUCH\n"
                                                "ADO=Driver=SQLite3;Database=other.sqlite\n");
    EXPECT_THROW(unknown->Create(dir.file("d.orvps"), GisExtent(0, 0, 1, 1), 512, 512, 90, 0, 96), EGIS_Exception);
    EXPECT_FALSE(std::filesystem::exists(dir.file("other.sqlite")));
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM TILES"), "2\n");
}

TEST(PixelStoreSqlite, GridsKeepTheirValuesAndMissingCellsAreNoData)
{
    testsupport::TempDir dir;
    // Sub-format 103 makes this a store of float grids instead of images.
    auto store = NewStore(Descriptor(dir, "g.orvps", "GRID"), 103);
    EXPECT_EQ(store->ImageType(), gisPixelStoreGrid);
    // The values run from -0.5 to 998.5 in steps of one, and a float holds them exactly, so the
    // grid read back can be compared for equality.
    std::vector<float> grid(512 * 512);
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = float(i % 1000) - 0.5f;
    store->WriteGrid(0, 512, grid, 512, 512);
    // 256 by 1024 holds as many values as a full cell, so checking the length of the vector alone
    // would not catch it.
    EXPECT_THROW(store->WriteGrid(0, 0, grid, 256, 1024), EGIS_Exception);
    store->Finish();
    // Two by two cells at level 1 shrink to a single cell at level 2, where the pyramid ends.
    EXPECT_EQ(store->MaxLevel(), 2);
    store->BeginRead(GisExtent(0, 0, 1024, 1024), 1);
    ASSERT_TRUE(store->NextCell());
    EXPECT_EQ(store->CurrentCell().Grid[0], GIS_PIXELSTORE_NODATA);
    ASSERT_TRUE(store->NextCell());
    // The grid was written at pixel row 512, which is column 0 of row 1 and therefore the third
    // cell in reading order. The two steps over the upper row come first.
    ASSERT_TRUE(store->NextCell());
    EXPECT_EQ(store->CurrentCell().Grid, grid);
    // The level above averages the measured values of each 2 × 2 block.
    store->BeginRead(GisExtent(0, 0, 1024, 1024), 0.5);
    ASSERT_TRUE(store->NextCell());
    // Half a pixel per map unit selects the level whose pixels cover two units.
    EXPECT_EQ(store->CurrentLevel(), 2);
    EXPECT_EQ(store->CurrentCell().Grid[0], GIS_PIXELSTORE_NODATA);
    // Index 256 * 512 is the first value of the lower half, where the written cell begins after
    // halving. Its block is -0.5, 0.5, 511.5 and 512.5, which averages 256.
    EXPECT_FLOAT_EQ(store->CurrentCell().Grid[256 * 512], (grid[0] + grid[1] + grid[512] + grid[513]) / 4);
}

TEST(PixelStoreSqlite, SharedConnectionsAndDescriptorFolders)
{
    testsupport::TempDir dir, elsewhere;
    TGIS_SharedConnections& shared = GisSharedConnections();
    // The list of connections is shared by the whole program and other tests may have left entries
    // in it, so counts are compared with this starting value.
    const size_t before = shared.Count();
    const std::string db = dir.file("shared.sqlite");
    OdbcConnection* a = shared.Open("Driver=SQLite3;Database=" + db + ";");
    // Names of attributes are read without regard to case, values exactly.
    OdbcConnection* b = shared.Open("  driver=SQLite3;DATABASE=" + db + "; ");
    // Both texts lead to the same connection object, which now has two users. It stays in the list
    // until the second Release.
    EXPECT_EQ(a, b);
    EXPECT_EQ(shared.UseCount(a), 2);
    EXPECT_EQ(shared.Count(), before + 1);
    shared.Release(a);
    EXPECT_EQ(shared.Count(), before + 1);
    shared.Release(b);
    EXPECT_EQ(shared.Count(), before);
    // Releasing a null pointer is allowed and changes no count.
    shared.Release(nullptr);
    // A failed connection must not leave an entry behind.
    EXPECT_THROW(shared.Open("Driver=NoSuchDriver;"), EOdbcError);
    EXPECT_EQ(shared.Count(), before);

    // A relative database file lies beside the descriptor, wherever the
    // program runs.
    const std::string current = GisGetCurrentDir();
    // The current directory is moved away from the descriptor, so a file name resolved against it
    // would end up in the wrong folder. It is restored before the checks, because it belongs to
    // the whole process.
    GisSetCurrentDir(elsewhere.path().string());
    {
        // The inner block destroys the store while the changed directory is still in force, so
        // work done in its destructor is covered too.
        auto store = NewStore(Descriptor(dir, "rel.orvps", "REL"));
        store->Close();
    }
    GisSetCurrentDir(current);
    EXPECT_TRUE(std::filesystem::exists(dir.file("store.sqlite")));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.file("store.sqlite")));
}

// A descriptor comes from outside the program as a report does: a driver
// option in its text (ADO's own keys, its Extended Properties, a dbExpress
// parameter SQLite's driver would read apart), or a driver named by its
// library, is refused by name before anything connects; no library is
// loaded (the marker library marks a file when loaded) and no statement
// of the text runs on the server.
TEST(PixelStoreSqlite, DriverOptionsOfADescriptorAreRefusedAndLoadNothing)
{
    testsupport::TempDir dir;
    const std::string marker = dir.file("loaded.txt");
    // The marker library learns from this variable which file to write. MarkerOff removes it again
    // even when an ASSERT leaves the test early, so later tests do not inherit it.
    setenv("GEVRA_TEST_MARKER", marker.c_str(), 1);
    struct MarkerOff {
        ~MarkerOff() { unsetenv("GEVRA_TEST_MARKER"); }
    } markerOff;
    // The library is looked for beside the running test program, found through /proc, so the test
    // does not depend on the directory it was started from.
    const std::string library =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libgevra_marker_library.so").string();
    // Without the library on disk the checks that it was not loaded would pass for the wrong
    // reason.
    ASSERT_TRUE(std::filesystem::exists(library)) << library;
    harness::PostgresServer& pg = harness::PostgresServer::Shared();
    const std::string db = pg.CreateDatabase();
    // Two rows to lose: if the DELETE in one of the texts below ran, the count at the end of the
    // loop would drop to 0.
    pg.Psql("CREATE TABLE ofiara (x integer); INSERT INTO ofiara VALUES (1), (2);", db);
    const std::string postgres = pg.OdbcConnectionString(db) + "Uid=postgres;";
    const std::string head = "[Orvemark Layer]\nStorage=PixelStore2\nLayer=TILES\n";
    // Each descriptor is paired with the word its message must contain, usually the key that
    // caused the refusal. For a driver given as a library file it is the path itself.
    const struct {
        std::string descriptor;
        std::string named; // in the message
    } refused[] = {
        {head + "Dialect=SQLITE\nADO=Driver=SQLite3;Database=store.sqlite;LoadExt=" + library, "LoadExt"},
        {head + "Dialect=SQLITE\nADO=Provider=MSDASQL.1;Extended Properties='Driver=SQLite3;Database=store.sqlite;"
                "LoadExt=" + library + "'",
         "LoadExt"},
        {head + "Dialect=SQLITE\nADO=Driver=" + library + ";Database=store.sqlite", library},
        // unixODBC loads the last driver named; SQLite's driver cuts the
        // braced password at its ';' and reads LoadExt out of it.
        {head + "Dialect=SQLITE\nADO=Driver=PostgreSQL Unicode;Driver=SQLite3;Database=store.sqlite;Password={a;"
                "LoadExt=" + library + ";}",
         "Driver"},
        {head + "Dialect=SQLITE\nADO=Driver=SQLite3;Database=store.sqlite;SAVEFILE=" + dir.file("saved.dsn"),
         "SAVEFILE"},
        {head + "Dialect=SQLITE\nDriverName=Sqlite\nDatabase=store.sqlite;LoadExt=" + library, "Database"},
        {head + "Dialect=POSTGRESQL\nADO=Provider=MSDASQL;" + postgres + "ConnSettings={DELETE FROM ofiara}",
         "ConnSettings"},
        {head + "Dialect=POSTGRESQL\nADO=" + postgres + "pqopt={options=-cdefault_transaction_read_only=off}",
         "pqopt"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.descriptor);
        const std::string path = dir.file("refused.orvps");
        testsupport::WriteFile(path, r.descriptor + "\n");
        std::unique_ptr<TGIS_FilePixelStoreOdbc> store;
        // Descriptors that give DriverName use the dbExpress form and need the Dbx2 store. The
        // others carry an ADO text and go to Ado2.
        if (r.descriptor.find("DriverName=") != std::string::npos)
            store = std::make_unique<TGIS_FilePixelStoreDbx2>();
        else
            store = std::make_unique<TGIS_FilePixelStoreAdo2>();
        // Taken before each attempt, so that a refused descriptor is shown to leave no connection
        // open.
        const size_t open = GisSharedConnections().Count();
        try {
            store->Create(path, GisExtent(0, 0, 1024, 1024), 1024, 1024, 90, 100, 96);
            ADD_FAILURE() << "opened";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(r.named), std::string::npos) << e.what();
            // The message may name the key but must not repeat the statement given as its value.
            EXPECT_EQ(std::string(e.what()).find("DELETE"), std::string::npos) << e.what();
        }
        EXPECT_EQ(GisSharedConnections().Count(), open);
        EXPECT_FALSE(std::filesystem::exists(marker));
        // SQLite creates its file on connecting, so a missing database shows that no connection
        // was made. The same file must appear in the closing part, where the plain descriptor is
        // accepted.
        EXPECT_FALSE(std::filesystem::exists(dir.file("store.sqlite")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("saved.dsn")));
        EXPECT_EQ(pg.Psql("SELECT count(*) FROM ofiara", db), "2\n");
    }
    // The descriptor of the same database without the option opens.
    const std::string path = dir.file("plain.orvps");
    testsupport::WriteFile(path, head + "Dialect=SQLITE\nADO=Driver=SQLite3;Database=store.sqlite\n");
    // The counterpart to the refusals: the same store opens once the option is gone, so it was the
    // option that was refused.
    NewStore(path)->Close();
    EXPECT_TRUE(std::filesystem::exists(dir.file("store.sqlite")));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(PixelStoreSqlite, TokensInTheDescriptorComeFromThePasswordList)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("t.orvps");
    testsupport::WriteFile(path, "[Orvemark Layer]\nStorage=PixelStore2\nLayer=TOK\nDialect=SQLITE\n"
                                 "ADO=\"Driver=SQLite3;Database=<#DBFILE#>\"\n");
    // Without a password the token stands as its own name. Tokens are
    // resolved before the layer is known, so their owner is empty.
    NewStore(path)->Close();
    EXPECT_TRUE(std::filesystem::exists(dir.file("DBFILE")));
    // Asking for a name that has no password gives the name back, which is why the first run
    // created a file called DBFILE.
    EXPECT_EQ(GisPasswordList().GetPassword("", "DBFILE"), "DBFILE");
    GisPasswordList().SetPassword("", "DBFILE", "given.sqlite");
    NewStore(path)->Close();
    EXPECT_TRUE(std::filesystem::exists(dir.file("given.sqlite")));
    // The second run really used the new value: its layer is registered in the database named by
    // the list.
    EXPECT_EQ(Sqlite(dir.file("given.sqlite"), "SELECT NAME FROM orvGISPixelStore2"), "TOK\n");
    // The password list belongs to the whole program, so the entry would otherwise still answer
    // for the same token in later tests.
    GisPasswordList().Clear();
}

// ---- Whole exports --------------------------------------------------------------

// A view of coloured, detailed shapes to export.
class PatternLayer : public TGIS_LayerAbstract {
public:
    void Setup() override
    {
        TGIS_LayerAbstract::Setup();
        // Set after the base Setup so that the base class cannot overwrite it. The export tests
        // ask for exactly this extent at 1000 by 700 pixels, one pixel to a map unit.
        Extent = GisExtent(0, 0, 1000, 700);
    }
    void Paint() override
    {
        // Through the drawing context, which keeps the canvas's state.
        TGIS_Viewer& v = *dynamic_cast<TGIS_Viewer*>(Viewer);
        TGIS_GDI* gdi = v.GetPaintGDI();
        // Turns map coordinates into device pixels. Y is measured down from YMax because the map's
        // axis points up and the device's down, and the page offset is added after scaling because
        // it is already in pixels.
        const auto at = [&](double x, double y) {
            return QPoint(int((x - v.Extent().XMin - v.Origin().X) * v.Zoom()) + v.PageOffset().X,
                          int((v.Extent().YMax - y - v.Origin().Y) * v.Zoom()) + v.PageOffset().Y);
        };
        gdi->Brush.SetStyle(bsSolid);
        for (int i = 0; i < 40; ++i) {
            // The corners stay below 900 and 600, so squares of 100 units fit inside the extent of
            // 1000 by 700 and none is cut at its edge.
            const double x = (i * 97) % 900, y = (i * 53) % 600;
            const QColor c = QColor::fromHsv((i * 37) % 360, 200, 220);
            // TColor keeps red in the lowest byte and blue in the third, the reverse of QRgb, so
            // the channels are put together by hand.
            gdi->Brush.SetColor(TColor(c.red() | c.green() << 8 | c.blue() << 16));
            // QRect takes the top-left corner first, and in map terms that is the point with the
            // larger y.
            gdi->FillRect(QRect(at(x, y + 100), at(x + 100, y)));
        }
    }
};

struct StoreExportFixture : ::testing::Test {
    testsupport::TempDir dir;
    TGIS_Viewer viewer;

    void SetUp() override
    {
        drawingtest::EnsureGui();
        // 500 by 350 has the same proportions as the layer's 1000 by 700. Together with the zero
        // margin this lets FullExtent show the layer without empty strips at the sides.
        viewer.SetClientSize(500, 350);
        viewer.SetBigExtentMargin(0);
        viewer.AddLayer(std::make_unique<PatternLayer>());
        viewer.FullExtent();
    }
    void Export(const std::string& path)
    {
        // An ASSERT in a helper leaves only the helper, so after a failed export the calling test
        // still goes on to its own checks.
        ASSERT_TRUE(viewer.ExportToImage(path, GisExtent(0, 0, 1000, 700), 1000, 700, 90, 0, 96));
    }
};

// An image GDAL reads, as Qt has it.
QImage ThroughGdal(const testsupport::TempDir& dir, const std::string& path)
{
    // GDAL converts to BMP, which Qt reads without losing anything, so the comparison does not
    // rest on Qt's own decoder for the original format.
    const std::string bmp = dir.file(std::filesystem::path(path).stem().string() + "_gdal.bmp");
    Sh("gdal_translate -q -of BMP " + ShellQuote(path) + " " + ShellQuote(bmp));
    return QImage(QString::fromStdString(bmp)).convertToFormat(QImage::Format_RGB32);
}

// The cells of a level as GDAL places them, mosaicked and cut to the
// image's width and height.
QImage GdalMosaic(const testsupport::TempDir& dir, const std::string& db, const std::string& layer, int level,
                  int width, int height)
{
    // Each line of the result holds a cell's column and row together with the origin and pixel
    // size of its layer, so that it can be placed without further queries.
    const std::string rows = Sqlite(db, "SELECT c.NCOL, c.NROW, m.XMIN, m.YMAX, m.PIXELSIZE FROM " + layer +
                                            " c, orvGISPixelStore2 m WHERE m.NAME = '" + layer +
                                            "' AND c.NLEVEL = " + std::to_string(level));
    std::string list;
    std::istringstream lines(rows);
    std::string line;
    while (std::getline(lines, line)) {
        int c, r;
        double xmin, ymax, p;
        // Lines that do not give the five values are passed over.
        if (std::sscanf(line.c_str(), "%d|%d|%lf|%lf|%lf", &c, &r, &xmin, &ymax, &p) != 5)
            continue;
        const std::string name = "cell_" + std::to_string(level) + "_" + std::to_string(c) + "_" + std::to_string(r);
        // writefile belongs to the sqlite3 command-line program and stores the blob unchanged, so
        // GDAL gets exactly the bytes of the cell. The .jpg files stay in the folder, where the
        // first export test reads them again.
        Sqlite(db, "SELECT writefile(" + ShellQuote(dir.file(name + ".jpg")) + ", CELL) FROM " + layer +
                       " WHERE NLEVEL = " + std::to_string(level) + " AND NCOL = " + std::to_string(c) +
                       " AND NROW = " + std::to_string(r));
        // A pixel of level n covers n pixels of level 1, so with a pixel size of 1 a cell spans
        // 512 units at level 1 and 1024 at level 2.
        const double span = 512 * p * level;
        char ullr[200];
        // Upper left corner first, then lower right. Rows count downwards, so YMax shrinks as the
        // row grows, and 17 digits carry a double over without rounding.
        std::snprintf(ullr, sizeof ullr, "%.17g %.17g %.17g %.17g", xmin + c * span, ymax - r * span,
                      xmin + (c + 1) * span, ymax - (r + 1) * span);
        Sh("gdal_translate -q -of GTiff -a_ullr " + std::string(ullr) + " " + ShellQuote(dir.file(name + ".jpg")) +
           " " + ShellQuote(dir.file(name + ".tif")));
        list += " " + ShellQuote(dir.file(name + ".tif"));
    }
    const std::string vrt = dir.file("level" + std::to_string(level) + ".vrt");
    const std::string bmp = dir.file("level" + std::to_string(level) + ".bmp");
    Sh("gdalbuildvrt -q " + ShellQuote(vrt) + list);
    // Whole cells reach beyond the image: two by two of them make 1024 by 1024 pixels, of which
    // the upper left 1000 by 700 are kept.
    Sh("gdal_translate -q -of BMP -srcwin 0 0 " + std::to_string(width) + " " + std::to_string(height) + " " +
       ShellQuote(vrt) + " " + ShellQuote(bmp));
    return QImage(QString::fromStdString(bmp)).convertToFormat(QImage::Format_RGB32);
}

TEST_F(StoreExportFixture, ExportIntoANewSqliteStoreAsGdalSeesIt)
{
    const std::string path = dir.file("map.orvps");
    Export(path);
    // The folder holds no Layers.sqlite, so the export makes a database named after the
    // descriptor.
    const std::string db = dir.file("map.sqlite");
    ASSERT_TRUE(std::filesystem::exists(db));
    IniLines keys = ReadIniSection(path, "Orvemark Layer");
    // Sorted because only the keys and values matter here, not the order in which they were
    // written.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (IniLines{{"ADO", "\"Driver=SQLite3;Database=map.sqlite\""},
                              {"Dialect", "SQLITE"},
                              {"Layer", "MAP"},
                              {"Storage", "PixelStore2"}}));

    EXPECT_EQ(Sqlite(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              "MAP\norvGISPixelStore2\n");
    EXPECT_EQ(Sqlite(db, "SELECT name FROM pragma_table_info('orvGISPixelStore2')"),
              "NAME\nXMIN\nXMAX\nYMIN\nYMAX\nPIXELSIZE\nIMAGETYPE\nNCOMPRESS\nNLEVEL\nSRTEXT\n");
    EXPECT_EQ(Sqlite(db, "SELECT name || ' ' || type FROM pragma_table_info('MAP')"),
              "NLEVEL INTEGER\nNROW INTEGER\nNCOL INTEGER\nCELL BLOB\n");
    EXPECT_EQ(Sqlite(db, "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
              "MAP_IDX_NCOL\nMAP_IDX_NLEVEL\nMAP_IDX_NROW\norvGISPixelStore2_IDX_NAME\n");
    // 1000 by 700 pixels need two columns and two rows of 512, and at half size 500 by 350 fit
    // into a single cell.
    EXPECT_EQ(Sqlite(db, "SELECT NLEVEL, count(*) FROM MAP GROUP BY NLEVEL"), "1|4\n2|1\n");
    EXPECT_EQ(Sqlite(db, "SELECT NAME, IMAGETYPE, NCOMPRESS, NLEVEL, SRTEXT FROM orvGISPixelStore2"), "MAP|1|90|2|\n");

    // The same view as a TIFF with its world file.
    const std::string tif = dir.file("view.tif");
    // The extension decides between store and image file, so both results come from the same view
    // through the same call.
    Export(tif);
    const QImage reference = ThroughGdal(dir, tif);
    ASSERT_EQ(reference.size(), QSize(1000, 700));
    const QImage level1 = GdalMosaic(dir, db, "MAP", 1, 1000, 700);
    EXPECT_GE(Psnr(level1, reference), 30.0);
    const std::string half = dir.file("half.bmp");
    // The reference is halved by averaging, since a plain pick of every second pixel would differ
    // from the coarser level at each edge.
    Sh("gdal_translate -q -of BMP -outsize 50% 50% -r average " + ShellQuote(tif) + " " + ShellQuote(half));
    const QImage level2 = GdalMosaic(dir, db, "MAP", 2, 500, 350);
    EXPECT_GE(Psnr(level2, QImage(QString::fromStdString(half)).convertToFormat(QImage::Format_RGB32)), 28.0);

    // Our own read path decodes the pixels GDAL decodes.
    TGIS_FilePixelStoreAdo2 reader;
    // ReadOnly has to be set before Create, which would otherwise start the raster afresh and
    // remove what was just exported.
    reader.SetParameter("ReadOnly", "YES");
    reader.Create(path, GisExtent(0, 0, 1, 1), 1, 1, 90, 0, 96);
    // Create was given a dummy extent and size of 1. This call replaces them with what the
    // database holds, so it must come before StoreExtent and PixelSize are used.
    reader.ReadLayerInfo();
    EXPECT_EQ(reader.MaxLevel(), 2);
    reader.BeginRead(reader.StoreExtent(), 1 / reader.PixelSize());
    int cells = 0;
    while (reader.NextCell()) {
        ++cells;
        // These files were left behind by the mosaic of level 1 above, so that call must come
        // first.
        const QImage gdal = QImage(QString::fromStdString(dir.file(
            "cell_1_" + std::to_string(reader.CurrentColumn()) + "_" + std::to_string(reader.CurrentRow()) + ".jpg")));
        // Two JPEG decoders may round a little differently, hence the tolerance of 2 steps in a
        // channel.
        EXPECT_LE(MaxDifference(reader.CurrentCell().Bitmap, gdal), 2);
    }
    // Guards against a loop that never ran, in which case no cell would have been compared.
    EXPECT_EQ(cells, 4);

    // Exporting again replaces the raster.
    Export(path);
    // The same counts as after the first export, so old cells were removed and not joined by a
    // second set.
    EXPECT_EQ(Sqlite(db, "SELECT NLEVEL, count(*) FROM MAP GROUP BY NLEVEL"), "1|4\n2|1\n");
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM orvGISPixelStore2"), "1\n");
}

TEST_F(StoreExportFixture, AnExistingLayersDatabaseTakesTheNewLayer)
{
    // A database with this name in the target folder is used in preference to a new one, and the
    // table already in it has to survive.
    Sqlite(dir.file("Layers.sqlite"), "CREATE TABLE other (a INTEGER); INSERT INTO other VALUES (7);");
    Export(dir.file("roads 2026.orvps"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("roads 2026.sqlite")));
    const std::string db = dir.file("Layers.sqlite");
    // The blank in the file name turns into '_' to make a usable table name.
    EXPECT_EQ(Sqlite(db, "SELECT NAME, NLEVEL FROM orvGISPixelStore2"), "ROADS_2026|2\n");
    EXPECT_EQ(Sqlite(db, "SELECT a FROM other"), "7\n");
    // A descriptor text instead of a file works the same.
    const std::string text = "Storage=PixelStore2\nLayer=TXT\nDialect=SQLITE\nADO=Driver=SQLite3;Database=" + db;
    Export(text);
    // Four cells at level 1 and one at level 2.
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM TXT"), "5\n");
}

TEST_F(StoreExportFixture, FinishReportsProgressAndStopsOnAbort)
{
    // A separate folder, so this store has nothing to do with the exports of the fixture.
    testsupport::TempDir store;
    auto writer = std::make_unique<TGIS_FilePixelStoreAdo2>();
    // 2048 pixels make four columns and four rows of cells, so the levels above hold 2 by 2 cells
    // and then one.
    writer->Create(Descriptor(store, "p.orvps", "PROG"), GisExtent(0, 0, 2048, 2048), 2048, 2048, 90, 0, 96);
    for (int y = 0; y < 2048; y += 512)
        for (int x = 0; x < 2048; x += 512)
            writer->WriteTile(x, y, Filled(QColor::fromHsv((x + y) % 360, 255, 255)));
    std::vector<std::pair<int, int>> calls;
    writer->OnBusy = [&](TObject*, int pos, int end, bool& abort) {
        calls.emplace_back(pos, end);
        // Asks for the stop in the sixth report. The closing report of (-1, -1) still follows,
        // which makes seven calls in all.
        abort = calls.size() == 6;
    };
    writer->Finish();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), std::make_pair(0, 5)); // 4 cells at level 2, 1 at level 4
    EXPECT_EQ(calls.back(), std::make_pair(-1, -1));
    EXPECT_EQ(calls.size(), 7u);
    EXPECT_EQ(writer->MaxLevel(), 2); // aborted within the second parent
}

// ---- PostgreSQL -----------------------------------------------------------------

TEST_F(StoreExportFixture, ExportIntoPostgresql)
{
    harness::PostgresServer& pg = harness::PostgresServer::Shared();
    // The server is shared between tests, so this one gets a database of its own.
    const std::string database = pg.CreateDatabase();
    const std::string path = dir.file("pg.orvps");
    // The layer name is written in lower case here, and PostgreSQL folds unquoted names to lower
    // case as well, so the queries below find the table as pgmap.
    testsupport::WriteFile(path, "[Orvemark Layer]\nStorage=PixelStore2\nLayer=pgmap\nDialect=POSTGRESQL\nADO=\"" +
                                     pg.OdbcConnectionString(database) + "Uid=postgres;\"\n");
    Export(path);
    EXPECT_EQ(pg.Psql("SELECT nlevel, count(*) FROM pgmap GROUP BY nlevel ORDER BY nlevel", database), "1|4\n2|1\n");
    // information_schema holds the folded names, so the table is looked up in lower case. The
    // extent columns carry the leading underscore that the dialect gives them.
    EXPECT_EQ(pg.Psql("SELECT column_name || ' ' || data_type FROM information_schema.columns WHERE table_name = "
                      "'orvgispixelstore2' ORDER BY ordinal_position",
                      database),
              "name character varying\n_xmin double precision\n_xmax double precision\n_ymin double precision\n"
              "_ymax double precision\npixelsize double precision\nimagetype smallint\nncompress smallint\n"
              "nlevel smallint\nsrtext character varying\n");
    EXPECT_EQ(pg.Psql("SELECT data_type FROM information_schema.columns WHERE table_name = 'pgmap' AND "
                      "column_name = 'cell'",
                      database),
              "bytea\n");
    // The cells read back through our read path are what was written.
    TGIS_FilePixelStoreAdo2 reader;
    // As with SQLite, ReadOnly comes before Create and ReadLayerInfo after it, so the stored
    // raster stays and its real extent replaces the dummy one.
    reader.SetParameter("ReadOnly", "YES");
    reader.Create(path, GisExtent(0, 0, 1, 1), 1, 1, 90, 0, 96);
    reader.ReadLayerInfo();
    EXPECT_EQ(reader.MaxLevel(), 2);
    const std::string tif = dir.file("view.tif");
    Export(tif);
    const QImage reference = ThroughGdal(dir, tif);
    // Room for two by two cells. QImage leaves its pixels unset, so the picture counts on all four
    // cells being drawn.
    QImage mosaic(1024, 1024, QImage::Format_RGB32);
    reader.BeginRead(reader.StoreExtent(), 1 / reader.PixelSize());
    {
        // The inner block ends the painter before the image is copied, since painting has to be
        // finished by then.
        QPainter painter(&mosaic);
        while (reader.NextCell())
            painter.drawImage(reader.CurrentColumn() * 512, reader.CurrentRow() * 512, reader.CurrentCell().Bitmap);
    }
    // The strips beyond 1000 by 700 belong to the cells but not to the exported view, so they are
    // cut off before comparing.
    EXPECT_GE(Psnr(mosaic.copy(0, 0, 1000, 700), reference), 30.0);
}

} // namespace
