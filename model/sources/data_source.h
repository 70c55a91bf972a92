#pragma once
// The data source of a report layer: which fields the layer has, how many
// records there are, how to walk them, what value a field has in a record and
// how edits reach the place the data came from. Values are held on the
// layer's kernel objects (one per record); a source reads its origin only
// for what the layer does not hold yet.
#include "model/sources/data_source_fields.h"
#include "model/sources/data_source_index.h"
#include "model/sources/record_index.h"
#include "model/base/int_lists.h"
#include "platform/function_ref.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TWarstwaAbstrakcyjna;

enum t_SposobWyznaczania : int { tpFormula, tpWglad, tpZaleznoscPrzestrzenna };

// A field whose values the program computes. The formula, lookup and
// spatial kinds derive from it.
class TPoleWyznaczaneCollectionItem : public TPoleZrodlaDanychCollectionItem {
    GEVRA_PERSISTENT(TPoleWyznaczaneCollectionItem)
public:
    explicit TPoleWyznaczaneCollectionItem(TObjectCollection* collection = nullptr)
        : TPoleZrodlaDanychCollectionItem(collection)
    {
    }

    bool OdswiezanePodczasLadowaniaWarstwy = false;
    t_SposobWyznaczania SposobWyznaczaniaPola = tpFormula;
    int32_t KolejnoscWyznaczania = -1;
    // While set, every read through the data source computes anew.
    bool Przeliczaj = false;

    // The value of the field in the record.
    virtual Variant WyznaczWartosc(int32_t rekord) = 0;
    // WyznaczWartosc, except that a read that comes back to this field
    // while it is being computed (a lookup of a lookup that points back)
    // gives Null instead of recursing without end.
    Variant WyznaczBezNawrotu(int32_t rekord);
    // A computation over all records begins: what a field keeps from one
    // record to the next (a count of records) is dropped.
    virtual void NoweObliczenie() {}
    // The formula text that the dependency scan reads; empty but for
    // formula fields.
    virtual std::string TekstFormuly() const { return {}; }

private:
    bool wyznaczane_ = false;
};

enum t_TypZrodlaDanych : int { tzMapa, tzBazaDanych, tzPlik, tzOLAP };

// One row of the record table: row n belongs to record n.
struct TWierszRekordu {
    int32_t GIS_UID = 0;
    int32_t STATUS_REKORDU = 0;
};

// Values of STATUS_REKORDU.
inline constexpr int32_t kStatusZbudowany = 0;
inline constexpr int32_t kStatusDodany = 2;

class TZrodloDanych : public TPersistent {
    GEVRA_PERSISTENT(TZrodloDanych)
public:
    explicit TZrodloDanych(TWarstwaAbstrakcyjna* warstwa = nullptr);
    ~TZrodloDanych() override;
    TZrodloDanych(const TZrodloDanych&) = delete;
    TZrodloDanych& operator=(const TZrodloDanych&) = delete;

    TPoleZrodlaDanychCollection* GetPola() const { return pola_.get(); }
    t_TypZrodlaDanych GetTypZrodlaDanych() const { return typ_; }
    void SetTypZrodlaDanych(t_TypZrodlaDanych typ) { typ_ = typ; }

    TWarstwaAbstrakcyjna* PobierzWarstwe() const { return warstwa_; }
    void UstawWarstwe(TWarstwaAbstrakcyjna* warstwa) { warstwa_ = warstwa; }

    // Whether the source is one of the database kinds, and of them the
    // Access one; the database sources override these.
    virtual bool JestBazaDanych() const { return typ_ == tzBazaDanych; }
    virtual bool JestAccess() const { return false; }
    // The number of the first record: records are numbered from 1, but a
    // text file's header line takes a number without being a record.
    virtual int32_t PierwszyNumerRekordu() const { return 1; }

    // The data file of a source that reads one of its own (a text file, an
    // Access database), as the report stores it; empty for other kinds.
    // The report writes a path given in this session (SciezkaPlikuPodana)
    // relative to its folder where the file lies near it, and rewrites
    // every path that counts from its folder when that folder changes, as
    // it does for its maps.
    virtual std::string SciezkaPlikuDanych() const { return {}; }
    virtual void ZmienSciezkePlikuDanych(const std::string& /*sciezka*/) {}
    bool SciezkaPlikuPodana = false;
    // The stored path as an absolute one: "./" and "../" count from the
    // report's folder; other relative paths (older reports) from the
    // program's folder, then the report's.
    std::string SciezkaPlikuDanychBezwzgledna() const;
    // A path as the user gave it: relative to the program's folder when
    // inside it, else as given; marked given.
    void PodajSciezkePlikuDanych(const std::string& sciezka);

    // ------------------------------------------------------------ the kinds
    virtual void PobierzWartosc(const std::string& pole, int32_t rekord, Variant& wartosc) = 0;
    virtual int32_t PobierzUID(int32_t rekord) = 0;
    virtual int32_t PobierzIdentyfikator(int32_t uid, bool utworz) = 0;
    virtual bool OdczytajPola() = 0;
    virtual int32_t PobierzPierwszy() = 0;
    virtual int32_t PobierzNastepny() = 0;
    virtual bool IstniejaZmiany() { return false; }
    virtual bool IstniejaNiezapisaneZmiany() { return false; }
    virtual bool ZapiszTrwaleZmiany(bool pytaj) = 0;
    virtual bool CofnijNiezapisaneZmiany() = 0;
    virtual bool WstawRekord(int32_t rekord) = 0;
    virtual bool ZmienRekord(int32_t rekord) = 0;
    virtual bool UsunRekord(int32_t rekord) = 0;
    virtual bool ZapiszWartosc(const std::string& pole, int32_t rekord, const Variant& wartosc) = 0;
    // Whether the last ZapiszWartosc that answered false was refused by
    // the origin, the user shown why (not merely a field with nothing to
    // write).
    bool ZapisOdmowiony() const { return zapisOdmowiony_; }
    // Around a command that writes many records (TPolecenieZapisu): the
    // kinds that write into a transaction mark where the command begins,
    // and take back what it wrote when it ends refused.
    virtual void RozpocznijPolecenieZapisu() {}
    virtual void ZakonczPolecenieZapisu(bool /*odmowa*/) {}

    // ------------------------------------------------------------ shared
    void UzgodnijPola();
    void SynchronizujPolaWarstwy();
    // 0 ZmienRekord, 1 WstawRekord, 2 UsunRekord; any other kind answers
    // true. Inserting or deleting drops the value index.
    bool WykonajOperacjeRekordu(int32_t rekord, uint8_t rodzaj);
    // What the last record operation that answered false left behind, for
    // the caller that puts the object back: the fields whose values the
    // source read again from its origin onto the object (the user asked
    // for them; they are neither put back nor written), and whether a part
    // of the change reached the origin before the refusal (the values put
    // back must then be written too). Cleared by each operation.
    struct TSkutekOdmowy {
        std::vector<std::string> OdczytanePonownie;
        bool CzescZapisana = false;
    };
    const TSkutekOdmowy& SkutekOdmowy() const { return skutekOdmowy_; }
    void UstalKolejnoscWyznaczania();
    bool CzyPoleZalezneOd(const std::string& pole, const std::string& sprawdzanePole) const;
    void ZnajdzRekordy(const std::string& pole, const Variant& wartosc, TIntList& wynik);

    // Visits the field's value in every record, in walk order: what a walk
    // with PobierzPierwszy and PobierzNastepny reading each record with
    // PobierzWartosc gives (PrzejdzWartosciWprost is that walk). A kind
    // that can find the field once for the whole walk overrides it. The
    // visitor answers false to end the walk; it must not change the
    // source's fields or the layer's.
    using TOdwiedzWartosc = FunctionRef<bool(int32_t rekord, const Variant& wartosc)>;
    virtual void PrzejdzWartosci(const std::string& pole, TOdwiedzWartosc odwiedz);
    void PrzejdzWartosciWprost(const std::string& pole, TOdwiedzWartosc odwiedz);
    // Reads the values of ordinary (not derived) fields by record for the
    // layer's builder, which makes a new object for each record and sets
    // every value on it itself: a value is what PobierzWartosc gives for a
    // record whose object holds nothing yet, but nothing is read back from
    // the object or left on it. A kind that can find its fields' origin
    // once for the whole build overrides OdczytBudowy.
    class TOdczytBudowy {
    public:
        TOdczytBudowy(TZrodloDanych& zrodlo, std::vector<TPoleZrodlaDanychCollectionItem*> pola)
            : zrodlo_(zrodlo), pola_(std::move(pola))
        {
        }
        virtual ~TOdczytBudowy() = default;
        TOdczytBudowy(const TOdczytBudowy&) = delete;
        TOdczytBudowy& operator=(const TOdczytBudowy&) = delete;
        // The value of the list's field `pole` in the record.
        virtual void Wartosc(size_t pole, int32_t rekord, Variant& wartosc);

    protected:
        TZrodloDanych& zrodlo_;
        std::vector<TPoleZrodlaDanychCollectionItem*> pola_;
    };
    virtual std::unique_ptr<TOdczytBudowy> OdczytBudowy(std::vector<TPoleZrodlaDanychCollectionItem*> pola);
    // The fields of Pola that a derived field's formula uses.
    std::vector<TPoleZrodlaDanychCollectionItem*> PolaUzyteWFormule(const TPoleZrodlaDanychCollectionItem* pole) const;

    // The value index is dropped whenever the values it was built from may
    // change: the kinds call this when they read their origin again, and
    // the shared writes call it themselves.
    void UniewaznijIndeks();
    // The index's key count (distinct values), 0 when none is built.
    int LiczbaKluczyIndeksu() const;

    // ------------------------------------------------------------ state
    int32_t LiczbaRekordow = 0;
    TPoleZrodlaDanychCollection* GetPolaOdczytane() const { return polaOdczytane_.get(); }
    int32_t BiezacyRekord = -1;
    int32_t LicznikKolejnosci = -1;
    bool OdczytBezposredni = true;

    // The record table: row n belongs to record n (1-based row numbers of
    // the database and file sources; row 0 is record 1).
    const std::vector<TWierszRekordu>& TabelaRekordow() const { return tabela_; }
    // Appends a row; answers its record number.
    int32_t DodajWierszRekordu(int32_t uid, int32_t status);
    // Removes a record's row; the rows after it move up a record.
    void UsunWierszRekordu(int32_t rekord);
    // The record of a uid, -1 when the table has none.
    int32_t RekordDlaUID(int32_t uid) const;
    // The uid of a record, -1 outside the table.
    int32_t UIDRekordu(int32_t rekord) const;
    void WyczyscTabeleRekordow();

    const std::string& PoleIndeksu() const { return poleIndeksu_; }

protected:
    // The read-through rule that the kinds' PobierzWartosc follow: the field
    // is found by name, the value held on the layer's object for the
    // record's uid is read; a derived field answers its held value unless
    // it must be computed (then it computes and leaves the result on the
    // object); an ordinary field takes the held value when `trzymanaWygrywa`
    // and one is held, else reads its origin through `odczytajZrodlo` and
    // leaves the result on the object. An unknown field gives Null.
    template <class ReadOrigin>
    void OdczytajPrzezWarstwe(const std::string& pole, int32_t rekord, int32_t uid, bool trzymanaWygrywa,
                              ReadOrigin&& odczytajZrodlo, Variant& wartosc)
    {
        TPoleZrodlaDanychCollectionItem* item = nullptr;
        if (OdczytajTrzymana(pole, rekord, uid, trzymanaWygrywa, item, wartosc))
            return;
        wartosc = odczytajZrodlo(*item);
        if (!budowa_)
            item->ZapiszWartoscWObiekcie(uid, wartosc, false);
    }
    // The first steps of the rule; true when `wartosc` is final.
    bool OdczytajTrzymana(const std::string& pole, int32_t rekord, int32_t uid, bool trzymanaWygrywa,
                          TPoleZrodlaDanychCollectionItem*& item, Variant& wartosc);
    TSkutekOdmowy skutekOdmowy_;
    bool zapisOdmowiony_ = false;

private:
    // Strikes out matching pairs (same name ignoring case, same GIS type)
    // between `odczytane` (walked from its end) and `kopia`; derived fields
    // that are not written back are dropped unmatched when asked.
    static void UsunWspolnePola(TPoleZrodlaDanychCollection& odczytane, TPoleZrodlaDanychCollection& kopia,
                                bool pomijajNiezapisywalneWyznaczane);
    bool ZalezneOd(const TPoleZrodlaDanychCollectionItem* pole, const std::string& nazwa,
                   std::vector<const TPoleZrodlaDanychCollectionItem*>& odwiedzone) const;

    TWarstwaAbstrakcyjna* warstwa_;
    // While the builder's reader reads a value (TOdczytBudowy).
    bool budowa_ = false;
    std::unique_ptr<TPoleZrodlaDanychCollection> pola_;
    t_TypZrodlaDanych typ_ = tzMapa;
    std::unique_ptr<TPoleZrodlaDanychCollection> polaOdczytane_;
    std::vector<TWierszRekordu> tabela_;
    TIndeksRekordow rekordUID_;
    std::string poleIndeksu_;
    std::unique_ptr<TIndeksWartosci> indeks_;
};

// A command that writes a field's value into many records (a computed
// field written back, a ranking's result) is one command to the user: the
// first write the origin refuses, with its one box, ends it, and what it
// wrote before is taken back, so that it is written whole or not at all.
//
//   TPolecenieZapisu polecenie(zrodlo);
//   for (r ...)
//       if (!polecenie.Zapisz(pole, r, wartosc))
//           break;
class TPolecenieZapisu {
public:
    explicit TPolecenieZapisu(TZrodloDanych& zrodlo);
    ~TPolecenieZapisu();
    TPolecenieZapisu(const TPolecenieZapisu&) = delete;
    TPolecenieZapisu& operator=(const TPolecenieZapisu&) = delete;
    // The source's ZapiszWartosc; false once a write was refused (the
    // command is over; later calls write nothing).
    bool Zapisz(const std::string& pole, int32_t rekord, const Variant& wartosc);
    bool Odmowa() const { return odmowa_; }

private:
    TZrodloDanych& zrodlo_;
    bool odmowa_ = false;
};
