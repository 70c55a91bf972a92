// The layer manager and the report tree over open reports built in memory:
// the order and icons of the nodes, the expanded state kept in the model,
// the bulk activity, and what a selection change tells the map and the bus.
#include "shell/layer_manager_frame.h"
#include "shell/report_tree_window.h"

#include "model/sources/map_data_source.h"
#include "model/report/report.h"
#include "model/report/visualisation.h"
#include "support/model/test_data_source.h"
#include "support/ui/ui_test_app.h"

#include <QAction>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// One recorded bus post: the receiver flags as raw bits and the message code. The defaulted
// comparison lets a test compare the whole recorded vector with the expected posts, so a missing,
// extra or reordered post fails it.
struct Post {
    int flagi;
    int kod;
    bool operator==(const Post&) const = default;
};

// Two reports: a_ with three layers, the middle one holding two sub-layers, and b_ with one. The
// window's callbacks write into the vectors below. The tree is filled only by OdbierzKomunikat(0),
// so each test sends that before it looks up a node.
class ReportTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        a_ = raporty_.DodajRaport();
        a_->Nazwa = "Sklepy";
        dolna_ = DodajWarstwe(a_, "Granice", std::make_unique<TMapaZrodloDanych>());
        gorna_ = DodajWarstwe(a_, "Sprzedaz", std::make_unique<TMapaZrodloDanych>());
        // Two bits at once, so that the icon test can show which of them wins.
        gorna_->GetFormaWizualizacji()->TypWizualizacji = Bit(twWykresCiastkowy) | Bit(twTematyczna);
        auto zrodlo = std::make_unique<TTestoweZrodloDanych>();
        zrodlo->SetTypZrodlaDanych(tzBazaDanych);
        baza_ = DodajWarstwe(a_, "Klienci", std::move(zrodlo));
        baza_->BladLadowania = true;
        for (const char* opis : {"Duże", "Małe"}) {
            TPodWarstwaCollectionItem* p = gorna_->GetPodWarstwy()->DodajPodwarstwe();
            p->Nazwa = std::string("PW_") + opis;
            p->Opis = opis;
        }
        b_ = raporty_.DodajRaport();
        b_->Nazwa = "Regiony";
        inna_ = DodajWarstwe(b_, "Wojewodztwa", std::make_unique<TMapaZrodloDanych>());

        okno_.UstawRaporty(&raporty_);
        // Posts are only recorded, not delivered, so a test sees exactly what the window sent
        // since the last clear().
        okno_.UstawWysylanie([this](TOdbiorcyKomunikatu f, std::uint8_t kod) { posty_.push_back({f.ToBits(), kod}); });
        TMapaDrzewa mapa;
        mapa.PokazRaport = [this](TRaportCollectionItem* r, TRaportyCollection*) { pokazane_.push_back(r); };
        mapa.UstawAktualnaWarstwe = [this](TWarstwaCollectionItem* w) { warstwaMapy_ = w; };
        mapa.Powiekszenie = [] { return 1.0; };
        okno_.UstawMape(mapa);
        okno_.UstawPowiadamianieModulow([this](int k, int, int) { moduly_.push_back(k); });
    }

    // Returns a pointer to a layer that the report's collection holds. It is not to be used after
    // that report is removed.
    TWarstwaCollectionItem* DodajWarstwe(TRaportCollectionItem* r, const char* nazwa,
                                         std::unique_ptr<TZrodloDanych> zrodlo)
    {
        TWarstwaCollectionItem* w = r->GetWarstwy()->DodajWarstwe();
        w->SetNazwa(nazwa);
        w->UstawZrodloDanych(std::move(zrodlo));
        return w;
    }

    QTreeWidget* Drzewo() { return okno_.FR_ManagerWarstw()->cxTreeList_ManagerWarstw(); }
    // Finds a node by the model object it stands for, walking the whole tree. The tests look nodes
    // up again after a rebuild instead of keeping pointers, except where a stale node is the
    // point.
    QTreeWidgetItem* Wezel(TPersistent* obiekt)
    {
        QTreeWidgetItemIterator it(Drzewo());
        for (; *it; ++it)
            if (TFR_ManagerWarstw::Obiekt(*it) == obiekt)
                return *it;
        return nullptr;
    }
    // Moves the current item as a click would. Qt signals nothing if the node is current already.
    // The ASSERT leaves only this helper, so after a missing node the calling test goes on with
    // the old selection.
    void Wybierz(TPersistent* obiekt)
    {
        QTreeWidgetItem* w = Wezel(obiekt);
        ASSERT_NE(w, nullptr);
        Drzewo()->setCurrentItem(w);
    }

    // The application before the window.
    struct Aplikacja {
        // As the first member this is constructed before okno_, whose widgets need an application;
        // SetUp() would be too late, since it runs after all members exist. Keep it above the
        // window.
        Aplikacja() { uitest::EnsureApp(); }
    } aplikacja_;
    // Declared before okno_ and so destroyed after it: the reports outlive the window that points
    // at them.
    TRaportyCollection raporty_;
    TRaportCollectionItem* a_;
    TRaportCollectionItem* b_;
    TWarstwaCollectionItem* dolna_;
    TWarstwaCollectionItem* gorna_;
    TWarstwaCollectionItem* baza_;
    TWarstwaCollectionItem* inna_;
    TF_RaportyTree okno_;
    std::vector<Post> posty_;
    std::vector<TRaportCollectionItem*> pokazane_;
    std::vector<int> moduly_;
    TWarstwaCollectionItem* warstwaMapy_ = nullptr;
};

TEST_F(ReportTree, ListsReportsLayersTopmostFirstWithTheirIcons)
{
    okno_.OdbierzKomunikat(0);
    QTreeWidget* d = Drzewo();
    ASSERT_EQ(d->topLevelItemCount(), 2);
    QTreeWidgetItem* r = d->topLevelItem(0);
    EXPECT_EQ(r->text(0), "Sklepy");
    EXPECT_EQ(r->toolTip(0), "Raport: \"Sklepy\"");
    ASSERT_EQ(r->childCount(), 3);
    // The layers were added as Granice, Sprzedaz, Klienci; the last one added lies on top and is
    // listed first. The sub-layers further down keep the order in which they were added.
    EXPECT_EQ(r->child(0)->text(0), "Klienci");
    EXPECT_EQ(r->child(1)->text(0), "Sprzedaz");
    EXPECT_EQ(r->child(2)->text(0), "Granice");
    EXPECT_EQ(r->child(1)->toolTip(0), "Warstwa: \"Sprzedaz\"");
    // Thematic wins over the pie chart; a map-file layer without a
    // visualisation shows 5, a database one 0.
    EXPECT_EQ(TFR_ManagerWarstw::IndeksWizualizacji(*gorna_), 2);
    EXPECT_EQ(TFR_ManagerWarstw::IndeksWizualizacji(*dolna_), 5);
    EXPECT_EQ(TFR_ManagerWarstw::IndeksWizualizacji(*baza_), 0);
    // With neither thematic nor pie bits set, dots together with bars give 3.
    gorna_->GetFormaWizualizacji()->TypWizualizacji = Bit(twPunktowa) | Bit(twWykresSlupkowy);
    EXPECT_EQ(TFR_ManagerWarstw::IndeksWizualizacji(*gorna_), 3);
    // A layer that failed to load is written in red.
    EXPECT_EQ(r->child(0)->foreground(0).color(), QColor(Qt::red));
    EXPECT_NE(r->child(1)->foreground(0).color(), QColor(Qt::red));
    // Sub-layers by their description, the technical name in the hint.
    ASSERT_EQ(r->child(1)->childCount(), 2);
    EXPECT_EQ(r->child(1)->child(0)->text(0), "Duże");
    EXPECT_EQ(r->child(1)->child(0)->toolTip(0), "Podwarstwa: \"PW_Duże\"");
    // The report icon and one marker per layer and sub-layer.
    EXPECT_EQ(okno_.FR_ManagerWarstw()->ObrazyZnacznikow().size(), 1u + 4 + 2);
    // Nothing was current: the first report becomes current.
    EXPECT_EQ(okno_.AktualnyRaport(), a_);
    EXPECT_EQ(okno_.RodzajAktualnego(), roRaport);
}

TEST_F(ReportTree, ExpandedStateIsKeptInTheModel)
{
    okno_.OdbierzKomunikat(0);
    // Only the widgets are collapsed here. The second message has to rebuild the tree from the
    // state kept in the model, or both nodes would come back expanded.
    Wezel(gorna_)->setExpanded(false);
    Wezel(b_)->setExpanded(false);
    okno_.OdbierzKomunikat(0);
    EXPECT_FALSE(gorna_->GetRozwinieteNaDrzewku());
    EXPECT_FALSE(b_->RozwinieteNaDrzewku);
    EXPECT_TRUE(a_->RozwinieteNaDrzewku);
    // A layer without sub-layers cannot be expanded: it keeps its state.
    EXPECT_TRUE(dolna_->GetRozwinieteNaDrzewku());
    EXPECT_FALSE(Wezel(gorna_)->isExpanded());
    EXPECT_FALSE(Wezel(b_)->isExpanded());
}

TEST_F(ReportTree, BulkActivitySwitchesChildrenAndPostsOnce)
{
    okno_.OdbierzKomunikat(0);
    TFR_ManagerWarstw* f = okno_.FR_ManagerWarstw();
    Wybierz(a_);
    posty_.clear();
    f->AktualizujAkcje();
    ASSERT_TRUE(f->A_AktywujAll()->isEnabled());
    EXPECT_EQ(f->A_AktywujAll()->toolTip().toStdString(), "Umożliwia aktywowanie wszystkich warstw aktywnego raportu.");
    // Three layers change, yet a single post is expected, not one per layer.
    f->A_DeAktywujAll()->trigger();
    EXPECT_FALSE(dolna_->GetAktywna());
    EXPECT_FALSE(gorna_->GetAktywna());
    EXPECT_FALSE(baza_->GetAktywna());
    EXPECT_EQ(posty_, (std::vector<Post>{{8, 2}}));
    // Model and box are set together so that they agree before the inversion: one active layer,
    // the others inactive.
    dolna_->SetAktywna(true);
    Wezel(dolna_)->setCheckState(1, Qt::Checked);
    // Changing a box can post by itself, so the record is emptied to count the inversion alone.
    posty_.clear();
    f->A_OdwrocAktywnosc()->trigger();
    EXPECT_FALSE(dolna_->GetAktywna());
    EXPECT_TRUE(gorna_->GetAktywna());
    EXPECT_EQ(posty_.size(), 1u);

    // Disabled for a sub-layer and for a layer without sub-layers.
    Wybierz(gorna_->GetPodWarstwy()->PobierzPodwarstwe(0));
    // The enabled state and the hint are worked out in AktualizujAkcje(), so it is called after
    // each selection and before they are read.
    f->AktualizujAkcje();
    EXPECT_FALSE(f->A_AktywujAll()->isEnabled());
    Wybierz(dolna_);
    f->AktualizujAkcje();
    EXPECT_FALSE(f->A_AktywujAll()->isEnabled());
    Wybierz(gorna_);
    f->AktualizujAkcje();
    EXPECT_TRUE(f->A_AktywujAll()->isEnabled());
    EXPECT_EQ(f->A_AktywujAll()->toolTip().toStdString(),
              "Umożliwia aktywowanie wszystkich podwarstw aktywnej warstwy.");
    // Expand and collapse all need two reports.
    EXPECT_TRUE(f->A_ZwinAll()->isEnabled());
    f->A_ZwinAll()->trigger();
    // Collapsing everything also leaves the tree without a current object, although gorna_ was
    // selected just before.
    EXPECT_EQ(f->AktualnyObiekt(), nullptr);
    EXPECT_FALSE(Wezel(a_)->isExpanded());
}

TEST_F(ReportTree, SelectionTellsTheMapAndTheBusWhatChanged)
{
    okno_.OdbierzKomunikat(0);
    // The first selection after the window was made only counts the
    // reports, re-marks the active report and shows it, without a post.
    Wybierz(dolna_);
    EXPECT_EQ(okno_.AktualnyRaport(), a_);
    EXPECT_EQ(okno_.AktualnaWarstwa(), nullptr);
    EXPECT_TRUE(posty_.empty());
    EXPECT_EQ(pokazane_, (std::vector<TRaportCollectionItem*>{a_}));
    // From the second selection on the current layer is followed. The records are cleared
    // afterwards, so the steps below start from gorna_ in report a_.
    Wybierz(gorna_);
    EXPECT_EQ(okno_.AktualnaWarstwa(), gorna_);
    posty_.clear();
    pokazane_.clear();
    moduly_.clear();
    // A sub-layer of the current layer: the main window only.
    Wybierz(gorna_->GetPodWarstwy()->PobierzPodwarstwe(1));
    EXPECT_EQ(okno_.AktualnaPodWarstwa(), gorna_->GetPodWarstwy()->PobierzPodwarstwe(1));
    EXPECT_EQ(okno_.AktualnaWarstwa(), gorna_);
    EXPECT_EQ(okno_.AktualnyRaport(), a_);
    EXPECT_EQ(posty_, (std::vector<Post>{{2, 2}}));
    EXPECT_TRUE(pokazane_.empty());
    // Another layer of the same report: the map manager's current layer.
    posty_.clear();
    Wybierz(dolna_);
    EXPECT_EQ(warstwaMapy_, dolna_);
    // The bits grow with the reach of the change: 2 for the sub-layer, 18 = 16 + 2 here, and 58 =
    // 32 + 16 + 8 + 2 when the report changes too.
    EXPECT_EQ(posty_, (std::vector<Post>{{18, 2}}));
    // A layer of another report: the map shows that report.
    posty_.clear();
    Wybierz(inna_);
    EXPECT_EQ(okno_.AktualnyRaport(), b_);
    EXPECT_EQ(posty_, (std::vector<Post>{{58, 2}}));
    // The record was not cleared before the step to dolna_, so a single entry also proves that a
    // layer change within a_ did not show the report again.
    EXPECT_EQ(pokazane_, (std::vector<TRaportCollectionItem*>{b_}));
    // The box of a report marks the active one, so it moves from a_ to b_ with the selection.
    EXPECT_EQ(Wezel(b_)->checkState(1), Qt::Checked);
    EXPECT_EQ(Wezel(a_)->checkState(1), Qt::Unchecked);
    // One notice for each of the three selections since the clear, whatever kind of change it was.
    EXPECT_EQ(moduly_, (std::vector<int>{1126, 1126, 1126}));
}

TEST_F(ReportTree, ActivityBoxesSwitchLayersButNeverAReport)
{
    okno_.OdbierzKomunikat(0);
    Wybierz(gorna_);
    posty_.clear();
    Wezel(gorna_)->setCheckState(1, Qt::Unchecked);
    EXPECT_FALSE(gorna_->GetAktywna());
    EXPECT_EQ(posty_, (std::vector<Post>{{10, 2}}));
    // The box of the active report cannot be cleared by hand: it is put back to checked, and the
    // post count stays at the one from the layer.
    Wezel(a_)->setCheckState(1, Qt::Unchecked);
    EXPECT_EQ(Wezel(a_)->checkState(1), Qt::Checked);
    EXPECT_EQ(posty_.size(), 1u);
}

TEST_F(ReportTree, RebuildAfterTheCurrentReportClosedSelectsTheFirst)
{
    okno_.OdbierzKomunikat(0);
    // This uses up the first selection, which does not yet set the current layer, so that choosing
    // inna_ takes full effect and moves the window to b_.
    Wybierz(a_);
    Wybierz(inna_);
    ASSERT_EQ(okno_.AktualnyRaport(), b_);
    // From here b_ and inna_ dangle and must not be used, not even to look up a node.
    raporty_.UsunRaport(b_);
    okno_.OdbierzKomunikat(0);
    EXPECT_EQ(okno_.AktualnyRaport(), a_);
    // With no report left, the rebuild must end with no current report and an empty tree, not with
    // a stale pointer to a_.
    raporty_.UsunRaport(a_);
    okno_.OdbierzKomunikat(0);
    EXPECT_EQ(okno_.AktualnyRaport(), nullptr);
    EXPECT_EQ(Drzewo()->topLevelItemCount(), 0);
}

TEST_F(ReportTree, NodesOfAClosedReportReachNothingBeforeTheRebuild)
{
    okno_.OdbierzKomunikat(0);
    Wybierz(a_);
    Wybierz(inna_);
    // The nodes are fetched while their objects still live; after the removal they can no longer
    // be found by object.
    QTreeWidgetItem* wezelRaportu = Wezel(b_);
    QTreeWidgetItem* wezelWarstwy = Wezel(inna_);
    ASSERT_NE(wezelWarstwy, nullptr);
    raporty_.UsunRaport(b_);
    // The report opened next may take the freed one's memory.
    TRaportCollectionItem* nowy = raporty_.DodajRaport();
    // Set against the default of true: if the stale node of b_ wrote its expanded state through an
    // old pointer to reused memory, this would flip to true.
    nowy->RozwinieteNaDrzewku = false;
    EXPECT_EQ(TFR_ManagerWarstw::Obiekt(wezelRaportu), nullptr);
    EXPECT_EQ(TFR_ManagerWarstw::Obiekt(wezelWarstwy), nullptr);
    EXPECT_EQ(okno_.AktualnaWarstwa(), nullptr);
    EXPECT_EQ(okno_.AktualnyRaport(), nullptr);

    posty_.clear();
    // The node still exists as a widget item, but with no object behind it a box change must
    // neither post nor touch a layer.
    wezelWarstwy->setCheckState(TFR_ManagerWarstw::kAktywnosc, Qt::Unchecked);
    EXPECT_TRUE(posty_.empty());
    okno_.FR_ManagerWarstw()->ZapiszRozwiniecie();
    EXPECT_FALSE(nowy->RozwinieteNaDrzewku);

    okno_.OdbierzKomunikat(0);
    EXPECT_EQ(okno_.AktualnyRaport(), a_);
    // The report a_ and the newly added one; the stale node of b_ is gone.
    EXPECT_EQ(Drzewo()->topLevelItemCount(), 2);
}

} // namespace
