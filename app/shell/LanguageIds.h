#pragma once

// The ids of every text the program shows. Code names a text only through
// this table (CLanguage takes a LangId), and the language test checks that
// every language file holds a text for every id listed here; a new text is
// added here and to each file under language/.

enum class LangId : int
{
    // Buttons and words shared by many windows.
    Ok = 10001,
    Cancel = 10003,
    ChannelWord = 10004, // followed by the channel number: "CH1"
    AppTitle = 10005,
    Yes = 11117,
    No = 11118,
    Loading = 11119,
    All = 11160,
    Delete = 10039,
    StartTime = 11102,
    EndTime = 11103,
    Search = 11104,
    Time = 10153,
    Position = 10037,
    Status = 10157,
    Speed = 11112,
    Driver = 11111,
    InvalidTimeRange = 11092,

    // Control bar tool tips.
    Play = 10006,
    Pause = 10007,
    Stop = 10008,
    PreviousGroup = 10009,
    NextGroup = 10010,
    Slower = 10011,
    Faster = 10012,
    Sound = 10014,
    ZoomIn = 10041,
    ZoomOut = 10042,
    Capture = 10618,
    ClipAndConvert = 10619,
    FullScreen = 10620,
    PictureReport = 10633,
    GoToTime = 10676,
    ClipMark = 11069,

    // Pane layouts, picture shapes and the pane menu.
    OnePane = 10609,
    FourPanes = 10610,
    NinePanes = 10611,
    SixteenPanes = 10650,
    FillPane = 10638,
    OriginalRatio = 10639,
    Ratio16To9 = 10646,
    Ratio4To3 = 10647,
    MirrorChannel = 10643,
    MirrorAllChannels = 10644,
    SettingsMenu = 10601,
    ExitFullScreen = 10645,
    ShowMapMenu = 10668,
    ShowCurvesMenu = 10669,
    ShowControlBarMenu = 10670,
    StepFrame = 10800,
    StepNextKeyFrame = 10801,
    StepBackKeyFrame = 10802,
    PlayForward = 10803,
    PlayForwardFree = 10804,
    PlayBackward = 10805,

    // On-screen vehicle status and the map popup.
    AccOn = 10027,
    AccOff = 10028,
    StatusSeparator = 10033,
    BrakeSignal = 10034,
    LeftTurnSignal = 10029,
    RightTurnSignal = 10030,
    ReverseSignal = 10031,
    HazardSignal = 10032,
    MapAccOn = 62006,
    MapAccOff = 62007,
    MapBrake = 63000,
    MapLeftTurn = 63001,
    MapRightTurn = 63002,
    MapLocation = 11180,
    MapStatus = 11181,
    MapNeedsNetwork = 12400,
    MapKeyButton = 12500, // the settings' button that opens the map key dialog
    MapUnavailable = 12600,

    // Recordings, alarms and events.
    Alarm = 10160,
    Normal = 10161,
    AlarmType = 10018,
    AllRow = 10019,
    AlarmState = 10154,
    Length = 10156,
    RecordingNumber = 10152,
    EventTime = 10022,
    RecordingsTab = 10151,
    AlarmsTab = 10020,
    SpeedEvent = 10024,
    SensorEvent = 10025,
    VideoLossEvent = 10026,
    MotionEvent = 10038,
    AlarmTypeAny = 40000, // 40000 + bit names the alarm types of bits 1..31 (AlarmTypeText)
    CannotOpenRecording = 10501,
    FolderUnreadable = 10502,     // followed by the folder on a line of its own
    NoRecordingsInFolder = 10503, // followed by the folder
    LegacyPlayerMissing = 10504,  // followed by the folder
    PathTooLong = 10505,          // followed by the path
    FolderHoldsDiskImage = 10506, // followed by the images, a line each
    IoAndEvents = 10017,

    // Copy and delete of recordings.
    RemoveFromList = 10040,
    AllChannels = 20600,
    FileDeleted = 20601,
    FileNotDeleted = 20602, // also: a user that cannot be deleted
    DeleteQuestion = 20603,
    Copy = 20604,
    CopyTitle = 20605,
    AllFiles = 20606,
    FileCopied = 20607,
    FileNotCopied = 20608,
    CopyOntoItself = 20609,
    CopyingFile = 20610, // followed by ": " and the file's name
    CopyTo = 20611,      // followed by ": " and the target's path
    CopyingCloseQuestion = 20612,
    CopyCancelled = 20613, // followed by a line with the target's path

    // Main window and title bar.
    ConvertingCloseQuestion = 11083,
    CloseQuestion = 11113,
    FileTab = 11115,
    VideoTab = 11116,
    LogTab = 20101,
    SettingsTitle = 10602,
    UsersTitle = 20106,
    StatusItemsTitle = 10330,
    About = 10201,
    AboutText = 10203,
    TooFast = 10806,
    TooSlow = 10807,
    OpenFolder = 10101,

    // Search dialog and filter panel.
    Drive = 11100,
    Date = 11101,
    NoRecordingsOnDrive = 11108,
    Query = 11120,
    PlaceRow = 11182,
    HourRow = 11184,
    FileType = 10660,

    // Preview pages.
    FirstPage = 11170,
    LastPage = 11171,
    PreviousPage = 11172,
    NextPage = 11173,
    GoToPageTip = 11174,
    PageLabel = 11175,
    PagesLabel = 11176,
    GoToPage = 11177,

    // Calendar: months and days of the week (Monday first).
    January = 11141,
    February = 11142,
    March = 11143,
    April = 11144,
    May = 11145,
    June = 11146,
    July = 11147,
    August = 11148,
    September = 11149,
    October = 11150,
    November = 11151,
    December = 11152,
    Monday = 20501,
    Tuesday = 20502,
    Wednesday = 20503,
    Thursday = 20504,
    Friday = 20505,
    Saturday = 20506,
    Sunday = 20507,

    // Curves.
    SensorCurve = 10316,
    GearCurve = 10317,
    SpeedCurve = 10318,
    DrivingGroup = 10319,
    EnvironmentGroup = 10320,
    EngineGroup = 10321,
    EventsCurve = 10322,
    TemperatureCurve = 10323,
    VoltageCurve = 10324,
    OilPressureCurve = 10325,
    LoadCurve = 10326,
    FuelCurve = 10327,
    EngineSpeedCurve = 10328,
    MileageCurve = 10329,

    // Configuration dialog.
    Language = 10604,
    Panes = 10636,
    ClearPasswords = 10635,
    FileAssociations = 10632,
    FixGps = 10607,
    TrackGps = 10608,
    MapType = 10642,
    SpeedUnit = 11187,
    KilometresPerHour = 11186,
    MilesPerHour = 11188,
    Knots = 11189,
    HideMap = 10662,
    HideCurves = 10663,
    ShowControlBar = 10664,
    PlayNext = 10665,
    CheckWatermark = 10617,
    ShowTimeEntry = 10675,
    HardwareDecoding = 10671,
    ShowCustomerWatermark = 10672,
    ShowIoAlarm = 10626,
    ShowAccStatus = 10640,
    ShowDriver = 10641,
    ShowPlate = 10649,
    PositionLeft = 10035,
    PositionRight = 10036,
    OffsetX = 10624,
    OffsetY = 10625,
    Pixels = 10627,
    OffsetXRange = 10628, // with the lowest and highest value
    OffsetYRange = 10629,
    RestartNeeded = 10606,
    SystemGroup = 10613,
    MapGroup = 10612,
    VideoGroup = 10616,
    MapKeyTitle = 10674,
    AssociationTitle = 10701,
    AssociationQuestion = 10702,
    AssociationCheckAtStart = 10703,
    SettingsNotSaved = 20700,
    NoHardwareDecoder = 20701,
    AssociationsNotSaved = 20702,
    MapKeyTooLong = 20703,
    MapTileLogin = 20704,        // with the host and the user of the tile address's login
    MapTileLoginInClear = 20705, // the same over http

    // Password prompt and users.
    PasswordTitle = 10651,
    PasswordLocked = 10652,
    Password = 10653,
    RememberPassword = 10654,
    PasswordEmpty = 10655,
    PasswordTooLong = 10656,
    UserName = 20104,
    ChangePasswordTitle = 20105,
    AddUserTitle = 20113,
    ConfirmPassword = 20115,
    AddUser = 20110,
    ChangePassword = 20111,
    DeleteUser = 20112,
    FieldEmpty = 20100,
    PasswordsDiffer = 20107,
    NoUserSelected = 20108,
    UserSaved = 20109,
    DeleteUserQuestion = 20114,

    // Clip and convert, batch conversion, GPS export.
    ConvertTitle = 11004,
    GpsExportTitle = 11005,
    BatchTitle = 11067,
    ChannelsLabel = 11051,
    RecordingTimeLabel = 11054,
    OutputNameLabel = 11055,
    ExportTypeLabel = 11008,
    OutputFolderLabel = 11061,
    OutputFileLabel = 11086,
    // An output folder of the settings not used ("%1" why), and the folder
    // used in its place.
    OutputFolderRefused = 11097,
    OutputsWrittenTo = 11098,
    ProgressLabel = 11089,
    ConvertStartLabel = 11091,
    ConvertEndLabel = 11090,
    ExportStartLabel = 11006,
    ExportEndLabel = 11007,
    RangeLabel = 11093,
    ChangeFolder = 11057,
    OpenItem = 11058,
    StartConvert = 11059,
    StopConvert = 11060,
    StartExport = 11009,
    StopExport = 11010,
    ByChannelAndTime = 11075,
    MergeChannels = 11077,
    AudioChannel = 10106,
    NameByFile = 10104,
    NameByVehicle = 10105,
    PictureSize = 10023,
    FileCount = 10043,
    FilePath = 11087,
    ChannelCount = 11066,
    AllRecordingsOfChannels = 11076,
    OpenFailed = 11081,
    TaskDone = 11082,
    StopTaskQuestion = 11084,
    NothingChecked = 11088,
    NothingOnScreen = 11099, // clip or GPS export with no recording on screen
    NoChannelChecked = 11095,
    ExportOneFile = 11096,
    OutputFailed = 11094,
    ClearQueueQuestion = 11068,
    CheckAll = 11062,
    InvertChecks = 11063,
    RemoveChecked = 11064,
    RemoveUnchecked = 11065,
    JobQueued = 11071,
    JobConverting = 11072,
    JobDone = 11073,
    JobFailed = 11078,
    JobNotConverted = 11079,
    NoRecordingInRange = 11080, // followed by the channel

    // Picture report and notes.
    ReportTitle = 11105,
    NotesTitle = 11106,
    Print = 11107,
    CentreVehicle = 11109,
    PrintHint = 11110,
    SavePicture = 11190,
    SavePictureFailed = 11191,
    PrintFailed = 11192,
    // Conversion.
    ConvertFailed = 12000,
    ConvertHolds = 12157,         // "%1" output, "%2" seconds it holds of "%3" asked, "%4" why
    ConvertHoldsAll = 12191,      // "%1" output, "%2" seconds asked and held, "%3" the cut
    ConvertDamagedRanges = 12158, // "%1" ranges
    ConvertEndedEarly = 12159,
    ReasonsJoined = 12160,      // "%1" and "%2" reasons
    TaskDoneIncomplete = 12161, // followed by a line per output
    JobIncomplete = 12162,
    JobNote = 12163, // "%1" the job's number, "%2" what its output holds

    // What could not be read: the search's left-out files, damage met
    // while playing.
    UnreadableFilesCount = 12100, // "%1" the count
    UnreadableFilesTitle = 12101,
    UnreadableFileColumn = 12102,
    UnreadableReasonColumn = 12103,
    DamagedDataNotice = 12104, // "%1" the channel (from 1), "%2" the recorder's time
    DamagedMark = 12105,
    CutMark = 12190,
    NotReadBelow = 12106, // followed by one line per file or folder and its reason
    UnreadableFileOne = 12107,
    UnreadableFolderOne = 12108,
    UnreadableEntriesCount = 12109, // "%1" the count of files and folders
    // Why something could not be read (the reason codes of the readers).
    ReasonCutShort = 12110,
    ReasonCutShortRemain = 12111, // "%1" seconds
    ReasonCutShortOf = 12112,     // "%1" seconds that remain of "%2"
    ReasonLocked = 12113,
    ReasonEmpty = 12114,
    ReasonCannotBeRead = 12115, // "%1" why (an error below)
    ReasonNoRecording = 12116,
    ReasonNoChannel = 12117,
    ReasonChannelOutside = 12118,       // "%1" the channel
    ReasonChannelReadElsewhere = 12119, // "%1" the channel, "%2" the file it is read from
    ReasonTooSmall = 12120,             // "%1" bytes
    ReasonSampleTableOverrun = 12121,   // "%1" the table, "%2" entries counted, "%3" entries it holds
    ReasonNoIndexNoPictures = 12122,
    ReasonNoIndexNoFrameRate = 12123,
    ReasonNoIndexPicturesRead = 12124, // "%1" pictures, "%2" seconds
    ReasonPassingOver = 12125,         // appended: "%1" bytes
    ReasonDiskPermission = 12126,
    ReasonDiskPermissionGroup = 12127, // "%1" the group
    ReasonPicturesLost = 12128,        // "%1" and "%2" seconds of the recording: the span lost
    ReasonDamagedIndexNoPictures = 12137,
    ReasonDamagedIndexNoFrameRate = 12138,
    ReasonDamagedIndexPicturesRead = 12139, // "%1" pictures, "%2" seconds
                                       // Errors of an open.
    ErrorNotRegularFile = 12130,
    ErrorPathTooLong = 12131,
    ErrorNoPermission = 12132,
    ErrorMissing = 12133,
    ErrorLinkLoop = 12134,
    ErrorInputOutput = 12135,
    ErrorOther = 12136,        // "%1" the number
                               // A problem without its path.
    ProblemDamaged = 12140,    // "%1" offset, "%2" bytes
    ProblemUnreadable = 12141, // "%1" why
    ProblemLeftOut = 12142,    // "%1" why
                               // AVI layouts this player does not read, and notices on a pane.
    ReasonOtherAviLayout = 12172,
    ReasonSoundCodecUnknown = 12174,
    ChannelNotice = 12175, // "%1" the channel (from 1), "%2" the notice
                           // Codecs the player does not decode, and damaged indexes.
    ReasonIndexDamaged = 12180,
    ReasonVideoNotDecoded = 12181, // "%1" the codec
    ReasonSoundNotDecoded = 12182, // "%1" the codec
    ProblemNotDecoded = 12183,     // "%1" the track and why
    ReasonOtherSoundTracks = 12184, // "%1" the sound tracks not played
    ReasonOtherVideoTracks = 12186, // "%1" the video tracks not shown
    ReasonRecordingLost = 12187,    // "%1" seconds lost, between "%2" and "%3" seconds of the recording
    ReasonRecordingRepeated = 12188, // "%1" to "%2" seconds of the recording, a second copy of which was passed over
    ReasonRecordingLostAt = 12189,   // "%1" seconds of the recording at which frames were lost
    CutNotice = 12185,             // "%1" the cut (ReasonCutShort...), "%2" the recorder's time the recording ends
    ReasonNothingDecoded = 12743,  // "%1" the video's codec, "%2" the sound's
    // Codecs as users know them, in the order of KnownCodec (ReadProblems.h).
    CodecMjpeg = 12701,
    CodecMpeg4Part2 = 12702,
    CodecMsMpeg4 = 12703,
    CodecWmv7 = 12704,
    CodecWmv8 = 12705,
    CodecWmv9 = 12706,
    CodecVc1 = 12707,
    CodecMpeg1Video = 12708,
    CodecMpeg2Video = 12709,
    CodecH263 = 12710,
    CodecVp8 = 12711,
    CodecVp9 = 12712,
    CodecAv1 = 12713,
    CodecMp3 = 12714,
    CodecMp2 = 12715,
    CodecWma1 = 12716,
    CodecWma2 = 12717,
    CodecWmaPro = 12718,
    CodecWmaLossless = 12719,
    CodecWmaVoice = 12720,
    CodecAc3 = 12721,
    CodecEac3 = 12722,
    CodecOpus = 12723,
    CodecVorbis = 12724,
    CodecFlac = 12725,
    CodecAlac = 12726,
    CodecAmrNb = 12727,
    CodecAmrWb = 12728,
    CodecAdpcmMs = 12729,
    CodecAdpcmIma = 12730,
    CodecGsm = 12731,
    // A conversion's output that leaves out a track the player does not decode.
    ConvertNoSound = 12740,      // "%1" output, "%2" why
    ConvertNoPictures = 12741,   // "%1" output, "%2" why
    ConvertNoPicturesOf = 12742, // "%1" output, "%2" channel (from 1), "%3" why
    ConvertSoundTracksLeftOut = 12744, // "%1" output, "%2" why
    ConvertVideoTracksLeftOut = 12745, // "%1" output, "%2" why
    // After the files a search could not read.
    ShowNotReadQuestion = 12230,
    // The alarm-type chooser's entry for alarms of no named type.
    OtherAlarms = 12231,
    ReasonLengthFromFrames = 12155,
    ReasonLengthFromFramesOf = 12156, // "%1" seconds the frames hold
                                      // The control bar's button for the buttons it has no room for.
    MoreButtons = 12210,
    // The picture report: the channels it shows of more than its grid holds.
    ReportChannelsShown = 12211, // "%1" the channels shown, "%2" how many the group has
                                 // Errors of a write, and others the program words itself.
    ErrorDiskFull = 13100,
    ErrorReadOnly = 13101,
    ErrorExists = 13102,
    ErrorTooLarge = 13103,
    ErrorNoMemory = 13104,
    ErrorTooManyOpen = 13105,
    ErrorBusy = 13106,
    ErrorIsFolder = 13107,
    ErrorQuotaFull = 13108,
    ErrorOutputPathTooLong = 13109,
    // A zoom or capture that failed.
    ZoomFailed = 13110,
    CaptureFailed = 13111,
    ReportCaptureFailed = 13112,
    // The GPS export's types and the pictures' file types of a save dialog.
    ExportTypeNmea = 13120,
    ExportTypeSensor = 13121,
    ExportTypeKml = 13122,
    ExportTypeSheet = 13123,
    JpegFiles = 13124,
    BmpFiles = 13125,
    // Why a GPS export's sheet failed (SheetFailure).
    SheetNoName = 13130,
    SheetNotMade = 13131,
    SheetNotMadeBecause = 13132, // "%1" why (an error above)
    SheetNoPrivateFolder = 13133,
    SheetNotStarted = 13134,
    SheetNotWritten = 13135,
    SheetNotWrittenBecause = 13136, // "%1" why
    SheetReplaced = 13137,
    SheetRowsLost = 13138, // "%1" the rows
                           // Qt's own texts in its windows (QtTexts.h); "\n" is a line break.
    QtLookIn = 13200,
    QtBack = 13201,
    QtForward = 13202,
    QtParentFolder = 13203,
    QtCreateFolder = 13204,
    QtListView = 13205,
    QtDetailView = 13206,
    QtGoBack = 13207,
    QtGoForward = 13208,
    QtGoToParent = 13209,
    QtCreateAFolder = 13210,
    QtToListView = 13211,
    QtToDetailView = 13212,
    QtSidebar = 13213,
    QtPlaces = 13214,
    QtFiles = 13215,
    QtFileName = 13216,
    QtFilesOfType = 13217,
    QtDirectory = 13218,
    QtOpenMnemonic = 13219,
    QtSaveMnemonic = 13220,
    QtChoose = 13221,
    QtFindDirectory = 13222,
    QtSaveAs = 13223,
    QtAllFiles = 13224,
    QtDirectories = 13226,
    QtTypedFile = 13227,
    QtFile = 13228,
    QtFolder = 13229,
    QtDrive = 13230,
    QtUnknown = 13231,
    QtShowColumn = 13232,
    QtRename = 13233,
    QtDeleteMnemonic = 13234,
    QtShowHidden = 13235,
    QtNewFolderMnemonic = 13236,
    QtNewFolder = 13237,
    QtRecentPlaces = 13238,
    QtReplaceQuestion = 13239,
    QtFileNotFound = 13240,
    QtFolderNotFound = 13241,
    QtWriteProtected = 13242,
    QtDeleteQuestion = 13243,
    QtFolderNotDeleted = 13244,
    QtName = 13245,
    QtSize = 13246,
    QtType = 13247,
    QtDateModified = 13248,
    QtComputer = 13249,
    QtInvalidName = 13250,
    QtNameCannotBeUsed = 13251,
    QtOk = 13252,
    QtSave = 13253,
    QtSaveAll = 13254,
    QtOpen = 13255,
    QtYes = 13256,
    QtYesToAll = 13257,
    QtNo = 13258,
    QtNoToAll = 13259,
    QtAbort = 13260,
    QtRetry = 13261,
    QtIgnore = 13262,
    QtClose = 13263,
    QtCancel = 13264,
    QtDiscard = 13265,
    QtHelp = 13266,
    QtApply = 13267,
    QtReset = 13268,
    QtRestoreDefaults = 13269,
    QtUndo = 13270,
    QtRedo = 13271,
    QtCut = 13272,
    QtCopy = 13273,
    QtPaste = 13274,
    QtDelete = 13275,
    QtSelectAll = 13276,
    QtCopyLink = 13277,
    QtSelectAllMnemonic = 13278,
    QtStepUp = 13279,
    QtStepDown = 13280,
    QtPrint = 13281,
    QtPrintMnemonic = 13282,
    QtMoreOptions = 13283,
    QtFewerOptions = 13284,
    QtPrintToPdf = 13285,
    QtLocalFile = 13286,
    QtWritePdf = 13287,
    QtAllPages = 13288,
    QtOddPages = 13289,
    QtEvenPages = 13290,
    QtCollate = 13291,
    QtColor = 13292,
    QtColorMode = 13293,
    QtCopies = 13294,
    QtCopiesLabel = 13295,
    QtCurrentPage = 13296,
    QtDoubleSided = 13297,
    QtGrayscale = 13299,
    QtLongSide = 13300,
    QtOff = 13301,
    QtOptions = 13302,
    QtOutputSettings = 13303,
    QtPageSet = 13304,
    QtPages = 13305,
    QtPagesFrom = 13306,
    QtPrintAll = 13307,
    QtPrintRange = 13308,
    QtReverse = 13309,
    QtSelection = 13310,
    QtShortSide = 13311,
    QtPagesHint = 13312,
    QtTo = 13313,
    QtPrinterName = 13314,
    QtLocation = 13316,
    QtOutputFile = 13317,
    QtProperties = 13318,
    QtPreview = 13319,
    QtPrinter = 13320,
    QtPrinterType = 13321,
    QtOpenTitle = 13322,
    QtScrollLeft = 13323,
    QtScrollRight = 13324,
};

// The name of the alarm type of bit 1..31 of a recording group's alarm
// mask. A type without a text in the language file is not offered.
constexpr LangId AlarmTypeText(int bit)
{
    return static_cast<LangId>(static_cast<int>(LangId::AlarmTypeAny) + bit);
}
