/*
 * Holds the file name of every skin picture, relative to one of two folders, plus the few path
 * pieces that CPathManager joins to the program folder. A name that contains a slash carries its
 * sub-folder with it, so a caller only has to join the base folder and the name. Most pictures
 * come as a normal name plus a twin ending in "_sel" or "_over" for another state of the same
 * control. kAll pairs the picture names with their Folder, so a new picture name belongs both in
 * its own constant and in kAll, or the theme check will not see it.
 */
#pragma once

// Every skin picture the program loads, by its name in the theme. Windows
// name their pictures only through these constants, and the theme test
// checks that the shipped theme holds every entry of kAll.
//
// Two folders hold them:
// - the style folder (CPathManager::GetThemeFolder: program folder +
//   "Theme/" + the style's FOLDER + "/"): the pictures of the skinned popups;
// - the skin root (CSetting::GetThemePath: program folder + "Theme/"): the
//   pictures of the panels, in sub-folders by panel.
// Names are exact: Linux file names are case-sensitive.

namespace SkinNames {

// CPathManager::LoadStyle joins this after the program folder to form both the style folder and
// the Common folder.
inline constexpr const char* kThemeRoot = "Theme/";          // under the program folder
// CPathManager::GetDlgIcon loads program folder + this + kProgramIcon. This is the same folder as
// the skin root's "logo/", where kLogo lies.
inline constexpr const char* kLogoFolder = "Theme/logo/";    // under the program folder
// Not an entry of kAll, unlike the picture names below.
inline constexpr const char* kProgramIcon = "ZorvanePlayer.png"; // in the logo folder
// Same text as the colour file name CPathManager uses internally. It is not a picture and is not
// in kAll.
inline constexpr const char* kColorConfig = "color_config.ini";  // in the style folder

// The style folder: the popup title bar's close button and the skinned
// buttons' default pictures, the message box picture.
inline constexpr const char* kDlgBtnExit = "dlg_btn_exit.jpg";
// Hover state of the close button; the pair shares a base name, and this one adds "_over".
inline constexpr const char* kDlgBtnExitOver = "dlg_btn_exit_over.jpg";
// The skinned button background set: normal, "_over" and "_unenable", in that order below.
inline constexpr const char* kBtnBk = "btn_bk.jpg";
inline constexpr const char* kBtnBkOver = "btn_bk_over.jpg";
inline constexpr const char* kBtnBkUnenable = "btn_bk_unenable.jpg";
// A PNG among JPEG neighbours; the extension is part of the exact name.
inline constexpr const char* kMsgTip = "msg_tip.png";

// The skin root: the title bar.
inline constexpr const char* kLogo = "logo/logo.png";
// Top-level tabs, each picture with a "_sel" twin for the selected state.
inline constexpr const char* kTopBtnFile = "top_btn_file.jpg";
inline constexpr const char* kTopBtnFileSel = "top_btn_file_sel.jpg";
inline constexpr const char* kTopBtnVideo = "top_btn_video.jpg";
inline constexpr const char* kTopBtnVideoSel = "top_btn_video_sel.jpg";
inline constexpr const char* kTopBtnConfig = "top_btn_config.jpg";
inline constexpr const char* kTopBtnConfigSel = "top_btn_config_sel.jpg";
// The remaining title-bar buttons, each followed by an "_over" hover twin.
inline constexpr const char* kTopTagBtnMin = "top_tag_btn_min.jpg";
inline constexpr const char* kTopTagBtnMinOver = "top_tag_btn_min_over.jpg";
// One button with two states, normal and max, each with its own hover picture, so four names in
// all.
inline constexpr const char* kTopTagBtnRepositionNormal = "top_tag_btn_reposition_normal.jpg";
inline constexpr const char* kTopTagBtnRepositionNormalOver = "top_tag_btn_reposition_normal_over.jpg";
inline constexpr const char* kTopTagBtnRepositionMax = "top_tag_btn_reposition_max.jpg";
inline constexpr const char* kTopTagBtnRepositionMaxOver = "top_tag_btn_reposition_max_over.jpg";
inline constexpr const char* kTopTagBtnExit = "top_tag_btn_exit.jpg";
inline constexpr const char* kTopTagBtnExitOver = "top_tag_btn_exit_over.jpg";

// The skin root: video panes, preview cells, the picker and the loading
// popup.
inline constexpr const char* kVideoBk = "video_bk.jpg";
// A BMP while its neighbours are JPEG, so the file must keep that extension.
inline constexpr const char* kVideoBkSmall = "video_bk_small.bmp";
// The "_ex" variant of the small background, stored as JPEG.
inline constexpr const char* kVideoBkSmallEx = "video_bk_small_ex.jpg";
// These lie under the skin root's "picker/" sub-folder.
inline constexpr const char* kShowPickerLeft = "picker/btn_show_picker_left.jpg";
inline constexpr const char* kShowPickerLeftSel = "picker/btn_show_picker_left_sel.jpg";
inline constexpr const char* kShowPickerRight = "picker/btn_show_picker_right.jpg";
inline constexpr const char* kShowPickerRightSel = "picker/btn_show_picker_right_sel.jpg";
inline constexpr const char* kLoadingGif = "loading.gif";

// The skin root: the control bar ("play_ctrl_bar/"): buttons as normal and
// hover pictures, the two bars, the background and the separator.
inline constexpr const char* kCtrlPlay = "play_ctrl_bar/play.jpg";
inline constexpr const char* kCtrlPlaySel = "play_ctrl_bar/play_sel.jpg";
// Play and pause are separate pairs, four names in all.
inline constexpr const char* kCtrlPause = "play_ctrl_bar/pause.jpg";
inline constexpr const char* kCtrlPauseSel = "play_ctrl_bar/pause_sel.jpg";
inline constexpr const char* kCtrlStop = "play_ctrl_bar/stop.jpg";
inline constexpr const char* kCtrlStopSel = "play_ctrl_bar/stop_sel.jpg";
inline constexpr const char* kCtrlSlow = "play_ctrl_bar/slow.jpg";
inline constexpr const char* kCtrlSlowSel = "play_ctrl_bar/slow_sel.jpg";
inline constexpr const char* kCtrlFast = "play_ctrl_bar/fast.jpg";
inline constexpr const char* kCtrlFastSel = "play_ctrl_bar/fast_sel.jpg";
// Stepping comes in two kinds: prior and next section here, and prior and next frame further down.
inline constexpr const char* kCtrlPriorSection = "play_ctrl_bar/prior_section.jpg";
inline constexpr const char* kCtrlPriorSectionSel = "play_ctrl_bar/prior_section_sel.jpg";
inline constexpr const char* kCtrlNextSection = "play_ctrl_bar/next_section.jpg";
inline constexpr const char* kCtrlNextSectionSel = "play_ctrl_bar/next_section_sel.jpg";
// Capture, avi, gps and report, each a normal and "_sel" pair.
inline constexpr const char* kCtrlCapture = "play_ctrl_bar/capture.jpg";
inline constexpr const char* kCtrlCaptureSel = "play_ctrl_bar/capture_sel.jpg";
inline constexpr const char* kCtrlAvi = "play_ctrl_bar/avi.jpg";
inline constexpr const char* kCtrlAviSel = "play_ctrl_bar/avi_sel.jpg";
inline constexpr const char* kCtrlGps = "play_ctrl_bar/gps.jpg";
inline constexpr const char* kCtrlGpsSel = "play_ctrl_bar/gps_sel.jpg";
inline constexpr const char* kCtrlReport = "play_ctrl_bar/report.JPG";
inline constexpr const char* kCtrlReportSel = "play_ctrl_bar/report_sel.jpg";
inline constexpr const char* kCtrlWnd1 = "play_ctrl_bar/wnd_1.jpg";
inline constexpr const char* kCtrlWnd1Sel = "play_ctrl_bar/wnd_1_sel.jpg";
inline constexpr const char* kCtrlWnd4 = "play_ctrl_bar/wnd_4.jpg";
inline constexpr const char* kCtrlWnd4Sel = "play_ctrl_bar/wnd_4_sel.jpg";
inline constexpr const char* kCtrlWnd9 = "play_ctrl_bar/wnd_9.jpg";
inline constexpr const char* kCtrlWnd9Sel = "play_ctrl_bar/wnd_9_sel.jpg";
inline constexpr const char* kCtrlWnd16 = "play_ctrl_bar/wnd_16.jpg";
inline constexpr const char* kCtrlWnd16Sel = "play_ctrl_bar/wnd_16_sel.jpg";
inline constexpr const char* kCtrlFullscreen = "play_ctrl_bar/fullscreen.jpg";
inline constexpr const char* kCtrlFullscreenSel = "play_ctrl_bar/fullscreen_sel.jpg";
inline constexpr const char* kCtrlMagnify = "play_ctrl_bar/magnify.jpg";
inline constexpr const char* kCtrlMagnifySel = "play_ctrl_bar/magnify_sel.jpg";
inline constexpr const char* kCtrlShrink = "play_ctrl_bar/shrink.jpg";
inline constexpr const char* kCtrlShrinkSel = "play_ctrl_bar/shrink_sel.jpg";
inline constexpr const char* kCtrlAviTime = "play_ctrl_bar/avitime.jpg";
inline constexpr const char* kCtrlAviTimeSel = "play_ctrl_bar/avitime_sel.jpg";
inline constexpr const char* kCtrlMore = "play_ctrl_bar/more.jpg";
inline constexpr const char* kCtrlMoreSel = "play_ctrl_bar/more_sel.jpg";
// These two have no "_sel" twin, unlike the button names around them.
inline constexpr const char* kCtrlSound = "play_ctrl_bar/sound.jpg";
inline constexpr const char* kCtrlSoundX = "play_ctrl_bar/sound_x.jpg";
inline constexpr const char* kCtrlPriorFrame = "play_ctrl_bar/prior_frame.jpg";
inline constexpr const char* kCtrlPriorFrameSel = "play_ctrl_bar/prior_frame_sel.jpg";
inline constexpr const char* kCtrlNextFrame = "play_ctrl_bar/next_frame.jpg";
inline constexpr const char* kCtrlNextFrameSel = "play_ctrl_bar/next_frame_sel.jpg";
// Start and stop record are separate pairs, not one button with a state picture.
inline constexpr const char* kCtrlStartRecord = "play_ctrl_bar/start_record.jpg";
inline constexpr const char* kCtrlStartRecordSel = "play_ctrl_bar/start_record_sel.jpg";
inline constexpr const char* kCtrlStopRecord = "play_ctrl_bar/stop_record.jpg";
inline constexpr const char* kCtrlStopRecordSel = "play_ctrl_bar/stop_record_sel.jpg";
// The progress bar's background, "_sel" and thumb pictures, all BMP.
inline constexpr const char* kCtrlProgress = "play_ctrl_bar/progress.bmp";
inline constexpr const char* kCtrlProgressSel = "play_ctrl_bar/progress_sel.bmp";
inline constexpr const char* kCtrlProgressThumb = "play_ctrl_bar/progress_thumb.bmp";
// The same three-picture set for the sound slider.
inline constexpr const char* kCtrlSliderSound = "play_ctrl_bar/slider_sound.bmp";
inline constexpr const char* kCtrlSliderSoundSel = "play_ctrl_bar/slider_sound_sel.bmp";
inline constexpr const char* kCtrlSliderSoundThumb = "play_ctrl_bar/slider_sound_thumb.bmp";
// Left, middle and right pieces of the bar background, all BMP, while the separator below is JPEG.
inline constexpr const char* kCtrlBkLeft = "play_ctrl_bar/ctrl_bk_left.bmp";
inline constexpr const char* kCtrlBkMid = "play_ctrl_bar/ctrl_bk_mid.bmp";
inline constexpr const char* kCtrlBkRight = "play_ctrl_bar/ctrl_bk_right.bmp";
inline constexpr const char* kCtrlSeparator = "play_ctrl_bar/ctrl_separator.jpg";

// The skin root: the file panel's buttons ("panel_file/": place, hour,
// page and alarm-type buttons), the query button, the file list's tabs and
// the curve panel's buttons.
inline constexpr const char* kPanelBtnNormal = "panel_file/btn_normal.jpg";
inline constexpr const char* kPanelBtnSel = "panel_file/btn_sel.jpg";
// Large and small variants of the selected panel picture.
inline constexpr const char* kPanelBtnSelLarge = "panel_file/btn_sel_large.jpg";
inline constexpr const char* kPanelBtnSelSmall = "panel_file/btn_sel_small.jpg";
// These share folder and base name with kPanelBtnNormal and kPanelBtnSel and differ only by
// extension (.bmp against .jpg), so both sets of files must ship.
inline constexpr const char* kPanelHourHover = "panel_file/btn_hover.bmp";
inline constexpr const char* kPanelHourNormal = "panel_file/btn_normal.bmp";
inline constexpr const char* kPanelHourSel = "panel_file/btn_sel.bmp";
// No sub-folder, so these lie in the skin root itself.
inline constexpr const char* kBtnQuery = "btn_query.jpg";
inline constexpr const char* kBtnQuerySel = "btn_query_sel.jpg";
// The file list tabs use "_over" where the panel buttons use "_sel".
inline constexpr const char* kBtnFileListNormal = "btn_file_list_normal.jpg";
inline constexpr const char* kBtnFileListOver = "btn_file_list_over.jpg";
inline constexpr const char* kCurveBtn = "curve_btn.jpg";
inline constexpr const char* kCurveBtnSel = "curve_btn_sel.jpg";

// The skin root: the curve window's time slider and marks, and the curve
// tree.
inline constexpr const char* kSliderBkLeft = "slider/slider_bk_left.jpg";
// Three pieces each for the slider track and its thumb; the track pieces are JPEG and the thumb
// pieces PNG.
inline constexpr const char* kSliderBkMid = "slider/slider_bk_mid.jpg";
inline constexpr const char* kSliderBkRight = "slider/slider_bk_right.jpg";
inline constexpr const char* kSliderThumbLeft = "slider/slider_thumb_left.png";
inline constexpr const char* kSliderThumbMid = "slider/slider_thumb_mid.png";
inline constexpr const char* kSliderThumbRight = "slider/slider_thumb_right.png";
inline constexpr const char* kTimeScaleThumb = "curve/time_scale_thumb.png";
inline constexpr const char* kRoundPoint = "curve/round_point.png";
// Under "tree/": selected and normal item pictures, then a three-piece item background in BMP.
inline constexpr const char* kTreeSel = "tree/tree_sel.png";
inline constexpr const char* kTreeNormal = "tree/tree_normal.png";
inline constexpr const char* kTreeItemBkLeft = "tree/item_bk_left.bmp";
inline constexpr const char* kTreeItemBkMid = "tree/item_bk_mid.bmp";
inline constexpr const char* kTreeItemBkRight = "tree/item_bk_right.bmp";

// Which folder a picture lies in.
enum class Folder
{
    // Changes when UI_STYLE selects a style with another FOLDER.
    Style, // CPathManager::GetThemeFolder
    // Shared by every style, since FOLDER is not part of it.
    Skin,  // CSetting::GetThemePath
};

// Pairs a name with its folder. The full path is that folder followed by the name, so a name with
// a slash reaches a sub-folder.
struct Entry
{
    Folder folder;
    // Points at one of the string literals above, whose storage lasts for the whole program.
    const char* name;
};

// Every picture above.
inline constexpr Entry kAll[] = {
    {Folder::Style, kDlgBtnExit}, {Folder::Style, kDlgBtnExitOver}, {Folder::Style, kBtnBk},
    {Folder::Style, kBtnBkOver}, {Folder::Style, kBtnBkUnenable}, {Folder::Style, kMsgTip},

    {Folder::Skin, kLogo}, {Folder::Skin, kTopBtnFile}, {Folder::Skin, kTopBtnFileSel},
    {Folder::Skin, kTopBtnVideo}, {Folder::Skin, kTopBtnVideoSel}, {Folder::Skin, kTopBtnConfig},
    {Folder::Skin, kTopBtnConfigSel}, {Folder::Skin, kTopTagBtnMin}, {Folder::Skin, kTopTagBtnMinOver},
    {Folder::Skin, kTopTagBtnRepositionNormal}, {Folder::Skin, kTopTagBtnRepositionNormalOver},
    {Folder::Skin, kTopTagBtnRepositionMax}, {Folder::Skin, kTopTagBtnRepositionMaxOver},
    {Folder::Skin, kTopTagBtnExit}, {Folder::Skin, kTopTagBtnExitOver},

    {Folder::Skin, kVideoBk}, {Folder::Skin, kVideoBkSmall}, {Folder::Skin, kVideoBkSmallEx},
    {Folder::Skin, kShowPickerLeft}, {Folder::Skin, kShowPickerLeftSel}, {Folder::Skin, kShowPickerRight},
    {Folder::Skin, kShowPickerRightSel}, {Folder::Skin, kLoadingGif},

    {Folder::Skin, kCtrlPlay}, {Folder::Skin, kCtrlPlaySel}, {Folder::Skin, kCtrlPause},
    {Folder::Skin, kCtrlPauseSel}, {Folder::Skin, kCtrlStop}, {Folder::Skin, kCtrlStopSel},
    {Folder::Skin, kCtrlSlow}, {Folder::Skin, kCtrlSlowSel}, {Folder::Skin, kCtrlFast},
    {Folder::Skin, kCtrlFastSel}, {Folder::Skin, kCtrlPriorSection}, {Folder::Skin, kCtrlPriorSectionSel},
    {Folder::Skin, kCtrlNextSection}, {Folder::Skin, kCtrlNextSectionSel}, {Folder::Skin, kCtrlCapture},
    {Folder::Skin, kCtrlCaptureSel}, {Folder::Skin, kCtrlAvi}, {Folder::Skin, kCtrlAviSel},
    {Folder::Skin, kCtrlGps}, {Folder::Skin, kCtrlGpsSel}, {Folder::Skin, kCtrlReport},
    {Folder::Skin, kCtrlReportSel}, {Folder::Skin, kCtrlWnd1}, {Folder::Skin, kCtrlWnd1Sel},
    {Folder::Skin, kCtrlWnd4}, {Folder::Skin, kCtrlWnd4Sel}, {Folder::Skin, kCtrlWnd9},
    {Folder::Skin, kCtrlWnd9Sel}, {Folder::Skin, kCtrlWnd16}, {Folder::Skin, kCtrlWnd16Sel},
    {Folder::Skin, kCtrlFullscreen}, {Folder::Skin, kCtrlFullscreenSel}, {Folder::Skin, kCtrlMagnify},
    {Folder::Skin, kCtrlMagnifySel}, {Folder::Skin, kCtrlShrink}, {Folder::Skin, kCtrlShrinkSel},
    {Folder::Skin, kCtrlAviTime}, {Folder::Skin, kCtrlAviTimeSel}, {Folder::Skin, kCtrlMore},
    {Folder::Skin, kCtrlMoreSel}, {Folder::Skin, kCtrlSound},
    {Folder::Skin, kCtrlSoundX}, {Folder::Skin, kCtrlPriorFrame}, {Folder::Skin, kCtrlPriorFrameSel},
    {Folder::Skin, kCtrlNextFrame}, {Folder::Skin, kCtrlNextFrameSel}, {Folder::Skin, kCtrlStartRecord},
    {Folder::Skin, kCtrlStartRecordSel}, {Folder::Skin, kCtrlStopRecord}, {Folder::Skin, kCtrlStopRecordSel},
    {Folder::Skin, kCtrlProgress}, {Folder::Skin, kCtrlProgressSel}, {Folder::Skin, kCtrlProgressThumb},
    {Folder::Skin, kCtrlSliderSound}, {Folder::Skin, kCtrlSliderSoundSel},
    {Folder::Skin, kCtrlSliderSoundThumb}, {Folder::Skin, kCtrlBkLeft}, {Folder::Skin, kCtrlBkMid},
    {Folder::Skin, kCtrlBkRight}, {Folder::Skin, kCtrlSeparator},

    {Folder::Skin, kPanelBtnNormal}, {Folder::Skin, kPanelBtnSel}, {Folder::Skin, kPanelBtnSelLarge},
    {Folder::Skin, kPanelBtnSelSmall}, {Folder::Skin, kPanelHourHover}, {Folder::Skin, kPanelHourNormal},
    {Folder::Skin, kPanelHourSel}, {Folder::Skin, kBtnQuery}, {Folder::Skin, kBtnQuerySel},
    {Folder::Skin, kBtnFileListNormal}, {Folder::Skin, kBtnFileListOver}, {Folder::Skin, kCurveBtn},
    {Folder::Skin, kCurveBtnSel},

    {Folder::Skin, kSliderBkLeft}, {Folder::Skin, kSliderBkMid}, {Folder::Skin, kSliderBkRight},
    {Folder::Skin, kSliderThumbLeft}, {Folder::Skin, kSliderThumbMid}, {Folder::Skin, kSliderThumbRight},
    {Folder::Skin, kTimeScaleThumb}, {Folder::Skin, kRoundPoint}, {Folder::Skin, kTreeSel},
    {Folder::Skin, kTreeNormal}, {Folder::Skin, kTreeItemBkLeft}, {Folder::Skin, kTreeItemBkMid},
    {Folder::Skin, kTreeItemBkRight},
};

} // namespace SkinNames
