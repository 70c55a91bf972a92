/*
 * Keeps the texts shown to users as writable global strings that start in English and can be
 * translated while the program runs. One table ties an identifier to its string and its English
 * original; GisLocalizeMessages walks it to let a provider rewrite the strings, or to put the
 * English back, and then tells the subscribers. A second table ties error numbers to the same
 * strings, so GisErrorText follows the current language with no work of its own. The strings are
 * shared state without a lock, so a reload must not overlap with threads that read them.
 */
#include "kernel/gis_messages.h"

#include "kernel/gis_codepage.h"

// The charset travels with the texts: it has a row in kTable like the others, so a translation can
// replace it together with the words it applies to. GisResourceCharset looks the value up as a
// charset name, so it must be replaced by another such name and not by a translated word.
std::string GIS_RS_CHARSET = "DEFAULT";
// The initial values stand twice, here and in the english column of kTable. The two must stay
// equal character for character, or a reset through GisLocalizeMessages would leave a different
// text from the one the program started with. Initializers of globals in other source files may
// run before these strings are constructed, so they should not read them.
std::string GIS_RS_NOT_IMPLEMENTED = "Feature not implemented";
std::string GIS_RS_SHOULD_NOT_BE_CALLED = "Method should not be called";
std::string GIS_RS_BTN_OK = "OK";
std::string GIS_RS_BTN_APPLY = "Apply";
std::string GIS_RS_BTN_CANCEL = "Cancel";
// The ampersand marks the letter after it as the keyboard shortcut of the control, the usual
// Windows notation: in this text it is R. A translation puts it before a letter of its own
// wording.
std::string GIS_RS_BTN_RESET = "&Reset";
std::string GIS_RS_BTN_SELECT = "&Select ...";
std::string GIS_RS_BTN_WIZARD = "&Wizard ...";
std::string GIS_RS_BTN_NEXT = "&Next >>";
std::string GIS_RS_BTN_PREVIOUS = "<< &Previous";
std::string GIS_RS_BTN_HELP = "Help";
// The error texts open with a four-digit number that is part of the string, so a translation has
// to carry it along. No code here reads the number back out of the text; GisErrorText goes by
// kNumbered, where this message is listed as 1.
std::string GIS_RS_ERR_UNIMPLEMENTED = "0001 Unimplemented feature";
std::string GIS_RS_ERR_UNTESTED = "0002 Untested case";
std::string GIS_RS_ERR_INI_PARAMS = "0003 Ini params are incorrect";
// A %s stands for a string and a %d for an integer, both filled in by the user of the text, since
// nothing here formats them. A translation must keep the same placeholders in the same order,
// because printf-style arguments are matched by position.
std::string GIS_RS_ERR_ABSTRACT_CLASS = "0004 Abstract class %s. Use one of derived class";
std::string GIS_RS_ERR_ABSTRACT_METHOD = "0005 Abstract method call. %s.";
std::string GIS_RS_ERR_BAD_CALL = "0006 Improper call of the method (bad parameters?) %";
std::string GIS_RS_ERR_WRONGSHAPE = "0010 Wrong or incompatible shape type";
std::string GIS_RS_ERR_WRONGFIELD = "0011 Wrong or incompatible field type";
std::string GIS_RS_ERR_SQLQUERY = "0020 Wrong expression \"%s\"";
// Takes the file name first and an integer code second. With a.shp and 5 the message ends in:
// mapping file "a.shp" (code 5). The read and write messages below expect the same order.
std::string GIS_RS_ERR_FILEMAPPING = "0030 Error during mapping file \"%s\" (code %d)";
std::string GIS_RS_ERR_FILEREAD = "0031 Error during reading file \"%s\" (code %d)";
std::string GIS_RS_ERR_FILEWRITE = "0032 Error during writing file \"%s\" (code %d)";
std::string GIS_RS_ERR_FILEEXIST = "0033 File \"%s\" already exist";
std::string GIS_RS_ERR_FILEBADFORMAT = "0034 File \"%s\" has wrong format or was corrupted";
std::string GIS_RS_ERR_FILENEWERVERSION = "0035 File \"%s\" was created in a newer version of program";
std::string GIS_RS_ERR_FILEEXTENSION = "0036 Unrecognized file extension for \"%s\"";
std::string GIS_RS_ERR_FILEPASSWORD = "0037 File \"%s\" is password protected";
std::string GIS_RS_ERR_GEOMETRY = "0040 Error in geometry data";
std::string GIS_RS_ERR_FIELDEXIST = "0050 Field \"%s\" already exist";
std::string GIS_RS_ERR_FIELDNOEXIST = "0051 Field \"%s\" does not exist or is marked as deleted";
std::string GIS_RS_ERR_FIELDREADONLY = "0052 Field \"%s\" is readonly";
std::string GIS_RS_ERR_NOEDITABLE = "0060 Shape is not editable";
std::string GIS_RS_ERR_WRONGFLOAT = "0070 Wrong float value \"%s\"";
std::string GIS_RS_ERR_WRONGBOOLEAN = "0071 Wrong boolean value \"%s\"";
std::string GIS_RS_ERR_WRONGDATE = "0072 Wrong date value \"%s\"";
std::string GIS_RS_ERR_LAYEREXIST = "0080 Layer \"%s\" already exist";
std::string GIS_RS_ERR_LAYERNOEXIST = "0081 Layer \"%s\" does not exist";
std::string GIS_RS_ERR_LAYERMISSED = "0083 Layer(s) can not be opened: %s";
std::string GIS_RS_ERR_LAYERBADFORMAT = "0084 Layer \"%s\" has wrong format or was corrupted";
std::string GIS_RS_ERR_LAYERSQLERROR = "0085 Can not connect to SQL based layer: %s";
// Number 0082 stands after 0085 here and in kTable, while kNumbered lists it between 81 and 83.
// The position does not affect the result, since GisErrorText compares the numbers one by one and
// localization goes through the pointers.
std::string GIS_RS_ERR_LAYERBADEXTENT = "0082 Layer \"%s\" has bad extent. Probably corrupted world file";
std::string GIS_RS_ERR_TXTFILESTRUCT = "0090 File structure error in file \"%s\" as line %d";
// Ends in a colon and a space and has no placeholder for the entry, so the name of the missing
// entry can only be appended by the caller. The trailing space is part of the value and has to be
// kept in kTable too.
std::string GIS_RS_ERR_E00ENTRY = "0091 File \"%s\" has no entry: ";
std::string GIS_RS_ERR_ADOJOIN = "0100 Invalid ADO join \"%s\"";
std::string GIS_RS_ERR_BADPARAM = "0110 Invalid parameter \"%s\"";
std::string GIS_RS_ERR_BADPIXELFORMAT = "0120 Unsupported pixel format (color depth)";
std::string GIS_RS_ERR_IMAGETOBIG = "0130 Image is to big";
// The string and the integer stand together without a space, so Z and 7 come out as Z7. The GDO
// text and the two zone texts further down join their arguments in the same way.
std::string GIS_RS_ERR_UNSUPPORTEDWKB = "0140 Unsupported WKB type %s%d";
std::string GIS_RS_ERR_UNSUPPORTEDWKT = "0141 Unsupported WKT type \"%s\"";
std::string GIS_RS_ERR_UNSUPPORTEDGDO = "0142 Unsupported GDO type %s%d";
std::string GIS_RS_ERR_UNSUPPORTEDFEATURE = "0145 Unsupported feature %s (%d)";
std::string GIS_RS_ERR_UNSUPPORTEDDIALECT = "0146 Unsupported dialect %s";
std::string GIS_RS_ERR_TOPOLOGY_CANTBEFIXED = "0150 Shape can not be fixed";
std::string GIS_RS_ERR_TOPOLOGY_EMPTYAFTERFIX = "0151 Shape is empty after fix";
std::string GIS_RS_ERR_PIXELSTORE_WRONGSOURCE =
    "0160 Source bitmap must be the same size as CellSize of the PixelStore";
std::string GIS_RS_ERR_SERVER_WRONGURL = "0170 Server not recognized uppon acessing \"%s\"";
std::string GIS_RS_ERR_SERVER_ERROR = "0171 Server reports error \"%s\"";
std::string GIS_RS_ERR_SERVER_TIMEOUT = "0172 Server timeout uppon accessing \"%s\"";
std::string GIS_RS_ERR_ELLIPSOID_NOEXIST = "0200 Ellipsoid \"%s\" not found";
// The value goes in as %s, so the caller turns the number into text first and thereby decides on
// decimals and units. The longitude, easting and northing messages that follow work alike.
std::string GIS_RS_ERR_LATITUDE_INVALID = "0210 Latitude %s out of scope";
std::string GIS_RS_ERR_LONGITUDE_INVALID = "0211 Longitude %s out of scope";
std::string GIS_RS_ERR_EASTING_INVALID = "0215 Easting %s out of scope";
std::string GIS_RS_ERR_NORTHING_INVALID = "0216 Northing %s out of scope";
std::string GIS_RS_ERR_COORIDINATE_INVALID = "0217 Coordinate \"%s\" invalid";
std::string GIS_RS_ERR_ORIGINLATITUDE_INVALID = "0220 Origin latitide %s out of scope";
std::string GIS_RS_ERR_CENTRALMERIDIAN_INVALID = "0221 Central meridian %s out of scope";
std::string GIS_RS_ERR_STANDARDPARALELL_INVALID = "0222 Standard Paralell is out of scope";
std::string GIS_RS_ERR_LATITUDEPOINT12_INVALID = "0223 Latitude of Point 1 & 2 to close";
std::string GIS_RS_ERR_ZONE_INVALID = "0225 Zone \"%s%d\" out of scope";
std::string GIS_RS_ERR_ZONE_OVERRIDEERROR = "0226 Zone \"%s%d\" override error";
std::string GIS_RS_ERR_COORDINATES_INVALID = "0230 Coordinates not valid for the current datum";
std::string GIS_RS_ERR_PRJ_NOTSOLVABELE = "0235 Projection is not solvable for current parameters";
std::string GIS_RS_ERR_PRJ_DISTORTED = "0236 Result will be distorted for current parameters";
// The texts 0240 to 0248 report a value that was out of range and has been replaced, so work goes
// on with the corrected one. They have no placeholder, so neither the old nor the new value shows
// in the message.
std::string GIS_RS_ERR_LATITUDE_FIXED = "0240 Latitude out of scope - corrected.";
std::string GIS_RS_ERR_LONGITUDE_FIXED = "0241 Longitude out of scope - corrected.";
std::string GIS_RS_ERR_NORTHING_FIXED = "0242 Northing out of scope - corrected.";
std::string GIS_RS_ERR_EASTING_FIXED = "0243 Easting out of scope - corrected.";
std::string GIS_RS_ERR_ORIGINLATITUDE_FIXED = "0244 Origin lattitude out of scope - corrected.";
std::string GIS_RS_ERR_CENTRALMERIDIAN_FIXED = "0245 Standard meridian out of scope - corrected.";
std::string GIS_RS_ERR_STANDARDPARALLEL_1_FIXED = "0246 First standard parallel out of scope - corrected.";
std::string GIS_RS_ERR_STANDARDPARALLEL_2_FIXED = "0247 Second standard parallel out of scope - corrected.";
std::string GIS_RS_ERR_SCALEFACTOR_FIXED = "0248 Scale factor out of scope - corrected.";
// From here on the texts carry no number and have no row in kNumbered, so GisErrorText cannot
// return them. They are read through their variables and rewritten through kTable.
std::string GIS_RS_GENERAL_DEFAULT_LAYERNAME = "Layer";
std::string GIS_RS_GENERAL_ALLFILES = "All Files";
std::string GIS_RS_GENERAL_COMMONFILES = "Common files";
std::string GIS_RS_GENERAL_ALLSUPPORTED = "All Supported Files";
std::string GIS_RS_GENERAL_ALLPROJECT = "All Project Files";
std::string GIS_RS_GENERAL_ALLVECTOR = "All Vector Files";
std::string GIS_RS_GENERAL_ALLGRID = "All Grid Files";
std::string GIS_RS_GENERAL_ALLPIXEL = "All Pixel Files";
std::string GIS_RS_LEGEND_SEC_VISIBLE = "Visible";
std::string GIS_RS_LEGEND_SEC_HIDDEN = "Hidden";
std::string GIS_RS_LEGEND_SEC_SCALE = "Scale";
std::string GIS_RS_LEGEND_SEC_QUERY = "Query";
std::string GIS_RS_LEGEND_SEC_RENDERER = "Renderer";
std::string GIS_RS_LEGEND_DLGFONT = "Font Symbol";
// The shortcut letters of this group are F, C, S, B, I, U and K, all different, so that one key
// reaches one control. A translation has to find distinct letters again; the strikeout text shows
// how, using its k while S belongs to the styles.
std::string GIS_RS_LEGEND_DLGFONT_FONTS = "&Fonts";
std::string GIS_RS_LEGEND_DLGFONT_CHARS = "&Characters";
std::string GIS_RS_LEGEND_DLGFONT_STYLES = "&Styles";
std::string GIS_RS_LEGEND_DLGFONT_BOLD = "&Bold";
std::string GIS_RS_LEGEND_DLGFONT_ITALIC = "&Italic";
std::string GIS_RS_LEGEND_DLGFONT_UNDERLINE = "&Undeline";
std::string GIS_RS_LEGEND_DLGFONT_STRIKEOUT = "Stri&kout";
std::string GIS_RS_LEGEND_DLGBITMAP = "Select Bitmap";
// A file dialog filter: a label, a bar, then the pattern that picks the files. The label may be
// translated, but the bar and the pattern are syntax, and changing them would change which files
// are offered.
std::string GIS_RS_LEGEND_DLGBITMAP_FILTER = "Windows Bitmap (*.BMP)|*.bmp";
std::string GIS_RS_LEGEND_DLGSYMBOL = "File Symbol";
std::string GIS_RS_LEGEND_DLGSYMBOL_TRANSPARENT = "&Transparent";
std::string GIS_RS_LEGEND_DLGSYMBOL_FONT = "Fo&nt ...";
std::string GIS_RS_LEGEND_DLGSYMBOL_FILE = "&File ...";
// Three filters in one string, with bars between the pairs as well as inside them, which makes six
// parts: label and pattern for CGM, then BMP, then WMF. A part lost or added would shift the rest,
// so that a label would be taken for a pattern.
std::string GIS_RS_LEGEND_DLGSYMBOL_FILTER =
    "Computer Graphic Metafile (*.CGM)|*.cgm|Windows Bitmap (*.BMP)|*.bmp|Windows Metafile (*.WMF)|*.wmf";
std::string GIS_RS_LEGEND_TEXT_OTHER = "Other";
std::string GIS_RS_LEGEND_TEXT_TEST = "Test";
std::string GIS_RS_LEGEND_NONE = "None";
std::string GIS_RS_LEGEND_DLGVECTOR = "Vector: %s";
std::string GIS_RS_LEGEND_DLGPIXEL = "Raster: %s";
std::string GIS_RS_ATTRIBUTES_ADDFIELD = "&Add field ...";
std::string GIS_RS_ATTRIBUTES_MODIFYFIELD = "&Modify field ...";
std::string GIS_RS_ATTRIBUTES_DELETEFIELD = "&Delete field ...";
std::string GIS_RS_ATTRIBUTES_STRING = "String";
std::string GIS_RS_ATTRIBUTES_NUMBER = "Number";
std::string GIS_RS_ATTRIBUTES_FLOAT = "Float";
std::string GIS_RS_ATTRIBUTES_BOOLEAN = "Boolean";
std::string GIS_RS_ATTRIBUTES_DATE = "Date";
std::string GIS_RS_ATTRIBUTES_NEWFIELD = "NewField";
// The argument goes between the parentheses, so AREA gives sum( AREA ), inner spaces included. The
// avg, min and max texts work the same way, while the count text takes no argument.
std::string GIS_RS_ATTRIBUTES_SUM = "sum( %s )";
std::string GIS_RS_ATTRIBUTES_AVG = "avg( %s )";
std::string GIS_RS_ATTRIBUTES_MIN = "min( %s )";
std::string GIS_RS_ATTRIBUTES_MAX = "max( %s )";
std::string GIS_RS_ATTRIBUTES_COUNT = "COUNT";
std::string GIS_RS_PREVIEW_DLG = "Print Preview";
std::string GIS_RS_PREVIEW_PRINT = "Print";
std::string GIS_RS_PREVIEW_PRINTERSETUP = "Printer setup";
std::string GIS_RS_PREVIEW_NEXTPAGE = "Next Page";
std::string GIS_RS_PREVIEW_PREVPAGE = "Previous page";
std::string GIS_RS_PREVIEW_HELP = "Help";
std::string GIS_RS_GPS_TIME = "Time";
std::string GIS_RS_GPS_LONGITUDE = "Longitude";
std::string GIS_RS_GPS_LATITUDE = "Latitude";
std::string GIS_RS_GPS_PRECISION = "Precision";
std::string GIS_RS_GPS_ALTITUDE = "Altitude";
std::string GIS_RS_GPS_SPEED = "Speed";
std::string GIS_RS_GPS_COURSE = "Course";
std::string GIS_RS_GPS_SATELLITES = "Satellites";
std::string GIS_RS_GPS_UNDEFINED = "undefined";
std::string GIS_RS_BUSY_DEFAULT = "Busy";
std::string GIS_RS_BUSY_PAINT = "Painting";
// This text and the next three, up to the export one, take a name through %s; the other busy texts
// are complete as they stand.
std::string GIS_RS_BUSY_READ = "Reading \"%s\"";
std::string GIS_RS_BUSY_SAVE = "Saving \"%s\"";
std::string GIS_RS_BUSY_RTREE = "Building RTree \"%s\"";
std::string GIS_RS_BUSY_EXPORT = "Exporting \"%s\"";
std::string GIS_RS_BUSY_DATA_LOAD = "Loading data";
std::string GIS_RS_BUSY_GEOCODE = "Geocoding";
std::string GIS_RS_BUSY_ROUTE_BUILD = "Build routing";
std::string GIS_RS_BUSY_ROUTE_UPDATE = "Update routing";
std::string GIS_RS_BUSY_ROUTE_FIND = "Finding route";
// The number belongs to the identifier and does not appear in the text. It is not an error number
// either: GisErrorText(1024) finds no row and returns an empty string.
std::string GIS_RS_EPSG_1024 = "Afghanistan";
std::string GIS_RS_EPSG_2402 = "Chile - north";
std::string GIS_RS_EPSG_901048 = "Burkina Faso; Niger";

namespace {

// One row of kTable. It owns nothing: the live string is the global defined above, so a write
// through the row is at once what readers of that variable see.
struct Entry {
    // Spelled like the variable. It is the key a provider receives and GisMessageIdentifiers hands
    // out, so renaming it cuts off translations stored under the old name.
    const char* identifier;
    // Points to a non-const string although the table is const: the row cannot be redirected, but
    // the text behind it can be overwritten, which GisLocalizeMessages relies on.
    std::string* text;
    // A separate copy of the start value, needed because the string itself loses its English with
    // the first translation.
    const char* english;
};

// Holds a row for each string defined above. A new message needs its definition, a row here and,
// if it has an error number, a row in kNumbered. One left out here would still show its English,
// but translation and reset would pass it by and GisMessageIdentifiers would not list it, with no
// error to tell. The three columns are matched by hand: a row with a neighbour's pointer would
// write one message's text into another's string. Row order is the order of the provider calls and
// of the returned identifiers.
const Entry kTable[] = {
    {"GIS_RS_CHARSET", &GIS_RS_CHARSET, "DEFAULT"},
    {"GIS_RS_NOT_IMPLEMENTED", &GIS_RS_NOT_IMPLEMENTED, "Feature not implemented"},
    {"GIS_RS_SHOULD_NOT_BE_CALLED", &GIS_RS_SHOULD_NOT_BE_CALLED, "Method should not be called"},
    {"GIS_RS_BTN_OK", &GIS_RS_BTN_OK, "OK"},
    {"GIS_RS_BTN_APPLY", &GIS_RS_BTN_APPLY, "Apply"},
    {"GIS_RS_BTN_CANCEL", &GIS_RS_BTN_CANCEL, "Cancel"},
    {"GIS_RS_BTN_RESET", &GIS_RS_BTN_RESET, "&Reset"},
    {"GIS_RS_BTN_SELECT", &GIS_RS_BTN_SELECT, "&Select ..."},
    {"GIS_RS_BTN_WIZARD", &GIS_RS_BTN_WIZARD, "&Wizard ..."},
    {"GIS_RS_BTN_NEXT", &GIS_RS_BTN_NEXT, "&Next >>"},
    {"GIS_RS_BTN_PREVIOUS", &GIS_RS_BTN_PREVIOUS, "<< &Previous"},
    {"GIS_RS_BTN_HELP", &GIS_RS_BTN_HELP, "Help"},
    {"GIS_RS_ERR_UNIMPLEMENTED", &GIS_RS_ERR_UNIMPLEMENTED, "0001 Unimplemented feature"},
    {"GIS_RS_ERR_UNTESTED", &GIS_RS_ERR_UNTESTED, "0002 Untested case"},
    {"GIS_RS_ERR_INI_PARAMS", &GIS_RS_ERR_INI_PARAMS, "0003 Ini params are incorrect"},
    {"GIS_RS_ERR_ABSTRACT_CLASS", &GIS_RS_ERR_ABSTRACT_CLASS, "0004 Abstract class %s. Use one of derived class"},
    {"GIS_RS_ERR_ABSTRACT_METHOD", &GIS_RS_ERR_ABSTRACT_METHOD, "0005 Abstract method call. %s."},
    {"GIS_RS_ERR_BAD_CALL", &GIS_RS_ERR_BAD_CALL, "0006 Improper call of the method (bad parameters?) %"},
    {"GIS_RS_ERR_WRONGSHAPE", &GIS_RS_ERR_WRONGSHAPE, "0010 Wrong or incompatible shape type"},
    {"GIS_RS_ERR_WRONGFIELD", &GIS_RS_ERR_WRONGFIELD, "0011 Wrong or incompatible field type"},
    {"GIS_RS_ERR_SQLQUERY", &GIS_RS_ERR_SQLQUERY, "0020 Wrong expression \"%s\""},
    {"GIS_RS_ERR_FILEMAPPING", &GIS_RS_ERR_FILEMAPPING, "0030 Error during mapping file \"%s\" (code %d)"},
    {"GIS_RS_ERR_FILEREAD", &GIS_RS_ERR_FILEREAD, "0031 Error during reading file \"%s\" (code %d)"},
    {"GIS_RS_ERR_FILEWRITE", &GIS_RS_ERR_FILEWRITE, "0032 Error during writing file \"%s\" (code %d)"},
    {"GIS_RS_ERR_FILEEXIST", &GIS_RS_ERR_FILEEXIST, "0033 File \"%s\" already exist"},
    {"GIS_RS_ERR_FILEBADFORMAT", &GIS_RS_ERR_FILEBADFORMAT, "0034 File \"%s\" has wrong format or was corrupted"},
    {"GIS_RS_ERR_FILENEWERVERSION", &GIS_RS_ERR_FILENEWERVERSION,
     "0035 File \"%s\" was created in a newer version of program"},
    {"GIS_RS_ERR_FILEEXTENSION", &GIS_RS_ERR_FILEEXTENSION, "0036 Unrecognized file extension for \"%s\""},
    {"GIS_RS_ERR_FILEPASSWORD", &GIS_RS_ERR_FILEPASSWORD, "0037 File \"%s\" is password protected"},
    {"GIS_RS_ERR_GEOMETRY", &GIS_RS_ERR_GEOMETRY, "0040 Error in geometry data"},
    {"GIS_RS_ERR_FIELDEXIST", &GIS_RS_ERR_FIELDEXIST, "0050 Field \"%s\" already exist"},
    {"GIS_RS_ERR_FIELDNOEXIST", &GIS_RS_ERR_FIELDNOEXIST, "0051 Field \"%s\" does not exist or is marked as deleted"},
    {"GIS_RS_ERR_FIELDREADONLY", &GIS_RS_ERR_FIELDREADONLY, "0052 Field \"%s\" is readonly"},
    {"GIS_RS_ERR_NOEDITABLE", &GIS_RS_ERR_NOEDITABLE, "0060 Shape is not editable"},
    {"GIS_RS_ERR_WRONGFLOAT", &GIS_RS_ERR_WRONGFLOAT, "0070 Wrong float value \"%s\""},
    {"GIS_RS_ERR_WRONGBOOLEAN", &GIS_RS_ERR_WRONGBOOLEAN, "0071 Wrong boolean value \"%s\""},
    {"GIS_RS_ERR_WRONGDATE", &GIS_RS_ERR_WRONGDATE, "0072 Wrong date value \"%s\""},
    {"GIS_RS_ERR_LAYEREXIST", &GIS_RS_ERR_LAYEREXIST, "0080 Layer \"%s\" already exist"},
    {"GIS_RS_ERR_LAYERNOEXIST", &GIS_RS_ERR_LAYERNOEXIST, "0081 Layer \"%s\" does not exist"},
    {"GIS_RS_ERR_LAYERMISSED", &GIS_RS_ERR_LAYERMISSED, "0083 Layer(s) can not be opened: %s"},
    {"GIS_RS_ERR_LAYERBADFORMAT", &GIS_RS_ERR_LAYERBADFORMAT, "0084 Layer \"%s\" has wrong format or was corrupted"},
    {"GIS_RS_ERR_LAYERSQLERROR", &GIS_RS_ERR_LAYERSQLERROR, "0085 Can not connect to SQL based layer: %s"},
    {"GIS_RS_ERR_LAYERBADEXTENT", &GIS_RS_ERR_LAYERBADEXTENT,
     "0082 Layer \"%s\" has bad extent. Probably corrupted world file"},
    {"GIS_RS_ERR_TXTFILESTRUCT", &GIS_RS_ERR_TXTFILESTRUCT, "0090 File structure error in file \"%s\" as line %d"},
    {"GIS_RS_ERR_E00ENTRY", &GIS_RS_ERR_E00ENTRY, "0091 File \"%s\" has no entry: "},
    {"GIS_RS_ERR_ADOJOIN", &GIS_RS_ERR_ADOJOIN, "0100 Invalid ADO join \"%s\""},
    {"GIS_RS_ERR_BADPARAM", &GIS_RS_ERR_BADPARAM, "0110 Invalid parameter \"%s\""},
    {"GIS_RS_ERR_BADPIXELFORMAT", &GIS_RS_ERR_BADPIXELFORMAT, "0120 Unsupported pixel format (color depth)"},
    {"GIS_RS_ERR_IMAGETOBIG", &GIS_RS_ERR_IMAGETOBIG, "0130 Image is to big"},
    {"GIS_RS_ERR_UNSUPPORTEDWKB", &GIS_RS_ERR_UNSUPPORTEDWKB, "0140 Unsupported WKB type %s%d"},
    {"GIS_RS_ERR_UNSUPPORTEDWKT", &GIS_RS_ERR_UNSUPPORTEDWKT, "0141 Unsupported WKT type \"%s\""},
    {"GIS_RS_ERR_UNSUPPORTEDGDO", &GIS_RS_ERR_UNSUPPORTEDGDO, "0142 Unsupported GDO type %s%d"},
    {"GIS_RS_ERR_UNSUPPORTEDFEATURE", &GIS_RS_ERR_UNSUPPORTEDFEATURE, "0145 Unsupported feature %s (%d)"},
    {"GIS_RS_ERR_UNSUPPORTEDDIALECT", &GIS_RS_ERR_UNSUPPORTEDDIALECT, "0146 Unsupported dialect %s"},
    {"GIS_RS_ERR_TOPOLOGY_CANTBEFIXED", &GIS_RS_ERR_TOPOLOGY_CANTBEFIXED, "0150 Shape can not be fixed"},
    {"GIS_RS_ERR_TOPOLOGY_EMPTYAFTERFIX", &GIS_RS_ERR_TOPOLOGY_EMPTYAFTERFIX, "0151 Shape is empty after fix"},
    {"GIS_RS_ERR_PIXELSTORE_WRONGSOURCE", &GIS_RS_ERR_PIXELSTORE_WRONGSOURCE,
     "0160 Source bitmap must be the same size as CellSize of the PixelStore"},
    {"GIS_RS_ERR_SERVER_WRONGURL", &GIS_RS_ERR_SERVER_WRONGURL, "0170 Server not recognized uppon acessing \"%s\""},
    {"GIS_RS_ERR_SERVER_ERROR", &GIS_RS_ERR_SERVER_ERROR, "0171 Server reports error \"%s\""},
    {"GIS_RS_ERR_SERVER_TIMEOUT", &GIS_RS_ERR_SERVER_TIMEOUT, "0172 Server timeout uppon accessing \"%s\""},
    {"GIS_RS_ERR_ELLIPSOID_NOEXIST", &GIS_RS_ERR_ELLIPSOID_NOEXIST, "0200 Ellipsoid \"%s\" not found"},
    {"GIS_RS_ERR_LATITUDE_INVALID", &GIS_RS_ERR_LATITUDE_INVALID, "0210 Latitude %s out of scope"},
    {"GIS_RS_ERR_LONGITUDE_INVALID", &GIS_RS_ERR_LONGITUDE_INVALID, "0211 Longitude %s out of scope"},
    {"GIS_RS_ERR_EASTING_INVALID", &GIS_RS_ERR_EASTING_INVALID, "0215 Easting %s out of scope"},
    {"GIS_RS_ERR_NORTHING_INVALID", &GIS_RS_ERR_NORTHING_INVALID, "0216 Northing %s out of scope"},
    {"GIS_RS_ERR_COORIDINATE_INVALID", &GIS_RS_ERR_COORIDINATE_INVALID, "0217 Coordinate \"%s\" invalid"},
    {"GIS_RS_ERR_ORIGINLATITUDE_INVALID", &GIS_RS_ERR_ORIGINLATITUDE_INVALID, "0220 Origin latitide %s out of scope"},
    {"GIS_RS_ERR_CENTRALMERIDIAN_INVALID", &GIS_RS_ERR_CENTRALMERIDIAN_INVALID,
     "0221 Central meridian %s out of scope"},
    {"GIS_RS_ERR_STANDARDPARALELL_INVALID", &GIS_RS_ERR_STANDARDPARALELL_INVALID,
     "0222 Standard Paralell is out of scope"},
    {"GIS_RS_ERR_LATITUDEPOINT12_INVALID", &GIS_RS_ERR_LATITUDEPOINT12_INVALID,
     "0223 Latitude of Point 1 & 2 to close"},
    {"GIS_RS_ERR_ZONE_INVALID", &GIS_RS_ERR_ZONE_INVALID, "0225 Zone \"%s%d\" out of scope"},
    {"GIS_RS_ERR_ZONE_OVERRIDEERROR", &GIS_RS_ERR_ZONE_OVERRIDEERROR, "0226 Zone \"%s%d\" override error"},
    {"GIS_RS_ERR_COORDINATES_INVALID", &GIS_RS_ERR_COORDINATES_INVALID,
     "0230 Coordinates not valid for the current datum"},
    {"GIS_RS_ERR_PRJ_NOTSOLVABELE", &GIS_RS_ERR_PRJ_NOTSOLVABELE,
     "0235 Projection is not solvable for current parameters"},
    {"GIS_RS_ERR_PRJ_DISTORTED", &GIS_RS_ERR_PRJ_DISTORTED, "0236 Result will be distorted for current parameters"},
    {"GIS_RS_ERR_LATITUDE_FIXED", &GIS_RS_ERR_LATITUDE_FIXED, "0240 Latitude out of scope - corrected."},
    {"GIS_RS_ERR_LONGITUDE_FIXED", &GIS_RS_ERR_LONGITUDE_FIXED, "0241 Longitude out of scope - corrected."},
    {"GIS_RS_ERR_NORTHING_FIXED", &GIS_RS_ERR_NORTHING_FIXED, "0242 Northing out of scope - corrected."},
    {"GIS_RS_ERR_EASTING_FIXED", &GIS_RS_ERR_EASTING_FIXED, "0243 Easting out of scope - corrected."},
    {"GIS_RS_ERR_ORIGINLATITUDE_FIXED", &GIS_RS_ERR_ORIGINLATITUDE_FIXED,
     "0244 Origin lattitude out of scope - corrected."},
    {"GIS_RS_ERR_CENTRALMERIDIAN_FIXED", &GIS_RS_ERR_CENTRALMERIDIAN_FIXED,
     "0245 Standard meridian out of scope - corrected."},
    {"GIS_RS_ERR_STANDARDPARALLEL_1_FIXED", &GIS_RS_ERR_STANDARDPARALLEL_1_FIXED,
     "0246 First standard parallel out of scope - corrected."},
    {"GIS_RS_ERR_STANDARDPARALLEL_2_FIXED", &GIS_RS_ERR_STANDARDPARALLEL_2_FIXED,
     "0247 Second standard parallel out of scope - corrected."},
    {"GIS_RS_ERR_SCALEFACTOR_FIXED", &GIS_RS_ERR_SCALEFACTOR_FIXED, "0248 Scale factor out of scope - corrected."},
    {"GIS_RS_GENERAL_DEFAULT_LAYERNAME", &GIS_RS_GENERAL_DEFAULT_LAYERNAME, "Layer"},
    {"GIS_RS_GENERAL_ALLFILES", &GIS_RS_GENERAL_ALLFILES, "All Files"},
    {"GIS_RS_GENERAL_COMMONFILES", &GIS_RS_GENERAL_COMMONFILES, "Common files"},
    {"GIS_RS_GENERAL_ALLSUPPORTED", &GIS_RS_GENERAL_ALLSUPPORTED, "All Supported Files"},
    {"GIS_RS_GENERAL_ALLPROJECT", &GIS_RS_GENERAL_ALLPROJECT, "All Project Files"},
    {"GIS_RS_GENERAL_ALLVECTOR", &GIS_RS_GENERAL_ALLVECTOR, "All Vector Files"},
    {"GIS_RS_GENERAL_ALLGRID", &GIS_RS_GENERAL_ALLGRID, "All Grid Files"},
    {"GIS_RS_GENERAL_ALLPIXEL", &GIS_RS_GENERAL_ALLPIXEL, "All Pixel Files"},
    {"GIS_RS_LEGEND_SEC_VISIBLE", &GIS_RS_LEGEND_SEC_VISIBLE, "Visible"},
    {"GIS_RS_LEGEND_SEC_HIDDEN", &GIS_RS_LEGEND_SEC_HIDDEN, "Hidden"},
    {"GIS_RS_LEGEND_SEC_SCALE", &GIS_RS_LEGEND_SEC_SCALE, "Scale"},
    {"GIS_RS_LEGEND_SEC_QUERY", &GIS_RS_LEGEND_SEC_QUERY, "Query"},
    {"GIS_RS_LEGEND_SEC_RENDERER", &GIS_RS_LEGEND_SEC_RENDERER, "Renderer"},
    {"GIS_RS_LEGEND_DLGFONT", &GIS_RS_LEGEND_DLGFONT, "Font Symbol"},
    {"GIS_RS_LEGEND_DLGFONT_FONTS", &GIS_RS_LEGEND_DLGFONT_FONTS, "&Fonts"},
    {"GIS_RS_LEGEND_DLGFONT_CHARS", &GIS_RS_LEGEND_DLGFONT_CHARS, "&Characters"},
    {"GIS_RS_LEGEND_DLGFONT_STYLES", &GIS_RS_LEGEND_DLGFONT_STYLES, "&Styles"},
    {"GIS_RS_LEGEND_DLGFONT_BOLD", &GIS_RS_LEGEND_DLGFONT_BOLD, "&Bold"},
    {"GIS_RS_LEGEND_DLGFONT_ITALIC", &GIS_RS_LEGEND_DLGFONT_ITALIC, "&Italic"},
    {"GIS_RS_LEGEND_DLGFONT_UNDERLINE", &GIS_RS_LEGEND_DLGFONT_UNDERLINE, "&Undeline"},
    {"GIS_RS_LEGEND_DLGFONT_STRIKEOUT", &GIS_RS_LEGEND_DLGFONT_STRIKEOUT, "Stri&kout"},
    {"GIS_RS_LEGEND_DLGBITMAP", &GIS_RS_LEGEND_DLGBITMAP, "Select Bitmap"},
    {"GIS_RS_LEGEND_DLGBITMAP_FILTER", &GIS_RS_LEGEND_DLGBITMAP_FILTER, "Windows Bitmap (*.BMP)|*.bmp"},
    {"GIS_RS_LEGEND_DLGSYMBOL", &GIS_RS_LEGEND_DLGSYMBOL, "File Symbol"},
    {"GIS_RS_LEGEND_DLGSYMBOL_TRANSPARENT", &GIS_RS_LEGEND_DLGSYMBOL_TRANSPARENT, "&Transparent"},
    {"GIS_RS_LEGEND_DLGSYMBOL_FONT", &GIS_RS_LEGEND_DLGSYMBOL_FONT, "Fo&nt ..."},
    {"GIS_RS_LEGEND_DLGSYMBOL_FILE", &GIS_RS_LEGEND_DLGSYMBOL_FILE, "&File ..."},
    {"GIS_RS_LEGEND_DLGSYMBOL_FILTER", &GIS_RS_LEGEND_DLGSYMBOL_FILTER,
     "Computer Graphic Metafile (*.CGM)|*.cgm|Windows Bitmap (*.BMP)|*.bmp|Windows Metafile (*.WMF)|*.wmf"},
    {"GIS_RS_LEGEND_TEXT_OTHER", &GIS_RS_LEGEND_TEXT_OTHER, "Other"},
    {"GIS_RS_LEGEND_TEXT_TEST", &GIS_RS_LEGEND_TEXT_TEST, "Test"},
    {"GIS_RS_LEGEND_NONE", &GIS_RS_LEGEND_NONE, "None"},
    {"GIS_RS_LEGEND_DLGVECTOR", &GIS_RS_LEGEND_DLGVECTOR, "Vector: %s"},
    {"GIS_RS_LEGEND_DLGPIXEL", &GIS_RS_LEGEND_DLGPIXEL, "Raster: %s"},
    {"GIS_RS_ATTRIBUTES_ADDFIELD", &GIS_RS_ATTRIBUTES_ADDFIELD, "&Add field ..."},
    {"GIS_RS_ATTRIBUTES_MODIFYFIELD", &GIS_RS_ATTRIBUTES_MODIFYFIELD, "&Modify field ..."},
    {"GIS_RS_ATTRIBUTES_DELETEFIELD", &GIS_RS_ATTRIBUTES_DELETEFIELD, "&Delete field ..."},
    {"GIS_RS_ATTRIBUTES_STRING", &GIS_RS_ATTRIBUTES_STRING, "String"},
    {"GIS_RS_ATTRIBUTES_NUMBER", &GIS_RS_ATTRIBUTES_NUMBER, "Number"},
    {"GIS_RS_ATTRIBUTES_FLOAT", &GIS_RS_ATTRIBUTES_FLOAT, "Float"},
    {"GIS_RS_ATTRIBUTES_BOOLEAN", &GIS_RS_ATTRIBUTES_BOOLEAN, "Boolean"},
    {"GIS_RS_ATTRIBUTES_DATE", &GIS_RS_ATTRIBUTES_DATE, "Date"},
    {"GIS_RS_ATTRIBUTES_NEWFIELD", &GIS_RS_ATTRIBUTES_NEWFIELD, "NewField"},
    {"GIS_RS_ATTRIBUTES_SUM", &GIS_RS_ATTRIBUTES_SUM, "sum( %s )"},
    {"GIS_RS_ATTRIBUTES_AVG", &GIS_RS_ATTRIBUTES_AVG, "avg( %s )"},
    {"GIS_RS_ATTRIBUTES_MIN", &GIS_RS_ATTRIBUTES_MIN, "min( %s )"},
    {"GIS_RS_ATTRIBUTES_MAX", &GIS_RS_ATTRIBUTES_MAX, "max( %s )"},
    {"GIS_RS_ATTRIBUTES_COUNT", &GIS_RS_ATTRIBUTES_COUNT, "COUNT"},
    {"GIS_RS_PREVIEW_DLG", &GIS_RS_PREVIEW_DLG, "Print Preview"},
    {"GIS_RS_PREVIEW_PRINT", &GIS_RS_PREVIEW_PRINT, "Print"},
    {"GIS_RS_PREVIEW_PRINTERSETUP", &GIS_RS_PREVIEW_PRINTERSETUP, "Printer setup"},
    {"GIS_RS_PREVIEW_NEXTPAGE", &GIS_RS_PREVIEW_NEXTPAGE, "Next Page"},
    {"GIS_RS_PREVIEW_PREVPAGE", &GIS_RS_PREVIEW_PREVPAGE, "Previous page"},
    {"GIS_RS_PREVIEW_HELP", &GIS_RS_PREVIEW_HELP, "Help"},
    {"GIS_RS_GPS_TIME", &GIS_RS_GPS_TIME, "Time"},
    {"GIS_RS_GPS_LONGITUDE", &GIS_RS_GPS_LONGITUDE, "Longitude"},
    {"GIS_RS_GPS_LATITUDE", &GIS_RS_GPS_LATITUDE, "Latitude"},
    {"GIS_RS_GPS_PRECISION", &GIS_RS_GPS_PRECISION, "Precision"},
    {"GIS_RS_GPS_ALTITUDE", &GIS_RS_GPS_ALTITUDE, "Altitude"},
    {"GIS_RS_GPS_SPEED", &GIS_RS_GPS_SPEED, "Speed"},
    {"GIS_RS_GPS_COURSE", &GIS_RS_GPS_COURSE, "Course"},
    {"GIS_RS_GPS_SATELLITES", &GIS_RS_GPS_SATELLITES, "Satellites"},
    {"GIS_RS_GPS_UNDEFINED", &GIS_RS_GPS_UNDEFINED, "undefined"},
    {"GIS_RS_BUSY_DEFAULT", &GIS_RS_BUSY_DEFAULT, "Busy"},
    {"GIS_RS_BUSY_PAINT", &GIS_RS_BUSY_PAINT, "Painting"},
    {"GIS_RS_BUSY_READ", &GIS_RS_BUSY_READ, "Reading \"%s\""},
    {"GIS_RS_BUSY_SAVE", &GIS_RS_BUSY_SAVE, "Saving \"%s\""},
    {"GIS_RS_BUSY_RTREE", &GIS_RS_BUSY_RTREE, "Building RTree \"%s\""},
    {"GIS_RS_BUSY_EXPORT", &GIS_RS_BUSY_EXPORT, "Exporting \"%s\""},
    {"GIS_RS_BUSY_DATA_LOAD", &GIS_RS_BUSY_DATA_LOAD, "Loading data"},
    {"GIS_RS_BUSY_GEOCODE", &GIS_RS_BUSY_GEOCODE, "Geocoding"},
    {"GIS_RS_BUSY_ROUTE_BUILD", &GIS_RS_BUSY_ROUTE_BUILD, "Build routing"},
    {"GIS_RS_BUSY_ROUTE_UPDATE", &GIS_RS_BUSY_ROUTE_UPDATE, "Update routing"},
    {"GIS_RS_BUSY_ROUTE_FIND", &GIS_RS_BUSY_ROUTE_FIND, "Finding route"},
    {"GIS_RS_EPSG_1024", &GIS_RS_EPSG_1024, "Afghanistan"},
    {"GIS_RS_EPSG_2402", &GIS_RS_EPSG_2402, "Chile - north"},
    {"GIS_RS_EPSG_901048", &GIS_RS_EPSG_901048, "Burkina Faso; Niger"},
};

// Links an error number to a live message string, not to a copy of its text, so the lookup needs
// no refresh after a change of language.
struct Numbered {
    // The number at the head of the English text without its leading zeros: 85 for the message
    // that begins with 0085.
    int number;
    // Const, unlike the pointer in Entry, because this table serves reading alone.
    const std::string* text;
};

// The numbers have gaps, for example from 6 to 10 and from 172 to 200, so they cannot serve as an
// index and GisErrorText has to search. Each number must appear once, since the search stops at
// the first match and a second row with the same number would not be reached. The rows are in
// ascending order for the reader; the search does not depend on it.
const Numbered kNumbered[] = {
    {1, &GIS_RS_ERR_UNIMPLEMENTED},
    {2, &GIS_RS_ERR_UNTESTED},
    {3, &GIS_RS_ERR_INI_PARAMS},
    {4, &GIS_RS_ERR_ABSTRACT_CLASS},
    {5, &GIS_RS_ERR_ABSTRACT_METHOD},
    {6, &GIS_RS_ERR_BAD_CALL},
    {10, &GIS_RS_ERR_WRONGSHAPE},
    {11, &GIS_RS_ERR_WRONGFIELD},
    {20, &GIS_RS_ERR_SQLQUERY},
    {30, &GIS_RS_ERR_FILEMAPPING},
    {31, &GIS_RS_ERR_FILEREAD},
    {32, &GIS_RS_ERR_FILEWRITE},
    {33, &GIS_RS_ERR_FILEEXIST},
    {34, &GIS_RS_ERR_FILEBADFORMAT},
    {35, &GIS_RS_ERR_FILENEWERVERSION},
    {36, &GIS_RS_ERR_FILEEXTENSION},
    {37, &GIS_RS_ERR_FILEPASSWORD},
    {40, &GIS_RS_ERR_GEOMETRY},
    {50, &GIS_RS_ERR_FIELDEXIST},
    {51, &GIS_RS_ERR_FIELDNOEXIST},
    {52, &GIS_RS_ERR_FIELDREADONLY},
    {60, &GIS_RS_ERR_NOEDITABLE},
    {70, &GIS_RS_ERR_WRONGFLOAT},
    {71, &GIS_RS_ERR_WRONGBOOLEAN},
    {72, &GIS_RS_ERR_WRONGDATE},
    {80, &GIS_RS_ERR_LAYEREXIST},
    {81, &GIS_RS_ERR_LAYERNOEXIST},
    {82, &GIS_RS_ERR_LAYERBADEXTENT},
    {83, &GIS_RS_ERR_LAYERMISSED},
    {84, &GIS_RS_ERR_LAYERBADFORMAT},
    {85, &GIS_RS_ERR_LAYERSQLERROR},
    {90, &GIS_RS_ERR_TXTFILESTRUCT},
    {91, &GIS_RS_ERR_E00ENTRY},
    {100, &GIS_RS_ERR_ADOJOIN},
    {110, &GIS_RS_ERR_BADPARAM},
    {120, &GIS_RS_ERR_BADPIXELFORMAT},
    {130, &GIS_RS_ERR_IMAGETOBIG},
    {140, &GIS_RS_ERR_UNSUPPORTEDWKB},
    {141, &GIS_RS_ERR_UNSUPPORTEDWKT},
    {142, &GIS_RS_ERR_UNSUPPORTEDGDO},
    {145, &GIS_RS_ERR_UNSUPPORTEDFEATURE},
    {146, &GIS_RS_ERR_UNSUPPORTEDDIALECT},
    {150, &GIS_RS_ERR_TOPOLOGY_CANTBEFIXED},
    {151, &GIS_RS_ERR_TOPOLOGY_EMPTYAFTERFIX},
    {160, &GIS_RS_ERR_PIXELSTORE_WRONGSOURCE},
    {170, &GIS_RS_ERR_SERVER_WRONGURL},
    {171, &GIS_RS_ERR_SERVER_ERROR},
    {172, &GIS_RS_ERR_SERVER_TIMEOUT},
    {200, &GIS_RS_ERR_ELLIPSOID_NOEXIST},
    {210, &GIS_RS_ERR_LATITUDE_INVALID},
    {211, &GIS_RS_ERR_LONGITUDE_INVALID},
    {215, &GIS_RS_ERR_EASTING_INVALID},
    {216, &GIS_RS_ERR_NORTHING_INVALID},
    {217, &GIS_RS_ERR_COORIDINATE_INVALID},
    {220, &GIS_RS_ERR_ORIGINLATITUDE_INVALID},
    {221, &GIS_RS_ERR_CENTRALMERIDIAN_INVALID},
    {222, &GIS_RS_ERR_STANDARDPARALELL_INVALID},
    {223, &GIS_RS_ERR_LATITUDEPOINT12_INVALID},
    {225, &GIS_RS_ERR_ZONE_INVALID},
    {226, &GIS_RS_ERR_ZONE_OVERRIDEERROR},
    {230, &GIS_RS_ERR_COORDINATES_INVALID},
    {235, &GIS_RS_ERR_PRJ_NOTSOLVABELE},
    {236, &GIS_RS_ERR_PRJ_DISTORTED},
    {240, &GIS_RS_ERR_LATITUDE_FIXED},
    {241, &GIS_RS_ERR_LONGITUDE_FIXED},
    {242, &GIS_RS_ERR_NORTHING_FIXED},
    {243, &GIS_RS_ERR_EASTING_FIXED},
    {244, &GIS_RS_ERR_ORIGINLATITUDE_FIXED},
    {245, &GIS_RS_ERR_CENTRALMERIDIAN_FIXED},
    {246, &GIS_RS_ERR_STANDARDPARALLEL_1_FIXED},
    {247, &GIS_RS_ERR_STANDARDPARALLEL_2_FIXED},
    {248, &GIS_RS_ERR_SCALEFACTOR_FIXED},
};

} // namespace

// Finds the message by a linear search of kNumbered and returns a reference to the live string,
// placeholders unfilled. For 34 that is the bad format text, still with its %s. The reference
// stays valid, but its content changes with the next GisLocalizeMessages, so a caller that wants
// to keep the wording must copy it.
const std::string& GisErrorText(int number)
{
    // Static because a reference to it is returned; an ordinary local would be gone by the time
    // the caller looked at it.
    static const std::string empty;
    for (const Numbered& n : kNumbered)
        if (n.number == number)
            return *n.text;
    // Reached for a number without a row, such as 7 or a negative one. The caller gets an empty
    // text and no exception, so it has to test for that if it wants a fallback message.
    return empty;
}

// Appends without looking for duplicates, so a callback added twice is called twice per reload.
// The data pointer is kept as given and handed back by Notify, so what it points to must live as
// long as the subscription.
void TGIS_LocalizedNotifcation::Add(Callback callback, void* data) { items_.push_back({std::move(callback), data}); }

// Drops the subscriptions all at once. Called from within a callback it does not stop the round in
// progress, because Notify is working on its own copy; the remaining subscribers are still told,
// so their data must not be destroyed until that round ends.
void TGIS_LocalizedNotifcation::Clear() { items_.clear(); }

// Calls the subscribers in the order they were added, on the calling thread. An exception from one
// of them leaves the loop, and those after it are not told.
void TGIS_LocalizedNotifcation::Notify() const
{
    // A subscriber may subscribe others; those are told from the next reload.
    std::vector<Item> items = items_;
    // Walking the copy also keeps the loop valid: an Add made by a callback may move the storage
    // of items_, which would break an iteration over the member itself. Empty callbacks, which Add
    // accepts unchecked, are passed over here.
    for (const Item& item : items)
        if (item.callback)
            item.callback(item.data);
}

// Gives access to the one shared list of subscribers, the same that GisLocalizeMessages notifies.
// It is constructed on the first call, so initializers of globals in other files can already
// subscribe, whatever order they run in. The language makes that construction thread-safe, but
// later changes to the list have no lock.
TGIS_LocalizedNotifcation& GisLocalizedNotification()
{
    static TGIS_LocalizedNotifcation notification;
    return notification;
}

// Rewrites the texts in table order, either through the provider or, when it is empty, from the
// English column. The provider's return value is not used, so a translation arrives through the
// string it is passed. That string holds the current text, not the English one: after one language
// has been loaded, a text that the next provider leaves alone stays in the first language. A call
// with an empty provider in between brings back the English as the base, at the price of one more
// notification.
void GisLocalizeMessages(const TGIS_LocalizeProvider& provider, void* data)
{
    // There is no rollback. If the provider throws halfway, the rows before it are already
    // rewritten, the rest keep their old text, and the subscribers are not told.
    for (const Entry& e : kTable) {
        if (provider)
            provider(data, *e.text, e.identifier);
        else
            *e.text = e.english;
    }
    // Comes after the loop so that subscribers who read the messages again find the whole set in
    // the new language and not a mixture. It runs after a return to English as well.
    GisLocalizedNotification().Notify();
}

// Lists the keys a provider will be asked for, in the order of the calls, which suits writing a
// template for a translation or checking one for gaps. The result holds copies, so the caller may
// sort or change it freely.
std::vector<std::string> GisMessageIdentifiers()
{
    std::vector<std::string> ids;
    // Dividing the size of the array by that of one row gives the number of rows at compile time,
    // so the vector allocates its storage once and the count follows when a row is added.
    ids.reserve(sizeof kTable / sizeof kTable[0]);
    for (const Entry& e : kTable)
        ids.emplace_back(e.identifier);
    return ids;
}

// Works from the present value of GIS_RS_CHARSET and stores nothing, so a charset changed by
// GisLocalizeMessages counts from the next call. A subscriber may call it during the notification
// and gets the new charset, because the strings are complete by then.
int GisResourceCharset() { return GisCharsetFromName(GIS_RS_CHARSET, 1); }
