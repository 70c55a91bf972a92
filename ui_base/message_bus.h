#pragma once
// The message bus that keeps the windows in step: whoever changes the
// document or the map state posts once, naming the receivers that must bring
// themselves up to date and a code that says what kind of change happened.
// A post is synchronous and runs on the GUI thread.
#include "platform/enum_set.h"
#include "ui_base/message_posts.h"

#include <cstdint>
#include <exception>
#include <functional>

// Ordinal n stands for bit 1 << n of the set's byte.
enum TOdbiorcaKomunikatu : std::uint8_t {
    okWszyscy,    // 1: all five receivers, whatever the other bits say
    okOknoGlowne, // 2
    okDrzewo,     // 4
    okMapa,       // 8
    okOknoDanych, // 16
    okLegenda,    // 32
};
using TOdbiorcyKomunikatu = EnumSet<TOdbiorcaKomunikatu, std::uint8_t>;

// The codes the program posts; receivers get any byte and ignore the ones
// they do not know.
enum TKodKomunikatu : std::uint8_t {
    kkDokumentZmieniony = 0,   // report opened, created or closed; layers, fields, zones
    kkUstawienieZmienione = 1, // a setting or a map tool
    kkWyborWDrzewie = 2,       // the report tree's selection
    kkStanMapy = 3,            // the map manager changed the map state
    kkWyborSpozaMapy = 4,      // objects selected outside the map
};

using TOdbiorcaKomunikatow = std::function<void(std::uint8_t kod)>;
// The post operation bound to the bus, as the map manager, the report tree
// and the layer manager hold it.
using TWyslijKomunikat = std::function<void(TOdbiorcyKomunikatu flagi, std::uint8_t kod)>;

class TManagerKomunikatow {
public:
    TManagerKomunikatow() = default;
    TManagerKomunikatow(const TManagerKomunikatow&) = delete;
    TManagerKomunikatow& operator=(const TManagerKomunikatow&) = delete;

    // Calls the selected receivers in the fixed order report tree, main
    // window, map manager, data window, legend, under the hourglass; empty
    // slots are skipped. A receiver may post again: the inner post ends
    // before the outer one goes on. A receiver that throws ends the post: the
    // later receivers are not called, the cursor is put back, the error is
    // written to the log and goes on to the poster.
    void Wyslij(TOdbiorcyKomunikatu flagi, std::uint8_t kod);
    void Wyslij(std::uint8_t flagi, std::uint8_t kod) { Wyslij(TOdbiorcyKomunikatu::FromBits(flagi), kod); }
    void Wyslij(TPostKomunikatu post) { Wyslij(post.flagi, post.kod); }

    // Wyslij of this bus; valid as long as the bus lives.
    TWyslijKomunikat Wysylanie();

    // How many posts are running now, nested ones included.
    int Glebokosc() const { return glebokosc_; }

    TOdbiorcaKomunikatow OdbiorcaDrzewa;
    TOdbiorcaKomunikatow OdbiorcaOknaGlownego;
    TOdbiorcaKomunikatow OdbiorcaMapy;
    TOdbiorcaKomunikatow OdbiorcaOknaDanych;
    TOdbiorcaKomunikatow OdbiorcaLegendy;

private:
    int glebokosc_ = 0;
    // The receiver's error that a nested post has already written to the log.
    std::exception_ptr zapisanyBlad_;
};
