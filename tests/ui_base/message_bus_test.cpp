/*
 * Checks how the bus delivers a post: which receivers its flags select, in what order, and what is
 * left behind when a receiver throws or posts again. A Recorder fills the bus's slots and notes
 * each call as "name:code", so a whole delivery is compared as one line of text. The fixture gives
 * each test a log file of its own and a fake of the interface services, whose cursor history shows
 * the hourglass coming and going. Cursor and depth must be back at their resting values after a
 * post, whether it ended normally or by an exception.
 */
#include "ui_base/message_bus.h"

#include "model/base/log.h"
#include "ui_base/shell_log.h"

#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Wires every slot to a recorder that notes the receiver, its code and
// whether the hourglass was showing when it ran.
struct Recorder {
    std::vector<std::string> calls;
    // Once false it stays false, so one check after the post covers all the calls. It also stays
    // true when no receiver ran, as with flags 0.
    bool cursorAlwaysBusy = true;

    void Wire(TManagerKomunikatow& bus)
    {
        bus.OdbiorcaDrzewa = Slot("drzewo");
        bus.OdbiorcaOknaGlownego = Slot("glowne");
        bus.OdbiorcaMapy = Slot("mapa");
        bus.OdbiorcaOknaDanych = Slot("dane");
        bus.OdbiorcaLegendy = Slot("legenda");
    }
    TOdbiorcaKomunikatow Slot(std::string name)
    {
        // The slot keeps a pointer to this recorder, so the recorder must stay in place while the
        // bus can still post; the name is copied.
        return [this, name](std::uint8_t kod) {
            cursorAlwaysBusy = cursorAlwaysBusy && GetUiServices()->AktualnyKursor() == crHourGlass;
            calls.push_back(name + ":" + std::to_string(kod));
        };
    }
};

std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& x : v)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

class MessageBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        log_.CreateLogFile(dir_.path().string());
        // The shell log is a global pointer to a member of the fixture, so TearDown has to clear
        // it before log_ is destroyed.
        UstawLogPowloki(&log_);
    }
    void TearDown() override
    {
        UstawLogPowloki(nullptr);
        EXPECT_EQ(ui_.Kursor(), crDefault);
    }
    std::string Log() const { return testsupport::ReadFile(log_.GetFileName()); }

    // Declared before log_ and therefore destroyed after it: the folder is still there for as long
    // as the log object lives.
    testsupport::TempDir dir_;
    TLog log_;
    FakeUiServices ui_;
};

TEST_F(MessageBusTest, FlagsSelectReceiversInFixedOrder)
{
    const struct {
        // The flags add up: 26 = 2 + 8 + 16 selects main window, map and data window. Flag 1
        // selects everyone, and 1 | 8 still calls the map just once. The order is the bus's own,
        // not that of the bits: in 14 = 2 + 4 + 8 the tree (4) comes before the main window (2).
        std::uint8_t flags;
        const char* expected;
    } cases[] = {
        {0, ""},
        {1, "drzewo:7 glowne:7 mapa:7 dane:7 legenda:7"},
        {1 | 8, "drzewo:7 glowne:7 mapa:7 dane:7 legenda:7"},
        {26, "glowne:7 mapa:7 dane:7"},
        {14, "drzewo:7 glowne:7 mapa:7"},
        {44, "drzewo:7 mapa:7 legenda:7"},
        {58, "glowne:7 mapa:7 dane:7 legenda:7"},
        {2, "glowne:7"},
        {4, "drzewo:7"},
        {16, "dane:7"},
        {32, "legenda:7"},
        // Bits outside the six elements select nobody.
        {64 | 128, ""},
    };
    for (const auto& c : cases) {
        TManagerKomunikatow bus;
        Recorder r;
        r.Wire(bus);
        bus.Wyslij(c.flags, 7);
        EXPECT_EQ(Joined(r.calls), c.expected) << "flags " << int(c.flags);
        EXPECT_TRUE(r.cursorAlwaysBusy) << "flags " << int(c.flags);
        EXPECT_EQ(ui_.Kursor(), crDefault) << "flags " << int(c.flags);
        EXPECT_EQ(bus.Glebokosc(), 0);
    }
}

TEST_F(MessageBusTest, EmptySlotsAreSkippedAndTheCursorStillToggles)
{
    TManagerKomunikatow bus;
    Recorder r;
    bus.OdbiorcaMapy = r.Slot("mapa");
    bus.OdbiorcaLegendy = r.Slot("legenda");
    bus.Wyslij(TOdbiorcyKomunikatu{okWszyscy}, kkDokumentZmieniony);
    EXPECT_EQ(Joined(r.calls), "mapa:0 legenda:0");

    // Flags 0 call nobody, yet the hourglass is shown and taken away: a
    // cursor set before the post is what shows after it.
    ui_.UstawKursor(crCross);
    // Forgets the crCross just set, so the list compared below holds only what the post itself did
    // to the cursor.
    ui_.Kursory.clear();
    bus.Wyslij(std::uint8_t{0}, 1);
    EXPECT_EQ(ui_.Kursory, (std::vector<TKursor>{crHourGlass, crCross}));
    // Back to the default, which TearDown expects after every test.
    ui_.UstawKursor(crDefault);
}

TEST_F(MessageBusTest, ThrowingReceiverEndsThePostAndRestoresState)
{
    TManagerKomunikatow bus;
    Recorder r;
    r.Wire(bus);
    bus.OdbiorcaMapy = [](std::uint8_t) { throw std::runtime_error("brak warstwy"); };

    EXPECT_THROW(bus.Wyslij(std::uint8_t{1}, 0), std::runtime_error);
    // The tree and the main window had their turn before the map threw; the data window and the
    // legend, which come later, get nothing.
    EXPECT_EQ(Joined(r.calls), "drzewo:0 glowne:0");
    EXPECT_EQ(ui_.Kursor(), crDefault);
    EXPECT_EQ(bus.Glebokosc(), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("odbiorca \"mapa\""), std::string::npos) << log;
    EXPECT_NE(log.find("brak warstwy"), std::string::npos) << log;

    // The bus is whole again for the next post.
    r.calls.clear();
    bus.OdbiorcaMapy = r.Slot("mapa");
    bus.Wyslij(std::uint8_t{26}, 1);
    EXPECT_EQ(Joined(r.calls), "glowne:1 mapa:1 dane:1");
}

TEST_F(MessageBusTest, NestedPostCompletesFirst)
{
    TManagerKomunikatow bus;
    Recorder r;
    r.Wire(bus);
    int innerDepth = 0;
    bus.OdbiorcaOknaGlownego = [&](std::uint8_t kod) {
        r.calls.push_back("glowne:" + std::to_string(kod));
        if (kod == 0) {
            // 8 | 32 leaves out the main window, so this handler is not entered again by its own
            // post.
            bus.Wyslij(std::uint8_t{8 | 32}, 3);
            // Read after the inner post has returned but inside the outer one, hence 1 and not 2
            // or 0.
            innerDepth = bus.Glebokosc();
        }
    };
    bus.Wyslij(std::uint8_t{1}, 0);
    // Code 3 runs to its end between the main window's turn and the map's turn of the outer post,
    // which then goes on with code 0.
    EXPECT_EQ(Joined(r.calls), "drzewo:0 glowne:0 mapa:3 legenda:3 mapa:0 dane:0 legenda:0");
    EXPECT_EQ(innerDepth, 1);
    EXPECT_EQ(bus.Glebokosc(), 0);
    EXPECT_EQ(ui_.Kursor(), crDefault);
}

TEST_F(MessageBusTest, ErrorInNestedPostIsLoggedOnceAndUnwindsBothPosts)
{
    TManagerKomunikatow bus;
    Recorder r;
    r.Wire(bus);
    bus.OdbiorcaOknaGlownego = [&](std::uint8_t) { bus.Wyslij(std::uint8_t{16}, 4); };
    bus.OdbiorcaOknaDanych = [](std::uint8_t kod) {
        // Only the nested post's code throws, so the error comes from two posts deep.
        if (kod == 4)
            throw std::runtime_error("zly wiersz");
    };
    EXPECT_THROW(bus.Wyslij(std::uint8_t{1}, 0), std::runtime_error);
    // The main window's handler here posts without recording itself, so the tree is the one call
    // noted.
    EXPECT_EQ(Joined(r.calls), "drzewo:0");
    EXPECT_EQ(bus.Glebokosc(), 0);
    EXPECT_EQ(ui_.Kursor(), crDefault);
    const std::string log = Log();
    const auto first = log.find("zly wiersz");
    ASSERT_NE(first, std::string::npos);
    // The exception passes through both posts; a second search from just past the first hit shows
    // that the outer one did not log it again.
    EXPECT_EQ(log.find("zly wiersz", first + 1), std::string::npos) << log;
}

// The posts of the program use only the receiver sets and codes that the
// main window and the other receivers know.
TEST_F(MessageBusTest, PostTableUsesTheKnownFlagsAndCodes)
{
    const std::uint8_t known[] = {1, 2, 4, 8, 10, 12, 14, 16, 18, 24, 26, 30, 44, 58};
    std::set<int> used;
    for (const TPostKomunikatu p : posty::kWszystkie) {
        EXPECT_NE(std::find(std::begin(known), std::end(known), p.flagi), std::end(known)) << int(p.flagi);
        EXPECT_LE(p.kod, kkWyborSpozaMapy);
        used.insert(p.flagi);
    }
    // And each of the fourteen sets has its poster.
    EXPECT_EQ(used.size(), std::size(known));

    TManagerKomunikatow bus;
    Recorder r;
    r.Wire(bus);
    bus.Wyslij(posty::KoniecEdycji);
    EXPECT_EQ(Joined(r.calls), "glowne:1 mapa:1 dane:1");
}

TEST_F(MessageBusTest, BoundPostReachesTheBus)
{
    TManagerKomunikatow bus;
    Recorder r;
    r.Wire(bus);
    const TWyslijKomunikat wyslij = bus.Wysylanie();
    // The set names the map first, yet the tree is still called first.
    wyslij(TOdbiorcyKomunikatu{okMapa, okDrzewo}, kkStanMapy);
    EXPECT_EQ(Joined(r.calls), "drzewo:3 mapa:3");
}

} // namespace
