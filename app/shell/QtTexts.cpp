/*
 * Gives Qt's own built-in texts in the program's language. CQtTexts::translate looks up the
 * context and source text Qt passes in the fixed table kTexts, then fetches the matching LangId's
 * string from CLanguage. Covers tells only whether a pair is in the table. A pair missing from the
 * table produces an empty string, so the caller sees that there is no translation. Several rows
 * may name the same LangId, because Qt uses the same word under different contexts or spellings.
 * The table never changes at run time, so lookups need no lock.
 */
#include "QtTexts.h"

#include "Language.h"

#include <cstring>

namespace {

// One row of the table: a pair as Qt passes it to a translator, and the program string that
// answers it.
struct QtText
{
    // The Qt class name given as context. It is compared exactly and case-sensitively.
    const char* context;
    // The English text exactly as Qt passes it, including & mnemonics, %1 placeholders, trailing
    // spaces and newlines. A single differing character, such as the case in "All Files (*)"
    // against "All files (*)", makes a different pair, so both spellings have rows.
    const char* source;
    // The program's string for the pair. One id may answer several rows: QtUndo, QtCopy and the
    // other edit actions serve both QLineEdit and QWidgetTextControl.
    LangId id;
};

// Qt's texts as its windows ask for them (context and text, Qt 5.15).
constexpr QtText kTexts[] = {
    {"QFileDialog", "Look in:", LangId::QtLookIn},
    {"QFileDialog", "Back", LangId::QtBack},
    {"QFileDialog", "Forward", LangId::QtForward},
    {"QFileDialog", "Parent Directory", LangId::QtParentFolder},
    {"QFileDialog", "Create New Folder", LangId::QtCreateFolder},
    {"QFileDialog", "List View", LangId::QtListView},
    {"QFileDialog", "Detail View", LangId::QtDetailView},
    {"QFileDialog", "Go back", LangId::QtGoBack},
    {"QFileDialog", "Go forward", LangId::QtGoForward},
    {"QFileDialog", "Go to the parent directory", LangId::QtGoToParent},
    {"QFileDialog", "Create a New Folder", LangId::QtCreateAFolder},
    {"QFileDialog", "Change to list view mode", LangId::QtToListView},
    {"QFileDialog", "Change to detail view mode", LangId::QtToDetailView},
    {"QFileDialog", "Sidebar", LangId::QtSidebar},
    {"QFileDialog", "List of places and bookmarks", LangId::QtPlaces},
    {"QFileDialog", "Files", LangId::QtFiles},
    {"QFileDialog", "File &name:", LangId::QtFileName},
    {"QFileDialog", "Files of type:", LangId::QtFilesOfType},
    {"QFileDialog", "Directory:", LangId::QtDirectory},
    {"QFileDialog", "&Open", LangId::QtOpenMnemonic},
    {"QFileDialog", "&Save", LangId::QtSaveMnemonic},
    {"QFileDialog", "&Choose", LangId::QtChoose},
    {"QFileDialog", "Find Directory", LangId::QtFindDirectory},
    {"QFileDialog", "Save As", LangId::QtSaveAs},
    {"QFileDialog", "All Files (*)", LangId::QtAllFiles},
    {"QFileDialog", "All files (*)", LangId::QtAllFiles},
    {"QFileDialog", "Directories", LangId::QtDirectories},
    {"QFileDialog", "%1 File", LangId::QtTypedFile},
    {"QFileDialog", "File", LangId::QtFile},
    {"QFileDialog", "Folder", LangId::QtFolder},
    {"QFileDialog", "Drive", LangId::QtDrive},
    {"QFileDialog", "Unknown", LangId::QtUnknown},
    {"QFileDialog", "Show ", LangId::QtShowColumn},
    {"QFileDialog", "&Rename", LangId::QtRename},
    {"QFileDialog", "&Delete", LangId::QtDeleteMnemonic},
    {"QFileDialog", "Show &hidden files", LangId::QtShowHidden},
    {"QFileDialog", "&New Folder", LangId::QtNewFolderMnemonic},
    {"QFileDialog", "New Folder", LangId::QtNewFolder},
    {"QFileDialog", "Recent Places", LangId::QtRecentPlaces},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", LangId::QtReplaceQuestion},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.", LangId::QtFileNotFound},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.", LangId::QtFolderNotFound},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?", LangId::QtWriteProtected},
    {"QFileDialog", "Are you sure you want to delete '%1'?", LangId::QtDeleteQuestion},
    {"QFileDialog", "Could not delete directory.", LangId::QtFolderNotDeleted},
    {"QFileSystemModel", "Name", LangId::QtName},
    {"QFileSystemModel", "Size", LangId::QtSize},
    {"QFileSystemModel", "Type", LangId::QtType},
    {"QFileSystemModel", "Date Modified", LangId::QtDateModified},
    {"QFileSystemModel", "Computer", LangId::QtComputer},
    {"QFileSystemModel", "Invalid filename", LangId::QtInvalidName},
    {"QFileSystemModel", "<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer characters or no punctuation marks.", LangId::QtNameCannotBeUsed},
    {"QPlatformTheme", "OK", LangId::QtOk},
    {"QPlatformTheme", "Save", LangId::QtSave},
    {"QPlatformTheme", "Save All", LangId::QtSaveAll},
    {"QPlatformTheme", "Open", LangId::QtOpen},
    {"QPlatformTheme", "&Yes", LangId::QtYes},
    {"QPlatformTheme", "Yes to &All", LangId::QtYesToAll},
    {"QPlatformTheme", "&No", LangId::QtNo},
    {"QPlatformTheme", "N&o to All", LangId::QtNoToAll},
    {"QPlatformTheme", "Abort", LangId::QtAbort},
    {"QPlatformTheme", "Retry", LangId::QtRetry},
    {"QPlatformTheme", "Ignore", LangId::QtIgnore},
    {"QPlatformTheme", "Close", LangId::QtClose},
    {"QPlatformTheme", "Cancel", LangId::QtCancel},
    {"QPlatformTheme", "Discard", LangId::QtDiscard},
    {"QPlatformTheme", "Help", LangId::QtHelp},
    {"QPlatformTheme", "Apply", LangId::QtApply},
    {"QPlatformTheme", "Reset", LangId::QtReset},
    {"QPlatformTheme", "Restore Defaults", LangId::QtRestoreDefaults},
    {"QLineEdit", "&Undo", LangId::QtUndo},
    {"QWidgetTextControl", "&Undo", LangId::QtUndo},
    {"QLineEdit", "&Redo", LangId::QtRedo},
    {"QWidgetTextControl", "&Redo", LangId::QtRedo},
    {"QLineEdit", "Cu&t", LangId::QtCut},
    {"QWidgetTextControl", "Cu&t", LangId::QtCut},
    {"QLineEdit", "&Copy", LangId::QtCopy},
    {"QWidgetTextControl", "&Copy", LangId::QtCopy},
    {"QLineEdit", "&Paste", LangId::QtPaste},
    {"QWidgetTextControl", "&Paste", LangId::QtPaste},
    {"QLineEdit", "Delete", LangId::QtDelete},
    {"QWidgetTextControl", "Delete", LangId::QtDelete},
    {"QLineEdit", "Select All", LangId::QtSelectAll},
    {"QWidgetTextControl", "Select All", LangId::QtSelectAll},
    {"QWidgetTextControl", "Copy &Link Location", LangId::QtCopyLink},
    {"QAbstractSpinBox", "&Select All", LangId::QtSelectAllMnemonic},
    {"QAbstractSpinBox", "&Step up", LangId::QtStepUp},
    {"QAbstractSpinBox", "Step &down", LangId::QtStepDown},
    {"QPrintDialog", "Print", LangId::QtPrint},
    {"QPrintDialog", "&Print", LangId::QtPrintMnemonic},
    {"QPrintDialog", "&Options >>", LangId::QtMoreOptions},
    {"QPrintDialog", "&Options <<", LangId::QtFewerOptions},
    {"QPrintDialog", "Print to File (PDF)", LangId::QtPrintToPdf},
    {"QPrintDialog", "Local file", LangId::QtLocalFile},
    {"QPrintDialog", "Write PDF file", LangId::QtWritePdf},
    {"QPrintDialog", "All Pages", LangId::QtAllPages},
    {"QPrintDialog", "Odd Pages", LangId::QtOddPages},
    {"QPrintDialog", "Even Pages", LangId::QtEvenPages},
    {"QPrintSettingsOutput", "Collate", LangId::QtCollate},
    {"QPrintSettingsOutput", "Color", LangId::QtColor},
    {"QPrintSettingsOutput", "Color Mode", LangId::QtColorMode},
    {"QPrintSettingsOutput", "Copies", LangId::QtCopies},
    {"QPrintSettingsOutput", "Copies:", LangId::QtCopiesLabel},
    {"QPrintSettingsOutput", "Current Page", LangId::QtCurrentPage},
    {"QPrintSettingsOutput", "Double Sided Printing", LangId::QtDoubleSided},
    {"QPrintSettingsOutput", "Grayscale", LangId::QtGrayscale},
    {"QPrintSettingsOutput", "Long side binding", LangId::QtLongSide},
    {"QPrintSettingsOutput", "Off", LangId::QtOff},
    {"QPrintSettingsOutput", "Options", LangId::QtOptions},
    {"QPrintSettingsOutput", "Output Settings", LangId::QtOutputSettings},
    {"QPrintSettingsOutput", "Page Set:", LangId::QtPageSet},
    {"QPrintSettingsOutput", "Pages", LangId::QtPages},
    {"QPrintSettingsOutput", "Pages from", LangId::QtPagesFrom},
    {"QPrintSettingsOutput", "Print all", LangId::QtPrintAll},
    {"QPrintSettingsOutput", "Print range", LangId::QtPrintRange},
    {"QPrintSettingsOutput", "Reverse", LangId::QtReverse},
    {"QPrintSettingsOutput", "Selection", LangId::QtSelection},
    {"QPrintSettingsOutput", "Short side binding", LangId::QtShortSide},
    {"QPrintSettingsOutput", "Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by a hyphen. E.g: 3,5-7,9 prints pages 3, 5, 6, 7 and 9.", LangId::QtPagesHint},
    {"QPrintSettingsOutput", "to", LangId::QtTo},
    {"QPrintWidget", "&Name:", LangId::QtPrinterName},
    {"QPrintWidget", "Location:", LangId::QtLocation},
    {"QPrintWidget", "Output &file:", LangId::QtOutputFile},
    {"QPrintWidget", "P&roperties", LangId::QtProperties},
    {"QPrintWidget", "Preview", LangId::QtPreview},
    {"QPrintWidget", "Printer", LangId::QtPrinter},
    {"QPrintWidget", "Type:", LangId::QtPrinterType},
    {"QFileDialog", "Open", LangId::QtOpenTitle},
    {"QTabBar", "Scroll Left", LangId::QtScrollLeft},
    {"QTabBar", "Scroll Right", LangId::QtScrollRight},
};

// A linear search over the whole table in table order. The first row whose source and context both
// match is returned, so of two identical pairs the earlier row always wins.
const QtText* Find(const char* context, const char* sourceText)
{
    // A null context or source never matches, and never reaches strcmp.
    if (context == nullptr || sourceText == nullptr) return nullptr;
    for (const QtText& text : kTexts) {
        // The source is compared first: contexts repeat over long runs of rows while source texts
        // mostly differ, so most rows are rejected after one comparison. Example: ("QLineEdit",
        // "&Copy") matches the source of both the QLineEdit row and the QWidgetTextControl row,
        // and the context then picks the first.
        if (std::strcmp(text.source, sourceText) == 0 && std::strcmp(text.context, context) == 0) return &text;
    }
    // No row has this pair.
    return nullptr;
}

} // namespace

// The last two arguments are unnamed and ignored, so each pair has a single translation whatever
// disambiguation or count comes with it.
QString CQtTexts::translate(const char* context, const char* sourceText, const char*, int) const
{
    const QtText* text = Find(context, sourceText);
    // An unknown pair gives an empty QString rather than the source text, so the caller can tell
    // "not covered" from a translation.
    if (text == nullptr) return {};
    // A backslash followed by n in the program's string becomes a real newline, so multi-line
    // texts such as QtFileNotFound can be stored on one line. Example: "%1\\nFile not found."
    // becomes two lines. The %1 placeholders are left for Qt to fill in.
    return CLanguage::GetInstance()->GetString(text->id).replace(QLatin1String("\\n"), QLatin1String("\n"));
}

bool CQtTexts::Covers(const char* context, const char* sourceText)
{
    // Covers answers from the table alone, without asking CLanguage, so it is true even when the
    // string for that id is empty.
    return Find(context, sourceText) != nullptr;
}
