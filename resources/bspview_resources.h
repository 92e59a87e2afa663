// The program's resources for the Linux window layer: the same icon and menu that bspview.rc
// gives the Windows build. Included by the window layer only, which hands them out through
// platform::ProgramResources().
#pragma once

#include "platform/linux/resource_table.h"
#include "resources/bspview_icon_bytes.h"
#include "resources/resource.h"

namespace bspview_resources {

inline constexpr platform::MenuItemResource kFileItems[] = {
    {"&Open BSP File", ID_FILE_OPEN},
    {"E&xit", ID_FILE_EXIT},
};

inline constexpr platform::PopupResource kMainMenuPopups[] = {
    {"&File", kFileItems},
};

inline constexpr platform::MenuResource kMenus[] = {
    {IDR_MENU, kMainMenuPopups},
};

inline constexpr platform::IconResource kIcons[] = {
    {IDI_MAIN, kBspviewIconFile},
};

inline constexpr platform::ResourceTable kTable = {kIcons, kMenus};

}  // namespace bspview_resources
