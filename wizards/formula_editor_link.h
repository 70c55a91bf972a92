#pragma once
// The wizards open the formula editor, which is a window of the shell,
// through this seam: the shell registers how to open it at start-up.
#include <functional>
#include <vector>
#include <string>

class TPoleZrodlaDanychCollectionItem;
class TWarstwaCollectionItem;

// Shows the editor on the layer's fields for the field (none for a
// ranking) with the formula's lines; true after OK, with the edited lines
// in `formula`.
using TEdycjaFormuly = std::function<bool(TWarstwaCollectionItem* warstwa, TPoleZrodlaDanychCollectionItem* pole,
                                          std::vector<std::string>& formula)>;

// Null unregisters.
void UstawEdytorFormuly(TEdycjaFormuly edycja);
// False, and the formula as it was, without a registered editor.
bool EdytujFormule(TWarstwaCollectionItem* warstwa, TPoleZrodlaDanychCollectionItem* pole,
                   std::vector<std::string>& formula);
