// FrmIcon: a window definition that is never created. It exists to carry the application icon,
// which the executable's first icon resource holds (four 256-colour images, 48, 32, 24 and 16 pixels).
#pragma once
#include "host/form.h"

namespace app {

extern const host::sFormLayout kIconFormLayout; // "Form1", 4395 x 315 twips, placed where the system chooses

} // namespace app
