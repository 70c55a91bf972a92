#pragma once
// The routines that fill the wizards' drop-down lists with the layers of
// the current report or the fields of a layer, choose an entry by name and
// read the chosen one back. Every filled list begins with one entry of
// empty text and no object, which means no choice, and nothing is chosen
// after a fill. Layer entries show the layer's Nazwa; field entries show
// the field's Alias and answer its Nazwa.
//
// The database routines the wizards share (adding a column and the like)
// are the model's, in model/database_routines.h.
#include "kernel/gis_types.h"

#include <cstdint>
#include <functional>
#include <string>

class QComboBox;
class TListaObiektow;
class TPoleZrodlaDanychCollectionItem;
class TRaportCollectionItem;
class TWarstwaCollectionItem;

// The current report is the report tree's: the main window registers how
// to find it (null unregisters). None without it.
void UstawAktualnyRaport(std::function<TRaportCollectionItem*()> aktualny);
TRaportCollectionItem* AktualnyRaportKreatora();

// A set of field types as one byte, one bit per type in the order string,
// number, float, Boolean, date.
constexpr std::uint8_t BitTypuPola(TGIS_FieldType typ) { return static_cast<std::uint8_t>(1u << typ); }

void WypelnijWarstwy(TListaObiektow* lista);
// Leaves out every layer whose Nazwa equals the name.
void WypelnijWarstwyBezWarstwy(TListaObiektow* lista, const std::string& nazwa);
// The layers whose main kernel layer supports arcs: the road layers.
void WypelnijWarstwyLiniowe(TListaObiektow* lista);
// The layers whose main kernel layer supports polygons, and every other one
// that holds no shape at all: those that can receive polygons.
void WypelnijWarstwyPoligonowe(TListaObiektow* lista);
void WypelnijPolaWarstwy(TListaObiektow* lista, const TWarstwaCollectionItem* warstwa);
// The empty entry and the layer's fields that `bierz` keeps.
void WypelnijPolaWarstwyGdy(TListaObiektow* lista, const TWarstwaCollectionItem* warstwa,
                            const std::function<bool(const TPoleZrodlaDanychCollectionItem&)>& bierz);
// The fields of the current report's layer chosen in the layer list; the
// list stays completely empty, without the empty entry, when nothing or
// the empty entry is chosen there.
void WypelnijPolaWarstwyZListy(TListaObiektow* pola, const TListaObiektow* warstwy);
// The empty entry when the layer list has a chosen entry; then the fields of
// the layer it names whose type is in the set, derived fields left out when
// `bezWyznaczanych`.
void WypelnijPolaWarstwyWgTypu(TListaObiektow* pola, const TListaObiektow* warstwy, std::uint8_t typy,
                               bool bezWyznaczanych);

// Chooses the first entry of exactly that text; the choice stays when none
// has it.
void UstawPozycjeListy(QComboBox* lista, const std::string& tekst);
// Chooses the first entry whose field is named so (an entry without a
// field by its text); the choice stays when none is.
void UstawPoleListy(TListaObiektow* lista, const std::string& nazwa);
// The chosen field's Nazwa, or the chosen entry's text when it has no
// field; empty when nothing is chosen.
std::string PobierzPoleListy(const TListaObiektow* lista);
std::string PobierzPozycjeListy(const QComboBox* lista);
