#pragma once
// The HTML export of a laid-out print page, without its dialog: the page's
// expanded text with every picture pointed at the picture folder, the
// footer made a link, written in CP1250, and the pictures saved beside.
#include <string>
#include <string_view>
#include <vector>

class TStronaWydruku;
class TObiektyWydruk;

// The address the exported footer links to.
extern const char* const kAdresProduktu;

// The picture folder relative to the HTML file's folder, with '/' between
// its parts and at its end; empty when the two are the same folder. A folder
// outside the HTML folder is reached through "../".
std::string KatalogWzgledny(const std::string& katalogHTML, const std::string& katalogObrazow);

// One picture of the exported page: its src as the page had it and the file
// name it gets in the picture folder.
struct TObrazEksportu {
    std::string Zrodlo;
    std::string Nazwa;
};

// Points each img element's own double-quoted, lower-case src at url + the
// file name (the last part of the value, '/' and '\' both separating). Two
// pictures of one file name from different sources get free names
// ("logo1.png") so neither overwrites the other. `obrazy` lists every src
// rewritten, once each.
std::string PrzepiszObrazy(std::string_view tekst, const std::string& url, std::vector<TObrazEksportu>& obrazy);

// The templates' footer inside a link to the product's page, opened in a
// new window; the text unchanged when it has no footer.
std::string PodmienStopke(std::string tekst);

// UTF-8 text as CP1250 bytes; characters outside CP1250 become numeric
// character references, so none is lost.
std::string KodujCP1250ZReferencjami(std::string_view utf8);

// The whole export of a page already laid out (`tekst` is its expanded
// text): the HTML file katalogHTML + nazwaPliku and every picture into
// katalogObrazow (created when missing, "Nie można utworzyć folderu: %s."
// when it cannot be), all put in place once all were written. A failure
// raises naming its cause and saying that the page was not exported, and
// leaves the older page and pictures as they were.
void EksportujStrone(const std::string& tekst, TStronaWydruku& strona, TObiektyWydruk& obiekty,
                     const std::string& katalogHTML, const std::string& nazwaPliku, const std::string& katalogObrazow);
