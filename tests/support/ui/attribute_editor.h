#pragma once
// The attribute editor as a test's user closes it.
#include "mapview/attribute_editor.h"

#include <QAction>

#include <gtest/gtest.h>

namespace uitest {

// Ok on the editor. An editor that refuses Ok fails the test and is
// closed, so that the modal loop ends and the test goes on.
inline void ZatwierdzEdytor(TFEdycjaDanych& d)
{
    d.A_OK()->trigger();
    if (d.isVisible()) {
        ADD_FAILURE() << "the attribute editor refused Ok";
        d.reject();
    }
}

} // namespace uitest
