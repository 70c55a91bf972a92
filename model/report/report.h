#pragma once
// The report: the user's document, a named list of layers with their data
// sources, fields, styles and visualisations, the rankings and drive-time
// zones defined over them and the map colours that apply while it is shown;
// and the reports that are open. A report is read from and written to its
// file through the report serializer; the MD5 digest of the XML last read
// or written tells whether it has changed since.
#include "kernel/gis_types.h"
#include "model/sources/database_link.h"
#include "model/report/drive_time_zones.h"
#include "model/base/object_collection.h"
#include "model/report/rankings.h"
#include "model/report/report_layer.h"

#include <memory>
#include <string>

class TGIS_LayerVector;
class TXMLSerializer;

// Functions the report offers (a set held as its bit mask).
enum t_RaportFunkcje : int { rf_Wyszukiwanie, rf_Legenda, rf_MalaMapa, rf_Zaznaczania, rf_ZapisKopii };
using s_RaportFunkcje = uint32_t;
inline constexpr s_RaportFunkcje kWszystkieFunkcjeRaportu = 31;

// A report file that cannot be read, or a report that cannot be written:
// the message names the file and the cause.
class ERaportOdczyt : public Exception {
public:
    using Exception::Exception;
};
class ERaportZapis : public Exception {
public:
    using Exception::Exception;
};

class TRaportCollectionItem : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TRaportCollectionItem)
public:
    explicit TRaportCollectionItem(TObjectCollection* collection = nullptr);
    ~TRaportCollectionItem() override;

    // ------------------------------------------------ published, in file order
    TWarstwaCollection* GetWarstwy() const { return warstwy_.get(); }
    std::string Nazwa;
    std::string Opis;
    s_RaportFunkcje DostepneFunkcje = kWszystkieFunkcjeRaportu;
    bool RozwinieteNaDrzewku = true;
    TRankingiCollection* GetRankingi() const { return rankingi_.get(); }
    std::string WersjaAplikacji;
    TColor KolorTla = 0xFF000009; // the system colour of caption text
    TColor KolorZaznaczenia = 0xFFFF00;
    int32_t GruboscZaznaczenia = 100;
    TStrefaDojazduCollection* GetStrefyDojazdu() const { return strefyDojazdu_.get(); }

    // ------------------------------------------------ not published
    const std::string& GetSciezkaPliku() const { return sciezkaPliku_; }
    // MD5 of the XML last read from or successfully written to the file,
    // 32 upper-case hexadecimal digits; empty before either.
    const std::string& GetSkrotXML() const { return skrotXML_; }
    bool ZapiszBezPytania = false;
    // The report's own in-memory layer, put on the main map above the
    // report's layers. The report owns it; a viewer only refers to it, and
    // it leaves the viewer when the report goes.
    TGIS_LayerVector* GetWarstwaWlasna() const { return warstwaWlasna_.get(); }

    // ------------------------------------------------ operations
    // The report's new file. A layer's map named relative to the folder the
    // report was read from is named relative to the new folder, beginning
    // "./" or with ".." steps where it lies beside or above it, so that a
    // folder moved whole keeps every copy working and the program's folder
    // never takes the path; a map on another file system is named by its
    // absolute path. Absolute paths and paths read under the program's
    // folder stay as they are. With no new file (a report made from a
    // template) the paths keep counting from the folder they were read
    // from.
    void UstawSciezkePliku(const std::string& sciezka);
    // The absolute folder that a layer's relative map path not found under
    // the program's folder counts from: the report file's folder, or, for a
    // report without a file, the folder it was read from; empty for none.
    std::string FolderSciezekWzglednych() const;
    // Reads the report from its file. False when there is no path, or when
    // another report of the same collection bears the name read (the
    // information box has been shown; the report is read in full). A file
    // that cannot be read raises ERaportOdczyt naming the file and the
    // cause; what was read before stays.
    bool Wczytaj();
    // Writes the report when it has changed since it was last read or
    // written, asking first unless ZapiszBezPytania is set. Map paths
    // given absolute in this session (SciezkaPodana) are first written
    // relative to the report's folder where the map lies below, beside or
    // above it on the same file system; paths read from the file stay as
    // they were read. True only when
    // there is no path (nothing is written: the caller asks for a name).
    // A write that fails raises ERaportZapis and leaves the file, the digest
    // and ZapiszBezPytania as they were. After UstawSciezkePliku the report
    // is written even when its text is the one last read or written: that
    // text is in the old file, not in the new one.
    bool Zapisz();
    // Saves a free-standing copy of the report under a file the user picks,
    // with each layer whose attributes come from outside its map file
    // written as a shapefile in the chosen folder (named after the layer)
    // and reading its attributes from it; layers over their map file's
    // attributes keep pointing at the same map file. The report itself does
    // not change. Nothing is written when the dialog is cancelled, or when
    // a layer would be written over another layer's file (ERaportZapis,
    // before any file is written); a layer that cannot be written raises
    // ERaportZapis naming it and the report file is not written.
    void ZapiszZDanymi();
    // Prepares the layers after a read: loads them, builds their objects
    // and statistics, computes derived fields and applies visualisations.
    void ZaladujWarstwy();
    void PokazWarstwy(double powiekszenie);
    void UkryjWarstwy();
    // Closes the connection of every layer with a database source.
    void ZamknijPolaczenia();

    // The XML text the report would be written as now.
    std::string TekstXML();

private:
    // The paths given in this session that lie near the report's folder,
    // written relative to it (see Zapisz).
    void UzgodnijPodaneSciezki();

    std::unique_ptr<TWarstwaCollection> warstwy_;
    std::unique_ptr<TRankingiCollection> rankingi_;
    std::unique_ptr<TStrefaDojazduCollection> strefyDojazdu_;
    std::string sciezkaPliku_;
    std::string skrotXML_;
    // The file at sciezkaPliku_ was set, not read or written: its contents
    // are not known to be the text the digest describes.
    bool nowaSciezka_ = false;
    // The folder of the file the report was read from, while it has no
    // file of its own (made from a template).
    std::string folderOdczytu_;
    std::unique_ptr<TGIS_LayerVector> warstwaWlasna_;
};

class TRaportyCollection : public TObjectCollection {
    GEVRA_PERSISTENT(TRaportyCollection)
public:
    TRaportyCollection() : TObjectCollection(TRaportCollectionItem::StaticClassInfo()) {}

    TRaportCollectionItem* DodajRaport() { return static_cast<TRaportCollectionItem*>(Add()); }
    TRaportCollectionItem* PobierzRaport(int i) const { return Item<TRaportCollectionItem>(i); }
    // Exact, case-sensitive comparison of Nazwa; none when absent.
    TRaportCollectionItem* ZnajdzRaportONazwie(const std::string& nazwa) const;
    void UsunRaportONazwie(const std::string& nazwa);
    // Clears the report's layers, then frees it; nothing when it is not here.
    void UsunRaport(TRaportCollectionItem* raport);
    // A connection the layer's database source may share: that of another
    // database source (any open report) with the same connection text,
    // connected and not inside a transaction; within a report the first such
    // layer counts, and the last report that has one wins. None otherwise.
    std::shared_ptr<OdbcConnection> ZnajdzPolaczenie(const TWarstwaCollectionItem* warstwa) const;
    // True when the connection is none or no layer of an open report other
    // than `warstwa` has a database source using that very connection.
    bool PolaczenieWolne(const OdbcConnection* polaczenie, const TWarstwaCollectionItem* warstwa) const;
    // Adds a report for the file and reads it. A report that cannot be read
    // is removed again and ERaportOdczyt passes on, so no half-read report
    // stays open. `nazwaWolna` gets Wczytaj's answer.
    TRaportCollectionItem* OtworzRaport(const std::string& sciezka, bool* nazwaWolna = nullptr);
};

// The report serializer's factories: the data source of a layer by the
// class named in the file (seven names, compared without regard to case),
// and the field items by their element's class name.
void UtworzZrodloDanychZPliku(TPersistent* obiekt, const std::string& nazwaWlasciwosci, std::string_view klasa);
bool UtworzPoleZPliku(TObjectCollection* kolekcja, std::string_view klasa);
