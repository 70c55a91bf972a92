/*
 * Turns SQL templates into the wording of one database, and makes or checks names that can stand
 * in its statements. A dialect is found as text, in an override file or else in the built-in
 * table, and split into name and value pairs; the expansion then looks each token of a template up
 * in such pairs. The name helpers work on their own, and the one that builds a name falls back to
 * a prefix and the tick count when too little of the original survives.
 */
#include "kernel/odbc/sql_dialect.h"

#include <cstdio>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/gis_numbers.h"
#include "kernel/gis_paths.h"
#include "platform/file_io.h"
#include "platform/program_folder.h"
#include "platform/text.h"

namespace {

// Lines has the form of an override file, so both go through the same parser. In MSJET
// "BIGINT=DOUBLE" turns the token BIGINT into DOUBLE, while "VARCHAR_LEN=" has an empty value and
// makes its token vanish.
struct BuiltInDialect {
    const char* Name;
    const char* Lines;
};

// The dialects also carry the lines of the kernel's SQL vector layers.
const BuiltInDialect kDialects[] = {
    {"MSJET", "ENGINE=MSJET\nALTER=ALTER COLUMN\nVARCHAR_LEN=\nVARCHAR(2048)=MEMO\nBIGINT=DOUBLE\n"
              "LOGICAL=CHAR(1)\nBLOB=LONGBINARY\nAS=AS\nDESC_IB=\nMAX_NAMELENGTH=32\nENGINEOPTIONS=0"},
    {"MSSQL", "ENGINE=MSSQL\nALTER=ALTER COLUMN\nVARCHAR_LEN=\nVARCHAR=NVARCHAR\nBLOB=IMAGE\nBYTE=SMALLINT\n"
              "DOUBLE=DOUBLE PRECISION\nDATE=DATETIME\nLOGICAL=CHAR(1)\nAS=AS\nCOUNTER=INTEGER IDENTITY(1,1)\n"
              "DESC_IB=\nMAX_NAMELENGTH=32\nENGINEOPTIONS=0"},
    {"INTERBASE", "ENGINE=INTERBASE\nVARCHAR_LEN=\nBIGINT=DOUBLE PRECISION\nDOUBLE=DOUBLE PRECISION\n"
                  "LOGICAL=CHAR(1)\nAS= \nDESC_IB=DESC\nDESC=\nMAX_NAMELENGTH=32\nENGINEOPTIONS=4"},
    {"MYSQL", "ENGINE=MYSQL\nVARCHAR_LEN=\nDOUBLE=DOUBLE PRECISION\nBLOB=MEDIUMBLOB\nLOGICAL=CHAR(1)\nAS= \n"
              "DESC_IB=\nMAX_NAMELENGTH=32\nENGINEOPTIONS=0"},
    {"DB2", "ENGINE=DB2\norvGISLayerSQL=orvGIS\norvGISPixelStore=orvGISPS\norvGISPixelStore2=orvGISPS2\n_IDX_=_\n"
            "VARCHAR_LEN=SET DATA TYPE\nLOGICAL=CHAR(1)\nBLOB=BLOB(50 K)\nAS= \nDESC_IB=\nMAX_NAMELENGTH=18\n"
            "ENGINEOPTIONS=0"},
    {"ORACLE", "ENGINE=ORACLE\nVARCHAR_LEN=\nINTEGER=NUMERIC(9,0)\nBIGINT=NUMERIC(18,0)\nDOUBLE=DOUBLE PRECISION\n"
               "LOGICAL=CHAR(1)\nUID=FUID\n:WKB_GEOMETRY=empty_blob()\n:GEOMETRY=empty_blob()\n:CELL=empty_blob()\n"
               "AS= \nDESC_IB=\nDESC=\nMAX_NAMELENGTH=32\nENGINEOPTIONS=1"},
    {"ADVANTAGE", "ENGINE=ADVANTAGE\nVARCHAR_LEN=\nSMALLINT=INTEGER\nLOGICAL=CHAR(1)\nUID=FUID\nAS= \nDESC_IB=\n"
                  "MAX_NAMELENGTH=32\nENGINEOPTIONS=0"},
    {"SAPDB", "ENGINE=SAPDB\nBLOB=LONG BYTE\nVARCHAR_LEN=\nDOUBLE=FLOAT(38)\nLOGICAL=CHAR(1)\nUID=FUID\nAS= \n"
              "DESC_IB=\nMAX_NAMELENGTH=32\nENGINEOPTIONS=0"},
    {"POSTGRESQL", "ENGINE=POSTGRESQL\nVARCHAR_LEN=\nBLOB=BYTEA\nDOUBLE=DOUBLE PRECISION\nDATE=TIMESTAMP\n"
                   "LOGICAL=CHAR(1)\nAS=AS\nDESC_IB=\nDESC=\nXMIN=_XMIN\nXMAX=_XMAX\nYMIN=_YMIN\nYMAX=_YMAX\n"
                   "MAX_NAMELENGTH=63\nENGINEOPTIONS=0"},
    // The embedded database that new stores are created in.
    {"SQLITE", "ENGINE=SQLITE\nVARCHAR_LEN=\nVARCHAR(2048)=TEXT\nDOUBLE=REAL\nBIGINT=INTEGER\nLOGICAL=CHAR(1)\n"
               "AS=AS\nDESC_IB=\nMAX_NAMELENGTH=64\nENGINEOPTIONS=0"},
};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

TGIS_StorageLines GisNameValueLines(std::string_view text)
{
    TGIS_StorageLines lines;
    size_t start = 0;
    // At start == size the last, possibly empty line is read; the next step puts start past the
    // end and stops the loop. Between a CR and its LF lies an empty line, which has no '=' and is
    // skipped.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // Only the first '=' splits, so a value may hold more of them, and "AS= " keeps its one
        // blank as the value.
        if (const size_t eq = line.find('='); eq != std::string_view::npos)
            lines.emplace_back(Trim(line.substr(0, eq)), std::string(line.substr(eq + 1)));
        start = end + 1;
    }
    return lines;
}

std::string GisExpandTemplate(std::string_view text, const TGIS_StorageLines* lines,
                              const std::function<std::string(const std::string&)>& resolve)
{
    std::string out;
    out.reserve(text.size());
    std::string token;
    // 0 copies text, 1 has seen '<', 2 collects a name, 3 has seen a '#' that may end it. That '#'
    // is already in the token, so when no '>' follows it counts as part of the name: A#B can be
    // one name.
    int state = 0;
    for (const char c : text) {
        switch (state) {
        case 0:
            if (c == '<')
                state = 1;
            else
                out += c;
            break;
        case 1:
            if (c == '#') {
                token.clear();
                state = 2;
            } else {
                out += '<';
                out += c;
                state = 0;
            }
            break;
        case 2:
            token += c;
            if (c == '#')
                state = 3;
            break;
        case 3:
            if (c == '#') {
                token += c;
            } else if (c == '>') {
                // Drops the closing '#' that state 2 added. What replaces the token goes straight
                // to the output and is not scanned for further tokens.
                const std::string name = token.substr(0, token.size() - 1);
                if (lines) {
                    bool found = false;
                    for (const auto& [key, value] : *lines)
                        if (key == name) {
                            out += value;
                            found = true;
                            break;
                        }
                    if (!found)
                        out += name;
                } else if (resolve) {
                    out += resolve(name);
                }
                state = 0;
            } else {
                token += c;
                state = 2;
            }
            break;
        }
    }
    return out;
}

std::string GisReadOverrideFile(std::string_view kind, std::string_view name)
{
    const std::string file = Trim(name);
    if (file.empty() || file == "." || file == ".." || file.find_first_of("/\\:") != std::string::npos ||
        file.find('\0') != std::string::npos)
        return {};
    const std::string candidates[] = {ProgramFolder() + file,
                                      GisCommonFilesFolder() + "/" + std::string(kind) + "/" + file};
    for (const std::string& path : candidates) {
        if (!GisFileExists(path))
            continue;
        std::string text;
        // A file that exists but cannot be read lets the next folder have its turn; one read as
        // empty ends the search with "", which GisSqlDialect takes as no override.
        if (ReadWholeFile(path, text))
            return text;
    }
    return {};
}

TGIS_StorageLines GisSqlDialect(std::string_view name)
{
    const std::string text = GisReadOverrideFile("SQLDialect", name);
    if (!text.empty())
        return GisNameValueLines(text);
    for (const BuiltInDialect& dialect : kDialects)
        if (AsciiUpper(name) == dialect.Name)
            return GisNameValueLines(dialect.Lines);
    throw EGIS_Exception(GIS_RS_ERR_UNSUPPORTEDDIALECT, std::string(name), 0);
}

std::string GisSafeIdentifier(std::string_view name, std::string_view prefix)
{
    // Counted in characters: a Polish letter is one replaced character.
    std::string result;
    size_t replaced = 0;
    for (const char c : Utf8Upper(name)) {
        // Skips the continuation bytes of UTF-8 (binary 10xxxxxx), so a letter of two bytes gives
        // one '_', from its first byte.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80)
            continue;
        const bool fits = (c >= 'A' && c <= 'Z') || (!result.empty() && IsAsciiDigit(c));
        result += fits ? c : '_';
        replaced += !fits;
    }
    // The size equals the number of characters, as each gave one byte. "DROGA 12A" has 1 of 9
    // replaced, 4 < 9, and gives DROGA_12A; "GMINA ŁÓDŹ" has 4 of 10, 16 >= 10, and gets the
    // prefix form.
    if (replaced * 4 >= result.size()) {
        char tick[16];
        std::snprintf(tick, sizeof tick, "%X", static_cast<unsigned>(GisTickCount()));
        return std::string(prefix) + "_" + tick;
    }
    return result;
}

bool GisIsSafeSqlName(std::string_view name, int maxLength)
{
    // The empty test must come before name[0]. The length is in bytes, which equals characters for
    // a name that passes, as the loop admits ASCII alone.
    if (name.empty() || static_cast<int>(name.size()) > maxLength || !IsAsciiLetter(name[0]))
        return false;
    for (const char c : name)
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_')
            return false;
    return true;
}
