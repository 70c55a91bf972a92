#pragma once
// Progress of a long operation. A handler sets abort to ask the operation to
// stop; a call with pos = end = -1 ends a busy phase.
#include <functional>

#include "platform/object.h"

using TGIS_BusyEvent = std::function<void(TObject* sender, int pos, int end, bool& abort)>;
