#pragma once
// The side-by-side layout of up to three routes over the main map, in
// screen pixels (y growing downwards). A route's visible road becomes a
// sequence of pixels with breaks where it leaves the view; every distinct
// pixel becomes a node shared by the routes that pass it, each pass a
// passage with the segments back and forward; and every passage gets four
// offset points, two for each segment, so that one route draws a band with
// two edges and two or three routes on one road run beside each other.
//
// The structures live for one painting: the table is emptied before each.
#include <QPoint>

#include <cstdint>
#include <unordered_map>
#include <vector>

// One entry of a visible sequence: a pixel, or a break where the route
// leaves the view (its point is (-1, -1)).
struct TPunktWidoczny {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::uint8_t Przerwa = 0;
};

class TSekwencjaPunktowWidocznych {
public:
    void Wyczysc() { punkty_.clear(); }
    void Dodaj(QPoint p) { punkty_.push_back({p.x(), p.y(), 0}); }
    void DodajPrzerwe() { punkty_.push_back({-1, -1, 1}); }
    int Liczba() const { return static_cast<int>(punkty_.size()); }
    // (0, 0) and false past the end.
    QPoint Punkt(int i) const;
    bool Przerwa(int i) const;
    const std::vector<TPunktWidoczny>& Punkty() const { return punkty_; }

private:
    std::vector<TPunktWidoczny> punkty_;
};

// Marks an angle not yet computed.
inline constexpr double kKatNieznany = 999999;

// A segment between two nodes; its nodes are indexes into the table.
struct TOdcinekTras {
    double Kat = kKatNieznany;
    std::int32_t NrTrasy = -1;
    int WezelPoczatkowy = -1;
    int WezelKoncowy = -1;
};

// One route going once through one node. Points 1 and 2 belong to the
// segment back, 3 and 4 to the segment forward. Segments and passages are
// indexes into the table; -1 for none.
struct TParaOdcinkowDrogiWWezle {
    int OdcinekWstecz = -1;
    int OdcinekWprzod = -1;
    QPoint Punkt[4];
    int Poprzednia = -1;
    std::int32_t NrTrasy = 0;
    // The next passage of the same node, in creation order.
    int Nastepna = -1;
};

struct TWezelTras {
    QPoint Punkt;
    int PierwszaPara = -1;
    int OstatniaPara = -1;
};

class TWezlyTras {
public:
    enum TTrybDodania { tdNowaPara, tdOstatniaPara, tdZamkniecie };

    void Wyczysc();
    // Builds the nodes of one route from its visible sequence.
    void DodajTrase(const TSekwencjaPunktowWidocznych& punkty, std::int32_t nrTrasy);
    // The offset points of every passage of every node.
    void WyznaczPunktyPrzesuniecia();

    // The direction of a segment from its start node to its end node,
    // anticlockwise on the screen: right 0, up pi/2, left pi, down 3pi/2.
    // Computed at the first call and kept.
    double Kat(int odcinek);
    // Whether the edge of the segment at the node is drawn from offset
    // point 3 (true) or 4.
    bool Strona(int wezel, int odcinek) const;
    // The number of distinct routes among the node's passages with a
    // segment ending at that node: the routes that share this piece of road.
    int LiczbaTras(int wezel, int wezelKoncowy) const;
    // The passage of the node whose previous passage is the given one; -1.
    int NastepnikWWezle(int wezel, int para) const;

    int LiczbaWezlow() const { return static_cast<int>(wezly_.size()); }
    const TWezelTras& Wezel(int i) const { return wezly_[i]; }
    const TParaOdcinkowDrogiWWezle& Para(int i) const { return pary_[i]; }
    const TOdcinekTras& Odcinek(int i) const { return odcinki_[i]; }
    // The node at the pixel, -1 when there is none.
    int Znajdz(QPoint p) const;

    // A fixed angle difference below which a route is taken to turn back
    // on itself.
    static constexpr double kZawrocenie = 0.4;

private:
    int Dodaj(QPoint p, int wstecz, TTrybDodania tryb, std::int32_t nrTrasy, int wprzod);
    int NowyOdcinek(std::int32_t nrTrasy, int poczatek, int koniec);
    // The two offset points of the passage at the node for a segment.
    void Para(int wezel, int para, int odcinek, double a, double b, QPoint& pierwszy, QPoint& drugi) const;
    static std::uint64_t Klucz(QPoint p) { return (std::uint64_t(std::uint32_t(p.x())) << 32) | std::uint32_t(p.y()); }

    std::vector<TWezelTras> wezly_;
    std::vector<TParaOdcinkowDrogiWWezle> pary_;
    std::vector<TOdcinekTras> odcinki_;
    std::unordered_map<std::uint64_t, int> indeks_;
};
