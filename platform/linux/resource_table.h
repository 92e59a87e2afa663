// The program's icon and menu resources as the Linux window layer reads them (on Windows the
// resource compiler builds them from resources/bspview.rc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

struct MenuItemResource {
    const char* text;  // with '&' before the mnemonic letter, as in a resource script
    uint16_t id;       // the command identifier WM_COMMAND carries
};

struct PopupResource {
    const char* text;
    std::span<const MenuItemResource> items;
};

struct MenuResource {
    uint16_t id;
    std::span<const PopupResource> popups;
};

struct IconResource {
    uint16_t id;
    std::span<const uint8_t> icoFile;  // the bytes of a .ico file
};

struct ResourceTable {
    std::span<const IconResource> icons;
    std::span<const MenuResource> menus;
};

// The resources of this program.
const ResourceTable& ProgramResources();

const MenuResource* FindMenuResource(uint16_t id);
const IconResource* FindIconResource(uint16_t id);

}  // namespace platform
