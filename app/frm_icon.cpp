// FrmIcon's definition; no code creates it.
#include "app/frm_icon.h"

#include "app/resource.h"

namespace app {

// Fields follow kMainFormLayout's order: not centred, bold Verdana at 675, the executable's first
// icon, and 0 in the slot where the main window names its cursor resource.
const host::sFormLayout kIconFormLayout = {"Form1",
                                           4395,
                                           315,
                                           /*centreOnScreen=*/false,
                                           "Verdana",
                                           675,
                                           /*bold=*/true,
                                           IDI_APPLICATION_ICON,
                                           0};

} // namespace app
