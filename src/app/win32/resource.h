// Resource and control ids of PCat.exe, shared with the UI driver of the
// end-to-end tests. Plain #defines: the resource compiler reads this file too.
#pragma once

// Resources.
#define IDI_PCAT 1
#define IDB_TRANSCEIVER 101
#define IDR_MAINMENU1 102

// Main window FCat: controls.
#define IDC_LF 1001
#define IDC_LMODE 1002
#define IDC_LREADMODE 1003
#define IDC_GRBCAT 1004
#define IDC_RBCATSTART 1005
#define IDC_RBCATSTOP 1006
#define IDC_GRBFOX 1007
#define IDC_RBFOXSTART 1008
#define IDC_RBFOXSTOP 1009

// Main window FCat: menu commands. Config1 is in no menu (the item is hidden)
// but its command is handled.
#define IDM_CONFIG1 2001
#define IDM_EXIT2 2002
#define IDM_ABOUT1 2003

// About box FAbout.
#define IDC_LVER 3001
#define IDC_LCALL 3002
#define IDC_LNAME 3003
#define IDC_IMAGE1 3004

// Configuration dialog FConfig, in creation order. ComboBox3 (CW) and
// ComboBox2 (FSK) with their labels are hidden.
#define IDC_LTX 4001
#define IDC_CBTRANS 4002
#define IDC_LCAT 4003
#define IDC_CBCOMCAT 4004
#define IDC_BOK 4005
#define IDC_LRTS 4006
#define IDC_CBCOMPTT 4007
#define IDC_LCOMS 4008
#define IDC_LISTBOXCOM 4009
#define IDC_BEXIT 4010
#define IDC_LCW 4011
#define IDC_COMBOBOX3 4012
#define IDC_LFSK 4013
#define IDC_COMBOBOX2 4014

// Timer1 of the main window.
#define IDT_TIMER1 1
