// Resource and control ids of PCat.exe, shared with the UI driver of the
// end-to-end tests, which finds the controls by these numbers: they stay. Plain #defines: the resource compiler reads
// this file too.
#pragma once

// Resources.
#define IDI_PCAT 1
#define IDB_TRANSCEIVER 101
#define IDR_MAIN_MENU 102

// Main window: controls.
#define IDC_FREQUENCY 1001
#define IDC_MODE_CAPTION 1002
#define IDC_MODE 1003
#define IDC_CAT_GROUP 1004
#define IDC_CAT_ON 1005
#define IDC_CAT_OFF 1006
#define IDC_EXPORT_GROUP 1007
#define IDC_EXPORT_ON 1008
#define IDC_EXPORT_OFF 1009

// Main window: menu commands. Config is in no menu (the item is hidden) but
// its command is handled.
#define IDM_CONFIG 2001
#define IDM_EXIT 2002
#define IDM_ABOUT 2003

// About box.
#define IDC_VERSION 3001
#define IDC_CALL_SIGN 3002
#define IDC_AUTHORS 3003
#define IDC_PICTURE 3004

// Configuration dialog, in creation order. The CW and FSK port selectors
// with their labels are hidden.
#define IDC_MODEL_CAPTION 4001
#define IDC_MODEL 4002
#define IDC_CAT_PORT_CAPTION 4003
#define IDC_CAT_PORT 4004
#define IDC_OK_BUTTON 4005
#define IDC_PTT_PORT_CAPTION 4006
#define IDC_PTT_PORT 4007
#define IDC_FOUND_PORTS_CAPTION 4008
#define IDC_FOUND_PORTS 4009
#define IDC_EXIT_BUTTON 4010
#define IDC_CW_PORT_CAPTION 4011
#define IDC_CW_PORT 4012
#define IDC_FSK_PORT_CAPTION 4013
#define IDC_FSK_PORT 4014

// The main window's poll timer.
#define IDT_POLL 1
