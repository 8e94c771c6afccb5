// Resource identifiers shared by the resource script and the code.
#pragma once

#define IDI_APPLICATION_ICON 1 // first icon: what the shell shows for the executable
#define IDI_MAIN_WINDOW 2      // the main window's 32 x 32, 256-colour icon
#define IDC_POINTING_HAND 101
#define IDR_LINK_PICTURE 201 // 16 x 16 GIF beside the link label
#define IDR_LOGO_PNG 202     // 128 x 128 RGBA PNG for the logo control
#define IDR_MAIN_FORM 203    // form file: the logo control's saved settings, the logo among them
