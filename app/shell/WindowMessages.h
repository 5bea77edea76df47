#pragma once

// The private messages between the program's windows, its workers and the
// callbacks the libraries call on their own threads. A message that crosses
// threads is always posted (mfcx::PostMsg); what it carries beyond wParam
// and lParam travels as the message's payload, which the message owns. The
// numbers are fixed: a second instance and the running one agree on
// WM_HANDOVER.

#include "WinWindow.h"

enum WindowMessage : UINT
{
    WM_CALENDAR_DATE_CHANGED = WM_USER + 101, // wParam year * 65536 + month, lParam day
    WM_PREVIEW_PICTURE_CLICK = WM_USER + 500,
    WM_PREVIEW_PICTURE_DBLCLK = WM_USER + 501,
    WM_PREVIEW_PICTURE_RCLICK = WM_USER + 502,
    WM_SLIDER_POS_SET = WM_USER + 2012,     // wParam control id, lParam position
    WM_SLIDER_DRAGGING = WM_USER + 2013,    // wParam control id, lParam position
    WM_PICKER_SEL_CHANGED = WM_USER + 2014, // wParam selected index
    WM_PICKER_RANGE = WM_USER + 2015,       // wParam first, lParam last visible item
    WM_PICKER_ACTIVATE = WM_USER + 2016,    // wParam selected index
    WM_TASK_PROGRESS = WM_USER + 4096,   // from worker threads: wParam 1 finished, 2 progress; lParam percent
    WM_PLAY_END = WM_USER + 4101,        // from the core's clock thread: wParam the end code
    WM_FRAME_GPS = WM_USER + 4102,       // from a channel thread: payload GPS block and time pair
    WM_FRAME_STATUS = WM_USER + 4103,    // from a channel thread: payload status block and time pair
    WM_FRAME_SENSOR = WM_USER + 4104,    // from a channel thread: payload G-sensor block and time pair
    WM_CTRLBAR_FORWARD = WM_USER + 4112, // sent on to the control bar's parent
    WM_VIDEO_INIT_DRAW = WM_USER + 4115, // from the core: wParam channel
    WM_PLAY_CONTROL = WM_USER + 4128,    // wParam command id
    WM_TOP_BAR_COMMAND = WM_USER + 4129, // wParam button id
    WM_PREVIEW_CLICK = WM_USER + 4130,   // wParam 1000, 1001 or 1034, lParam cell
    WM_FILELIST_NOTIFY = WM_USER + 4131, // wParam 1020 click or 1021 double click, lParam group index
    WM_FILTER_COMMAND = WM_USER + 4132,  // wParam 1022 (lParam 1176 or 1177), 1023 (sent), 1024, 1025
    WM_CALENDAR_SELECT = WM_USER + 4133, // wParam 1026
    WM_FILE_PANEL_REQUEST = WM_USER + 4134, // wParam 1027 or 1032, lParam group index + 1 to drop, or 0
    WM_PREVIEW_NOTIFY = WM_USER + 4136,     // sent: wParam 1002, lParam group index
    WM_CAPTURE_CLICK = WM_USER + 4137,      // wParam 1030
    WM_PLAY_GROUP = WM_USER + 4138,         // wParam group index, lParam the item's second number
    WM_SHOW_GROUPS = WM_USER + 4139,        // from the search thread: wParam search id
    WM_STOP_ALL = WM_USER + 4140,
    WM_SHOW_FILTER = WM_USER + 4141,          // from the search thread: wParam search id
    WM_PLAY_PENDING = WM_USER + 4142,         // to the main dialog; from the preview loader
    WM_PREVIEW_PAGE_DONE = WM_USER + 4142,    // the same number, to the panels
    WM_CHANNEL_RECORD_CLICK = WM_USER + 4143, // wParam 1034, lParam time clicked
    WM_FILTER_UNUSED = WM_USER + 4144,
    WM_CHANNEL_RECORD_LOADED = WM_USER + 4145, // from the preview thread
    WM_PANEL_VIDEO_PICKER_LOADED = WM_USER + 4146,
    WM_SEARCH_DONE = WM_USER + 4147,      // from the search thread: wParam search id
    WM_SETTINGS_CHANGED = WM_USER + 4148, // sent
    WM_RELOAD_PICKER = WM_USER + 4149,
    WM_LOAD_PICKER = WM_USER + 4150,      // from the preview thread
    WM_CHANNEL_MENU = WM_USER + 4153,     // wParam group index
    WM_DELETE_RECORDING = WM_USER + 4160, // wParam command 32789-32796, lParam group index
    WM_COPY_RECORDING = WM_USER + 4161,   // wParam command 32800-32807, lParam group index
    WM_HANDOVER = WM_USER + 4162, // from a second instance: wParam 1 when a hand-over file was written
    WM_TREE_CHECK_CHANGED = WM_USER + 4163,   // sent: wParam item
    WM_STATUS_ITEMS_CHANGED = WM_USER + 4164, // sent
    WM_CHANNEL_RECORD_CELLS = WM_USER + 4170, // to the recording strip from its worker: payload the cells
    WM_PREVIEW_PICTURE = WM_USER + 4171,      // to the preview pages from their worker: payload the picture
    WM_PREVIEW_LOADED = WM_USER + 4172,       // to the preview pages from their worker: wParam the load
    WM_READ_PROBLEM = WM_USER + 4180,         // to the main dialog from a reader's thread: payload the ReadProblem
    WM_VIDEO_GROUP_CHOSEN = WM_USER + 4181,   // sent by the video view to its panel: wParam the group index
    WM_FRAME_MARKER = WM_USER + 4182,         // to the main dialog after a stop's frames: wParam the marker
    WM_FRAME_READINGS = WM_USER + 4183,       // to the main dialog from the reading loader: payload the readings
    WM_PROGRESS_POS_CHANGED = WM_USER + 8001, // wParam control id, lParam position
    WM_PROGRESS_DRAGGING = WM_USER + 8002,    // sent: wParam control id, lParam position
    WM_PROGRESS_BEGIN_DRAG = WM_USER + 8004,  // wParam control id
    WM_PROGRESS_HOVER = WM_USER + 8005,       // wParam control id, lParam y * 65536 + x
    WM_PICTURE_SELECT = WM_USER + 8192,       // wParam picture index
};

static_assert(WM_CALENDAR_DATE_CHANGED == 0x465 && WM_PICKER_ACTIVATE == 0xBE0 && WM_TASK_PROGRESS == 0x1400);
static_assert(WM_HANDOVER == 0x1442 && WM_STATUS_ITEMS_CHANGED == 0x1444 && WM_PICTURE_SELECT == 0x2400);
