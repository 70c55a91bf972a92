#pragma once
// The kernel's message table: one writable text per identifier, filled with
// its English default when the program starts. Code reads the variable at
// the moment of use, so a reload through GisLocalizeMessages takes effect for
// every later message. The texts are set while the program's globals are
// initialised, so no other unit may read them from a static initialiser.
#include <functional>
#include <string>
#include <vector>

extern std::string GIS_RS_CHARSET;
extern std::string GIS_RS_NOT_IMPLEMENTED;
extern std::string GIS_RS_SHOULD_NOT_BE_CALLED;
extern std::string GIS_RS_BTN_OK;
extern std::string GIS_RS_BTN_APPLY;
extern std::string GIS_RS_BTN_CANCEL;
extern std::string GIS_RS_BTN_RESET;
extern std::string GIS_RS_BTN_SELECT;
extern std::string GIS_RS_BTN_WIZARD;
extern std::string GIS_RS_BTN_NEXT;
extern std::string GIS_RS_BTN_PREVIOUS;
extern std::string GIS_RS_BTN_HELP;
extern std::string GIS_RS_ERR_UNIMPLEMENTED;
extern std::string GIS_RS_ERR_UNTESTED;
extern std::string GIS_RS_ERR_INI_PARAMS;
extern std::string GIS_RS_ERR_ABSTRACT_CLASS;
extern std::string GIS_RS_ERR_ABSTRACT_METHOD;
extern std::string GIS_RS_ERR_BAD_CALL;
extern std::string GIS_RS_ERR_WRONGSHAPE;
extern std::string GIS_RS_ERR_WRONGFIELD;
extern std::string GIS_RS_ERR_SQLQUERY;
extern std::string GIS_RS_ERR_FILEMAPPING;
extern std::string GIS_RS_ERR_FILEREAD;
extern std::string GIS_RS_ERR_FILEWRITE;
extern std::string GIS_RS_ERR_FILEEXIST;
extern std::string GIS_RS_ERR_FILEBADFORMAT;
extern std::string GIS_RS_ERR_FILENEWERVERSION;
extern std::string GIS_RS_ERR_FILEEXTENSION;
extern std::string GIS_RS_ERR_FILEPASSWORD;
extern std::string GIS_RS_ERR_GEOMETRY;
extern std::string GIS_RS_ERR_FIELDEXIST;
extern std::string GIS_RS_ERR_FIELDNOEXIST;
extern std::string GIS_RS_ERR_FIELDREADONLY;
extern std::string GIS_RS_ERR_NOEDITABLE;
extern std::string GIS_RS_ERR_WRONGFLOAT;
extern std::string GIS_RS_ERR_WRONGBOOLEAN;
extern std::string GIS_RS_ERR_WRONGDATE;
extern std::string GIS_RS_ERR_LAYEREXIST;
extern std::string GIS_RS_ERR_LAYERNOEXIST;
extern std::string GIS_RS_ERR_LAYERMISSED;
extern std::string GIS_RS_ERR_LAYERBADFORMAT;
extern std::string GIS_RS_ERR_LAYERSQLERROR;
extern std::string GIS_RS_ERR_LAYERBADEXTENT;
extern std::string GIS_RS_ERR_TXTFILESTRUCT;
extern std::string GIS_RS_ERR_E00ENTRY;
extern std::string GIS_RS_ERR_ADOJOIN;
extern std::string GIS_RS_ERR_BADPARAM;
extern std::string GIS_RS_ERR_BADPIXELFORMAT;
extern std::string GIS_RS_ERR_IMAGETOBIG;
extern std::string GIS_RS_ERR_UNSUPPORTEDWKB;
extern std::string GIS_RS_ERR_UNSUPPORTEDWKT;
extern std::string GIS_RS_ERR_UNSUPPORTEDGDO;
extern std::string GIS_RS_ERR_UNSUPPORTEDFEATURE;
extern std::string GIS_RS_ERR_UNSUPPORTEDDIALECT;
extern std::string GIS_RS_ERR_TOPOLOGY_CANTBEFIXED;
extern std::string GIS_RS_ERR_TOPOLOGY_EMPTYAFTERFIX;
extern std::string GIS_RS_ERR_PIXELSTORE_WRONGSOURCE;
extern std::string GIS_RS_ERR_SERVER_WRONGURL;
extern std::string GIS_RS_ERR_SERVER_ERROR;
extern std::string GIS_RS_ERR_SERVER_TIMEOUT;
extern std::string GIS_RS_ERR_ELLIPSOID_NOEXIST;
extern std::string GIS_RS_ERR_LATITUDE_INVALID;
extern std::string GIS_RS_ERR_LONGITUDE_INVALID;
extern std::string GIS_RS_ERR_EASTING_INVALID;
extern std::string GIS_RS_ERR_NORTHING_INVALID;
extern std::string GIS_RS_ERR_COORIDINATE_INVALID;
extern std::string GIS_RS_ERR_ORIGINLATITUDE_INVALID;
extern std::string GIS_RS_ERR_CENTRALMERIDIAN_INVALID;
extern std::string GIS_RS_ERR_STANDARDPARALELL_INVALID;
extern std::string GIS_RS_ERR_LATITUDEPOINT12_INVALID;
extern std::string GIS_RS_ERR_ZONE_INVALID;
extern std::string GIS_RS_ERR_ZONE_OVERRIDEERROR;
extern std::string GIS_RS_ERR_COORDINATES_INVALID;
extern std::string GIS_RS_ERR_PRJ_NOTSOLVABELE;
extern std::string GIS_RS_ERR_PRJ_DISTORTED;
extern std::string GIS_RS_ERR_LATITUDE_FIXED;
extern std::string GIS_RS_ERR_LONGITUDE_FIXED;
extern std::string GIS_RS_ERR_NORTHING_FIXED;
extern std::string GIS_RS_ERR_EASTING_FIXED;
extern std::string GIS_RS_ERR_ORIGINLATITUDE_FIXED;
extern std::string GIS_RS_ERR_CENTRALMERIDIAN_FIXED;
extern std::string GIS_RS_ERR_STANDARDPARALLEL_1_FIXED;
extern std::string GIS_RS_ERR_STANDARDPARALLEL_2_FIXED;
extern std::string GIS_RS_ERR_SCALEFACTOR_FIXED;
extern std::string GIS_RS_GENERAL_DEFAULT_LAYERNAME;
extern std::string GIS_RS_GENERAL_ALLFILES;
extern std::string GIS_RS_GENERAL_COMMONFILES;
extern std::string GIS_RS_GENERAL_ALLSUPPORTED;
extern std::string GIS_RS_GENERAL_ALLPROJECT;
extern std::string GIS_RS_GENERAL_ALLVECTOR;
extern std::string GIS_RS_GENERAL_ALLGRID;
extern std::string GIS_RS_GENERAL_ALLPIXEL;
extern std::string GIS_RS_LEGEND_SEC_VISIBLE;
extern std::string GIS_RS_LEGEND_SEC_HIDDEN;
extern std::string GIS_RS_LEGEND_SEC_SCALE;
extern std::string GIS_RS_LEGEND_SEC_QUERY;
extern std::string GIS_RS_LEGEND_SEC_RENDERER;
extern std::string GIS_RS_LEGEND_DLGFONT;
extern std::string GIS_RS_LEGEND_DLGFONT_FONTS;
extern std::string GIS_RS_LEGEND_DLGFONT_CHARS;
extern std::string GIS_RS_LEGEND_DLGFONT_STYLES;
extern std::string GIS_RS_LEGEND_DLGFONT_BOLD;
extern std::string GIS_RS_LEGEND_DLGFONT_ITALIC;
extern std::string GIS_RS_LEGEND_DLGFONT_UNDERLINE;
extern std::string GIS_RS_LEGEND_DLGFONT_STRIKEOUT;
extern std::string GIS_RS_LEGEND_DLGBITMAP;
extern std::string GIS_RS_LEGEND_DLGBITMAP_FILTER;
extern std::string GIS_RS_LEGEND_DLGSYMBOL;
extern std::string GIS_RS_LEGEND_DLGSYMBOL_TRANSPARENT;
extern std::string GIS_RS_LEGEND_DLGSYMBOL_FONT;
extern std::string GIS_RS_LEGEND_DLGSYMBOL_FILE;
extern std::string GIS_RS_LEGEND_DLGSYMBOL_FILTER;
extern std::string GIS_RS_LEGEND_TEXT_OTHER;
extern std::string GIS_RS_LEGEND_TEXT_TEST;
extern std::string GIS_RS_LEGEND_NONE;
extern std::string GIS_RS_LEGEND_DLGVECTOR;
extern std::string GIS_RS_LEGEND_DLGPIXEL;
extern std::string GIS_RS_ATTRIBUTES_ADDFIELD;
extern std::string GIS_RS_ATTRIBUTES_MODIFYFIELD;
extern std::string GIS_RS_ATTRIBUTES_DELETEFIELD;
extern std::string GIS_RS_ATTRIBUTES_STRING;
extern std::string GIS_RS_ATTRIBUTES_NUMBER;
extern std::string GIS_RS_ATTRIBUTES_FLOAT;
extern std::string GIS_RS_ATTRIBUTES_BOOLEAN;
extern std::string GIS_RS_ATTRIBUTES_DATE;
extern std::string GIS_RS_ATTRIBUTES_NEWFIELD;
extern std::string GIS_RS_ATTRIBUTES_SUM;
extern std::string GIS_RS_ATTRIBUTES_AVG;
extern std::string GIS_RS_ATTRIBUTES_MIN;
extern std::string GIS_RS_ATTRIBUTES_MAX;
extern std::string GIS_RS_ATTRIBUTES_COUNT;
extern std::string GIS_RS_PREVIEW_DLG;
extern std::string GIS_RS_PREVIEW_PRINT;
extern std::string GIS_RS_PREVIEW_PRINTERSETUP;
extern std::string GIS_RS_PREVIEW_NEXTPAGE;
extern std::string GIS_RS_PREVIEW_PREVPAGE;
extern std::string GIS_RS_PREVIEW_HELP;
extern std::string GIS_RS_GPS_TIME;
extern std::string GIS_RS_GPS_LONGITUDE;
extern std::string GIS_RS_GPS_LATITUDE;
extern std::string GIS_RS_GPS_PRECISION;
extern std::string GIS_RS_GPS_ALTITUDE;
extern std::string GIS_RS_GPS_SPEED;
extern std::string GIS_RS_GPS_COURSE;
extern std::string GIS_RS_GPS_SATELLITES;
extern std::string GIS_RS_GPS_UNDEFINED;
extern std::string GIS_RS_BUSY_DEFAULT;
extern std::string GIS_RS_BUSY_PAINT;
extern std::string GIS_RS_BUSY_READ;
extern std::string GIS_RS_BUSY_SAVE;
extern std::string GIS_RS_BUSY_RTREE;
extern std::string GIS_RS_BUSY_EXPORT;
extern std::string GIS_RS_BUSY_DATA_LOAD;
extern std::string GIS_RS_BUSY_GEOCODE;
extern std::string GIS_RS_BUSY_ROUTE_BUILD;
extern std::string GIS_RS_BUSY_ROUTE_UPDATE;
extern std::string GIS_RS_BUSY_ROUTE_FIND;
extern std::string GIS_RS_EPSG_1024;
extern std::string GIS_RS_EPSG_2402;
extern std::string GIS_RS_EPSG_901048;

// The current text of the numbered error message (1 for "0001 ..."); an
// empty text for a number that has no message.
const std::string& GisErrorText(int number);

// Called once per identifier in table order with the data value, the
// variable (which it may change) and the identifier.
using TGIS_LocalizeProvider = std::function<void(void* data, std::string& text, const std::string& identifier)>;

// Subscribers told after every reload of the table.
class TGIS_LocalizedNotifcation {
public:
    using Callback = std::function<void(void* data)>;
    void Add(Callback callback, void* data);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    // Calls every subscription in the order they were added.
    void Notify() const;

private:
    struct Item {
        Callback callback;
        void* data;
    };
    std::vector<Item> items_;
};

TGIS_LocalizedNotifcation& GisLocalizedNotification();

// Without a provider every text gets its English default; with one, the
// provider is asked for every identifier. Subscribers are told afterwards.
void GisLocalizeMessages(const TGIS_LocalizeProvider& provider = nullptr, void* data = nullptr);

// Identifiers of the table in its fixed order.
std::vector<std::string> GisMessageIdentifiers();

// The font character set named by GIS_RS_CHARSET (1, the default set, for
// "DEFAULT" and for any text that names no character set).
int GisResourceCharset();
