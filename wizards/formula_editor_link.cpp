/*
 * Holds the one registered editor callback in a function-local static, built on first use, so
 * registering works however early in start-up it comes.
 */
#include "wizards/formula_editor_link.h"

namespace {

TEdycjaFormuly& Edycja()
{
    static TEdycjaFormuly edycja;
    return edycja;
}

} // namespace

void UstawEdytorFormuly(TEdycjaFormuly edycja) { Edycja() = std::move(edycja); }

bool EdytujFormule(TWarstwaCollectionItem* warstwa, TPoleZrodlaDanychCollectionItem* pole,
                   std::vector<std::string>& formula)
{
    const TEdycjaFormuly& edycja = Edycja();
    return edycja && edycja(warstwa, pole, formula);
}
