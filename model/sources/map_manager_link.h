#pragma once
// What the report model needs of the map manager: saving a layer's map
// edits and the decipher/encipher hooks of enciphered map files. The map
// manager (mapview/) implements it and registers itself while it exists, so
// the model never includes a header of the user interface.
#include <cstdint>
#include <vector>

class TGIS_StreamAbstract;
class TWarstwaCollectionItem;

class TManagerMapyModelu {
public:
    virtual ~TManagerMapyModelu() = default;
    // Writes the layer's pending map edits to its files, asking first when
    // `pytaj`; true when saved or nothing needed saving.
    virtual bool ZapiszWarstwe(TWarstwaCollectionItem* warstwa, bool pytaj) = 0;
    // The read hook: deciphers `ile` bytes just read from file position
    // `pozycja` in place. A failure shows its message and raises, so the
    // read fails.
    virtual void OdszyfrujBufor(TGIS_StreamAbstract* sender, int32_t pozycja, int32_t ile, void* bufor) = 0;
    // The write hook: enciphers the copy of `ile` bytes about to be written
    // at `pozycja`. A failure shows its message and raises, so the save
    // fails and the kernel keeps the previous files.
    virtual void ZaszyfrujBufor(TGIS_StreamAbstract* sender, int32_t pozycja, int32_t ile, void* bufor) = 0;
    // Takes the hover labels off the main map, before a long computation
    // changes what they describe.
    virtual void UsunPodpowiedzi() {}
    // The uids of the objects selected on the map, in selection order.
    virtual std::vector<int32_t> ZaznaczoneObiekty() const { return {}; }
};

// Registered by the map manager for its lifetime; null unregisters.
void UstawManagerMapy(TManagerMapyModelu* manager);
TManagerMapyModelu* PobierzManagerMapy();
